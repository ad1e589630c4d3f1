/*
 * Checks that a Pumper ducks the signal on the beat grid of the song, through tempo, offset,
 * transport changes, broken positions and skipped silence. PumperRig owns the stream record and
 * the effect and feeds a constant 1, so the output is the gain curve itself, and triggerFrames
 * reads the trigger positions from that curve. The rig moves the song position on after each
 * processed block while the transport plays. Tests that change the position themselves write to
 * the record first and then call tempoChanged, which makes the effect set its countdown again.
 */
#include "dsp/effects/dynamics/Pumper.h"

#include "tests/support/Z5EffectConformance.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>
#include <vector>

using namespace Felu::Test;
using namespace Ysk::Z5M;

namespace {
namespace PumperTestHelpers {
constexpr float kRate = 44100.0f;
constexpr std::int64_t kBeat = 22050; // 120 BPM at 44.1 kHz
constexpr int kBlock = 64;

// The frames at which a trigger fired: the gain starts to fall on the frame after.
std::vector<std::int64_t> triggerFrames(const std::vector<float>& gains, std::int64_t from = 0)
{
    std::vector<std::int64_t> triggers;
    // For gains 1, 1, 0.9 the fall is seen at index 2 and the trigger is reported at 1. The margin
    // of 1e-4 ignores rounding, and once the gain is at 0.99 or less the rest of the same fall no
    // longer counts. A fall between two separate calls is not seen, because each call compares
    // frames of its own vector.
    for (std::size_t i = 1; i < gains.size(); ++i)
        if (gains[i] < gains[i - 1] - 1e-4f && gains[i - 1] > 0.99f)
            triggers.push_back(from + static_cast<std::int64_t>(i) - 1);
    return triggers;
}
} // namespace PumperTestHelpers

// A Pumper at 44.1 kHz and 120 BPM whose record's song position advances as the effect
// adapter's does; the gain each frame gives a constant input of 1.
struct PumperRig {
    // The record must have its rate, block size and tempo before the Pumper is built on it, and
    // the settings go in before prepare, which puts the first countdown on the grid.
    explicit PumperRig(std::initializer_list<std::pair<int, float>> settings = {})
    {
        info.setSampleRate(PumperTestHelpers::kRate);
        info.blockSize = PumperTestHelpers::kBlock;
        Conformance::SongPosition::start(info, 120.0);
        pumper = std::make_unique<Pumper>(nullptr, &info);
        for (const auto& [index, value] : settings)
            pumper->setParameter(index, value);
        pumper->prepare(&info);
    }

    // Gains of the next `frames` frames, in blocks, with the position moving on after each.
    std::vector<float> gains(std::int64_t frames, std::int64_t block = PumperTestHelpers::kBlock)
    {
        std::vector<float> result;
        std::vector<float> left(static_cast<std::size_t>(block)), right(static_cast<std::size_t>(block));
        for (std::int64_t done = 0; done < frames; done += block) {
            // The last block is cut short, so exactly the requested number of frames is processed
            // and the song position does not run ahead.
            const std::int64_t n = std::min<std::int64_t>(block, frames - done);
            // process works in place and leaves the gains in the buffers, so they are filled with
            // 1 again before each call; otherwise the gains of successive blocks would multiply.
            std::fill(left.begin(), left.end(), 1.0f);
            std::fill(right.begin(), right.end(), 1.0f);
            float* channels[2] = { left.data(), right.data() };
            std::uint64_t flags = 0;
            pumper->process(channels, channels, n, &flags, 0);
            EXPECT_EQ(flags, 0u);
            result.insert(result.end(), left.begin(), left.begin() + n);
            // The position moves after process, so the effect sees the position of the block's
            // first frame. With the transport stopped it stays where it is.
            if (info.playing != 0)
                Conformance::SongPosition::advance(info, n);
        }
        return result;
    }

    // Declared before pumper and so destroyed after it: the effect works with the address of this
    // record.
    vqStreamInfo info;
    std::unique_ptr<Pumper> pumper;
};

} // namespace

