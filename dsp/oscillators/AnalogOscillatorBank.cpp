/*
 * Switches the shape of an oscillator lane and renders the lanes into audio buffers or a drawing.
 * The three render loops share one pattern: evaluate the waveform at the current phase, then
 * advance the phase, and at the end store it so that the next call continues there. One bank is
 * rendered with four consecutive samples of a lane in a vector, several banks with one bank per
 * vector slot. Both mixers finish by recomputing all six outputs at the last sample's phase,
 * because their loops evaluate only the waveforms that sound. Audio is added to what the buffers
 * already hold.
 */
#include "dsp/oscillators/AnalogOscillatorBank.h"

#include <algorithm>
#include <type_traits>
#include <utility>

namespace Ysk::Z5M {
namespace {

using namespace Vudarar::Dsp;

constexpr float kFreshPulseWidth = 0.5f;
// Samples of a lane computed together in the block loop: one per vector slot.
constexpr std::size_t kChunk = 4;

// Accepts a shape (0 to 7) as well as a stored waveform index (0 to 5), since the two number the
// first six alike. Anything else gives 0, so an unexpected stored waveform can't index past the
// table.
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
    // The default case stands for the pulse, so callers must first drop indices outside 0 to 5.
    // Every case uses the block loops' falling bend; the closing computeOutputs calls use the same
    // one, which keeps the stored outputs equal to the last rendered sample.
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

// Shapes 6 and 7 are stored as the plain pulse and differ only in the width written here. The
// shapes that don't read a width leave the old one in place. A refused lane or shape changes
// nothing, because the default case returns before the phase is touched.
void AnalogOscillatorBank::setShape(int lane, int shape)
{
    if (lane < 0 || lane >= kNumLanes)
        return;
    // Read before the switch overwrites it; the phase shift below depends on the waveform being
    // left.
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
        // For the half saw the width is a blend weight: with a zero offset, 0.75 mixes three parts
        // fat triangle with one part ramp.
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
    // Non-zero only when exactly one side of the change is the saw: +0.25 going in, -0.25 coming
    // out. A phase of 0.8 entering the saw becomes 1.05 and wraps to 0.05; a phase of 0.1 leaving
    // it becomes -0.15 and wraps to 0.85.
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
    // Written directly rather than through setShape, which would also shift the phase if the lane
    // had been a saw.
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
        // Lanes skipped here cost no waveform work, but their phases still advance below, so they
        // are in step when their level comes back.
        if (levels[i] == 0.0f || selected < 0 || selected >= kNumWaveforms)
            continue;
        // The slots of a chunk are moments of one lane, not different lanes, so the lane's own
        // step constants and width are repeated in all four.
        lanes[numLanes++] = Lane { i, selected, splat(levels[i]), splat(width[i]),
                                   Step { splat(s.step[i]), splat(s.inverse[i]), splat(s.triangleScale[i]) } };
    }

