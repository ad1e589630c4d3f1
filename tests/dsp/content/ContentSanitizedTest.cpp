/*
 * Reads saved state blocks that are cut short or malformed and checks that the cache never moves
 * its cursor outside them. Blocks are built as 32-bit words from id, byte count and padded bytes,
 * then copied to the heap at their exact length, so a memory checker can catch an overrun. The
 * fixture puts a real a.wav in a temporary folder, so a complete name record does lead to a loaded
 * sample.
 */
#include "dsp/content/Content.h"

#include "dsp/base/files/AudioFileUtils.h"
#include "dsp/content/Sample.h"
#include "tests/support/TempDir.h"
#include "tests/support/Z5ContentFixtures.h"
#include "tests/support/Z5SampleFixtures.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

using namespace Ysk::Z5M;

namespace {

// The count stays in bytes while the body is rounded up to whole words: "a.wav" with its NUL is 6
// bytes, so 2 body words and 4 in total.
std::vector<std::uint32_t> record(std::uint32_t id, const void* bytes, std::uint32_t size)
{
    std::vector<std::uint32_t> words { id, size };
    std::vector<std::uint32_t> body((size + 3) / 4, 0);
    if (size != 0)
        std::memcpy(body.data(), bytes, size);
    words.insert(words.end(), body.begin(), body.end());
    return words;
}

void append(std::vector<std::uint32_t>& to, const std::vector<std::uint32_t>& words) { to.insert(to.end(), words.begin(), words.end()); }

class ContentStateSanitized : public ::testing::Test {
protected:
    // The path handler is built from the folder, so folder must stay declared before paths.
    ContentStateSanitized() : paths(folder.str())
    {
        auto sample = Felu::Test::makeZ5Sample(600, 1, 1000.0f, 16);
        EXPECT_TRUE(writeSampleAsWav(sample.get(), (folder / "a.wav").string().c_str(), false, false));
    }

    Felu::Test::TempDir folder;
    Felu::Test::ScopedZ5PathHandler paths;
};

TEST_F(ContentStateSanitized, ABlockCutAnywhereIsReadOnlyUpToItsEnd)
{
    std::vector<std::uint32_t> state;
    const char name[] = "a.wav";
    append(state, record(content::kSampleRecordId, name, sizeof name));
    const float tempo = 90.0f;
    append(state, record(Sample::kTempoId, &tempo, sizeof tempo));
    const float track[8] = { 100.0f, 0.5f, 110.0f, 0.5f, 120.0f, 0.5f, 120.0f, 0.5f };
    append(state, record(0x50697441, track, sizeof track));
    state.push_back(content::kEndRecordId);

    content cache;
    // The full block is 4 + 3 + 10 + 1 = 18 words. Cuts fall inside headers, inside bodies and
    // between records.
    for (std::size_t cut = 0; cut <= state.size(); ++cut) {
        // A block of exactly `cut` words on the heap, so a read past it is caught.
        std::vector<std::uint32_t> block(state.begin(), state.begin() + static_cast<std::ptrdiff_t>(cut));
        const std::uint32_t* begin = block.data();
        const std::uint32_t* cursor = begin;
        Sample* sample = cache.readState(&cursor, begin + block.size());
        EXPECT_GE(cursor, begin) << cut;
        EXPECT_LE(cursor, begin + block.size()) << cut;
        // A cut after the name record may still give a sample, and the caller then owns a
        // reference to give back.
        if (sample != nullptr) {
            EXPECT_STREQ(sample->name, "a.wav") << cut;
            sample->release();
        }
    }
}

TEST_F(ContentStateSanitized, RecordsThatDoNotFitOrNamesWithoutAnEndAreRefused)
{
    struct Case {
        const char* what;
        std::vector<std::uint32_t> words;
    };
    // Eight bytes of 'a' fill the record, so a string read would run on past it.
    std::vector<std::uint32_t> unterminated { content::kSampleRecordId, 8 };
    unterminated.push_back(0x61616161);
    unterminated.push_back(0x61616161);
    // Rounding this count up to words in 32-bit arithmetic wraps: 0xFFFFFFFF + 3 is 2, and 2 / 4
    // is 0, which would look like an empty body.
    const std::vector<std::uint32_t> huge { content::kSampleRecordId, 0xFFFFFFFFu, 0 };
    const std::vector<std::uint32_t> headerOnly { content::kSampleRecordId };
    const std::vector<std::uint32_t> zeroLength { content::kSampleRecordId, 0 };
    const Case cases[] = {
        { "a name without its NUL", unterminated },
        { "a byte count past the block", huge },
        { "a header cut in half", headerOnly },
        { "an empty name", zeroLength },
    };
    content cache;
    for (const auto& c : cases) {
        std::vector<std::uint32_t> block = c.words;
        const std::uint32_t* cursor = block.data();
        EXPECT_EQ(cache.readState(&cursor, block.data() + block.size()), nullptr) << c.what;
        EXPECT_EQ(cursor, block.data()) << c.what << ": the cursor stays on the record";
    }
    // Refusal comes before the file system is touched: no name was passed on for opening.
    EXPECT_TRUE(paths.opened.empty());
}

} // namespace
