#include "dsp/blocks/SamplePlayback.h"

#include <cmath>
#include <cstring>

namespace Ysk::Z5M {

float SamplePlayback::rateRatio() const
{
    if (item == nullptr || !(outputRate > 0.0f) || !(item->sampleRate > 0.0f))
        return 1.0f;
    return item->sampleRate / outputRate;
}

int SamplePlayback::start(Sample* newItem, float semitones, float factor)
{
    if (ownsContent != 0) {
        if (newItem != nullptr)
            newItem->retain();
        if (item != nullptr)
            item->release();
    }
    item = newItem;
    position = -1;
    fraction = 1.0f;
    previousLeft = currentLeft = previousRight = currentRight = 0.0f;
    if (item == nullptr) {
        end = 0;
        inverseEnd = 1.0f;
        rate = step = 0.0f;
        return 0;
    }
    const bool looped = item->loopLength > 0;
    end = looped ? item->loopEnd : item->numFrames;
    inverseEnd = end > 0 ? 1.0f / static_cast<float>(end) : 1.0f;
    setPitch(semitones, factor);

    const bool stereo = item->numChannels == 2;
    const bool known = item->bits == kShortBits || item->bits == kFloatBits;
    const std::size_t firstFrameBytes = static_cast<std::size_t>(item->bits / 8) * (stereo ? 2u : 1u);
    // An empty item, or one whose data is shorter than a frame, reads nothing.
    if (!known || item->numFrames <= 0 || item->data == nullptr || item->size < firstFrameBytes)
        return known ? 1 : 0;
    if (item->bits == kShortBits) {
        std::int16_t first[2] = {};
        std::memcpy(first, item->data, sizeof(std::int16_t) * (stereo ? 2 : 1));
        previousLeft = currentLeft = static_cast<float>(first[0]) * kShortScale;
        if (stereo)
            previousRight = currentRight = static_cast<float>(first[1]) * kShortScale;
        return 1;
    }
    if (item->bits == kFloatBits) {
        float first[2] = {};
        std::memcpy(first, item->data, sizeof(float) * (stereo ? 2 : 1));
        previousLeft = currentLeft = first[0];
        if (stereo)
            previousRight = currentRight = first[1];
        return 1;
    }
    return 0;
}

void SamplePlayback::setPitch(float semitones, float factor)
{
    rate = std::exp(semitones * kSemitoneLog) * rateRatio() * factor;
    step = rate * rateScale;
}

void SamplePlayback::setLoop(bool loop)
{
    if (item == nullptr || !loop)
        loopLength = 0;
    else
        loopLength = item->loopLength > 0 ? item->loopLength : end;
}

bool SamplePlayback::wrap()
{
    if (loopLength == 0) {
        position = 0;
        step = 0.0f;
        fraction = 0.0f;
        previousLeft = currentLeft = previousRight = currentRight = 0.0f;
        return false;
    }
    position -= loopLength;
    return true;
}

void SamplePlayback::stop()
{
    if (ownsContent != 0 && item != nullptr) {
        item->release();
        item = nullptr;
    }
    rate = 0.0f;
    step = 0.0f;
}

} // namespace Ysk::Z5M
