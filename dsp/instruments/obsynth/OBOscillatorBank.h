#pragma once
// The OB voice's three morphing oscillators (oscillator 1, oscillator 2, the sub) computed four
// lanes at a time (the fourth lane fills the vector and is not heard): a band-limited falling
// saw, a pulse made of two saws, a triangle integrated from the pulse, a shape morph from
// inverted triangle over saw to pulse, phase offsets and hard sync of lanes 0 and 2 to lane 1.
// Plain value object; audio thread only. The per-sample operations are inline: the voice runs
// them every rendered sample.

#include "dsp/oscillators/VSimd.h"

#include <algorithm>
#include <cstdint>

namespace Ysk::Z5M {

namespace OBOscillatorBankDetail {

using Vudarar::Dsp::Float4;
using Vudarar::Dsp::Int4;

constexpr float kTinyStep = 1e-9f;

// The band-limited falling saw at phases t for steps dt.
inline Float4 saw(Float4 t, Float4 dt)
{
    using namespace Vudarar::Dsp;
    const Int4 below = t < dt;
    const Int4 above = t > splat(1.0f) - dt;
    const Float4 c = blend(below, splat(-1.0f), keepWhere(above, splat(1.0f)));
    const Float4 u = (t - (c + 1.0f) * 0.5f) / maximum(dt, splat(kTinyStep)) + c;
    return keepWhere(below | above, c * u * u) + 1.0f - 2.0f * t;
}

inline Float4 wrap(Float4 x)
{
    using namespace Vudarar::Dsp;
    return x - keepWhere(x >= splat(1.0f), splat(1.0f));
}

} // namespace OBOscillatorBankDetail

class OBOscillatorBank {
public:
    using Float4 = Vudarar::Dsp::Float4;
    static constexpr int kOsc1 = 0, kOsc2 = 1, kSub = 2;
    static constexpr float kMaxStep = 0.5f;
    static constexpr float kPhaseBias = 16.0f;
    static constexpr float kPulseHeight = 0.8f;
    static constexpr float kTriangleGain = 4.0f;

    // One sample per lane: phase steps inc (cycles per sample), phase offsets, shapes 0..1 and
    // pulse widths; with sync, lanes 0 and 2 restart when lane 1 wraps inside the sample.
    Float4 next(Float4 inc, Float4 offset, Float4 shape, Float4 pulseWidth, bool sync)
    {
        using Vudarar::Dsp::minimum;
        using Vudarar::Dsp::splat;
        const float master = inc[kOsc2];
        if (!sync || !(phase[kOsc2] + master >= 1.0f) || !(master > 0.0f)) {
            const Float4 dt = minimum(inc, splat(kMaxStep));
            const Float4 out = lanes(dt, offset, shape, pulseWidth);
            phase = OBOscillatorBankDetail::wrap(phase + dt);
            return out;
        }
        // Split the sample where the master wraps: the slaves restart from 0 there.
        const float f = std::clamp((1.0f - phase[kOsc2]) / master, 0.0f, 1.0f);
        const Float4 dt1 = minimum(f * inc, splat(kMaxStep));
        const Float4 w1 = lanes(dt1, offset, shape, pulseWidth);
        phase = OBOscillatorBankDetail::wrap(phase + dt1);
        phase[kOsc1] = 0.0f;
        phase[kSub] = 0.0f;
        const Float4 dt2 = minimum((1.0f - f) * inc, splat(kMaxStep));
        const Float4 w2 = lanes(dt2, offset, shape, pulseWidth);
        phase = OBOscillatorBankDetail::wrap(phase + dt2);
        return f * w1 + (1.0f - f) * w2;
    }
    void reset(Float4 startPhases);

    // The band-limited saw at phase t for a step dt (scalar, for checks).
    static float saw(float t, float dt);

    Float4 phase{};
    Float4 integrator{};

private:
    Float4 lanes(Float4 dt, Float4 offset, Float4 shape, Float4 pulseWidth)
    {
        using namespace Vudarar::Dsp;
        const Float4 x = offset + phase + kPhaseBias;
        const Float4 t = x - __builtin_convertvector(__builtin_convertvector(x, Int4), Float4);
        const Float4 s = OBOscillatorBankDetail::saw(t, dt);
        const Float4 t2 = OBOscillatorBankDetail::wrap(t + pulseWidth);
        const Float4 pulse = OBOscillatorBankDetail::saw(t2, dt) - s;
        integrator = (1.0f - dt) * integrator + dt * pulse;
        const Float4 triangle = kTriangleGain * integrator;
        const Float4 low = (s + triangle) * (2.0f * shape) - triangle;
        const Float4 high = (s - kPulseHeight * pulse) * (1.0f - 2.0f * shape) + s;
        return blend(shape < splat(0.5f), low, high);
    }
};

} // namespace Ysk::Z5M
