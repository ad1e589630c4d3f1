#include "dsp/blocks/SamplePlayback.h"

#include "tests/support/Z5SampleFixtures.h"

#include <gtest/gtest.h>

using namespace Ysk::Z5M;
using Felu::Test::makeZ5Sample;

namespace {
constexpr float kSamplePlaybackRate = 44100.0f;
constexpr int kFrames = 100;
} // namespace

TEST(SamplePlayback, TwelveSemitonesDoubleTheRate)
{
    auto sample = makeZ5Sample(kFrames, 1, kSamplePlaybackRate, 32);
    SamplePlayback cursor;
    ASSERT_EQ(cursor.start(sample.get(), 0.0f, 1.0f), 1);
    const float base = cursor.rate;
    cursor.setPitch(12.0f, 1.0f);
    EXPECT_NEAR(cursor.rate, 2.0f * base, 1e-5f);
    EXPECT_EQ(cursor.position, -1);
    EXPECT_EQ(cursor.fraction, 1.0f);
    EXPECT_EQ(cursor.end, kFrames);
}

TEST(SamplePlayback, ReadsTheFirstFrameByFormat)
{
    auto shorts = makeZ5Sample(kFrames, 2, kSamplePlaybackRate, 16, [](int frame, int channel) {
        return frame == 0 ? (channel == 0 ? 16384.0 : -8192.0) : 0.0;
    });
    SamplePlayback cursor;
    EXPECT_EQ(cursor.start(shorts.get(), 0.0f, 1.0f), 1);
    EXPECT_FLOAT_EQ(cursor.currentLeft, 0.5f);
    EXPECT_FLOAT_EQ(cursor.previousLeft, 0.5f);
    EXPECT_FLOAT_EQ(cursor.currentRight, -0.25f);

    auto floats = makeZ5Sample(kFrames, 1, kSamplePlaybackRate, 32, [](int, int) { return 0.75; });
    EXPECT_EQ(cursor.start(floats.get(), 0.0f, 1.0f), 1);
    EXPECT_EQ(cursor.currentLeft, 0.75f);
    EXPECT_EQ(cursor.currentRight, 0.0f);

    auto bytes = makeZ5Sample(kFrames, 1, kSamplePlaybackRate, 16, [](int, int) { return 1000.0; });
    bytes->bits = 8;
    EXPECT_EQ(cursor.start(bytes.get(), 0.0f, 1.0f), 0);
    EXPECT_EQ(cursor.currentLeft, 0.0f);
}

TEST(SamplePlayback, EmptyItemReadsNothing)
{
    auto empty = makeZ5Sample(0, 1, kSamplePlaybackRate, 32);
    SamplePlayback cursor;
    cursor.start(empty.get(), 0.0f, 1.0f);
    EXPECT_EQ(cursor.currentLeft, 0.0f);
    EXPECT_EQ(cursor.inverseEnd, 1.0f);
}

TEST(SamplePlayback, WrapStopsWithoutALoopAndMovesBackWithOne)
{
    auto sample = makeZ5Sample(kFrames, 1, kSamplePlaybackRate, 32, [](int, int) { return 0.5; });
    SamplePlayback cursor;
    cursor.start(sample.get(), 0.0f, 1.0f);
    cursor.setLoop(false);
    cursor.position = kFrames;
    EXPECT_FALSE(cursor.wrap());
    EXPECT_EQ(cursor.position, 0);
    EXPECT_EQ(cursor.step, 0.0f);
    EXPECT_EQ(cursor.currentLeft, 0.0f);

    sample->loopEnd = 80;
    sample->loopLength = 30;
    cursor.start(sample.get(), 0.0f, 1.0f);
    EXPECT_EQ(cursor.end, 80);
    cursor.setLoop(true);
    cursor.position = 81;
    EXPECT_TRUE(cursor.wrap());
    EXPECT_EQ(cursor.position, 51);

    sample->loopLength = 0;
    cursor.start(sample.get(), 0.0f, 1.0f);
    cursor.setLoop(true);
    EXPECT_EQ(cursor.loopLength, kFrames); // the whole sample repeats
}

TEST(SamplePlayback, OwningCursorRetainsOnStartAndReleasesOnStop)
{
    auto sample = makeZ5Sample(kFrames, 1, kSamplePlaybackRate, 32);
    SamplePlayback cursor;
    cursor.setOwnsContent(true);
    const int before = sample->refCount.load();
    cursor.start(sample.get(), 0.0f, 1.0f);
    EXPECT_EQ(sample->refCount.load(), before + 1);
    cursor.start(sample.get(), 0.0f, 1.0f); // restarting keeps one reference
    EXPECT_EQ(sample->refCount.load(), before + 1);
    cursor.stop();
    EXPECT_EQ(sample->refCount.load(), before);
    EXPECT_EQ(cursor.item, nullptr);
    EXPECT_EQ(cursor.rate, 0.0f);
}
