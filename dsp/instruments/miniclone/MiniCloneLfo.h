#pragma once
// The MiniClone instrument's shared LFO (19 shapes over a phase running from −1 to 1) and its
// pitch-modulation table. One LFO per instrument, ticked per sample by its render on the audio
// thread; the table is built once per process and read-only afterwards.

#include <cstdint>

namespace Ysk::Z5M {

struct MiniCloneLfo {
    static constexpr float kSpan = 2.0f; // the phase runs over −1..1
    static constexpr float kMaxCyclesPerSample = 0.5f;

    float increment = 0.0f;
    float phase = 0.0f;
    float randomCurrent = 0.0f;
    float randomPrevious = 0.0f;
    std::int32_t shape = 3;
    float depth = 1.0f;
    float output = 0.0f;

    // A rate in cycles per sample, held to 0..kMaxCyclesPerSample (NaN reads as 0).
    void setCyclesPerSample(float cycles);
    // Takes a fresh random value for the stepped random shapes.
    void drawRandom();
    // The value of a shape at phase p (−1..1), 0..1.
    static float shapeValue(int shape, float p, float current, float previous);
    float tick()
    {
        float p = phase;
        if (p >= 1.0f) {
            p -= kSpan;
            if (shape == kRnd1 || shape == kRnd2)
                drawRandom();
        }
        phase = p + increment;
        output = (shapeValue(shape, p, randomCurrent, randomPrevious) - 0.5f) * depth + 0.5f;
        return output;
    }

private:
    static constexpr std::int32_t kRnd1 = 5;
    static constexpr std::int32_t kRnd2 = 6;
};

// 2^(M × 17/12) for a modulation value M, from a table of kSize entries over M = −1 .. about 1.1.
struct MiniClonePitchModTable {
    static constexpr int kSize = 1024;
    static constexpr float kCentre = 488.0f; // entry of M = 0
    static constexpr float kSemitoneSpan = 17.0f;

    static const float* entries();
    // Interpolated; any M (NaN included) reads inside the table, beyond its ends the end entries.
    static float lookup(float m)
    {
        const float* t = entries();
        float x = (m + 1.0f) * kCentre;
        if (!(x > 0.0f))
            return t[0];
        constexpr float kLast = static_cast<float>(kSize - 1);
        if (x >= kLast)
            return t[kSize - 1];
        const int i = static_cast<int>(x);
        return t[i] + (t[i + 1] - t[i]) * (x - static_cast<float>(i));
    }
};

} // namespace Ysk::Z5M
