/*
 * Plays a note from frames already decoded in memory. `start` turns the source's play range,
 * direction and loop into the cursor's setup, so the source must be filled in before it runs. Each
 * `render` hands the current increment to the cursor, which goes straight to the outputs or,
 * during a fade, through the host's scratch pair. `stop` parks the sample reference and closes the
 * source.
 */
#include "engine/modules/sampler/voice/SamplerVoiceMemoryMode.h"

#include "engine/modules/sampler/files/InMemorySampleData.h"
#include "engine/modules/sampler/streaming/SampleDataSource.h"
#include "engine/modules/sampler/voice/SamplerVoiceHost.h"

#include <algorithm>

namespace Vor {

namespace {
constexpr std::uint32_t kStereoChannels = 2;
}

SamplerVoiceMemoryMode::SamplerVoiceMemoryMode(SamplerVoiceHost* host)
    : SamplerVoice(host), memorySource(std::make_unique<InMemoryDataSource>())
{
    dataSource = memorySource.get();
}

SamplerVoiceMemoryMode::~SamplerVoiceMemoryMode() = default;

void SamplerVoiceMemoryMode::start(SamplerVoiceOwner* newOwner, float note)
{
    SamplerVoice::start(newOwner, note);
    const std::shared_ptr<InMemorySampleData>& data = memorySource->getData();
    // The cursor gets a single sample pointer, so separate channel planes are accepted for mono
    // only. Unusable data leaves zero frames and a null pointer.
    const bool usable = data != nullptr && data->isReady() && !(data->isPlanar() && data->getNumChannels() > 1);
    const auto held = usable ? static_cast<std::int64_t>(data->getNumFrames()) : 0;
    // The buffer's own length bounds what the source may claim.
    const std::int64_t endFrame = std::min<std::int64_t>(static_cast<std::int64_t>(memorySource->endFrame), held);
    const auto offset = static_cast<std::int64_t>(startOffsetFrames());
    const std::int64_t first = static_cast<std::int64_t>(memorySource->startFrame) + offset;
    // With start frame 100, offset 50 and end frame 1000, `first` is 150 and `last` 999: forward
    // play starts at 150, reverse play runs from 999 down to 150. An offset that passes the end
    // starts forward play at 999.
    const std::int64_t last = std::max<std::int64_t>(endFrame - 1, 0);

    cursor.setSample(usable ? data->getSamples().data() : nullptr, endFrame,
                     usable && data->getNumChannels() == kStereoChannels, memorySource->reverse);
    cursor.increment = increment;
    // Reverse play runs from the last frame down to the play range's start plus the offset.
    if (memorySource->reverse)
        cursor.setStart(static_cast<double>(last), static_cast<double>(std::min(first, last)));
    else
        cursor.setStart(static_cast<double>(first < endFrame ? first : last), 0.0);
    position = cursor.position;
    // Cleared only now, because `first` above was computed from it.
    memorySource->startFrame = 0;
    // Equal loop points mean no loop.
    if (memorySource->loopStart != memorySource->loopEnd)
        cursor.setLoop(memorySource->loopStart, memorySource->loopEnd, memorySource->crossfadeLength,
                       memorySource->crossfadeShape);
}

bool SamplerVoiceMemoryMode::render(float* const outputs[2], int offset, int frames)
{
    // Read before the cursor moves, so `position` holds where this block began.
    position = cursor.position;
    cursor.increment = increment;
    float* left = outputs[0] + offset;
    float* right = outputs[1] + offset;
    if (frames <= 0)
        return true;
    if (fadeStep == 0.0f)
        return cursor.render(left, right, frames, gainLeft, gainRight, false);
    float* const* scratch = host->getScratch();
    if (!cursor.render(scratch[0], scratch[1], frames, gainLeft, gainRight, true))
        return false;
    return mixWithFade(scratch[0], scratch[1], left, right, frames);
}

bool SamplerVoiceMemoryMode::stop(bool force)
{
    // Parked before the close, while the source still gives access to the reference.
    park(memorySource->getData());
    memorySource->close();
    return SamplerVoice::stop(force);
}

} // namespace Vor
