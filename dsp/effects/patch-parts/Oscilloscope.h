#pragma once
// Scope tap of the patch host: keeps the last quarter second of its input (left + right) and,
// on a display's request, hands over a waveform triggered on the last rising zero crossing as
// pairs of 16-bit minimum and maximum values. Leaves its outputs alone. The patch's audio
// thread; the request comes between blocks.

#include "dsp/base/Z5Effect.h"
#include "dsp/blocks/delay/DelayBuffer.h"

#include <cstdint>

namespace Ysk::Z5M {

class Oscilloscope : public Z5Effect {
public:
    static constexpr std::uint32_t kRequestId = 0;
    static constexpr std::int64_t kRequestBytes = 16;
    static constexpr int kMaxColumns = 1000;
    static constexpr float kRingSeconds = 0.25f;
    static constexpr float kMinimumSeconds = 0.02f; // the shortest span a picture shows
    static constexpr float kFullScale = 32760.0f;
    static constexpr float kQuietScale = 34398.0f;
    static constexpr float kQuietFloor = 0.05f;

    // What setData id 0 receives: the column count and the array of 2 × count values.
    struct Request {
        std::int32_t columns;
        std::int16_t* minMax;
    };
    static_assert(sizeof(Request) == kRequestBytes, "the request is two words");

    Oscilloscope(vqDSP_Parent* parent, vqStreamInfo* info);

    bool setData(std::uint32_t id, const void* data, std::int64_t size) override;
    bool prepare(vqStreamInfo* info) override;
    void process(float** in, float** out, std::int64_t numFrames, std::uint64_t* flags, std::int64_t offset) override;

    std::int32_t getRingLength() const { return ring.length; }
    float getTriggerPosition() const { return trigger; }

private:
    void draw(int columns, std::int16_t* minMax);

    DelayBuffer ring;
    std::int32_t writeIndex = 0;
    float previous = 0.0f;
    float trigger = 0.0f;
    float columnMin[kMaxColumns] = {};
    float columnMax[kMaxColumns] = {};
};

} // namespace Ysk::Z5M
