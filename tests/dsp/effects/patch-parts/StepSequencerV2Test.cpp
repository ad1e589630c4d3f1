/*
 * Checks the sequencer's parameters, its playing, its messages to the target and its pattern
 * files, from the default state up to the factory patterns. State tests drive a sequencer without
 * a host patch; playing tests put it into one, where a child records events with their frame
 * numbers, and compare distances between those frames. File work and the search for a target wait
 * for idle, and their results take effect in the next block, so many tests call idle and then
 * block before they look.
 */
#include "dsp/effects/patch-parts/StepSequencerV2.h"
#include "dsp/host/Z5Assignment.h"
#include "tests/dsp/effects/patch-parts/StepSequencerRig.h"
#include "tests/support/CountingAllocator.h"
#include "tests/support/SynthPartRig.h"
#include "tests/support/TempDir.h"
#include "tests/support/Z5PatchTestModules.h"
#include "tools/StepPatternGenerator.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

using namespace Felu::Test;
using namespace Ysk::Z5M;
using S = StepSequencerV2;

namespace {

// These are MIDI event codes, used to pick notes out of a recording; S::kOn, used further down, is
// the parameter that switches the sequencer.
constexpr std::uint8_t kOn = MidiEventCode::kNoteOn;
constexpr std::uint8_t kOff = MidiEventCode::kNoteOff;
constexpr double kStep = 6000.0; // 1/16 at 120 BPM, 48 kHz


} // namespace

TEST(StepSequencerV2, AFreshSequencerHoldsTheDefaultPattern)
{
    LoneSeq s;
    EXPECT_EQ(s.seq.getNumParameters(0), S::kNumParameters);
    EXPECT_EQ(s.seq.getNumSteps(), 16);
    for (int i = 0; i < S::kSteps; ++i) {
        const S::Step& step = s.seq.getStep(i);
        EXPECT_EQ(step.on, 1u);
        EXPECT_EQ(step.noteA, 0);
        EXPECT_EQ(step.noteB, S::kNoNote);
        EXPECT_EQ(step.noteC, S::kNoNote);
        EXPECT_EQ(step.noteD, S::kNoNote);
        EXPECT_EQ(step.velocity, 63);
        EXPECT_FLOAT_EQ(step.noteGate, 0.0f);
    }
    // 0.505 is 0.01 + 0.99 × 0.5: the gate parameter runs from 1% to 100% of a step, and its
    // default sits in the middle.
    EXPECT_NEAR(s.seq.getGate(), 0.505f, 1e-6f);
    EXPECT_DOUBLE_EQ(s.seq.getGridBeats(), 0.25);
    EXPECT_EQ(s.seq.getRestartNote(), 24);
    EXPECT_EQ(valueOf(s.seq, S::kLoop), 1.0f);
    std::int64_t size = 0;
    // −1 stands for no step on display, as nothing has played yet.
    EXPECT_EQ(*static_cast<std::int32_t*>(s.seq.getData(S::kDisplayStepId, &size)), -1);
    EXPECT_EQ(size, 4);
}

TEST(StepSequencerV2, TheTableKeepsItsStoredNamesAndDynamicRange)
{
    LoneSeq s;
    struct Row { int index; const char* id; const char* name; };
    const Row rows[] = {
        { S::kCtrl1Smooth, "SeqCtrl1Smooth", "Ctrl1 Smooth" }, { S::kCtrl2Smooth, "SeqCtrl2Smooth", "Ctrl1 Smooth" },
        { S::kNoteABase, "SeqNote1a", "Note 1-1 " }, { S::kNoteABase + 1, "SeqNote2a", "Note 2-1" },
        { S::kNoteDBase + 15, "SeqNote16d", "Note 16-4" }, { S::kAutoJoin, "SeqAutoJoin", "Auto Join " },
        { S::kPreset, "SeqPreset", "Preset" }, { 228, "GRsrvd10", "-" }, { 203, "Rsrvd1", "-" },
    };
    // The comparison is exact, so the trailing blanks in "Note 1-1 " and "Auto Join " count as
    // part of the stored names.
    for (const Row& r : rows) {
        const vqParameterInfo* info = s.seq.getParameterInfo(r.index);
        ASSERT_NE(info, nullptr);
        EXPECT_STREQ(info->id, r.id);
        EXPECT_STREQ(info->name, r.name);
    }
    // 23 and 201 are the ends of the dynamic range, and 22 and 202 lie just outside it, so a bound
    // shifted by one shows up here.
    for (int i : { 22, 23, 100, 201, 202 })
        EXPECT_EQ(s.seq.isParameterInfoDynamic(i), i >= 23 && i <= 201) << i;
    // The grid list keeps both "3/8" entries.
    char text[32];
    // The entries lie 1/15 apart, so 9/15 and 11/15 pick entries 9 and 11, counted from zero.
    s.seq.getParameterInfo(S::kGrid)->type->formatValue(text, sizeof(text), 9.0f / 15.0f);
    EXPECT_STREQ(text, "3/8");
    s.seq.getParameterInfo(S::kGrid)->type->formatValue(text, sizeof(text), 11.0f / 15.0f);
    EXPECT_STREQ(text, "3/8");
}

