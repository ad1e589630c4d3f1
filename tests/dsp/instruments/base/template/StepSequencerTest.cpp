/*
 * Checks the step sequencer's timing, releases, recording and editing against exact sample times
 * and step contents. In the playing tests a RecordingSequencerHandler receives the notes: the test
 * sets fields, calls prepare, fills the lanes, switches on and runs whole blocks, then compares
 * the logged events. Editing and mode tests look at the sequencer's fields directly. Since notes
 * and releases come out of process, a change made between two runs shows up in the events of the
 * later one.
 */
#include "dsp/instruments/base/template/ParameterTypeStringStepSeqNote.h"
#include "dsp/instruments/base/template/StepSequencer.h"

#include "tests/dsp/instruments/base/template/StepSequencerRecording.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace Ysk::Z5M;
using namespace Felu::Test;

namespace {

using Seq4 = Midi::StepSequencer<32, 4>;
using Seq1 = Midi::StepSequencer<128, 1>;
constexpr int kC5 = 60;

// A free-running sequencer (no host sync) on lane 0's notes, playing from the next block.
template <class Sequencer>
void startFree(Sequencer& seq, std::int32_t stepLength, std::initializer_list<std::int32_t> notes)
{
    seq.syncToHost = 0;
    seq.stepLength = stepLength;
    seq.prepare(nullptr);
    int i = 0;
    for (std::int32_t n : notes)
        seq.lanes[0].steps[i++].note = n;
    // Nothing sounds until process runs, so a test can still set swing, gates or transposition
    // after this call and have them count from the first step.
    seq.setOn(true);
}

} // namespace

// The ties add no events of their own, which leaves one on and one off. run works in whole blocks,
// so 400 samples in blocks of 64 become 448 and reach the fifth step at 400; that step was not
// written and stays silent.
TEST(StepSequencer, TiedStepsSoundOneNoteUntilTheLastTiesGateCloses)
{
    RecordingSequencerHandler out;
    Seq4 seq(&out);
    startFree(seq, 100, {kC5, Seq4::kTie, Seq4::kTie, Seq4::kNone});
    out.run(seq, 400, 64);
    ASSERT_EQ(out.events.size(), 2u);
    EXPECT_TRUE(out.events[0].on);
    EXPECT_EQ(out.events[0].note, kC5);
    EXPECT_EQ(out.events[0].time, 0);
    EXPECT_FALSE(out.events[1].on);
    EXPECT_EQ(out.events[1].note, kC5);
    EXPECT_EQ(out.events[1].time, 250); // third step starts at 200, gate 0.5 of 100
}

// With a swing of 0.5 a step of 100 becomes 150 and the next one 50, so a pair still lasts 200 and
// the tempo holds: the notes start at 0, 150, 200, 350, 400 and 550. Blocks of 37 put these starts
// at varying offsets.
TEST(StepSequencer, SwingStretchesEvenStepsAndShortensOddOnes)
{
    RecordingSequencerHandler out;
    Seq4 seq(&out);
    startFree(seq, 100, {60, 62, 64, 65, 67, 69, 71, 72});
    seq.swing = 0.5f;
    out.run(seq, 800, 37);
    const std::vector<SequencedNote> ons = out.onsOnly();
    ASSERT_GE(ons.size(), 6u);
    for (std::size_t i = 0; i + 1 < 6; ++i)
        EXPECT_EQ(ons[i + 1].time - ons[i].time, i % 2 == 0 ? 150 : 50) << "step " << i;
    // Every note is released before the next one starts.
    for (std::size_t i = 0; i + 1 < out.events.size(); i += 2) {
        EXPECT_TRUE(out.events[i].on);
        EXPECT_FALSE(out.events[i + 1].on);
        EXPECT_EQ(out.events[i].note, out.events[i + 1].note);
    }
}

