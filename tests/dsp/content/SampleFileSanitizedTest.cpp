/*
 * Builds audio files in memory whose sizes, counts, offsets or records are damaged and loads them,
 * so that a read outside the image or an arithmetic overflow shows up under the sanitizers. A case
 * assembles chunks with AudioChunkImage, takes the finished bytes as a string and passes them to
 * loadImage or loadAllWays. The limit argument picks the mode: kMemoryModeLimitMB loads in memory,
 * 0 streams. Where a load has a defined outcome, the result, the error text or fields of the
 * sample are checked too. The last case mutates seed files from a fixed random seed, so a run can
 * be repeated.
 */
#include "dsp/content/SampleFile.h"

#include "tests/support/ChunkWalkRecorder.h"
#include "tests/support/SampleFileImages.h"
#include "tests/support/SampleFileLoadAllWays.h"
#include "tests/support/SampleFileSeeds.h"

#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <string>
#include <vector>

using namespace Felu::Test;
using Kind = AudioChunkImage::Kind;

// Each chunk is the last one in its file and one byte short of its last field,
// so a read past it leaves the file image (and AddressSanitizer reports it).
TEST(SampleFileSanitized, ChunksCutShortOfTheirLastFieldAreNotReadPast)
{
    for (const ChunkCase& c : fullChunks()) {
        // The bound is inclusive: the first pass has an empty payload and the last the uncut one,
        // so a payload of 8 bytes gives 9 images.
        for (std::size_t cut = 0; cut <= c.payload.size(); ++cut) {
            AudioChunkImage image(c.kind, c.form);
            image.chunk(c.id, c.payload.substr(0, cut), std::nullopt, false);
            const std::string bytes = image.bytes();
            // Has no expectation of its own; it passes if nothing faults. The pointer refers to
            // the storage of `bytes`, which has to outlive the call.
            loadAllWays(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size());
            const SampleLoad inMemory = loadImage(bytes, kMemoryModeLimitMB);
            const SampleLoad streamed = loadImage(bytes, 0);
            // The outcome differs from chunk to chunk and cut to cut, so the two modes are held
            // against each other instead of against a table.
            EXPECT_EQ(inMemory.result, streamed.result) << c.id << " cut " << cut;
            EXPECT_EQ(inMemory.error, streamed.error) << c.id << " cut " << cut;
            // Strictly below the capacity, which leaves room for a terminating zero in a buffer of
            // that size.
            EXPECT_LT(inMemory.error.size(), static_cast<std::size_t>(Ysk::Z5M::ChunkParser::kErrorCapacity));
        }
    }
}

TEST(SampleFileSanitized, CountsReadOnlyTheRecordsThatFit)
{
    std::string trns = std::string(74, '\0') + Bytes::be16(32767) + std::string(4, '\0');
    // The header takes 80 bytes (74 + 2 + 4) and a record 24, so one pass reaches 104 and ends the
    // loop. The resize to 100 then leaves 20 of the record's 24 bytes.
    while (trns.size() < 100)
        trns += Bytes::be32(11) + std::string(20, '\0');
    trns.resize(100);
    AudioChunkImage aiff(Kind::Form, "AIFF");
    aiff.chunk("COMM", ChunkData::common(1, 4, 16, 44100)).chunk("trns", trns).chunk("SSND", ChunkData::soundData(std::string(8, '\0')));
    const SampleLoad load = loadImage(aiff.bytes(), kMemoryModeLimitMB);
    ASSERT_TRUE(load.result) << load.error;
    // The single record counts although its last 4 bytes are missing; the 32767 declared in the
    // header must not reach the sample.
    EXPECT_EQ(load.sample->numTransients, 1);

    // Declares a million markers and supplies three of 28 bytes each: a 4-byte type, an 8-byte
    // position and 16 zero bytes. The position 0x4024000000000000 is the big-endian double 10.0.
    std::string mark = Bytes::be32(0) + Bytes::be32(1000000);
    for (int i = 0; i < 3; ++i)
        mark += std::string("slen") + Bytes::be(0x4024000000000000ull, 8) + std::string(16, '\0');
    AudioChunkImage caf(Kind::Caf);
    caf.chunk("desc", ChunkData::cafDescription(44100.0, "lpcm", 0, 1, 16)).chunk("mark", mark).chunk("data", ChunkData::cafData(std::string(40, '\0')));
    const SampleLoad cafLoad = loadImage(caf.bytes(), 0);
    ASSERT_TRUE(cafLoad.result) << cafLoad.error;
    // The marker position 10.0 becomes the loop end. It lies inside the data, since 40 bytes of
    // 16-bit mono make 20 frames.
    EXPECT_EQ(cafLoad.sample->loopEnd, 10);
}

