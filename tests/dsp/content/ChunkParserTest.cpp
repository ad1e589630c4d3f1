/*
 * Checks what the chunk parser reports for well-formed and refused files of each container: chunk
 * order, positions, sizes, result and error text. Nearly every case goes through a helper that
 * walks the image once from memory and once streamed, and expects identical outcomes. The
 * exceptions are the limit test, which looks at the file reads themselves, and the byte-order
 * test, which calls the helpers directly.
 */
#include "dsp/content/ChunkParser.h"

#include "tests/support/AudioChunkImage.h"
#include "tests/support/ChunkWalkRecorder.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace Felu::Test;
using Kind = AudioChunkImage::Kind;

namespace {

// Parses the image in memory mode and in streaming mode; both must agree.
ChunkWalk walkBothModes(const std::string& image)
{
    // The limit decides the mode: the large one makes these small images load whole, and with 0 no
    // file counts as below the limit.
    const ChunkWalk inMemory = walkImage(image, kMemoryModeLimitMB);
    const ChunkWalk streamed = walkImage(image, 0);
    EXPECT_EQ(inMemory.result, streamed.result);
    EXPECT_EQ(inMemory.error, streamed.error);
    EXPECT_EQ(inMemory.chunks, streamed.chunks);
    return inMemory;
}

// Joins container and chunk id, as in "INFO/INAM", so one comparison covers both the order of the
// chunks and the level they were found on.
std::vector<std::string> ids(const ChunkWalk& walk)
{
    std::vector<std::string> out;
    for (const SeenChunk& chunk : walk.chunks)
        out.push_back(chunk.container + "/" + chunk.id);
    return out;
}

} // namespace

TEST(ChunkParser, RiffSizeFieldsThatLeaveOutTheFormTypeOrOverstateTheFileReachTheLastChunk)
{
    AudioChunkImage image(Kind::Riff);
    image.chunk("fmt ", std::string(16, '\0')).chunk("data", "abcd");
    const std::string exact = image.bytes();
    struct Case {
        const char* name;
        std::uint64_t sizeField;
    };
    // The exact image is 12 + 24 + 12 = 48 bytes, giving a size field of 40, or 36 without the
    // form type. Taken literally, 36 would end the file at byte 44, just before the "abcd" data,
    // yet the data chunk must still be found.
    const Case cases[] = { { "form type not counted", exact.size() - 8 - 4 }, { "larger than the file", 1000000 },
        { "exact", exact.size() - 8 } };
    for (const Case& c : cases) {
        // A fresh copy per case keeps one case's size field out of the next.
        AudioChunkImage copy = image;
        const ChunkWalk walk = walkBothModes(copy.containerSize(c.sizeField).bytes());
        EXPECT_TRUE(walk.result) << c.name;
        EXPECT_EQ(ids(walk), (std::vector<std::string> { "WAVE/fmt ", "WAVE/data" })) << c.name;
        EXPECT_EQ(walk.error, "") << c.name;
    }
}

TEST(ChunkParser, EachContainerPadsItsChunksItsOwnWay)
{
    struct Case {
        Kind kind;
        const char* form;
        int expectedNextDataPosition;
    };
    // One 5-byte chunk, then a "data" chunk: where the second one's data starts.
    const Case cases[] = {
        { Kind::Riff, "WAVE", 12 + 8 + 5 + 1 + 8 },
        { Kind::Form, "AIFF", 12 + 8 + 5 + 1 + 8 },
        { Kind::Form, "AIFC", 12 + 8 + 5 + 1 + 8 },
        { Kind::Wave64, "", 40 + 24 + 5 + 3 + 24 },
        { Kind::Caf, "", 8 + 12 + 5 + 12 },
    };
    for (const Case& c : cases) {
        AudioChunkImage image(c.kind, c.form);
        const ChunkWalk walk = walkBothModes(image.chunk("abcd", "12345").chunk("data", "xyzw").bytes());
        EXPECT_TRUE(walk.result) << c.form;
        ASSERT_EQ(walk.chunks.size(), 2u) << c.form;
        // The reported size is that of the payload, without header or padding.
        EXPECT_EQ(walk.chunks[0].size, 5);
        EXPECT_EQ(walk.chunks[1].size, 4);
        EXPECT_EQ(walk.chunks[1].dataPosition, c.expectedNextDataPosition) << static_cast<int>(c.kind);
    }
}

