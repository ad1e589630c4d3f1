#include "dsp/oscillators/AnalogOscillatorBank.h"

namespace Ysk::Z5M {
namespace {

using namespace Vudarar::Dsp;

constexpr float kFreshPulseWidth = 0.5f;

float offsetOf(int waveform)
{
    return waveform >= 0 && waveform < AnalogOscillatorBank::kNumShapes ? AnalogOscillatorBank::kPhaseOffsets[waveform]
                                                                         : 0.0f;
}

} // namespace

void AnalogOscillatorBank::setShape(int lane, int shape)
{
    if (lane < 0 || lane >= kNumLanes)
        return;
    const int old = waveform[lane];
    const float offset = pulseWidthOffset[lane];
    switch (shape) {
    case kTriangle:
    case kFatTriangle:
    case kRamp:
    case kSaw:
        waveform[lane] = shape;
        break;
    case kHalfSaw:
        waveform[lane] = shape;
        pulseWidth[lane] = offset + kHalfSawWidth;
        break;
    case kPulse:
        waveform[lane] = kPulse;
        pulseWidth[lane] = offset + kPulseWidth;
        break;
    case kNarrowPulseShape:
        waveform[lane] = kPulse;
        pulseWidth[lane] = offset + kNarrowPulseWidth;
        break;
    case kNarrowestPulseShape:
        waveform[lane] = kPulse;
        pulseWidth[lane] = offset + kNarrowestPulseWidth;
        break;
    default:
        return;
    }
    const float shift = offsetOf(shape) - offsetOf(old);
    if (shift == 0.0f)
        return;
    float moved = phase[lane] + shift;
    if (moved >= 1.0f)
        moved -= 1.0f;
    if (moved < 0.0f)
        moved += 1.0f;
    phase[lane] = moved;
}

void AnalogOscillatorBank::reset()
{
    pulseWidth = splat(kFreshPulseWidth);
    phase = splat(0.0f);
    pulseWidthOffset = splat(0.0f);
    for (Float4& out : output)
        out = splat(0.0f);
    waveform = splatInt(kTriangle);
}

void AnalogOscillatorBank::addBlock(Float4 step, Float4 levels, float gainLeft, float gainRight, float* left,
                                    float* right, std::size_t count)
{
    const Step s = makeStep(step);
    const Float4 width = pulseWidth;
    // Each output's weights: the lane's level where the lane selects that output.
    Float4 weights[kNumWaveforms];
    for (int k = 0; k < kNumWaveforms; ++k)
        weights[k] = keepWhere(waveform == splatInt(k), levels);

    Float4 p = phase;
    Float4 out[kNumWaveforms];
    for (int k = 0; k < kNumWaveforms; ++k)
        out[k] = output[k];
    for (std::size_t j = 0; j < count; ++j) {
        computeOutputs<kBlockFatFall>(p, width, s, out);
        const Float4 mixed = weights[0] * out[0] + weights[1] * out[1] + weights[2] * out[2] + weights[3] * out[3]
            + weights[4] * out[4] + weights[5] * out[5];
        const float sample = sumOf(mixed);
        left[j] += gainLeft * sample;
        right[j] += gainRight * sample;
        p = advance(p, s);
    }
    phase = p;
    for (int k = 0; k < kNumWaveforms; ++k)
        output[k] = out[k];
}

void AnalogOscillatorBank::drawLane(int lane, float step, float* out, std::size_t count)
{
    if (lane < 0 || lane >= kNumLanes)
        return;
    const Step s = makeStep(splat(step));
    const Float4 width = pulseWidth;
    const int selected = waveform[lane];
    if (selected < 0 || selected >= kNumWaveforms)
        return;
    Float4 p = phase;
    for (std::size_t n = 0; n < count; ++n) {
        computeOutputs<kBlockFatFall>(p, width, s, output);
        out[n] = output[selected][lane];
        p = advance(p, s);
    }
    phase = p;
}

} // namespace Ysk::Z5M
