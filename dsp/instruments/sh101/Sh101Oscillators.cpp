/*
 * Reads each waveform at its current phase, corrects the jumps with blep and only then advances
 * that phase. Saw and pulse share one increment and one start, so they stay in step, while the sub
 * moves by subRatio of it. The phases are the only state kept between calls.
 */
#include "dsp/instruments/sh101/Sh101Oscillators.h"

#include <algorithm>

namespace Ysk::Z5M::SH101 {

namespace {

float sh101OscillatorWrap(float phase)
{
    return phase >= 1.0f ? phase - 1.0f : phase;
}

// A pulse that is high below width: 2 − 2 width while high, −2 width while low, both edges
// smoothed.
float sh101OscillatorPulse(float t, float width, float d, float inverseD)
{
    // The phase counted from the falling edge: at t = width it wraps to 0.
    const float u = sh101OscillatorWrap(t + 1.0f - width);
    return (t < width ? 2.0f : 0.0f) - 2.0f * width + Sh101Oscillators::blep(t, d, inverseD) -
           Sh101Oscillators::blep(u, d, inverseD);
}

} // namespace

float Sh101Oscillators::blep(float t, float d, float inverseD)
{
    if (t < d) {
        const float x = t * inverseD - 1.0f;
        // Rises from −1 at the edge to 0 at t = d; added to an upward jump of 2, it puts t = 0
        // midway.
        return -x * x;
    }
    if (t > 1.0f - d) {
        const float x = (t - 1.0f) * inverseD + 1.0f;
        return x * x;
    }
    return 0.0f;
}

void Sh101Oscillators::resetPhases(float r)
{
    sawPhase = r;
    pulsePhase = r;
    subPhase = r + kSubPhaseLead;
    if (subPhase > 1.0f)
        subPhase -= 1.0f;
}

Sh101Oscillators::Parts Sh101Oscillators::renderParts(float dt, float pulseWidth, const Mix& mix)
{
    const float d = std::clamp(dt, 0.0f, kMaxIncrement);
    // A stopped oscillator returns the plain shapes, since 1 / d would divide by zero.
    if (d <= 0.0f)
        return {2.0f * sawPhase - 1.0f, (pulsePhase < pulseWidth ? 2.0f : 0.0f) - 2.0f * pulseWidth,
                (subPhase < mix.subWidth ? 2.0f : 0.0f) - 2.0f * mix.subWidth};
    const float inverseD = 1.0f / d;
    Parts p{};
    p.saw = 2.0f * sawPhase - 1.0f - blep(sawPhase, d, inverseD);
    sawPhase = sh101OscillatorWrap(sawPhase + d);
    p.pulse = sh101OscillatorPulse(pulsePhase, pulseWidth, d, inverseD);
    pulsePhase = sh101OscillatorWrap(pulsePhase + d);
    const float ds = mix.subRatio * d;
    // subDivider must be the reciprocal of subRatio: d = 0.01 at ratio 0.5 gives ds = 0.005 and
    // the inverse 2 × 100 = 200.
    p.sub = sh101OscillatorPulse(subPhase, mix.subWidth, ds, mix.subDivider * inverseD);
    subPhase = sh101OscillatorWrap(subPhase + ds);
    return p;
}

float Sh101Oscillators::render(float dt, float pulseWidth, const Mix& mix)
{
    const Parts p = renderParts(dt, pulseWidth, mix);
    return mix.sawLevel * p.saw - mix.pulseLevel * p.pulse - mix.subLevel * p.sub;
}

} // namespace Ysk::Z5M::SH101
