/*
 * Checks an effect that records its input into a ring and, while engaged, plays it back at a
 * reduced speed. The write head moves one sample per frame and the read head moves by the speed,
 * so playback falls further behind the longer the engagement lasts; disengaging puts the read head
 * back on the write head. The first tests check positions, wrap-around and settings. The later
 * ones check the chunks behind the ring, including what happens when the pool runs dry, and
 * compare the output with a plain model that keeps the full ring.
 */
#include "engine/modules/effects/builtin/time/SlowdownEffect.h"

#include "tests/support/EffectRig.h"
#include "tests/support/HeldWorkerGate.h"
#include "tests/support/SingletonFixture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

using namespace Felu::Test;
using Vor::RingChunkPool;
using Vor::SlowdownEffect;

namespace {

class SlowdownEffectTest : public SingletonFixture {
protected:
    // Null if no lease is obtained. The lease ends with the call, so the voice is looked up anew
    // for each check.
    SlowdownEffect::Voice* voice()
    {
        Vudarar::VoiceManagerLease lease(rig.effect.get());
        return lease ? static_cast<SlowdownEffect::Voice*>(lease->getActiveVoice(0)) : nullptr;
    }

    SlowdownEffect& slowdown() { return *static_cast<SlowdownEffect*>(rig.effect.get()); }

    void setRate(float rate)
    {
        rig.instrument.plugin->setSampleRate(rate);
        rig.effect->setSampleRate(rate);
    }

    // Starts at one step and not at zero, so every sample differs from the silence of an unwritten
    // ring.
    static std::vector<float> ramp(int frames, float step)
    {
        std::vector<float> out(static_cast<std::size_t>(frames));
        for (int i = 0; i < frames; ++i)
            out[static_cast<std::size_t>(i)] = static_cast<float>(i + 1) * step;
        return out;
    }

    // Feeds `frames` samples of silence in spans of 512.
    void feedSilence(long frames)
    {
        // The same buffers serve all the spans and are not zeroed again. The callers look at head
        // positions and memory, not at the sound.
        std::vector<float> left(512, 0.0f), right(512, 0.0f);
        float* channels[2] = { left.data(), right.data() };
        // The last span is cut to what remains: 48000 frames are 93 spans of 512 and one of 384. A
        // count of zero or less feeds nothing.
        for (long done = 0; done < frames; done += 512)
            rig.render(channels, static_cast<int>(std::min<long>(512, frames - done)), 512);
    }

    EffectRig rig { SlowdownEffect::kTag };
};

// The cases that walk the rings' chunks, run under the address sanitizer as well.
class SlowdownSanitizedTest : public SlowdownEffectTest {};

} // namespace

TEST_F(SlowdownEffectTest, TheFactoryCreatesItWithItsParametersAndDisplays)
{
    ASSERT_NE(dynamic_cast<SlowdownEffect*>(rig.effect.get()), nullptr);
    EXPECT_STREQ(rig.effect->getPluginInfo()->displayName, "Slowdown");
    ASSERT_EQ(rig.effect->getNumParameters(), 7);
    EXPECT_EQ(rig.effect->getParameterName(5), "Speed");
    EXPECT_EQ(rig.effect->getParameterName(6), "Engaged");
    EXPECT_EQ(rig.effect->getParameterDefault(5), 0.5f);
    EXPECT_EQ(rig.effect->getParameterDefault(6), 0.0f);
    struct Case {
        int index;
        float value;
        const char* text;
    };
    // Speed runs from 0.25 to 1, so the middle is 0.25 + 0.75 × 0.5 = 0.625, a tie that prints as
    // 0.62. Engaged switches on above 0.5, not at it.
    const Case cases[] = { { 5, 1.0f, "x1.00" }, { 5, 0.0f, "x0.25" }, { 5, 0.5f, "x0.62" },
                           { 6, 0.5f, "OFF" },   { 6, 0.0f, "OFF" },   { 6, 0.51f, "ON" } };
    for (const Case& c : cases)
        EXPECT_EQ(rig.effect->getParameterDisplay(c.index, c.value), c.text) << c.index << " " << c.value;
}

