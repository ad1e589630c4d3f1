/*
 * Runs a four-stage ladder fed by a separate clipped resonator, then shapes, rectifies or holds
 * the result according to the saturation type. updateState() adopts the requested type and mode,
 * and prepareCoefficients() must follow it, because updateType() switches on the adopted type.
 * process() and processFrame() glide the cutoff and recompute the coefficients per sample, whereas
 * processVoice() uses those already stored. The three share the ladder, filter and offset state,
 * so one instance serves one signal.
 */
#include "dsp/filters/analog/FilterCoreB.h"

#include "dsp/filters/analog/SaturationFilterTables.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace Ysk::Z5M {

namespace FilterCoreBHelpers {

constexpr float kDryLevel = 4.0f;
constexpr float kHoldSlowRate = 4000.0f;
constexpr float kHoldFastRate = 40000.0f;
constexpr float kHoldKnee = 0.1f;
constexpr float kBitCrushScale = 1.05e6f;
constexpr float kBitCrushMix = 10.0f;
constexpr float kRectifyScale = 8.0f;
constexpr float kHardClipGain = 500.0f;
constexpr float kDistortGain = 100.0f;
constexpr float kOffsetGlide = 0.0001f;
constexpr float kOffsetSnap = 0.0001f;
constexpr float kCutoffGlide = 0.05f;
constexpr float kLoopClip = 4.0f;
constexpr float kEnvelopeKeep = 0.995f;
constexpr float kHighFloor = 1.0f;
constexpr float kLowFloor = 0.001f;

float maskBits(float v, std::uint32_t mask)
{
    std::uint32_t bits;
    std::memcpy(&bits, &v, sizeof bits);
    bits &= mask;
    std::memcpy(&v, &bits, sizeof v);
    return v;
}

// q is 2s held to ±2, and the cubic has zero slope there: s = 0.5 gives 0.165, s = 1 and above
// give 0.24.
float shape(float s)
{
    const float q = std::fabs(1.0f + s) - std::fabs(s - 1.0f);
    return (12.0f - q * q) * 0.015f * q;
}

} // namespace FilterCoreBHelpers

FilterCoreB::FilterCoreB()
{
    setDcFrequency(kDcHz * samplePeriod);
    const SaturationTone::Setting& tone = SaturationTone::forType(kResample);
    setHighpassFrequency(tone.highpassHz * samplePeriod);
    setLowpassFrequency(tone.lowpassHz * samplePeriod);
}

void FilterCoreB::setSamplePeriod(float period)
{
    samplePeriod = period;
    lowCutoffLimit = kLowCutoffHz * period;
    setDcFrequency(kDcHz * period);
    // Forces updateState() to reload and clear the tone filters for the new period.
    type = -1;
    outputLowpass.previousInput = 0.0f;
    postHighpass.previousInput = 0.0f;
}

void FilterCoreB::setCutoff(float v)
{
    cutoff = std::clamp(std::pow(v, kCutoffExponent) * kCutoffScale, kMinCutoff, kMaxCutoff);
    if (!(cutoff >= kMinCutoff)) // NaN
        cutoff = kMinCutoff;
}

void FilterCoreB::setResonance(float v)
{
    const float r = kResonanceScale * std::clamp(v, 0.0f, 1.0f);
    // Equals 1 − (1 − r)³, so r = 0.5 already gives 0.875.
    resonanceShape = ((r - 3.0f) * r + 3.0f) * r;
    resonance = resonanceShape + kResonanceOffset;
}

void FilterCoreB::setAmount(float v)
{
    amount = std::clamp(v, 0.0f, 1.0f);
}

