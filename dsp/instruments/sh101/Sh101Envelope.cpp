/*
 * Plays each stage as a countdown: remaining times step is the distance still to go to target, and
 * step shrinks by curve on each sample. setup stores the stage lengths, trigger, reattack and
 * release load a segment from them, and render plays it and calls nextStage once the count drops
 * below zero. setup has to come before trigger, which copies the stored times. The level kept by a
 * retrigger runs beside this as a separate offset that render adds last.
 */
#include "dsp/instruments/sh101/Sh101Envelope.h"

#include <algorithm>
#include <cmath>

namespace Ysk::Z5M::SH101 {

// Scaling the distance from 1 by 100 / samples keeps the total bend alike: base 0.975 over 1000
// samples becomes 0.9975, and 0.975^100 and 0.9975^1000 both leave about 8 % of the first step.
// Short segments take base as it is, since the formula would bend them harder.
float Sh101Envelope::curveFor(std::int64_t samples, float base)
{
    if (samples < kCurveScaleFrom)
        return base;
    return static_cast<float>(1.0 - (kCurveSpan / static_cast<double>(samples)) * (1.0 - base));
}

float Sh101Envelope::baseCurve(std::uint32_t which)
{
    switch (which) {
    case kAttack: return kAttackBaseCurve;
    case kDecay: return kDecayBaseCurve;
    case kRelease: return kReleaseBaseCurve;
    default: return kSustainBaseCurve;
    }
}

void Sh101Envelope::setup(float attackSeconds, float decaySeconds, float sustain, float releaseSeconds, float sampleRate)
{
    // Negative times become 0 and long ones stop at kSustainHold, so the cast to an integer cannot
    // overflow.
    const auto samplesOf = [sampleRate](float seconds) {
        const double s = static_cast<double>(seconds) * sampleRate;
        return s > 0.0 ? static_cast<std::int64_t>(std::min(s, static_cast<double>(kSustainHold))) : 0;
    };
    setStageTime(kAttack, samplesOf(attackSeconds));
    setStageTime(kDecay, samplesOf(decaySeconds));
    setStageTime(kRelease, samplesOf(releaseSeconds));
    sustainLevel = sustain;
    // Keeps the fade of the offset about equally long at other rates: 88200 Hz gives 1 − 0.02 ×
    // 0.5 = 0.99 against 0.98 at 44100 Hz.
    offsetFactor = sampleRate > 0.0f ? 1.0f - kOffsetDecayAtReference * kReferenceRate / sampleRate
                                     : 1.0f - kOffsetDecayAtReference;
    offsetFactor = std::clamp(offsetFactor, 0.0f, 1.0f);
}

void Sh101Envelope::trigger(bool keepLevel)
{
    gate = 1;
    finished = 0;
    // Has to read value before the next line clears it. The attack then starts from 0 while the
    // old level fades out on top, which avoids a jump.
    retriggerOffset = keepLevel ? value : 0.0f;
    value = 0.0f;
    stage = kAttack;
    target = 1.0f;
    remaining = stageTimes[kAttack];
    curve = stageCurves[kAttack];
    if (remaining == 0) {
        value = 1.0f;
        step = 0.0f;
    } else {
        step = 1.0f / static_cast<float>(remaining);
    }
}

void Sh101Envelope::reattack()
{
    gate = 1;
    finished = 0;
    if (stage == kAttack)
        return;
    stage = kAttack;
    const float d = 1.0f - value;
    // Takes only the share of the attack still to climb: 1000 samples from value 0.75 with no
    // offset become 250, the average slope of a full attack.
    const auto n = static_cast<std::int32_t>(static_cast<float>(stageTimes[kAttack]) * (d - retriggerOffset));
    if (n != 0) {
        target = 1.0f;
        step = d / static_cast<float>(n);
        remaining = n;
        curve = stageCurves[kAttack];
    }
    retriggerOffset = 0.0f;
}

void Sh101Envelope::release(bool keepGate)
{
    stage = kRelease;
    target = 0.0f;
    remaining = stageTimes[kRelease];
    curve = stageCurves[kRelease];
    if (remaining == 0) {
        value = 0.0f;
        step = 0.0f;
    } else {
        // With target 0 the first sample is −remaining × step, which is the present value, so the
        // release starts without a jump.
        step = -value / static_cast<float>(remaining);
    }
    if (!keepGate)
        gate = 0;
}

void Sh101Envelope::fastRelease(std::int64_t samples)
{
    stage = kRelease;
    target = 0.0f;
    remaining = std::max<std::int64_t>(samples, 0);
    curve = kFastReleaseCurve;
    if (remaining == 0) {
        value = 0.0f;
        step = 0.0f;
    } else {
        step = -value / static_cast<float>(remaining);
    }
    gate = 0;
}

void Sh101Envelope::setStageTime(Stage which, std::int64_t samples)
{
    samples = std::max<std::int64_t>(samples, 0);
    const std::int64_t old = stageTimes[which];
    stageTimes[which] = samples;
    stageCurves[which] = which == kSustain ? 0.0f : curveFor(samples, baseCurve(which));
    if (which == kSustain || stage != which || finished != 0 || remaining < 0)
        return;
    // Keeps the samples already played: with 400 of 1000 left, a new time of 1500 leaves 900. At
    // least 1 remains, so the division below holds.
    remaining = std::max<std::int64_t>(1, remaining - old + samples);
    step = (target - value) / static_cast<float>(remaining);
    curve = curveFor(remaining, baseCurve(which));
}

void Sh101Envelope::setSustainLevel(float level)
{
    sustainLevel = level;
    if (stage == kDecay) {
        target = level;
        if (remaining <= 0) {
            value = level;
            step = 0.0f;
        } else {
            step = (level - value) / static_cast<float>(remaining);
        }
        curve = curveFor(remaining, kDecayBaseCurve);
    } else if (stage == kSustain) {
        target = level;
        remaining = kSettleSamples;
        step = (level - value) / static_cast<float>(kSettleSamples);
        curve = kSustainBaseCurve;
    }
}

void Sh101Envelope::nextStage()
{
    switch (stage) {
    case kAttack:
        stage = kDecay;
        target = sustainLevel;
        remaining = stageTimes[kDecay];
        curve = stageCurves[kDecay];
        if (remaining == 0) {
            value = sustainLevel;
            step = 0.0f;
        } else {
            step = (sustainLevel - value) / static_cast<float>(remaining);
        }
        break;
    case kDecay:
    case kSustain:
        stage = kSustain;
        target = sustainLevel;
        step = (sustainLevel - value) / static_cast<float>(kSustainHold);
        remaining = kSustainHold;
        curve = kSustainBaseCurve;
        break;
    default:
        // A gate left open by release(true) prevents finishing, so the stage repeats short
        // segments at 0.
        if (value < kFinishedLevel && gate == 0)
            finished = 1;
        target = 0.0f;
        step = -value / static_cast<float>(kSettleSamples);
        remaining = kSettleSamples;
        curve = kSustainBaseCurve;
        break;
    }
}

void Sh101Envelope::render(float* out, int n)
{
    int i = 0;
    while (i < n && finished == 0) {
        // A count of remaining yields remaining + 1 samples, the last of them exactly target.
        const int piece = static_cast<int>(std::min<std::int64_t>(n - i, remaining + 1));
        for (int j = 0; j < piece; ++j) {
            out[i + j] = target - static_cast<float>(remaining) * step;
            step *= curve;
            --remaining;
        }
        // Saved before the offset is added, so that later segments start from the bare curve.
        if (piece > 0)
            value = out[i + piece - 1];
        if (retriggerOffset != 0.0f) {
            float o = retriggerOffset;
            for (int j = 0; j < piece; ++j) {
                o *= offsetFactor;
                out[i + j] += o;
            }
            retriggerOffset = std::fpclassify(o) == FP_NORMAL ? o : 0.0f;
        }
        i += piece;
        if (remaining < 0)
            nextStage();
    }
    std::fill(out + i, out + n, 0.0f);
}

} // namespace Ysk::Z5M::SH101