TEST_F(SlowdownEffectTest, RingsHoldTheMaximumLengthAtTheSampleRate)
{
    rig.start();
    ASSERT_NE(voice(), nullptr);
    // The default maximum of 20 seconds plus one sample: 20 × 44100 + 1.
    EXPECT_EQ(voice()->getRingLength(), 882001u);
    setRate(48000.0f);
    EXPECT_EQ(voice()->getRingLength(), 960001u);
}

TEST_F(SlowdownEffectTest, NotEngagedPassesTheInputAtAnyDryWet)
{
    const std::vector<float> input = ramp(700, 0.001f);
    for (float w : { 0.0f, 0.5f, 1.0f }) {
        rig.start();
        // The lowest speed is set on purpose: it must have no effect until the voice is engaged.
        rig.set(SlowdownEffect::kSpeed, 0.0f);
        rig.set(VorEffect::kDryWetParameter, w);
        EXPECT_EQ(rig.process(input), input) << w;
        // While not engaged the read head follows the write head, so a later engagement starts
        // from the present and not from old material.
        EXPECT_EQ(voice()->getReadPosition(), static_cast<double>(voice()->getWritePosition())) << w;
    }
}

TEST_F(SlowdownEffectTest, EngagedAtFullSpeedPlaysTheInput)
{
    const std::vector<float> input = ramp(700, 0.001f);
    rig.start();
    rig.set(SlowdownEffect::kSpeed, 1.0f);
    rig.set(SlowdownEffect::kEngaged, 1.0f);
    // At speed 1 the read head stays on the sample just written, with no fraction to interpolate,
    // so the match can be exact.
    EXPECT_EQ(rig.process(input), input);
}

TEST_F(SlowdownEffectTest, SpeedZeroPlaysAtAQuarterFromTheEngagement)
{
    const std::vector<float> before = ramp(256, 0.5f);
    rig.start();
    rig.set(SlowdownEffect::kSpeed, 0.0f);
    rig.process(before);
    const std::uint64_t engagedAt = voice()->getWritePosition();
    rig.set(SlowdownEffect::kEngaged, 1.0f);
    std::vector<float> input(512);
    // Each sample holds its own ring position, so the output value tells where the read head is.
    // Six frames in, it is at 256 + 6 × 0.25 = 257.5 and the output is the mean of 257 and 258.
    for (std::size_t i = 0; i < input.size(); ++i)
        input[i] = static_cast<float>(engagedAt + i);
    const std::vector<float> output = rig.process(input);
    for (std::size_t i = 0; i < output.size(); ++i)
        EXPECT_FLOAT_EQ(output[i], static_cast<float>(engagedAt) + 0.25f * static_cast<float>(i)) << i;
}

TEST_F(SlowdownEffectTest, EngagedAtDryWetZeroOutputsTheLiveInputWhileThePlaybackAdvances)
{
    const std::vector<float> input = ramp(512, 0.001f);
    rig.start();
    rig.set(SlowdownEffect::kSpeed, 0.0f);
    rig.set(SlowdownEffect::kEngaged, 1.0f);
    rig.set(VorEffect::kDryWetParameter, 0.0f);
    EXPECT_EQ(rig.process(input), input);
    EXPECT_EQ(voice()->getWritePosition(), 512u);
    // 512 frames at a quarter of the speed: the read head moves on even though nothing of it is
    // heard.
    EXPECT_DOUBLE_EQ(voice()->getReadPosition(), 128.0);
    rig.set(VorEffect::kDryWetParameter, 1.0f);
    const std::vector<float> played = rig.process(std::vector<float>(4, 0.0f));
    // Turning the mix up reveals the playback where it has got to, at position 128, and does not
    // restart it.
    EXPECT_FLOAT_EQ(played[0], input[128]);
}

TEST_F(SlowdownEffectTest, SwitchingOffReturnsToTheLiveInputAndSnapsTheReadHead)
{
    const std::vector<float> input = ramp(256, 0.001f);
    rig.start();
    rig.set(SlowdownEffect::kSpeed, 0.0f);
    rig.set(SlowdownEffect::kEngaged, 1.0f);
    rig.process(input);
    EXPECT_LT(voice()->getReadPosition(), 256.0);
    // Exactly 0.5 counts as off, matching the display.
    rig.set(SlowdownEffect::kEngaged, 0.5f);
    EXPECT_EQ(rig.process(input), input);
    // Two passes of 256 frames put the write head at 512, and the read head jumps there from its
    // place far behind.
    EXPECT_EQ(voice()->getReadPosition(), 512.0);
}

