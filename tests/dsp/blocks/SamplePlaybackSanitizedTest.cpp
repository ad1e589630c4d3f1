/*
 * Builds small samples, falsifies their headers and plays them through a cursor to check that its
 * end, loop length and position stay within the frames the data holds. The first test runs a table
 * of contradicting headers, where the unreadable ones must give silence and false from each read.
 * The second leaves the header valid and drives a short loop with an enormous step.
 */
#include "dsp/blocks/SamplePlayback.h"

#include "tests/support/Z5SampleFixtures.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>

using namespace Ysk::Z5M;
using Felu::Test::makeZ5Sample;

namespace {
namespace SamplePlaybackSanitizedTestHelpers {
constexpr float kRate = 48000.0f;
constexpr int kFrames = 10;
} // namespace SamplePlaybackSanitizedTestHelpers

// A header that claims more than its data holds; the frames it names past the data must never be read.
struct SamplePlaybackHostileCase {
    const char* name;
    int channels;
    int bits;          // the format the item claims
    int claimedFrames; // numFrames after the data was built
    int loopEnd;
    // A value above zero also switches looping on for the case.
    int loopLength;
    std::int32_t expectedEnd;
    // When false, no read may answer true and both outputs must stay at 0.
    bool readable;
};

} // namespace

TEST(SamplePlaybackSanitized, HostileItemsReadNothingPastTheirData)
{
    using SamplePlaybackSanitizedTestHelpers::kFrames;
    using SamplePlaybackSanitizedTestHelpers::kRate;
    // The expected end is the loop end held to the stored frames: 5000 becomes 10, and 6 stays 6.
    // A loop of 40 before end 6 may then be at most 6 long.
    const SamplePlaybackHostileCase cases[] = {
        {"8-bit data", 1, 8, kFrames, 0, 0, 0, false},
        {"24-bit data", 2, 24, kFrames, 0, 0, 0, false},
        {"frame count beyond the data", 2, 16, 100000, 0, 0, kFrames, true},
        {"loop end beyond the data", 1, 32, kFrames, 5000, 300, kFrames, true},
        {"loop longer than its end", 2, 32, kFrames, 6, 40, 6, true},
        {"negative loop end", 1, 16, kFrames, -20, 5, 0, false},
        {"no channels", 0, 32, kFrames, 0, 0, 0, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The data is built with the real format (16-bit for the odd formats), then the header lies.
        const int dataBits = c.bits == 32 ? 32 : 16;
        auto sample = makeZ5Sample(kFrames, c.channels > 0 ? c.channels : 1,
            kRate, dataBits, [](int frame, int) { return 100.0 * (frame + 1); });
        // The header is overwritten after the build, so the data keeps its 10 real frames whatever
        // the fields now claim.
        sample->bits = static_cast<std::int8_t>(c.bits);
        sample->numFrames = c.claimedFrames;
        sample->numChannels = c.channels;
        sample->loopEnd = c.loopEnd;
        sample->loopLength = c.loopLength;
        SamplePlayback cursor;
        cursor.setOutputRate(kRate);
        cursor.start(sample.get(), 0.0f, 0.7f);
        cursor.setLooping(c.loopLength > 0);
        EXPECT_EQ(cursor.end, c.expectedEnd);
        EXPECT_GE(cursor.loopLength, 0);
        EXPECT_LE(cursor.loopLength, cursor.end);
        float left = 0.0f, right = 0.0f;
        bool anyTrue = false;
        // At 0.7 frames a read, 2000 reads travel about 1400 frames, so a readable case crosses
        // its end or wraps its loop many times.
        for (int read = 0; read < 2000; ++read) {
            anyTrue = cursor.readFrame(&left, &right) || anyTrue;
            // With an end of 0 the position may still rest at 0, hence the lower bound of 1.
            ASSERT_LT(cursor.position, std::max(cursor.end, 1));
            if (!c.readable) {
                ASSERT_EQ(left, 0.0f);
                ASSERT_EQ(right, 0.0f);
            }
        }
        EXPECT_EQ(anyTrue, c.readable);
    }
}

TEST(SamplePlaybackSanitized, AHugeStepThroughALoopStaysInsideIt)
{
    using SamplePlaybackSanitizedTestHelpers::kFrames;
    using SamplePlaybackSanitizedTestHelpers::kRate;
    auto sample = makeZ5Sample(kFrames, 2, kRate, 16);
    sample->loopEnd = kFrames;
    sample->loopLength = 3;
    SamplePlayback cursor;
    cursor.start(sample.get(), 0.0f, 1.0f);
    cursor.setLooping(true);
    // This is close to the largest float and far beyond the range of an int, so the frames crossed
    // cannot be counted in one. The position must still land in the loop, on frames 7 to 9 (10 − 3
    // up to 9).
    cursor.step = 3.0e38f;
    float left = 0.0f, right = 0.0f;
    for (int read = 0; read < 100; ++read) {
        ASSERT_TRUE(cursor.readFrame(&left, &right));
        ASSERT_GE(cursor.position, kFrames - 3);
        ASSERT_LT(cursor.position, kFrames);
    }
}