TEST(StepSequencerV2, ParametersMapIntoTheStepRecordAndSettings)
{
    LoneSeq s;
    struct Case { int index; float v; int what; double expected; };
    enum { kNoteA, kNoteB, kVelo, kGate, kGrid, kRestart, kSteps, kNoteGate };
    // Note A has 49 values, so v gives v × 48 − 24. Note B starts one lower, at −25, and has 50
    // values, which is why 25/49 lands on 0. A velocity of 0.5 × 127 = 63.5 is cut to 63.
    const Case cases[] = {
        { S::kNoteABase + 2, 1.0f, kNoteA, 24 },   { S::kNoteABase + 2, 0.0f, kNoteA, -24 },
        { S::kNoteBBase + 2, 0.0f, kNoteB, -25 },  { S::kNoteBBase + 2, 1.0f, kNoteB, 24 },
        { S::kNoteBBase + 2, 25.0f / 49.0f, kNoteB, 0 }, { S::kVeloBase + 2, 1.0f, kVelo, 127 },
        { S::kVeloBase + 2, 0.5f, kVelo, 63 },     { S::kGate, 1.0f, kGate, 1.0 },
        { S::kGate, 0.0f, kGate, 0.01 },           { S::kGrid, 1.0f, kGrid, 1.0 },
        { S::kGrid, 0.0f, kGrid, 0.0625 },         { S::kGrid, 14.0f / 15.0f, kGrid, 4.0 },
        { S::kRestartKey, 0.0f, kRestart, -12 },   { S::kRestartKey, 1.0f, kRestart, 120 },
        { S::kNumSteps, 0.5f, kSteps, 9 },         { S::kNumSteps, 0.0f, kSteps, 1 },
        { S::kNoteGateBase + 2, 1.0f, kNoteGate, 1.0 },
    };
    // One sequencer serves all rows, so a value stays set for the rows after it; a row reads back
    // just the field it has changed.
    for (const Case& c : cases) {
        s.seq.setParameter(c.index, c.v);
        const S::Step& st = s.seq.getStep(2);
        double got = 0.0;
        switch (c.what) {
        case kNoteA: got = st.noteA; break;
        case kNoteB: got = st.noteB; break;
        case kVelo: got = st.velocity; break;
        case kGate: got = s.seq.getGate(); break;
        case kGrid: got = s.seq.getGridBeats(); break;
        case kRestart: got = s.seq.getRestartNote(); break;
        case kSteps: got = s.seq.getNumSteps(); break;
        default: got = st.noteGate; break;
        }
        EXPECT_NEAR(got, c.expected, 1e-5) << c.index << " " << c.v;
    }
}

TEST(StepSequencerV2, AStepChangeSelectsCustomExceptWhileLoading)
{
    LoneSeq s;
    s.seq.setParameter(S::kPreset, 2.0f / 16.0f); // "B"
    EXPECT_FLOAT_EQ(valueOf(s.seq, S::kPreset), 2.0f / 16.0f);
    // While loading is on, a step change leaves the preset at 2/16. Once it is off, the same kind
    // of edit drops the preset to 0, the custom entry. The second edit uses another value, so it
    // is a real change.
    s.seq.setData(S::kLoadingOnId, nullptr, 0);
    s.seq.setParameter(S::kNoteABase + 3, 0.75f);
    EXPECT_FLOAT_EQ(valueOf(s.seq, S::kPreset), 2.0f / 16.0f);
    s.seq.setData(S::kLoadingOffId, nullptr, 0);
    s.seq.setParameter(S::kNoteABase + 3, 0.25f);
    EXPECT_FLOAT_EQ(valueOf(s.seq, S::kPreset), 0.0f);
}

TEST(StepSequencerV2, ALaneResetRestoresItsDefaultsAndSwitchesEveryStepOff)
{
    LoneSeq s;
    for (int i = 0; i < S::kSteps; ++i)
        s.seq.setParameter(S::kCtrl1Base + i, 0.9f);
    // This value in the second control lane is the witness that resetting lane 7 leaves other
    // lanes alone. The On flags are the exception: they go to 0 for all steps.
    s.seq.setParameter(S::kCtrl2Base, 0.9f);
    const std::int64_t k = 7;
    EXPECT_FALSE(s.seq.setData(S::kResetLaneId, &k, sizeof(k)));
    for (int i = 0; i < S::kSteps; ++i) {
        EXPECT_FLOAT_EQ(s.seq.getStep(i).ctrl1, 0.5f);
        EXPECT_EQ(s.seq.getStep(i).on, 0u);
    }
    EXPECT_FLOAT_EQ(s.seq.getStep(0).ctrl2, 0.9f);
}

