#pragma once
// The constant tables of the modern analogue oscillator and its models: the band-limited
// impulse, the skewed sine, the exponential FM curve, the sweep window, the waveshaper's
// tables and curves. Built once before main (and on first use from any static initialiser),
// read-only afterwards from any thread.

#include <cstdint>

namespace Ysk::Z5M {

struct ModernAnalogTables {
    // Band-limited unit impulse: 16 taps × 64 sub-sample offsets, tap-major, plus a guard 0.
    static constexpr int kImpulseTaps = 16;
    static constexpr int kImpulseOffsets = 64;
    static constexpr int kImpulseSize = kImpulseTaps * kImpulseOffsets + 1;
    // One period of the skewed sine, read by trunc(kSineSize × phase).
    static constexpr int kSineSize = 10000;
    // 2^(20 × n / kExpSteps − 10) for n = 0 … kExpSteps.
    static constexpr int kExpSteps = 32768;
    static constexpr int kExpSize = kExpSteps + 1;
    static constexpr int kWindowSize = 1024;
    // The waveshaper's sine (one period plus a guard), its 5 tables and its 2 curves.
    static constexpr int kShaperSineSize = 1024;
    static constexpr int kShaperTables = 5;
    static constexpr int kShaperTableSize = 257;
    // A curve holds 513 values over 0..1 at entries 1..513, with a guard entry either side.
    static constexpr int kCurveValues = 513;
    static constexpr int kCurveSize = kCurveValues + 2;

    float impulse[kImpulseSize];
    float sine[kSineSize];
    float exponential[kExpSize];
    float window[kWindowSize];
    float shaperSine[kShaperSineSize + 1];
    float shaperTable[kShaperTables][kShaperTableSize];
    float curve1[kCurveSize];
    float curve2[kCurveSize];

    static const ModernAnalogTables& get();

    // The skewed sine at a phase (0..1; outside, the nearest end of the table).
    static float sineAt(const ModernAnalogTables& t, float phase)
    {
        return t.sine[sineIndex(phase)];
    }
    // The same with linear interpolation; the next entry after the last is the first.
    static float sineInterpolated(const ModernAnalogTables& t, float phase)
    {
        const float q = phase * static_cast<float>(kSineSize);
        const int i = sineIndex(phase);
        const int next = i + 1 < kSineSize ? i + 1 : 0;
        const float r = q - static_cast<float>(i);
        const float frac = r < 0.0f ? 0.0f : (r > 1.0f ? 1.0f : r);
        return t.sine[i] + (t.sine[next] - t.sine[i]) * frac;
    }
    static int sineIndex(float phase)
    {
        const float q = phase * static_cast<float>(kSineSize);
        if (!(q > 0.0f))
            return 0;
        return q < static_cast<float>(kSineSize - 1) ? static_cast<int>(q) : kSineSize - 1;
    }

private:
    ModernAnalogTables();
};

} // namespace Ysk::Z5M
