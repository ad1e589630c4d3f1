/*
 * Checks how a playback cursor starts, reads, wraps and releases a sample. A start loads frame 0
 * and sets position −1 with fraction 1; each read then adds the step to the fraction, moves one
 * frame for each whole unit and interpolates between the previous and current frame. The first
 * tests look at the cursor's fields after single calls. The later ones compare readFrame with a
 * plain model that steps frame by frame, then cover exact midpoints, the end of an unlooped sample
 * and steps that are not usable numbers.
 */
#include "dsp/blocks/SamplePlayback.h"

#include "tests/support/Z5SampleFixtures.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <vector>

using namespace Ysk::Z5M;
using Felu::Test::makeZ5Sample;

namespace {
namespace SamplePlaybackTestHelpers {
constexpr float kRate = 44100.0f;

// Channel 0 rises in 37-frame ramps and the others run at −0.5 times that, so swapped channels
// show up. The peak is 36/40 = 0.9, which fits a 16-bit value once multiplied by 32768. Frame 10
// of channel 1 gives −0.125, or −4096 in 16 bits.
double rampValue(int frame, int channel, int bits)
{
    const double value = (channel == 0 ? 1.0 : -0.5) * static_cast<double>(frame % 37) / 40.0;
    return bits == 16 ? value * 32768.0 : value;
}
} // namespace SamplePlaybackTestHelpers
constexpr int kFrames = 100;
} // namespace

TEST(SamplePlayback, TwelveSemitonesDoubleTheRate)
{
    auto sample = makeZ5Sample(kFrames, 1, SamplePlaybackTestHelpers::kRate, 32);
    SamplePlayback cursor;
    // The answer is 1 when the first frame could be read and 0 for a format the cursor cannot
    // play.
    ASSERT_EQ(cursor.start(sample.get(), 0.0f, 1.0f), 1);
    const float base = cursor.rate;
    cursor.setPitch(12.0f, 1.0f);
    // Twelve semitones are one octave, a frequency ratio of 2.
    EXPECT_NEAR(cursor.rate, 2.0f * base, 1e-5f);
    // Changing the pitch touches the rate alone; the cursor still stands just before frame 0, with
    // a full fraction waiting to carry it there.
    EXPECT_EQ(cursor.position, -1);
    EXPECT_EQ(cursor.fraction, 1.0f);
    EXPECT_EQ(cursor.end, kFrames);
}

TEST(SamplePlayback, ReadsTheFirstFrameByFormat)
{
    // Full scale is 32768, so 16384 reads as 0.5 and −8192 as −0.25.
    auto shorts = makeZ5Sample(kFrames, 2, SamplePlaybackTestHelpers::kRate, 16, [](int frame, int channel) {
        return frame == 0 ? (channel == 0 ? 16384.0 : -8192.0) : 0.0;
    });
    SamplePlayback cursor;
    EXPECT_EQ(cursor.start(shorts.get(), 0.0f, 1.0f), 1);
    EXPECT_FLOAT_EQ(cursor.currentLeft, 0.5f);
    // The previous value is loaded with frame 0 too, so the first interpolation does not ramp up
    // from silence.
    EXPECT_FLOAT_EQ(cursor.previousLeft, 0.5f);
    EXPECT_FLOAT_EQ(cursor.currentRight, -0.25f);

    // The same cursor is reused on purpose: the right value left by the stereo sample must be gone
    // after a mono start.
    auto floats = makeZ5Sample(kFrames, 1, SamplePlaybackTestHelpers::kRate, 32, [](int, int) { return 0.75; });
    EXPECT_EQ(cursor.start(floats.get(), 0.0f, 1.0f), 1);
    EXPECT_EQ(cursor.currentLeft, 0.75f);
    EXPECT_EQ(cursor.currentRight, 0.0f);

    auto bytes = makeZ5Sample(kFrames, 1, SamplePlaybackTestHelpers::kRate, 16, [](int, int) { return 1000.0; });
    // The data stays 16-bit and just the header changes. The 0.75 from the sample before must not
    // survive the refused start.
    bytes->bits = 8;
    EXPECT_EQ(cursor.start(bytes.get(), 0.0f, 1.0f), 0);
    EXPECT_EQ(cursor.currentLeft, 0.0f);
}