void FilterCoreB::updateType()
{
    using namespace FilterCoreBHelpers;
    const float am = amount;
    holdStep = 0.0f;
    rectifyLevel = 0.0f;
    heldMix = 0.0f;
    switch (type) {
    case kResample:
        inputGain = drive;
        dryLevel = kDryLevel;
        shaperDrive = 0.0f;
        directMix = 0.0f;
        heldMix = 1.0f;
        // The cap of 1 below matters because process() takes at most 1 off the phase per sample; a
        // larger step would let the phase grow without end.
        if (am > kHoldKnee)
            holdStep = std::max((1.0f - am) * samplePeriod * kHoldSlowRate, kMinHoldStep);
        else
            holdStep = std::min((1.0f - am) * samplePeriod * ((1.0f - 10.0f * am) * kHoldFastRate + kHoldSlowRate), 1.0f);
        break;
    case kBitCrush: {
        inputGain = drive;
        dryLevel = 0.0f;
        shaperDrive = 1.0f;
        const float q = am * am * kBitCrushScale;
        // Offset and target are set together so the pair cancels at once, with no glide between
        // large values.
        offsetTarget = offset = q;
        offsetTarget2 = offset2 = -q;
        directMix = kBitCrushMix;
        break;
    }
    case kRectify:
        inputGain = drive;
        dryLevel = (1.0f - am) * kDryLevel;
        shaperDrive = 0.0f;
        directMix = 1.0f;
        rectifyLevel = kRectifyScale * am;
        break;
    case kHardClip:
        dryLevel = kDryLevel - 4.0f * am;
        shaperDrive = am * am * am * am * kHardClipGain;
        inputGain = (0.4f * am + 1.0f) * drive;
        directMix = 1.0f;
        break;
    case kDistort:
        dryLevel = kDryLevel - 3.5f * am;
        shaperDrive = am * am * kDistortGain;
        inputGain = (am + 1.0f) * drive;
        directMix = 1.0f;
        break;
    case kOverdrive:
        dryLevel = kDryLevel - 2.5f * am;
        shaperDrive = am * am * kDistortGain;
        inputGain = (am + 1.0f) * drive;
        directMix = 1.0f;
        break;
    default:
        directMix = 0.0f;
        break;
    }
    // The sign flips on every call, so the offset fed to the ladder does not stay a constant DC
    // input.
    denormalOffset = denormalOffset > 0.0f ? -kDenormalOffset : kDenormalOffset;
}

void FilterCoreB::updateState()
{
    if (requestedType != type) {
        type = requestedType;
        const SaturationTone::Setting& tone = SaturationTone::forType(type);
        if (tone.setsBias) {
            offsetTarget = tone.bias;
            offsetTarget2 = 0.0f;
            if (std::fabs(offset) > 1.0f) {
                offset = offsetTarget;
                offset2 = offsetTarget2;
            }
            offsetsGliding = 1;
        }
        shaperMask = tone.mask;
        setHighpassFrequency(tone.highpassHz * samplePeriod);
        setLowpassFrequency(tone.lowpassHz * samplePeriod);
        // The stored samples belong to the previous type's response and would otherwise ring
        // through the new one.
        outputLowpass.clear();
        postHighpass.clear();
    }
    if (requestedFilterMode != filterMode) {
        filterMode = requestedFilterMode;
        FilterMix::setWeights(filterMode, m);
    }
    auto flush = [](float& v) {
        if (std::fabs(v) < kStateFlush)
            v = 0.0f;
    };
    flush(x0);
    for (float& s : stage)
        flush(s);
    flush(s6);
    flush(s7);
    for (SaturatorOnePole* f : {&dcBlock, &outputLowpass, &postHighpass})
        flush(f->output);
}

void FilterCoreB::computeCoefficients(float value)
{
    // The higher floor lifts the loop envelope by about 1 at low cutoffs, which takes some 0.04
    // off the resonance term in runLadder().
    envelopeFloor = lowCutoffLimit > value ? FilterCoreBHelpers::kHighFloor : FilterCoreBHelpers::kLowFloor;
    c = value - 0.5f;
    c2 = c * c;
    // Approximates tan(π/4 − π · value / 2), the pole of a bilinear one-pole whose cutoff is value
    // × Nyquist. It runs from 1 at value 0 through 0 at 0.5 to −1 at 1, so a runs from 0 to 1.
    t = ((-2.200619f * c2 - 1.1424173f) * c2 - 1.576857f) * c;
    a = (1.0f - t) * 0.5f;
    d = (1.0f - t * t) * 0.5f;
    twoT = 2.0f * t;
    negT2 = -t * t;
}

void FilterCoreB::prepareCoefficients()
{
    updateType();
    computeCoefficients(cutoff);
}

void FilterCoreB::glideOffsets()
{
    using namespace FilterCoreBHelpers;
    if (offsetsGliding == 0)
        return;
    offset += kOffsetGlide * (offsetTarget - offset);
    offset2 += kOffsetGlide * (offsetTarget2 - offset2);
    // Both offsets must be close before either snaps, as one flag drives the pair.
    if (std::fabs(offsetTarget - offset) < kOffsetSnap && std::fabs(offsetTarget2 - offset2) < kOffsetSnap) {
        offset = offsetTarget;
        offset2 = offsetTarget2;
        offsetsGliding = 0;
    }
}

