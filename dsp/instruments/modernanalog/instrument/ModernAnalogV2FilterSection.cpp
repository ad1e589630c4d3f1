/*
 * Turns the voice's modulation into a cutoff for each filter and hands both filters their
 * coefficients. beginBlock fixes the glide shares for the whole call, and controlTick applies them
 * at every tick within it.
 */
#include "dsp/instruments/modernanalog/instrument/ModernAnalogV2FilterSection.h"

#include "dsp/instruments/modernanalog/instrument/ModernAnalogV2FilterCutoff.h"

namespace Ysk::Z5M {

void ModernAnalogV2FilterSection::beginBlock(float rate)
{
    // The share grows with the fourth power of the distance: at a rate of 48000 a full-range jump
    // moves about 0.67 of the way per tick, a tiny one about 0.007.
    for (int i = 0; i < 2; ++i)
        glide[i] = ModernAnalogV2FilterCutoff::glideSpeed(smoothedCutoff[i] - targetCutoff[i], rate);
    filter2.beginBlock();
}

void ModernAnalogV2FilterSection::controlTick(const Tick& tick, float rate)
{
    const bool first = firstTick;
    if (first) {
        // Snapping to the target leaves the glide step below nothing to move on this tick.
        smoothedCutoff[0] = targetCutoff[0];
        smoothedCutoff[1] = targetCutoff[1];
        filter1.preCharge(tick.click);
        firstTick = false;
    }
    for (int i = 0; i < 2; ++i) {
        const FilterTick& f = tick.filter[i];
        smoothedCutoff[i] += (targetCutoff[i] - smoothedCutoff[i]) * glide[i];
        // Terms add in ln Hz, so each one scales the cutoff; velocity 1 contributes nothing and
        // lower values pull against velocityAmount.
        const float modulation = f.keyTrack * tick.keyPitch
                                 + ModernAnalogV2FilterCutoff::envelopeDepth(f.envelopeAmount, f.envelopeInvert) * f.envelope
                                 + (tick.velocity - 1.0f) * f.velocityAmount + f.cutoffOffset + tick.cutoff;
        logCutoff[i] = ModernAnalogV2FilterCutoff::logCutoff(smoothedCutoff[i], modulation);
        normalisedCutoff[i] = ModernAnalogV2FilterCutoff::normalised(logCutoff[i], rate);
    }
    filter1.setCoefficients(normalisedCutoff[0], logCutoff[0], tick.filter[0].resonance, rate, first);
    filter2.setCoefficients(normalisedCutoff[1], tick.filter[1].resonance, tick.filter2Amount, tick.clipHalfWidth,
                            tick.clipDrive);
}

} // namespace Ysk::Z5M