TEST_F(SlowdownEffectTest, TheReadPositionWrapsInterpolatingTheLastAndFirstSamples)
{
    ASSERT_TRUE(rig.setSettings(R"({"maxLengthSeconds": 0.1})"));
    rig.start();
    const std::uint64_t n = voice()->getRingLength();
    ASSERT_EQ(n, 4411u);
    // After t frames the read head has travelled t / 4, so it reaches the last ring position, n -
    // 1 = 4410, at frame 4n - 4.
    rig.set(SlowdownEffect::kSpeed, 0.0f);
    rig.set(SlowdownEffect::kEngaged, 1.0f);
    // A saw of period n makes every ring position k hold k.
    const std::uint64_t frames = 4 * n + 8;
    std::vector<float> input(frames);
    for (std::uint64_t t = 0; t < frames; ++t)
        input[t] = static_cast<float>(t % n);
    const std::vector<float> output = rig.process(input);
    // Between positions n - 1 and 0 the output slides from 4410 to 0 in quarters. At frame 4n the
    // read head is back at 0, and four frames later at 1.
    const float last = static_cast<float>(n - 1);
    EXPECT_FLOAT_EQ(output[4 * n - 4], last);
    EXPECT_FLOAT_EQ(output[4 * n - 3], last * 0.75f);
    EXPECT_FLOAT_EQ(output[4 * n - 2], last * 0.5f);
    EXPECT_FLOAT_EQ(output[4 * n - 1], last * 0.25f);
    EXPECT_FLOAT_EQ(output[4 * n], 0.0f);
    EXPECT_FLOAT_EQ(output[4 * n + 4], 1.0f);
}

TEST_F(SlowdownEffectTest, PlaybackNearTheEndOfALongRingAdvancesAtTheSetSpeed)
{
    setRate(192000.0f);
    rig.start();
    const std::uint64_t n = voice()->getRingLength();
    ASSERT_EQ(n, 3840001u);
    struct Case {
        float value;
    };
    // Speeds 0.3 and 0.25 near the end of the ring, where a single-precision position
    // moves in steps of 0.25.
    const Case cases[] = { { 0.05f / 0.75f }, { 0.0f } };
    for (const Case& c : cases) {
        rig.set(SlowdownEffect::kEngaged, 0.0f);
        // Unengaged silence moves both heads to 20000 samples before the end. In the second round
        // the write head has already wrapped, and this takes it round again.
        feedSilence(static_cast<long>(n - 20000 - voice()->getWritePosition()));
        rig.set(SlowdownEffect::kSpeed, c.value);
        rig.set(SlowdownEffect::kEngaged, 1.0f);
        const double from = voice()->getReadPosition();
        constexpr long kPlayed = 100000;
        feedSilence(kPlayed);
        double moved = voice()->getReadPosition() - from;
        // 100000 frames at speed 0.3 cover 30000 samples, more than the 20000 left, so the read
        // head wraps and the plain difference is negative. Adding the ring length restores the
        // distance.
        if (moved < 0.0)
            moved += static_cast<double>(n);
        const double speed = slowdown().speedOf(c.value);
        // In single precision a step of 0.3 would be rounded to 0.25 up here, an error of about 17
        // percent; the tolerance is 0.1 percent.
        EXPECT_NEAR(moved / kPlayed, speed, speed * 0.001) << c.value;
        // Disengaging brings the read head back to the write head, so the next round starts with
        // both together.
        rig.set(SlowdownEffect::kEngaged, 0.0f);
        feedSilence(512);
    }
}

