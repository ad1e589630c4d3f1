#pragma once
// Splits a block into pieces of at most the prepared block size, so that a module whose ramps
// and crossfades are computed per block renders a longer block exactly as it renders the same
// samples in prepared-size blocks. Called inside process on the audio thread.

#include <algorithm>
#include <cstdint>

namespace Ysk::Z5M {

// Calls piece(frames, offset) for consecutive pieces covering numFrames frames from offset;
// a preparedBlock of 0 or less leaves the block whole.
template <typename Piece>
void forEachPreparedChunk(std::int64_t numFrames, std::int64_t offset, std::int64_t preparedBlock, Piece piece)
{
    const std::int64_t chunk = preparedBlock > 0 ? preparedBlock : std::max<std::int64_t>(numFrames, 1);
    for (std::int64_t done = 0; done < numFrames; done += chunk)
        piece(std::min(chunk, numFrames - done), offset + done);
}

} // namespace Ysk::Z5M
