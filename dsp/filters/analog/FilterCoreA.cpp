/*
 * Runs one channel through a clipped four-stage ladder and then a selectable saturation stage. The
 * control setters store derived values, update() adopts the requested type and filter mode,
 * setupSaturation() turns the amount into gains and weights, and processSample() does the audio.
 * setupSaturation() switches on the adopted type and scales by the resonance term, so update() and
 * setResonance() have to come before it.
 */
#include "dsp/filters/analog/FilterCoreA.h"

#include "dsp/filters/analog/SaturationFilterTables.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <iterator>

namespace Ysk::Z5M {

namespace FilterCoreAHelpers {

constexpr float kDryWeight = 4.0f;
constexpr float kResampleSlowRate = 4000.0f;
constexpr float kResampleFastRate = 40000.0f;
constexpr float kResampleKnee = 0.1f;
constexpr float kBitCrushScale = 1.05e6f;
constexpr float kBitCrushWeight = 10.0f;
constexpr float kRectifyScale = 8.0f;
constexpr float kHardClipGain = 500.0f;
constexpr float kDistortGain = 100.0f;
constexpr float kBiasGlide = 0.0001f;
constexpr float kBiasSnap = 1e-5f;
constexpr float kCutoffGlide = 0.05f;
constexpr float kWarpPi = 3.1416f;
constexpr float kWarpCubic = 1.16f;
constexpr float kFeedbackScale = -0.85f;

// Masks the bit pattern of v, not its value; clearing low mantissa bits pulls the magnitude down
// to a coarser step.
float maskBits(float v, std::uint32_t mask)
{
    std::uint32_t bits;
    std::memcpy(&bits, &v, sizeof bits);
    bits &= mask;
    std::memcpy(&v, &bits, sizeof v);
    return v;
}

} // namespace FilterCoreAHelpers

FilterCoreA::FilterCoreA()
{
    setSampleRate(kDefaultSampleRate);
}

void FilterCoreA::setFeedbackHighpass()
{
    feedbackPole = SaturatorOnePole::poleFor(2.0f * kFeedbackHighpassHz * inverseSampleRate);
    feedbackGain = (1.0f + feedbackPole) * 0.5f;
}

void FilterCoreA::setToneFilters(float highpassHz, float lowpassHz)
{
    toneHighpass.setHighpass(2.0f * highpassHz * inverseSampleRate);
    toneLowpass.setLowpass(2.0f * lowpassHz * inverseSampleRate);
}

bool FilterCoreA::prepare(float inverseRate)
{
    inverseSampleRate = inverseRate;
    sampleRate = 1.0f / inverseRate;
    setFeedbackHighpass();
    // Matches no real type, so the next update() reloads the tone filters at the new rate.
    saturationType = -1;
    toneLowpass.clear();
    toneHighpass.clear();
    smoothedBias = 0.0f;
    std::fill(std::begin(stage), std::end(stage), 0.0f);
    previousLast = 0.0f;
    feedback = 0.0f;
    return true;
}

void FilterCoreA::setSampleRate(float rate)
{
    sampleRate = rate;
    inverseSampleRate = 1.0f / rate;
    setFeedbackHighpass();
    const SaturationTone::Setting& tone = SaturationTone::forType(kResample);
    setToneFilters(tone.highpassHz, tone.lowpassHz);
}

void FilterCoreA::setCutoff(float v)
{
    cutoff = std::clamp(std::cbrt(v) * kCutoffScale, kMinCutoff, kMaxCutoff);
    // A NaN fails both comparisons in std::clamp and passes through; from here it would lodge in
    // smoothedCutoff for good.
    if (!(cutoff >= kMinCutoff)) // NaN
        cutoff = kMinCutoff;
}

void FilterCoreA::setCutoffLinear(float v)
{
    cutoff = std::clamp(v * kCutoffScale, kMinCutoff, kMaxCutoff);
    if (!(cutoff >= kMinCutoff)) // NaN
        cutoff = kMinCutoff;
}

void FilterCoreA::setResonance(float v)
{
    const float r = kResonanceScale * std::clamp(v, 0.0f, 1.0f);
    // Equals 1 − (1 − r)², which rises fastest at the low end: v = 0.5 gives 0.64, v = 1 gives
    // 0.96.
    resonanceTerm = (2.0f - r) * r;
    resonanceFeedback = 1.1f * resonanceTerm;
}

void FilterCoreA::setDrive(float v)
{
    amount = std::clamp(v, 0.0f, 1.0f);
}

float FilterCoreA::setupSaturation()
{
    using namespace FilterCoreAHelpers;
    const float a = amount;
    const float g = baseInputGain * (1.0f + resonanceTerm);
    inputGain = g;
    resampleStep = 0.0f;
    rectifyAmount = 0.0f;
    heldWeight = 0.0f;
    switch (saturationType) {
    case kResample:
        dryWeight = kDryWeight;
        saturationGain = 0.0f;
        directWeight = 0.0f;
        heldWeight = 1.0f;
        // Both branches give 3600 × inverseSampleRate at a = 0.1, so sweeping the amount causes no
        // jump. At 44.1 kHz, a = 0 steps by 0.998 and holds almost nothing, while a = 0.55 steps
        // by 0.041, one capture in about 24 samples.
        if (a > kResampleKnee)
            resampleStep = std::max((1.0f - a) * inverseSampleRate * kResampleSlowRate, kMinResampleStep);
        else
            resampleStep = std::min(
                (1.0f - a) * inverseSampleRate * (kResampleSlowRate + kResampleFastRate * (1.0f - 10.0f * a)), 1.0f);
        break;
    case kBitCrush: {
        dryWeight = 0.0f;
        saturationGain = 1.0f;
        // processSample() adds −q before the mask and +q after it. The sum in between is rounded
        // to the float spacing near q, which quantises the signal: a = 1 gives q = 1.05e6, where
        // neighbouring floats lie 0.125 apart.
        const float q = kBitCrushScale * a * a;
        biasTarget = smoothedBias = q;
        offsetTarget = smoothedOffset = -q;
        directWeight = kBitCrushWeight;
        break;
    }
    case kRectify:
        dryWeight = kDryWeight * (1.0f - a);
        saturationGain = 0.0f;
        directWeight = 1.0f;
        rectifyAmount = kRectifyScale * a;
        break;
    case kHardClip:
        inputGain = g * (1.0f + 0.4f * a);
        dryWeight = kDryWeight - 4.0f * a;
        saturationGain = kHardClipGain * a * a * a * a;
        directWeight = 1.0f;
        break;
    case kDistort:
        inputGain = g * (1.0f + a);
        dryWeight = kDryWeight - 3.5f * a;
        saturationGain = kDistortGain * a * a;
        directWeight = 1.0f;
        break;
    case kOverdrive:
        inputGain = g * (1.0f + a);
        dryWeight = kDryWeight - 2.5f * a;
        saturationGain = kDistortGain * a * a;
        directWeight = 1.0f;
        break;
    default:
        directWeight = 0.0f;
        heldWeight = 0.0f;
        break;
    }
    return resampleStep;
}

void FilterCoreA::update()
{
    if (requestedSaturationType != saturationType) {
        saturationType = requestedSaturationType;
        if (saturationType != kBitCrush)
            offsetTarget = 0.0f;
        const SaturationTone::Setting& tone = SaturationTone::forType(saturationType);
        if (tone.setsBias)
            biasTarget = tone.bias;
        saturationMask = tone.mask;
        setToneFilters(tone.highpassHz, tone.lowpassHz);
        // Bit crush can leave a bias of up to 1.05e6. Gliding that away at 0.0001 of the distance
        // per sample would take seconds, so large values jump.
        if (std::fabs(smoothedBias) > 1.0f) {
            smoothedBias = biasTarget;
            smoothedOffset = 0.0f;
        }
        if (saturationType != kBitCrush)
            smoothing = 1;
    }
    if (requestedFilterMode != filterMode) {
        filterMode = requestedFilterMode;
        FilterMix::setWeights(filterMode, weights);
    }
    auto flush = [](float& v) {
        // Decaying feedback states would otherwise sink into denormals, which many processors
        // handle slowly.
        if (std::fabs(v) < kStateFlush)
            v = 0.0f;
    };
    for (float& s : stage)
        flush(s);
    flush(previousLast);
    flush(feedback);
    for (SaturatorOnePole* f : {&toneLowpass, &toneHighpass}) {
        flush(f->previousInput);
        flush(f->output);
    }
}

float FilterCoreA::processSample(float x)
{
    using namespace FilterCoreAHelpers;
    if (smoothing != 0) {
        smoothedBias += (biasTarget - smoothedBias) * kBiasGlide;
        smoothedOffset += (offsetTarget - smoothedOffset) * kBiasGlide;
        if (std::fabs(biasTarget - smoothedBias) < kBiasSnap && std::fabs(offsetTarget - smoothedOffset) < kBiasSnap) {
            smoothedBias = biasTarget;
            smoothedOffset = offsetTarget;
            smoothing = 0;
        }
    }

    smoothedCutoff = (1.0f - kCutoffGlide) * smoothedCutoff + kCutoffGlide * cutoff;
    const float g = smoothedCutoff;
    // w peaks at about 1.99 near g = 0.95, so keep = 1 − w below stays above −1 and the stages
    // remain stable over the whole cutoff range.
    const float w = (kWarpPi - kWarpCubic * g * g) * g;
    const float h = 0.5f * w;

    const float og = 1.0f - g;
    const float og2 = og * og;
    const float og4 = og2 * og2;
    const float K = (1.0f - og4) * (compensationB + compensationC * g) + compensationA * og4 * og;
    const float u = K * (kFeedbackScale * resonanceFeedback) * feedback + x * inputGain;

    // v is u held to −0.5 … 0.7. The cubic then bends it to −0.3 … 0.504 with a slope near zero at
    // both limits, so the clip has almost no corner.
    const float v = (std::fabs(u + 0.5f) + 0.2f - std::fabs(u - 0.7f)) * 0.5f;
    const float s = v + v * v * (0.3f - v);

    // Each stage is a one-pole low-pass with unity gain at DC, because 2h = w. Its state already
    // holds the part of the next output that is known now.
    const float y1 = stage[0] + h * s;
    const float y2 = stage[1] + h * y1;
    const float y3 = stage[2] + h * y2;
    const float y4 = stage[3] + h * y3;
    const float keep = 1.0f - w;
    stage[0] = keep * y1 + h * s;
    stage[1] = keep * y2 + h * y1;
    stage[2] = keep * y3 + h * y2;
    stage[3] = keep * y4 + h * y3;

    const float m = weights[0] * s + weights[1] * y1 + weights[2] * y2 + weights[3] * y3 + weights[4] * y4;
    lastShaped = s;
    lastMix = m;

    // The high-pass keeps the DC made by the asymmetric clipper out of the loop; the next sample
    // uses this value.
    feedback = feedback * feedbackPole + (y4 - previousLast) * feedbackGain;
    previousLast = y4;

    const float t = toneLowpass.lowpass(m);
    const float d = maskBits(saturationGain * t + smoothedOffset, saturationMask) + smoothedBias;
    // e is 2d held to ±2, and the cubic on the next line levels off there at ±0.24.
    const float e = std::fabs(1.0f + d) - std::fabs(d - 1.0f);
    float z = std::fabs(t * rectifyAmount) + (12.0f - e * e) * 0.015f * e;
    z = toneHighpass.highpass(z);

    const float q = m * dryWeight + z;
    resamplePhase += resampleStep;
    if (resamplePhase >= 0.5f) {
        resamplePhase -= 1.0f;
        held = q;
    }
    return (q * directWeight + held * heldWeight) * kOutputGain;
}

} // namespace Ysk::Z5M
