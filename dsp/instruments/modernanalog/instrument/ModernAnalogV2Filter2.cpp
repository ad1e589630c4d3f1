/*
 * Runs a stereo voice through either a pair of saturating hybrid cores or a pair of Sallen-Key
 * cores followed by a clipper. start chooses the branch and later calls follow it. For the hybrid
 * modes, start only files requests, so beginBlock has to run before the samples for a new mode or
 * type to be heard.
 */
#include "dsp/instruments/modernanalog/instrument/ModernAnalogV2Filter2.h"

namespace Ysk::Z5M {

int ModernAnalogV2Filter2::hybridMix(int step)
{
    // The table skips mixes 6 and 7, so step 6 runs mix 8; a step outside the table takes the
    // nearest end.
    return kHybridMixes[step < 0 ? 0 : (step < kHybridCount ? step : kHybridCount - 1)];
}

int ModernAnalogV2Filter2::hybridType(int distortionMode)
{
    const int last = kDistortionModeCount - 1;
    return kHybridTypes[distortionMode < 0 ? 0 : (distortionMode < last ? distortionMode : last)];
}

void ModernAnalogV2Filter2::start(int newMode, int distortionMode, float rate)
{
    mode = newMode < 0 ? 0 : (newMode < kModeCount ? newMode : kModeCount - 1);
    if (mode < kHybridCount) {
        for (auto& core : hybrid) {
            core.setSamplePeriod(1.0f / rate);
            core.setRequestedFilterMode(hybridMix(mode));
            core.setRequestedType(hybridType(distortionMode));
        }
    } else {
        for (auto& core : sallen)
            core.prepare(rate);
        sallenTap = mode == kSallenLowpass ? SallenKeyCore::kLowpass12 : SallenKeyCore::kHighpass6;
        clipper.clear();
    }
}

void ModernAnalogV2Filter2::beginBlock()
{
    // Runs for both cores in every mode, so the caller need not know which branch is active.
    for (auto& core : hybrid)
        core.updateState();
}

void ModernAnalogV2Filter2::setCoefficients(float fc, float reso, float amount, float clipHalfWidth, float clipDrive)
{
    // NaN cutoffs land on the top, NaN resonances on 0.
    fc = fc < kMaxCutoff ? (fc > 0.0f ? fc : 0.0f) : kMaxCutoff;
    reso = reso > 0.0f ? (reso < 1.0f ? reso : 1.0f) : 0.0f;
    if (mode < kHybridCount) {
        for (auto& core : hybrid) {
            // The hybrid core is given the cube of the cutoff, the Sallen-Key cores the plain
            // value: 0.1 becomes 0.001, and the 0.49 limit becomes about 0.118.
            core.setCutoff(fc * fc * fc);
            core.setResonance(reso);
            core.setAmount(amount);
            core.prepareCoefficients();
        }
    } else {
        for (auto& core : sallen)
            core.setCoefficients(fc, reso);
        clipper.setClipper(clipHalfWidth, clipDrive);
    }
}

void ModernAnalogV2Filter2::process(float inL, float inR, float& outL, float& outR)
{
    if (mode < kHybridCount) {
        outL = hybrid[0].process(kHybridInputGain * inL) * kHybridOutputGain;
        outR = hybrid[1].process(kHybridInputGain * inR) * kHybridOutputGain;
    } else {
        // The tap is picked before clipping, so the clipper shapes only the chosen response, with
        // its own state per side.
        outL = clipper.process(0, sallen[0].process(inL)[sallenTap]);
        outR = clipper.process(1, sallen[1].process(inR)[sallenTap]);
    }
}

} // namespace Ysk::Z5M
