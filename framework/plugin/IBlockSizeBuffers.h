#pragma once
// Per-channel float scratch buffers sized to the block size, one allocation for
// all channels. Resized on the UI thread (under the block mutex); used by the audio thread.

#include <cstdint>
#include <vector>

namespace Vudarar {

class IBlockSizeBuffers {
public:
    // Channel starts are rounded up to this many floats.
    static constexpr int kChannelAlignment = 16;

    IBlockSizeBuffers(int numChannels, int blockSize);
    virtual ~IBlockSizeBuffers() = default;

    IBlockSizeBuffers(const IBlockSizeBuffers&) = delete;
    IBlockSizeBuffers& operator=(const IBlockSizeBuffers&) = delete;

    // Same size: nothing. Otherwise every channel holds `size` zeroed samples
    // (a negative size counts as 0; size 0 leaves null channels).
    void setBlockSize(int size);

    float** getChannels() { return channels.data(); }
    float* getChannel(int channel) const { return channels[static_cast<std::size_t>(channel)]; }
    int getNumChannels() const { return numChannels; }
    int getBlockSize() const { return blockSize; }
    std::uint32_t getLength(int channel) const { return lengths[static_cast<std::size_t>(channel)]; }
    // Floats between two channel starts.
    static int strideFor(int size);

protected:
    std::vector<float> storage;
    std::vector<float*> channels;
    int numChannels;
    int blockSize = 0;
    std::vector<std::uint32_t> lengths;
};

} // namespace Vudarar