TEST(Pumper, QuarterNotesTriggerOnTheBeatGrid)
{
    using PumperTestHelpers::kBeat;
    using PumperTestHelpers::triggerFrames;
    PumperRig rig;
    // Triggers fall on frames 0, 22050 and so on up to 110250. The extra 100 frames let the sixth
    // one show, as it is recognised by the fall on the following frame.
    const std::vector<float> gains = rig.gains(5 * kBeat + 100);
    const std::vector<std::int64_t> triggers = triggerFrames(gains);
    // From the first frame on: the first prepare puts the countdown on the grid.
    ASSERT_EQ(triggers.size(), 6u);
    for (std::size_t k = 0; k < triggers.size(); ++k)
        EXPECT_NEAR(static_cast<double>(triggers[k]), static_cast<double>(k * kBeat), 1.0) << k;
    // Ducked to (1 - 0.8)^2 = 0.04 at the default depth, back at 1 before the next beat.
    const float lowest = *std::min_element(gains.begin() + kBeat, gains.begin() + 2 * kBeat);
    EXPECT_NEAR(lowest, 0.04f, 0.01f);
    EXPECT_FLOAT_EQ(gains[2 * kBeat - 10], 1.0f);
}

TEST(Pumper, WithTheTransportStoppedTheTriggersKeepTheTempoInCallsOfAnySize)
{
    using PumperTestHelpers::kBeat;
    using PumperTestHelpers::kBlock;
    using PumperTestHelpers::triggerFrames;
    // The record's position stands still: the module counts the beats itself.
    for (const std::int64_t block : { std::int64_t{ 1 }, std::int64_t{ 7 }, std::int64_t{ kBlock },
                                      std::int64_t{ 500 }, std::int64_t{ 4096 } }) {
        PumperRig rig;
        // Cleared after prepare, so the first countdown is already on the grid and what is tested
        // is how the module goes on counting.
        rig.info.playing = 0;
        // The sizes 64, 500 and 4096 do not divide a beat of 22050 frames, so triggers fall inside
        // calls, and 4096 is far more than the record's blockSize of 64.
        const std::vector<std::int64_t> triggers = triggerFrames(rig.gains(5 * kBeat + 100, block));
        ASSERT_EQ(triggers.size(), 6u) << block;
        for (std::size_t k = 0; k < triggers.size(); ++k)
            EXPECT_NEAR(static_cast<double>(triggers[k]), static_cast<double>(k * kBeat), 1.0)
                << "calls of " << block << ", trigger " << k;
    }
}

TEST(Pumper, DepthZeroLeavesTheGainAtOne)
{
    PumperRig rig({ { Pumper::kDepth, 0.0f } });
    // At depth 0 the ducked level is (1 - 0)^2 = 1, so even a trigger must leave no trace, and the
    // comparison is exact.
    for (const float g : rig.gains(3 * PumperTestHelpers::kBeat))
        ASSERT_EQ(g, 1.0f);
}

TEST(Pumper, TheTriggerOffsetMovesEveryTriggerAndNeverDoublesOne)
{
    using PumperTestHelpers::kBeat;
    using PumperTestHelpers::triggerFrames;
    struct OffsetCase {
        float shift;
        std::int64_t frames;
    };
    // The offset reaches 4410 frames, 0.1 s, at either end. At 0.75, halfway from the middle to
    // the top, it is a quarter of that, 1102.5, cut to 1102.
    const OffsetCase cases[] = { { 1.0f, 4410 }, { 0.0f, -4410 }, { 0.75f, 1102 } };
    for (const OffsetCase& c : cases) {
        PumperRig rig({ { Pumper::kShift, c.shift } });
        // The first trigger may come a frame after the start; the later ones follow the grid.
        const std::vector<std::int64_t> triggers = triggerFrames(rig.gains(6 * kBeat));
        ASSERT_GE(triggers.size(), 4u) << c.shift;
        for (std::size_t k = 1; k < triggers.size(); ++k) {
            // Finds the beat a trigger belongs to: 26460 with an offset of 4410 gives (26460 -
            // 4410) / 22050 = 1. Offsets stay below half a beat, so the rounding is unambiguous.
            const std::int64_t beat = std::lround(static_cast<double>(triggers[k] - c.frames) / kBeat);
            EXPECT_NEAR(static_cast<double>(triggers[k]), static_cast<double>(beat * kBeat + c.frames), 1.0)
                << c.shift << ' ' << k;
            // Two triggers on neighbouring frames would both pass the grid check, so the distance
            // between them is checked as well.
            EXPECT_GT(triggers[k] - triggers[k - 1], kBeat / 10) << c.shift;
        }
    }
}

