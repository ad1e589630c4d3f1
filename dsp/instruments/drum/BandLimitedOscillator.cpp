/*
 * Sets the sample rate before the frequency, whose Nyquist limit and increment depend on it, and
 * wraps the start phase into one cycle.
 */
#include "dsp/instruments/drum/BandLimitedOscillator.h"

#include <cmath>

namespace Ysk::Z5M {

void BandLimitedOscillator::init(float rate, float startCycles)
{
    sampleRate = rate > 0.0f ? rate : 44100.0f;
    radiansPerHz = kTwoPi / sampleRate;
    const float cycles = std::isfinite(startCycles) ? startCycles - std::floor(startCycles) : 0.0f;
    phase = cycles * kTwoPi;
    if (phase >= kTwoPi)
        phase = 0.0f;
    setFrequency(kStartFrequency);
}

} // namespace Ysk::Z5M
