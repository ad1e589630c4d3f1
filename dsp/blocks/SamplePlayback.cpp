/*
 * Reads a sample at any pitch by linear interpolation between two neighbouring frames. start fixes
 * the readable end, the loop and the pitch; each readFrame adds the step to the fraction and, when
 * that reaches 1, moves the position and refreshes the frame pair. Ownership and output rate must
 * be set before start, which uses both.
 */
#include "dsp/blocks/SamplePlayback.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace Ysk::Z5M {

float SamplePlayback::rateRatio() const
{
    // The negated comparisons also catch NaN; without usable rates the ratio is 1. A 48000 Hz
    // sample at a 44100 Hz output gives about 1.088.
    if (item == nullptr || !(outputRate > 0.0f) || !(item->sampleRate > 0.0f))
        return 1.0f;
    return item->sampleRate / outputRate;
}

int SamplePlayback::start(Sample* newItem, float semitones, float factor)
{
    if (ownsContent != 0) {
        // The new item is retained before the old one is released, so restarting the same sample
        // cannot drop its last reference in between.
        if (newItem != nullptr)
            newItem->retain();
        if (item != nullptr)
            item->release();
    }
    item = newItem;
    position = -1;
    fraction = 1.0f;
    previousLeft = currentLeft = previousRight = currentRight = 0.0f;
    // Stays 0 until the data has proved readable, which makes readFrame answer silence.
    readStride = 0;
    readBits = 0;
    if (item == nullptr) {
        end = 0;
        loopLength = 0;
        inverseEnd = 1.0f;
        rate = step = 0.0f;
        return 0;
    }
    const bool known = item->bits == kShortBits || item->bits == kFloatBits;
    const bool looped = item->loopLength > 0;
    const std::int64_t wanted = looped ? item->loopEnd : item->numFrames;
    // Only whole frames inside the data are ever read, whatever the header claims.
    std::int64_t held = 0;
    if (known && item->data != nullptr && item->numChannels > 0) {
        const std::int64_t frameBytes = static_cast<std::int64_t>(item->bits / 8) * item->numChannels;
        // Rounds down to whole frames: 1002 bytes of 16-bit stereo, 4 bytes a frame, hold 250.
        held = static_cast<std::int64_t>(item->size) / frameBytes;
    }
    end = static_cast<std::int32_t>(std::clamp<std::int64_t>(wanted, 0, held));
    // A looping cursor loops the new sample by its own loop, held to the new end.
    setLooping(loopLength > 0);
    inverseEnd = end > 0 ? 1.0f / static_cast<float>(end) : 1.0f;
    setPitch(semitones, factor);
    if (!known)
        return 0;
    if (end > 0) {
        readStride = item->numChannels;
        readBits = item->bits;
        // Both frames of the pair start as frame 0, so the first read gives frame 0 exactly,
        // whatever its fraction.
        loadFrame(0, &currentLeft, &currentRight);
        previousLeft = currentLeft;
        previousRight = currentRight;
    }
    return 1;
}

void SamplePlayback::loadFrame(std::int32_t frame, float* left, float* right) const
{
    // Counts values, not bytes, since the data pointer is cast to the value type before it is
    // added. Only a stride of 2 fills the right side; otherwise the first channel alone is read.
    const std::size_t at = static_cast<std::size_t>(frame) * static_cast<std::size_t>(readStride);
    const bool stereo = readStride == 2;
    if (readBits == kShortBits) {
        std::int16_t values[2] = {};
        std::memcpy(values, static_cast<const std::int16_t*>(item->data) + at,
            sizeof(std::int16_t) * (stereo ? 2u : 1u));
        *left = static_cast<float>(values[0]) * kShortScale;
        if (stereo)
            *right = static_cast<float>(values[1]) * kShortScale;
        return;
    }
    float values[2] = {};
    std::memcpy(values, static_cast<const float*>(item->data) + at, sizeof(float) * (stereo ? 2u : 1u));
    *left = values[0];
    if (stereo)
        *right = values[1];
}

// Needs a loop when the target reaches the end, which readFrame ensures. With end 100, loop length
// 40 and position 98, 5 frames on is 103, 3 past the end, so frame 63.
std::int32_t SamplePlayback::advanced(double frames) const
{
    const double target = static_cast<double>(position) + frames;
    if (target < static_cast<double>(end))
        return static_cast<std::int32_t>(target);
    // Past the end of a loop: back into it by whole loop lengths at once.
    const double into = std::fmod(target - static_cast<double>(end), static_cast<double>(loopLength));
    return end - loopLength + static_cast<std::int32_t>(into);
}

bool SamplePlayback::readFrame(float* left, float* right)
{
    if (!std::isfinite(step) || step < 0.0f) {
        halt();
        *left = *right = 0.0f;
        return false;
    }
    // An owning stop drops the item but leaves readStride set, so both are tested.
    if (item == nullptr || readStride == 0) {
        *left = *right = 0.0f;
        return false;
    }
    fraction += step;
    bool playing = true;
    if (fraction >= 1.0f) {
        // A step above 1 can cross several frames: fraction 0.5 plus step 2.7 is 3.2, so the
        // position moves 3 and 0.2 remains.
        const float whole = std::floor(fraction);
        fraction -= whole;
        const double frames = static_cast<double>(whole);
        if (static_cast<double>(position) + frames >= static_cast<double>(end) && loopLength == 0) {
            playing = wrap();
        } else {
            if (frames >= 2.0) {
                // After a jump of two or more the old current frame is no longer the neighbour, so
                // the frame just before the new position is loaded.
                loadFrame(advanced(frames - 1.0), &previousLeft, &previousRight);
            } else {
                previousLeft = currentLeft;
                previousRight = currentRight;
            }
            position = advanced(frames);
            loadFrame(position, &currentLeft, &currentRight);
        }
    }
    *left = previousLeft + (currentLeft - previousLeft) * fraction;
    *right = readStride == 2 ? previousRight + (currentRight - previousRight) * fraction : *left;
    return playing;
}

void SamplePlayback::setPitch(float semitones, float factor)
{
    // An octave up, 12 semitones, doubles the rate. It is kept apart from rateScale so that
    // setRateScale can recompute the step alone.
    rate = std::exp(semitones * kSemitoneLog) * rateRatio() * factor;
    step = rate * rateScale;
}

void SamplePlayback::setLooping(bool loop)
{
    if (item == nullptr || !loop)
        loopLength = 0;
    else
        loopLength = item->loopLength > 0 ? std::min(item->loopLength, end) : end;
}

bool SamplePlayback::wrap()
{
    if (loopLength == 0) {
        halt();
        return false;
    }
    position -= loopLength;
    return true;
}

void SamplePlayback::halt()
{
    position = 0;
    step = 0.0f;
    fraction = 0.0f;
    previousLeft = currentLeft = previousRight = currentRight = 0.0f;
}

void SamplePlayback::stop()
{
    // Clearing the pointer keeps a second stop from releasing the same reference again.
    if (ownsContent != 0 && item != nullptr) {
        item->release();
        item = nullptr;
    }
    rate = 0.0f;
    step = 0.0f;
}

} // namespace Ysk::Z5M
