/*
 * Ducks stereo audio in time with the song: a countdown to the next beat division starts an
 * envelope that pulls the gain down, holds it low and lets it rise again. Song position and tempo
 * set the countdown, while the parameters set how far each stage moves per frame. One frame always
 * runs in the same order: trigger check, envelope value, gain, stage advance, countdown. The
 * silent path goes through the same states without touching audio and jumps over stretches it can
 * work out at once, so the duck keeps its place in the song.
 */
#include "dsp/effects/dynamics/Pumper.h"

#include "dsp/base/parameters/vqParameterRow.h"
#include "dsp/effects/kernels/FloatStepRun.h"

#include <algorithm>
#include <cmath>

namespace Ysk::Z5M {

namespace {

constexpr float kCurveScale = 43.7087f;    // 0.9^43.7087 = 0.01
// At the end of the attack the exponent is 43.7087 times this, about -4.605, which brings the
// envelope to the hold level of 0.01.
constexpr float kPumperAttackLog = -0.10536052f; // ln 0.9
constexpr float kHoldLevel = 0.01f;
constexpr float kReleaseStart = 0.00999999f;
constexpr int kCurveInterval = 20;         // the release curve is evaluated every 20 frames
constexpr float kCurveSubStep = 1.0f / kCurveInterval;
constexpr float kReleaseShapeBase = 100.0f;
constexpr float kShiftMs = 100.0f;
constexpr float kAttackSecondsPerUnit = 0.1f;
constexpr float kHoldSecondsPerUnit = 0.5f;
// The floors keep the stage times above zero, so the steps never divide by zero at a setting of 0;
// the shortest attack is 0.01 * 0.1 s = 1 ms.
constexpr float kAttackFloor = 0.01f;
constexpr float kHoldFloor = 0.001f;
constexpr float kReleaseFloor = 0.01f;
constexpr float kTriggerAtBelow = 1e-6f;
constexpr float kRetriggerFraction = 0.1f; // of a trigger interval
constexpr double kShortestBar = 0.25;      // beats; shorter (or unknown) bars count from 0
constexpr double kJumpAbove = 0.01;
// Large enough to pass the retrigger check in step: at 120 beats per minute and 44100 Hz a million
// frames are about 45 beats.
constexpr std::int32_t kSinceRealigned = 1000000;
constexpr std::int32_t kSinceCeiling = kSinceRealigned * 100; // frames since a trigger stop counting here
constexpr std::uint32_t kRealignChanges = TransportChange::kStopped | TransportChange::kStarted;

const vqParameterInfo* pumperParameterTable()
{
    static const auto table = parameterTable<Pumper::kNumParameters>({
        param("Depth").type(Z5Effect::typePercent()).byDefault(0.8f),
        param("AttackTime").named("Attack Time").type(Z5Effect::typePercent()).byDefault(0.05f),
        param("HoldTime").named("Hold Time").type(Z5Effect::typePercent()).byDefault(0.1f),
        param("ReleaseTime").named("Release Time").type(Z5Effect::typePercent()).byDefault(0.6f),
        param("ReleaseShape").named("Release Shape").type(Z5Effect::typePercent()).byDefault(0.1f),
        param("Shift").named("Trigger Offset").type(Pumper::typeShift()).byDefault(0.5f),
        param("Speed").type(Pumper::typeSpeed()).byDefault(0.3f).flags(2),
    });
    return table.data();
}

} // namespace

const vqParameterTypeBiSquared* Pumper::typeShift()
{
    static const vqParameterTypeBiSquared type("ms", "%.1f", -kShiftMs, kShiftMs);
    return &type;
}

const vqParameterTypeString* Pumper::typeSpeed()
{
    // The names must stand in the order of kTriggersPerBeat, which setParameter indexes with the
    // same step.
    static const vqParameterTypeString type("Bar|1/2|1/2T|1/4|1/4T|1/8|1/8T|1/16|1/16T|1/32|1/32T", -1);
    return &type;
}

Pumper::Pumper(vqDSP_Parent* parent, vqStreamInfo* info) : Z5Effect(parent, info)
{
    declareParameters(pumperParameterTable(), kNumParameters, kNumParameters);
}

void Pumper::setParameter(int index, float value)
{
    Z5Effect::setParameter(index, value);
    const float v = value;
    // This is the member that prepare sets before it applies the stored values; the steps below
    // are only right for that rate.
    const float sr = rate;
    switch (index) {
    // Depth 0.8 gives a floor gain of 0.2 * 0.2 = 0.04.
    case kDepth: depthLevel = (1.0f - v) * (1.0f - v); break;
    // The default 0.05 gives 0.06 * 0.1 s = 6 ms, about 265 frames at 44100 Hz.
    case kAttackTime: attackStep = 1.0f / ((v + kAttackFloor) * sr * kAttackSecondsPerUnit); break;
    case kHoldTime: holdStep = 1.0f / ((v * v + kHoldFloor) * sr * kHoldSecondsPerUnit); break;
    case kReleaseTime: releaseStep = 1.0f / ((v * v + kReleaseFloor) * sr); break;
    case kReleaseShape: releaseShape = std::pow(kReleaseShapeBase, v); break;
    case kShift: {
        const float b = 2.0f * v - 1.0f;
        // A square that keeps its sign, for finer control near the middle: 0.75 gives +25 ms and
        // 0.25 gives -25 ms.
        offsetMs = (b < 0.0f ? -1.0f : b > 0.0f ? 1.0f : 0.0f) * b * b * kShiftMs;
        break;
    }
    case kSpeed: triggersPerBeat = kTriggersPerBeat[std::clamp(typeSpeed()->toStep(v), 0, kNumDivisions - 1)]; break;
    default: break;
    }
    if (index >= kDepth && index <= kReleaseShape)
        changeCounter += 1;
}

bool Pumper::prepare(vqStreamInfo* info)
{
    Z5Effect::prepare(info);
    rate = getRateOrDefault();
    if (streamInfo != nullptr)
        samplesPerBeat = static_cast<double>(rate) * vqStreamInfo::kSecondsPerMinute / streamInfo->tempo;
    applyStoredValues(kNumParameters);
    // With this floor and span an envelope value of 1 gives a gain of exactly the top, so an idle
    // effect passes audio at full level.
    floor = depthLevel;
    gain = 1.0f;
    span = 1.0f - depthLevel;
    // The first prepare puts the countdown on the song's grid, so that the first trigger lands
    // on a division as the later ones do; later prepares carry the countdown over.
    if (!prepared) {
        clock.align(streamInfo);
        countdown = samplesToNextTrigger(0);
    }
    prepared = true;
    return true;
}

// A tempo change alone rescales samplesPerBeat and lets the running countdown finish. A jump in
// position, or a stop or start, realigns the clock and counts afresh, with sinceTrigger set high
// so that the next trigger is not held back as too soon.
void Pumper::tempoChanged(std::uint32_t changes, double positionJump)
{
    if (streamInfo != nullptr)
        samplesPerBeat = static_cast<double>(rate) * vqStreamInfo::kSecondsPerMinute / streamInfo->tempo;
    if (positionJump < -kJumpAbove || positionJump > kJumpAbove || (changes & kRealignChanges) != 0) {
        clock.align(streamInfo);
        sinceTrigger = kSinceRealigned;
        countdown = samplesToNextTrigger(0);
    }
}

void* Pumper::getData(std::uint32_t id, std::int64_t* size)
{
    void* answer = nullptr;
    // The pointer leads to the live member, so what the caller reads moves on with later blocks.
    if (id == kElapsedId || id == kElapsedNumberId)
        answer = &elapsed;
    else if (id == kChangeCounterId)
        answer = &changeCounter; // its low four bytes on this little-endian target
    else
        return Z5Effect::getData(id, size);
    if (size != nullptr)
        *size = 4;
    return answer;
}

// Counts the frames from the given frame of this call to the next division, shifted by the trigger
// offset. The result is at least 1, because step recounts as soon as the countdown reaches 0.
std::int64_t Pumper::samplesToNextTrigger(std::int64_t frame) const
{
    const double beatsPerSample = streamInfo != nullptr ? streamInfo->beatsPerSample : 1.0 / samplesPerBeat;
    auto x = static_cast<float>(clock.at(frame, beatsPerSample));
    const double barLength = streamInfo != nullptr ? streamInfo->beatsPerBar : vqStreamInfo::kDefaultBeatsPerBar;
    // Before the song start the position steps back into the bar, by whole bars at once; a bar
    // too short to step by, or a position that is not a number, counts from 0.
    if (!std::isfinite(x)) {
        x = 0.0f;
    } else if (x < 0.0f) {
        if (barLength >= kShortestBar && std::isfinite(barLength)) {
            const auto bar = static_cast<float>(barLength);
            // In a bar of 4 beats, position -1 becomes 3.
            x = std::fmod(x, bar);
            if (x < 0.0f)
                x += bar;
            // A tiny negative position can round up to the full bar length when the bar is added;
            // that is the start of the bar, so it counts as 0.
            if (!(x < bar))
                x = 0.0f;
        } else {
            x = 0.0f;
        }
    }
    const float interval = 1.0f / triggersPerBeat;
    // The song start triggers without waiting for an interval. Elsewhere, with two triggers per
    // beat, position 3.2 leaves 0.5 - 0.2 = 0.3 beats, and a position right on a division leaves a
    // whole interval.
    const float t = x < kTriggerAtBelow ? 0.0f : interval - std::fmod(x, interval);
    const auto beats = static_cast<std::int64_t>(static_cast<double>(t) * samplesPerBeat);
    const auto shift = static_cast<std::int64_t>(offsetMs * rate * 0.001f);
    return std::max<std::int64_t>(1, beats + shift);
}

// Starts the attack and takes over the current depth, so a depth change during a duck waits for
// the next trigger. From rest at gain 1 with floor 0.04, the span is 0.96 and the attack sets out
// from the present gain.
void Pumper::trigger()
{
    floor = depthLevel;
    // When the gain already lies below the new floor, it is lifted there and a span of 0 keeps it
    // flat through the attack.
    if (floor > gain) {
        gain = floor;
        span = 0.0f;
    } else {
        span = gain - floor;
    }
    stage = kStageAttack;
    stagePos = 0.0f;
    elapsed = 0.0f;
    sinceTrigger = 0;
}

float Pumper::envelopeValue()
{
    switch (stage) {
    // The minimum keeps the attack from rising above the last value when a trigger cuts into a
    // release.
    case kStageAttack: return std::min(previousValue, std::exp(kPumperAttackLog * kCurveScale * stagePos));
    case kStageHold: return kHoldLevel;
    case kStageRelease: {
        if (curveSubStep >= kCurveInterval) {
            // The curve is evaluated at the position 20 frames ahead and the frames between slide
            // towards it, which saves two pow calls on the other 19. The old end point becomes the
            // new start, so the segments join. The maximum keeps the base of pow from going
            // negative near the end.
            const float q = stagePos + kCurveInterval * releaseStep;
            curvePrevious = curveCurrent;
            curveCurrent = std::pow(0.9f, kCurveScale * std::pow(std::max(0.0f, 1.0f - q), releaseShape));
            curveSubStep = 0;
        }
        const float s = static_cast<float>(curveSubStep) * kCurveSubStep;
        curveSubStep += 1;
        return (1.0f - s) * curvePrevious + s * curveCurrent;
    }
    default: return 1.0f;
    }
}

// Runs after the frame's gain is set. A stage therefore still plays the frame on which its
// position has reached 1, and the next stage begins with the frame after it.
void Pumper::advanceStage()
{
    if (stagePos < 1.0f) {
        stagePos += stage == kStageAttack ? attackStep
                  : stage == kStageHold   ? holdStep
                  : stage == kStageRelease ? releaseStep
                                           : 0.0f;
        return;
    }
    switch (stage) {
    case kStageAttack:
        stage = kStageHold;
        span = 1.0f - gain;
        break;
    case kStageHold:
        stage = kStageRelease;
        span = 1.0f - floor;
        curvePrevious = curveCurrent = kReleaseStart;
        // A full sub-step count makes the first release frame evaluate the curve at once, sliding
        // up from just under the hold level.
        curveSubStep = kCurveInterval;
        break;
    default:
        stage = kStageIdle;
        // Idle returns the value 1, so this span brings the gain back to 1; the position then
        // stays at 0 until a trigger.
        span = 1.0f - floor;
        break;
    }
    stagePos = 0.0f;
}

void Pumper::process(float** in, float** out, std::int64_t numFrames, std::uint64_t* flags, std::int64_t offset)
{
    (void)flags;
    if (passesUnprepared(in, out, numFrames, offset))
        return;
    const double beatsPerSample = streamInfo != nullptr ? streamInfo->beatsPerSample : 1.0 / samplesPerBeat;
    clock.beginCall(streamInfo);
    const float* inLeft = in[0] + offset;
    const float* inRight = in[1] + offset;
    float* outLeft = out[0] + offset;
    float* outRight = out[1] + offset;
    for (std::int64_t i = 0; i < numFrames; ++i) {
        step(i, beatsPerSample);
        outLeft[i] = inLeft[i] * gain;
        outRight[i] = inRight[i] * gain;
    }
    elapsed += static_cast<float>(numFrames) / rate;
    clock.endCall(streamInfo, std::max<std::int64_t>(numFrames, 0), beatsPerSample);
}

void Pumper::step(std::int64_t frame, double beatsPerSample)
{
    if (countdown <= 0) {
        countdown = samplesToNextTrigger(frame);
        // With a negative offset the trigger fires ahead of its division, and the recount then
        // gives 1 for frame after frame until the division has passed. Firing 10 ms early with one
        // trigger per beat at 120 beats per minute, that is about 441 frames, well within the 2205
        // frames of a tenth of the interval, so the envelope is not restarted.
        if (beatsPerSample * static_cast<double>(sinceTrigger) > kRetriggerFraction / triggersPerBeat)
            trigger();
    }
    const float x = envelopeValue();
    previousValue = x;
    gain = x * span + floor;
    advanceStage();
    countdown -= 1;
    if (sinceTrigger < kSinceCeiling)
        sinceTrigger += 1;
}

// Moves the envelope over several frames at once and returns how many, leaving the value and gain
// of the last of them. It returns 0 when the next frame needs step: in the attack, which follows a
// running minimum, and when the release curve is due for evaluation.
std::int64_t Pumper::takeRun(std::int64_t limit)
{
    // Hold: the value stays at the hold level while the position climbs.
    if (stage == kStageHold) {
        const std::int64_t run = Vudarar::Dsp::FloatStepRun::take(stagePos, holdStep, limit);
        if (run > 0) {
            previousValue = kHoldLevel;
            gain = kHoldLevel * span + floor;
        }
        return run;
    }
    // Release: the frames up to the next evaluation of the curve slide between its last two
    // points; the value is the one of the run's last frame.
    if (stage == kStageRelease && curveSubStep < kCurveInterval) {
        const std::int64_t run =
            Vudarar::Dsp::FloatStepRun::take(stagePos, releaseStep, std::min<std::int64_t>(limit, kCurveInterval - curveSubStep));
        if (run > 0) {
            // After the frame that evaluated the curve the sub-step is 1; a run of 19 then ends at
            // s = 19/20 and leaves 20, so the next frame evaluates again.
            const float s = static_cast<float>(curveSubStep + static_cast<int>(run) - 1) * kCurveSubStep;
            curveSubStep += static_cast<int>(run);
            const float x = (1.0f - s) * curvePrevious + s * curveCurrent;
            previousValue = x;
            gain = x * span + floor;
        }
        return run;
    }
    return 0;
}

// Does for a silent block what process does for an audible one, without reading or writing
// samples. Countdown, stage and clock all move by numFrames.
void Pumper::advanceSilent(std::int64_t numFrames)
{
    if (!prepared)
        return;
    const double beatsPerSample = streamInfo != nullptr ? streamInfo->beatsPerSample : 1.0 / samplesPerBeat;
    clock.beginCall(streamInfo);
    std::int64_t i = 0;
    while (i < numFrames) {
        // At rest until the next trigger: the envelope stays at 1, the gain at its top.
        if (stage == kStageIdle && stagePos < 1.0f && countdown > 1) {
            // Stopping one frame short of the countdown leaves the trigger itself to step, which
            // recounts from the exact frame.
            const std::int64_t run = std::min(numFrames - i, countdown - 1);
            previousValue = 1.0f;
            gain = span + floor;
            countdown -= run;
            if (sinceTrigger < kSinceCeiling)
                sinceTrigger = static_cast<std::int32_t>(std::min<std::int64_t>(sinceTrigger + run, kSinceCeiling));
            i += run;
            continue;
        }
        const std::int64_t run = countdown > 1 ? takeRun(std::min(numFrames - i, countdown - 1)) : 0;
        if (run > 0) {
            countdown -= run;
            if (sinceTrigger < kSinceCeiling)
                sinceTrigger = static_cast<std::int32_t>(std::min<std::int64_t>(sinceTrigger + run, kSinceCeiling));
            i += run;
            continue;
        }
        // Frames that cannot be skipped go through the same step as audible ones.
        step(i, beatsPerSample);
        ++i;
    }
    elapsed += static_cast<float>(numFrames) / rate;
    clock.endCall(streamInfo, std::max<std::int64_t>(numFrames, 0), beatsPerSample);
}

} // namespace Ysk::Z5M
