/*
 * Dispatches one of eighteen filter modes for a stereo voice. start fixes the mode and prepares
 * the matching cores; preCharge, setCoefficients and process then branch on that same mode, so
 * only those cores run. start comes first, then preCharge, then coefficients ahead of the samples
 * they apply to.
 */
#include "dsp/instruments/modernanalog/instrument/ModernAnalogV2Filter1.h"

#include "dsp/instruments/modernanalog/instrument/ModernAnalogV2FilterCutoff.h"

#include <cmath>

namespace Ysk::Z5M {

namespace {
constexpr float kFilter1LadderPreCharge = 2.0f;
} // namespace

void ModernAnalogV2Filter1::start(int newMode, float rate)
{
    // The clamp also protects the bell branch, which is reached by elimination and indexes
    // kBellShapes with mode - 13.
    mode = newMode < 0 ? 0 : (newMode < kModeCount ? newMode : kModeCount - 1);
    if (mode <= kLadderLast) {
        for (auto& core : ladder)
            core.setMode(static_cast<std::uint32_t>(mode));
    } else if (mode == kSallenLowpass || mode == kSallenHighpass) {
        for (auto& core : sallen)
            core.prepare(rate);
        sallenTap = mode == kSallenLowpass ? SallenKeyCore::kLowpass12 : SallenKeyCore::kHighpass6;
    } else if (mode == kSvf) {
        svf.clear();
    } else if (mode == kComb || mode == kPhaser) {
        // The flag is true only for the phaser; a comb start clears the delay line, so it begins
        // without an old tail.
        for (auto& side : combPhaser)
            side.prepare(rate, mode == kPhaser);
    } else {
        bell.setSmoothingTime(rate);
    }
}

void ModernAnalogV2Filter1::setAnalog(bool on)
{
    // The digital pair multiplies to 1 (0.25 × 4), so it changes the level inside the ladder core
    // while the scaling around it cancels out.
    ladderInputGain = on ? kAnalogInputGain : kDigitalInputGain;
    ladderOutputGain = on ? kAnalogOutputGain : kDigitalOutputGain;
}

// Must follow start, because a comb start zeroes the dc that is set here. In comb and phaser modes
// p becomes the DC blocker's estimate, which follow subtracts and then lets decay as a transient.
// Bell modes ignore p.
void ModernAnalogV2Filter1::preCharge(float p)
{
    if (mode <= kLadderLast) {
        for (auto& core : ladder)
            core.preCharge(kFilter1LadderPreCharge * p);
    } else if (mode == kSallenLowpass || mode == kSallenHighpass) {
        for (auto& core : sallen)
            core.reset(p);
    } else if (mode == kSvf) {
        svf.preCharge(p);
    } else if (mode == kComb || mode == kPhaser) {
        for (auto& side : combPhaser)
            side.dc = p;
    }
}

void ModernAnalogV2Filter1::setCoefficients(float fc, float logCutoff, float reso, float rate, bool first)
{
    // NaN cutoffs land on the top, NaN resonances on 0.
    fc = fc < kMaxCutoff ? (fc > 0.0f ? fc : 0.0f) : kMaxCutoff;
    reso = reso > 0.0f ? (reso < 1.0f ? reso : 1.0f) : 0.0f;
    if (mode <= kLadderLast) {
        for (auto& core : ladder)
            core.setCoefficients(fc, reso);
    } else if (mode == kSallenLowpass || mode == kSallenHighpass) {
        for (auto& core : sallen)
            core.setCoefficients(fc, reso);
    } else if (mode == kSvf) {
        svf.setCoefficients(fc, reso);
    } else if (mode == kComb) {
        for (auto& side : combPhaser)
            side.setComb(fc, reso, rate);
    } else if (mode == kPhaser) {
        // Turns the log cutoff back into a position: 20 Hz gives 0, about 894 Hz gives 0.5 and 40
        // kHz gives 1. It uses logCutoff rather than the clamped fc, and setPhaser holds the
        // result to 0..1.
        const float n = (logCutoff - ModernAnalogV2FilterCutoff::kLogFloor) / ModernAnalogV2FilterCutoff::kLogSpan;
        for (auto& side : combPhaser)
            side.setPhaser(n, reso, rate);
    } else {
        const BellShape& shape = kBellShapes[mode - kBellFirst];
        // The resonance is squared, so the peak grows slowly at first: range 4 at resonance 0.5
        // gives 1 + 4 × 0.25 = 2. The inverted bell takes the reciprocal, down to 1/9 at full
        // resonance.
        const float boost = 1.0f + shape.range * reso * reso;
        // Multiplying by rate turns the clamped normalised cutoff back into Hz.
        bell.setPeaking(first, fc * rate, mode == kInvertedBell ? 1.0f / boost : boost, shape.q, 1.0f, rate);
    }
}

void ModernAnalogV2Filter1::process(float inL, float inR, float svfMode, float svfBandMix, float& outL, float& outR)
{
    if (mode <= kLadderLast) {
        outL = ladder[0].tick(inL * ladderInputGain) * ladderOutputGain;
        outR = ladder[1].tick(inR * ladderInputGain) * ladderOutputGain;
    } else if (mode == kSallenLowpass || mode == kSallenHighpass) {
        outL = sallen[0].process(inL)[sallenTap];
        outR = sallen[1].process(inR)[sallenTap];
    } else if (mode == kSvf) {
        outL = svf.process(0, inL, svfMode, svfBandMix);
        outR = svf.process(1, inR, svfMode, svfBandMix);
    } else if (mode == kComb) {
        outL = combPhaser[0].processComb(inL);
        outR = combPhaser[1].processComb(inR);
    } else if (mode == kPhaser) {
        outL = combPhaser[0].processPhaser(inL);
        outR = combPhaser[1].processPhaser(inR);
    } else {
        bell.processStereo(outL, outR, inL, inR);
    }
}

} // namespace Ysk::Z5M
