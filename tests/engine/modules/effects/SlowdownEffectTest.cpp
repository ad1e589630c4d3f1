/*
 * Checks an effect that writes its input into a ring for each voice and, while engaged, plays it
 * back at a set speed. The tests drive one voice through the fixture's rig and compare the output
 * with the voice's read and write positions. Several inputs are ramps or saws whose values tell
 * which ring position an output sample came from. Tests that look at the voice start the rig
 * first, because there may be no active voice before that. Settings, parameter texts and refused
 * ring memory are covered too.
 */
#include "engine/modules/effects/SlowdownEffect.h"

#include "tests/support/EffectRig.h"
#include "tests/support/RecordingAlertSink.h"
#include "tests/support/ScopedAddressSpaceLimit.h"
#include "tests/support/SingletonFixture.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

using namespace Felu::Test;
using Vor::SlowdownEffect;

namespace {

class SlowdownEffectTest : public SingletonFixture {
protected:
    // The lease covers only the lookup, and the pointer is used after it has ended. The tests
    // therefore ask again at each use instead of keeping the pointer across renders or rate
    // changes. Null means that no lease was given or no voice is active.
    SlowdownEffect::Voice* voice()
    {
        Vudarar::VoiceManagerLease lease(rig.effect.get());
        return lease ? static_cast<SlowdownEffect::Voice*>(lease->getActiveVoice(0)) : nullptr;
    }

    // The cast is unchecked and relies on the rig being built with the slowdown's tag.
    SlowdownEffect& slowdown() { return *static_cast<SlowdownEffect*>(rig.effect.get()); }

    void setRate(float rate)
    {
        rig.instrument.plugin->setSampleRate(rate);
        rig.effect->setSampleRate(rate);
    }

    // Starts at one step rather than at zero, so even the first sample differs from silence: three
    // frames with a step of 0.5 give 0.5, 1.0 and 1.5.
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
        std::vector<float> left(512, 0.0f), right(512, 0.0f);
        float* channels[2] = { left.data(), right.data() };
        // The last span is cut to what remains, so 1000 frames go in as 512 and 488. A count of
        // zero or less feeds nothing.
        for (long done = 0; done < frames; done += 512)
            rig.render(channels, static_cast<int>(std::min<long>(512, frames - done)), 512);
    }

    EffectRig rig { SlowdownEffect::kTag };
};

} // namespace

TEST_F(SlowdownEffectTest, TheFactoryCreatesItWithItsParametersAndDisplays)
{
    // Confirms the type that the fixture's unchecked casts take for granted.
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
    // The speed runs linearly from 0.25 to 1, so 0.5 gives 0.625, shown with two decimals as
    // x0.62. The switch needs a value above 0.5: exactly 0.5 still reads OFF.
    const Case cases[] = { { 5, 1.0f, "x1.00" }, { 5, 0.0f, "x0.25" }, { 5, 0.5f, "x0.62" },
                           { 6, 0.5f, "OFF" },   { 6, 0.0f, "OFF" },   { 6, 0.51f, "ON" } };
    for (const Case& c : cases)
        EXPECT_EQ(rig.effect->getParameterDisplay(c.index, c.value), c.text) << c.index << " " << c.value;
}

TEST_F(SlowdownEffectTest, RingsHoldTheMaximumLengthAtTheSampleRate)
{
    rig.start();
    ASSERT_NE(voice(), nullptr);
    // The default 20 s at 44.1 kHz are 882,000 frames, and the ring has one more. At 48 kHz the
    // same sum gives 960,001.
    EXPECT_EQ(voice()->getRingLength(), 882001u);
    // The rate changes while the voice is active, and the ring must take its new length without
    // another start.
    setRate(48000.0f);
    EXPECT_EQ(voice()->getRingLength(), 960001u);
}

