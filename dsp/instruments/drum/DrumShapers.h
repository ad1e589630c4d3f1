#pragma once
// The drum voices' waveshapers: a soft clipper with separate positive and negative gains and a
// quadratic knee, and the kick and membrane polynomial distortions. Plain value types and pure
// functions, evaluated per sample on the audio thread.

namespace Ysk::Z5M {

struct DrumSoftClipper {
    static constexpr float kMinKnee = 1.0e-4f;

    float a = -0.25f;
    float b = 1.0f;
    float c = 0.0f;
    float inversePositiveGain = 1.0f;
    float positiveGain = 1.0f;
    float inverseNegativeGain = 1.0f;
    float negativeGain = 1.0f;
    float knee = 1.0f;

    // Gains for positive and negative input, knee half-width k (0 < k; smaller values read as kMinKnee).
    void setUp(float gainPositive, float gainNegative, float kneeWidth)
    {
        knee = kneeWidth > kMinKnee ? kneeWidth : kMinKnee;
        a = -0.25f / knee;
        b = 0.5f * (1.0f + 1.0f / knee);
        c = 0.25f * (2.0f - knee - 1.0f / knee);
        positiveGain = gainPositive;
        negativeGain = gainNegative;
        inversePositiveGain = gainPositive != 0.0f ? 1.0f / gainPositive : 0.0f;
        inverseNegativeGain = gainNegative != 0.0f ? 1.0f / gainNegative : 0.0f;
    }

    float process(float x) const
    {
        const float y = x * (x >= 0.0f ? positiveGain : negativeGain);
        const float m = y < 0.0f ? -y : y;
        const float sign = x >= 0.0f ? 1.0f : -1.0f;
        if (m <= 1.0f - knee)
            return y;
        if (m <= 1.0f + knee)
            return sign * ((a * m + b) * m + c);
        return sign;
    }
};

struct DrumDistortion {
    static constexpr float kDrive = 1.5f;
    static constexpr float kNormalCurve = 4.708f;
    static constexpr float kNormalOffset = 0.25f * kNormalCurve; // 1.177
    static constexpr float kAlternativeCurve = 6.6667f;

    // The kick's distortion of amount a; `alternative` picks the odd cubic-like curve.
    static float kick(float x, float amount, bool alternative)
    {
        const float y = kDrive * x;
        const float a2 = amount * amount;
        float out;
        if (alternative) {
            out = alternativeCurve(y, a2);
        } else if (y > 0.0f) {
            out = ((1.0f + a2) * y - kNormalOffset * a2) / kDrive;
        } else {
            out = ((kNormalCurve * a2 * y + 1.0f + a2) * y - kNormalOffset * a2) / kDrive;
        }
        return clamp(out);
    }

    // The membrane's distortion: the alternative kick curve at the section's current drive.
    static float membrane(float x, float drive) { return clamp(alternativeCurve(kDrive * x, drive * drive)); }

private:
    static float alternativeCurve(float y, float a2)
    {
        const float m = y < 0.0f ? -y : y;
        return ((kAlternativeCurve * a2 * m + 1.0f - kAlternativeCurve * a2) * y) / kDrive;
    }
    static float clamp(float v) { return v < -1.0f ? -1.0f : (v > 1.0f ? 1.0f : v); }
};

} // namespace Ysk::Z5M
