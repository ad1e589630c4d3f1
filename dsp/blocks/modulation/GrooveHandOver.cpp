/*
 * Checks a groove block on the editing side, publishes it as a whole snapshot and lets the audio
 * side adopt it at a moment it chooses, with its own bar length reapplied.
 */
#include "dsp/blocks/modulation/GrooveHandOver.h"

#include <cmath>
#include <cstring>

namespace Ysk::Z5M {

namespace {

GrooveOffset grooveOfLength(double beats)
{
    GrooveOffset groove;
    groove.setLengthInBeats(beats);
    return groove;
}

} // namespace

GrooveHandOver::GrooveHandOver() : grooves(grooveOfLength(lengthInBeats)) {}

bool GrooveHandOver::offerFrom(vqDSP_Parent* parent, std::uint32_t id) noexcept
{
    if (parent == nullptr)
        return false;
    std::int64_t size = 0;
    const void* block = parent->getData(id, &size);
    return block != nullptr && offer(block, size);
}

bool GrooveHandOver::offer(const void* block, std::int64_t sizeInBytes) noexcept
{
    if (block == nullptr || sizeInBytes < static_cast<std::int64_t>(GrooveOffset::kBlockBytes))
        return false;
    // The values are checked in a local copy, so a refused block never touches the spare snapshot.
    float offsets[GrooveOffset::kSteps];
    std::memcpy(offsets, block, GrooveOffset::kBlockBytes);
    for (const float offset : offsets)
        if (!std::isfinite(offset))
            return false;
    grooves.spare().setOffsets(offsets, GrooveOffset::kBlockBytes);
    grooves.publish();
    return true;
}

bool GrooveHandOver::adopt() noexcept
{
    if (!grooves.adopt())
        return false;
    // offer writes only the offsets, so the adopted copy may still carry an older bar length.
    grooves.current().setLengthInBeats(lengthInBeats);
    return true;
}

void GrooveHandOver::setLengthInBeats(double beats) noexcept
{
    lengthInBeats = beats;
    grooves.current().setLengthInBeats(beats);
}

} // namespace Ysk::Z5M
