/*
 * Feeds the chunk parser truncated files, extreme size fields, deep nesting and reads outside the
 * file, and checks that it stays within the bytes it was given. Images are built in memory, then
 * walked with a large limit, which loads the file whole, or with limit 0, which streams it. Where
 * both modes run, they must agree on result, error text and chunks. Walks are compared through the
 * recorded chunks, while the read test calls the parser's read method from inside a callback.
 */
#include "dsp/content/ChunkParser.h"

#include "tests/support/AudioChunkImage.h"
#include "tests/support/ChunkWalkRecorder.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

using namespace Felu::Test;
using Kind = AudioChunkImage::Kind;

namespace {

// Builds a file with a 16-byte "fmt ", a LIST and a 37-byte "data" chunk. The odd data length, and
// the 3-byte INAM entry inside the list, bring the padding rules into play.
std::string sampleImage(Kind kind, const char* form)
{
    AudioChunkImage image(kind, form);
    // INAM declares 3 bytes, "ab" and its NUL. The second NUL is the pad byte, which the size
    // leaves out.
    const std::string list = "INFO" + std::string("INAM") + Bytes::le32(3) + "ab" + std::string(2, '\0');
    return image.chunk("fmt ", std::string(16, '\x02')).chunk("LIST", list).chunk("data", std::string(37, '\x03')).bytes();
}

} // namespace

// Every prefix of a valid file of each container walks inside the file, and both
// modes agree (run under AddressSanitizer).
TEST(ChunkParserSanitized, EveryTruncationStaysInsideTheFileInBothModes)
{
    struct Case {
        Kind kind;
        const char* form;
    };
    const Case cases[] = { { Kind::Riff, "WAVE" }, { Kind::Rf64, "WAVE" }, { Kind::Form, "AIFF" }, { Kind::Wave64, "" },
        { Kind::Caf, "" } };
    for (const Case& c : cases) {
        const std::string whole = sampleImage(c.kind, c.form);
        // The bound is inclusive, so the last round walks the complete file and the first an empty
        // one.
        for (std::size_t length = 0; length <= whole.size(); ++length) {
            const std::string cut = whole.substr(0, length);
            const ChunkWalk inMemory = walkImage(cut, kMemoryModeLimitMB);
            const ChunkWalk streamed = walkImage(cut, 0);
            EXPECT_EQ(inMemory.result, streamed.result) << static_cast<int>(c.kind) << " length " << length;
            EXPECT_EQ(inMemory.error, streamed.error) << length;
            EXPECT_EQ(inMemory.chunks, streamed.chunks) << length;
            // A chunk may be reported only if its data ends inside the cut, even when its header
            // declares more.
            for (const SeenChunk& chunk : inMemory.chunks)
                EXPECT_LE(static_cast<std::size_t>(chunk.dataPosition) + static_cast<std::size_t>(chunk.size), length);
            // Strictly less, which leaves room for the terminating NUL in the error buffer.
            EXPECT_LT(inMemory.error.size(), static_cast<std::size_t>(Ysk::Z5M::ChunkParser::kErrorCapacity));
        }
    }
}

TEST(ChunkParserSanitized, ExtremeSizeFieldsAreCorruptOrClampedNeverRead)
{
    // The values sit on both sides of the signed and unsigned 32-bit limits, where a size narrowed
    // to int would turn negative or wrap.
    const std::uint64_t extremes[] = { 0, 1, 0x7FFFFFFF, 0x80000000, 0xFFFFFFFF, 0xFFFFFFFFFFFFFFFFull };
    for (Kind kind : { Kind::Riff, Kind::Form, Kind::Wave64, Kind::Caf }) {
        for (std::uint64_t size : extremes) {
            AudioChunkImage image(kind, kind == Kind::Form ? "AIFF" : "WAVE");
            image.chunk("fmt ", std::string(16, '\0')).chunk("data", "abcd", size);
            const ChunkWalk inMemory = walkImage(image.bytes(), kMemoryModeLimitMB);
            const ChunkWalk streamed = walkImage(image.bytes(), 0);
            EXPECT_EQ(inMemory.result, streamed.result) << size;
            EXPECT_EQ(inMemory.chunks, streamed.chunks) << size;
            // The data chunk really holds 4 bytes, so 0 and 1 are accepted, while 0x7FFFFFFF and
            // above must be reported as corrupt.
            const bool fits = size <= 4;
            EXPECT_EQ(inMemory.result, fits) << static_cast<int>(kind) << " size " << size;
            if (!fits) {
                EXPECT_EQ(inMemory.error, "File is corrupt") << size;
            }
        }
    }
}