TEST_F(SlowdownEffectTest, SettingsRoundTripAndStayInTheirRanges)
{
    struct Case {
        const char* json;
        float maxLength;
        float minSpeed;
    };
    // Numbers out of range go to the nearest limit, 0.1 to 60 seconds and 0.01 to 1 for the speed.
    // Values of the wrong type, and roots that are not objects, give the defaults of 20 and 0.25.
    const Case cases[] = {
        { R"({"minPlaybackpeed": 0.5})", 20.0f, 0.5f },
        { R"({"maxLengthSeconds": 5, "minPlaybackpeed": 0.125})", 5.0f, 0.125f },
        { R"({"maxLengthSeconds": 1000})", 60.0f, 0.25f },
        { R"({"maxLengthSeconds": -3})", 0.1f, 0.25f },
        { R"({"maxLengthSeconds": 0, "minPlaybackpeed": 0})", 0.1f, 0.01f },
        { R"({"minPlaybackpeed": 4})", 20.0f, 1.0f },
        { R"({"maxLengthSeconds": "long", "minPlaybackpeed": true})", 20.0f, 0.25f },
        { R"({"maxLengthSeconds": [1], "minPlaybackpeed": {}})", 20.0f, 0.25f },
        { R"([5, 0.5])", 20.0f, 0.25f },
        { R"("text")", 20.0f, 0.25f },
        { R"({})", 20.0f, 0.25f },
    };
    for (const Case& c : cases) {
        // Neither 7 nor 0.75 is a default or a limit, so a value left over from here cannot pass
        // for a correct result.
        ASSERT_TRUE(rig.setSettings(R"({"maxLengthSeconds": 7, "minPlaybackpeed": 0.75})"));
        ASSERT_TRUE(rig.setSettings(c.json)) << c.json;
        EXPECT_EQ(slowdown().getMaxLengthSeconds(), c.maxLength) << c.json;
        EXPECT_EQ(slowdown().getMinPlaybackSpeed(), c.minSpeed) << c.json;
        const picojson::value stored = rig.settingsState();
        // What was stored must already be within range: loading it again has to give the same two
        // values.
        ASSERT_TRUE(rig.setSettings(stored.serialize())) << c.json;
        EXPECT_EQ(slowdown().getMaxLengthSeconds(), c.maxLength) << c.json;
        EXPECT_EQ(slowdown().getMinPlaybackSpeed(), c.minSpeed) << c.json;
    }
    ASSERT_TRUE(rig.setSettings(R"({"minPlaybackpeed": 0.5})"));
    // The minimum speed is the lower end of the Speed parameter, so the display at 0 follows the
    // setting.
    EXPECT_EQ(rig.effect->getParameterDisplay(SlowdownEffect::kSpeed, 0.0f), "x0.50");
}

// A voice that finds no spare chunk cannot keep what it hears: it passes its input through, the
// module counts the shortfall, and the next engagement plays again once chunks are there.
TEST_F(SlowdownSanitizedTest, AVoiceWithoutASpareChunkPassesItsInputThroughAndCountsIt)
{
    const auto gate = std::make_shared<HeldWorkerGate>();
    RingChunkPool::Options options = RingChunkPool::ordinaryScheduling();
    options.beforeLoop = [gate] { gate->wait(); };
    const auto pool = std::make_shared<RingChunkPool>(1, std::move(options));
    const HeldWorkerGateOpener opener { gate };
    // The pool is replaced before the start, so the voice takes its chunks from this one.
    slowdown().setChunkPool(pool);
    rig.start();
    ASSERT_TRUE(voice()->hasRings());
    rig.set(SlowdownEffect::kSpeed, 0.0f);
    rig.set(SlowdownEffect::kEngaged, 1.0f);
    // The voice's own chunk and the pool's one spare hold 2 × 4096 samples.
    constexpr int kSlowdownStarvedFrames = 3 * static_cast<int>(RingChunkPool::kChunkFrames);
    // The small step keeps the ramp low while neighbouring samples still differ, so delayed and
    // live samples can be told apart.
    const std::vector<float> input = ramp(kSlowdownStarvedFrames, 1.0e-5f);
    const std::vector<float> output = rig.process(input);
    // Frame 8191 is the last one that fits into two chunks. It still plays slowed, from a position
    // near 2048; from frame 8192 on the output must be the live input.
    constexpr std::size_t kSlowdownLastKept = 2 * RingChunkPool::kChunkFrames - 1;
    EXPECT_NE(output[kSlowdownLastKept], input[kSlowdownLastKept]);
    for (std::size_t i = kSlowdownLastKept + 1; i < output.size(); ++i)
        ASSERT_EQ(output[i], input[i]) << i;
    EXPECT_TRUE(voice()->isStarved());
    // The voice stays short for a whole chunk's length of frames, yet the failed request is
    // counted once.
    EXPECT_EQ(pool->getShortfalls(), 1u);

    gate->open();
    pool->settle();
    // A stretch without engagement ends the starved state, so the next engagement can record and
    // play again.
    rig.set(SlowdownEffect::kEngaged, 0.0f);
    rig.process(ramp(512, 0.001f));
    EXPECT_FALSE(voice()->isStarved());
    rig.set(SlowdownEffect::kEngaged, 1.0f);
    EXPECT_NE(rig.process(input), input);
    EXPECT_FALSE(voice()->isStarved());
}

