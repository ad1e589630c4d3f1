/*
 * Runs a stereo filter whose single position control sweeps a low-pass on one side of a dead band
 * and a high-pass on the other. Setters choose the side and start a position ramp; the per-channel
 * functions advance that ramp while audio runs, look up a cutoff in the table and redesign a
 * section only when the entry changes. Three smoothers shape the output: crossfade blends low-pass
 * to high-pass, wet blends dry to filtered, and outputGain scales the result. channelFunction
 * caches which path runs, so it must be reselected whenever the mode or the crossfade target
 * changes.
 */
#include "dsp/filters/sections/DJFilter.h"

#include "dsp/base/math/DspMath.h"
#include "dsp/filters/sections/BiquadDesign.h"

#include <algorithm>
#include <cmath>

namespace Ysk::Z5M {

namespace {


// 60 × 1.04641^i rounded, topped by 20000 Hz.
constexpr float kCutoffs[DJFilter::kCutoffCount] = {
    60,    63,    66,    69,    72,    75,    79,    82,    86,    90,    94,    99,    103,   108,   113,   118,
    124,   130,   136,   142,   149,   156,   163,   170,   178,   187,   195,   204,   214,   224,   234,   245,
    256,   268,   281,   294,   307,   321,   336,   352,   368,   385,   403,   422,   442,   462,   484,   506,
    529,   554,   580,   607,   635,   664,   695,   727,   761,   796,   833,   872,   913,   955,   999,   1046,
    1094,  1145,  1198,  1254,  1312,  1373,  1436,  1503,  1573,  1646,  1722,  1802,  1886,  1973,  2065,  2161,
    2261,  2366,  2476,  2591,  2711,  2837,  2968,  3106,  3250,  3401,  3559,  3724,  3897,  4078,  4267,  4465,
    4672,  4889,  5116,  5354,  5602,  5862,  6134,  6419,  6717,  7028,  7355,  7696,  8053,  8427,  8818,  9227,
    9655,  10103, 10572, 11063, 11576, 12114, 12676, 13264, 13880, 14524, 15198, 15903, 16641, 17414, 18222, 20000,
};

// Bilinear second-order design; the feedback pair comes out negated for StereoBiquadDF1.
void djFilterDesign(StereoBiquadDF1& section, bool lowPass, float frequency, float q, float sampleRate)
{
    // Prewarps the corner so that the bilinear transform lands on it exactly. The frequency must
    // lie below half the sample rate, where the tangent is positive and finite, and q must not be
    // 0.
    const double k = std::tan(DspMath::kPiDouble * frequency / sampleRate);
    const double w = k / q;
    const BiquadCoefficients<double> c =
        (lowPass ? BiquadDesign::Prewarped::lowpass(k, w) : BiquadDesign::Prewarped::highpass(k, w))
            .scaledByInverseA0();
    section.b0 = static_cast<float>(c.b0);
    section.b1 = static_cast<float>(c.b1);
    section.b2 = static_cast<float>(c.b2);
    section.a1 = static_cast<float>(-c.a1);
    section.a2 = static_cast<float>(-c.a2);
}

// Adding 0.5 before truncation rounds a non-negative position to the nearest entry. With the 128
// entries listed, 0.5 gives 63.5 + 0.5 = 64, which is 1094 Hz.
int tableIndex(float position)
{
    const int i = static_cast<int>(position * static_cast<float>(DJFilter::kCutoffCount - 1) + 0.5f);
    return std::clamp(i, 0, DJFilter::kCutoffCount - 1);
}

} // namespace

float DJFilter::cutoffAt(int index)
{
    return kCutoffs[std::clamp(index, 0, kCutoffCount - 1)];
}

// Spaces the Q values evenly, index 0 giving kMinQ and the last index kMaxQ.
float DJFilter::qAt(int index)
{
    const int i = std::clamp(index, 0, kQCount - 1);
    return kMinQ + (kMaxQ - kMinQ) * static_cast<float>(i) / static_cast<float>(kQCount - 1);
}

DJFilter::DJFilter()
{
    wet.init(0.0f);
    outputGain.init(0.0f);
    crossfade.init(0.0f);
    setSampleRate(kDefaultSampleRate);
}

// Resets the whole filter, not just its rate: position, resonance, the keep flag and both
// histories are lost and it comes back bypassed, so the owner has to apply its settings again
// afterwards.
void DJFilter::setSampleRate(float rate)
{
    sampleRate = rate;
    wet.setSampleRate(rate);
    outputGain.setSampleRate(rate);
    crossfade.setSampleRate(rate);
    lowPassMode = 0;
    rampLength = static_cast<std::int64_t>(rate * kRampSeconds);
    lowPassRamp = {1.0f, 1.0f, 0.0f, 0};
    highPassRamp = {0.0f, 0.0f, 0.0f, 0};
    lowPassCutoff = kHighestCutoff;
    highPassCutoff = kLowestCutoff;
    q = kMinQ;
    keepOutput = 0;
    // Both sections are designed explicitly, because updateCutoffs skips a cutoff that has not
    // changed and would not notice a new rate or q.
    designLowPass();
    designHighPass();
    outputGain.setValue(1.0f);
    wet.setValue(0.0f);
    crossfade.setValue(kCentre);
    bypassed = 1;
    wet.setTarget(0.0f);
    updateCutoffs();
    lowPass.clear();
    highPass.clear();
    channelFunction = &DJFilter::processHighPassOnly;
}

// Starts from the current value, so a new target in mid-ramp causes no jump. With a rampLength of
// 0 the value is set at once, and the remaining count of 0 still gives one advanceRamp call.
void DJFilter::startRamp(PositionRamp& ramp, float target)
{
    ramp.target = target;
    if (rampLength > 0) {
        ramp.step = (target - ramp.current) / static_cast<float>(rampLength);
    } else {
        ramp.current = target;
        ramp.step = 0.0f;
    }
    ramp.remaining = rampLength;
}

void DJFilter::setPosition(float v)
{
    // NaN is tested first because std::clamp would let it through.
    v = std::isnan(v) ? kCentre : std::clamp(v, 0.0f, 1.0f);
    if (v > kDeadBandHigh) {
        bypassed = 0;
        wet.setTarget(1.0f);
        lowPassMode = 0;
        crossfade.setTarget(1.0f);
        // Rescales the part above the centre to a table position; kMaxKnob caps it. The low-pass
        // ramp keeps its place for the crossfade.
        startRamp(highPassRamp, 2.0f * (std::min(v, kMaxKnob) - kCentre));
    } else if (v < kDeadBandLow) {
        bypassed = 0;
        wet.setTarget(1.0f);
        lowPassMode = 1;
        crossfade.setTarget(0.0f);
        // Turning down lowers the cutoff: a v of 0.1 ramps to position 0.2.
        startRamp(lowPassRamp, 2.0f * v);
    } else {
        // The dead band only fades to dry. Mode, ramps and crossfade stay as they are, so the
        // filter remains continuous during the fade.
        bypassed = 1;
        wet.setTarget(0.0f);
    }
    updateCutoffs();
    // Comes after the crossfade targets are set, since the choice depends on whether the crossfade
    // is settled.
    selectChannelFunction();
}

void DJFilter::setResonance(float v)
{
    v = std::isnan(v) ? 0.0f : std::clamp(v, 0.0f, 1.0f);
    // Rounds to one of kQCount steps. Only the active section is redesigned; the other takes the
    // new q at its next redesign.
    q = qAt(static_cast<int>(v * static_cast<float>(kQCount - 1) + 0.5f));
    if (lowPassMode != 0)
        designLowPass();
    else
        designHighPass();
}

void DJFilter::setBypass(bool b)
{
    bypassed = b ? 1 : 0;
    // Processing goes on until wet has settled, so the switch is a fade and not a cut.
    wet.setTarget(b ? 0.0f : 1.0f);
}

void DJFilter::setKeepEngaged(bool k)
{
    keepOutput = k ? 1 : 0;
    updateCutoffs();
}

void DJFilter::designLowPass()
{
    djFilterDesign(lowPass, true, lowPassCutoff, q, sampleRate);
    ++lowPassDesigns;
}

void DJFilter::designHighPass()
{
    djFilterDesign(highPass, false, highPassCutoff, q, sampleRate);
    ++highPassDesigns;
}

void DJFilter::updateCutoffs()
{
    bool changed = false;
    // During a crossfade both sections are heard, so both cutoffs have to follow their ramps.
    const bool fading = !crossfade.isSettled();
    if (lowPassMode != 0 || fading) {
        const float f = kCutoffs[tableIndex(lowPassRamp.current)];
        if (f != lowPassCutoff) {
            lowPassCutoff = f;
            changed = true;
            if (outputGain.getCurrent() > 0.0f)
                designLowPass();
        }
    }
    if (lowPassMode == 0 || fading) {
        const float f = kCutoffs[tableIndex(highPassRamp.current)];
        if (f != highPassCutoff) {
            highPassCutoff = f;
            changed = true;
            if (outputGain.getCurrent() > 0.0f)
                designHighPass();
        }
    }
    if (!changed)
        return;
    // The condition groups as (cutoff above the lowest entry, or keepOutput set): a low-pass
    // turned fully down fades the output to silence unless keepOutput holds it open.
    if (lowPassMode != 0)
        outputGain.setTarget(lowPassCutoff != kLowestCutoff || keepOutput != 0 ? 1.0f : 0.0f);
    else
        outputGain.setTarget(1.0f);
}

void DJFilter::selectChannelFunction()
{
    if (crossfade.isSettled())
        channelFunction = lowPassMode != 0 ? &DJFilter::processLowPassOnly : &DJFilter::processHighPassOnly;
    else
        channelFunction = &DJFilter::processCrossfade;
}

// Computes the value back from the target instead of adding steps, so rounding does not build up
// and the end is exact. From 0 to 1 with rampLength 4, calls give 0, 0.25, 0.5, 0.75 and 1;
// remaining is then −1, which stops the callers.
void DJFilter::advanceRamp(PositionRamp& ramp)
{
    ramp.current = ramp.target - static_cast<float>(ramp.remaining) * ramp.step;
    --ramp.remaining;
    updateCutoffs();
}

float DJFilter::processLowPassOnly(int channel, float x)
{
    if (lowPassRamp.remaining >= 0)
        advanceRamp(lowPassRamp);
    return lowPass.process(channel, x);
}

float DJFilter::processHighPassOnly(int channel, float x)
{
    if (highPassRamp.remaining >= 0)
        advanceRamp(highPassRamp);
    return highPass.process(channel, x);
}

float DJFilter::processCrossfade(int channel, float x)
{
    // One ramp moves per call, the low-pass first; the high-pass ramp waits until that one is
    // finished.
    if (lowPassRamp.remaining >= 0)
        advanceRamp(lowPassRamp);
    else if (highPassRamp.remaining >= 0)
        advanceRamp(highPassRamp);
    const float lp = lowPass.process(channel, x);
    const float hp = highPass.process(channel, x);
    crossfade.tick();
    // Replaces this function with a single-filter path once the crossfade has settled.
    selectChannelFunction();
    return lp + (hp - lp) * crossfade.getCurrent();
}

void DJFilter::process(float* const* in, float* const* out, std::int64_t frames)
{
    const float* inL = in[0];
    const float* inR = in[1];
    float* outL = out[0];
    float* outR = out[1];
    // Bypass alone is not enough: wet must have settled, or the fade to dry would be cut off. The
    // copy is skipped for a channel processed in place.
    if (bypassed != 0 && wet.isSettled()) {
        if (inL != outL)
            std::copy(inL, inL + frames, outL);
        if (inR != outR)
            std::copy(inR, inR + frames, outR);
        return;
    }
    for (std::int64_t i = 0; i < frames; ++i) {
        // Both inputs are read before either output is written, so the buffers may be shared.
        const float xL = inL[i];
        const float xR = inR[i];
        // The pointer is read afresh for each call because processCrossfade can change it.
        const float l = (this->*channelFunction)(0, xL);
        const float r = (this->*channelFunction)(1, xR);
        wet.tick();
        outputGain.tick();
        const float g = outputGain.getCurrent();
        const float w = wet.getCurrent();
        outL[i] = g * (xL + w * (l - xL));
        outR[i] = g * (xR + w * (r - xR));
    }
}

} // namespace Ysk::Z5M