TEST(ChunkParserSanitized, ContainerSizeFieldsOfExtremeValuesNeverReachPastTheFile)
{
    const std::uint64_t extremes[] = { 0, 1, 4, 5, 0x7FFFFFFF, 0x80000000, 0xFFFFFFFE };
    for (Kind kind : { Kind::Riff, Kind::Form, Kind::Wave64 }) {
        for (std::uint64_t size : extremes) {
            AudioChunkImage image(kind, kind == Kind::Form ? "AIFC" : "WAVE");
            // Here the chunk is sound and the container's own size is false. The result is left
            // open, since some values end the walk early; what counts is where the reported chunks
            // end.
            image.chunk("data", "abcdefgh").containerSize(size);
            const ChunkWalk walk = walkImage(image.bytes(), kMemoryModeLimitMB);
            for (const SeenChunk& chunk : walk.chunks)
                EXPECT_LE(static_cast<std::size_t>(chunk.dataPosition + chunk.size), image.bytes().size());
        }
    }
}

TEST(ChunkParserSanitized, DeeplyNestedListsStopDescendingAndStayBounded)
{
    // A thousand LISTs inside each other: the walk ends without exhausting the stack.
    const int depth = 1000;
    std::string inner = "INAM" + Bytes::le32(2) + "ab";
    // Each level adds 12 bytes: id, size and list type. The size counts the 4-byte type plus the
    // content, so the first list around the 10-byte INAM entry declares 14.
    for (int level = 0; level < depth; ++level)
        inner = "LIST" + Bytes::le32(inner.size() + 4) + "INFO" + inner;
    AudioChunkImage image(Kind::Riff);
    const std::string bytes = image.raw(inner).bytes();
    const ChunkWalk walk = walkImage(bytes, kMemoryModeLimitMB);
    EXPECT_TRUE(walk.result);
    // Lists are opened down to the depth limit, and the one below is reported but not entered,
    // hence the extra one.
    EXPECT_EQ(walk.chunks.size(), static_cast<std::size_t>(Ysk::Z5M::ChunkParser::kMaxListDepth + 1));
}

TEST(ChunkParserSanitized, ReadsOutsideTheFileAnswerNullAndCorrupt)
{
    const std::string bytes = sampleImage(Kind::Riff, "WAVE");
    const int length = static_cast<int>(bytes.size());
    struct Case {
        int size, at;
        bool inside;
    };
    // Reading 0 bytes at the very end is valid, but 1 byte there is not. With size 0x7FFFFFFF at
    // position 1, adding the two as 32-bit ints would overflow, so a check on the plain sum could
    // miss it.
    const Case cases[] = { { 4, 0, true }, { length, 0, true }, { length + 1, 0, false }, { 1, length, false },
        { 0, length, true }, { -1, 0, false }, { 0x7FFFFFFF, 1, false }, { 2, length - 1, false } };
    for (int limitMB : { kMemoryModeLimitMB, 0 }) {
        for (const Case& c : cases) {
            // The parser's buffer lives only inside parse, so reads are made from onChunk.
            struct Prober : ChunkWalkRecorder {
                Case probe {};
                bool inside = false;
                std::string errorSeen;
                bool onChunk(Ysk::Z5M::ChunkId, Ysk::Z5M::ChunkId, int, int) override
                {
                    // With true, read hands back an array that the caller must delete. With false
                    // the pointer is not the caller's to free, so it is only tested for null.
                    std::uint8_t* copy = read(probe.size, true, probe.at);
                    inside = copy != nullptr;
                    delete[] copy;
                    inside = inside && read(probe.size, false, probe.at) != nullptr;
                    errorSeen = errorText();
                    return false;
                }
            } parser;
            parser.probe = c;
            MemoryZ5File file(bytes);
            // A length of 0 makes the parser use the file's own length, which is why reads up to
            // exactly that length succeed.
            parser.parse(&file, limitMB, 0);
            EXPECT_EQ(parser.inside, c.inside) << c.size << " at " << c.at << " limit " << limitMB;
            EXPECT_EQ(parser.errorSeen, c.inside ? "" : "File is corrupt") << c.size << " at " << c.at;
        }
    }
}

// The caller claims a longer file than there is, and the container's size field
// agrees with the claim: the first read past the real end fails the walk.
TEST(ChunkParserSanitized, ALengthBeyondTheFileIsCorruptInBothModes)
{
    AudioChunkImage image(Kind::Riff);
    const std::string bytes = image.chunk("data", "abcdefgh").containerSize(1000000).bytes();
    for (int limitMB : { kMemoryModeLimitMB, 0 }) {
        MemoryZ5File file(bytes);
        ChunkWalkRecorder parser;
        const bool result = parser.parse(&file, limitMB, static_cast<int>(bytes.size()) + 100);
        EXPECT_FALSE(result) << limitMB;
        EXPECT_STREQ(parser.errorText(), "File is corrupt") << limitMB;
    }
}
