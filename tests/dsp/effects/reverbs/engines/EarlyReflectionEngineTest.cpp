/*
 * Tests the stereo early reflection engine, its five-channel counterpart, the surround tank and a
 * first-order filter. Patterns and taps are checked as read positions in ring buffers, and the
 * sound is checked by running short blocks. A setting normally starts a fade-out, is switched in
 * at a block boundary once silent, and fades in again; tests that only need the result turn this
 * off for the moment of the call. Reflections go to buffers of their own, separate from the
 * through signal.
 */
#include "dsp/effects/reverbs/engines/EarlyReflectionEngine.h"
#include "dsp/effects/reverbs/engines/FirstOrderFilterQuint.h"
#include "dsp/effects/reverbs/engines/SurroundEarlyReflectionEngine.h"
#include "dsp/effects/reverbs/engines/SurroundReflectionPatterns.h"
#include "dsp/effects/reverbs/engines/SurroundReverbTank.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <vector>

using namespace Ysk::Z5M;

namespace {

// Settings applied at once, without a fade.
template <typename Engine, typename Set>
void setReflectionsAtOnce(Engine& engine, Set set)
{
    // With fading off, the setter takes effect before it returns, so positions can be read without
    // processing a block. The flag is turned on again so that later changes fade. Any type with a
    // public fadeChanges member will do.
    engine.fadeChanges = false;
    set(engine);
    engine.fadeChanges = true;
}

// One stereo block through the engine with separate reflection buffers.
struct ReflectionBlock {
    // The reflection buffers start at a sentinel value, which shows afterwards whether the engine
    // wrote to them at all; zeros could not tell silence from no write.
    std::vector<float> left, right, reflLeft, reflRight;
    ReflectionBlock(std::size_t n, float value, float sentinel)
        : left(n, value), right(n, value), reflLeft(n, sentinel), reflRight(n, sentinel)
    {
    }
    void run(EarlyReflectionEngine& engine)
    {
        engine.process(left.data(), right.data(), reflLeft.data(), reflRight.data(),
                       static_cast<std::int64_t>(left.size()));
    }
};

} // namespace

TEST(EarlyReflectionEngine, RingsHoldHalfASecondOrFiveThirdsAtAnyRate)
{
    struct RingCase {
        float rate;
        bool longLines;
        int length;
    };
    // Lengths are the time in samples plus 2: 48000 / 2 + 2 = 24002, and 48000 × 5 / 3 + 2 =
    // 80002. The last row counts as 32000 Hz, giving 16002. One engine goes through all rows, so
    // it must also shrink correctly.
    const RingCase cases[] = { { 48000.0f, false, 24002 }, { 48000.0f, true, 80002 }, { 96000.0f, false, 48002 },
                               { 96000.0f, true, 160002 }, { 22050.0f, false, 16002 } };
    EarlyReflectionEngine engine;
    for (const RingCase& c : cases) {
        engine.setSampleRate(c.rate, c.longLines);
        EXPECT_EQ(engine.line(0).getLength(), c.length) << c.rate << ' ' << c.longLines;
        EXPECT_EQ(engine.line(1).getAllocatedSize(), c.length + 1);
    }
}

