#pragma once
// An input envelope (instant peak, one-pole release and smoothing) that steers a delay's feedback
// and wet level through two clamped straight lines. Plain state held by its delay; runs per frame
// on the delay's audio thread.

#include <algorithm>
#include <cmath>

namespace Ysk::Z5M {

struct EnvelopeSteering {
    static constexpr float kSlopeScale = 40.0f;
    static constexpr float kOffsetScale = 2.2f;
    static constexpr float kLeftBias = 1e-8f;

    struct Line {
        float slope = 0.0f;
        float offset = 1.0f;
        // From a bipolar amount v (0.5 = none): the gain starts at 1 for silence and falls with
        // the envelope below 0.5, starts at 1 − 2.2 d and rises above.
        void setAmount(float v)
        {
            const float d = v - 0.5f;
            slope = kSlopeScale * d * std::fabs(d);
            offset = d > 0.0f ? 1.0f - kOffsetScale * d : 1.0f;
        }
        float gain(float envelope) const { return std::clamp(envelope * slope + offset, 0.0f, 1.0f); }
    };

    // Coefficient 1 − e^(−e^(5 − 4v) / rate): v 0..1 gives a time constant of 6.7 ms to 0.37 s.
    void setRate(float v, float sampleRate) { coefficient = 1.0f - std::exp(-std::exp(5.0f - 4.0f * v) / sampleRate); }
    void clear() { peak = smoothed = 0.0f; }

    void follow(float inL, float inR)
    {
        const float e = std::max(std::fabs(inR), std::fabs(inL) + kLeftBias);
        if (e > peak)
            peak = e;
        else
            peak += (e - peak) * coefficient;
        smoothed += (peak - smoothed) * coefficient;
    }
    float feedbackGain() const { return feedback.gain(smoothed); }
    float mixGain() const { return mix.gain(smoothed); }

    Line feedback;
    Line mix;
    float peak = 0.0f;
    float smoothed = 0.0f;
    float coefficient = 0.0f;
};

} // namespace Ysk::Z5M
