#pragma once
// A delay line that changes its delay by crossfading between two taps every 20 ms. prepare
// sizes its buffer outside processing; process runs on the owner's audio thread.

#include <cstdint>
#include <memory>

namespace Ysk::Z5M {

class CrossfadeDelay {
public:
    static constexpr float kFadeSeconds = 0.02f;

    void prepare(float sampleRate, float maxSeconds);
    void clear();
    // Delays below 0 or at or beyond the length act as 0 or length − 1; 0 before prepare.
    float process(float x, float delaySamples);

    std::int32_t getLength() const { return length; }

private:
    float clampDelay(float delay) const;
    float tap(float delay) const;

    std::unique_ptr<float[]> buffer;
    std::int32_t allocated = 0;
    std::int32_t length = 0;
    std::int32_t writePosition = 0;
    float currentDelay = 0.0f;
    float requestedDelay = 0.0f;
    float previousDelay = 0.0f;
    float fade = 1.0f;
    float fadeStep = 0.0f;
};

} // namespace Ysk::Z5M
