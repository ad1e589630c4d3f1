#pragma once
// The "Tuned Noise" oscillator model: white noise, random crackle impulses and random bursts
// through a low-pass, and the same excitation through a four-stage resonator tuned to the note;
// stereo. Plain data inside the oscillator's model context; audio thread.

#include "dsp/filters/sections/Biquad.h"

#include <cstdint>

namespace Ysk::Z5M {

struct TunedNoiseModel {
    static constexpr int kControlPeriod = 8;
    static constexpr float kMinHz = 1000.0f;
    static constexpr float kMaxHz = 16000.0f;
    static constexpr float kOutputGain = 0.58f;
    // The resonator follows notes up to this share of half the rate; above it the four-stage
    // loop at full resonance would be unstable.
    static constexpr float kHighestTuning = 0.42f;

    // One channel of the resonator: the previous input and four stages.
    struct Resonator {
        float previous = 0.0f;
        float s1 = 0.0f, s2 = 0.0f, s3 = 0.0f, s4 = 0.0f;
    };

    Biquad lowpass;
    std::int32_t countdown = 1;
    float crackleThreshold = 0.003f;
    float crackleScale = 0.0f;
    float burstIntervalScale = 0.0f;
    float burstLengthScale = 0.0f;
    std::int32_t burstCountdown = 0;
    std::int32_t intervalCountdown = 0;
    float burstAmp = 0.0f;
    float noiseGain = 0.0f, burstGain = 0.0f;
    float resNoiseGain = 0.0f, resCrackleGain = 0.0f, resBurstGain = 0.0f;
    float dryGain = 1.0f, resonatorGain = 0.0f;
    float feedbackK = 0.0f;
    float stageCoef = 0.0f;
    float resonanceScale = 0.8f;
    Resonator resonator[2];
    float rate = 48000.0f;

    void init(float sampleRate);
    void update(bool immediate, const float* controls);
    float render(float frequency, float& left, float& right);

    // The 1 kHz … 16 kHz mapping of the low-pass.
    static float cutoffHz(float v);
};

} // namespace Ysk::Z5M