// While not engaged nothing recorded could ever be heard, so a voice holds no ring chunk; while
// engaged it holds the chunks between its read and its write head, and gives them back after.
TEST_F(SlowdownSanitizedTest, VoicesHoldRingChunksOnlyBetweenTheReadAndTheWriteHead)
{
    setRate(48000.0f);
    rig.start();
    feedSilence(48000);
    EXPECT_EQ(voice()->getChunksInRings(), 0u);
    const std::size_t idle = voice()->getMemoryBytes();
    // An idle voice may keep less than two chunks' worth of memory in all, whatever the ring
    // length.
    EXPECT_LT(idle, 2 * RingChunkPool::kChunkBytes);

    struct Case {
        float speedValue;
        std::size_t mostChunks;
    };
    // One second engaged: the read head falls (1 − speed) × 48000 samples behind.
    const Case cases[] = { { 1.0f, 2 }, { 0.0f, 36000 / RingChunkPool::kChunkFrames + 2 } };
    for (const Case& c : cases) {
        rig.set(SlowdownEffect::kSpeed, c.speedValue);
        rig.set(SlowdownEffect::kEngaged, 1.0f);
        feedSilence(48000);
        EXPECT_LE(voice()->getChunksInRings(), c.mostChunks) << c.speedValue;
        EXPECT_GE(voice()->getChunksInRings(), c.mostChunks - 2) << c.speedValue;
        rig.set(SlowdownEffect::kEngaged, 0.0f);
        feedSilence(512);
        EXPECT_EQ(voice()->getChunksInRings(), 0u) << c.speedValue;
        // Equal to the idle figure after each engagement, so memory does not creep up from one to
        // the next.
        EXPECT_EQ(voice()->getMemoryBytes(), idle) << c.speedValue;
    }
}

namespace {

// Every sample kept in two rings of n: the straightforward form whose output the voice, which
// keeps only what can still be heard, must match sample for sample.
class SlowdownFullRings {
public:
    // Inside the initialisers n is the parameter, so it does not matter that the member n is set
    // after the two vectors.
    explicit SlowdownFullRings(std::size_t n) : left(n, 0.0f), right(n, 0.0f), n(n) {}

    // Works in place: l and r hold the input on entry and the mix on return. Both heads carry over
    // to the next call, so spans must be passed in order.
    void render(float* l, float* r, int length, bool engaged, double speed, float w)
    {
        if (!engaged) {
            for (int i = 0; i < length; ++i) {
                left[write] = l[i];
                right[write] = r[i];
                write = write + 1 == n ? 0 : write + 1;
            }
            // The output stays the untouched input, and the read head is placed on the write head
            // for the next engagement.
            read = static_cast<double>(write);
            return;
        }
        for (int i = 0; i < length; ++i) {
            // Writing comes before reading, because at speed 1 the read head needs the sample of
            // this very frame.
            left[write] = l[i];
            right[write] = r[i];
            // For a read position of 44100.5 in a ring of 44101, the index is 44100, the next
            // position wraps to 0 and the fraction is 0.5.
            const auto index = std::min(static_cast<std::uint64_t>(read), static_cast<std::uint64_t>(n - 1));
            const std::uint64_t next = index + 1 == n ? 0 : index + 1;
            const auto fraction = static_cast<float>(read - static_cast<double>(index));
            const float playLeft = left[index] + (left[next] - left[index]) * fraction;
            const float playRight = right[index] + (right[next] - right[index]) * fraction;
            read += speed;
            // One subtraction is enough, since the speed is at most 1 and so less than the ring
            // length.
            if (read >= static_cast<double>(n))
                read -= static_cast<double>(n);
            write = write + 1 == n ? 0 : write + 1;
            // The form of this expression matters: an algebraically equal one may round
            // differently and break the exact comparison.
            l[i] = l[i] + (playLeft - l[i]) * w;
            r[i] = r[i] + (playRight - r[i]) * w;
        }
    }

private:
    std::vector<float> left;
    std::vector<float> right;
    std::size_t n;
    std::size_t write = 0;
    // Double precision, so that small steps are not lost at large positions.
    double read = 0.0;
};

} // namespace

