#pragma once
// The "Physical" oscillator model: a band-limited triangle and noise, shaped by two
// state-variable low-passes, excite a waveguide string; a burst moves the excitation from the
// first filter to the second after one period of the note. Plain data inside the oscillator's
// model context; audio thread.

#include "dsp/instruments/modernanalog/models/BlampTriangle.h"
#include "dsp/instruments/modernanalog/models/WaveguideString.h"

#include <cstdint>

namespace Ysk::Z5M {

struct PhysicalStringModel {
    static constexpr int kControlPeriod = 8;
    static constexpr float kSmoothingHz = 2.0f;
    static constexpr float kBurstDecay = 0.98f;
    static constexpr float kOutputGain = 0.7f;

    // A topology-preserving state-variable low-pass.
    struct Svf {
        float g = 0.0f, k = 1.0f, a = 1.0f, s1 = 0.0f, s2 = 0.0f;
        float lowpass(float in)
        {
            const float hp = a * (in - k * s1 - g * s1 - s2);
            const float bp = s1 + g * hp;
            s1 = bp + g * hp;
            const float lp = s2 + g * bp;
            s2 = lp + g * bp;
            return lp;
        }
    };

    float rate = 48000.0f;
    std::int32_t controlCountdown = 1;
    float dispersionTarget = 0.0f, dispersion = 0.0f;
    float noiseMix = 0.0f, triangleMix = 1.0f;
    float excRatioTarget = 1.0f, excRatio = 1.0f;
    float excCutRatio = 2.0f;
    float noiseLevel2 = 0.0f, triangleLevel2 = 0.0f;
    float excInc = 0.01f;
    BlampTriangle exciter;
    Svf filter1;
    Svf filter2;
    std::int32_t burstCountdown = 0;
    float burst = 1.0f;
    std::uint8_t recompute = 1;
    float smoothCoef = 1.0f;
    WaveguideString string;

    void init(float sampleRate);
    void update(bool immediate, const float* controls, float startFreq);
    float render(float frequency);
};

} // namespace Ysk::Z5M
