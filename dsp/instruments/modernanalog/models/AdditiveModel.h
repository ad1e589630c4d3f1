#pragma once
// The "Additive" oscillator model: eight sine partials with spacing, morph toward whole
// multiples, tilt, detune and a glide of their frequencies; stereo. Plain data inside the
// oscillator's model context; audio thread.

#include <cstdint>

namespace Ysk::Z5M {

struct AdditiveModel {
    static constexpr int kPartials = 8;
    static constexpr int kControlPeriod = 8;
    static constexpr float kMinGlideHz = 0.25f;
    static constexpr float kMaxGlideHz = 20.0f;
    // A partial faster than this share of the rate is silent.
    static constexpr float kHighestIncrement = 0.49f;

    float phases[kPartials] = {};
    float amplitudes[kPartials] = {};
    float increments[kPartials] = {};
    std::int32_t countdown = 1;
    std::int32_t period = kControlPeriod;
    float rate = 48000.0f;
    float spacing = 1.0f;
    float spacingWhole = 1.0f;
    float morph = 0.0f;
    std::int32_t first = 0;
    float tilt = 1.0f;
    float detune = 0.0f;
    float glideCoef = 1.0f;
    std::uint8_t jump = 1;

    void init(float sampleRate);
    void update(bool immediate, const float* controls);
    float render(float frequency, float& left, float& right);

    static float glideHz(float v);
};

} // namespace Ysk::Z5M