// At a legato gate the new note's on comes before the old note's off, both at sample 100. When the
// pitch repeats, that off has to be left out, since a note-off for key 60 sent after its second on
// would end the new note.
TEST(StepSequencer, LegatoGateStartsTheNextNoteBeforeEndingTheOld)
{
    struct Case {
        const char* name;
        std::int32_t second;
        std::vector<SequencedNote> expected; // up to and including the second step's start
    };
    const Case cases[] = {
        {"other pitch", 62, {{60, true, 0, 0}, {62, true, 0, 100}, {60, false, 0, 100}}},
        {"same pitch", 60, {{60, true, 0, 0}, {60, true, 0, 100}}},
    };
    for (const Case& c : cases) {
        RecordingSequencerHandler out;
        Seq4 seq(&out);
        // Without this the global gate would apply and the per-step gates set below would have no
        // effect.
        seq.useGlobalGate = 0;
        startFree(seq, 100, {60, c.second, Seq4::kNone});
        seq.stepGates[0] = Seq4::gateFromValue(Seq4::kLegatoGateValue);
        seq.stepGates[1] = 0.5f;
        // One block of 128 ends before the second note's gate closes at 150, so its release is not
        // among the expected events.
        out.run(seq, 128, 128);
        ASSERT_EQ(out.events.size(), c.expected.size()) << c.name;
        for (std::size_t i = 0; i < c.expected.size(); ++i) {
            EXPECT_EQ(out.events[i].note, c.expected[i].note) << c.name << " " << i;
            EXPECT_EQ(out.events[i].on, c.expected[i].on) << c.name << " " << i;
            EXPECT_EQ(out.events[i].time, c.expected[i].time) << c.name << " " << i;
        }
    }
}

// Below one, the expected values fit 0.01 + 0.98 × value: 0.5 stays 0.5 and 0.99999 gives 0.98999.
// Exactly one jumps to 1.0, so a legato gate cannot be reached by a value that merely comes close.
TEST(StepSequencer, GateValuesMapExactOneToLegato)
{
    EXPECT_FLOAT_EQ(Seq4::gateFromValue(1.0f), 1.0f);
    EXPECT_NEAR(Seq4::gateFromValue(0.99999f), 0.98999f, 1e-6);
    EXPECT_NEAR(Seq4::gateFromValue(0.0f), 0.01f, 1e-7);
    EXPECT_NEAR(Seq4::gateFromValue(0.5f), 0.5f, 1e-7);
}

TEST(StepSequencer, SyncedStartWaitsForTheNextBeatInWholeBlocks)
{
    RecordingSequencerHandler out;
    out.withInfo = true;
    out.info.samplesPerBeat = 1000.0;
    // The handler does not move songPosition during a run, so the sequencer has to count the wait
    // down itself from the position it read at the start.
    out.info.songPosition = 2.5;
    out.info.playing = 1;
    Seq1 seq(&out);
    seq.stepLength = 250;
    seq.prepare(&out.info);
    for (int s = 0; s < Seq1::kSteps; ++s)
        seq.lanes[0].steps[s].note = 30 + s % 90;
    seq.setOn(true);
    // Half a beat is 500 samples: blocks of 128 leave 372, 244, 116, and the fourth block
    // starts the clock at its first sample.
    out.run(seq, 512, 128);
    const std::vector<SequencedNote> ons = out.onsOnly();
    ASSERT_FALSE(ons.empty());
    EXPECT_EQ(ons[0].time, 384);
    EXPECT_EQ(ons[0].note, 30 + 12); // step 3 beats × 1000 / 250
}

TEST(StepSequencer, TransportStopReleasesAtTheLastEventAndTheNextStartResyncs)
{
    RecordingSequencerHandler out;
    out.withInfo = true;
    out.info.samplesPerBeat = 400.0;
    out.info.songPosition = 0.0;
    out.info.playing = 1;
    Seq4 seq(&out);
    seq.stepLength = 100;
    // A gate of 0.9 keeps key 61, started at 100, open until 190, so it is still sounding when the
    // transport stops at 128.
    seq.globalGate = 0.9f;
    seq.prepare(&out.info);
    for (int s = 0; s < 8; ++s)
        seq.lanes[0].steps[s].note = 60 + s;
    seq.setOn(true);
    out.run(seq, 128, 64); // on 60 at 0, off 60 at 90, on 61 at 100 (offset 36 of block 2)
    ASSERT_EQ(out.events.size(), 3u);
    EXPECT_EQ(out.events[2].note, 61);
    EXPECT_EQ(out.events[2].offset, 36);

    out.info.playing = 0;
    out.run(seq, 64, 64);
    ASSERT_EQ(out.events.size(), 4u);
    EXPECT_FALSE(out.events[3].on);
    EXPECT_EQ(out.events[3].note, 61);
    // The release takes the offset of the last event sent, 36, and not the start of the block in
    // which the stop was noticed.
    EXPECT_EQ(out.events[3].offset, 36);
    out.run(seq, 192, 64); // stays silent while stopped
    EXPECT_EQ(out.events.size(), 4u);

    out.info.playing = 1;
    out.info.songPosition = 1.0; // on beat 1: step 400 / 100 = 4 at once
    out.run(seq, 64, 64);
    ASSERT_EQ(out.events.size(), 5u);
    EXPECT_TRUE(out.events[4].on);
    EXPECT_EQ(out.events[4].note, 64);
    EXPECT_EQ(out.events[4].offset, 0);
}