TEST(SamplePlayback, EmptyItemReadsNothing)
{
    auto empty = makeZ5Sample(0, 1, SamplePlaybackTestHelpers::kRate, 32);
    SamplePlayback cursor;
    cursor.start(empty.get(), 0.0f, 1.0f);
    EXPECT_EQ(cursor.currentLeft, 0.0f);
    // With an end of 0 a plain reciprocal would be infinite; the field must hold 1 instead.
    EXPECT_EQ(cursor.inverseEnd, 1.0f);
}

TEST(SamplePlayback, WrapStopsWithoutALoopAndMovesBackWithOne)
{
    auto sample = makeZ5Sample(kFrames, 1, SamplePlaybackTestHelpers::kRate, 32, [](int, int) { return 0.5; });
    SamplePlayback cursor;
    cursor.start(sample.get(), 0.0f, 1.0f);
    cursor.setLooping(false);
    // The position is placed on the end by hand, so wrap is tested without any reading. Without a
    // loop it must rewind, zero the step and clear the values, which leaves the cursor silent.
    cursor.position = kFrames;
    EXPECT_FALSE(cursor.wrap());
    EXPECT_EQ(cursor.position, 0);
    EXPECT_EQ(cursor.step, 0.0f);
    EXPECT_EQ(cursor.currentLeft, 0.0f);

    sample->loopEnd = 80;
    sample->loopLength = 30;
    cursor.start(sample.get(), 0.0f, 1.0f);
    EXPECT_EQ(cursor.end, 80);
    cursor.setLooping(true);
    // The loop spans frames 50 to 79. One frame past the end keeps its offset: 81 − 30 = 51.
    cursor.position = 81;
    EXPECT_TRUE(cursor.wrap());
    EXPECT_EQ(cursor.position, 51);

    // loopEnd is still 80 here, but without a loop length it does not count, and the loop becomes
    // all 100 frames.
    sample->loopLength = 0;
    cursor.start(sample.get(), 0.0f, 1.0f);
    cursor.setLooping(true);
    EXPECT_EQ(cursor.loopLength, kFrames); // the whole sample repeats
}

// A new item brings its own loop: a looping cursor takes the new sample's loop (held to its end),
// never the length of the one it played before; a cursor that does not loop stays so.
TEST(SamplePlayback, StartTakesTheLoopOfTheNewSample)
{
    auto longLoop = makeZ5Sample(kFrames, 1, SamplePlaybackTestHelpers::kRate, 32);
    longLoop->loopEnd = kFrames;
    longLoop->loopLength = 60;
    auto shortLoop = makeZ5Sample(kFrames, 1, SamplePlaybackTestHelpers::kRate, 32);
    shortLoop->loopEnd = 50;
    shortLoop->loopLength = 10;
    auto unlooped = makeZ5Sample(40, 1, SamplePlaybackTestHelpers::kRate, 32);
    SamplePlayback cursor;
    cursor.start(longLoop.get(), 0.0f, 1.0f);
    cursor.setLooping(true);
    ASSERT_EQ(cursor.loopLength, 60);
    struct Case {
        const char* name;
        Ysk::Z5M::Sample* item;
        std::int32_t loopLength;
    };
    // The order matters: the loop length goes from 60 to 10, back to 60 and then to 40, so a value
    // left over from the sample before would show in each row.
    const Case cases[] = {
        {"a shorter loop", shortLoop.get(), 10},
        {"the long loop again", longLoop.get(), 60},
        {"no loop: the whole sample repeats", unlooped.get(), 40},
    };
    for (const Case& c : cases) {
        // setLooping is not called again, so the start itself must apply the new loop.
        cursor.start(c.item, 0.0f, 1.0f);
        EXPECT_EQ(cursor.loopLength, c.loopLength) << c.name;
    }
    cursor.setLooping(false);
    // The sample has a loop of 60, yet the cursor's own looping switch decides, and the length
    // stays 0.
    cursor.start(longLoop.get(), 0.0f, 1.0f);
    EXPECT_EQ(cursor.loopLength, 0) << "a cursor that does not loop";
}

