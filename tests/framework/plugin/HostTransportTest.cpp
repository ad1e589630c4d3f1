/*
 * Feeds hand-built host time records to a transport block by block and checks the beat position it
 * settles on. Each update either takes the host's position or carries on from the previous block
 * by frames, tempo and rate, so the order of updates within a test matters and each test, or each
 * table row, starts with a new transport. The jump count and last jump are checked against that
 * same prediction. The later tests cover bar lengths, tempos outside the accepted range and a
 * restart.
 */
#include "framework/plugin/HostTransport.h"

#include <gtest/gtest.h>

#include <cmath>

using Vudarar::HostTransport;

namespace {

constexpr double kRate = 48000.0;
constexpr double kTempo = 120.0;
constexpr int kFrames = 512;
// Beats covered by one block: 512 * 120 / (60 * 48000) = 61440 / 2880000, about 0.02133. The
// expected positions are built from this step.
constexpr double kBlockBeats = kFrames * kTempo / (60.0 * kRate);

VstTimeInfo playingAt(double ppq, VstInt32 extra = 0)
{
    // Value initialisation zeroes the fields not set here, so a test has to fill in the bar start
    // and time signature itself.
    VstTimeInfo info {};
    info.flags = kVstTransportPlaying | kVstPpqPosValid | extra;
    info.ppqPos = ppq;
    info.tempo = kTempo;
    return info;
}

} // namespace

TEST(HostTransport, WithoutAPlayingHostPositionTheStartIsPredictedFromFramesTempoAndRate)
{
    HostTransport transport;
    for (int block = 0; block < 3; ++block) {
        transport.update(nullptr, kFrames, kRate, kTempo);
        EXPECT_DOUBLE_EQ(transport.getBlockStart(), block * kBlockBeats);
        EXPECT_FALSE(transport.isPlaying());
    }
    VstTimeInfo stopped = playingAt(100.0);
    // Overwriting the flags drops the playing bit but leaves ppqPos at 100, so the prediction of
    // three blocks can win only if the transport looks at the playing flag.
    stopped.flags = kVstPpqPosValid;
    transport.update(&stopped, kFrames, kRate, kTempo);
    EXPECT_DOUBLE_EQ(transport.getBlockStart(), 3 * kBlockBeats) << "a stopped host's position is not taken";
    EXPECT_EQ(transport.getJumpCount(), 0u);
}

TEST(HostTransport, CountsOnlyDeparturesFromThePredictionWhilePlaying)
{
    HostTransport transport;
    VstTimeInfo info = playingAt(16.0);
    transport.update(&info, kFrames, kRate, kTempo);
    EXPECT_EQ(transport.getBlockStart(), 16.0);
    EXPECT_EQ(transport.getJumpCount(), 0u) << "starting somewhere is not a jump";

    // The host is 0.005 beats ahead of the expected 16.02133, a drift that must not count as a
    // jump.
    info = playingAt(16.0 + kBlockBeats + 0.005);
    transport.update(&info, kFrames, kRate, kTempo);
    EXPECT_EQ(transport.getJumpCount(), 0u) << "within the tolerance";

    // Taken before info is overwritten, and from the host's drifted position: 16.02633 + 0.02133 =
    // 16.04767. The jump back to 4 is therefore about -12.04767 beats.
    const double predicted = info.ppqPos + kBlockBeats;
    info = playingAt(4.0);
    transport.update(&info, kFrames, kRate, kTempo);
    EXPECT_EQ(transport.getJumpCount(), 1u);
    EXPECT_DOUBLE_EQ(transport.getLastJump(), 4.0 - predicted);
}