TEST_F(SlowdownEffectTest, NotEngagedPassesTheInputAtAnyDryWet)
{
    const std::vector<float> input = ramp(700, 0.001f);
    for (float w : { 0.0f, 0.5f, 1.0f }) {
        rig.start();
        rig.set(SlowdownEffect::kSpeed, 0.0f);
        rig.set(VorEffect::kDryWetParameter, w);
        EXPECT_EQ(rig.process(input), input) << w;
        // The read head has to stay level with the write head while the effect is off, so that
        // engaging it starts from the present sound.
        EXPECT_EQ(voice()->getReadPosition(), static_cast<double>(voice()->getWritePosition())) << w;
    }
}

TEST_F(SlowdownEffectTest, EngagedAtFullSpeedPlaysTheInput)
{
    const std::vector<float> input = ramp(700, 0.001f);
    rig.start();
    // At x1 the read head moves one frame per sample and doesn't fall behind, so the output can be
    // compared exactly.
    rig.set(SlowdownEffect::kSpeed, 1.0f);
    rig.set(SlowdownEffect::kEngaged, 1.0f);
    EXPECT_EQ(rig.process(input), input);
}

TEST_F(SlowdownEffectTest, SpeedZeroPlaysAtAQuarterFromTheEngagement)
{
    // These values end at 128 while the engaged input starts at the write position, 256, so a
    // sample played from before the engagement would stand out.
    const std::vector<float> before = ramp(256, 0.5f);
    rig.start();
    rig.set(SlowdownEffect::kSpeed, 0.0f);
    rig.process(before);
    const std::uint64_t engagedAt = voice()->getWritePosition();
    rig.set(SlowdownEffect::kEngaged, 1.0f);
    std::vector<float> input(512);
    // Each sample holds its own position, which turns the output into a reading of the read head:
    // sample 10 must be 256 + 2.5 = 258.5.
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
    // 512 frames at x0.25 move the read head by 128 even though none of its sound is heard.
    EXPECT_DOUBLE_EQ(voice()->getReadPosition(), 128.0);
    rig.set(VorEffect::kDryWetParameter, 1.0f);
    const std::vector<float> played = rig.process(std::vector<float>(4, 0.0f));
    // Turning the mix to full wet reveals the frame the hidden playback has reached. The zeros fed
    // here are written far ahead of it, at 512 and on.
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
    // A value of exactly 0.5 counts as off, so this also checks the threshold. The read head, near
    // 64 by then, must jump to the write position.
    rig.set(SlowdownEffect::kEngaged, 0.5f);
    EXPECT_EQ(rig.process(input), input);
    EXPECT_EQ(voice()->getReadPosition(), 512.0);
}

