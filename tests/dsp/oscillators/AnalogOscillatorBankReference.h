/*
 * Computes the six waveforms for the current phases, mixes them, and only then advances the
 * phases. referenceAddBlock takes width, selections, phase and last outputs from the bank, calls
 * referenceOutputs once per sample on local copies, adds the mix to both buffers and stores phase
 * and outputs back after the loop. It relies on the bank's own makeStep, residuals, fraction and
 * advance, so a change to one of those moves this loop as well.
 */
#pragma once
// The analogue oscillator bank's block loop as it was first written: all six waveforms of
// every lane computed each sample and weighted by the lanes' selections. Kept as the
// reference the faster block loop must reproduce; test code only.

#include "dsp/oscillators/AnalogOscillatorBank.h"

#include <cstddef>

namespace Felu::Test::BankReference {

using Bank = Ysk::Z5M::AnalogOscillatorBank;
using Vudarar::Dsp::Float4;
using Vudarar::Dsp::Int4;

// The bend is a reference parameter because a float can be a template argument by value only from
// C++20 on.
template <const float& kFall>
inline void referenceOutputs(Float4 p, Float4 w, const Bank::Step& s, Float4* out)
{
    using namespace Vudarar::Dsp;
    const Float4 one = splat(1.0f);
    const Float4 half = splat(0.5f);
    Float4 b, c;
    Bank::residuals(p, s, b, c);
    Float4 hb, hc;
    Bank::residuals(Bank::fraction(p + half), s, hb, hc);
    const Float4 triangle = splat(4.0f) * absolute(p - half) - one + s.triangleScale * (hc - c);
    const Float4 k = blend(p >= half, splat(kFall), splat(Bank::kFatRise));
    const Float4 fat = triangle + k * (triangle * triangle - one);
    const Float4 ramp = splat(2.0f) * p - one - b;
    // Shifting by the width puts the pulse's falling edge on the wrap, where the residual acts;
    // the added one keeps the sum from going negative when p < w.
    Float4 qb, qc;
    Bank::residuals(Bank::fraction(p - w + one), s, qb, qc);
    out[Bank::kTriangle] = triangle;
    out[Bank::kFatTriangle] = fat;
    out[Bank::kHalfSaw] = ramp + (fat - ramp) * w;
    out[Bank::kRamp] = ramp;
    out[Bank::kSaw] = -ramp;
    out[Bank::kPulse] = blend(p < w, one, -one) + b - qb;
}

// The old addBlock on `bank`.
inline void referenceAddBlock(Bank& bank, Float4 step, Float4 levels, float gainLeft, float gainRight, float* left,
                              float* right, std::size_t count)
{
    using namespace Vudarar::Dsp;
    const Bank::Step s = Bank::makeStep(step);
    const Float4 width = bank.pulseWidth;
    Float4 weights[Bank::kNumWaveforms];
    for (int k = 0; k < Bank::kNumWaveforms; ++k)
        weights[k] = keepWhere(bank.waveform == splatInt(k), levels);
    Float4 p = bank.phase;
    Float4 out[Bank::kNumWaveforms];
    // Starting from the stored outputs means that a count of zero writes the same values back.
    for (int k = 0; k < Bank::kNumWaveforms; ++k)
        out[k] = bank.output[k];
    for (std::size_t j = 0; j < count; ++j) {
        referenceOutputs<Bank::kBlockFatFall>(p, width, s, out);
        const Float4 mixed = weights[0] * out[0] + weights[1] * out[1] + weights[2] * out[2] + weights[3] * out[3]
            + weights[4] * out[4] + weights[5] * out[5];
        const float sample = sumOf(mixed);
        left[j] += gainLeft * sample;
        right[j] += gainRight * sample;
        p = Bank::advance(p, s);
    }
    bank.phase = p;
    for (int k = 0; k < Bank::kNumWaveforms; ++k)
        bank.output[k] = out[k];
}

} // namespace Felu::Test::BankReference
