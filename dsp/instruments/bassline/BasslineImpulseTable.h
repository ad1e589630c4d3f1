#pragma once
// The band-limited impulse the bassline's oscillator inserts at its waveform edges: 16 taps at
// 64 sub-sample positions (and one more entry, so that interpolation past the last position
// reads the next tap), a windowed sinc with its cut-off near 0.91 of the Nyquist frequency.
// Built once at program start; read-only afterwards, any thread.

namespace Ysk::Z5M {

namespace BasslineImpulseTable {
constexpr int kTaps = 16;
constexpr int kPhases = 64;
constexpr int kEntries = kTaps * kPhases + 1;
// Entry 64j + m: tap j of the impulse lying m/64 of a sample earlier.
const float* entries();
} // namespace BasslineImpulseTable

// Sixteen slots the impulses are added into ahead of the read position.
struct BasslineImpulseAccumulator {
    int read = 0;
    float slots[BasslineImpulseTable::kTaps] = {};

    // Adds an impulse of height h at sub-sample position q (0 <= q < 64).
    void insert(float h, float q);
    // The slot at the read position, cleared, and the position moved on.
    float take();
    void clear();
};

} // namespace Ysk::Z5M