TEST(Pumper, ATransportStartRealignsTheCountdown)
{
    using PumperTestHelpers::kBeat;
    using PumperTestHelpers::triggerFrames;
    for (const std::uint32_t change : { TransportChange::kStopped, TransportChange::kStarted, 0u }) {
        PumperRig rig({ { Pumper::kReleaseTime, 0.0f } }); // back at 1 long before frame 5000
        rig.gains(5000);
        rig.info.songPosition = 0.5; // half a beat before the next trigger
        rig.info.barStart = 0.0;
        // The new position has to be in the record before this call. At 0.5 with the bar starting
        // at 0, half a beat or 11025 frames remain, so the trigger is due at 5000 + 11025 = 16025.
        // With no change flag it stays at 22050.
        rig.pumper->tempoChanged(change, 0.0);
        const std::vector<std::int64_t> triggers = triggerFrames(rig.gains(kBeat), 5000);
        ASSERT_FALSE(triggers.empty()) << change;
        // Re-aligned: half a beat on; otherwise the countdown the module had runs out on beat 1.
        const std::int64_t expected = change != 0 ? 5000 + kBeat / 2 : kBeat;
        EXPECT_NEAR(static_cast<double>(triggers.front()), static_cast<double>(expected), 1.0) << change;
    }
    // A position jump re-aligns as well.
    PumperRig rig;
    rig.gains(5000);
    rig.info.songPosition = 0.25;
    rig.pumper->tempoChanged(TransportChange::kPositionMoved, -0.5);
    // Three quarters of a beat remain, 16537.5 frames, and the integer division gives 16537.
    EXPECT_EQ(rig.pumper->getCountdown(), kBeat * 3 / 4);
}

TEST(Pumper, BrokenPositionsAndBarLengthsStillReturn)
{
    struct BrokenCase {
        double position;
        double beatsPerBar;
    };
    const BrokenCase cases[] = { { -3.0, 0.0 },
                                 { std::numeric_limits<double>::quiet_NaN(), 4.0 },
                                 { -1e30, 4.0 },
                                 { -2.0, std::numeric_limits<double>::infinity() },
                                 { std::numeric_limits<double>::infinity(), 4.0 } };
    for (const BrokenCase& c : cases) {
        PumperRig rig;
        rig.info.songPosition = c.position;
        rig.info.barStart = 0.0;
        rig.info.beatsPerBar = c.beatsPerBar;
        rig.pumper->tempoChanged(TransportChange::kStarted, 0.0);
        // A countdown of at least 1 is required whatever the position was, including NaN and
        // infinity, which have no meaningful integer value.
        EXPECT_GE(rig.pumper->getCountdown(), 1);
        std::vector<float> left(PumperTestHelpers::kBlock, 0.5f), right(PumperTestHelpers::kBlock, 0.5f);
        float* channels[2] = { left.data(), right.data() };
        std::uint64_t flags = 0;
        // The buffers are not refilled, so each call works on the output of the one before, and a
        // NaN that appears once would still be there at the end. The 400 blocks make 25600 frames,
        // more than one beat.
        for (int block = 0; block < 400; ++block)
            rig.pumper->process(channels, channels, PumperTestHelpers::kBlock, &flags, 0);
        for (const float x : left)
            ASSERT_TRUE(std::isfinite(x)) << c.position << ' ' << c.beatsPerBar;
    }
}

