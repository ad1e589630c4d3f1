#pragma once
// The SH101 voice's low-pass filter: two cascaded state-variable stages run four times per
// sample on the same input, with the second stage's band output fed back through a smoothed
// clip. Coefficients come from polynomial approximations of sin πw and sin 2πw. Plain value
// type, audio thread only.

namespace Ysk::Z5M::SH101 {

class Sh101Filter {
public:
    static constexpr int kPasses = 4;
    // The voice drives the filter by this gain and takes its output back by the reciprocal.
    static constexpr float kInputGain = 2.65f;
    static constexpr float kOutputGain = 0.37735847f;
    static constexpr float kClipWindow = 0.5545f;
    static constexpr float kClipWindowInverse = 1.8034264f;
    static constexpr float kSecondStageBlend = 0.74f;
    // At this resonance control the filter oscillates by itself.
    static constexpr float kSelfOscillation = 0.828f;

    // Coefficients for cutoff Hz at sampleRate and a resonance control (0 none).
    void setCoefficients(float cutoffHz, float sampleRate, float resonance);
    float process(float x);
    void reset();

    // The mean of a hard clip at ±1 over [y − window, y + window].
    static float softClipMean(float y);

    float g0 = 0.0f;
    float g1 = 0.0f;
    float g2 = 0.0f;
    float damping = 2.0f;
    float s1 = 0.0f;
    float s2 = 0.0f;
    float s3 = 0.0f;
    float s4 = 0.0f;
    float y = 0.0f;
};

} // namespace Ysk::Z5M::SH101
