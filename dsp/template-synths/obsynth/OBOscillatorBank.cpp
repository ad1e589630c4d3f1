/*
 * Each sample turns the phases into saws, takes the pulse as the difference of two saws and leaks
 * it into the integrator to get the triangle. The calls share phase and integrator, so one call to
 * next per sample keeps time, and reset restarts both. A hard-sync sample is rendered in two
 * parts.
 */
#include "dsp/template-synths/obsynth/OBOscillatorBank.h"

#include <algorithm>

namespace Ysk::Z5M {

namespace {

using Vudarar::Dsp::Float4;
using Vudarar::Dsp::Int4;
using Vudarar::Dsp::blend;
using Vudarar::Dsp::keepWhere;
using Vudarar::Dsp::maximum;
using Vudarar::Dsp::minimum;
using Vudarar::Dsp::splat;

constexpr float kOBOscTinyStep = 1e-9f;

// Near the wrap a squared term bends the jump through zero: with dt 0.1 and t 0.05, u is -0.5 and
// the result -0.25 + 1 - 0.1 = 0.65.
inline Float4 obOscSaw(Float4 t, Float4 dt)
{
    const Int4 below = t < dt;
    const Int4 above = t > splat(1.0f) - dt;
    const Float4 c = blend(below, splat(-1.0f), keepWhere(above, splat(1.0f)));
    const Float4 u = (t - (c + 1.0f) * 0.5f) / maximum(dt, splat(kOBOscTinyStep)) + c;
    return keepWhere(below | above, c * u * u) + 1.0f - 2.0f * t;
}

inline Float4 obOscWrap(Float4 x) { return x - keepWhere(x >= splat(1.0f), splat(1.0f)); }

} // namespace

float OBOscillatorBank::saw(float t, float dt)
{
    const Float4 v = obOscSaw(splat(t), splat(dt));
    return v[0];
}

void OBOscillatorBank::reset(Float4 startPhases)
{
    phase = startPhases;
    integrator = Float4{};
}

Float4 OBOscillatorBank::lanes(Float4 dt, Float4 offset, Float4 shape, Float4 pulseWidth)
{
    const Float4 x = offset + phase + kPhaseBias;
    // Truncation equals floor only for positive x, which the bias ensures for offsets above -16.
    const Float4 t = x - __builtin_convertvector(__builtin_convertvector(x, Int4), Float4);
    const Float4 s = obOscSaw(t, dt);
    const Float4 t2 = obOscWrap(t + pulseWidth);
    const Float4 pulse = obOscSaw(t2, dt) - s;
    integrator = (1.0f - dt) * integrator + dt * pulse;
    const Float4 triangle = kTriangleGain * integrator;
    const Float4 low = (s + triangle) * (2.0f * shape) - triangle;
    const Float4 high = (s - kPulseHeight * pulse) * (1.0f - 2.0f * shape) + s;
    // Both formulas give s at shape 0.5, so the morph has no jump there.
    return blend(shape < splat(0.5f), low, high);
}

void OBOscillatorBank::advance(Float4 dt) { phase = obOscWrap(phase + dt); }

Float4 OBOscillatorBank::next(Float4 inc, Float4 offset, Float4 shape, Float4 pulseWidth, bool sync)
{
    const float master = inc[kOsc2];
    if (!sync || !(phase[kOsc2] + master >= 1.0f) || !(master > 0.0f)) {
        const Float4 dt = minimum(inc, splat(kMaxStep));
        const Float4 out = lanes(dt, offset, shape, pulseWidth);
        advance(dt);
        return out;
    }
    // Part of the sample before lane 1 wraps: phase 0.9 and step 0.2 give 0.5.
    const float f = std::clamp((1.0f - phase[kOsc2]) / master, 0.0f, 1.0f);
    const Float4 dt1 = minimum(f * inc, splat(kMaxStep));
    const Float4 w1 = lanes(dt1, offset, shape, pulseWidth);
    advance(dt1);
    phase[kOsc1] = 0.0f;
    phase[kSub] = 0.0f;
    const Float4 dt2 = minimum((1.0f - f) * inc, splat(kMaxStep));
    const Float4 w2 = lanes(dt2, offset, shape, pulseWidth);
    advance(dt2);
    return f * w1 + (1.0f - f) * w2;
}

} // namespace Ysk::Z5M