TEST(SamplePlayback, OwningCursorRetainsOnStartAndReleasesOnStop)
{
    auto sample = makeZ5Sample(kFrames, 1, SamplePlaybackTestHelpers::kRate, 32);
    SamplePlayback cursor;
    // Ownership is switched on before the start, since the start is what takes the reference.
    cursor.setOwnsContent(true);
    // Counts are compared with this value because the fixture may hold references of its own.
    const int before = sample->refCount.load();
    cursor.start(sample.get(), 0.0f, 1.0f);
    EXPECT_EQ(sample->refCount.load(), before + 1);
    // Taking a second reference without giving back the first would leave before + 2 here, and one
    // stop could not return the count to its old value.
    cursor.start(sample.get(), 0.0f, 1.0f); // restarting keeps one reference
    EXPECT_EQ(sample->refCount.load(), before + 1);
    cursor.stop();
    EXPECT_EQ(sample->refCount.load(), before);
    EXPECT_EQ(cursor.item, nullptr);
    EXPECT_EQ(cursor.rate, 0.0f);
}

namespace {

// Frame-by-frame stepping over plain values: the reading the cursor must reproduce,
// however many frames it skips in one call.
struct SamplePlaybackReference {
    // One value per frame, already scaled to float, with the left value repeated on the right
    // unless the sample is stereo.
    std::vector<float> left;
    std::vector<float> right;
    int end = 0;
    int loopLength = 0;
    // The same starting point as the cursor: the first whole unit of fraction brings it onto frame
    // 0.
    int position = -1;
    float fraction = 1.0f;
    float step = 0.0f;
    float previousLeft = 0.0f;
    float currentLeft = 0.0f;
    float previousRight = 0.0f;
    float currentRight = 0.0f;

    // Moves one frame at a time and interpolates. With step 1.7 the first call has fraction 2.7,
    // crosses frames 0 and 1 and keeps 0.7, so the output lies 70% of the way from frame 0 to
    // frame 1. The answer is false in the one call that runs off an unlooped end.
    bool read(float* outLeft, float* outRight)
    {
        fraction += step;
        bool playing = true;
        // A step of 1e7 runs this loop about ten million times, which is why those cases make few
        // reads. It stays below 2^24, where a float still holds each whole number, so subtracting
        // 1 makes progress.
        while (fraction >= 1.0f) {
            fraction -= 1.0f;
            if (++position >= end) {
                if (loopLength == 0) {
                    position = 0;
                    // With the step at 0 the later calls never enter the loop again: they return
                    // true and output zeros.
                    step = fraction = 0.0f;
                    previousLeft = currentLeft = previousRight = currentRight = 0.0f;
                    playing = false;
                    break;
                }
                // One subtraction is enough, because the position grows by single frames and is
                // exactly at the end here.
                position -= loopLength;
            }
            previousLeft = currentLeft;
            previousRight = currentRight;
            currentLeft = left[static_cast<std::size_t>(position)];
            currentRight = right[static_cast<std::size_t>(position)];
        }
        *outLeft = previousLeft + (currentLeft - previousLeft) * fraction;
        *outRight = previousRight + (currentRight - previousRight) * fraction;
        return playing;
    }
};

struct SamplePlaybackReadCase {
    const char* name;
    int channels;
    int bits;
    int loopEnd;
    int loopLength;
    // Frames moved per read; the test scales the cursor's rate to reach it.
    float step;
    // Chosen to pass the end: 250 reads at step 0.5 cover 125 of the 100 frames, and 400 at 3.25
    // wrap the loop many times.
    int reads;
};

} // namespace