TEST_F(SlowdownEffectTest, TheReadPositionWrapsInterpolatingTheLastAndFirstSamples)
{
    // A ring of 0.1 s is 4410 + 1 frames long, so even at x0.25 the read head wraps after 17,644
    // frames of input.
    ASSERT_TRUE(rig.setSettings(R"({"maxLengthSeconds": 0.1})"));
    rig.start();
    const std::uint64_t n = voice()->getRingLength();
    ASSERT_EQ(n, 4411u);
    rig.set(SlowdownEffect::kSpeed, 0.0f);
    rig.set(SlowdownEffect::kEngaged, 1.0f);
    // A saw of period n makes every ring position k hold k.
    const std::uint64_t frames = 4 * n + 8;
    std::vector<float> input(frames);
    for (std::uint64_t t = 0; t < frames; ++t)
        input[t] = static_cast<float>(t % n);
    const std::vector<float> output = rig.process(input);
    const float last = static_cast<float>(n - 1);
    // Four input frames move the read head by one position, so frame 4n - 4 plays the last
    // position, n - 1. The next three blend it with position 0, which holds 0, and so give 0.75,
    // 0.5 and 0.25 of the last value. Frame 4n plays position 0 and frame 4n + 4 position 1.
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
        // Silence brings the write head to 20,000 frames before the end of the ring, and the read
        // head with it, as the effect is off.
        feedSilence(static_cast<long>(n - 20000 - voice()->getWritePosition()));
        rig.set(SlowdownEffect::kSpeed, c.value);
        rig.set(SlowdownEffect::kEngaged, 1.0f);
        const double from = voice()->getReadPosition();
        constexpr long kPlayed = 100000;
        feedSilence(kPlayed);
        double moved = voice()->getReadPosition() - from;
        // 100,000 frames at x0.3 move the read head by 30,000, past the end of the ring, so the
        // plain difference is negative until one ring length is added.
        if (moved < 0.0)
            moved += static_cast<double>(n);
        const double speed = slowdown().speedOf(c.value);
        // The tolerance is a thousandth of the speed, so an advance rounded from 0.3 to 0.25 fails
        // clearly.
        EXPECT_NEAR(moved / kPlayed, speed, speed * 0.001) << c.value;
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
    // Lengths are held between 0.1 and 60 s and speeds between 0.01 and 1. A missing key, a value
    // of the wrong type or a state that isn't an object gives the defaults, 20 s and 0.25. The
    // keys must be spelt as they are here to be recognised.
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
        // Values other than the defaults are set first, so a key missing from the case must bring
        // its default back instead of leaving 7 or 0.75 in place.
        ASSERT_TRUE(rig.setSettings(R"({"maxLengthSeconds": 7, "minPlaybackpeed": 0.75})"));
        ASSERT_TRUE(rig.setSettings(c.json)) << c.json;
        EXPECT_EQ(slowdown().getMaxLengthSeconds(), c.maxLength) << c.json;
        EXPECT_EQ(slowdown().getMinPlaybackSpeed(), c.minSpeed) << c.json;
        const picojson::value stored = rig.settingsState();
        ASSERT_TRUE(rig.setSettings(stored.serialize())) << c.json;
        EXPECT_EQ(slowdown().getMaxLengthSeconds(), c.maxLength) << c.json;
        EXPECT_EQ(slowdown().getMinPlaybackSpeed(), c.minSpeed) << c.json;
    }
    ASSERT_TRUE(rig.setSettings(R"({"minPlaybackpeed": 0.5})"));
    // The lowest setting shows the minimum speed from the settings, not a fixed x0.25.
    EXPECT_EQ(rig.effect->getParameterDisplay(SlowdownEffect::kSpeed, 0.0f), "x0.50");
}

TEST_F(SlowdownEffectTest, RefusedRingsLeaveTheVoicePassingThroughWithOneAlert)
{
    ScopedAlertSink alerts;
    ASSERT_TRUE(rig.setSettings(R"({"maxLengthSeconds": 60})"));
    rig.start();
    ASSERT_TRUE(voice()->hasRings());
    const std::vector<float> input = ramp(512, 0.001f);
    {
        // Two rings of 60 s at 192 kHz need 92 MB.
        const ScopedAddressSpaceLimit limit(32u << 20);
        // Without the limit the large rings could be allocated, and there would be no refusal to
        // test.
        if (!limit.isActive())
            GTEST_SKIP() << "the address-space limit cannot be lowered here";
        setRate(192000.0f);
        EXPECT_FALSE(voice()->hasRings());
        // At this rate the rings still need about 85 MB, so a second refusal follows, and the
        // alert count below must remain one.
        setRate(176400.0f);
        EXPECT_FALSE(voice()->hasRings());
    }
    rig.set(SlowdownEffect::kSpeed, 0.0f);
    rig.set(SlowdownEffect::kEngaged, 1.0f);
    // The effect is engaged at its lowest speed, yet without rings the voice has to hand on its
    // input unchanged.
    EXPECT_EQ(rig.process(input), input);
    ASSERT_EQ(alerts->count(), 1u);
    EXPECT_NE(alerts->requests()[0].message.find("passes its input through"), std::string::npos);
    // With the limit gone, a new rate makes the voice try again. The effect is still engaged, so
    // the output must now differ from the input.
    setRate(44100.0f);
    EXPECT_TRUE(voice()->hasRings());
    EXPECT_NE(rig.process(input), input);
}
