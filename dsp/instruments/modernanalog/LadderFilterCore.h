#pragma once
// The analogue voices' four-pole zero-delay ladder: eight low-, high- and band-pass modes
// mixed from the clipped input and the four stage outputs. One plain record per channel; the
// owner writes the coefficient fields and ticks it once per sample on its audio thread.

#include <cstdint>
#include <type_traits>

namespace Ysk::Z5M {

struct LadderFilterCore {
    static constexpr std::uint32_t kModeCount = 8;
    static constexpr int kStages = 4;
    static constexpr int kTaps = 5;
    // The clip stage works on the input scaled to ±kClipSpan for the clip level.
    static constexpr float kClipSpan = 1.5f;
    // Soft clip c × (1 − kSoftClipCurve × c²): ±1.5 maps to ±1.
    static constexpr float kSoftClipCurve = 4.0f / 27.0f;
    // A voice's first tick pre-charges the stages with these times twice its click amount.
    static constexpr float kPreCharge[kStages] = { 0.7424f, 0.3672f, 0.00248f, -0.18924f };

    std::uint32_t mode = 0;
    float stage[kStages] = {};
    float feedbackWeight[kStages] = {};
    float g = 0.0f;
    float solveGain = 1.0f;
    float lastFeedback = 0.0f;
    float k = 0.0f;
    float cutoff = 0.0f;
    float outputGain = 1.0f;
    std::uint8_t dirty = 1;
    float inputGain = 0.7f;
    float tap[kTaps] = { 0.0f, 0.0f, 0.0f, 0.0f, 1.0f };
    float modeGain = 1.6f;
    float resonanceCompensation = 0.7f;
    float clipLevel = 1.5f;
    float maxResonance = 4.1f;
    std::uint8_t softClip = 1;

    // Stores the mode and clears the stages; modes 0..7 also load their table row.
    void setMode(std::uint32_t newMode);
    // The coefficients of a voice's control tick: normalised cutoff fc (held to 0.49) and resonance 0..1.
    void setCoefficients(float fc, float resonance);
    // Writes the start transient of a voice's first tick (p = twice the click amount).
    void preCharge(float p);

    float tick(float x)
    {
        x *= inputGain;
        const float fb = (feedbackWeight[0] * stage[0] + feedbackWeight[1] * stage[1]) + feedbackWeight[2] * stage[2]
                         + feedbackWeight[3] * stage[3];
        lastFeedback = fb;
        const float scale = kClipSpan / clipLevel;
        float c = (x - fb * k) * scale;
        c = c < -kClipSpan ? -kClipSpan : (c > kClipSpan ? kClipSpan : c);
        if (softClip)
            c *= 1.0f - kSoftClipCurve * c * c;
        const float v = c / scale * solveGain;
        float a = v;
        float y[kStages];
        for (int i = 0; i < kStages; ++i) {
            const float d = (a - stage[i]) * g;
            y[i] = stage[i] + d;
            stage[i] += 2.0f * d;
            a = y[i];
        }
        const float out = tap[0] * v + tap[1] * y[0] + tap[2] * y[1] + tap[3] * y[2] + tap[4] * y[3];
        return outputGain * modeGain * out;
    }
};

static_assert(std::is_trivially_copyable_v<LadderFilterCore>, "voices copy and reset their filters freely");

} // namespace Ysk::Z5M