    Float4 p = phase;
    Float4 last = p;
    for (std::size_t j = 0; j < count; j += kChunk) {
        // A count of 10 gives chunks of 4, 4 and 2. The short chunk still computes four slots; the
        // spare ones repeat the phase following the block and are not written out.
        const std::size_t n = std::min(kChunk, count - j);
        // The phases of the chunk's samples, every lane; past the block's end they are not kept.
        Float4 phases[kChunk];
        for (std::size_t i = 0; i < kChunk; ++i) {
            phases[i] = p;
            if (i < n) {
                // Keeps the phase of the latest real sample, while p has already moved one step
                // beyond it.
                last = p;
                p = advance(p, s);
            }
        }
        // Each lane's weighted output, four samples at once; silent lanes add zero.
        Float4 weighted[kNumLanes] = {};
        for (int l = 0; l < numLanes; ++l) {
            const Lane& lane = lanes[l];
            const int i = lane.index;
            // Turns the layout round: phases[] holds all lanes at one moment, lanePhases holds one
            // lane at four successive moments.
            const Float4 lanePhases { phases[0][i], phases[1][i], phases[2][i], phases[3][i] };
            // Stored under the original lane index, not the compacted one, so each lane keeps its
            // place in the sum below. Float addition depends on grouping, and addBlocks uses the
            // same pairs to get identical bits.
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

// Each bank may appear only once in the list: all phases are read at the start and written back at
// the end, so a repeated bank would not run on from one entry to the next as it does over
// successive addBlock calls.
void AnalogOscillatorBank::addBlocks(AnalogOscillatorBank* const* banks, int numBanks, const Float4* steps,
                                     const Float4* levels, const float* gainsLeft, const float* gainsRight,
                                     float* const* lefts, float* const* rights, std::size_t count)
{
    if (count == 0 || numBanks <= 0)
        return;
    // Banks beyond the fourth are neither rendered nor advanced.
    numBanks = std::min(numBanks, kNumLanes);
    // Bank b's steps, widths, levels and phases; the lanes past the banks repeat bank 0's and stay silent.
    Step bankSteps[kNumLanes];
    for (int b = 0; b < kNumLanes; ++b)
        bankSteps[b] = makeStep(steps[b < numBanks ? b : 0]);

    // Oscillator lane i of every bank as one vector, and the waveforms it plays there.
    struct Voicing {
        int waveform;
        Int4 banks;
    };
    struct Lane {
        Step step;
        Float4 width;
        Float4 level;
        Int4 sounding;
        Voicing voicings[kNumLanes];
        int numVoicings;
    };
    Lane lanes[kNumLanes];
    Float4 p[kNumLanes];
    for (int i = 0; i < kNumLanes; ++i) {
        Lane& lane = lanes[i];
        lane.numVoicings = 0;
        lane.sounding = Int4 {};
        for (int b = 0; b < kNumLanes; ++b) {
            const int bank = b < numBanks ? b : 0;
            const AnalogOscillatorBank& from = *banks[bank];
            lane.step.step[b] = bankSteps[b].step[i];
            lane.step.inverse[b] = bankSteps[b].inverse[i];
            lane.step.triangleScale[b] = bankSteps[b].triangleScale[i];
            lane.width[b] = from.pulseWidth[i];
            lane.level[b] = levels[bank][i];
            p[i][b] = from.phase[i];
            const int selected = from.waveform[i];
            // Spare slots, zero levels and unknown waveforms keep a zero in the sounding mask,
            // which later clears whatever the loop computes there.
            if (b >= numBanks || levels[bank][i] == 0.0f || selected < 0 || selected >= kNumWaveforms)
                continue;
            lane.sounding[b] = -1;
            int v = 0;
            // Collects the distinct waveforms that this oscillator lane plays over the banks. With
            // saw, pulse, saw in three banks, there are two voicings: saw with slots 0 and 2
            // marked, pulse with slot 1 marked.
            while (v < lane.numVoicings && lane.voicings[v].waveform != selected)
                ++v;
            if (v == lane.numVoicings)
                lane.voicings[lane.numVoicings++] = Voicing { selected, Int4 {} };
            lane.voicings[v].banks[b] = -1;
        }
    }
    Lane sounding[kNumLanes];
    int numSounding = 0;
    int soundingIndex[kNumLanes];
    for (int i = 0; i < kNumLanes; ++i)
        if (lanes[i].numVoicings > 0) {
            // Remembers where the compacted lane came from, for its phase and its place in the
            // sum.
            soundingIndex[numSounding] = i;
            sounding[numSounding++] = lanes[i];
        }

    constexpr std::size_t kStage = 64;
    Float4 staged[kStage];
    Float4 last[kNumLanes];
    // The lanes in the order the loop holds them: the one sounding lane of a single waveform
    // first, so that its phase is a register of its own; the phases run on independently.
    int order[kNumLanes] = { 0, 1, 2, 3 };
    // If only lane 2 sounds, the order becomes 2, 1, 0, 3. The single-waveform path relies on
    // this, since it reads its phase from q0.
    if (numSounding == 1)
        std::swap(order[0], order[soundingIndex[0]]);
    const Step laneSteps[kNumLanes] = { lanes[order[0]].step, lanes[order[1]].step, lanes[order[2]].step,
                                        lanes[order[3]].step };
    // `Single` (a waveform) when one lane sounds with one waveform in every bank, −1 for any mix.
    const auto run = [&](std::size_t n, auto single) {
        // The waveform arrives as a type, so it is a compile-time constant and the choice is made
        // once per stage instead of at each sample.
        constexpr int kSingle = decltype(single)::value;
        Float4 q0 = p[order[0]], q1 = p[order[1]], q2 = p[order[2]], q3 = p[order[3]];
        for (std::size_t j = 0; j < n; ++j) {
            const Float4 now[kNumLanes] = { q0, q1, q2, q3 };
            if constexpr (kSingle >= 0) {
                // The lanes' sum with the silent lanes' zeros: the one lane's value plus +0.
                const Lane& lane = sounding[0];
                const Float4 weighted =
                    keepWhere(lane.sounding, lane.level * waveformAt<kSingle, kBlockFatFall>(q0, lane.width, lane.step));
                // Adding +0 turns a -0 into +0, as the general path's sum with silent lanes does.
                staged[j] = weighted + Float4 {};
            } else {
                // Each lane's weighted output; silent lanes add zero.
                Float4 weighted[kNumLanes] = {};
                for (int k = 0; k < numSounding; ++k) {
                    const Lane& lane = sounding[k];
                    const int i = soundingIndex[k];
                    // Finds the slot of now[] that holds lane i's phase after the possible swap.
                    const Float4 phase = now[i == order[0] ? 0 : i == order[1] ? 1 : i == order[2] ? 2 : 3];
                    // The first voicing fills all four slots and the later ones replace their own
                    // banks, so the first one's mask isn't needed here.
                    Float4 value = laneChunkOf(lane.voicings[0].waveform, phase, lane.width, lane.step);
                    for (int v = 1; v < lane.numVoicings; ++v)
                        value = blend(lane.voicings[v].banks,
                                      laneChunkOf(lane.voicings[v].waveform, phase, lane.width, lane.step), value);
                    weighted[i] = keepWhere(lane.sounding, lane.level * value);
                }
                staged[j] = (weighted[0] + weighted[1]) + (weighted[2] + weighted[3]);
            }
            q0 = advance(q0, laneSteps[0]);
            q1 = advance(q1, laneSteps[1]);
            q2 = advance(q2, laneSteps[2]);
            q3 = advance(q3, laneSteps[3]);
            // Each stage overwrites this, so after the final stage it holds the phases of the
            // block's last sample.
            if (j + 1 == n) {
                for (int k = 0; k < kNumLanes; ++k)
                    last[order[k]] = now[k];
            }
        }
        p[order[0]] = q0;
        p[order[1]] = q1;
        p[order[2]] = q2;
        p[order[3]] = q3;
    };
    const int single = numSounding == 1 && sounding[0].numVoicings == 1 ? sounding[0].voicings[0].waveform : -1;
    // A count of 150 runs as stages of 64, 64 and 22. As 64 is a multiple of four, only the final
    // stage can leave samples for the scalar loop, here two.
    for (std::size_t from = 0; from < count; from += kStage) {
        const std::size_t n = std::min(kStage, count - from);
        switch (single) {
        case kTriangle: run(n, std::integral_constant<int, kTriangle> {}); break;
        case kFatTriangle: run(n, std::integral_constant<int, kFatTriangle> {}); break;
        case kHalfSaw: run(n, std::integral_constant<int, kHalfSaw> {}); break;
        case kRamp: run(n, std::integral_constant<int, kRamp> {}); break;
        case kSaw: run(n, std::integral_constant<int, kSaw> {}); break;
        case kPulse: run(n, std::integral_constant<int, kPulse> {}); break;
        default: run(n, std::integral_constant<int, -1> {}); break;
        }
        // Four samples of every bank at a time into its buffers.
        std::size_t j = 0;
        for (; j + kNumLanes <= n; j += kNumLanes) {
            Float4 a = staged[j], b = staged[j + 1], c = staged[j + 2], d = staged[j + 3];
            // Before this each vector holds one sample of four banks; after it, each holds four
            // successive samples of one bank.
            transpose(a, b, c, d);
            const Float4 rows[kNumLanes] = { a, b, c, d };
            for (int b = 0; b < numBanks; ++b) {
                float* left = lefts[b] + from + j;
                float* right = rights[b] + from + j;
                Float4 l, r;
                // Copied bytewise because the buffers need not be aligned to a vector. Both sides
                // are loaded before either is stored, so a bank's left and right must be separate
                // buffers.
                __builtin_memcpy(&l, left, sizeof(l));
                __builtin_memcpy(&r, right, sizeof(r));
                l += splat(gainsLeft[b]) * rows[b];
                r += splat(gainsRight[b]) * rows[b];
                __builtin_memcpy(left, &l, sizeof(l));
                __builtin_memcpy(right, &r, sizeof(r));
            }
        }
        for (; j < n; ++j)
            for (int b = 0; b < numBanks; ++b) {
                lefts[b][from + j] += gainsLeft[b] * staged[j][b];
                rights[b][from + j] += gainsRight[b] * staged[j][b];
            }
    }

    for (int b = 0; b < numBanks; ++b) {
        AnalogOscillatorBank& bank = *banks[b];
        Float4 phase, lastPhase;
        for (int i = 0; i < kNumLanes; ++i) {
            phase[i] = p[i][b];
            lastPhase[i] = last[i][b];
        }
        bank.phase = phase;
        // Uses the bank's own width and step with the phase before the final advance, which leaves
        // the same outputs as addBlock.
        computeOutputs<kBlockFatFall>(lastPhase, bank.pulseWidth, bankSteps[b], bank.output);
    }
}

// Drawing changes the bank: the step is applied to all four lanes, so every phase moves and all
// the outputs are overwritten, not just those of the drawn lane. A bad lane or waveform returns
// with the buffer untouched.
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
        // Taken before the advance, so from phase 0 with a step of 0.25 the samples lie at 0,
        // 0.25, 0.5 and 0.75.
        out[n] = output[selected][lane];
        p = advance(p, s);
    }
    phase = p;
}

} // namespace Ysk::Z5M