TEST(StepSequencerV2, ChildrenGetMessagesByTheirMuteSoloAndKind)
{
    // The test module types have to be registered before the host below builds its parts from
    // them.
    registerPatchTestModules();
    // Sequencer (On off: keys pass through), a MIDI part with a synth below it, a synth.
    SeqHost h({ PatchTestType::kMidi, PatchTestType::kSynth, PatchTestType::kSynth }, 128);
    h.setParameter(S::kOn, 0.0f);
    // Part 1 takes one descendant, which puts part 2 below it; part 3 stays a direct child of the
    // sequencer, which is part 0. The casts below rely on this order.
    h.host.patch.setPartDescendants(1, 1);
    h.block();
    auto* midiChild = static_cast<PatchTestModule*>(h.host.patch.getPartModule(1));
    auto* grandChild = static_cast<PatchTestModule*>(h.host.patch.getPartModule(2));
    auto* synth = static_cast<PatchTestModule*>(h.host.patch.getPartModule(3));
    struct Case { bool midiMuted; bool synthMuted; bool synthSolo; int midiGets; int grandGets; int synthGets; };
    const Case cases[] = {
        { true, false, false, 0, 1, 1 },  // a muted MIDI part passes messages to its children
        { false, true, false, 1, 1, 0 },  // a muted synth gets nothing (the MIDI part forwards itself)
        { false, false, true, 0, 0, 1 },  // with a solo, only soloed and kind-0 children
    };
    int note = 60;
    for (const Case& c : cases) {
        h.host.patch.setPartParameter(1, Z5Assignment::kMuteIndex, c.midiMuted ? 1.0f : 0.0f);
        h.host.patch.setPartParameter(3, Z5Assignment::kMuteIndex, c.synthMuted ? 1.0f : 0.0f);
        h.host.patch.setPartParameter(3, Z5Assignment::kSoloIndex, c.synthSolo ? 1.0f : 0.0f);
        std::int64_t size = 0;
        h.host.patch.getData(136, &size);
        h.block();
        // The counters are read just before the event and the checks use the difference, so calls
        // from earlier rows or from the block above do not matter.
        const int m = midiChild->midiCalls;
        const int g = grandChild->midiCalls;
        const int y = synth->midiCalls;
        // Straight to the sequencer, as the patch hands a part its events.
        const Z5MidiEvent e = SynthMidi::noteOn(note++, 100);
        h.seq->handleMidi(reinterpret_cast<const std::uint8_t*>(&e));
        EXPECT_EQ(midiChild->midiCalls - m, c.midiGets) << c.midiMuted << c.synthMuted << c.synthSolo;
        EXPECT_EQ(grandChild->midiCalls - g, c.grandGets) << c.midiMuted << c.synthMuted << c.synthSolo;
        EXPECT_EQ(synth->midiCalls - y, c.synthGets) << c.midiMuted << c.synthMuted << c.synthSolo;
    }
}

// ---- Playing ----

namespace {

// Frames of the note-ons and note-offs a child got.
std::vector<std::int64_t> framesOf(const SeqRecorder& r, std::uint8_t code)
{
    std::vector<std::int64_t> out;
    for (const SeqEvent& e : r.notes(code))
        out.push_back(e.frame);
    return out;
}

} // namespace

TEST(StepSequencerV2, AHeldKeyPlaysThePatternAtTheGrid)
{
    SeqHost h;
    h.block();
    h.key(60, 100);
    // Half a step of slack puts the end midway between two starts, so a start that is a few frames
    // off cannot change the count.
    h.render(static_cast<std::int64_t>(4.5 * kStep));
    const std::vector<SeqEvent> ons = h.child(0)->notes(kOn);
    ASSERT_GE(ons.size(), 4u);
    for (std::size_t i = 0; i < 4; ++i) {
        EXPECT_EQ(ons[i].note, 60);
        EXPECT_NEAR(static_cast<double>(ons[i].frame - ons[0].frame), kStep * static_cast<double>(i), 2.0);
    }
    EXPECT_EQ(ons[0].velocity, 100); // Velo Mode "Const"
    const std::vector<std::int64_t> offs = framesOf(*h.child(0), kOff);
    ASSERT_GE(offs.size(), 3u);
    // A gate of 0.505 ends the first note 0.505 × 6000 = 3030 frames after its start, well before
    // the second step at 6000.
    EXPECT_NEAR(static_cast<double>(offs[0] - ons[0].frame), 0.505 * kStep, 2.0);
    EXPECT_TRUE(h.seq->isRunning());
}

// The parts below a running sequencer run piece by piece between its steps. Free-running or
// synced to the host, each piece sees the song where the piece starts, and the target reads
// the sequencer's own position at its first frame (counting on from the block's start).
TEST(StepSequencerV2, PartsBelowSeeTheSongAndTheSequencerWhereTheirPieceStarts)
{
    for (bool synced : { false, true }) {
        SeqHost h;
        if (synced) {
            h.setListParameter(S::kSyncMode, 4, 6); // "1/4"
            h.seq->tempoChanged(TransportChange::kStarted, 0.0);
        }
        h.block();
        // This idle finds the target and the block after it hands the sequencer over; without
        // both, the recorder's sequencer pointer would still be null below.
        h.idle();
        h.block();
        h.key(60, 100);
        const std::int64_t started = h.frame + h.host.block; // the start may reset its position
        h.render(static_cast<std::int64_t>(4.5 * kStep));
        ASSERT_TRUE(h.seq->isRunning()) << synced;
        const SeqRecorder& r = *h.child(0);
        ASSERT_NE(r.sequencer, nullptr) << synced;
        const double beatsPerSample = 1.0 / SeqHost::kSamplesPerBeat;
        int split = 0;
        for (std::size_t i = 1; i < r.pieces.size(); ++i) {
            const SeqPiece& piece = r.pieces[i];
            const SeqPiece& before = r.pieces[i - 1];
            // Pieces must join without gap or overlap, across block boundaries too.
            ASSERT_EQ(piece.frame, before.frame + before.frames) << synced << " " << i;
            EXPECT_NEAR(piece.songPosition, static_cast<double>(piece.frame) * beatsPerSample, 1e-9) << synced << " " << i;
            // A piece that starts off a multiple of the block length was cut inside a block, which
            // is the sign of a split at a step.
            if (piece.frame % h.host.block != 0)
                ++split;
            // Pieces from before the key took effect are left out. After that the position moves
            // with the frames: a piece of 128 frames, for instance, adds 128 / 24000 = 0.0053
            // beats.
            if (before.frame >= started) {
                EXPECT_NEAR(piece.sequencerPosition - before.sequencerPosition,
                            static_cast<double>(before.frames) * beatsPerSample, 1e-9) << synced << " " << i;
            }
        }
        EXPECT_GE(split, 4) << synced; // a piece starts at every step
    }
}

