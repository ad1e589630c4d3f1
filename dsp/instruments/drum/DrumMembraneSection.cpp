/*
 * Synthesises a struck head from table-read sines. DrumMembraneBlock::set turns one row at a time
 * into ready coefficients; start copies the block into the voice, so later edits wait for the next
 * note, and derives increments and gains from it. tick first plays a short rising click, then the
 * fundamental and its partials, which share one FM factor and one falling pitch. start must run
 * before tick, which relies on the sample period, phases and gains set there.
 */
#include "dsp/instruments/drum/DrumMembraneSection.h"

#include "dsp/base/math/DspMath.h"
#include "dsp/base/math/RandomGenerators.h"
#include "dsp/blocks/smoothing/OnePoleStep.h"
#include "dsp/instruments/drum/DrumKickSections.h"
#include "dsp/instruments/drum/DrumShapers.h"
#include "dsp/instruments/drum/DrumWaveTables.h"

#include <algorithm>
#include <cmath>

namespace Ysk::Z5M {

namespace {

// Ratio sets: the inharmonic ratios of the fundamental and five partials, and the harmonic set
// they glide to.
constexpr float kDrumMembraneRatios[2][6] = {{1.0f, 1.5f, 2.0f, 2.44f, 2.9f, 3.35f},
                                             {1.0f, 1.6256f, 2.4229f, 3.2511f, 4.2775f, 6.7269f}};
constexpr float kDrumMembraneHarmonics[2][6] = {{1.0f, 1.5f, 2.0f, 2.5f, 3.0f, 3.5f},
                                                {1.0f, 1.5f, 2.5f, 3.0f, 4.0f, 6.0f}};
constexpr float kDrumMembraneDetune[DrumMembraneBlock::kPartials] = {0.02f, -0.02f, 0.02f, -0.03f, 0.01f};
constexpr float kDrumMembraneClickScale = 0.001f;
// At the split both branches give a click of about 0.0009 s. The extra 0.00001 keeps v − 0.9 above
// zero, so the upper branch always yields a ramp time above 0.
constexpr float kDrumMembraneAttackSplit = 0.90001f;
constexpr float kDrumMembraneLongClick = 0.0009f;
constexpr float kDrumMembraneRampScale = 0.5f;
constexpr float kDrumMembraneOnAbove = 0.5f;
constexpr float kDrumMembraneNoiseCurve = 17.7f;

// Rows counted from the section's on row.
enum DrumMembraneRow : int {
    // Rows 3 and 5 have no entry here and change nothing in set. Each modulator owns five rows,
    // starting at its kDmFm or kDmFm2.
    kDmLevel = 1, kDmFreq = 2, kDmDecay = 4, kDmAttack = 6, kDmSpike = 7, kDmSpikeDecay = 8, kDmHarmLevel = 9,
    kDmHarmDamp = 10, kDmHarmHigh = 11, kDmHarmWidth = 12, kDmSpectrum = 13, kDmHarmonize = 14, kDmPitch = 15,
    kDmPitchDecay = 16, kDmFm = 17, kDmFm2 = 22, kDmFm2ToFm1 = 27, kDmDist = 28, kDmDistDecay = 29, kDmHold = 30
};

float drumMembraneSquare(float v) { return v * v; }

} // namespace

void DrumMembraneBlock::set(int row, float v, float plain, float sr)
{
    // Both modulators share one switch by offset: row 24 gives 24 − 22 = 2, the shape of the
    // second modulator.
    if (row >= kDmFm && row < kDmFm2ToFm1) {
        const int m = row < kDmFm2 ? 0 : 1;
        switch (row - (m == 0 ? kDmFm : kDmFm2)) {
        case 0: fmDepth[m] = 4.0f * v; break;
        case 1: fmRatio[m] = plain; break;
        case 2: fmShape[m] = v; break;
        case 3: fmDecay[m] = DrumCurves::decay(v, 0.3f, sr); break;
        case 4: fmTrack[m] = v > kDrumMembraneOnAbove ? 1 : 0; break;
        default: break;
        }
        return;
    }
    switch (row) {
    case kDmLevel: level = 0.5f * drumMembraneSquare(v); break;
    case kDmFreq: baseFrequency = plain; break;
    case kDmDecay: decay = DrumCurves::decay(0.8f * v + 0.1f, 0.3f, sr); break;
    case kDmAttack:
        if (v < kDrumMembraneAttackSplit) {
            clickTime = kDrumMembraneClickScale * v;
            rampTime = 0.0f;
        } else {
            clickTime = kDrumMembraneLongClick;
            rampTime = kDrumMembraneRampScale * (v - 0.9f);
        }
        break;
    case kDmSpike:
        // Compensation takes back only part of the spike: v = 1 gives 32 and 1/16, so the note
        // enters at twice its level and ends at a sixteenth of it once the spike has decayed to 1.
        spike = 31.0f * drumMembraneSquare(v) + 1.0f;
        compensation = 1.0f / (15.0f * drumMembraneSquare(v) + 1.0f);
        break;
    case kDmSpikeDecay: spikeCoefficient = DrumCurves::smoothing(0.6f * v, sr); break;
    case kDmHarmLevel: partialLevel = drumMembraneSquare(v); break;
    case kDmHarmDamp: partialDecay = DrumCurves::decay(0.6f * v, 0.3f, sr); break;
    // v = 0 leaves the partials equally loud; v = 1 halves each one against the one before.
    case kDmHarmHigh: tilt = 0.5f * (1.0f - drumMembraneSquare(v)) + 0.5f; break;
    case kDmHarmWidth: width = v; break;
    case kDmSpectrum: ratioSet = v > kDrumMembraneOnAbove ? 1 : 0; break;
    case kDmHarmonize: harmonize = v < 0.01f ? 0.0f : DrumCurves::smoothing(1.0f - v, sr); break;
    case kDmPitch: pitchDepth = 7.0f * v + 1.0f; break;
    case kDmPitchDecay: pitchCoefficient = DrumCurves::smoothing(0.65f * v, sr); break;
    case kDmFm2ToFm1: fm2ToFm1 = v > kDrumMembraneOnAbove ? 1 : 0; break;
    case kDmDist: drive = 2.0f * v; break;
    case kDmDistDecay: driveDecay = DrumCurves::decay(v, 0.3f, sr); break;
    case kDmHold: holdTime = plain * 0.001f; break;
    default: break; // stored only
    }
}

void DrumMembraneState::start(const DrumMembraneBlock& b, float period, float pitchFactor)
{
    block = b;
    samplePeriod = period;
    const float sr = 1.0f / period;
    baseIncrement = period * pitchFactor * b.baseFrequency;
    increment = baseIncrement * b.pitchDepth;
    spikeValue = b.spike;
    outputGain = b.level * b.compensation;
    drive = b.drive;
    fundamentalPhase = kFundamentalStart;
    fundamentalAmplitude = 1.0f;
    float a = b.partialLevel;
    for (int k = 0; k < kPartials; ++k) {
        leftPhase[k] = rightPhase[k] = 0.0f;
        // The tilt is applied before the first store, so even the first partial sits below
        // partialLevel when the tilt is under 1: 0.64 and 0.755 give 0.483, then 0.365.
        a *= b.tilt;
        amplitude[k] = a;
        detune[k] = 1.0f + kDrumMembraneDetune[k] * b.width;
    }
    harmonized = 0.0f;
    fmPhase[0] = fmPhase[1] = 0.0f;
    // The depth is squared here. A full row is stored as 4, which at 44100 Hz becomes 7e-6 · 44100
    // · 16, about 4.9.
    for (int m = 0; m < 2; ++m)
        fmDepth[m] = kFmDepthScale * sr * b.fmDepth[m] * b.fmDepth[m];
    // x is the noise cutoff as a fraction of the sample rate. For small x the coefficient is close
    // to 2πx; at x = 0.5 the quadratic term bends it down to about 0.93 instead of 3.14, which
    // keeps the one-pole step below 1.
    const float x = std::clamp(pitchFactor * b.baseFrequency * b.fmRatio[1], 0.0f, kNoiseCeiling) * period;
    noiseCoefficient = ((x * x - x) * kDrumMembraneNoiseCurve + DspMath::kTwoPi) * x;
    smoothedNoise = 0.0f;
    elapsed = 0.0f;
    if (b.rampTime > 0.0f) {
        ramp = 0.0f;
        rampStep = period / b.rampTime;
    } else {
        ramp = 1.0f;
        rampStep = 0.0f;
    }
}

void DrumMembraneState::tick(float& left, float& right)
{
    const float* sine = DrumWaveTables::sine();
    // A click time of 0 skips this branch, so the division is not reached. The curve climbs from 0
    // towards spikeValue, the level at which the fundamental enters from its +1 peak before
    // distortion. Pitch, spike and FM envelopes stand still until the click is over.
    if (elapsed < block.clickTime) {
        const float u = 1.0f - elapsed / block.clickTime;
        left = right = (1.0f - u * u) * spikeValue;
    } else {
        const int set = block.ratioSet;
        const float h = harmonized;
        const float s2 = DrumWaveTables::lookup(sine, fmPhase[1]);
        const float u = randomUnipolar() - 0.5f;
        smoothedNoise += (2.0f * u - smoothedNoise) * noiseCoefficient;
        const float m2 = (1.0f - block.fmShape[1]) * s2 + block.fmShape[1] * smoothedNoise;
        // A tracking modulator follows the pitch envelope; otherwise it stays on the note's base
        // frequency.
        const float source2 = block.fmTrack[1] ? increment : baseIncrement;
        fmPhase[1] = DrumCurves::wrapPhase(fmPhase[1] + source2 * block.fmRatio[1]);
        const float m1 = (1.0f - block.fmShape[0]) * DrumWaveTables::lookup(sine, fmPhase[0]) +
                         block.fmShape[0] * DrumWaveTables::lookup(DrumWaveTables::peaked(), fmPhase[0]);
        const float source1 = block.fmTrack[0] ? increment : baseIncrement;
        // Modulator 2 drives either the speed of modulator 1 or the carriers, never both.
        const float routed = block.fm2ToFm1 ? fmDepth[1] * m2 : 0.0f;
        const float carried = block.fm2ToFm1 ? 0.0f : fmDepth[1] * m2;
        fmPhase[0] = DrumCurves::wrapPhase(fmPhase[0] + (1.0f + routed) * source1 * block.fmRatio[0]);
        // One factor for the fundamental and the partials, so FM keeps their ratios. At full depth
        // it can go negative, which runs the phases backwards.
        const float F = m1 * fmDepth[0] + 1.0f + carried;
        const float y0 = DrumDistortion::membrane(DrumWaveTables::lookup(sine, fundamentalPhase), drive) * spikeValue *
                         fundamentalAmplitude;
        fundamentalPhase = DrumCurves::wrapPhase(
            fundamentalPhase +
            ((1.0f - h) * kDrumMembraneRatios[set][0] + h * kDrumMembraneHarmonics[set][0]) * increment * F);
        left = right = y0;
        for (int k = 0; k < kPartials; ++k) {
            left += DrumDistortion::membrane(DrumWaveTables::lookup(sine, leftPhase[k]), drive) * amplitude[k] * spikeValue;
            right += DrumDistortion::membrane(DrumWaveTables::lookup(sine, rightPhase[k]), drive) * amplitude[k] * spikeValue;
            amplitude[k] *= block.partialDecay;
            // The two ratio sets cross-fade linearly: the third partial of set 0 moves from 2.44
            // to 2.5 and uses 2.47 at h = 0.5.
            const float inc =
                ((1.0f - h) * kDrumMembraneRatios[set][k + 1] + h * kDrumMembraneHarmonics[set][k + 1]) * increment;
            leftPhase[k] = DrumCurves::wrapPhase(leftPhase[k] + F * inc);
            // Only the right side is detuned, so a width of 0 leaves both channels equal.
            rightPhase[k] = DrumCurves::wrapPhase(rightPhase[k] + F * inc * detune[k]);
        }
        // The envelopes step after the sample is formed, so the first sample after the click still
        // uses the values from start.
        onePoleStep(harmonized, block.harmonize, 1.0f);
        onePoleStep(spikeValue, block.spikeCoefficient, 1.0f);
        onePoleStep(increment, block.pitchCoefficient, baseIncrement);
        fmDepth[0] *= block.fmDecay[0];
        fmDepth[1] *= block.fmDecay[1];
        drive *= block.driveDecay;
    }
    elapsed += samplePeriod;
    // The ramp runs from the start of the note, click included. An attack row of 1 gives 0.05 s,
    // or 2205 steps at 44100 Hz; clearing the step then ends the work.
    if (rampStep > 0.0f) {
        ramp += rampStep;
        if (ramp >= 1.0f) {
            ramp = 1.0f;
            rampStep = 0.0f;
        }
    }
    left *= ramp * outputGain;
    right *= ramp * outputGain;
}

} // namespace Ysk::Z5M
