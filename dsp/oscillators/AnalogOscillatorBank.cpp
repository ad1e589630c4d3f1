#include "dsp/oscillators/AnalogOscillatorBank.h"

#include <algorithm>

namespace Ysk::Z5M {
namespace {

using namespace Vudarar::Dsp;

constexpr float kFreshPulseWidth = 0.5f;
// Samples of a lane computed together in the block loop: one per vector slot.
constexpr std::size_t kChunk = 4;

float offsetOf(int waveform)
{
    return waveform >= 0 && waveform < AnalogOscillatorBank::kNumShapes ? AnalogOscillatorBank::kPhaseOffsets[waveform]
                                                                         : 0.0f;
}

// Four consecutive samples of one lane's selected waveform: its phases as one vector, its
// step and width spread over the four slots.
Float4 laneChunkOf(int waveform, Float4 phases, Float4 width, const AnalogOscillatorBank::Step& s)
{
    using Bank = AnalogOscillatorBank;
    switch (waveform) {
    case Bank::kTriangle:
        return Bank::waveformAt<Bank::kTriangle, Bank::kBlockFatFall>(phases, width, s);
    case Bank::kFatTriangle:
        return Bank::waveformAt<Bank::kFatTriangle, Bank::kBlockFatFall>(phases, width, s);
    case Bank::kHalfSaw:
        return Bank::waveformAt<Bank::kHalfSaw, Bank::kBlockFatFall>(phases, width, s);
    case Bank::kRamp:
        return Bank::waveformAt<Bank::kRamp, Bank::kBlockFatFall>(phases, width, s);
    case Bank::kSaw:
        return Bank::waveformAt<Bank::kSaw, Bank::kBlockFatFall>(phases, width, s);
    default:
        return Bank::waveformAt<Bank::kPulse, Bank::kBlockFatFall>(phases, width, s);
    }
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
    if (count == 0)
        return;
    const Step s = makeStep(step);
    const Float4 width = pulseWidth;

    // The sounding lanes, each with its step and width over the four slots of a chunk.
    struct Lane {
        int index;
        int waveform;
        Float4 level;
        Float4 width;
        Step step;
    };
    Lane lanes[kNumLanes];
    int numLanes = 0;
    for (int i = 0; i < kNumLanes; ++i) {
        const int selected = waveform[i];
        if (levels[i] == 0.0f || selected < 0 || selected >= kNumWaveforms)
            continue;
        lanes[numLanes++] = Lane { i, selected, splat(levels[i]), splat(width[i]),
                                   Step { splat(s.step[i]), splat(s.inverse[i]), splat(s.triangleScale[i]) } };
    }

    Float4 p = phase;
    Float4 last = p;
    for (std::size_t j = 0; j < count; j += kChunk) {
        const std::size_t n = std::min(kChunk, count - j);
        // The phases of the chunk's samples, every lane; past the block's end they are not kept.
        Float4 phases[kChunk];
        for (std::size_t i = 0; i < kChunk; ++i) {
            phases[i] = p;
            if (i < n) {
                last = p;
                p = advance(p, s);
            }
        }
        // Each lane's weighted output, four samples at once; silent lanes add zero.
        Float4 weighted[kNumLanes] = {};
        for (int l = 0; l < numLanes; ++l) {
            const Lane& lane = lanes[l];
            const int i = lane.index;
            const Float4 lanePhases { phases[0][i], phases[1][i], phases[2][i], phases[3][i] };
            weighted[i] = lane.level * laneChunkOf(lane.waveform, lanePhases, lane.width, lane.step);
        }
        // Summed in the order of the lanes' sum.
        const Float4 samples = (weighted[0] + weighted[1]) + (weighted[2] + weighted[3]);
        for (std::size_t i = 0; i < n; ++i) {
            left[j + i] += gainLeft * samples[i];
            right[j + i] += gainRight * samples[i];
        }
    }
    phase = p;
    computeOutputs<kBlockFatFall>(last, width, s, output);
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