// Engagements short and long (past the point where the write head overtakes the read head),
// speeds, dry/wet and span lengths: the output is the full rings' output bit for bit.
TEST_F(SlowdownSanitizedTest, PlaysExactlyWhatFullRingsWouldPlay)
{
    ASSERT_TRUE(rig.setSettings(R"({"maxLengthSeconds": 1})"));
    rig.start();
    const std::size_t n = voice()->getRingLength();
    ASSERT_EQ(n, 44101u);
    struct Case {
        int frames;
        bool engaged;
        float speedValue;
        float dryWet;
        int span;
    };
    // At speed 0.25 the gap grows by 0.75 per frame, so the write head laps the read head after
    // 44101 / 0.75, about 58800 frames; the run of 70000 goes past that. Some engaged rows follow
    // one another directly, so speed and mix also change in the middle of an engagement.
    const Case cases[] = {
        { 3000, false, 0.0f, 1.0f, 128 },  { 70000, true, 0.0f, 1.0f, 128 },   { 5000, true, 1.0f, 1.0f, 512 },
        { 2000, false, 0.5f, 1.0f, 64 },   { 100000, true, 0.3f, 0.7f, 100 },  { 9000, true, 0.9f, 1.0f, 37 },
        { 777, false, 0.0f, 0.2f, 128 },   { 150000, true, 0.01f, 1.0f, 500 }, { 4096, true, 1.0f, 0.5f, 4096 },
    };
    // Lives across all the segments, as the voice does, so both carry their ring contents and
    // heads from one to the next.
    SlowdownFullRings reference(n);
    std::uint32_t noise = 12345u;
    // A fixed seed makes each run the same. The shift leaves 24 bits, which a float holds exactly,
    // and the scaling maps them to -1 up to just below 1. With noise, a read from the wrong
    // position shows up as a wrong value.
    const auto next = [&noise] {
        noise = noise * 1664525u + 1013904223u;
        return static_cast<float>(noise >> 8) / 8388608.0f - 1.0f;
    };
    int segment = 0;
    for (const Case& c : cases) {
        rig.set(SlowdownEffect::kSpeed, c.speedValue);
        rig.set(SlowdownEffect::kEngaged, c.engaged ? 1.0f : 0.0f);
        rig.set(VorEffect::kDryWetParameter, c.dryWet);
        std::vector<float> left(static_cast<std::size_t>(c.frames)), right(left.size());
        for (std::size_t i = 0; i < left.size(); ++i) {
            // The channels get separate draws, so a swap or a mix-up between them would be
            // noticed.
            left[i] = next();
            right[i] = next();
        }
        // Copied before anything is rendered, because the model and the voice both overwrite their
        // input.
        std::vector<float> expectedLeft(left), expectedRight(right);
        for (int start = 0; start < c.frames; start += c.span) {
            const int length = std::min(c.span, c.frames - start);
            // The speed comes from the module's own conversion, so both sides step by the same
            // value.
            reference.render(expectedLeft.data() + start, expectedRight.data() + start, length, c.engaged,
                             slowdown().speedOf(c.speedValue), c.dryWet);
        }
        float* channels[2] = { left.data(), right.data() };
        rig.render(channels, c.frames, c.span);
        // A fatal check, since the state carries over and a mismatch here would spoil the later
        // segments too.
        ASSERT_EQ(left, expectedLeft) << "segment " << segment;
        ASSERT_EQ(right, expectedRight) << "segment " << segment;
        ++segment;
    }
}
