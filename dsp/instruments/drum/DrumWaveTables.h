#pragma once
// The drum voices' two one-cycle wave tables (a slightly asymmetric sine and its narrow-peaked
// cube), read at a phase in cycles. Built once on first use; lookups run on the audio thread.

namespace Ysk::Z5M {

struct DrumWaveTables {
    static constexpr int kSize = 10000;
    // Phases above this offset use the plain truncating index; others take the floor-based path.
    static constexpr float kPhaseOffset = 10.0f;

    // One cycle: 0 at index 0, −1 at kSize / 4, 0 at kSize / 2, +1 at 3 kSize / 4, odd-symmetric.
    static const float* sine();
    // The same cycle cubed: a narrow-peaked odd wave.
    static const float* peaked();

    // Linear interpolation of a table at phase p (cycles). Any phase, including very negative,
    // huge or non-finite ones, reads inside the table.
    static float lookup(const float* table, float phase)
    {
        const float x = (phase + kPhaseOffset) * static_cast<float>(kSize);
        if (x >= 0.0f && x < kFastIndexLimit) {
            const int whole = static_cast<int>(x);
            const float frac = x - static_cast<float>(whole);
            const int i = whole % kSize;
            const int next = i + 1 == kSize ? 0 : i + 1;
            return (1.0f - frac) * table[i] + frac * table[next];
        }
        return lookupWrapped(table, phase);
    }

private:
    static constexpr float kFastIndexLimit = 1073741824.0f; // 2^30, far inside int range
    static float lookupWrapped(const float* table, float phase);
};

} // namespace Ysk::Z5M
