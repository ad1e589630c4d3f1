#include "dsp/blocks/GrooveHandOver.h"

#include <cmath>
#include <cstring>

namespace Ysk::Z5M {

GrooveHandOver::GrooveHandOver()
{
    for (GrooveOffset& copy : copies)
        copy.setLengthInBeats(lengthInBeats);
}

bool GrooveHandOver::offer(const void* block, std::int64_t sizeInBytes) noexcept
{
    if (block == nullptr || sizeInBytes < static_cast<std::int64_t>(GrooveOffset::kBlockBytes))
        return false;
    float offsets[GrooveOffset::kSteps];
    std::memcpy(offsets, block, GrooveOffset::kBlockBytes);
    for (const float offset : offsets)
        if (!std::isfinite(offset))
            return false;
    copies[writeIndex].setOffsets(offsets, GrooveOffset::kBlockBytes);
    const std::uint32_t previous =
        published.exchange(static_cast<std::uint32_t>(writeIndex) | kFreshBit, std::memory_order_acq_rel);
    writeIndex = static_cast<int>(previous & kIndexMask);
    return true;
}

bool GrooveHandOver::adopt() noexcept
{
    if ((published.load(std::memory_order_relaxed) & kFreshBit) == 0)
        return false;
    const std::uint32_t previous =
        published.exchange(static_cast<std::uint32_t>(readIndex), std::memory_order_acq_rel);
    readIndex = static_cast<int>(previous & kIndexMask);
    copies[readIndex].setLengthInBeats(lengthInBeats);
    return true;
}

void GrooveHandOver::setLengthInBeats(double beats) noexcept
{
    lengthInBeats = beats;
    copies[readIndex].setLengthInBeats(beats);
}

} // namespace Ysk::Z5M
