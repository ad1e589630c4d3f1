#pragma once
// Four band-limited analogue-style oscillators as the four lanes of one vector, each lane
// selecting one of six shapes, with the shape switch and the block and drawing loops.
// Allocation-free; the audio thread renders with it, the UI thread draws with it.

#include "dsp/oscillators/VSimd.h"

#include <cstddef>
#include <cstdint>

namespace Ysk::Z5M {

using Vudarar::Dsp::Float4;
using Vudarar::Dsp::Int4;

// The outputs lie in waveform-index order, so a lane's waveform index selects its output.
struct AnalogOscillatorBank {
    static constexpr int kNumLanes = 4;
    static constexpr int kNumWaveforms = 6;

    enum Waveform : std::int32_t { kTriangle = 0, kFatTriangle, kHalfSaw, kRamp, kSaw, kPulse };

    // Widths the shape switch writes for the widened shapes, over the width offset.
    static constexpr float kHalfSawWidth = 0.75f;
    static constexpr float kPulseWidth = 0.485f;
    static constexpr float kNarrowPulseWidth = 0.285f;
    static constexpr float kNarrowestPulseWidth = 0.165f;
    // Shapes 6 and 7 are narrower pulses; anything past them is refused.
    static constexpr int kNarrowPulseShape = 6;
    static constexpr int kNarrowestPulseShape = 7;
    static constexpr int kNumShapes = 8;
    // Phase offset of each shape: the saw starts a quarter period later.
    static constexpr float kPhaseOffsets[kNumShapes] = { 0.0f, 0.0f, 0.0f, 0.0f, 0.25f, 0.0f, 0.0f, 0.0f };
    // Bend of the fat triangle on its rising half, and on its falling half in `tick`.
    static constexpr float kFatRise = 0.3f;
    static constexpr float kFatFall = -0.2f;
    // The falling bend of the block and drawing loops: the single-precision neighbour of -0.2.
    static constexpr float kBlockFatFall = -0.20000002f;
    // Largest phase step: half a period per sample.
    static constexpr float kMaxStep = 0.5f;

    Float4 pulseWidth;       // width in use; the blend weight of the half saw
    Float4 phase;            // 0 <= phase < 1
    Float4 pulseWidthOffset; // added to the widths the shape switch writes
    Float4 output[kNumWaveforms];
    Int4 waveform;

    const Float4& triangle() const { return output[kTriangle]; }
    const Float4& fatTriangle() const { return output[kFatTriangle]; }
    const Float4& halfSaw() const { return output[kHalfSaw]; }
    const Float4& ramp() const { return output[kRamp]; }
    const Float4& saw() const { return output[kSaw]; }
    const Float4& pulse() const { return output[kPulse]; }

    // Sets the shape of `lane` (see the widths above; shapes outside 0 … 7 are refused); a
    // lane turning into or out of the saw moves its phase by the difference of the offsets,
    // wrapped into 0 … 1.
    void setShape(int lane, int shape);

    // Fresh bank: widths 0.5, phases 0, width offsets 0, triangles, outputs 0.
    void reset();

    // One sample of all four lanes at phase steps `increments` (held to kMaxStep): the six
    // outputs at the current phase, then the phase runs on.
    void tick(Float4 increments)
    {
        const Step s = makeStep(increments);
        computeOutputs<kFatFall>(phase, pulseWidth, s, output);
        phase = advance(phase, s);
    }

    // Adds `count` samples of the lanes' selected outputs, weighted by `levels` and summed,
    // times gainLeft and gainRight into the two buffers; the phase runs on by the step and
    // the six outputs hold the last sample's. Only the waveforms of sounding lanes (level
    // not 0) are computed, four samples of a lane at a time; the sum is the one every lane's
    // weighted six outputs give (signed zeros aside).
    void addBlock(Float4 step, Float4 levels, float gainLeft, float gainRight, float* left, float* right,
                  std::size_t count);

    // The banks' addBlock calls with steps[b], levels[b], gainsLeft[b], gainsRight[b],
    // lefts[b] and rights[b] for bank b of `numBanks` (1 … 4), bit for bit, run with bank b
    // in lane b of one vector per oscillator lane, so the banks' phase chains run side by side.
    static void addBlocks(AnalogOscillatorBank* const* banks, int numBanks, const Float4* steps, const Float4* levels,
                          const float* gainsLeft, const float* gainsRight, float* const* lefts, float* const* rights,
                          std::size_t count);

    // Writes `count` samples of the selected output of `lane` (0 … 3) advancing by `step`.
    void drawLane(int lane, float step, float* out, std::size_t count);

    // ---- The per-sample kernel, shared by tick, addBlock and drawLane.