TEST(EarlyReflectionEngine, RoomPatternsScaleWithSizeAndTheRate)
{
    EarlyReflectionEngine engine;
    engine.setSampleRate(48000.0f, true);
    setReflectionsAtOnce(engine, [](EarlyReflectionEngine& e) { e.setRoomType(1); });
    const int booth[8] = { 560, 580, 681, 796, 949, 1101, 1178, 1632 };
    // Read position 0 is the through tap, so reflection k sits at position k + 1, while getGain(k)
    // below counts the reflections from 0.
    for (int k = 0; k < 8; ++k)
        EXPECT_EQ(engine.line(0).getReadPosition(k + 1), booth[k]) << k;
    EXPECT_TRUE(engine.reflectionsActive);

    setReflectionsAtOnce(engine, [](EarlyReflectionEngine& e) { e.setRoomType(14); });
    const int vintage[5] = { 1632, 2304, 3936, 4512, 4992 };
    for (int k = 0; k < 5; ++k)
        EXPECT_EQ(engine.line(0).getReadPosition(k + 1), vintage[k]) << k;
    for (int k = 5; k < 8; ++k)
        EXPECT_EQ(engine.line(0).getGain(k), 0.0f) << k;

    // Room types count from 1 and table rows from 0, so room 14 is row 13. Both factors below fit
    // 0.01 + 0.99 × size: 0.01 at size 0 and 4.96 at size 5.
    const auto& row = EarlyReflectionEngine::patternTable()[13][0];
    for (const float size : { 0.0f, 5.0f }) {
        setReflectionsAtOnce(engine, [size](EarlyReflectionEngine& e) { e.setSize(size); });
        const float factor = size == 0.0f ? 0.01f : 4.96f;
        for (int k = 0; k < 5; ++k)
            EXPECT_NEAR(engine.line(0).getReadPosition(k + 1), row.times[k] * 48000.0f * factor, 1.01f) << size;
    }
}

TEST(EarlyReflectionEngine, WithNoDelayAndNoRoomTheThroughTapIsTheInput)
{
    EarlyReflectionEngine engine;
    engine.setSampleRate(44100.0f, false);
    ReflectionBlock block(64, 0.0f, 7.0f);
    for (std::size_t i = 0; i < 64; ++i)
        block.left[i] = block.right[i] = std::sin(0.1f * static_cast<float>(i));
    const std::vector<float> input = block.left;
    block.run(engine);
    EXPECT_EQ(block.left, input);
    EXPECT_FALSE(engine.reflectionsActive);
    EXPECT_EQ(block.reflLeft, std::vector<float>(64, 7.0f)) << "no pattern: the reflection buffers are untouched";

    // A pre-delay of 0.1 (24.9 ms) delays the through tap.
    setReflectionsAtOnce(engine, [](EarlyReflectionEngine& e) { e.setPreDelay(0.1f); });
    // 0.1 × 0.249 × 44100 is about 1098.09, which truncates to 1098 samples.
    EXPECT_EQ(engine.line(0).getReadPosition(0), static_cast<int>(0.1f * 0.249f * 44100.0f));
}

TEST(EarlyReflectionEngine, ARoomChangeFadesOutSwitchesAtABlockBoundaryAndFadesIn)
{
    const float rate = 44100.0f;
    EarlyReflectionEngine engine;
    engine.setSampleRate(rate, false);
    setReflectionsAtOnce(engine, [](EarlyReflectionEngine& e) { e.setRoomType(2); });
    ReflectionBlock warm(4096, 0.5f, 0.0f);
    warm.run(engine);
    const int before = engine.line(0).getReadPosition(1);

    engine.setRoomType(5);
    ReflectionBlock same(128, 0.5f, 0.0f);
    same.run(engine);
    EXPECT_EQ(same.left, std::vector<float>(128, 0.5f)) << "the block of the change is unchanged";
    EXPECT_TRUE(engine.isFading());
    int samples = 0;
    // Switches happen at block boundaries, so blocks of one sample let the length of the fade be
    // counted exactly. The limit only stops the loop should the fade never end.
    while (engine.isFadingOut() && samples < 10000) {
        ReflectionBlock one(1, 0.5f, 0.0f);
        one.run(engine);
        ++samples;
    }
    // This comes to about 884 samples, or 20 ms, for each direction of the fade.
    const double expected = std::log(6.0) * rate / 89.37601;
    EXPECT_NEAR(samples, expected, 3.0);
    EXPECT_NE(engine.line(0).getReadPosition(1), before);
    EXPECT_EQ(engine.getChangeCount(), engine.getAppliedCount());
    // This block uses up the first sample of the fade-in, so the count below comes out one short,
    // well within its tolerance of 3.
    ReflectionBlock rising(1, 0.5f, 0.0f);
    rising.run(engine);
    EXPECT_LT(std::fabs(rising.left[0]), 0.01f) << "the new pattern starts at zero gain";
    int back = 0;
    while (engine.isFading() && back < 10000) {
        ReflectionBlock one(1, 0.5f, 0.0f);
        one.run(engine);
        ++back;
    }
    EXPECT_NEAR(back, expected, 3.0);

    // Room 0 committed: the reflection buffers are no longer written.
    engine.setRoomType(0);
    // Both conditions are needed: just after the setter no fade has begun, and only the differing
    // counts show that a change is waiting. 4000 samples leave room for both fades, about 1768
    // together.
    for (int i = 0; i < 4000 && (engine.isFading() || engine.getChangeCount() != engine.getAppliedCount()); ++i) {
        ReflectionBlock one(1, 0.5f, 0.0f);
        one.run(engine);
    }
    ReflectionBlock after(1, 0.5f, 0.0f);
    after.run(engine); // the last fading sample, if any
    ReflectionBlock quiet(32, 0.5f, 9.0f);
    quiet.run(engine);
    EXPECT_FALSE(engine.reflectionsActive);
    EXPECT_EQ(quiet.reflLeft, std::vector<float>(32, 9.0f));
}