TEST(SamplePlaybackReadFrame, MatchesFrameByFrameStepping)
{
    using SamplePlaybackTestHelpers::kRate;
    using SamplePlaybackTestHelpers::rampValue;
    const SamplePlaybackReadCase cases[] = {
        {"mono 16-bit, half step", 1, 16, 0, 0, 0.5f, 250},
        {"stereo float, step 1.7", 2, 32, 0, 0, 1.7f, 80},
        {"mono float looped, step 3.25", 1, 32, 80, 30, 3.25f, 400},
        {"stereo 16-bit looped, step 0.9", 2, 16, 60, 60, 0.9f, 300},
        {"three channels play channel 0", 3, 32, 0, 0, 1.0f, 120},
        {"step of 1e7 through a loop", 2, 32, 90, 17, 1e7f, 6},
        {"step of 1e7 without a loop", 1, 32, 0, 0, 1e7f, 3},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto sample = makeZ5Sample(kFrames, c.channels, kRate, c.bits,
            [&](int frame, int channel) { return rampValue(frame, channel, c.bits); });
        sample->loopEnd = c.loopEnd;
        sample->loopLength = c.loopLength;
        SamplePlayback cursor;
        cursor.setOutputRate(kRate);
        ASSERT_EQ(cursor.start(sample.get(), 0.0f, 1.0f), 1);
        cursor.setLooping(c.loopLength > 0);
        // Dividing by the rate the start has set cancels it, so the resulting step is the one in
        // the table, apart from rounding.
        cursor.setRateScale(c.step / cursor.rate);

        SamplePlaybackReference reference;
        const float scale = c.bits == 16 ? SamplePlayback::kShortScale : 1.0f;
        for (int frame = 0; frame < kFrames; ++frame) {
            // As stored: 16-bit values are whole numbers.
            const auto stored = [&](int channel) {
                // Converting to a 16-bit integer drops the decimals: 1/40 × 32768 = 819.2 is
                // stored as 819. The model has to start from the same truncated value or it would
                // drift from the cursor.
                const double value = rampValue(frame, channel, c.bits);
                return c.bits == 16 ? static_cast<float>(static_cast<std::int16_t>(value)) * scale
                                    : static_cast<float>(value);
            };
            const float l = stored(0);
            // Right repeats left for mono and also for three channels, where channels 1 and 2 are
            // ignored.
            const float r = c.channels == 2 ? stored(1) : l;
            reference.left.push_back(l);
            reference.right.push_back(r);
        }
        // End, loop length and step are copied from the cursor, so this test judges the stepping
        // and leaves their derivation to other tests. Copying the step also gives both sides the
        // same rounding.
        reference.end = cursor.end;
        reference.loopLength = cursor.loopLength;
        reference.step = cursor.step;
        reference.previousLeft = reference.currentLeft = reference.left[0];
        reference.previousRight = reference.currentRight = reference.right[0];

        for (int read = 0; read < c.reads; ++read) {
            // Outputs begin at 1 and the expected values at 0, so an output the cursor fails to
            // write does not match by accident.
            float left = 1.0f, right = 1.0f, expectedLeft = 0.0f, expectedRight = 0.0f;
            const bool playing = cursor.readFrame(&left, &right);
            ASSERT_EQ(playing, reference.read(&expectedLeft, &expectedRight)) << "read " << read;
            ASSERT_NEAR(left, expectedLeft, 1e-5f) << "read " << read;
            ASSERT_NEAR(right, expectedRight, 1e-5f) << "read " << read;
            // The position is compared exactly, since a cursor one frame off could pass the
            // tolerance on flat parts of the signal.
            ASSERT_EQ(cursor.position, reference.position) << "read " << read;
        }
    }
}