TEST(HostTransport, BarLengthAndBarStartFollowTheTimeSignatureAndBars)
{
    struct Case {
        VstInt32 extra;
        double ppq;
        double barStart;
        int numerator;
        int denominator;
        double beatsPerBar;
        double expectedBarStart;
    };
    // Beats are quarter notes, so 6/8 gives 6 * 4 / 8 = 3 and 7/8 gives 3.5. Without a valid bar
    // position the start is the last whole bar: at beat 8 in 7/8 two bars of 3.5 fit, giving 7. A
    // signature that is not flagged, or has a zero or negative part, falls back to 4 beats, so
    // beat 9 lies in the bar starting at 8.
    const Case cases[] = {
        { kVstTimeSigValid | kVstBarsValid, 13.0, 12.0, 3, 4, 3.0, 12.0 },
        { kVstTimeSigValid | kVstBarsValid, 13.0, 12.0, 6, 8, 3.0, 12.0 },
        { kVstTimeSigValid, 8.0, 0.0, 7, 8, 3.5, 7.0 },
        { 0, 9.0, 0.0, 7, 8, 4.0, 8.0 },
        { kVstTimeSigValid, 9.0, 0.0, 0, 0, 4.0, 8.0 },
        { kVstTimeSigValid, 9.0, 0.0, -3, 4, 4.0, 8.0 },
    };
    for (const auto& c : cases) {
        HostTransport transport;
        VstTimeInfo info = playingAt(c.ppq, c.extra);
        info.barStartPos = c.barStart;
        info.timeSigNumerator = c.numerator;
        info.timeSigDenominator = c.denominator;
        transport.update(&info, kFrames, kRate, kTempo);
        EXPECT_EQ(transport.getBeatsPerBar(), c.beatsPerBar) << c.numerator << "/" << c.denominator;
        EXPECT_EQ(transport.getBarStart(), c.expectedBarStart) << c.numerator << "/" << c.denominator;
    }
}

// A block at a tempo the engine does not take (not finite, not positive, or outside 20 to 999
// BPM) takes no position from the host either: the start is predicted at the tempo kept.
TEST(HostTransport, AtATempoTheEngineDoesNotTakeThePositionIsPredictedAtTheKeptTempo)
{
    const double unusable[] = { 0.0, -120.0, 1.0, 1e-6, 19.9, 1000.0, 100000.0, NAN, INFINITY };
    for (const double tempo : unusable) {
        HostTransport transport;
        VstTimeInfo info = playingAt(8.0, kVstTempoValid);
        transport.update(&info, kFrames, kRate, kTempo);
        ASSERT_EQ(transport.getBlockStart(), 8.0);
        for (int block = 1; block < 4; ++block) {
            // The host claims beat 0 in each of these blocks. Taking it would move the start away
            // from 8 and count a jump, so both checks below would notice.
            info = playingAt(0.0, kVstTempoValid);
            info.tempo = tempo;
            transport.update(&info, kFrames, kRate, kTempo);
            EXPECT_DOUBLE_EQ(transport.getBlockStart(), 8.0 + block * kBlockBeats) << tempo;
            EXPECT_TRUE(transport.isPlaying()) << tempo;
        }
        EXPECT_EQ(transport.getJumpCount(), 0u) << tempo;
    }
    // 20 and 999 are the ends of the accepted range and belong to it.
    const double usable[] = { 20.0, 60.0, 999.0 };
    for (const double tempo : usable) {
        HostTransport transport;
        VstTimeInfo info = playingAt(3.0, kVstTempoValid);
        info.tempo = tempo;
        transport.update(&info, kFrames, kRate, tempo);
        EXPECT_EQ(transport.getBlockStart(), 3.0) << tempo;
    }
}

TEST(HostTransport, ARestartPutsThePredictionBackAtBeatZeroAndCountsNoJump)
{
    HostTransport transport;
    VstTimeInfo info = playingAt(16.0);
    transport.update(&info, kFrames, kRate, kTempo);
    info = playingAt(4.0);
    transport.update(&info, kFrames, kRate, kTempo);
    ASSERT_EQ(transport.getJumpCount(), 1u);
    // Saved because restart must leave it alone along with the count; here it is 4 - 16.02133,
    // about -12.02133.
    const double lastJump = transport.getLastJump();

    transport.restart();
    EXPECT_FALSE(transport.isPlaying());
    EXPECT_EQ(transport.getBlockStart(), 0.0);
    EXPECT_EQ(transport.getJumpCount(), 1u) << "the count readers compare stays";
    EXPECT_EQ(transport.getLastJump(), lastJump);
    for (int block = 0; block < 3; ++block) {
        transport.update(nullptr, kFrames, kRate, kTempo);
        EXPECT_DOUBLE_EQ(transport.getBlockStart(), block * kBlockBeats) << "as a new transport, block " << block;
    }

    transport.restart();
    info = playingAt(32.0);
    transport.update(&info, kFrames, kRate, kTempo);
    EXPECT_EQ(transport.getBlockStart(), 32.0);
    EXPECT_EQ(transport.getJumpCount(), 1u) << "a host position after a restart is a start, not a jump";
}
