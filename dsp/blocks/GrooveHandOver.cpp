/*
 * Validates a groove block on one side and puts the newest published groove into use on the other,
 * keeping the bar length with the reading side.
 */
#include "dsp/blocks/GrooveHandOver.h"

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

bool GrooveHandOver::offer(const void* block, std::int64_t sizeInBytes) noexcept
{
    if (block == nullptr || sizeInBytes < static_cast<std::int64_t>(GrooveOffset::kBlockBytes))
        return false;
    float offsets[GrooveOffset::kSteps];
    std::memcpy(offsets, block, GrooveOffset::kBlockBytes);
    // Checking every offset before the spare is touched means a refused block changes nothing.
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
    // The adopted copy may carry an older length, so the current one is applied again.
    grooves.current().setLengthInBeats(lengthInBeats);
    return true;
}

void GrooveHandOver::setLengthInBeats(double beats) noexcept
{
    lengthInBeats = beats;
    grooves.current().setLengthInBeats(beats);
}

} // namespace Ysk::Z5M
