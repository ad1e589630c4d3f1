/*
 * Maps frame numbers onto the interleaved samples of a borrowed source and passes display and peak
 * mode calls through to it. The source must stay alive until setSource replaces it, since each
 * read goes to it directly.
 */
#include "framework/ui/SampleChannelProvider.h"

namespace Vudarar {

void SampleChannelProvider::setSource(SampleProvider* newSource, std::int32_t channels, std::int32_t interleave)
{
    source = newSource;
    numChannels = channels < 0 ? 0 : channels;
    // Negative counts are already 0 here, so the stride cannot be negative and its casts to size_t
    // hold.
    stride = interleave < numChannels ? numChannels : interleave;
    channel = 0;
}

std::size_t SampleChannelProvider::numFrames() const
{
    if (source == nullptr)
        return 0;
    // Stride 0 arises when there are neither channels nor an interleave; it must not reach the
    // division below.
    if (stride == 0)
        return 1;
    return source->getNumSamples() / static_cast<std::size_t>(stride);
}

std::size_t SampleChannelProvider::getNumSamples() const
{
    return numFrames() + extraSamples;
}

float SampleChannelProvider::getSample(std::size_t index) const
{
    if (source == nullptr || stride == 0 || index >= numFrames())
        return 0.0f;
    // With stride 2 and channel 1, frame 3 is source sample 1 + 2 x 3 = 7.
    return source->getSample(static_cast<std::size_t>(channel) + static_cast<std::size_t>(stride) * index);
}

void SampleChannelProvider::beginDisplay()
{
    if (source != nullptr)
        source->beginDisplay();
}

void SampleChannelProvider::endDisplay()
{
    if (source != nullptr)
        source->endDisplay();
}

void SampleChannelProvider::setChannel(std::int32_t newChannel)
{
    if (newChannel >= 0 && newChannel < numChannels)
        channel = newChannel;
}

void SampleChannelProvider::setPeakMode(std::int32_t mode)
{
    // The mode is kept here for the inherited getPeak and also passed on, because a source may
    // choose its samples by it, as a ring does.
    peakMode = mode;
    if (source != nullptr)
        source->setPeakMode(mode);
}

} // namespace Vudarar