TEST(SamplePlaybackReadFrame, HalfStepGivesTheMidpointsOfAMonoRamp)
{
    auto ramp = makeZ5Sample(kFrames, 1, SamplePlaybackTestHelpers::kRate, 16, [](int frame, int) { return frame * 256.0; });
    SamplePlayback cursor;
    cursor.setOutputRate(SamplePlaybackTestHelpers::kRate);
    cursor.start(ramp.get(), 0.0f, 0.5f);
    float left = 0.0f, right = 0.0f;
    // Two reads are needed before the first midpoint. The first brings the fraction from 1.5 to
    // 0.5 on frame 0, with both values still frame 0; the second moves to frame 1 with fraction 0
    // and outputs frame 0 again.
    ASSERT_TRUE(cursor.readFrame(&left, &right));
    EXPECT_EQ(left, 0.0f);
    ASSERT_TRUE(cursor.readFrame(&left, &right));
    for (int frame = 0; frame < 20; ++frame) {
        ASSERT_TRUE(cursor.readFrame(&left, &right));
        // For frame 0 this is 128 / 32768, halfway between the stored 0 and 256.
        const float midpoint = (static_cast<float>(frame) + 0.5f) * 256.0f * SamplePlayback::kShortScale;
        EXPECT_FLOAT_EQ(left, midpoint) << frame;
        EXPECT_EQ(right, left);
        // This read lands on a whole frame and is skipped, so each pass advances one frame.
        ASSERT_TRUE(cursor.readFrame(&left, &right));
    }
}

TEST(SamplePlaybackReadFrame, AnUnloopedSampleAnswersFalseOnceThenSilence)
{
    auto sample = makeZ5Sample(8, 2, SamplePlaybackTestHelpers::kRate, 32, [](int, int channel) { return channel == 0 ? 0.5 : -0.5; });
    SamplePlayback cursor;
    cursor.setOutputRate(SamplePlaybackTestHelpers::kRate);
    cursor.start(sample.get(), 0.0f, 1.0f);
    float left = 0.0f, right = 0.0f;
    int falses = 0;
    // From position −1 and fraction 1 the first step of 1 lands on frame 1.
    for (int read = 0; read < 7; ++read)
        falses += cursor.readFrame(&left, &right) ? 0 : 1;
    // Seven reads end on frame 7, the last of eight; the next would need frame 8 and reports the
    // end.
    EXPECT_EQ(falses, 0);
    EXPECT_EQ(left, 0.5f);
    EXPECT_EQ(right, -0.5f);
    EXPECT_FALSE(cursor.readFrame(&left, &right));
    // The false answer marks the end once. Afterwards the cursor reads as playing silence, so a
    // caller must act on the first false.
    for (int read = 0; read < 16; ++read) {
        EXPECT_TRUE(cursor.readFrame(&left, &right));
        EXPECT_EQ(left, 0.0f);
        EXPECT_EQ(right, 0.0f);
    }
}

TEST(SamplePlaybackReadFrame, ANonFiniteOrNegativeStepStopsThePlayback)
{
    const float steps[] = {std::numeric_limits<float>::infinity(), std::numeric_limits<float>::quiet_NaN(), -2.0f};
    auto sample = makeZ5Sample(kFrames, 1, SamplePlaybackTestHelpers::kRate, 32, [](int, int) { return 0.25; });
    for (const float step : steps) {
        SamplePlayback cursor;
        cursor.start(sample.get(), 0.0f, 1.0f);
        // Looping is on, so the false answer cannot come from reaching the end of the sample.
        cursor.setLooping(true);
        // The step is written straight into the field to bypass the rate calculation.
        cursor.step = step;
        float left = 1.0f, right = 1.0f;
        EXPECT_FALSE(cursor.readFrame(&left, &right)) << step;
        EXPECT_EQ(left, 0.0f);
        EXPECT_EQ(cursor.step, 0.0f);
        // The stop has set the step to 0, so later reads answer true with silence, as after a
        // normal end.
        EXPECT_TRUE(cursor.readFrame(&left, &right));
        EXPECT_EQ(left, 0.0f);
    }
}
