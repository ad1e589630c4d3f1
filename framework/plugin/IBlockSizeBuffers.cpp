/*
 * Keeps all channels in one zeroed block and points each channel at its own aligned stretch.
 */
#include "framework/plugin/IBlockSizeBuffers.h"

#include <algorithm>

namespace Vudarar {

IBlockSizeBuffers::IBlockSizeBuffers(int count, int size)
    : channels(static_cast<std::size_t>(std::max(count, 0)), nullptr), numChannels(std::max(count, 0)),
      lengths(static_cast<std::size_t>(std::max(count, 0)), 0u)
{
    // A size of 0 returns early, leaving the null pointers and zero lengths set above.
    setBlockSize(size);
}

int IBlockSizeBuffers::strideFor(int size)
{
    // Rounds up to a multiple of 16: 100 gives 112.
    return (size + kChannelAlignment - 1) / kChannelAlignment * kChannelAlignment;
}

void IBlockSizeBuffers::setBlockSize(int size)
{
    size = std::max(size, 0);
    if (size == blockSize)
        return;
    const int stride = strideFor(size);
    storage.assign(static_cast<std::size_t>(numChannels) * static_cast<std::size_t>(stride), 0.0f);
    blockSize = size;
    // Reallocation can move the storage, so channel pointers fetched before a resize are no longer
    // valid.
    for (int c = 0; c < numChannels; ++c) {
        channels[static_cast<std::size_t>(c)] = size > 0 ? storage.data() + static_cast<std::size_t>(c) * stride : nullptr;
        lengths[static_cast<std::size_t>(c)] = static_cast<std::uint32_t>(size);
    }
}

} // namespace Vudarar
