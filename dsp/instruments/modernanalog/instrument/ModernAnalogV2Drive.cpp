/*
 * Adds a clipped, low-passed and squared copy of the signal to the signal itself, with separate
 * state for each side. start must run first, since it sets the clip threshold and the filter
 * coefficient that process uses.
 */
#include "dsp/instruments/modernanalog/instrument/ModernAnalogV2Drive.h"

#include "dsp/blocks/smoothing/OnePoleStep.h"

namespace Ysk::Z5M {

void ModernAnalogV2Drive::start(bool newPost, float newGain, float newExtra, float newMix, float rate)
{
    post = newPost;
    gain = newGain;
    extra = newExtra;
    mix = newMix;
    coefficient = kLowpassHz / rate;
    coefficient = coefficient < 1.0f ? coefficient : 1.0f;
    for (int side = 0; side < 2; ++side) {
        lowpass[side] = 0.0f;
        clip[side].set(kThreshold, 0.0f);
    }
}

float ModernAnalogV2Drive::process(int side, float signal)
{
    float& l = lowpass[side];
    SignedAmount& c = clip[side];
    const float t = c.base;
    const float input = (post ? kPostInput : kPreInput) * signal;
    onePoleStep(l, coefficient, input);
    const float e = extra * l;
    float y = ((l * l + e) * kSquareGain + l) * gain;
    // On a sign change the previous value is mirrored into the new polarity and held to -t, so
    // only the upper threshold needs handling below.
    if (y * c.sign < 0.0f) {
        c.sign = -c.sign;
        c.magnitude = c.magnitude > t ? -t : -c.magnitude;
    }
    y *= c.sign;
    const float p = c.magnitude;
    float v;
    // v is the mean of min(x, t) along a straight line from p to y. With t = 0.5, p = 0 and y = 1
    // it is 0.5 - 0.125 = 0.375. The strict tests keep both divisors above zero.
    if (y < t && p < t)
        v = 0.5f * (p + y);
    else if (p < t)
        v = t - 0.5f * (t - p) * (t - p) / (y - p);
    else if (y < t)
        v = t - 0.5f * (t - y) * (t - y) / (p - y);
    else
        v = t;
    c.magnitude = y;
    return signal + (c.sign * v - e) * mix;
}

} // namespace Ysk::Z5M