TEST(StepSequencerV2, SwingAndGateShapeTheSteps)
{
    struct Case { float swing; float gate; double firstLength; double secondLength; double gateLength; };
    // Full swing divides a pair of steps 2:1 into 8000 + 4000 frames, so the pair still lasts
    // 12000. The gate follows the swung length: 0.505 × 8000 = 4040. Gate 0 still sounds for 0.01
    // × 6000 = 60 frames, and a full gate ends two frames early so that the note-off comes before
    // the next note-on.
    const Case cases[] = {
        { 1.0f, 0.5f, 8000.0, 4000.0, 0.505 * 8000.0 },
        { 0.0f, 0.0f, kStep, kStep, 0.01 * kStep },
        { 0.0f, 1.0f, kStep, kStep, kStep - 2.0 },
    };
    for (const Case& c : cases) {
        SeqHost h;
        h.setParameter(S::kSwing, c.swing);
        h.setParameter(S::kGate, c.gate);
        h.block();
        h.key(60, 100);
        // 3.2 steps are 19200 frames, well past the third start, which falls at 12000 with or
        // without swing.
        h.render(static_cast<std::int64_t>(3.2 * kStep));
        const std::vector<std::int64_t> ons = framesOf(*h.child(0), kOn);
        const std::vector<std::int64_t> offs = framesOf(*h.child(0), kOff);
        ASSERT_GE(ons.size(), 3u);
        ASSERT_GE(offs.size(), 1u);
        EXPECT_NEAR(static_cast<double>(ons[1] - ons[0]), c.firstLength, 3.0) << c.swing;
        EXPECT_NEAR(static_cast<double>(ons[2] - ons[1]), c.secondLength, 3.0) << c.swing;
        EXPECT_NEAR(static_cast<double>(offs[0] - ons[0]), c.gateLength, 3.0) << c.gate;
        EXPECT_LT(offs[0], ons[1]);
    }
}

TEST(StepSequencerV2, ASyncedStartFindsItsStepInTheBar)
{
    SeqHost h;
    h.setListParameter(S::kSyncMode, 4, 6); // "1/4"
    // From 2.6 beats the next grid line is 2.75, which is 0.15 × 24000 = 3600 frames away.
    // Measured from the quarter at 2.0, that line is 0.75 / 0.25 = step 3; counted from the bar
    // start it would be step 11.
    h.host.info.songPosition = 2.6;
    h.host.info.barStart = 0.0;
    h.seq->tempoChanged(TransportChange::kStarted, 0.0);
    h.key(60, 100);
    h.block();
    h.render(4800);
    const std::vector<std::int64_t> ons = framesOf(*h.child(0), kOn);
    ASSERT_GE(ons.size(), 1u);
    EXPECT_NEAR(static_cast<double>(ons[0]), 0.15 * SeqHost::kSamplesPerBeat, 2.0); // 2.75 beats
    EXPECT_EQ(h.displayedStep(), 3);
}

TEST(StepSequencerV2, AKeyWhileRunningTransposesOrRestarts)
{
    for (bool retrigger : { false, true }) {
        SeqHost h;
        if (retrigger)
            h.setListParameter(S::kSyncMode, 1, 6);
        // 31/48 gives 31 − 24 = +7 semitones. With the other steps at 0, this step is the marker
        // for a restart: the fourth note is 64 in both modes, but a 71 after it shows that the
        // pattern went back to step 0 and on to step 1.
        h.setParameter(S::kNoteABase + 1, 31.0f / 48.0f); // step 1: +7
        h.block();
        h.idle();
        h.block();
        h.key(60, 100);
        h.render(static_cast<std::int64_t>(2.5 * kStep)); // steps 0, 1, 2 have started
        h.key(64, 100);
        h.render(static_cast<std::int64_t>(2.0 * kStep));
        const std::vector<SeqEvent> ons = h.child(0)->notes(kOn);
        ASSERT_GE(ons.size(), 5u);
        EXPECT_EQ(ons[1].note, 67);
        // The last legato message belongs to the newest note: 1 when the new key just transposes
        // the running pattern, 0 when it restarts it.
        const std::vector<SeqSend> legato = h.child(0)->sent(S::kLegatoId);
        ASSERT_FALSE(legato.empty());
        if (!retrigger) {
            EXPECT_EQ(ons[3].note, 64); // step 3 transposed
            EXPECT_EQ(legato.back().value, 1.0f);
        } else {
            EXPECT_EQ(ons[3].note, 64); // step 0 again, at once
            EXPECT_EQ(ons[4].note, 71); // step 1: +7
            EXPECT_EQ(legato.back().value, 0.0f);
        }
    }
}