TEST(SurroundReverbEngines, TankLinesTapsAndRingsFollowTheRate)
{
    SurroundReverbTank tank;
    tank.setSampleRate(48000.0f);
    const int lengths[5] = { 3409, 3609, 4605, 5181, 5229 };
    for (int k = 0; k < 5; ++k) {
        EXPECT_EQ(tank.line(k).getLength(), lengths[k]) << k;
        EXPECT_EQ(tank.line(k).getTap(5), lengths[k] - 1) << k;
    }
    tank.setSampleRate(44100.0f);
    setReflectionsAtOnce(tank, [](SurroundReverbTank& t) { t.setRoomSize(0.0f); });
    const int line1[6] = { 5, 7, 10, 15, 22, 32 };
    const int line5[6] = { 7, 11, 15, 23, 33, 49 };
    for (int s = 0; s < 6; ++s) {
        EXPECT_EQ(tank.line(0).getTap(s), line1[s]) << s;
        EXPECT_EQ(tank.line(4).getTap(s), line5[s]) << s;
    }
    SurroundEarlyReflectionEngine reflections;
    reflections.setSampleRate(48000.0f);
    EXPECT_EQ(reflections.line(4).getLength(), 24002);
}

TEST(SurroundReverbEngines, ChannelFiveHearsTheNetworkButNeverFeedsIt)
{
    constexpr std::size_t kSurroundSpan = 30000;
    // Each call builds a fresh tank, so no tail from one impulse can leak into the other run.
    // Channels are indexed from 0 here, so run(4) excites channel five.
    const auto run = [](int channel) {
        SurroundReverbTank tank;
        tank.setSampleRate(48000.0f);
        std::vector<std::vector<float>> c(5, std::vector<float>(kSurroundSpan, 0.0f));
        c[static_cast<std::size_t>(channel)][0] = 1.0f;
        tank.process(c[0].data(), c[1].data(), c[2].data(), c[3].data(), c[4].data(), kSurroundSpan);
        return c;
    };
    const auto fromFive = run(4);
    for (int k = 0; k < 4; ++k)
        for (float v : fromFive[static_cast<std::size_t>(k)])
            ASSERT_LT(std::fabs(v), 1e-12f) << "channel " << k + 1;
    // Channel 1's impulse leaves line 1 in its first sample and comes back through the
    // feedback into line 5 from the next one.
    const auto fromOne = run(0);
    // The first sample must be silent and the rest must not be, so the index below starts at 1;
    // this pins the feedback path to a delay of one sample.
    EXPECT_LT(std::fabs(fromOne[4][0]), 1e-12f);
    float later = 0.0f;
    for (std::size_t i = 1; i < kSurroundSpan; ++i)
        later = std::max(later, std::fabs(fromOne[4][i]));
    EXPECT_GT(later, 1e-4f);
}

