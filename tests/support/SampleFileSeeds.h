#pragma once
// The audio files the reader's mutation test and the fuzzer start from: one file per chunk
// kind the reader interprets (WAVE, AIFF, AIFC, CAF, Wave64), each complete with its format
// and data chunks. Generated, so no binary file is kept. Test threads and tools only.

#include "tests/support/AudioChunkImage.h"
#include "tests/support/SampleFileImages.h"

#include <string>
#include <vector>

namespace Felu::Test {

struct ChunkCase {
    AudioChunkImage::Kind kind;
    const char* form;
    const char* id;
    std::string payload;
};

// Every chunk the reader interprets, with a payload that fills each of its fields.
inline std::vector<ChunkCase> fullChunks()
{
    using Kind = AudioChunkImage::Kind;
    const std::string smpl(60, '\x01');
    const std::string acid = Bytes::le32(6) + Bytes::le32(60) + std::string(16, '\0') + Bytes::le32(0x42F00000u);
    const std::string inst = std::string("\x3C\x00\x00\x7F\x00\x7F\x00\x00", 8) + Bytes::be16(1) + Bytes::be16(1) + Bytes::be16(2);
    const std::string basc = std::string(4, '\0') + Bytes::be16(0) + Bytes::be16(8) + Bytes::be16(3) + std::string(4, '\0') + Bytes::be16(4);
    const std::string trns = std::string(74, '\0') + Bytes::be16(1) + std::string(4, '\0') + Bytes::be32(7);
    const std::string cafMark = Bytes::be32(0) + Bytes::be32(1) + std::string("slen") + Bytes::be(0x4024000000000000ull, 8) + std::string(16, '\0');
    const std::string vqek = std::string("StPi") + Bytes::le32(16) + std::string(16, '\x05');
    return {
        { Kind::Riff, "WAVE", "fmt ", ChunkData::waveFormat(1, 1, 44100, 16) },
        { Kind::Riff, "WAVE", "smpl", smpl },
        { Kind::Riff, "WAVE", "acid", acid },
        { Kind::Riff, "WAVE", "Vqek", vqek },
        { Kind::Form, "AIFF", "COMM", ChunkData::common(1, 4, 16, 44100) },
        { Kind::Form, "AIFC", "COMM", ChunkData::common(1, 4, 16, 44100, "NONE") },
        { Kind::Form, "AIFF", "INST", inst },
        { Kind::Form, "AIFF", "basc", basc },
        { Kind::Form, "AIFF", "trns", trns },
        { Kind::Form, "AIFF", "MARK", Bytes::be16(1) + Bytes::be16(1) + Bytes::be32(3) + std::string("\x01x", 2) },
        { Kind::Form, "AIFF", "SSND", ChunkData::soundData("ab") },
        { Kind::Caf, "", "desc", ChunkData::cafDescription(44100.0, "lpcm", 0, 1, 16) },
        { Kind::Caf, "", "inst", Bytes::be32(0x42700000u) + std::string(24, '\0') },
        { Kind::Caf, "", "mark", cafMark },
    };
}

// One whole file around each of `fullChunks()`, and a Wave64 file of 64-bit floats.
inline std::vector<std::string> sampleFileSeeds()
{
    using Kind = AudioChunkImage::Kind;
    std::vector<std::string> seeds;
    for (const ChunkCase& c : fullChunks()) {
        AudioChunkImage image(c.kind, c.form);
        if (c.kind == Kind::Riff)
            image.chunk("fmt ", ChunkData::waveFormat(1, 2, 44100, 16));
        if (c.kind == Kind::Form)
            image.chunk("COMM", ChunkData::common(2, 8, 16, 44100));
        if (c.kind == Kind::Caf)
            image.chunk("desc", ChunkData::cafDescription(44100.0, "lpcm", 2, 2, 24));
        image.chunk(c.id, c.payload);
        if (c.kind == Kind::Form)
            image.chunk("SSND", ChunkData::soundData(std::string(32, '\x40')));
        else
            image.chunk("data", (c.kind == Kind::Caf ? Bytes::be32(0) : "") + std::string(32, '\x40'));
        seeds.push_back(image.bytes());
    }
    AudioChunkImage wave64(Kind::Wave64);
    seeds.push_back(wave64.chunk("fmt ", ChunkData::waveFormat(3, 1, 44100, 64)).chunk("data", std::string(24, '\x3F')).bytes());
    return seeds;
}

} // namespace Felu::Test
