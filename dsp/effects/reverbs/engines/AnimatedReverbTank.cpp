/*
 * Makes a stereo reverb tail by sending the input through eight allpass chains whose previous
 * outputs are mixed, filtered and fed back into the chain inputs. Several setters only store
 * targets: process glides the tap weights frame by frame, stepModulator takes new modulation at
 * its turning points, and diffusion and size wait until a fade has reached its floor. That fade
 * changes phase only in finishBlock, which process calls when a control period ends. clear empties
 * the loop and loads the pending modulation and tap weights at once.
 */
#include "dsp/effects/reverbs/engines/AnimatedReverbTank.h"

#include "dsp/base/Z5Effect.h"

#include <algorithm>
#include <iterator>
#include <cmath>

namespace Ysk::Z5M {

namespace AnimatedReverbTankHelpers {

// Chain lengths over the headroom, in samples at 48 kHz.
constexpr float kChainBases[AnimatedReverbTank::kChains] = { 3407.1f, 3529.2f, 3607.3f, 4123.4f,
                                                             4329.5f, 4603.6f, 4899.7f, 5179.8f };

// Stage delays at 48 kHz and size 1.
constexpr float kStageBases[AnimatedReverbTank::kChains][ModulatedAllpassChain::kStages] = {
    { 487.1f, 719.1f, 1069.1f, 1567.1f, 2309.1f, 3407.1f },
    { 492.2f, 741.2f, 1098.2f, 1603.2f, 2339.2f, 3529.2f },
    { 509.3f, 761.3f, 1123.3f, 1657.3f, 2431.3f, 3607.3f },
    { 617.4f, 856.4f, 1227.4f, 1799.4f, 2879.4f, 4123.4f },
    { 659.5f, 971.5f, 1433.5f, 2113.5f, 3119.5f, 4329.5f },
    { 701.6f, 1023.6f, 1601.6f, 2222.6f, 3337.6f, 4603.6f },
    { 739.7f, 1093.7f, 1613.7f, 2381.7f, 3511.7f, 4899.7f },
    { 783.8f, 1133.8f, 1699.8f, 2503.8f, 3788.8f, 5179.8f },
};

// Allpass coefficients at diffusion 1, scaled down with it: diffusion 0.5 gives the first stage
// 0.4 and the last 0.15.
constexpr float kStageRatios[ModulatedAllpassChain::kStages] = { 0.8f, 0.7f, 0.6f, 0.5f, 0.4f, 0.3f };

// Per routing row and chain: 0 no offset, 1 the modulation offset, 2 the inverse offset.
constexpr int kRouting[AnimatedReverbTank::kRoutingRows][AnimatedReverbTank::kChains] = {
    { 1, 0, 0, 0, 0, 0, 0, 0 }, { 1, 1, 0, 0, 0, 0, 0, 0 }, { 1, 1, 1, 0, 0, 0, 0, 0 },
    { 1, 1, 1, 1, 0, 0, 0, 0 }, { 1, 1, 1, 1, 1, 0, 0, 0 }, { 1, 1, 1, 1, 1, 1, 0, 0 },
    { 1, 1, 1, 1, 1, 1, 1, 0 }, { 1, 1, 1, 1, 1, 1, 1, 1 }, { 1, 2, 2, 1, 1, 2, 2, 1 },
};

constexpr float kFlushBelow = 1e-15f;
constexpr float kSnapBelow = 1e-6f;

} // namespace AnimatedReverbTankHelpers

AnimatedReverbTank::AnimatedReverbTank()
{
    setSampleRate(44100.0f);
}

int AnimatedReverbTank::routingEntry(int row, int chain)
{
    return AnimatedReverbTankHelpers::kRouting[std::clamp(row, 0, kRoutingRows - 1)][std::clamp(chain, 0, kChains - 1)];
}

std::int64_t AnimatedReverbTank::allocatedFloats() const
{
    std::int64_t total = 0;
    for (const auto& c : chains)
        total += c.allocatedFloats();
    return total;
}

void AnimatedReverbTank::setSampleRate(float rate)
{
    using namespace AnimatedReverbTankHelpers;
    sampleRate = std::max(kMinRate, rate);
    const float r = sampleRate / kReferenceRate;
    // The headroom follows the rate and is added to each chain's length, so a full-size tap still
    // fits with the largest offset on top. At 48 kHz the first chain gets 1200 + 3407 + 2 = 4609
    // samples.
    maxModulation = static_cast<int>(kMaxModulationAtReference * r);
    for (int k = 0; k < kChains; ++k)
        chains[k].setLength(maxModulation + static_cast<int>(kChainBases[k] * r) + 2, maxModulation);
    modOffset = pendingSlope = modPhase = 0.0f;
    fadeGain = fadeOffset = fadeSlope = 0.0f;
    fading = fadingOut = false;
    changeCount = appliedCount = 0;
    fadeRamp = 0.0f;
    std::fill(std::begin(chainOutput), std::end(chainOutput), 0.0f);
    std::fill(std::begin(lastOffsets), std::end(lastOffsets), 0.0f);
    diffusion = diffusionTarget = size = sizeTarget = 1.0f;
    feedback = lowTilt = highTilt = 0.5f;
    fadeCoefficient = kFadeRateScale / sampleRate;
    // While ready is false, setDiffusion and setSize write straight into the chains, so the taps
    // are in place before any audio runs. Once it is true again, changes go through the fade.
    ready = false;
    tapSmoothing = Z5Effect::onePoleCoefficient(kTapSmoothingHz / sampleRate);
    setDiffusion(1.0f);
    setSize(1.0f);
    midTapTarget = endTapTarget = tapWeight(0.5f);
    flatGain = kLoopGain * feedback;
    lowGain = highGain = 0.0f;
    lowpass1.setCutoff(kDefaultLowCutoff);
    lowpass2.setCutoff(kDefaultLowCutoff);
    highpass1.setCutoff(kDefaultHighCutoff);
    highpass2.setCutoff(kDefaultHighCutoff);
    ready = true;
}

// A change is counted rather than applied, because moving coefficients under a sounding tail would
// click. Several calls before the fade reaches its floor end in one retune with the last value. A
// call with an unchanged value still raises the count and so starts a fade.
void AnimatedReverbTank::setDiffusion(float d)
{
    diffusionTarget = d;
    if (!ready) {
        diffusion = d;
        applyDiffusion();
    } else {
        ++changeCount;
    }
}

void AnimatedReverbTank::setSize(float s)
{
    sizeTarget = s;
    if (!ready) {
        size = s;
        applySize();
    } else {
        ++changeCount;
    }
}

// tapWeight falls from 1 at 0 to 0 at 1, so balance 0 leaves only the mid taps, 1 only the end
// taps, and 0.5 gives both 0.70625.
void AnimatedReverbTank::setTapBalance(float b)
{
    midTapTarget = tapWeight(b);
    endTapTarget = tapWeight(1.0f - b);
}

void AnimatedReverbTank::setFeedback(float v)
{
    feedback = v;
    updateFeedbackGains();
}

void AnimatedReverbTank::setLowTilt(float v)
{
    lowTilt = v;
    updateFeedbackGains();
}

void AnimatedReverbTank::setHighTilt(float v)
{
    highTilt = v;
    updateFeedbackGains();
}

void AnimatedReverbTank::setLowpassCutoff(float v)
{
    lowpass1.setCutoff(v);
    lowpass2.setCutoff(v);
}

void AnimatedReverbTank::setHighpassCutoff(float v)
{
    highpass1.setCutoff(v);
    highpass2.setCutoff(v);
}

// Depth in samples shrinks with the square root of the rate, so faster modulation does not bend
// the pitch in full proportion. At 48 kHz, rate 4 and depth 0.0625 give 2 * 0.0625 * 24000 / 4 =
// 750 samples, a phase step of 1/6000 and a slope of 0.125.
void AnimatedReverbTank::setModulation(float rate, float depth)
{
    const float halfRate = 0.5f * sampleRate;
    const float depthSamples = std::sqrt(rate) * depth * halfRate / rate;
    // Compared in floating point, so that no setting overflows the conversion.
    pendingDepth = depthSamples < 1e9f && depthSamples > 0.0f ? static_cast<std::int32_t>(depthSamples) : 0;
    pendingSlope = static_cast<float>(pendingDepth) * rate / halfRate;
    pendingIncrement = rate / halfRate;
}

void AnimatedReverbTank::clear()
{
    for (auto& c : chains)
        c.clear();
    lowpass1.reset();
    lowpass2.reset();
    highpass1.reset();
    highpass2.reset();
    fadeGain = fadeOffset = fadeSlope = 0.0f;
    std::fill(std::begin(chainOutput), std::end(chainOutput), 0.0f);
    // The pending modulation is taken now instead of at the next turn. Phase and offset 0 with a
    // positive slope start a rising half cycle, and smoothedDepth starts on its target so that
    // inverse offsets need no glide.
    modIncrement = pendingIncrement;
    modDepth = pendingDepth;
    smoothedDepth = static_cast<float>(pendingDepth);
    modSlopeMagnitude = modSlope = pendingSlope;
    midTapGain = midTapTarget;
    endTapGain = endTapTarget;
    modOffset = 0.0f;
    modPhase = 0.0f;
}

void AnimatedReverbTank::applyDiffusion()
{
    for (auto& c : chains)
        for (int s = 0; s < ModulatedAllpassChain::kStages; ++s)
            c.setCoefficient(s, AnimatedReverbTankHelpers::kStageRatios[s] * diffusion);
}

// The taps jump to their new places, so after setup this runs only at the floor of the fade. The
// 0.01 keeps size 0 at one percent of the full delays; size 0.5 scales them by 0.505.
void AnimatedReverbTank::applySize()
{
    const float scale = (size * 0.99f + 0.01f) * sampleRate / kReferenceRate;
    for (int k = 0; k < kChains; ++k)
        for (int s = 0; s < ModulatedAllpassChain::kStages; ++s)
            chains[k].setTap(s, AnimatedReverbTankHelpers::kStageBases[k][s] * scale);
}

// A tilt of 0.5 adds nothing to its band. Tilt 0 cancels the flat gain there and tilt 1 raises it
// to kLoopGain, whatever the feedback. With feedback 0.5 and low tilt 0.75, flatGain is 0.35 and
// lowGain 0.7 * 0.5 * 0.5 = 0.175, together 0.525.
void AnimatedReverbTank::updateFeedbackGains()
{
    flatGain = kLoopGain * feedback;
    lowGain = kLoopGain * (2.0f * lowTilt - 1.0f) * (lowTilt > 0.5f ? 1.0f - feedback : feedback);
    highGain = kLoopGain * (2.0f * highTilt - 1.0f) * (highTilt > 0.5f ? 1.0f - feedback : feedback);
}

// One phase run from 0 to 1 is half a modulation cycle, either the rise or the fall. The step size
// is a triangle over the phase whose mean is one slope, so a run of 1 / modIncrement frames
// travels the whole depth, slow at both ends and fastest in the middle.
void AnimatedReverbTank::stepModulator()
{
    modPhase += modIncrement;
    if (modPhase > 1.0f) {
        modPhase -= 1.0f;
        // At a wrap the offset is near 0 or near the full depth, so half the depth tells the two
        // turns apart. Setting the exact end value also discards the rounding error summed up on
        // the way.
        if (modOffset > static_cast<float>(modDepth / 2)) {
            // At the top: fall back, rescaled to the new phase step so that the fall ends at 0.
            modOffset = static_cast<float>(modDepth);
            modSlope = -modSlopeMagnitude * (modIncrement > 0.0f ? pendingIncrement / modIncrement : 1.0f);
            modIncrement = pendingIncrement;
        } else {
            // Depth and slope change only here, where the offset is 0 and a new depth cannot make
            // it jump; the top turn takes a new speed alone.
            modIncrement = pendingIncrement;
            modSlopeMagnitude = pendingSlope;
            modDepth = pendingDepth;
            modOffset = 0.0f;
            modSlope = pendingSlope;
        }
    }
    const float t = modPhase < 0.5f ? modPhase : 1.0f - modPhase;
    modOffset += 4.0f * t * modSlope;
}

void AnimatedReverbTank::process(float* left, float* right, std::int64_t frames, bool endsPeriod)
{
    // Offsets stop one sample short of the headroom reserved in setSampleRate, however large the
    // requested depth.
    const float maxOffset = static_cast<float>(std::max(maxModulation - 1, 0));
    for (std::int64_t i = 0; i < frames; ++i) {
        midTapGain += (midTapTarget - midTapGain) * tapSmoothing;
        endTapGain += (endTapTarget - endTapGain) * tapSmoothing;
        if (fading) {
            // Aiming below zero lets the exponential ramp cross 0 in finite time, and the clamp
            // then holds it at exactly 0, which finishBlock tests for.
            fadeRamp = std::max(0.0f, fadeRamp + (kFadeTarget - fadeRamp) * fadeCoefficient);
            fadeGain = fadeRamp * fadeSlope + fadeOffset;
        }
        // The mix reads the previous frame's outputs, which closes the loop without a circular
        // dependency. Chains 0 to 3 feed one another in sum and difference pairs. These double the
        // energy, and 0.7 squared brings it back to 0.98 at full feedback. Chains 5 and 7 are
        // absent from the mix and reach only the output.
        const float* s = chainOutput;
        float c[kChains] = { s[0] - s[1], s[2] - s[3], -s[2] - s[3], s[0] + s[1],
                             s[4] - s[1], s[2] - s[6], s[0] - s[4], 2.0f * s[2] };
        const float inL = left[i];
        const float inR = right[i];
        float x[kChains];
        // Each filter block holds four lanes: the first pair serves chains 0 to 3, the second
        // chains 4 to 7. Every lane must run once per frame to keep its state in step.
        for (int k = 0; k < 4; ++k) {
            const float lo = lowpass1.run(k, c[k]);
            const float hi = highpass1.run(k, c[k]);
            x[k] = flatGain * c[k] + lowGain * lo + highGain * hi;
            const float lo2 = lowpass2.run(k, c[k + 4]);
            const float hi2 = highpass2.run(k, c[k + 4]);
            x[k + 4] = flatGain * c[k + 4] + lowGain * lo2 + highGain * hi2;
        }
        // Left side: chains 0, 3, 5, 6; right side: chains 1, 2, 4, 7.
        x[0] += inL;
        x[3] += inL;
        x[5] += inL;
        x[6] += inL;
        x[1] += inR;
        x[2] += inR;
        x[4] += inR;
        x[7] += inR;

        stepModulator();
        float m[3];
        m[0] = 0.0f;
        m[1] = std::clamp(modOffset, 0.0f, maxOffset);
        // The inverse offset is measured from this gliding depth, since at the bottom turn a new
        // depth would otherwise move those chains at once. The glide settles within 0.1 below the
        // target; a change of 1000 samples takes about 10000 frames.
        if (smoothedDepth < static_cast<float>(modDepth)) {
            smoothedDepth += kDepthGlidePerSample;
            if (smoothedDepth > static_cast<float>(modDepth))
                smoothedDepth -= kDepthGlidePerSample;
        } else if (smoothedDepth > static_cast<float>(modDepth)) {
            smoothedDepth -= kDepthGlidePerSample;
        }
        m[2] = std::clamp(smoothedDepth - m[1], 0.0f, maxOffset);

        float out[kChains];
        // Indexed without a check: setModulationRouting keeps the row in range.
        const int* row = AnimatedReverbTankHelpers::kRouting[routing];
        for (int k = 0; k < kChains; ++k) {
            const float offset = m[row[k]];
            lastOffsets[k] = offset;
            out[k] = fading ? chains[k].processScaled(x[k], fadeGain, offset) : chains[k].process(x[k], offset);
        }
        // End taps come from the previous frame, as s still points at the old outputs, while mid
        // taps are read after the chains have run. The copy into chainOutput therefore has to come
        // last.
        left[i] = kOutputScale * (endTapGain * (s[0] + s[3] + s[5] + s[6])
                                  + midTapGain * (chains[0].midTap() + chains[3].midTap() + chains[5].midTap()
                                                  + chains[6].midTap()));
        right[i] = kOutputScale * (endTapGain * (s[1] + s[2] + s[4] + s[7])
                                   + midTapGain * (chains[1].midTap() + chains[2].midTap() + chains[4].midTap()
                                                   + chains[7].midTap()));
        std::copy(std::begin(out), std::end(out), chainOutput);
    }
    if (endsPeriod)
        finishBlock();
}

// Moves the retune through its states: idle to fading out when a change is pending, to fading in
// once the ramp is at 0, then back to idle. At most one step is taken per call, so a ramp that
// ends early waits at 0 for the period's end.
void AnimatedReverbTank::finishBlock()
{
    if (!fading && changeCount != appliedCount) {
        fading = fadingOut = true;
        fadeRamp = 1.0f;
        fadeOffset = kFadeOutOffset;
        fadeSlope = kFadeOutSlope;
    } else if (fading && fadeRamp == 0.0f) {
        if (fadingOut) {
            // The count is taken together with the targets, so changes made during the fade-out
            // are included, while one made during the fade-in starts another fade afterwards.
            appliedCount = changeCount;
            diffusion = diffusionTarget;
            applyDiffusion();
            size = sizeTarget;
            applySize();
            // The ramp restarts at 1 with the slope reversed, so the gain carries on from the same
            // floor: 1 - 0.99999 = 0.00001, rising to 1 as the ramp falls to 0.
            fadeRamp = 1.0f;
            fadeOffset = kFadeInOffset;
            fadeSlope = kFadeInSlope;
            fadingOut = false;
        } else {
            fading = false;
        }
    }
    lowpass1.flushTiny();
    lowpass2.flushTiny();
    highpass1.flushTiny();
    highpass2.flushTiny();
    // The one-pole glide only creeps towards its target, so a small remainder is closed here.
    if (std::fabs(midTapGain - midTapTarget) < AnimatedReverbTankHelpers::kSnapBelow)
        midTapGain = midTapTarget;
    if (std::fabs(endTapGain - endTapTarget) < AnimatedReverbTankHelpers::kSnapBelow)
        endTapGain = endTapTarget;
}

} // namespace Ysk::Z5M
