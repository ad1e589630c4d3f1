#pragma once
// The "Electric" oscillator model: two sine-like oscillators, the second at a ratio of the
// first, shaped by two resonance-like rational functions (a pickup over a vibrating tine) and
// DC-blocked. Plain data inside the oscillator's model context; audio thread.

#include <cstdint>

namespace Ysk::Z5M {

struct ElectricModel {
    static constexpr int kControlPeriod = 4;
    static constexpr float kControlHz = 160.0f;
    static constexpr float kDcHz = 20.0f;
    // The modulation fades out between these products of ratio and start frequency.
    static constexpr float kFadeFromHz = 6000.0f;
    static constexpr float kFadeToHz = 20000.0f;

    float rate = 48000.0f;
    float controlCoef = 1.0f;
    float phase1 = 1.0f;
    float phase2 = 0.0f;
    float amp = 0.0f, ampTarget = 0.0f;
    float width = 0.002f, widthTarget = 0.002f;
    float width4 = 0.0005f, width4Target = 0.0005f;
    float offset = 0.0f, offsetTarget = 0.0f;
    float offset7 = 0.0f, offset7Target = 0.0f;
    float modDepth = 0.0f, modDepthTarget = 0.0f;
    float k1 = 0.0f;
    float k2 = 0.0f;
    float ratio = 1.0f;
    float dcState = 0.0f;
    float dcCoef = 1.0f;
    std::int32_t countdown = 1;

    void init(float sampleRate);
    void update(bool immediate, const float* controls, float startFreq);
    float render(float frequency);

    // One sine-like cycle over −1 … 1: x − 1.5x³ + 0.5x⁵.
    static float shape(float x);
};

} // namespace Ysk::Z5M