TEST(StepSequencerV2, ReleasingAllKeysEndsTheSoundingStepAtItsGate)
{
    SeqHost h;
    h.block();
    h.key(60, 100);
    // 1.2 steps lies inside the gate of step 1, which runs from 1.0 to 1.505. The key goes up
    // here, yet the note should last its full 3030 frames; a third note-on would mean that the
    // sequencer ran on.
    h.render(static_cast<std::int64_t>(1.2 * kStep)); // step 1 sounds
    h.key(60, 0);
    h.render(static_cast<std::int64_t>(3 * kStep));
    const std::vector<std::int64_t> ons = framesOf(*h.child(0), kOn);
    const std::vector<std::int64_t> offs = framesOf(*h.child(0), kOff);
    EXPECT_EQ(ons.size(), 2u);
    ASSERT_EQ(offs.size(), 2u);
    EXPECT_NEAR(static_cast<double>(offs[1] - ons[1]), 0.505 * kStep, 3.0);
    EXPECT_FALSE(h.seq->isRunning());
}

TEST(StepSequencerV2, TheRestartKeyGoesBackToTheFirstStepAfterTheGate)
{
    SeqHost h;
    h.block();
    h.key(60, 100);
    h.render(static_cast<std::int64_t>(2.2 * kStep)); // step 2 sounds
    EXPECT_EQ(h.displayedStep(), 2);
    // 24 is the default restart note. Step 2 is still inside its gate at 2.2 steps. Without the
    // restart, step 3 would be on display by 3.2, so a display of 0 proves the jump.
    h.key(24, 100);
    h.render(static_cast<std::int64_t>(1.0 * kStep));
    EXPECT_EQ(h.displayedStep(), 0);
}

TEST(StepSequencerV2, TheNoteOnGridPlaysOneStepPerKeySkippingATiedChain)
{
    SeqHost h;
    // The last grid entry moves on by key presses instead of by time. The join on step 1 ties step
    // 2 to it, so the third press goes from 1 to 3.
    h.setParameter(S::kGrid, 1.0f);
    h.setParameter(S::kJoinBase + 1, 1.0f);
    h.block();
    const int expected[] = { 0, 1, 3, 4 };
    for (int e : expected) {
        h.key(60, 100);
        h.block();
        EXPECT_EQ(h.displayedStep(), e);
        // The key goes up and a block runs before the next press, so that each press finds no key
        // held and counts as a new one.
        h.key(60, 0);
        h.block();
    }
    EXPECT_FALSE(h.seq->isRunning());
}

TEST(StepSequencerV2, RecordingWithAutoJoinTiesAHeldKey)
{
    SeqHost h;
    h.setParameter(S::kRecord, 1.0f);
    h.block();
    h.key(60, 127); // 12 above the base note 48
    h.render(static_cast<std::int64_t>(3.5 * kStep));
    h.key(60, 0);
    h.render(static_cast<std::int64_t>(1.0 * kStep));
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(h.seq->getStep(i).noteA, 12) << i;
        // A held key of 3.5 steps writes steps 0 to 3. A join flag ties a step to the one after
        // it, so four tied steps carry three flags; a flag on step 3 would draw step 4 into the
        // chain. Step 5 lies past the release and keeps its default note.
        EXPECT_EQ(h.seq->getStep(i).join, i < 3 ? 1u : 0u) << i;
    }
    EXPECT_EQ(h.seq->getStep(5).noteA, 0);
}

TEST(StepSequencerV2, ScaleCorrectionMovesNotesIntoTheScale)
{
    SeqHost h;
    h.setParameter(S::kScaleCorr, 1.0f);
    h.setListParameter(S::kScale, 1, 12); // "Minor"
    h.setListParameter(S::kRoot, 3, 12);  // "C"
    h.block();
    h.key(64, 100);
    h.block();
    const std::vector<SeqEvent> ons = h.child(0)->notes(kOn);
    ASSERT_EQ(ons.size(), 1u);
    // Both 63 and 65 belong to C minor and lie a semitone from 64; the correction takes the lower
    // one.
    EXPECT_EQ(ons[0].note, 63);
}