    // `phase` wrapped once each way into 0 … 1 (one unit at most either side).
    static Float4 wrapPhase(Float4 phase)
    {
        using namespace Vudarar::Dsp;
        phase -= keepWhere(phase >= splat(1.0f), splat(1.0f));
        phase += keepWhere(phase < splat(0.0f), splat(1.0f));
        // A tiny negative phase rounds to exactly 1 above.
        return keepWhere(phase < splat(1.0f), phase);
    }

    // The constants of a phase step t (clamped to kMaxStep).
    struct Step {
        Float4 step;
        Float4 inverse;
        Float4 triangleScale; // 4t / 3
    };
    static Step makeStep(Float4 step)
    {
        using namespace Vudarar::Dsp;
        Step s;
        s.step = minimum(step, splat(kMaxStep));
        s.inverse = splat(1.0f) / s.step;
        s.triangleScale = splat(4.0f / 3.0f) * s.step;
        return s;
    }

    // `phase` advanced by the step, less 1 at 1 or more.
    static Float4 advance(Float4 phase, const Step& s)
    {
        using namespace Vudarar::Dsp;
        phase += s.step;
        return phase - keepWhere(phase >= splat(1.0f), splat(1.0f));
    }

    // Polynomial band-limited step (B) and ramp (C) residuals at phase q.
    static void residuals(Float4 q, const Step& s, Float4& stepResidual, Float4& rampResidual)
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

    static Float4 stepResidual(Float4 q, const Step& s)
    {
        Float4 b, c;
        residuals(q, s, b, c);
        return b;
    }

    static Float4 rampResidual(Float4 q, const Step& s)
    {
        Float4 b, c;
        residuals(q, s, b, c);
        return c;
    }

    // q in [0, 2) brought into [0, 1).
    static Float4 fraction(Float4 q)
    {
        using namespace Vudarar::Dsp;
        return q - keepWhere(q >= splat(1.0f), splat(1.0f));
    }

    // ---- The waveforms, each from the phase p, width w and the residuals b = B(p), c = A(p).

    static Float4 rampOf(Float4 p, Float4 b)
    {
        using namespace Vudarar::Dsp;
        return splat(2.0f) * p - splat(1.0f) - b;
    }

    static Float4 triangleOf(Float4 p, Float4 c, const Step& s)
    {
        using namespace Vudarar::Dsp;
        const Float4 half = splat(0.5f);
        return splat(4.0f) * absolute(p - half) - splat(1.0f) + s.triangleScale * (rampResidual(fraction(p + half), s) - c);
    }

    // `kFall` bends the falling half (a template argument, so each loop has its constant built in).
    template <const float& kFall>
    static Float4 fatTriangleOf(Float4 p, Float4 triangle)
    {
        using namespace Vudarar::Dsp;
        const Float4 k = blend(p >= splat(0.5f), splat(kFall), splat(kFatRise));
        return triangle + k * (triangle * triangle - splat(1.0f));
    }

    static Float4 halfSawOf(Float4 ramp, Float4 fat, Float4 w) { return ramp + (fat - ramp) * w; }

    static Float4 pulseOf(Float4 p, Float4 w, Float4 b, const Step& s)
    {
        using namespace Vudarar::Dsp;
        const Float4 one = splat(1.0f);
        return blend(p < w, one, -one) + b - stepResidual(fraction(p - w + one), s);
    }

    // The six outputs of every lane at phase p, width w.
    template <const float& kFall>
    static void computeOutputs(Float4 p, Float4 w, const Step& s, Float4* out)
    {
        Float4 b, c;
        residuals(p, s, b, c);
        const Float4 triangle = triangleOf(p, c, s);
        const Float4 fat = fatTriangleOf<kFall>(p, triangle);
        const Float4 ramp = rampOf(p, b);
        out[kTriangle] = triangle;
        out[kFatTriangle] = fat;
        out[kHalfSaw] = halfSawOf(ramp, fat, w);
        out[kRamp] = ramp;
        out[kSaw] = -ramp;
        out[kPulse] = pulseOf(p, w, b, s);
    }

    // Waveform `W` alone at phase p, width w: the value computeOutputs gives it, bit for bit.
    template <int W, const float& kFall>
    static Float4 waveformAt(Float4 p, Float4 w, const Step& s)
    {
        Float4 b, c;
        residuals(p, s, b, c);
        if constexpr (W == kTriangle) {
            return triangleOf(p, c, s);
        } else if constexpr (W == kFatTriangle) {
            return fatTriangleOf<kFall>(p, triangleOf(p, c, s));
        } else if constexpr (W == kHalfSaw) {
            return halfSawOf(rampOf(p, b), fatTriangleOf<kFall>(p, triangleOf(p, c, s)), w);
        } else if constexpr (W == kRamp) {
            return rampOf(p, b);
        } else if constexpr (W == kSaw) {
            return -rampOf(p, b);
        } else {
            return pulseOf(p, w, b, s);
        }
    }
};

} // namespace Ysk::Z5M
