/*
 * Tests the conformance rig itself by feeding it small fake effects. Well-behaved ones must give
 * an empty report, while those that break a rule must give a report holding the text for that
 * rule, so a check that stops noticing its fault fails here.
 */
#include "tests/dsp/base/ConformanceFakes.h"
#include "tests/support/Z5EffectConformance.h"

#include <gtest/gtest.h>

using namespace Felu::Test;

TEST(Z5EffectConformance, AWellBehavedEffectPasses)
{
    const Z5EffectConformanceRow row{ "ConformanceGain", Ysk::Z5M::createZ5Module<ConformanceGain>, 2, "ConformanceGain" };
    expectZ5EffectConforms(row);
}

TEST(Z5EffectConformance, AnEffectThatAllocatesInProcessFails)
{
    const Z5EffectConformanceRow row{ "ConformanceAllocates", Ysk::Z5M::createZ5Module<ConformanceAllocates> };
    const Conformance::Report report = Conformance::run(row);
    EXPECT_TRUE(report.contains("allocated")) << report.joined();
}

TEST(Z5EffectConformance, AnEffectThatLosesARestoredSettingFails)
{
    const Z5EffectConformanceRow row{ "ConformanceLosesRestoredSwitch",
                                      Ysk::Z5M::createZ5Module<ConformanceLosesRestoredSwitch> };
    Conformance::Report report;
    // Once prepared, the fake answers a Gain change by switching Invert off and turning a later
    // Invert of 1 into 0 until process runs. Unprepared, it stores both values, so the report must
    // name the prepared case and not the other.
    Conformance::checkStateRestore(report, row);
    EXPECT_TRUE(report.contains("into a prepared")) << report.joined();
    EXPECT_FALSE(report.contains("into an unprepared")) << report.joined();
}

TEST(Z5EffectConformance, AWellBehavedEffectKeepsTheFrameRules)
{
    const Z5EffectConformanceRow row{ "ConformanceGain", Ysk::Z5M::createZ5Module<ConformanceGain> };
    const Conformance::Report report = Conformance::runFrame(row);
    EXPECT_TRUE(report.problems.empty()) << report.joined();
}

TEST(Z5EffectConformance, FrameChecksCatchEachBrokenRule)
{
    struct FrameCase {
        Z5EffectConformanceRow row;
        const char* expected;
    };
    // The last row uses the well-behaved gain: there the row's own final setting is what the
    // effect contradicts.
    const FrameCase cases[] = {
        { { "SilentBeforePrepare", Ysk::Z5M::createZ5Module<ConformanceSilentBeforePrepare> }, "pass its input through" },
        { { "IgnoresOffset", Ysk::Z5M::createZ5Module<ConformanceIgnoresOffset> }, "wrote frame" },
        { { "RecordMatters", Ysk::Z5M::createZ5Module<ConformanceRecordMatters> }, "sounds unlike" },
        { { "NeverRings", Ysk::Z5M::createZ5Module<ConformanceGain>, 2, nullptr, false, {}, true }, "while its output rang" },
    };
    for (const FrameCase& c : cases) {
        const Conformance::Report report = Conformance::runFrame(c.row);
        EXPECT_TRUE(report.contains(c.expected)) << c.row.name << ":\n" << report.joined();
    }
}

TEST(Z5EffectConformance, TheSongPositionMovesByBeatsPerSampleWithItsBar)
{
    Ysk::Z5M::vqStreamInfo info;
    info.setSampleRate(48000.0f);
    Conformance::SongPosition::start(info, 120.0, 3.5, 3.0);
    EXPECT_EQ(info.barStart, 3.0);
    // 120 BPM is 2 beats a second, so 24000 frames at 48 kHz move 3.5 to 4.5, still inside the bar
    // that began at 3.0.
    Conformance::SongPosition::advance(info, 24000); // one beat at 120 BPM
    EXPECT_DOUBLE_EQ(info.songPosition, 4.5);
    EXPECT_EQ(info.barStart, 3.0);
    // Three more beats reach 7.5, past the next bar line at 6.0.
    Conformance::SongPosition::advance(info, 72000);
    EXPECT_DOUBLE_EQ(info.songPosition, 7.5);
    EXPECT_EQ(info.barStart, 6.0);
    const double bpm = 90.0;
    Conformance::SongPosition::start(info, bpm);
    EXPECT_DOUBLE_EQ(info.beatsPerSample, bpm / (60.0 * 48000.0));
}

TEST(Z5EffectConformance, NonFiniteChecksPassAStateThePrepareClearsAndCatchOneItKeeps)
{
    const Z5EffectConformanceRow clears{ "ClearsOnPrepare", Ysk::Z5M::createZ5Module<ConformanceSmoothing<true>> };
    const Conformance::Report passed = Conformance::runNonFinite(clears);
    EXPECT_TRUE(passed.problems.empty()) << passed.joined();

    // A one-pole state that has become NaN stays NaN, as each new value is computed from the old
    // one, so without a clear in prepare it never recovers.
    const Z5EffectConformanceRow keeps{ "KeepsOnPrepare", Ysk::Z5M::createZ5Module<ConformanceSmoothing<false>> };
    const Conformance::Report failed = Conformance::runNonFinite(keeps);
    EXPECT_TRUE(failed.contains("a clear left its state not finite")) << failed.joined();
    EXPECT_TRUE(failed.contains("silent")) << failed.joined();
}
