/*
 * Writes an envelope as a run of stages, each a ramp from 0 to 1 that is bent by a curve and
 * mapped to a level by scale and offset. trigger and release choose the stage, enterStage sets up
 * its ramp, and render counts remaining down and calls nextStage once it falls below zero. The
 * last written level is kept between blocks because a release starts from it. Until trigger has
 * run, render writes zeros.
 */
#include "dsp/instruments/obsynth/SegmentEnvelope.h"

#include <algorithm>
#include <cmath>

namespace Ysk::Z5M {

namespace SegmentEnvelopeHelpers {

// Multiplies in double to keep whole samples exact for long times, then drops the fraction: 0.5 s
// at factor 1 and rate 96000 gives 48000, and less than one sample gives 0.
std::int64_t samplesFor(float seconds, float factor, float rate)
{
    const double samples = static_cast<double>(seconds) * factor * rate;
    // A time that is no number, or negative, counts as none; huge ones stop at the sustain bound.
    if (!(samples > 0.0))
        return 0;
    return static_cast<std::int64_t>(std::min(samples, static_cast<double>(SegmentEnvelope::kSustainLength)));
}

} // namespace SegmentEnvelopeHelpers

void SegmentEnvelope::enterStage(std::uint32_t next)
{
    stage = next;
    std::int64_t length = lengths[next];
    switch (next) {
    case kDelay:
        scale = 0.0f;
        offset = 0.0f;
        break;
    case kAttack:
        scale = 1.0f;
        offset = 0.0f;
        break;
    case kDecay:
        scale = sustain - 1.0f;
        offset = 1.0f;
        break;
    case kSustain:
        scale = 0.0f;
        offset = sustain;
        position = 0.0f;
        remaining = kSustainLength;
        increment = kSustainIncrement;
        // Leaves before the length test below: the stored sustain length is 0 and would end the
        // stage after one sample.
        return;
    default:
        // Falls from the last written level to 0, so a release in mid-attack at 0.4 starts at 0.4.
        scale = -lastLevel;
        offset = lastLevel;
        break;
    }
    if (length <= 0) {
        position = 1.0f;
        increment = 0.0f;
        remaining = 0;
    } else {
        position = 0.0f;
        remaining = length;
        increment = 1.0f / static_cast<float>(length);
    }
}

void SegmentEnvelope::setParameters(const Record& record, float rate)
{
    using namespace SegmentEnvelopeHelpers;
    std::int64_t fresh[kStages] = {
        samplesFor(record.delay, record.timeFactor, rate),
        samplesFor(record.attack, record.timeFactor, rate),
        samplesFor(record.decay, record.timeFactor, rate),
        0,
        samplesFor(record.release, record.timeFactor, rate),
    };
    if (!finished && stage != kSustain && fresh[stage] != lengths[stage]) {
        // Keeps the samples already played: with 40 of 100 left and a new length of 200, 140
        // remain and the increment becomes 0.4 / 140, so the next ramp value is still 0.6. A new
        // length already passed leaves one sample.
        remaining = std::max<std::int64_t>(1, remaining - lengths[stage] + fresh[stage]);
        increment = (target - position) / static_cast<float>(remaining);
    }
    std::copy(std::begin(fresh), std::end(fresh), std::begin(lengths));
    sustain = std::clamp(record.sustain, 0.0f, 1.0f);
    if (stage == kSustain)
        offset = sustain;
    else if (stage == kDecay)
        scale = sustain - 1.0f;
    mode = record.mode;
}

void SegmentEnvelope::trigger(const Record& record, float rate)
{
    finished = 0;
    stage = kAttack; // so that setParameters does not bend a stage of the last note
    remaining = 0;
    position = 1.0f;
    setParameters(record, rate);
    gate = 1;
    lastLevel = 0.0f;
    enterStage(lengths[kDelay] != 0 ? kDelay : kAttack);
}

void SegmentEnvelope::release()
{
    if (mode == kOneShot)
        return;
    releaseOver(lengths[kRelease] > 0 ? lengths[kRelease] : 0);
}

void SegmentEnvelope::releaseOver(std::int64_t samples)
{
    gate = 0;
    if (finished)
        return;
    // enterStage reads its length from the array, so the override is swapped in and then put back;
    // setParameters with unchanged times then leaves the shorter release running.
    const std::int64_t stored = lengths[kRelease];
    lengths[kRelease] = samples > 0 ? samples : stored;
    enterStage(kRelease);
    lengths[kRelease] = stored;
}

void SegmentEnvelope::nextStage()
{
    switch (stage) {
    case kDelay:
        enterStage(kAttack);
        break;
    case kAttack:
        enterStage(kDecay);
        break;
    case kDecay:
        enterStage(mode == kDadsr ? kSustain : kRelease);
        break;
    case kSustain:
        enterStage(kSustain);
        break;
    default:
        if (mode == kLoop && gate != 0) {
            lastLevel = 0.0f;
            enterStage(lengths[kDelay] != 0 ? kDelay : kAttack);
        } else {
            finished = 1;
        }
        break;
    }
}

void SegmentEnvelope::render(float* out, std::int64_t n)
{
    std::int64_t done = 0;
    if (finished) {
        std::fill(out, out + n, 0.0f);
        lastLevel = 0.0f;
        return;
    }
    while (done < n) {
        // The ramp includes both ends, so a length of 4 writes 5 samples and an empty stage writes
        // one, at its end level.
        const std::int64_t count = std::min(n - done, remaining + 1);
        const std::uint32_t shape = model;
        float level = lastLevel;
        for (std::int64_t i = 0; i < count; ++i) {
            const float p = target - static_cast<float>(remaining) * increment;
            level = scale * curve(shape, p) + offset;
            out[done + i] = level;
            --remaining;
        }
        // Must be stored before nextStage, which may enter a release that starts from it.
        lastLevel = level;
        done += count;
        position = target - static_cast<float>(remaining) * increment;
        if (remaining < 0) {
            nextStage();
            if (finished) {
                std::fill(out + done, out + n, 0.0f);
                lastLevel = 0.0f;
                return;
            }
        }
    }
}

} // namespace Ysk::Z5M