TEST(ChunkParser, ACafChunkOfUnknownSizeIsCorrupt)
{
    AudioChunkImage image(Kind::Caf);
    // All bits set is -1 as a signed 64-bit size, which CAF uses for a data chunk of unknown
    // length. The parser takes it as corrupt, though chunks before it have already been reported.
    const ChunkWalk walk = walkBothModes(image.chunk("desc", std::string(32, '\0')).chunk("data", "abcd", 0xFFFFFFFFFFFFFFFFull).bytes());
    EXPECT_FALSE(walk.result);
    EXPECT_EQ(walk.error, "File is corrupt");
    EXPECT_EQ(ids(walk), (std::vector<std::string> { "caff/desc" }));
}

TEST(ChunkParser, TrailingSpaceShorterThanAChunkHeaderIsIgnored)
{
    struct Case {
        Kind kind;
        const char* form;
        int trailing;
    };
    std::vector<Case> cases;
    // Includes 8, the full header length: a bare header's worth of bytes at the end is ignored as
    // well.
    for (int trailing = 0; trailing <= 8; ++trailing) {
        cases.push_back({ Kind::Riff, "WAVE", trailing });
        cases.push_back({ Kind::Form, "AIFF", trailing });
    }
    // Wave64 headers take 24 bytes and CAF headers 12, so these two loops stop one byte short of a
    // header.
    for (int trailing = 0; trailing <= 23; ++trailing)
        cases.push_back({ Kind::Wave64, "", trailing });
    for (int trailing = 0; trailing <= 11; ++trailing)
        cases.push_back({ Kind::Caf, "", trailing });
    for (const Case& c : cases) {
        AudioChunkImage image(c.kind, c.form);
        // If the 0x7F filler were taken for a header, its size would run far past the file and the
        // walk would fail.
        image.chunk("data", "abcdefgh").raw(std::string(static_cast<std::size_t>(c.trailing), '\x7F'));
        const ChunkWalk walk = walkBothModes(image.bytes());
        EXPECT_TRUE(walk.result) << c.form << static_cast<int>(c.kind) << " trailing " << c.trailing;
        EXPECT_EQ(walk.chunks.size(), 1u) << static_cast<int>(c.kind) << " trailing " << c.trailing;
        EXPECT_EQ(walk.error, "");
    }
}

TEST(ChunkParser, ListChunksOpenOnlyInRiffAndFormContainers)
{
    const std::string list = "INFO" + std::string("INAM") + Bytes::le32(3) + "ab" + std::string(2, '\0');
    AudioChunkImage riff(Kind::Riff);
    const ChunkWalk inRiff = walkBothModes(riff.chunk("LIST", list).chunk("data", "abcd").bytes());
    EXPECT_TRUE(inRiff.result);
    // The list itself is reported first, then its entries, then the chunk after it.
    EXPECT_EQ(ids(inRiff), (std::vector<std::string> { "WAVE/LIST", "INFO/INAM", "WAVE/data" }));
    ASSERT_EQ(inRiff.chunks.size(), 3u);
    EXPECT_EQ(inRiff.chunks[1].size, 3);
    // File header, LIST header, list type, then the INAM header: the entry's data starts at byte
    // 32.
    EXPECT_EQ(inRiff.chunks[1].dataPosition, 12 + 8 + 4 + 8);

    // In these containers the list is an ordinary chunk, so its INAM entry must not show up.
    for (Kind kind : { Kind::Wave64, Kind::Caf }) {
        AudioChunkImage image(kind);
        const ChunkWalk walk = walkBothModes(image.chunk("LIST", list).chunk("data", "abcd").bytes());
        EXPECT_TRUE(walk.result);
        ASSERT_EQ(walk.chunks.size(), 2u);
        EXPECT_EQ(walk.chunks[0].id, "LIST");
        EXPECT_EQ(walk.chunks[1].id, "data");
    }
}

