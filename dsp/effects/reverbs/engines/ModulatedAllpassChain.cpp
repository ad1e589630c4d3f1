/*
 * Sizes and empties the six-stage storage and keeps the taps short enough for modulated reads. A
 * tap plus the modulation offset has to stay within one line, because run() wraps a read index by
 * a single subtraction.
 */
#include "dsp/effects/reverbs/engines/ModulatedAllpassChain.h"

#include <algorithm>
#include <iterator>

namespace Ysk::Z5M {

namespace {
constexpr int kMinChainLength = 2;
}

void ModulatedAllpassChain::setLength(int newLength, int newHeadroom)
{
    lineLength = std::max(newLength, kMinChainLength);
    wrap = lineLength - 1;
    headroom = std::clamp(newHeadroom, 0, wrap - 1);
    stride = static_cast<std::ptrdiff_t>(lineLength) + 1;
    const std::int64_t wanted = static_cast<std::int64_t>(stride) * kStages;
    if (wanted != allocated || lines == nullptr) {
        lines.reset(new float[static_cast<std::size_t>(wanted)]);
        allocated = wanted;
    }
    // Taps survive a resize, so those set for a longer line are pulled in here.
    for (int s = 0; s < kStages; ++s)
        taps[s] = std::min(taps[s], std::max(1, wrap - headroom));
    clear();
}

void ModulatedAllpassChain::clear()
{
    if (lines != nullptr)
        std::fill(lines.get(), lines.get() + allocated, 0.0f);
    std::fill(std::begin(stageOutput), std::end(stageOutput), 0.0f);
    writeIndex = 0;
}

int ModulatedAllpassChain::setTap(int stage, float samples)
{
    const int upper = std::max(1, wrap - headroom);
    // Compared in floating point first, so that a huge value cannot overflow the conversion.
    const float wanted = samples > 0.0f ? samples : 0.0f;
    // With length 1000 and headroom 100 the upper limit is 899: 250.7 samples store 251, and 5000
    // stores 899.
    taps[stage] = wanted + 1.0f >= static_cast<float>(upper) ? upper : static_cast<int>(wanted) + 1;
    return taps[stage];
}

} // namespace Ysk::Z5M
