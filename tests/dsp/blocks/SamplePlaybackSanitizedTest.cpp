#include "dsp/blocks/SamplePlayback.h"

#include "tests/support/Z5SampleFixtures.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>

using namespace Ysk::Z5M;
using Felu::Test::makeZ5Sample;

namespace {

constexpr float kSamplePlaybackSanitizedRate = 48000.0f;
constexpr int kSamplePlaybackSanitizedFrames = 10;

// A header that claims more than its data holds; the frames it names past the data must never be read.
struct SamplePlaybackHostileCase {
    const char* name;
    int channels;
    int bits;          // the format the item claims
    int claimedFrames; // numFrames after the data was built
    int loopEnd;
    int loopLength;
    std::int32_t expectedEnd;
    bool readable;
};

} // namespace

TEST(SamplePlaybackSanitized, HostileItemsReadNothingPastTheirData)
{
    const SamplePlaybackHostileCase cases[] = {
        {"8-bit data", 1, 8, kSamplePlaybackSanitizedFrames, 0, 0, 0, false},
        {"24-bit data", 2, 24, kSamplePlaybackSanitizedFrames, 0, 0, 0, false},
        {"frame count beyond the data", 2, 16, 100000, 0, 0, kSamplePlaybackSanitizedFrames, true},
        {"loop end beyond the data", 1, 32, kSamplePlaybackSanitizedFrames, 5000, 300, kSamplePlaybackSanitizedFrames, true},
        {"loop longer than its end", 2, 32, kSamplePlaybackSanitizedFrames, 6, 40, 6, true},
        {"negative loop end", 1, 16, kSamplePlaybackSanitizedFrames, -20, 5, 0, false},
        {"no channels", 0, 32, kSamplePlaybackSanitizedFrames, 0, 0, 0, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The data is built with the real format (16-bit for the odd formats), then the header lies.
        const int dataBits = c.bits == 32 ? 32 : 16;
        auto sample = makeZ5Sample(kSamplePlaybackSanitizedFrames, c.channels > 0 ? c.channels : 1,
            kSamplePlaybackSanitizedRate, dataBits, [](int frame, int) { return 100.0 * (frame + 1); });
        sample->bits = static_cast<std::int8_t>(c.bits);
        sample->numFrames = c.claimedFrames;
        sample->numChannels = c.channels;
        sample->loopEnd = c.loopEnd;
        sample->loopLength = c.loopLength;
        SamplePlayback cursor;
        cursor.setOutputRate(kSamplePlaybackSanitizedRate);
        cursor.start(sample.get(), 0.0f, 0.7f);
        cursor.setLoop(c.loopLength > 0);
        EXPECT_EQ(cursor.end, c.expectedEnd);
        EXPECT_GE(cursor.loopLength, 0);
        EXPECT_LE(cursor.loopLength, cursor.end);
        float left = 0.0f, right = 0.0f;
        bool anyTrue = false;
        for (int read = 0; read < 2000; ++read) {
            anyTrue = cursor.readFrame(&left, &right) || anyTrue;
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
    auto sample = makeZ5Sample(kSamplePlaybackSanitizedFrames, 2, kSamplePlaybackSanitizedRate, 16);
    sample->loopEnd = kSamplePlaybackSanitizedFrames;
    sample->loopLength = 3;
    SamplePlayback cursor;
    cursor.start(sample.get(), 0.0f, 1.0f);
    cursor.setLoop(true);
    cursor.step = 3.0e38f;
    float left = 0.0f, right = 0.0f;
    for (int read = 0; read < 100; ++read) {
        ASSERT_TRUE(cursor.readFrame(&left, &right));
        ASSERT_GE(cursor.position, kSamplePlaybackSanitizedFrames - 3);
        ASSERT_LT(cursor.position, kSamplePlaybackSanitizedFrames);
    }
}