TEST(SampleFileSanitized, DeclaredFramesBeyondTheDataLoadOnlyTheFramesPresent)
{
    for (int limitMB : { kMemoryModeLimitMB, 0 }) {
        AudioChunkImage aiff(Kind::Form, "AIFF");
        // A stereo 16-bit frame takes 4 bytes, so the 12 bytes present hold 3 frames. The declared
        // 0x7FFFFFFF frames would need about 8 GB, a byte count that does not fit in 32 bits.
        aiff.chunk("COMM", ChunkData::common(2, 0x7FFFFFFF, 16, 44100)).chunk("SSND", ChunkData::soundData(std::string(12, '\x01')));
        const SampleLoad load = loadImage(aiff.bytes(), limitMB);
        ASSERT_TRUE(load.result) << load.error;
        EXPECT_EQ(load.sample->numFrames, 3);
        EXPECT_EQ(load.sample->size, 12u);
    }
}

TEST(SampleFileSanitized, ImpossibleLayoutsAreRefusedWithoutReading)
{
    // With 0xFFFE channels of 16 bits one frame would take 131068 bytes, while the sound data has
    // 8.
    AudioChunkImage channels(Kind::Form, "AIFF");
    channels.chunk("COMM", ChunkData::common(0xFFFE, 4, 16, 44100)).chunk("SSND", ChunkData::soundData(std::string(8, '\0')));
    AudioChunkImage offset(Kind::Form, "AIFF");
    // The first field of SSND is the offset from the end of its header to the samples; here it
    // points almost 4 GB past the 8 bytes that follow.
    offset.chunk("COMM", ChunkData::common(1, 4, 16, 44100)).chunk("SSND", Bytes::be32(0xFFFFFFF0u) + Bytes::be32(0) + std::string(8, '\0'));
    AudioChunkImage shortCaf(Kind::Caf);
    // CAF data starts with a 4-byte edit count, so a payload of 2 bytes ends before the samples
    // could begin.
    shortCaf.chunk("desc", ChunkData::cafDescription(44100.0, "lpcm", 0, 1, 16)).chunk("data", "ab");
    for (const std::string& image : { channels.bytes(), offset.bytes(), shortCaf.bytes() }) {
        for (int limitMB : { kMemoryModeLimitMB, 0 }) {
            const SampleLoad load = loadImage(image, limitMB);
            EXPECT_FALSE(load.result);
            // A refused load still hands back a sample object, but one without data.
            EXPECT_EQ(load.sample->data, nullptr);
        }
    }
}

TEST(SampleFileSanitized, LibraryChunksKeepStoredPitchAndEndAtPitchAnalysis)
{
    // A record is a 4-byte name, a little-endian length and that many bytes: here 8 + 16 = 24.
    const std::string stored = std::string("StPi") + Bytes::le32(16) + std::string(16, '\x05');
    AudioChunkImage kept(Kind::Riff);
    kept.chunk("fmt ", ChunkData::waveFormat(1, 1, 44100, 16)).chunk("Vqek", stored).chunk("data", std::string(8, '\0'));
    const SampleLoad withStored = loadImage(kept.bytes(), kMemoryModeLimitMB);
    ASSERT_TRUE(withStored.result);
    ASSERT_NE(withStored.sample->libraryChunk, nullptr);
    // The comparison covers the full 24 bytes, so the kept copy has to include the record's name
    // and length and not just its 16 bytes of content.
    EXPECT_EQ(std::memcmp(withStored.sample->libraryChunk, stored.data(), stored.size()), 0);

    // A record claiming more bytes than the chunk holds ends the list unread.
    const std::string overlong = std::string("PitA") + Bytes::le32(0xFFFFFFF0u) + "abcd";
    const std::string pitch = std::string("PitA") + Bytes::le32(4) + "abcd";
    for (const std::string& records : { overlong, stored + pitch }) {
        AudioChunkImage image(Kind::Riff);
        image.chunk("fmt ", ChunkData::waveFormat(1, 1, 44100, 16)).chunk("Vqek", records).chunk("data", std::string(8, '\0'));
        const SampleLoad load = loadImage(image.bytes(), 0);
        EXPECT_TRUE(load.result);
        // The copy of the chunk survives the overlong record, because the list ends before that
        // record is taken up. In the second list the walk steps over the stored pitch, reaches the
        // PitA record and the copy is gone, even though the track itself is refused.
        EXPECT_EQ(load.sample->libraryChunk == nullptr, records != overlong);
        EXPECT_EQ(load.sample->findMetadata(0x50697441u), nullptr); // a 4-byte track is refused
    }
}