float FilterCoreB::runLadder(float x, float& l)
{
    using namespace FilterCoreBHelpers;
    // The envelope of earlier samples lowers the resonance as the loop gets louder: a steady clip
    // of ±2 settles near 4 and subtracts 0.16.
    const float f = (0.96f * resonance - 0.04f * loopEnvelope) * d;
    const float h = (2.72f * f + 0.64f) * f + 1.0f;
    const float g = f * h;
    const float u = x * inputGain + denormalOffset;
    const float y = (u + s6) * ((2.0f + g - h) * g);
    const float w = s6 + y;
    const float clip = (std::fabs(kLoopClip + w) - std::fabs(w - kLoopClip)) * 0.5f;
    // On their own these two states have a double pole at t, the same pole as the ladder stages.
    // s6 needs the old s7, so it is written first.
    s6 = twoT * clip + s7;
    s7 = negT2 * clip - y;
    const float v = u + clip;
    loopEnvelope = kEnvelopeKeep * loopEnvelope + (1.0f - kEnvelopeKeep) * (clip * clip + envelopeFloor);

    // Trapezoidal one-pole with pole t = 1 − 2a and unity gain at DC. Each stage also reads the
    // previous output of the one before it, so the states are stored only after all four results
    // exist.
    const float y1 = stage[0] + a * (v + x0 - 2.0f * stage[0]);
    const float y2 = stage[1] + a * (y1 + stage[0] - 2.0f * stage[1]);
    const float y3 = stage[2] + a * (y2 + stage[1] - 2.0f * stage[2]);
    const float y4 = stage[3] + a * (y3 + stage[2] - 2.0f * stage[3]);
    x0 = v;
    stage[0] = y1;
    stage[1] = y2;
    stage[2] = y3;
    stage[3] = y4;

    const float mixed = m[0] * v + m[1] * y1 + m[2] * y2 + m[3] * y3 + m[4] * y4;
    const float o = kMixGain * dcBlock.highpass(mixed);
    // The saturation path gets this low-passed copy, while the caller mixes o in as the dry
    // signal.
    l = outputLowpass.lowpass(o);
    return o;
}

float FilterCoreB::glideAndRunLadder(float x, float& l)
{
    using namespace FilterCoreBHelpers;
    glideOffsets();
    smoothedCutoff = (1.0f - kCutoffGlide) * smoothedCutoff + kCutoffGlide * cutoff;
    computeCoefficients(smoothedCutoff);
    return runLadder(x, l);
}

float FilterCoreB::process(float x)
{
    float l = 0.0f;
    const float o = glideAndRunLadder(x, l);
    // The mask has to act between the two offsets, since bit crush relies on rounding at the large
    // offset before it is removed.
    const float s = FilterCoreBHelpers::maskBits(shaperDrive * l + offset2, shaperMask) + offset;
    const float p = postHighpass.highpass(std::fabs(l * rectifyLevel) + FilterCoreBHelpers::shape(s));
    const float out = o * dryLevel + p;
    holdPhase += holdStep;
    if (holdPhase >= 0.5f) {
        holdPhase -= 1.0f;
        held = out;
    }
    output = (out * directMix + held * heldMix) * kOutputGain;
    return output;
}

// Skips the bit mask, the rectifier and the hold. The held weight is added to the direct one, so
// the resample type passes its signal unheld at full level.
float FilterCoreB::processFrame(float x)
{
    float l = 0.0f;
    const float o = glideAndRunLadder(x, l);
    const float s = shaperDrive * l + offset2 + offset;
    const float p = postHighpass.highpass(FilterCoreBHelpers::shape(s));
    output = (o * dryLevel + p) * (directMix + heldMix) * kOutputGain;
    return output;
}

// Leaves out the cutoff glide, so a cutoff change is heard only after prepareCoefficients(), and
// then as a step. The offsets still glide per sample.
float FilterCoreB::processVoice(float x)
{
    glideOffsets();
    float l = 0.0f;
    const float o = runLadder(x, l);
    const float s = shaperDrive * l + offset2 + offset;
    const float p = postHighpass.highpass(std::fabs(l * rectifyLevel) + FilterCoreBHelpers::shape(s));
    output = (o * dryLevel + p) * directMix * kOutputGain;
    return output;
}

} // namespace Ysk::Z5M
