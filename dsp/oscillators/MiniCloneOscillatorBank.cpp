/*
 * Switches, resets and renders four oscillators held as the lanes of one record. Both renderers
 * turn the step into per-block constants with makeStep, then for each sample compute all six
 * shapes in every lane at the current phase and advance it. addBlock mixes the lanes into a stereo
 * pair, while drawLane copies out one lane. Phase and outputs persist in the bank, so consecutive
 * blocks join up.
 */
#include "dsp/oscillators/MiniCloneOscillatorBank.h"

namespace Ysk::Z5M::MiniCloneOscillatorBank {
namespace {

using namespace Vudarar::Dsp;

constexpr float kFreshPulseWidth = 0.5f;
constexpr float kTriangleScale = 4.0f / 3.0f;

float offsetOf(int waveform)
{
    return waveform >= 0 && waveform < kNumRequests ? kPhaseOffsets[waveform] : 0.0f;
}

} // namespace

void setWaveform(MiniCloneBank& bank, int lane, int waveform)
{
    if (lane < 0 || lane >= MiniCloneBank::kNumLanes)
        return;
    // Read before the switch overwrites it, because the phase shift below needs the previous
    // waveform's offset.
    const int old = bank.waveform[lane];
    const float base = bank.basePulseWidth[lane];
    switch (waveform) {
    case kTriangle:
    case kFatTriangle:
    case kRamp:
    case kSaw:
        bank.waveform[lane] = waveform;
        break;
    case kHalfTriSaw:
        bank.waveform[lane] = waveform;
        bank.pulseWidth[lane] = base + kHalfTriSawWidth;
        break;
    case kPulse:
        bank.waveform[lane] = kPulse;
        bank.pulseWidth[lane] = base + kPulseWidth;
        break;
    // Stored as kPulse, since only six outputs exist; the request survives only as the narrower
    // width.
    case kNarrowPulseRequest:
        bank.waveform[lane] = kPulse;
        bank.pulseWidth[lane] = base + kNarrowPulseWidth;
        break;
    case kNarrowestPulseRequest:
        bank.waveform[lane] = kPulse;
        bank.pulseWidth[lane] = base + kNarrowestPulseWidth;
        break;
    // A refused request leaves waveform, width and phase untouched.
    default:
        return;
    }
    const float shift = offsetOf(waveform) - offsetOf(old);
    if (shift == 0.0f)
        return;
    // Ramp to saw at phase 0.9 gives 1.15, wrapped to 0.15; saw to ramp at 0.1 gives -0.15,
    // wrapped to 0.85.
    float phase = bank.phase[lane] + shift;
    if (phase >= 1.0f)
        phase -= 1.0f;
    if (phase < 0.0f)
        phase += 1.0f;
    bank.phase[lane] = phase;
}

void resetBank(MiniCloneBank& bank)
{
    bank.pulseWidth = splat(kFreshPulseWidth);
    bank.phase = splat(0.0f);
    bank.basePulseWidth = splat(0.0f);
    for (Float4& output : bank.output)
        output = splat(0.0f);
    bank.waveform = splatInt(kTriangle);
}

Step makeStep(Float4 step)
{
    Step s;
    // A step of 0.75 becomes 0.5, giving an inverse of 2 and a triangle scale of 2/3. A zero step
    // makes the inverse infinite, which residuals masks out.
    s.step = minimum(step, splat(kMaxStep));
    s.inverse = splat(1.0f) / s.step;
    s.triangleScale = splat(kTriangleScale) * s.step;
    return s;
}

void addBlock(MiniCloneBank& bank, Float4 step, Float4 levels, float gainLeft, float gainRight, float* left,
              float* right, std::size_t count)
{
    const Step s = makeStep(step);
    const Float4 width = bank.pulseWidth;
    // Each output's weights: the lane's level where the lane selects that output.
    Float4 weights[MiniCloneBank::kNumWaveforms];
    // A lane on kPulse at level 0.8 holds 0.8 in weights[5] and 0 in the other five, so the
    // weighted sum selects without branching.
    for (int k = 0; k < MiniCloneBank::kNumWaveforms; ++k)
        weights[k] = keepWhere(bank.waveform == splatInt(k), levels);

    Float4 phase = bank.phase;
    Float4 out[MiniCloneBank::kNumWaveforms];
    // Preloaded so that a count of 0 writes the outputs back unchanged.
    for (int k = 0; k < MiniCloneBank::kNumWaveforms; ++k)
        out[k] = bank.output[k];
    for (std::size_t j = 0; j < count; ++j) {
        computeOutputs(phase, width, s, out);
        const Float4 mixed = weights[0] * out[0] + weights[1] * out[1] + weights[2] * out[2] + weights[3] * out[3]
            + weights[4] * out[4] + weights[5] * out[5];
        const float sample = sumOf(mixed);
        left[j] += gainLeft * sample;
        right[j] += gainRight * sample;
        phase += s.step;
        // One subtraction is enough because the step is at most 0.5: 0.8 + 0.5 wraps to 0.3.
        phase -= keepWhere(phase >= splat(1.0f), splat(1.0f));
    }
    bank.phase = phase;
    for (int k = 0; k < MiniCloneBank::kNumWaveforms; ++k)
        bank.output[k] = out[k];
}

void drawLane(MiniCloneBank& bank, int lane, float step, float* out, std::size_t count)
{
    if (lane < 0 || lane >= MiniCloneBank::kNumLanes)
        return;
    const Step s = makeStep(splat(step));
    const Float4 width = bank.pulseWidth;
    const int selected = bank.waveform[lane];
    // Guards the index into the outputs; refusal leaves both `out` and the phases as they were.
    if (selected < 0 || selected >= MiniCloneBank::kNumWaveforms)
        return;
    Float4 phase = bank.phase;
    for (std::size_t n = 0; n < count; ++n) {
        computeOutputs(phase, width, s, bank.output);
        out[n] = bank.output[selected][lane];
        // Moves all four lanes by the same step, not just the drawn one.
        phase += s.step;
        phase -= keepWhere(phase >= splat(1.0f), splat(1.0f));
    }
    bank.phase = phase;
}

} // namespace Ysk::Z5M::MiniCloneOscillatorBank
