#pragma once
// Four band-limited analogue-style oscillators as the four lanes of one vector: the bank
// record, its waveform switch and the per-sample kernel of its six shapes. Allocation-free;
// the audio thread renders with it, the UI thread draws waveform pictures with it.

#include "dsp/simd/VSimd.h"

#include <cstddef>
#include <cstdint>

namespace Ysk::Z5M {

using Vudarar::Dsp::Float4;
using Vudarar::Dsp::Int4;

// The oscillator record of the four-lane bank; the outputs lie in waveform-index
// order, so a lane's waveform index selects its output vector.
struct MiniCloneBank {
    static constexpr int kNumLanes = 4;
    static constexpr int kNumWaveforms = 6;

    Float4 pulseWidth;     // width in use
    Float4 phase;          // 0 <= phase < 1
    Float4 basePulseWidth; // added to the widths the waveform switch writes
    Float4 output[kNumWaveforms];
    Int4 waveform;
};

namespace MiniCloneOscillatorBank {

enum Waveform : std::int32_t { kTriangle = 0, kFatTriangle, kHalfTriSaw, kRamp, kSaw, kPulse };

// Widths the waveform switch writes for the widened shapes, over the base width.
constexpr float kHalfTriSawWidth = 0.75f;
constexpr float kPulseWidth = 0.485f;
constexpr float kNarrowPulseWidth = 0.285f;
constexpr float kNarrowestPulseWidth = 0.165f;
// Requests 6 and 7 are narrower pulses; anything past them is refused.
constexpr int kNarrowPulseRequest = 6;
constexpr int kNarrowestPulseRequest = 7;
constexpr int kNumRequests = 8;
// Phase offset of each request: the saw starts a quarter period later.
constexpr float kPhaseOffsets[kNumRequests] = { 0.0f, 0.0f, 0.0f, 0.0f, 0.25f, 0.0f, 0.0f, 0.0f };
// Shaping of the fat triangle on its rising and falling halves (the falling one is
// the single-precision neighbour of -0.2, not -0.2 itself).
constexpr float kFatRise = 0.3f;
constexpr float kFatFall = -0.20000002f;
// Largest phase step: half a period per sample.
constexpr float kMaxStep = 0.5f;

// Sets the waveform of `lane` (see the request table above); a lane turning into or
// out of the saw moves its phase by the difference of the offsets, wrapped into 0 … 1.
void setWaveform(MiniCloneBank& bank, int lane, int waveform);

// Fresh record: widths 0.5, phases 0, base widths 0, triangles, outputs 0.
void resetBank(MiniCloneBank& bank);

// `phase` wrapped once each way into 0 … 1 (one unit at most either side).
inline Float4 wrapPhase(Float4 phase)
{
    using namespace Vudarar::Dsp;
    phase -= keepWhere(phase >= splat(1.0f), splat(1.0f));
    phase += keepWhere(phase < splat(0.0f), splat(1.0f));
    // A tiny negative phase rounds to exactly 1 above.
    return keepWhere(phase < splat(1.0f), phase);
}

// The per-block constants of a phase step t (clamped to kMaxStep).
struct Step {
    Float4 step;
    Float4 inverse;
    Float4 triangleScale; // 4t / 3
};
Step makeStep(Float4 step);

// Polynomial band-limited step (B) and ramp (C) residuals at phase q.
inline void residuals(Float4 q, const Step& s, Float4& stepResidual, Float4& rampResidual)
{
    using namespace Vudarar::Dsp;
    const Int4 low = q < s.step;
    const Int4 high = (q > splat(1.0f) - s.step) & ~low;
    const Float4 edge = keepWhere(low, splat(-1.0f)) + keepWhere(high, splat(1.0f));
    const Float4 u = (q - (splat(1.0f) + edge) * splat(0.5f)) * s.inverse + edge;
    // Masked rather than multiplied by a zero edge, so that u may be infinite there.
    const Int4 near = low | high;
    const Float4 square = edge * u * u;
    stepResidual = keepWhere(near, square);
    rampResidual = keepWhere(near, square * u);
}

inline Float4 stepResidual(Float4 q, const Step& s)
{
    Float4 b, c;
    residuals(q, s, b, c);
    return b;
}

inline Float4 rampResidual(Float4 q, const Step& s)
{
    Float4 b, c;
    residuals(q, s, b, c);
    return c;
}

// q in [0, 2) brought into [0, 1).
inline Float4 fraction(Float4 q)
{
    using namespace Vudarar::Dsp;
    return q - keepWhere(q >= splat(1.0f), splat(1.0f));
}

// The six outputs of every lane at phase p, width w.
inline void computeOutputs(Float4 p, Float4 w, const Step& s, Float4* out)
{
    using namespace Vudarar::Dsp;
    const Float4 one = splat(1.0f);
    const Float4 half = splat(0.5f);
    Float4 b, c;
    residuals(p, s, b, c);
    const Float4 triangle = splat(4.0f) * absolute(p - half) - one
        + s.triangleScale * (rampResidual(fraction(p + half), s) - c);
    const Float4 k = blend(p >= half, splat(kFatFall), splat(kFatRise));
    const Float4 fat = triangle + k * (triangle * triangle - one);
    const Float4 ramp = splat(2.0f) * p - one - b;
    out[kTriangle] = triangle;
    out[kFatTriangle] = fat;
    out[kHalfTriSaw] = ramp + (fat - ramp) * w;
    out[kRamp] = ramp;
    out[kSaw] = -ramp;
    out[kPulse] = blend(p < w, one, -one) + b - stepResidual(fraction(p - w + one), s);
}

// Adds `count` samples of the lanes' selected outputs, weighted by `levels` and summed,
// times gainLeft and gainRight into the two buffers; the phase runs on by the step.
void addBlock(MiniCloneBank& bank, Float4 step, Float4 levels, float gainLeft, float gainRight, float* left,
              float* right, std::size_t count);

// Writes `count` samples of the selected output of `lane` (0 … 3) advancing by `step`.
void drawLane(MiniCloneBank& bank, int lane, float step, float* out, std::size_t count);

} // namespace MiniCloneOscillatorBank
} // namespace Ysk::Z5M
