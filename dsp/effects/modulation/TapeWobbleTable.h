#pragma once
// One cycle of the tape-wobble wave, an inverted sine skewed by a few harmonics, and the rate
// drift and smoothing steps of the LFOs that read it, shared by the volume and pitch wobble
// modules. The table is built once on first use (their constructors ask for it) and read-only
// afterwards, from any thread; the steps run on the owner's audio thread.

#include "dsp/base/parameters/vqContinuousTypes.h"
#include "dsp/base/parameters/vqSpecialTypes.h"

#include <cstdint>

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

// The slow LFO's rate, 0.1 .. 4 Hz, and the fast/slow balance ("F" .. "S"), as both modules show them.
const vqParameterTypeFloat* slowRateType();
const vqParameterTypeStyleMix* balanceType();

// Moves value towards target by coefficient, landing on it when within 1e-6.
void smoothTowards(float& value, float target, float coefficient);

// A rate drifted by up to ±drift octaves (the mean of two bipolar draws).
float driftedRate(float target, float drift);

// Samples until the next drift draw: rate / draws per second, or a second when that is at most 1.
std::int32_t drawCountdown(float sampleRate, float drawsPerSecond);

// Advances a phase in cycles, subtracting 1 when it passes 1.
inline float advancePhase(float phase, float increment)
{
    phase += increment;
    return phase > 1.0f ? phase - 1.0f : phase;
}

} // namespace Ysk::Z5M::TapeWobbleTable