TEST(StepSequencerV2, TheTargetGetsTheSequencerAndItsControlStream)
{
    SeqHost h;
    SeqRecorder* target = h.child(0);
    h.block();
    EXPECT_TRUE(target->sends.empty());
    h.idle();
    EXPECT_TRUE(target->sends.empty()); // idle only finds it
    // The block after idle makes the hand-over: the sequencer pointer goes out first, then the two
    // smoothing values.
    h.block();
    ASSERT_GE(target->sends.size(), 3u);
    EXPECT_EQ(target->sends[0].id, S::kSequencerId);
    EXPECT_EQ(target->sends[0].pointer, static_cast<const void*>(h.seq));
    EXPECT_EQ(target->sends[1].id, S::kSmooth1Id);
    EXPECT_EQ(target->sends[2].id, S::kSmooth2Id);
    EXPECT_NEAR(target->sends[1].value, 1000.0f, 0.1f);
    target->sends.clear();
    h.key(60, 100);
    // The position is compared as a difference: 1.5 steps of 6000 frames are 9000 / 24000 = 0.375
    // beats.
    const float before = h.seq->getPosition();
    h.render(static_cast<std::int64_t>(1.5 * kStep));
    EXPECT_TRUE(h.seq->isRunning());
    EXPECT_NEAR(h.seq->getPosition() - before, 1.5 * kStep / SeqHost::kSamplesPerBeat, 0.01);
    // 1.5 steps contain two starts, hence two messages of each kind. A note offset of 0 is sent as
    // (0 + 24) / 48 = 0.5, and a velocity as its value divided by 127. The gate opens, closes at
    // 0.505 and opens again, which makes three messages.
    EXPECT_EQ(target->sent(S::kCtrl1Id).size(), 2u);
    EXPECT_EQ(target->sent(S::kNoteId).size(), 2u);
    EXPECT_EQ(target->sent(S::kVelocityId).size(), 2u);
    EXPECT_NEAR(target->sent(S::kNoteId)[0].value, 0.5f, 1e-6f);
    EXPECT_NEAR(target->sent(S::kVelocityId)[0].value, 63.0f / 127.0f, 1e-6f);
    const std::vector<SeqSend> gates = target->sent(S::kGateId);
    ASSERT_GE(gates.size(), 3u);
    EXPECT_EQ(gates[0].value, 1.0f);
    EXPECT_EQ(gates[1].value, 0.0f);
    // A smoothing change goes out with the next block.
    target->sends.clear();
    h.setParameter(S::kCtrl2Smooth, 1.0f);
    EXPECT_TRUE(target->sent(S::kSmooth2Id).empty());
    h.block();
    ASSERT_EQ(target->sent(S::kSmooth2Id).size(), 1u);
    EXPECT_NEAR(target->sent(S::kSmooth2Id)[0].value, 0.05f, 1e-4f);
    // A reset (On switched) sends zeros.
    target->sends.clear();
    h.setParameter(S::kOn, 0.0f);
    h.block();
    // Just the last value of each kind counts: whatever was sent before, the reset must leave the
    // target at zero.
    for (std::uint32_t id : { S::kCtrl1Id, S::kCtrl2Id, S::kGateId, S::kVelocityId, S::kNoteId }) {
        ASSERT_FALSE(target->sent(id).empty());
        EXPECT_EQ(target->sent(id).back().value, 0.0f);
    }
}

TEST(StepSequencerV2, NotesEndOnKeyUpAndAllNotesOffUnderTheSequencer)
{
    SeqHost h;
    h.block();
    h.key(60, 100);
    // 0.2 of a step is still within the gate, so the note is sounding when the sequencer is
    // switched off, and the reset has to end it.
    h.render(static_cast<std::int64_t>(0.2 * kStep));
    h.setParameter(S::kOn, 0.0f); // a reset sends all-notes-off as the patch's controller event
    h.block();
    bool sawAllOff = false;
    // Controller 123 is MIDI's all-notes-off; for a controller event the recorded note field holds
    // the controller number.
    for (const SeqEvent& e : h.child(0)->events)
        sawAllOff = sawAllOff || (e.code == MidiEventCode::kController && e.note == 123);
    EXPECT_TRUE(sawAllOff);
    for (const SeqEvent& e : h.child(0)->events)
        EXPECT_TRUE(e.code == kOn || e.code == kOff || e.code == MidiEventCode::kController) << int(e.code);
}

// ---- Pattern files ----


TEST(StepSequencerV2, ASavedSlotLoadsBackExactlyWithEitherFolderSpelling)
{
    for (bool trailing : { false, true }) {
        TempDir dir;
        std::filesystem::create_directories(dir / "Step Sequencer");
        FileSeq s(dir.str() + (trailing ? "/" : ""));
        // i × 37 mod 101 gives neighbouring parameters different values between 0 and 1 (23 gets
        // 0.43, 24 gets 0.80), so a value stored under the wrong index would show.
        for (int i = S::kPatternFirst; i < S::kPatternFirst + S::kPatternValues; ++i)
            s.seq.setParameter(i, static_cast<float>((i * 37) % 101) / 100.0f);
        std::vector<float> saved;
        for (int i = S::kPatternFirst; i < S::kPatternFirst + S::kPatternValues; ++i)
            saved.push_back(valueOf(s.seq, i));
        // Slots count from zero, so 2 is "User C". The user presets follow the eight letters "A"
        // to "H", which makes it preset 9 + 2 = 11.
        const std::int32_t slot = 2;
        s.seq.setData(S::kSaveId, &slot, sizeof(slot));
        // setData just takes the request; the file appears in idle.
        EXPECT_FALSE(std::filesystem::exists(dir / "Step Sequencer/User C.stsq"));
        s.seq.idle();
        ASSERT_TRUE(std::filesystem::exists(dir / "Step Sequencer/User C.stsq"));
        s.block();
        EXPECT_FLOAT_EQ(valueOf(s.seq, S::kPreset), 11.0f / 16.0f);
        // Zeroing the pattern makes sure that the values compared below come from the file. It
        // also drops the preset to custom, so choosing 11 again is a change.
        for (int i = S::kPatternFirst; i < S::kPatternFirst + S::kPatternValues; ++i)
            s.seq.setParameter(i, 0.0f);
        s.seq.setParameter(S::kPreset, 11.0f / 16.0f);
        s.seq.idle();
        s.block();
        // Equality is exact here: the text in the file must carry enough digits to give back the
        // same float.
        for (int i = S::kPatternFirst; i < S::kPatternFirst + S::kPatternValues; ++i)
            EXPECT_EQ(valueOf(s.seq, i), saved[static_cast<std::size_t>(i - S::kPatternFirst)]) << i;
    }
}