TEST(ChunkParser, FilesBelowTheLimitAreReadInOneCallAndOthersAreStreamed)
{
    const int limitMB = 1;
    const std::size_t limitBytes = static_cast<std::size_t>(limitMB) * 1048576;
    // The limit is exclusive: 1048575 bytes are loaded in one read, 1048576 are streamed.
    for (std::size_t length : { limitBytes - 1, limitBytes }) {
        AudioChunkImage image(Kind::Riff);
        const std::size_t dataBytes = length - 12 - 8;
        // The last argument leaves out the pad byte. The shorter file has 1048555 data bytes, an
        // odd count, and padding would push it up to the limit.
        image.chunk("data", std::string(dataBytes, '\x01'), std::nullopt, false);
        const std::string bytes = image.bytes();
        ASSERT_EQ(bytes.size(), length);
        const ChunkWalk walk = walkImage(bytes, limitMB);
        EXPECT_TRUE(walk.result) << length;
        bool wholeFileRead = false;
        for (const auto& read : walk.reads)
            wholeFileRead = wholeFileRead || read.size == static_cast<std::int64_t>(length);
        if (length < limitBytes) {
            ASSERT_EQ(walk.reads.size(), 1u);
            EXPECT_EQ(walk.reads[0].position, 0);
            EXPECT_EQ(walk.reads[0].size, static_cast<std::int64_t>(length));
        } else {
            EXPECT_FALSE(wholeFileRead) << "streamed file read whole";
            EXPECT_GT(walk.reads.size(), 1u);
        }
    }
}

TEST(ChunkParser, RefusedContainersAnswerFalse)
{
    struct Case {
        const char* name;
        std::string image;
        const char* error;
    };
    AudioChunkImage riff(Kind::Riff);
    riff.chunk("data", "abcd");
    AudioChunkImage badForm(Kind::Riff, "ABCD");
    badForm.chunk("data", "abcd");
    AudioChunkImage badWave64(Kind::Wave64);
    badWave64.secondGuid("abcd").chunk("data", "abcd");
    // A container size of 4 covers the form type and nothing else, so no chunk can follow.
    AudioChunkImage noRemainder = riff;
    noRemainder.containerSize(4);
    AudioChunkImage rf64(Kind::Rf64);
    // With the 32-bit size field at 0xFFFFFFFF, RF64 keeps the real size in a ds64 chunk. The
    // parser refuses such files with a message of its own.
    rf64.chunk("data", "abcd").containerSize(0xFFFFFFFFu);
    // An empty error means the file is turned down without a message, as for an unknown container
    // or form type.
    const Case cases[] = {
        { "length 0", "", "Invalid file length" },
        { "unknown container", "JUNK" + riff.bytes().substr(4), "" },
        { "shorter than a chunk header", "a|b|c", "" },
        { "one byte", "R", "" },
        { "form type ABCD", badForm.bytes(), "" },
        { "second Wave64 GUID", badWave64.bytes(), "" },
        { "declared remainder 0", noRemainder.bytes(), "" },
        { "RF64 size in ds64", rf64.bytes(), "Unsupported RF64 size" },
    };
    for (const Case& c : cases) {
        const ChunkWalk walk = walkBothModes(c.image);
        EXPECT_FALSE(walk.result) << c.name;
        EXPECT_EQ(walk.error, c.error) << c.name;
        EXPECT_TRUE(walk.chunks.empty()) << c.name;
    }
}

TEST(ChunkParser, Rf64WithItsTrueSizeReadsLikeRiff)
{
    AudioChunkImage rf64(Kind::Rf64);
    const ChunkWalk walk = walkBothModes(rf64.chunk("fmt ", std::string(16, '\0')).chunk("data", "ab").bytes());
    EXPECT_TRUE(walk.result);
    EXPECT_EQ(ids(walk), (std::vector<std::string> { "WAVE/fmt ", "WAVE/data" }));
}

TEST(ChunkParser, ByteOrderHelpersReverseOnlyWhatTheHostNeeds)
{
    // Deriving from the parser lets run call its byte-order helpers as members.
    struct Probe : Ysk::Z5M::ChunkParser {
        void run()
        {
            std::uint8_t big[4] = { 1, 2, 3, 4 };
            fromBigEndian(big, 4);
            // Assumes a little-endian host: big-endian bytes are reversed, little-endian ones stay
            // put.
            EXPECT_EQ(big[0], 4);
            std::uint8_t little[4] = { 1, 2, 3, 4 };
            fromLittleEndian(little, 4);
            EXPECT_EQ(little[0], 1);
            // With an odd count the ends swap and the middle byte keeps its place.
            std::uint8_t any[3] = { 1, 2, 3 };
            reverseBytes(any, 3);
            EXPECT_EQ(any[0], 3);
            EXPECT_EQ(any[2], 1);
        }
    } probe;
    probe.run();
}