TEST(StepSequencer, RecordedChordFillsTheLanesOfOneStep)
{
    RecordingSequencerHandler out;
    out.withInfo = true;
    out.info.setSampleRate(44100.0f);
    Seq4 seq(&out);
    seq.prepare(&out.info);
    // 50 ms at 44100 samples per second are 2205 samples.
    EXPECT_EQ(seq.recordWindow, 2205);
    seq.updateMode(false, true);
    const int keys[] = {60, 64, 67, 71, 72};
    const int offsets[] = {0, 300, 600, 900, 1200}; // all within 50 ms of the first
    for (int i = 0; i < 5; ++i) {
        const Seq4::RecordedStep at = seq.recordNote(keys[i], 90, offsets[i]);
        EXPECT_EQ(at.step, 0);
        // Notes inside the window fill the lanes in turn. The fifth key wraps round to lane 0 and
        // replaces 60 with 72.
        EXPECT_EQ(at.lane, i % 4);
    }
    EXPECT_EQ(seq.lanes[0].steps[0].note, 72);
    for (int lane = 1; lane < 4; ++lane) {
        EXPECT_EQ(seq.lanes[lane].steps[0].note, keys[lane]);
        EXPECT_EQ(seq.lanes[lane].steps[0].velocity, 90);
    }
    // The window runs from the first note: after 2048 samples it is still open, and after 2304 it
    // has passed 2205 and the step moves on. Were it restarted by the note at 1200, it would still
    // be open then.
    out.run(seq, 2048, 256);
    EXPECT_EQ(seq.currentStep, 0);
    out.run(seq, 256, 256); // the window has passed
    EXPECT_EQ(seq.currentStep, 1);
    EXPECT_EQ(seq.recordNote(62, 100, 0).step, 1);
    EXPECT_TRUE(out.events.empty()); // recording plays nothing itself
}

TEST(StepSequencer, RecordingWithoutAWindowAdvancesAtOnceAndWraps)
{
    RecordingSequencerHandler out;
    Seq1 seq(&out);
    seq.prepare(nullptr);
    seq.updateMode(false, true);
    // Recording starts on the last step, 127, so the advance after the first note has to wrap to
    // 0.
    seq.currentStep = Seq1::kSteps - 1;
    EXPECT_EQ(seq.recordNoteAndAdvance(50, 80).step, Seq1::kSteps - 1);
    EXPECT_EQ(seq.currentStep, 0);
    EXPECT_EQ(seq.recordNoteAndAdvance(51, 80).step, 0);
    EXPECT_EQ(seq.currentStep, 1);
    EXPECT_EQ(seq.lanes[0].steps[0].note, 51);
    // No window is left running that could move the step a second time.
    EXPECT_EQ(seq.recordTimer, -1);
}

// Note, lane and global transposition are summed, and the note plays if the sum lies in 0 to 127;
// otherwise it is dropped, not clamped. 120 + 7 = 127 plays and 120 + 12 = 132 does not. 60 + 68 =
// 128 equals the tie code but must count as out of range, not as a tie.
TEST(StepSequencer, TransposedNotesOutsideTheKeyboardAreSkipped)
{
    struct Case {
        std::int32_t note, laneTranspose, globalTranspose;
        int played; // -1: nothing
    };
    const Case cases[] = {
        {120, 12, 0, -1}, {120, 7, 0, 127}, {5, -12, 0, -1}, {5, -5, 0, 0}, {60, 2, -14, 48}, {60, 0, 68, -1},
    };
    for (const Case& c : cases) {
        RecordingSequencerHandler out;
        Seq4 seq(&out);
        startFree(seq, 100, {c.note});
        seq.lanes[0].transpose = c.laneTranspose;
        seq.globalTranspose = c.globalTranspose;
        out.run(seq, 64, 64);
        if (c.played < 0) {
            EXPECT_TRUE(out.events.empty()) << c.note << " " << c.laneTranspose;
        } else {
            // The gate closes at 50, so the release falls inside the same block of 64 and has to
            // carry the transposed key as well.
            ASSERT_EQ(out.events.size(), 2u) << c.note << " " << c.laneTranspose;
            EXPECT_EQ(out.events[0].note, c.played);
            EXPECT_EQ(out.events[1].note, c.played);
            EXPECT_FALSE(out.events[1].on);
        }
    }
}

