/*
 * Generates attack, decay, sustain and release levels from ramps counted in samples. setRamp
 * starts a ramp at the current level, generate runs it down, and nextStage picks the following one
 * when it is used up. restart, release and nextStage read the lengths and curves that store keeps,
 * so new settings must be stored before the ramp they should shape begins.
 */
#include "dsp/instruments/base/voice-managed/RampEnvelope.h"

#include "dsp/instruments/base/voice-managed/RampCurve.h"

#include <algorithm>

namespace Ysk::Z5M {

template <typename Tuning>
std::int64_t RampEnvelope<Tuning>::samplesOf(float seconds, double sampleRate)
{
    const double samples = static_cast<double>(seconds) * sampleRate;
    // The negated test also catches NaN; the cap below keeps the cast in range.
    if (!(samples > 0.0))
        return 0;
    if (samples >= static_cast<double>(kMaxStageSamples))
        return kMaxStageSamples;
    return static_cast<std::int64_t>(samples);
}

template <typename Tuning>
void RampEnvelope<Tuning>::setRamp(float rampTarget, std::int64_t samples, float rampCurve)
{
    target = rampTarget;
    // A zero-length ramp jumps to its target, and generate still writes one sample of it.
    if (samples <= 0) {
        samples = 0;
        level = rampTarget;
        step = 0.0f;
    } else {
        step = (rampTarget - level) / static_cast<float>(samples);
    }
    remaining = samples;
    curve = rampCurve;
}

template <typename Tuning>
void RampEnvelope<Tuning>::setStageTime(int stageIndex, std::int64_t samples)
{
    if (stageIndex < 0 || stageIndex >= kNumStages)
        return;
    samples = std::clamp<std::int64_t>(samples, 0, kMaxStageSamples);
    if (stage == static_cast<std::uint32_t>(stageIndex)) {
        // Keeps the samples already run: with 600 of 1000 left, a new length of 1500 leaves 1100,
        // while 300 gives -100, raised to 1 so the division holds. The old length must still be in
        // stageLength here.
        remaining = std::max<std::int64_t>(1, remaining - stageLength[stageIndex] + samples);
        step = (target - level) / static_cast<float>(remaining);
        curve = curveForLength(Tuning::kRetimeBase, remaining);
    }
    stageLength[stageIndex] = samples;
}

template <typename Tuning>
void RampEnvelope<Tuning>::setSustain(float sustain)
{
    sustainLevel = sustain;
    if (stage == kDecay) {
        target = sustain;
        if (remaining <= 0) {
            level = sustain;
            step = 0.0f;
        } else {
            step = (sustain - level) / static_cast<float>(remaining);
        }
        curve = curveForLength(Tuning::kRetimeBase, remaining);
    } else if (stage == kSustain) {
        // Glides to the new level instead of jumping.
        setRamp(sustain, kGlideSamples, 1.0f);
    }
}

template <typename Tuning>
void RampEnvelope<Tuning>::restart()
{
    finished = false;
    stage = kAttack;
    level = 0.0f;
    setRamp(1.0f, stageLength[kAttack], attackCurve);
}

template <typename Tuning>
void RampEnvelope<Tuning>::release()
{
    stage = kRelease;
    setRamp(0.0f, stageLength[kRelease], releaseCurve);
}

template <typename Tuning>
void RampEnvelope<Tuning>::releaseFast(std::int64_t samples)
{
    stage = kRelease;
    setRamp(0.0f, std::min(samples, kMaxStageSamples), kFastReleaseCurve);
}

template <typename Tuning>
void RampEnvelope<Tuning>::nextStage()
{
    switch (stage) {
    case kAttack:
        stage = kDecay;
        setRamp(sustainLevel, stageLength[kDecay], decayCurve);
        break;
    case kDecay:
    case kSustain:
        stage = kSustain;
        // Sustain is renewed each time it runs out, which is also when a level changed by store is
        // picked up.
        setRamp(sustainLevel, kSustainSamples, 1.0f);
        break;
    default:
        // A release still at or above kReleaseEnd gets further short ramps to 0 until it falls
        // below.
        if (level < Tuning::kReleaseEnd)
            finished = true;
        stage = kRelease;
        setRamp(0.0f, kGlideSamples, 1.0f);
        break;
    }
}

template <typename Tuning>
void RampEnvelope<Tuning>::generate(float* out, std::size_t count)
{
    std::size_t done = 0;
    while (done < count) {
        const std::size_t left = count - done;
        // A ramp of n samples writes n + 1 values, since remaining counts down through 0: from 0
        // to 1 over 4 with curve 1 gives 0, 0.25, 0.5, 0.75, 1.
        const std::size_t k =
            remaining < 0 ? 0 : std::min(left, static_cast<std::size_t>(remaining) + 1);
        for (std::size_t i = 0; i < k; ++i) {
            // Measured back from the target, so the last value hits it exactly however much curve
            // has shrunk step.
            out[done + i] = target - static_cast<float>(remaining) * step;
            step *= curve;
            --remaining;
        }
        if (k > 0)
            level = out[done + k - 1];
        done += k;
        if (remaining < 0) {
            nextStage();
            if (finished) {
                std::fill(out + done, out + count, 0.0f);
                return;
            }
        }
    }
}

template <typename Tuning>
void RampEnvelope<Tuning>::store(const RampEnvelopeSettings& settings, double sampleRate)
{
    setStageTime(kAttack, samplesOf(settings.attackSeconds, sampleRate));
    setStageTime(kDecay, samplesOf(settings.decaySeconds, sampleRate));
    setStageTime(kRelease, samplesOf(settings.releaseSeconds, sampleRate));
    sustainLevel = settings.sustainLevel;
    // Curves come after the stage times because they depend on the new, clamped lengths.
    attackCurve = curveForLength(settings.attackCurveBase, stageLength[kAttack]);
    decayCurve = curveForLength(settings.decayCurveBase, stageLength[kDecay]);
    releaseCurve = curveForLength(settings.releaseCurveBase, stageLength[kRelease]);
}

// The member templates are defined in this source file, so each tuning used elsewhere needs its
// instantiation here to link.
template struct RampEnvelope<MiniCloneEnvelopeTuning>;
template struct RampEnvelope<J106EnvelopeTuning>;

} // namespace Ysk::Z5M
