/*
 * Opens an impulse sample from an expansion and splits its interleaved frames into left and right
 * buffers; open() has to succeed before the other calls are useful.
 */
#include "engine/modules/effects/convolver/ContentImpulseSource.h"

#include "engine/modules/sampler/SamplerLog.h"

#include <algorithm>
#include <vector>

namespace Vor {

bool ContentImpulseSource::open(const std::string& path)
{
    if (expansion == nullptr)
        return false;
    if (!source.open(expansion, path) || !source.openStream()) {
        logSampleProblem("impulse %s cannot be opened", path.c_str());
        return false;
    }
    return true;
}

std::uint64_t ContentImpulseSource::getNumFrames() const
{
    const std::int64_t frames = source.getNumFrames();
    // A negative count would turn into a huge unsigned number.
    return frames > 0 ? static_cast<std::uint64_t>(frames) : 0;
}

// Works in chunks: 10000 frames are requested as 4096, 4096 and 1808. A short chunk ends the loop,
// leaving the rest of the buffers unwritten.
std::uint64_t ContentImpulseSource::read(float* left, float* right, std::uint64_t frames)
{
    const std::uint32_t channels = std::max<std::uint32_t>(source.getNumChannels(), 1);
    std::vector<float> chunk(static_cast<std::size_t>(kChunkFrames) * channels);
    std::uint64_t done = 0;
    while (done < frames) {
        const auto want = static_cast<std::uint32_t>(std::min<std::uint64_t>(kChunkFrames, frames - done));
        const std::uint64_t got = std::min<std::uint64_t>(source.readFrames(chunk.data(), want), want);
        for (std::uint64_t f = 0; f < got; ++f) {
            left[done + f] = chunk[f * channels];
            // Mono is copied to both sides; channels past the second are dropped.
            if (right != nullptr)
                right[done + f] = channels > 1 ? chunk[f * channels + 1] : chunk[f * channels];
        }
        done += got;
        if (got < want)
            break;
    }
    return done;
}

} // namespace Vor