TEST(StepSequencer, DisabledAndUnwrittenStepsAreRests)
{
    RecordingSequencerHandler out;
    Seq4 seq(&out);
    startFree(seq, 100, {60, 62, Seq4::kUnset, 65});
    // Disabling silences the step but not its time: steps 1 and 2 pass as rests and key 65 still
    // starts at 300.
    seq.lanes[0].steps[1].enabled = 0;
    out.run(seq, 400, 50);
    const std::vector<SequencedNote> ons = out.onsOnly();
    ASSERT_EQ(ons.size(), 2u);
    EXPECT_EQ(ons[0].note, 60);
    EXPECT_EQ(ons[1].note, 65);
    EXPECT_EQ(ons[1].time, 300);
}

TEST(StepSequencer, ClearSilencesTheSequenceAndShortensIt)
{
    RecordingSequencerHandler out;
    Seq4 seq(&out);
    startFree(seq, 100, {60, 62});
    seq.globalGate = 0.9f;
    out.run(seq, 40, 40);
    ASSERT_EQ(out.events.size(), 1u);
    // Key 60 would sound until 90 and is still open at 40. Clearing wipes the step that started
    // it, so the note has to be released in the next block, or it would hang.
    seq.clear(Seq4::gateFromValue(Seq4::kPlainGateValue), 2);
    for (const Seq4::Lane& lane : seq.lanes)
        for (const Seq4::Step& s : lane.steps)
            EXPECT_EQ(s.note, Seq4::kNone);
    EXPECT_EQ(seq.playbackSteps, 2);
    EXPECT_EQ(seq.currentStep, 0);
    out.run(seq, 40, 40);
    ASSERT_EQ(out.events.size(), 2u);
    EXPECT_FALSE(out.events[1].on);
    EXPECT_EQ(out.events[1].offset, Seq4::kReleaseOffset);
    std::int32_t length = -1;
    // The length is read from currentStep at the time of the call, which gives 5, and can be taken
    // once; the second call returns false.
    seq.currentStep = 5;
    EXPECT_TRUE(seq.takeCapturedLength(&length));
    EXPECT_EQ(length, 5);
    EXPECT_FALSE(seq.takeCapturedLength(&length));
}

// With four playback steps the shift rotates steps 0 to 3 and leaves step 4 alone: to the left, 60
// 62 64 65 becomes 62 64 65 60, and 67 stays in place.
TEST(StepSequencer, ShiftsRotateThePlayedStepsAndLeaveTheRest)
{
    struct Case {
        bool left;
        std::int32_t expected[5];
    };
    const Case cases[] = {{true, {62, 64, 65, 60, 67}}, {false, {65, 60, 62, 64, 67}}};
    for (const Case& c : cases) {
        RecordingSequencerHandler out;
        Seq4 seq(&out);
        for (int s = 0; s < 5; ++s) {
            // The temporary list lives until the end of this statement, so indexing it here is
            // valid, but keeping its pointer would not be.
            seq.lanes[2].steps[s].note = std::initializer_list<int>{60, 62, 64, 65, 67}.begin()[s];
            seq.stepGates[s] = 0.1f * static_cast<float>(s + 1);
        }
        seq.lanes[2].steps[1].enabled = 0;
        seq.playbackSteps = 4;
        if (c.left)
            seq.shiftLeft();
        else
            seq.shiftRight();
        for (int s = 0; s < 5; ++s)
            EXPECT_EQ(seq.lanes[2].steps[s].note, c.expected[s]) << (c.left ? "left " : "right ") << s;
        // The enabled flag stays with its position while notes move. After the left shift, key 64
        // sits on the disabled step.
        EXPECT_EQ(seq.lanes[2].steps[1].enabled, 0);
        // Gates travel with the notes: 0.1 to 0.4 rotate, so step 0 gets 0.2 or 0.4, and 0.5 on
        // step 4 does not move.
        EXPECT_FLOAT_EQ(seq.stepGates[0], c.left ? 0.2f : 0.4f);
        EXPECT_FLOAT_EQ(seq.stepGates[4], 0.5f);
        // A shift asks for sounding notes to be released, since the steps they came from have
        // moved.
        EXPECT_EQ(seq.releaseRequest, 1);
    }
}