TEST(StepSequencerV2, FoldersAndSubfoldersThatLeaveTheirPlaceAreRefused)
{
    LoneSeq s;
    s.seq.setData(S::kFolderId, "/tmp/pats", 10);
    // A folder of 1024 characters is too long and leaves the earlier one in place. The sizes
    // passed include the terminating zero, as in 9 + 1 = 10 above.
    const std::string huge(1024, 'x');
    s.seq.setData(S::kFolderId, huge.c_str(), static_cast<std::int64_t>(huge.size() + 1));
    EXPECT_STREQ(s.seq.getFolder(), "/tmp/pats");
    // A subfolder has to be one plain name. Separators of either kind and ".." could lead out of
    // the pattern folder, so they are refused and the stored name stays empty.
    for (const char* bad : { "../x", "a/b", "a\\b", "..", "/abs" }) {
        s.seq.setData(S::kSubfolderId, bad, static_cast<std::int64_t>(std::strlen(bad) + 1));
        EXPECT_STREQ(s.seq.getSubfolder(), "") << bad;
    }
    s.seq.setData(S::kSubfolderId, "Mine", 5);
    EXPECT_STREQ(s.seq.getSubfolder(), "Mine");
    char path[256];
    // The folder's trailing slash must not be doubled, and an empty subfolder, as in the next
    // call, drops its level from the path.
    ASSERT_TRUE(S::buildPatternPath(path, sizeof(path), "/a/", "Mine", "User A"));
    EXPECT_STREQ(path, "/a/Step Sequencer/Mine/User A.stsq");
    ASSERT_TRUE(S::buildPatternPath(path, sizeof(path), "/a", "", "B"));
    EXPECT_STREQ(path, "/a/Step Sequencer/B.stsq");
    // A path that does not fit its buffer is reported as false, so the caller must check the
    // result before using the path.
    EXPECT_FALSE(S::buildPatternPath(path, 16, "/a/very/long/folder", "", "B"));
}

TEST(StepSequencerV2, PlayingAndDataCallsAllocateNothing)
{
    SeqHost h;
    // Idle and a block run before the counting starts, so finding the target stays out of the
    // count. No idle follows inside the scope: a preset load and a save are requested there, but
    // their file work falls to idle and is not measured.
    h.idle();
    h.block();
    CountingAllocator::Scope scope;
    h.key(60, 100);
    h.render(static_cast<std::int64_t>(8 * kStep));
    h.key(64, 100);
    h.seq->setParameter(S::kNoteABase + 3, 0.7f);
    h.seq->setParameter(S::kPreset, 3.0f / 16.0f);
    const std::int64_t k = 3;
    h.seq->setData(S::kResetLaneId, &k, sizeof(k));
    const std::int32_t slot = 1;
    h.seq->setData(S::kSaveId, &slot, sizeof(slot));
    h.seq->tempoChanged(TransportChange::kTempo, 0.0);
    h.render(static_cast<std::int64_t>(4 * kStep));
    h.seq->prepare(&h.host.info);
    EXPECT_EQ(scope.allocations(), 0u);
}

// ---- Factory patterns ----

namespace {

// The macro must expand to a string literal, as it is joined to the path at compile time.
const std::string kSeqFactoryContent = FELU_FACTORY_CONTENT_DIR "/data.mvcz";
constexpr int kSeqKey = 60;

// The notes each step start of one pass should sound: a step that is off sounds nothing, and a
// step tied from the one before to the same notes keeps them sounding instead of starting them.
std::vector<std::pair<int, std::vector<int>>> expectedStarts(const FeluTools::StepPattern& pattern)
{
    std::vector<std::pair<int, std::vector<int>>> starts;
    // Holds the notes tied over from the step before; it is empty after a rest or after a step
    // without a join.
    std::vector<int> sounding;
    for (std::size_t s = 0; s < pattern.steps.size(); ++s) {
        const FeluTools::PatternStep& step = pattern.steps[s];
        if (!step.on) {
            sounding.clear();
            continue;
        }
        std::vector<int> notes;
        for (const int interval : step.notes)
            if (interval != FeluTools::PatternStep::kNoNote)
                notes.push_back(kSeqKey + interval);
        // Sorting makes the comparison independent of which of a step's voices holds which note.
        std::sort(notes.begin(), notes.end());
        // Take three steps that each play 60, the first one joined: step 0 starts {60}, step 1
        // finds the same notes sounding and adds nothing, and as step 1 has no join, step 2 starts
        // {60} again. The result is starts at 0 and 2.
        if (notes != sounding)
            starts.push_back({ static_cast<int>(s), notes });
        sounding = step.join ? notes : std::vector<int>();
    }
    return starts;
}

} // namespace