TEST(SurroundReverbEngines, BoothAndTheGeneratedRoomsStayInsideTheirBounds)
{
    SurroundEarlyReflectionEngine engine;
    engine.setSampleRate(48000.0f);
    setReflectionsAtOnce(engine, [](SurroundEarlyReflectionEngine& e) { e.setRoomType(1); });
    // 375 agrees with the smallest time allowed below: 0.007833 × 48000 = 375.98, truncated.
    EXPECT_EQ(engine.line(1).getReadPosition(1), 375);
    for (int room = 0; room < 15; ++room)
        for (int channel = 0; channel < 5; ++channel)
            for (int k = 0; k < 8; ++k) {
                const float t = kSurroundReflectionPatterns[room][channel].times[k];
                const float g = kSurroundReflectionPatterns[room][channel].gains[k];
                EXPECT_GE(t, 0.007833f) << room + 1 << ' ' << channel << ' ' << k;
                EXPECT_LE(t, 0.1097710f) << room + 1 << ' ' << channel << ' ' << k;
                EXPECT_GE(g, -0.753963f) << room + 1 << ' ' << channel << ' ' << k;
                EXPECT_LE(g, 1.3879008f) << room + 1 << ' ' << channel << ' ' << k;
                EXPECT_NE(g, 0.0f) << "every room reflects eight times on every channel";
            }
    EXPECT_FLOAT_EQ(kSurroundReflectionPatterns[14][4].times[7], 0.051125f) << "the last room is the small church";

    // Each channel's reflections come from its own input only.
    std::vector<std::vector<float>> c(10, std::vector<float>(4000, 0.0f));
    // Buffers 0 to 4 are the channel inputs and 5 to 9 their reflections, so an impulse in buffer
    // 2 may be heard only in buffer 7. The other four are compared with exactly 0, as even a faint
    // leak would break the separation.
    c[2][0] = 1.0f;
    engine.process(c[0].data(), c[1].data(), c[2].data(), c[3].data(), c[4].data(), c[5].data(), c[6].data(),
                   c[7].data(), c[8].data(), c[9].data(), 4000);
    for (int k : { 5, 6, 8, 9 })
        for (float v : c[static_cast<std::size_t>(k)])
            ASSERT_EQ(v, 0.0f) << k;
    float heard = 0.0f;
    for (float v : c[7])
        heard = std::max(heard, std::fabs(v));
    EXPECT_GT(heard, 0.1f);
}

TEST(SurroundReverbEngines, TheQuintFilterSharesTheTankCrossoverRule)
{
    FirstOrderFilterQuint filter;
    filter.setLowpass(1.0f);
    // The angle lies just under a quarter turn, which puts a near -0.997 and b near 0.998. Taking
    // b as half of 1 - a is what gives the lowpass its unity gain at DC, checked after 2000
    // samples of settling.
    const float angle = 1.5692255f;
    const float a = (std::cos(angle) - std::sin(angle)) / (std::cos(angle) + std::sin(angle));
    EXPECT_NEAR(filter.getA(), a, 1e-6f);
    EXPECT_NEAR(filter.getB(), 0.5f * (1.0f - a), 1e-6f);
    filter.setLowpass(0.1f);
    float y = 0.0f;
    for (int i = 0; i < 2000; ++i)
        y = filter.processLowpass(3, 1.0f);
    EXPECT_NEAR(y, 1.0f, 1e-4f) << "unity at DC";
    filter.setHighpass(0.1f);
    for (int i = 0; i < 2000; ++i)
        y = filter.processHighpass(2, 1.0f);
    EXPECT_NEAR(y, 0.0f, 1e-4f) << "nothing at DC";
}
