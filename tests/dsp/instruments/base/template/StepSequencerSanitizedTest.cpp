// Fields an owner writes straight into the sequencer, at values no control should give: the
// clock must neither hang nor read outside the lanes, and every note it sends is a key inside
// the block.
#include "dsp/instruments/base/template/StepSequencer.h"

#include "tests/dsp/instruments/base/template/StepSequencerRecording.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

using namespace Ysk::Z5M;
using namespace Felu::Test;

namespace {

using SanitizedSeq = Midi::StepSequencer<32, 4>;

// One row of field values. Fields that a row does not probe hold ordinary values, such as a step
// of 50 samples and 500 samples per beat, so a failure points at the odd one.
struct HostileSequencerCase {
    const char* name;
    std::int32_t stepLength;
    float swing;
    float gate;
    std::int32_t playbackSteps;
    std::int32_t currentStep;
    double songPosition;
    double samplesPerBeat;
};

} // namespace

TEST(StepSequencerSanitized, HostileFieldsKeepTheClockInBounds)
{
    constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
    const float fNaN = std::numeric_limits<float>::quiet_NaN();
    const HostileSequencerCase cases[] = {
        {"zero step", 0, 0.5f, 0.5f, 32, 0, 0.0, 500.0},
        {"negative step", -40, 0.0f, 1.0f, 32, 0, 1.5, 500.0},
        {"huge step", std::numeric_limits<std::int32_t>::max(), 0.5f, 0.5f, 32, 0, 0.0, 500.0},
        {"swing out of range", 50, 9.0f, 0.5f, 32, 0, 0.0, 500.0},
        {"negative swing", 50, -3.0f, 0.5f, 32, 0, 0.0, 500.0},
        {"NaN gate", 50, 0.0f, fNaN, 32, 0, 0.0, 500.0},
        {"gate above one", 50, 0.0f, 7.0f, 32, 0, 0.0, 500.0},
        {"no playback steps", 50, 0.0f, 0.5f, 0, 0, 0.0, 500.0},
        {"negative playback steps", 50, 0.0f, 0.5f, -9, 0, 0.0, 500.0},
        {"too many playback steps", 50, 0.0f, 0.5f, 1000, 0, 0.0, 500.0},
        {"step past the end", 50, 0.0f, 0.5f, 32, 999, 0.0, 500.0},
        {"negative step", 50, 0.0f, 0.5f, 32, -4, 0.0, 500.0},
        {"NaN position", 50, 0.0f, 0.5f, 32, 0, kNaN, 500.0},
        {"pre-roll", 50, 0.2f, 0.5f, 32, 0, -3.25, 500.0},
        {"no beat length", 50, 0.0f, 0.5f, 32, 0, 2.5, 0.0},
        {"huge position", 50, 0.0f, 0.5f, 32, 0, 1e300, 500.0},
    };
    for (const HostileSequencerCase& c : cases) {
        // Each row runs twice, free-running and then synced to the host. The same flag picks the
        // gate source further down, so an odd gate is tried through stepGates as well as through
        // globalGate.
        for (int synced = 0; synced < 2; ++synced) {
            RecordingSequencerHandler out;
            out.withInfo = true;
            out.info.playing = 1;
            out.info.songPosition = c.songPosition;
            out.info.samplesPerBeat = c.samplesPerBeat;
            SanitizedSeq seq(&out);
            seq.syncToHost = static_cast<std::uint8_t>(synced);
            seq.prepare(&out.info);
            // Step 0 is a tie in each lane, so the pattern opens with a tie that has no note
            // before it. The other steps hold keys 41 to 71, the same in the four lanes.
            for (SanitizedSeq::Lane& lane : seq.lanes)
                for (int s = 0; s < SanitizedSeq::kSteps; ++s)
                    lane.steps[s].note = s % 3 == 0 ? SanitizedSeq::kTie : 40 + s;
            // The raw values go in after prepare, so nothing that prepare sets can replace them.
            seq.stepLength = c.stepLength;
            seq.swing = c.swing;
            seq.globalGate = c.gate;
            seq.useGlobalGate = static_cast<std::uint8_t>(synced);
            for (float& g : seq.stepGates)
                g = c.gate;
            seq.playbackSteps = c.playbackSteps;
            seq.setOn(true);
            // Written after setOn for the same reason: switching on must not be able to reset the
            // step under test.
            seq.currentStep = c.currentStep;
            constexpr std::int32_t kBlock = 64;
            for (int block = 0; block < 64; ++block) {
                seq.process(kBlock);
                if (block == 40)
                    seq.shiftLeft();
            }
            // Releases are sent from process, so one more block has to run after switching off
            // before the held-back list can be expected to be empty.
            seq.setOn(false);
            seq.process(kBlock);
            // Ons minus offs. It may end above zero, because a key repeated under a legato gate
            // starts again with no note-off in between; below zero would mean a release without a
            // note.
            int balance = 0;
            for (const SequencedNote& e : out.events) {
                EXPECT_GE(e.note, 0) << c.name;
                EXPECT_LE(e.note, 127) << c.name;
                EXPECT_GE(e.offset, 0) << c.name;
                EXPECT_LT(e.offset, kBlock) << c.name;
                balance += e.on ? 1 : -1;
            }
            EXPECT_LE(seq.getDeferredHandler().getPending().size(), static_cast<std::size_t>(SanitizedSeq::kTracks));
            EXPECT_TRUE(seq.getDeferredHandler().getPending().empty()) << c.name;
            EXPECT_GE(balance, 0) << c.name;
        }
    }
}

TEST(StepSequencerSanitized, ReleasesFitOneSampleBlocks)
{
    RecordingSequencerHandler out;
    SanitizedSeq seq(&out);
    seq.syncToHost = 0;
    // Ten blocks of one sample cover samples 0 to 9 with steps at 0, 3, 6 and 9. The last note has
    // just begun when the sequencer is switched off, so the final event has to be its release, and
    // 0 is the sole offset inside such a block.
    seq.stepLength = 3;
    seq.prepare(nullptr);
    for (int s = 0; s < SanitizedSeq::kSteps; ++s)
        seq.lanes[0].steps[s].note = 50;
    seq.setOn(true);
    for (int i = 0; i < 10; ++i)
        seq.process(1);
    seq.setOn(false);
    seq.process(1);
    for (const SequencedNote& e : out.events)
        EXPECT_EQ(e.offset, 0);
    ASSERT_FALSE(out.events.empty());
    EXPECT_FALSE(out.events.back().on);
}