TEST(StepSequencerV2, TheFactoryPatternsAreWhatTheGeneratorMakes)
{
    // The shipped files are compared byte for byte with fresh generator output, so a change to the
    // generator has to come with regenerated content.
    const std::vector<FeluTools::GeneratedFile> files = FeluTools::generateStepPatterns();
    ASSERT_EQ(files.size(), 8u);
    for (const FeluTools::GeneratedFile& file : files)
        EXPECT_EQ(readFileBytes(kSeqFactoryContent + "/" + file.path), file.bytes)
            << file.path << ": regenerate with felu-step-patterns " << kSeqFactoryContent;
}

// Presets "A" to "H" over the factory content: each loads its whole pattern and, with a key
// held, plays its own steps on the grid; no two play the same.
TEST(StepSequencerV2, EachFactoryPatternLoadsAndPlaysItsOwnSteps)
{
    const std::vector<FeluTools::StepPattern> patterns = FeluTools::factoryStepPatterns();
    ASSERT_EQ(patterns.size(), 8u);
    std::vector<std::vector<std::pair<std::int64_t, int>>> played;
    for (std::size_t slot = 0; slot < patterns.size(); ++slot) {
        const FeluTools::StepPattern& pattern = patterns[slot];
        SCOPED_TRACE(pattern.name);
        SeqHost h;
        // The folder is set before the preset, because the preset's file is looked up in it at
        // idle. Slot 0 is "A" at 1/16, as value 0 is the custom entry.
        h.seq->setData(S::kFolderId, kSeqFactoryContent.c_str(), static_cast<std::int64_t>(kSeqFactoryContent.size() + 1));
        h.setParameter(S::kPreset, static_cast<float>(slot + 1) / 16.0f);
        h.idle();
        h.block();
        EXPECT_FLOAT_EQ(valueOf(*h.seq, S::kPreset), static_cast<float>(slot + 1) / 16.0f) << "still the preset";
        const std::vector<float> values = FeluTools::stepPatternValues(pattern);
        // A wrong value stops the test here, since the playing checks below would mean nothing
        // with another pattern loaded.
        for (std::size_t i = 0; i < values.size(); ++i)
            ASSERT_NEAR(valueOf(*h.seq, S::kPatternFirst + static_cast<int>(i)), values[i], 1e-6) << i;

        h.key(kSeqKey, 100);
        const auto steps = static_cast<double>(pattern.steps.size());
        // Stops half a step short of a full pass. For 16 steps that is 15.5 × 6000 = 93000 frames,
        // past the last start at 90000 but before the pattern wraps, so no step is heard twice.
        h.render(static_cast<std::int64_t>((steps - 0.5) * kStep));
        const std::vector<SeqEvent> ons = h.child(0)->notes(kOn);
        ASSERT_FALSE(ons.empty());
        const std::int64_t first = ons.front().frame;
        std::vector<std::pair<int, std::vector<int>>> starts;
        std::vector<std::pair<std::int64_t, int>> heard;
        for (const SeqEvent& e : ons) {
            // Rounding to the nearest step keeps a frame or two of deviation from moving a note to
            // its neighbour; the check below then limits that deviation.
            const int step = static_cast<int>(std::lround(static_cast<double>(e.frame - first) / kStep));
            EXPECT_NEAR(static_cast<double>(e.frame - first), step * kStep, 2.0) << "on the grid";
            // Notes are recorded in time order, so a new step number opens a new group and the
            // further notes of a chord join the current one.
            if (starts.empty() || starts.back().first != step)
                starts.push_back({ step, {} });
            starts.back().second.push_back(e.note);
            heard.push_back({ e.frame - first, e.note });
        }
        for (auto& start : starts)
            std::sort(start.second.begin(), start.second.end());
        std::vector<std::pair<int, std::vector<int>>> expected = expectedStarts(pattern);
        // The clock starts at the key, so a pattern that opens with rests is heard from its first note.
        const int opening = expected.empty() ? 0 : expected.front().first;
        // Starts at steps 2 and 5, for example, become 0 and 3, to match the steps counted from
        // the first note heard.
        for (auto& start : expected)
            start.first -= opening;
        EXPECT_EQ(starts, expected);
        played.push_back(heard);
    }
    // Each pair is compared once. The lists hold frame offsets as well as notes, so the same notes
    // in another rhythm count as different.
    for (std::size_t a = 0; a < played.size(); ++a)
        for (std::size_t b = a + 1; b < played.size(); ++b)
            EXPECT_NE(played[a], played[b]) << patterns[a].name << " and " << patterns[b].name;
}
