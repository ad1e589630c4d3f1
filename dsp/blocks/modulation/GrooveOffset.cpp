#include "dsp/blocks/modulation/GrooveOffset.h"

#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>

namespace Ysk::Z5M {

void GrooveOffset::setLengthInBeats(double beats)
{
    const double steps = beats * kStepsPerBeat + kStepRounding;
    if (!(steps > 0.0)) {
        stepCount = 0;
        return;
    }
    stepCount = steps >= static_cast<double>(std::numeric_limits<std::int32_t>::max())
                    ? std::numeric_limits<std::int32_t>::max()
                    : static_cast<std::int32_t>(steps);
}

void GrooveOffset::setOffsets(const float* block, std::size_t sizeInBytes)
{
    if (block == nullptr || sizeInBytes < kBlockBytes)
        return;
    std::memcpy(offsets, block, kBlockBytes);
    offsets[kSteps] = offsets[0];
}

double GrooveOffset::getOffsetAt(double positionInBeats) const
{
    const double x = positionInBeats * kStepsPerBeat;
    // Positions that are not finite, or whose step count leaves the 32-bit range, fall back to step 0.
    constexpr double kLimit = static_cast<double>(std::numeric_limits<std::int32_t>::max());
    if (!std::isfinite(x) || x >= kLimit || x <= -kLimit)
        return offsets[0];
    const auto i = static_cast<std::int32_t>(x);
    const double frac = x - static_cast<double>(static_cast<float>(i));
    // A bar shorter than one step (step count 0 or less) is read as one step per cycle.
    const std::int32_t steps = stepCount >= 1 ? stepCount : 1;
    const int k = static_cast<int>((i % steps) & (kSteps - 1));
    return offsets[k] + (offsets[k + 1] - offsets[k]) * frac;
}

} // namespace Ysk::Z5M
