#pragma once
// A chunk parser that records every chunk it is handed, and a runner that parses
// one file image in memory mode and in streaming mode and keeps both walks, for
// the audio-file parser tests. Test threads only.

#include "dsp/content/ChunkParser.h"
#include "tests/support/MemoryZ5File.h"

#include <string>
#include <tuple>
#include <vector>

namespace Felu::Test {

struct SeenChunk {
    std::string container;
    std::string id;
    int size;
    int dataPosition;
    bool operator==(const SeenChunk& other) const
    {
        return std::tie(container, id, size, dataPosition)
            == std::tie(other.container, other.id, other.size, other.dataPosition);
    }
};

inline std::string chunkName(Ysk::Z5M::ChunkId id)
{
    std::string name;
    for (int shift = 24; shift >= 0; shift -= 8)
        name.push_back(static_cast<char>((id >> shift) & 0xFF));
    return name;
}

class ChunkWalkRecorder : public Ysk::Z5M::ChunkParser {
public:
    bool onChunk(Ysk::Z5M::ChunkId container, Ysk::Z5M::ChunkId chunk, int size, int dataPosition) override
    {
        seen.push_back({ chunkName(container), chunkName(chunk), size, dataPosition });
        return ChunkParser::onChunk(container, chunk, size, dataPosition);
    }
    // Exposes the guarded read for direct bound checks.
    std::uint8_t* read(int size, bool ownedCopy, int at) { return readBytes(size, ownedCopy, at); }

    std::vector<SeenChunk> seen;
};

struct ChunkWalk {
    bool result = false;
    std::string error;
    std::vector<SeenChunk> chunks;
    std::vector<MemoryZ5File::Read> reads;
};

// Memory mode limit for the both-modes runs: 5 MiB, as the content cache uses.
constexpr int kMemoryModeLimitMB = 5;

inline ChunkWalk walkImage(const std::string& image, int wholeFileLimitMB, int length = 0)
{
    MemoryZ5File file(image);
    ChunkWalkRecorder parser;
    ChunkWalk walk;
    walk.result = parser.parse(&file, wholeFileLimitMB, length);
    walk.error = parser.errorText();
    walk.chunks = parser.seen;
    walk.reads = file.reads();
    return walk;
}

} // namespace Felu::Test
