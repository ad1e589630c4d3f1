/*
 * Sets up the feedback path at a voice start and moves its high-pass corner at each control tick.
 */
#include "dsp/instruments/modernanalog/instrument/ModernAnalogV2FilterFeedback.h"

namespace Ysk::Z5M {

void ModernAnalogV2FilterFeedback::start(int newSource, bool newInvert)
{
    source = newSource == kFilter1 ? kFilter1 : (newSource == kFilter2 ? kFilter2 : kPostMix);
    invert = newInvert;
    saturator.setSaturator();
    saturator.clear();
}

void ModernAnalogV2FilterFeedback::setHighpass(float amount, float rate, bool first)
{
    // NaN lands on 0. An amount of 0.5 puts the corner at 510 Hz.
    amount = amount > 0.0f ? (amount < 1.0f ? amount : 1.0f) : 0.0f;
    highpass.setOnePoleHighpass(first, amount * kHighpassSpanHz + kHighpassBaseHz, rate);
}

} // namespace Ysk::Z5M