TEST(Pumper, DataAnswersTheTimeSinceTheTriggerAndTheChangeCounter)
{
    PumperRig rig;
    std::int64_t size = 0;
    const auto* counter = static_cast<const std::int32_t*>(rig.pumper->getData(Pumper::kChangeCounterId, &size));
    ASSERT_NE(counter, nullptr);
    EXPECT_EQ(size, 4);
    // Copied now, because the pointer from getData shows the live counter and its value changes
    // with the calls below.
    const std::int32_t before = *counter;
    rig.pumper->setParameter(Pumper::kDepth, 0.5f);
    rig.pumper->setParameter(Pumper::kReleaseShape, 0.5f);
    rig.pumper->setParameter(Pumper::kSpeed, 0.5f); // not drawn: no change
    EXPECT_EQ(*counter, before + 2);
    rig.gains(PumperTestHelpers::kBeat + 4410); // the trigger on beat 1, then 0.1 s
    const auto* elapsed = static_cast<const float*>(rig.pumper->getData(Pumper::kElapsedId, &size));
    ASSERT_NE(elapsed, nullptr);
    EXPECT_EQ(size, 4);
    EXPECT_NEAR(*elapsed, 0.1f, 0.003f);
    // Both ids lead to the same storage, so the pointers are compared and not just the values.
    EXPECT_EQ(rig.pumper->getData(Pumper::kElapsedNumberId, &size), elapsed);
}

TEST(Pumper, SpeedListsTheDivisionsAndTheirTriggerRates)
{
    PumperRig rig;
    const vqParameterTypeString* speed = Pumper::typeSpeed();
    // A stepped parameter has one value more than it has steps.
    EXPECT_EQ(speed->getNumSteps() + 1, Pumper::kNumDivisions);
    rig.pumper->setParameter(Pumper::kSpeed, speed->fromStep(7)); // "1/16"
    // A beat is a quarter note, so sixteenths give 4 triggers per beat and a bar of four beats
    // gives 0.25. Both are exact in binary, which allows a plain comparison.
    EXPECT_EQ(rig.pumper->getTriggersPerBeat(), 4.0f);
    rig.pumper->setParameter(Pumper::kSpeed, 0.0f); // "Bar"
    EXPECT_EQ(rig.pumper->getTriggersPerBeat(), 0.25f);
}

TEST(Pumper, SkippedSilenceLandsTheEnvelopeBitForBitWhereProcessingWould)
{
    // Settings whose hold and release fill the trigger interval, and ones that rest between.
    const std::initializer_list<std::pair<int, float>> settings[] = {
        {},
        { { Pumper::kSpeed, 1.0f } },
        { { Pumper::kSpeed, 0.7f }, { Pumper::kHoldTime, 0.9f }, { Pumper::kReleaseTime, 1.0f } },
        { { Pumper::kSpeed, 0.3f }, { Pumper::kReleaseTime, 0.95f }, { Pumper::kReleaseShape, 0.8f } },
        { { Pumper::kAttackTime, 1.0f }, { Pumper::kHoldTime, 0.0f }, { Pumper::kReleaseTime, 0.0f } },
    };
    // The uneven lengths, used in turn, make skips begin and end at many different points of the
    // envelope, from a single frame to several thousand.
    constexpr std::int64_t kSpans[] = { 1, 37, 256, 1000, 4096, 19 };
    constexpr std::int64_t kSilentFrames = 3 * 44100 + 123;
    int which = 0;
    for (const auto& s : settings) {
        PumperRig processed(s);
        PumperRig skipped(s);
        std::size_t call = 0;
        for (std::int64_t done = 0; done < kSilentFrames;) {
            const std::int64_t n = std::min(kSpans[call++ % std::size(kSpans)], kSilentFrames - done);
            // One call of n frames, which also moves this rig's position. The skipped rig does not
            // go through gains, so its position is advanced by hand, again after the effect has
            // run.
            processed.gains(n, n);
            skipped.pumper->advanceSilent(n);
            Conformance::SongPosition::advance(skipped.info, n);
            done += n;
            ASSERT_EQ(skipped.pumper->getGain(), processed.pumper->getGain()) << which << " at " << done;
            ASSERT_EQ(skipped.pumper->getStage(), processed.pumper->getStage()) << which << " at " << done;
            ASSERT_EQ(skipped.pumper->getCountdown(), processed.pumper->getCountdown()) << which << " at " << done;
        }
        // One more second of real processing shows that no hidden state differs after the skip,
        // beyond the gain, stage and countdown compared above.
        EXPECT_EQ(skipped.gains(44100), processed.gains(44100)) << which;
        ++which;
    }
}
