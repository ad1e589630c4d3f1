/*
 * Moves one phase per sample and turns its 0..1 shapes into a bipolar buffer next to the filtered
 * noise. sample leaves a wrap pending until its next call, so the stored phase may lie at or above
 * 1. prepare and setRate have to run first, as the filter coefficients and the increment start at
 * 0.
 */
#include "dsp/instruments/sh101/Sh101Lfo.h"

#include "dsp/base/math/DspMath.h"
#include "dsp/base/math/RandomGenerators.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace Ysk::Z5M::SH101 {

namespace Sh101LfoHelpers {
constexpr float kFlushLevel = 1e-30f;
constexpr float kCycle = 2.0f; // the phase spans −1..1

float onePole(float hz, float inverseRate)
{
    return hz * inverseRate / (hz * inverseRate + 1.0f / DspMath::kTwoPi);
}

float flush(float v)
{
    return std::fabs(v) < kFlushLevel ? 0.0f : v;
}

// Clamped before the cast, as a float beyond the int range has no defined conversion; half the
// range leaves room for the + 1.
int samples(float span)
{
    const float limit = static_cast<float>(std::numeric_limits<int>::max() / 2);
    return static_cast<int>(std::clamp(span, 0.0f, limit)) + 1;
}
} // namespace Sh101LfoHelpers

void Sh101Lfo::prepare(float sampleRate)
{
    const float inverseRate = sampleRate > 0.0f ? 1.0f / sampleRate : 0.0f;
    noiseLowCoefficient = Sh101LfoHelpers::onePole(kNoiseLowHz, inverseRate);
    noiseHighCoefficient = Sh101LfoHelpers::onePole(kNoiseHighHz, inverseRate);
    noiseLowState = noiseHighState = 0.0f;
    phase = -1.0f;
}

void Sh101Lfo::setRate(float hz, float sampleRate)
{
    // The cap keeps increment at 1 or less, so sample can wrap with a single subtraction. A rate
    // of 0 or less stops the phase.
    const float cycles = sampleRate > 0.0f && hz > 0.0f ? std::min(hz / sampleRate, kMaxCyclesPerSample) : 0.0f;
    increment = Sh101LfoHelpers::kCycle * cycles;
    inverseIncrement = increment > 0.0f ? 1.0f / increment : 0.0f;
}

float Sh101Lfo::sample()
{
    float p = phase;
    if (p >= 1.0f) {
        p -= Sh101LfoHelpers::kCycle;
        if (shape == kRandomStep || shape == kRandomGlide) {
            previousRandom = currentRandom;
            currentRandom = randomUnipolar();
        }
    }
    phase = p + increment;
    float out = 0.0f;
    switch (shape) {
    case kRampUp: out = (p + 1.0f) * 0.5f; break;
    case kRampDown: out = 1.0f - (p + 1.0f) * 0.5f; break;
    case kTriangle: out = 1.0f - std::fabs(p); break;
    case kSine: out = 0.5f + 2.0f * p * (1.0f - std::fabs(p)); break;
    case kSquare: out = p < 0.0f ? 1.0f : 0.0f; break;
    case kPositiveSquare: out = p < 0.0f ? 1.0f : kPositiveSquareLow; break;
    case kRandomStep: out = currentRandom; break;
    // Runs from previousRandom at p = −1 to currentRandom at p = 1, so the next wrap joins without
    // a jump.
    case kRandomGlide: out = currentRandom + (previousRandom - currentRandom) * (1.0f - p) * 0.5f; break;
    default: out = 0.0f; break;
    }
    lastOutput = out;
    return out;
}

void Sh101Lfo::renderBlock(float* lfo, float* noise, int n, float depth)
{
    using namespace Sh101LfoHelpers;
    // The noise has to be complete before the second loop, which reads it for kNoise.
    fillRandomBipolar(noise, n);
    for (int i = 0; i < n; ++i) {
        const float x = std::clamp(noise[i] * kNoiseDrive, -1.0f, 1.0f);
        noiseLowState = flush(noiseLowState + (x - noiseLowState) * noiseLowCoefficient);
        noiseHighState = flush(noiseHighState + (noiseLowState - noiseHighState) * noiseHighCoefficient);
        noise[i] = std::clamp(noiseHighState, -kNoiseLimit, kNoiseLimit);
    }
    for (int i = 0; i < n; ++i) {
        const float v = sample();
        lfo[i] = shape == kNoise ? noise[i] * depth : (2.0f * v - 1.0f) * depth;
    }
}

void Sh101Lfo::advance(int n)
{
    // A p of 5.5 loses 2 × floor(3.25) = 6 and leaves −0.5. No random value is drawn for cycles
    // skipped here.
    const double p = static_cast<double>(phase) + static_cast<double>(n) * increment;
    // Whole cycles off, back into −1..1 (however many the gap held).
    phase = p >= 1.0 ? static_cast<float>(p - Sh101LfoHelpers::kCycle * std::floor((p + 1.0) / Sh101LfoHelpers::kCycle))
                     : static_cast<float>(p);
}

int Sh101Lfo::samplesToHalfCycle() const
{
    // At increment 0.25 and phase −0.5 this gives 2 + 1 = 3: the third sample is the first read at
    // phase 0.
    return Sh101LfoHelpers::samples(inverseIncrement * (phase < 0.0f ? -phase : Sh101LfoHelpers::kCycle - phase));
}

int Sh101Lfo::samplesToWrap() const
{
    return Sh101LfoHelpers::samples(inverseIncrement * (1.0f - phase));
}

} // namespace Ysk::Z5M::SH101
