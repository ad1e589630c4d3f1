#pragma once
// The diode clipper's curve: a drive gain, then linear up to a knee on each half-wave and a
// smooth bend towards ±1 beyond it. Pure; any thread.

namespace Vudarar::Dsp {

struct DiodeClipperCurve {
    static constexpr float kLnEight = 2.07944155f;
    static constexpr float kOneSixth = 0.166666672f;
    static constexpr float kKneeSpan = 0.499f;
    static constexpr float kKneeBase = 0.5f;

    // 1 + t + t²/2 + t³/6 with t = v ln 8: 1 (0 dB) to about 6.74 (16.6 dB).
    static float driveGain(float value)
    {
        const float t = value * kLnEight;
        return ((3.0f + t) * t + 6.0f) * (t * kOneSixth) + 1.0f;
    }

    // 0.499 v² + 0.5: 0.5 to 0.999.
    static float knee(float value) { return kKneeSpan * value * value + kKneeBase; }

    // Thresholds positive > 0 and negative < 0.
    static float clip(float y, float positive, float negative)
    {
        if (y > positive)
            return (y - positive) * (1.0f - positive) / (y + 1.0f - positive - positive) + positive;
        if (y < negative)
            return negative - (negative - y) * (negative + 1.0f) / (1.0f - y + negative + negative);
        return y;
    }
};

} // namespace Vudarar::Dsp
