/*
 * Drives a six-segment envelope tick by tick and compares its values, segment numbers and
 * remaining time with hand-worked figures. Levels and lengths are written first, then trigger()
 * starts the run, tick() advances it and release() leaves the held part. The curve function is a
 * straight line, so the expected values are simple fractions.
 */
#include "dsp/blocks/modulation/MSEG.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

namespace {

// The curve amount is ignored, which keeps the ramps linear.
float straight(float progress, float curve) { return progress; }

using Generator = Vudarar::Dsp::MSEG<6, float, &straight>;

// Delay 2, attack 4, hold 0, decay 3, a held one-tick sustain at 0.5 and a 4-tick release.
Generator makeEnvelope()
{
    Generator g;
    const float levels[6] = { 0.0f, 1.0f, 1.0f, 0.5f, 0.5f, 0.0f };
    const std::int32_t lengths[6] = { 2, 4, 0, 3, 1, 4 };
    for (int i = 0; i < 6; ++i) {
        g.levels[i] = levels[i];
        g.lengths[i] = lengths[i];
    }
    g.sustainSegment = 4;
    return g;
}

// The segment is recorded after the tick, so a tick that completes a segment already shows the
// next one.
std::vector<float> run(Generator& g, int ticks, std::vector<int>* segments = nullptr)
{
    std::vector<float> values;
    for (int i = 0; i < ticks; ++i) {
        values.push_back(g.tick());
        if (segments != nullptr)
            segments->push_back(g.currentSegment);
    }
    return values;
}

void expectValues(const std::vector<float>& actual, const std::vector<float>& expected, const char* what)
{
    ASSERT_EQ(actual.size(), expected.size()) << what;
    for (std::size_t i = 0; i < expected.size(); ++i)
        EXPECT_NEAR(actual[i], expected[i], 1e-4) << what << " tick " << i;
}

} // namespace

TEST(MSEG, RunsEachSegmentToItsLevelHoldsTheSustainAndReleasesToTheEnd)
{
    Generator g = makeEnvelope();
    EXPECT_EQ(g.tick(), 0.0f) << "idle before the first trigger";
    g.trigger();
    std::vector<int> segments;
    // The attack rises by 1/4 a tick and the decay falls by 0.5/3 a tick. Segment 2 has no length
    // and so does not appear in the recorded list.
    expectValues(run(g, 11, &segments), { 0, 0, 0.25f, 0.5f, 0.75f, 1, 0.8333f, 0.6667f, 0.5f, 0.5f, 0.5f }, "held");
    const std::vector<int> expectedSegments { 0, 1, 1, 1, 1, 3, 3, 3, 4, 4, 4 };
    EXPECT_EQ(segments, expectedSegments);

    g.release();
    // Four ticks from 0.5 down to 0 make steps of 0.125.
    expectValues(run(g, 4), { 0.375f, 0.25f, 0.125f, 0.0f }, "released");
    EXPECT_TRUE(g.isFinished());
    EXPECT_EQ(g.currentSegment, 5);
    EXPECT_EQ(g.tick(), 0.0f);
}

TEST(MSEG, ReleaseStartsFromTheLastValueEvenAfterTheHeldLevelMoved)
{
    Generator g = makeEnvelope();
    g.trigger();
    run(g, 10);
    g.levels[4] = 0.8f; // a live sustain change while held
    EXPECT_FLOAT_EQ(g.tick(), 0.8f);
    g.release();
    // From 0.8 the four-tick release falls by 0.2 a tick; starting from 0.5 would give 0.375 here.
    EXPECT_NEAR(g.tick(), 0.6f, 1e-6) << "the release ramps down from 0.8, not from 0.5";
}

TEST(MSEG, RetimingTheRunningSegmentKeepsTheTimeSpentAndLastsAtLeastSixteenTicks)
{
    struct Case {
        std::int32_t newLength;
        int expectedRemaining;
    };
    // Thirty ticks are already spent, so 200 leaves 170, while 20 would leave less than nothing
    // and is raised to 16.
    for (const Case& c : { Case { 200, 170 }, Case { 20, 16 } }) {
        Generator g;
        g.levels[0] = 1.0f;
        g.lengths[0] = 100;
        g.trigger();
        run(g, 30);
        const float before = g.getLastOutput();
        g.setLength(0, c.newLength);
        EXPECT_EQ(g.remainingSteps, c.expectedRemaining) << c.newLength;
        int ticks = 0;
        float first = g.tick();
        ++ticks;
        EXPECT_GE(first, before) << "continues from the current value";
        // About 0.7 is still to climb, and over 16 ticks that is 0.044 a tick, just under the
        // limit.
        EXPECT_LT(first - before, 0.05f);
        while (g.currentSegment == 0 && ticks < 1000) {
            g.tick();
            ++ticks;
        }
        EXPECT_EQ(ticks, c.expectedRemaining) << c.newLength;
    }
}

TEST(MSEG, LoopsBackToTheFirstSegmentWhileTheGateIsOnAndFinishesAfterARelease)
{
    Generator g = makeEnvelope();
    g.sustainSegment = Generator::kNoSustain;
    g.loopEndSegment = 6;
    g.trigger();
    std::vector<int> segments;
    // The lengths add up to 14 ticks, so 20 ticks run past the wrap into a second pass.
    run(g, 20, &segments);
    EXPECT_EQ(segments.back() <= 5, true);
    bool wrapped = false;
    for (std::size_t i = 1; i < segments.size(); ++i)
        wrapped = wrapped || (segments[i - 1] == 5 && segments[i] == 0);
    EXPECT_TRUE(wrapped) << "a held looped envelope starts again at the first segment";
    g.release();
    run(g, 5);
    EXPECT_TRUE(g.isFinished());
}

TEST(MSEG, ZeroLengthSegmentsJumpAndAllEmptySegmentsFinishAtOnce)
{
    Generator g = makeEnvelope();
    g.lengths[0] = 0;
    g.lengths[1] = 0;
    g.trigger();
    // Delay, attack and hold are all empty here, so the first value is the level they lead to, not
    // the first decay step of 0.8333.
    EXPECT_EQ(g.tick(), 1.0f) << "no attack: the first value is the peak";
    EXPECT_EQ(g.leadingLevel(), 1.0f);

    Generator empty;
    empty.trigger();
    EXPECT_TRUE(empty.isFinished());
}

TEST(MSEG, TickCountsAreHeldToThe32BitRange)
{
    // Converting NaN or an out-of-range double straight to an integer is undefined in C++, so
    // these inputs need fixed results: 0 at the bottom and the largest 32-bit value at the top.
    EXPECT_EQ(Generator::ticksOf(-5.0), 0);
    EXPECT_EQ(Generator::ticksOf(std::nan("")), 0);
    EXPECT_EQ(Generator::ticksOf(12.9), 12);
    EXPECT_EQ(Generator::ticksOf(1e30), std::numeric_limits<std::int32_t>::max());
    EXPECT_EQ(Generator::ticksOf(std::numeric_limits<double>::infinity()), std::numeric_limits<std::int32_t>::max());
}