// A pitch track of the length the sample's frames call for (4 frames: two entries of pitch and
// weight) is attached as metadata, and the chunk copy it came from is freed.
TEST(SampleFileSanitized, AValidPitchAnalysisRecordIsAttachedToTheSample)
{
    std::string track;
    for (float value : { 100.0f, 0.5f, 110.0f, 0.5f }) {
        // le32 takes an integer, so the float's bit pattern is copied over unchanged; a cast would
        // convert 0.5 to 0.
        std::uint32_t bits = 0;
        std::memcpy(&bits, &value, sizeof bits);
        track += Bytes::le32(bits);
    }
    const std::string records = std::string("PitA") + Bytes::le32(static_cast<std::uint32_t>(track.size())) + track;
    AudioChunkImage image(Kind::Riff);
    // Here the library chunk follows the data, while the case above puts it first. 8 bytes of
    // 16-bit mono are the 4 frames that the track of 4 floats has to match.
    image.chunk("fmt ", ChunkData::waveFormat(1, 1, 44100, 16)).chunk("data", std::string(8, '\0')).chunk("Vqek", records);
    for (int limitMB : { kMemoryModeLimitMB, 0 }) {
        const SampleLoad load = loadImage(image.bytes(), limitMB);
        ASSERT_TRUE(load.result);
        // 0x50697441 is the ASCII text "PitA", the name of the record, used as the metadata key.
        EXPECT_NE(load.sample->findMetadata(0x50697441u), nullptr) << "limit " << limitMB;
        EXPECT_EQ(load.sample->libraryChunk, nullptr);
    }
}

// Inputs that once made the reader fail under the sanitizers, as bytes.
TEST(SampleFileSanitized, RegressionInputsLoadCleanly)
{
    // "smpl" with unity note 0xFFFFFFFF and a negative pitch fraction: the root key's + 1 overflowed.
    const std::string hugeUnityNote = std::string("RIFF\x30\x00\x00\x00WAVEsmpl\x24\x00\x00\x00", 20) + std::string(12, '\0')
        + std::string("\xFF\xFF\xFF\xFF\x00\x00\x00\xC0", 8) + std::string(16, '\0');
    // The image is consistent in its sizes: 0x24 is the 36-byte smpl payload (12 + 8 + 16), and
    // 0x30 is 48, that is 4 for WAVE, 8 for the chunk header and 36. Further inputs can be
    // appended to this list.
    const std::vector<std::string> inputs = { hugeUnityNote };
    for (const std::string& input : inputs)
        loadAllWays(reinterpret_cast<const std::uint8_t*>(input.data()), input.size());
    const SampleLoad load = loadImage(hugeUnityNote, kMemoryModeLimitMB);
    // The result is not checked, as the image has neither a format nor a data chunk. The root key
    // has to stop at the largest signed 32-bit value instead of wrapping.
    EXPECT_EQ(load.sample->rootKey, 0x7FFFFFFF);
}

// Replays the generated fixtures, then mutates them from a fixed seed: bit flips,
// extreme size and count fields, truncations and duplicated chunks.
TEST(SampleFileSanitized, MutatedFilesLoadEveryWayWithoutFaults)
{
    const std::vector<std::string> seeds = sampleFileSeeds();
    for (const std::string& seed : seeds)
        loadAllWays(reinterpret_cast<const std::uint8_t*>(seed.data()), seed.size());

    // The seed is printed with the iteration count so that a failing run can be traced. The raw
    // generator output is reduced with % because the standard fixes the sequence of mt19937 but
    // not the results of its distributions.
    constexpr unsigned kSeed = 0x5A17F11Eu;
    constexpr int kIterations = 400;
    const std::uint32_t extremes[] = { 0, 1, 0x7FFFFFFF, 0x80000000u, 0xFFFFFFFFu };
    std::mt19937 random(kSeed);
    std::printf("mutation seed 0x%X, %d iterations\n", kSeed, kIterations);
    for (int i = 0; i < kIterations; ++i) {
        std::string bytes = seeds[random() % seeds.size()];
        const int rounds = 1 + static_cast<int>(random() % 3);
        // A truncation can empty the file, and the modulo by its size would then divide by zero,
        // so the rounds stop there.
        for (int r = 0; r < rounds && !bytes.empty(); ++r) {
            const std::size_t at = random() % bytes.size();
            switch (random() % 4) {
            case 0:
                bytes[at] = static_cast<char>(bytes[at] ^ (1 << (random() % 8)));
                break;
            case 1: {
                const std::uint32_t value = extremes[random() % 5];
                // Writes the value low byte first at an arbitrary offset and stops at the end of
                // the file. A big-endian field sees other numbers: 0x80000000 reads as 128.
                for (int b = 0; b < 4 && at + static_cast<std::size_t>(b) < bytes.size(); ++b)
                    bytes[at + static_cast<std::size_t>(b)] = static_cast<char>((value >> (8 * b)) & 0xFF);
                break;
            }
            case 2:
                // `at` is below the size, so this shortens the file by at least one byte.
                bytes.resize(at);
                break;
            default: {
                // Between 1 and 64 bytes, limited to what is left after `at`. The copy is inserted
                // in front of the original, which shifts the rest of the file against its declared
                // sizes.
                const std::size_t length = std::min<std::size_t>(bytes.size() - at, 1 + random() % 64);
                bytes.insert(at, bytes.substr(at, length));
                break;
            }
            }
        }
        loadAllWays(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size());
    }
}
