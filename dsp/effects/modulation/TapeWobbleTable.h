#pragma once
// One cycle of the tape-wobble wave, an inverted sine skewed by a few harmonics, shared by the
// volume and pitch wobble modules. Built once on first use (their constructors ask for it) and
// read-only afterwards, from any thread.

namespace Ysk::Z5M::TapeWobbleTable {

constexpr int kSize = 10000;

// The kSize values, T(1 − x) = −T(x).
const float* values();

// The wave at phase (cycles, 0..1) interpolated between its points.
float at(const float* table, float phase);

// The wave raised to 0..1: max(0, 0.5 + 0.5 T(phase)).
inline float unipolarAt(const float* table, float phase)
{
    const float v = 0.5f + 0.5f * at(table, phase);
    return v > 0.0f ? v : 0.0f;
}

} // namespace Ysk::Z5M::TapeWobbleTable