TEST(StepSequencer, ModeChangesAndStepPositions)
{
    RecordingSequencerHandler out;
    Seq4 seq(&out);
    seq.currentStep = 7;
    seq.updateMode(false, true);
    EXPECT_TRUE(seq.on && seq.record && seq.resyncPending);
    EXPECT_EQ(seq.currentStep, 7);
    // Cleared by hand so that the repeated call can show it requests nothing when the mode stays
    // the same.
    seq.resyncPending = 0;
    seq.updateMode(false, true); // still recording: no new resync
    EXPECT_EQ(seq.resyncPending, 0);
    // Going from recording to playing resyncs and starts over at step 0, whereas entering record
    // mode above kept step 7.
    seq.updateMode(true, false);
    EXPECT_TRUE(seq.on && !seq.record && seq.resyncPending);
    EXPECT_EQ(seq.currentStep, 0);
    EXPECT_EQ(seq.oddStep, 0);
    seq.updateMode(false, false);
    EXPECT_EQ(seq.on, 0);

    seq.setCurrentStep(3);
    EXPECT_EQ(seq.oddStep, 1);
    seq.setCurrentStep(5); // parity kept inverted once it was set: 5 is odd, set → even flag
    EXPECT_EQ(seq.oddStep, 0);

    seq.playbackSteps = 16;
    seq.stepLength = 250;
    // setCurrentStep flips the flag depending on its earlier value, so it is put back to a known
    // state first.
    seq.oddStep = 0;
    seq.relocate(2.0, 1000.0); // on a beat: step 8
    EXPECT_EQ(seq.currentStep, 8);
    seq.relocate(2.5, 1000.0); // 2500 / 250 = 10, plus 1
    EXPECT_EQ(seq.currentStep, 11);
    seq.relocate(9.0, 1000.0); // 36 mod 16
    EXPECT_EQ(seq.currentStep, 4);
}

TEST(StepSequencer, SequencerOffReleasesANoteOffStillHeldBack)
{
    RecordingSequencerHandler out;
    Seq4 seq(&out);
    // startFree leaves this field alone, so it can be set beforehand. Switching off before sample
    // 100 removes the step that would have let the held note-off go, so the next block has to send
    // it.
    seq.deferAllNoteOffs = 1;
    startFree(seq, 100, {60, 62});
    out.run(seq, 64, 64); // on at 0, its note-off held back at 50 for the step at 100
    ASSERT_EQ(out.events.size(), 1u);
    EXPECT_EQ(seq.getDeferredHandler().getPending().size(), 1u);
    seq.setOn(false);
    out.run(seq, 64, 64);
    ASSERT_EQ(out.events.size(), 2u);
    EXPECT_FALSE(out.events[1].on);
    EXPECT_EQ(out.events[1].note, 60);
    EXPECT_TRUE(seq.getDeferredHandler().getPending().empty());
}

TEST(StepSequencerNoteType, NamesTheStepCodes)
{
    ParameterTypeStringStepSeqNote type;
    int count = 0;
    const char* const* names = type.getValueNames(&count);
    ASSERT_EQ(count, 130);
    // Octaves are the code divided by 12: 60 gives C5, and 127 = 10 × 12 + 7 gives G10. The 130
    // names have 129 steps between them.
    const std::pair<int, const char*> expected[] = {
        {0, "C0"}, {1, "C#0"}, {60, "C5"}, {71, "B5"}, {127, "G10"}, {128, "Tie"}, {129, "None"}};
    for (const auto& [code, name] : expected)
        EXPECT_STREQ(names[code], name) << code;
    EXPECT_EQ(type.getNumSteps(), 129);
}
