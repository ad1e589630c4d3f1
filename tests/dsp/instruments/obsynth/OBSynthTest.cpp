// The OB synth's table, engine, note consumers, unison layer, parameter application and output
// stage.
#include "tests/dsp/instruments/obsynth/OBSynthTestKit.h"

#include "dsp/host/Z5Patch.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

using namespace Felu::Test;
using namespace Ysk::Z5M;
using ObTest::kBlock;
using ObTest::kRate;

namespace {

// Formats a normalised value through the type object that the row holds at this moment. The text
// therefore depends on the synth's state as well as on the value: once a mode switch has changed a
// row's display, as the glide time mode does further down, the same number reads differently. The
// buffer starts zeroed and its size is passed along.
std::string obShown(vqDSP& synth, int index, float value)
{
    const vqParameterInfo* info = synth.getParameterInfo(index);
    char text[64] = {};
    info->type->formatValue(text, sizeof(text), value);
    return text;
}

// Counts the inner voices of one sounding note, whereas getVoicePool() counts the inner voices of
// all notes together. The cast is unchecked: it relies on the active manager of an OBSynth holding
// unison groups, and i must lie below getActiveVoiceCount().
int obVoicesOfUnison(OBSynth& synth, std::size_t i)
{
    return static_cast<OBSynth::Unison::UnisonVoice*>(synth.getActiveManager()->getVoice(i))->getInnerCount();
}

} // namespace

// ---- Table ----

TEST(OBSynthTable, CountsIdsNamesTypesAndDefaults)
{
    OBSynth synth(nullptr, nullptr);
    // Both arguments give the same 719 rows, so the highest valid index is 718, the last entry of
    // the name list below.
    EXPECT_EQ(synth.getNumParameters(0), 719);
    EXPECT_EQ(synth.getNumParameters(1), 719);
    for (int i = 0; i < OBSynth::kParameterCount; ++i) {
        const vqParameterInfo* info = synth.getParameterInfo(i);
        // The null checks assert instead of expecting, because the lines after them dereference
        // the row and a null would crash the whole suite.
        ASSERT_NE(info, nullptr) << i;
        ASSERT_EQ(info->index, static_cast<std::uint32_t>(i));
        ASSERT_NE(info->id, nullptr) << i;
        ASSERT_NE(info->name, nullptr) << i;
        ASSERT_NE(info->type, nullptr) << i;
        EXPECT_LE(info->hint, 26u) << i;
    }
    struct Name {
        int index;
        const char* id;
        const char* name;
    };
    // Step rows use their own index as id, and their names count from one. The notes fit 32 rows a
    // lane from 288: 288 + 12 = 300 is note 13 of lane 1, and 288 + 32 + 6 = 326 is note 7 of lane
    // 2. Velocities fit the same pattern from 416: 416 + 3 * 32 + 31 = 543 is velocity 32 of lane
    // 4. A row inserted before them would shift these ids.
    const Name names[] = {
        {300, "300", "[1] Note 13"},
        {543, "543", "[4] Velocity 32"},
        {550, "550", "Step Gate7"},
        {661, "661", "Lane 3 Enable12"},
        {326, "326", "[2] Note 7"},
        {577, "577", "Lane 2 Transpose2"},
        {271, "ArpeggiatorSync", "Arp  / Step Seq Sync"},
        {272, "ArpeggiatorSpeed", "Arp  / Step Seq Speed"},
        {61, "Env3GlobalLfoOnOff", "Env3->Lfo Amount Enable"},
        {74, "Env3GlobalLfoAmount", "Env3->Lfo Amount"},
        {146, "GlobalLfoVoicePanAmount", "Lfo->Voice Pan"},
        {229, "VoiceLfoVoicePanAmount", "Voice Lfo->Voice Pan"},
        {97, "Osc2XModTargetOsc1PitchOnOff", "Osc2->Osc1 Pitch Enable"},
        {106, "Osc2XModTargetOsc1Pitch", "Osc2->Osc1 Pitch"},
        {251, "GlobalLfoStep16", "Global LFO Step 16"},
        {585, "Env3FltModeAmount", "Env3->Flt Mode Amount"},
        {718, "StepSequencerLocked", "StepSeq Locked"},
    };
    for (const Name& n : names) {
        EXPECT_STREQ(synth.getParameterInfo(n.index)->id, n.id) << n.index;
        EXPECT_STREQ(synth.getParameterInfo(n.index)->name, n.name) << n.index;
    }
    const vqParameterInfo* note = synth.getParameterInfo(300);
    // A note row rests at the top of its range, which shows as "None", so an untouched step holds
    // no key.
    EXPECT_EQ(note->defaultValue, 1.0f);
    EXPECT_EQ(obShown(synth, 300, 1.0f), "None");
    // Two kinds of missing help exist: step rows carry an empty string, row 0 carries a null
    // pointer. Code that shows help has to cope with both.
    EXPECT_STREQ(note->help, "");
    EXPECT_EQ(synth.getParameterInfo(0)->help, nullptr);
    EXPECT_EQ(obShown(synth, OBSynth::kPolyphony, 0.0f), "Legato");
    EXPECT_EQ(obShown(synth, OBSynth::kUnisonVoices, 0.0f), "Off");
    // The arpeggiator speed shows a division in a fresh synth that has not processed a block, so
    // its synced display is already in place after construction.
    EXPECT_EQ(obShown(synth, OBSynth::kArpeggiatorSpeed, synth.getParameterInfo(272)->defaultValue), "8");
    EXPECT_EQ(obShown(synth, OBSynth::kOsc1Shape, 0.5f), "Saw");
    EXPECT_EQ(obShown(synth, 550, 1.0f), "Legato");
    // The step rows of the global LFO do not share one default: the second starts at 0.75 and the
    // ninth at 0.5. On this scale 0.5 is 0 semitones and 0.75 is +12, as the LFO shape test at the
    // end uses them.
    EXPECT_EQ(synth.getParameterInfo(OBSynth::kGlobalLfoStepFirst + 1)->defaultValue, 0.75f);
    EXPECT_EQ(synth.getParameterInfo(OBSynth::kGlobalLfoStepFirst + 8)->defaultValue, 0.5f);
    // The indices sit at the edges of the dynamic ranges, where an off-by-one would show: 286 and
    // 288 are dynamic while 287 between them is not, 575 is and 576 is not, 713 is and 714 is not.
    for (int i : {0, 189, 270, 274, 281, 282, 283, 286, 717, 288, 415, 416, 543, 544, 575, 586, 713})
        EXPECT_TRUE(synth.isParameterInfoDynamic(i)) << i;
    for (int i : {1, 91, 287, 576, 579, 580, 714, 718})
        EXPECT_FALSE(synth.isParameterInfoDynamic(i)) << i;
}

// Sync swaps the type of the speed row, and that swap must stay inside the instance. If the type
// lived in a table shared by all synths, the second unit would change its display as well.
TEST(OBSynthTable, LfoSyncInOneInstanceLeavesTheOtherInstancesSpeedAlone)
{
    SynthUnit synced(new OBSynth(nullptr, nullptr), ObTest::settings());
    SynthUnit free(new OBSynth(nullptr, nullptr), ObTest::settings());
    synced.module().setParameter(OBSynth::kGlobalLfoSync, 1.0f);
    synced.block(kBlock);
    free.block(kBlock);
    // Here 17 is the highest step, so the row has 18 entries, and 0 marks a continuous row. The
    // same convention lets ObTest::step(5, 17) address a division.
    EXPECT_EQ(synced.module().getParameterInfo(OBSynth::kGlobalLfoSpeed)->type->getNumSteps(), 17);
    EXPECT_EQ(free.module().getParameterInfo(OBSynth::kGlobalLfoSpeed)->type->getNumSteps(), 0);
    EXPECT_EQ(synced.log.count(ObserverEvent::kDescriptorChanged), 1);
    // The normalised value stays; switching back shows Hz again with one more event.
    const float before = synced.module().getParameter(OBSynth::kGlobalLfoSpeed);
    synced.module().setParameter(OBSynth::kGlobalLfoSync, 0.0f);
    synced.block(kBlock);
    // Going back has to restore the continuous type without touching the stored number. The
    // comparison after it is exact because nothing may convert the value between Hz and divisions
    // on the way.
    EXPECT_EQ(synced.module().getParameterInfo(OBSynth::kGlobalLfoSpeed)->type->getNumSteps(), 0);
    EXPECT_EQ(synced.module().getParameter(OBSynth::kGlobalLfoSpeed), before);
    EXPECT_EQ(synced.log.count(ObserverEvent::kDescriptorChanged), 2);
}

// ---- Engine and consumers ----

TEST(OBSynthEngine, TheArpeggiatorTakesNotesAndPlaysThemBack)
{
    SynthUnit unit(new OBSynth(nullptr, nullptr), ObTest::settings());
    OBSynth& synth = ObTest::synthOf(unit);
    synth.setParameter(OBSynth::kArpeggiatorOn, 1.0f);
    // The block lets the switch take effect before the key arrives; the checks after the key
    // expect a running arpeggiator.
    unit.block(kBlock);
    unit.send(SynthMidi::noteOn(60));
    // With the arpeggiator on, a key goes into its held list and skips the note queue. Queueing it
    // too would sound the key itself beside the arpeggio. Voices appear later, when the
    // arpeggiator hands notes on during the render.
    EXPECT_FALSE(synth.getQueue(Z5DaxSynthBase::kNoteQueue).hasEvents());
    EXPECT_EQ(synth.getArp().getHeld().size(), 1u);
    unit.render(8 * kBlock);
    EXPECT_GT(unit.log.started(), 0);
    EXPECT_GT(synth.getActiveVoiceCount(), 0u);
    // The pedal is diverted in the same way: it latches the arpeggiator and leaves the synth's own
    // sustain flag off.
    unit.send(SynthMidi::controller(64, 127));
    unit.block(kBlock);
    EXPECT_FALSE(synth.isSustainOn());
    EXPECT_TRUE(synth.getArp().isHolding());
}

// The phase runs from -1 to 1, so -1.0 is the start of a cycle. The restart depends on no voice
// sounding; otherwise each added chord note would make the modulation of the notes already
// sounding jump.
TEST(OBSynthEngine, ANoteOnWithNoVoiceRestartsTheGlobalLfo)
{
    SynthUnit unit(new OBSynth(nullptr, nullptr), ObTest::settings());
    OBSynth& synth = ObTest::synthOf(unit);
    synth.setParameter(OBSynth::kGlobalLfoSpeed, 0.5f);
    unit.render(4 * kBlock);
    EXPECT_NE(synth.getGlobalLfoPhase(), -1.0f);
    unit.send(SynthMidi::noteOn(60));
    // Read straight after the send, with no block between, so the restart happens when the note
    // arrives and not when it is rendered.
    EXPECT_EQ(synth.getGlobalLfoPhase(), -1.0f);
    unit.render(2 * kBlock);
    // A second note while the first sounds leaves the phase running.
    const float running = synth.getGlobalLfoPhase();
    // No block runs between the two reads of the phase either, so they must be equal to the last
    // bit unless the note itself moved the phase.
    unit.send(SynthMidi::noteOn(64));
    EXPECT_EQ(synth.getGlobalLfoPhase(), running);
}

TEST(OBSynthEngine, ModWheelControllerAndOthers)
{
    SynthUnit unit(new OBSynth(nullptr, nullptr), ObTest::settings());
    OBSynth& synth = ObTest::synthOf(unit);
    unit.block(kBlock);
    // The snapshot is taken after a first block, so changes made while starting up are not blamed
    // on the controller.
    std::vector<float> before(OBSynth::kParameterCount);
    for (int i = 0; i < OBSynth::kParameterCount; ++i)
        before[static_cast<std::size_t>(i)] = synth.getParameter(i);
    unit.send(SynthMidi::controller(7, 100));
    unit.block(kBlock);
    for (int i = 0; i < OBSynth::kParameterCount; ++i)
        ASSERT_EQ(synth.getParameter(i), before[static_cast<std::size_t>(i)]) << i;
    // Controller 1 is written into a parameter row: 127 of 127 gives exactly 1.0.
    unit.send(SynthMidi::controller(1, 127));
    unit.block(kBlock);
    EXPECT_EQ(synth.getParameter(OBSynth::kModWheelParameter), 1.0f);
}

// The synth is built bare here, without the unit and the observer that the other engine tests use.
// The arpeggiator still runs, but the notes it hands on must not become voices when no observer is
// there to take their start.
TEST(OBSynthEngine, WithoutAnObserverHandedNotesAreNotQueued)
{
    vqStreamInfo info;
    SynthStream::fill(info, ObTest::settings());
    OBSynth synth(nullptr, &info);
    synth.prepare(&info);
    synth.setParameter(OBSynth::kArpeggiatorOn, 1.0f);
    // With sync off the arpeggiator runs from its own speed row, so the test does not need a host
    // tempo.
    synth.setParameter(OBSynth::kArpeggiatorSync, 0.0f);
    std::vector<float> left(kBlock), right(kBlock);
    float* out[2] = {left.data(), right.data()};
    synth.process(out, out, kBlock, nullptr, 0);
    SynthMidi::send(synth, SynthMidi::noteOn(60));
    // Forty blocks are 20480 samples, about 0.43 s at 48 kHz. The voice count is checked after
    // each block, so even a voice that sounds briefly is caught. serviceVoices is called by hand
    // before each process call, since no unit does it here.
    for (int b = 0; b < 40; ++b) {
        synth.serviceVoices(kBlock);
        synth.process(out, out, kBlock, nullptr, 0);
        ASSERT_EQ(synth.getActiveVoiceCount(), 0u) << b;
    }
    EXPECT_TRUE(synth.getArp().isSounding()); // it played, into a queue that took no note-on
}

// A batch of values, as a loaded preset sends it, must not overwrite a locked sequence. The lock
// that counts is the one in force before the batch; the batch's own value for the lock row comes
// into effect as well, but does not open the sequence to the values that came with it.
TEST(OBSynthEngine, ALockedSequenceSurvivesALoadedSet)
{
    SynthUnit unit(new OBSynth(nullptr, nullptr), ObTest::settings());
    OBSynth& synth = ObTest::synthOf(unit);
    synth.setParameter(300, 0.25f);
    synth.setParameter(OBSynth::kStepSequencerLocked, 1.0f);
    unit.block(kBlock);
    ASSERT_TRUE(synth.setData(Z5DaxSynthBase::kBatchBeginId, nullptr, 0));
    // These rows belong to the sequence and must keep what they had. The second list lies outside
    // the protection although 580 and 585 fall between protected rows, so the protected set is not
    // one unbroken run from 286 to 713.
    for (int i : {286, 300, 450, 560, 578, 600, 713})
        synth.setParameter(i, 0.3f);
    for (int i : {580, 585, 714, 715})
        synth.setParameter(i, 0.75f);
    // Unlocking inside the batch is the hard case: applied in order of arrival or looked up too
    // late, it would let the new notes through.
    synth.setParameter(OBSynth::kStepSequencerLocked, 0.0f);
    ASSERT_TRUE(synth.setData(Z5DaxSynthBase::kBatchApplyId, nullptr, 0));
    EXPECT_EQ(synth.getParameter(300), 0.25f);
    // These rows were not set before the batch, so it is enough that the batch's 0.3 did not
    // arrive. Row 713 is checked against 1.0, the value it held before.
    for (int i : {286, 450, 560, 578, 600})
        EXPECT_NE(synth.getParameter(i), 0.3f) << i;
    EXPECT_EQ(synth.getParameter(713), 1.0f);
    for (int i : {580, 585, 714, 715})
        EXPECT_EQ(synth.getParameter(i), 0.75f) << i;
    EXPECT_EQ(synth.getParameter(OBSynth::kStepSequencerLocked), 0.0f);
}

TEST(OBSynthUnison, IndicesOffsetsAndInnerPoolAccounting)
{
    struct Case {
        int count;
        std::vector<float> semitones;
    };
    // Expected offsets at full detune. The first voice stays on pitch and the others spread to
    // both sides by unequal amounts, so three voices do not sit symmetrically around the note.
    const Case cases[] = {{1, {0.0f}}, {3, {0.0f, 0.68f, -0.6f}}};
    for (const Case& c : cases) {
        SynthUnit unit(new OBSynth(nullptr, nullptr), ObTest::settings());
        OBSynth& synth = ObTest::synthOf(unit);
        synth.setParameter(OBSynth::kUnisonVoices, ObTest::step(c.count - 1, 7));
        synth.setParameter(OBSynth::kUnisonDetuneAmount, 1.0f);
        // The shortest release lets the group end within the twenty blocks allowed below.
        synth.setParameter(OBSynth::kEnv1Release, 0.0f);
        unit.block(kBlock);
        unit.send(SynthMidi::noteOn(60));
        unit.block(kBlock);
        ASSERT_EQ(synth.getActiveVoiceCount(), 1u);
        ASSERT_EQ(obVoicesOfUnison(synth, 0), c.count);
        auto* group = static_cast<OBSynth::Unison::UnisonVoice*>(synth.getActiveManager()->getVoice(0));
        for (int k = 0; k < c.count; ++k) {
            const auto* v = static_cast<const OBSynth::Voice*>(group->getInner(k));
            EXPECT_EQ(v->note.zero, k);
            // The offset is stored as a fraction of 48 semitones: 0.68 semitones is about 0.0142.
            EXPECT_NEAR(v->getUnisonOffset() * 48.0f, c.semitones[static_cast<std::size_t>(k)], 0.005f);
        }
        // The two counts differ by design: one note is one active voice of the synth, but takes
        // c.count voices from the inner pool. Both must return to zero, since an inner voice that
        // is not given back would shrink the pool for later notes.
        EXPECT_EQ(synth.getVoicePool().getActiveCount(), static_cast<std::size_t>(c.count));
        unit.send(SynthMidi::noteOff(60));
        // The release ends inside a block; that block's render returns false and gives the
        // inner voices back at once.
        for (int b = 0; b < 20 && synth.getActiveVoiceCount() > 0; ++b)
            unit.block(kBlock);
        EXPECT_EQ(synth.getActiveVoiceCount(), 0u);
        EXPECT_EQ(synth.getVoicePool().getActiveCount(), 0u);
    }
}

TEST(OBSynthUnison, FourVoicesANoteSoundAtMostSixteenNotes)
{
    SynthUnit unit(new OBSynth(nullptr, nullptr), ObTest::settings());
    OBSynth& synth = ObTest::synthOf(unit);
    synth.setParameter(OBSynth::kPolyphony, 1.0f);
    synth.setParameter(OBSynth::kUnisonVoices, ObTest::step(3, 7));
    unit.block(kBlock);
    EXPECT_EQ(synth.getVoiceBudget(), 8);
    // Budget 8 at 32 polyphony / 4: eight notes at a time, each with four voices.
    for (int k = 0; k < 20; ++k)
        unit.send(SynthMidi::noteOn(40 + k));
    unit.block(kBlock);
    EXPECT_LE(ObTest::playing(synth), 8);
    EXPECT_LE(synth.getVoicePool().getActiveCount(), 64u);
    for (std::size_t i = 0; i < synth.getActiveVoiceCount(); ++i)
        EXPECT_LE(obVoicesOfUnison(synth, i), 4);
    // Stolen notes ring on while new ones start: the inner pool runs short before the budget
    // does, and no more than sixteen notes hold voices; later notes get fewer or none.
    synth.setParameter(OBSynth::kEnv1Release, 1.0f);
    unit.block(kBlock);
    // Each round sends ten new keys, two more than the budget, while the long release keeps stolen
    // notes sounding. That drives the inner pool towards its 64 voices, and 64 / 4 is the limit of
    // sixteen full notes.
    for (int round = 0; round < 6; ++round) {
        for (int k = 0; k < 10; ++k)
            unit.send(SynthMidi::noteOn(30 + 10 * round + k));
        unit.block(kBlock);
        int sounding = 0;
        // A note that found the pool empty can be active with no inner voices, so only groups that
        // hold at least one are counted as sounding.
        for (std::size_t i = 0; i < synth.getActiveVoiceCount(); ++i)
            if (obVoicesOfUnison(synth, i) > 0)
                ++sounding;
        EXPECT_LE(sounding, 16) << round;
        EXPECT_LE(synth.getVoicePool().getActiveCount(), 64u);
    }
    // Proves that the pool really ran short. Without it the limits above would also pass if the
    // rounds never came near them.
    bool short_ = false;
    for (std::size_t i = 0; i < synth.getActiveVoiceCount(); ++i)
        short_ = short_ || obVoicesOfUnison(synth, i) < 4;
    EXPECT_TRUE(short_);
}

TEST(OBSynthEngine, ProcessorQueueVelocityZeroAndAllNotesControllers)
{
    SynthUnit unit(new OBSynth(nullptr, nullptr), ObTest::settings());
    OBSynth& synth = ObTest::synthOf(unit);
    unit.block(kBlock);
    // The third argument is the sample offset inside the next block. These calls enter through the
    // synth's own noteOn and noteOff, while the notes further down come in as MIDI.
    synth.noteOn(60, 100, 10, 1.0f);
    unit.block(kBlock);
    ASSERT_EQ(ObTest::held(synth), 1);
    synth.noteOff(60, 5);
    unit.block(kBlock);
    EXPECT_EQ(ObTest::held(synth), 0);
    // The note-off must move the envelope into its release, not cut the voice: the key no longer
    // holds it, but it still sounds.
    EXPECT_EQ(synth.getOBVoice(0).getEnvelope(0).getStage(), SegmentEnvelope::kRelease);
    // Lets that release run out, so the counts below start from no voices.
    unit.render(40 * kBlock);

    synth.setParameter(OBSynth::kPolyphony, 1.0f);
    unit.block(kBlock);
    // In MIDI, 120 is all sound off and 123 is all notes off. Both silence the synth here within
    // one block, with no release stage left playing.
    for (int controller : {120, 123}) {
        for (int k = 0; k < 4; ++k)
            unit.send(SynthMidi::noteOn(50 + k));
        unit.block(kBlock);
        ASSERT_EQ(ObTest::held(synth), 4);
        unit.send(SynthMidi::controller(controller, 0));
        unit.block(kBlock);
        EXPECT_EQ(ObTest::playing(synth), 0) << controller;
        // Stopped voices can still sit in the pool, marked finished, so the loop checks the flag
        // and does not expect an empty pool. The blocks after it clear them away before the next
        // controller is tried.
        VoicePool* pool = synth.getActiveManager();
        for (std::size_t i = 0; i < pool->getActiveCount(); ++i)
            EXPECT_TRUE(pool->getVoice(i)->finished);
        unit.render(4 * kBlock);
    }
    // A full bend over a range of 12 semitones is one octave up, which doubles the time step from
    // 1/48000 to 2/48000. Controller 121 resets the controllers and must bring the step back to
    // its unbent value.
    unit.send(SynthMidi::pitchBend(1.0f, 12, 12));
    unit.block(kBlock);
    EXPECT_NEAR(synth.getPitchTimeStep(), 2.0f / kRate, 1e-9f);
    unit.send(SynthMidi::controller(121, 0));
    unit.block(kBlock);
    EXPECT_NEAR(synth.getPitchTimeStep(), 1.0f / kRate, 1e-10f);
}

// A start is reported for a note that found room in the ring; a note dropped there must not report
// one, or its end would never come and the two totals would stay apart.
TEST(OBSynthEngine, AFullProcessorQueueKeepsGrantsAndEndsBalanced)
{
    SynthUnit unit(new OBSynth(nullptr, nullptr), ObTest::settings());
    OBSynth& synth = ObTest::synthOf(unit);
    synth.setParameter(OBSynth::kPolyphony, 1.0f);
    synth.setParameter(OBSynth::kEnv1Release, 0.0f);
    unit.block(kBlock);
    // All 200 notes arrive before a block can drain the ring. The keys run from 20 to 119 twice,
    // so each key is pressed two times but released once below, and that single release has to end
    // both.
    for (int k = 0; k < 200; ++k)
        synth.noteOn(20 + k % 100, 100, k % kBlock, 1.0f);
    EXPECT_LT(unit.log.started(), 200); // the ring keeps at most its size less one
    EXPECT_GE(unit.log.started(), Z5DaxSynthBase::kQueueSize - 1);
    // Empties the ring of note-ons before the note-offs go in.
    unit.block(kBlock);
    for (int k = 0; k < 100; ++k)
        synth.noteOff(20 + k, 0);
    unit.render(40 * kBlock);
    EXPECT_EQ(synth.getActiveVoiceCount(), 0u);
    // Every reported start has its end, including the notes that were stolen for the budget on the
    // way.
    EXPECT_EQ(unit.log.ended(), unit.log.started());
}

// ---- Parameter application ----

TEST(OBSynthParameters, VoiceBudgetAndLegato)
{
    struct Case {
        int polyphonyStep;
        int unisonStep;
        std::int64_t budget;
        bool legato;
    };
    // The budget is the polyphony divided by the voices of a note: step 8 is 32 voices, and unison
    // step 3 is four voices a note, which gives 8. Steps 0 and 1 both allow one note, but only
    // step 0 plays legato.
    const Case cases[] = {{8, 3, 8, false}, {0, 0, 1, true}, {1, 0, 1, false}, {4, 0, 4, false}, {8, 0, 32, false}};
    for (const Case& c : cases) {
        SynthUnit unit(new OBSynth(nullptr, nullptr), ObTest::settings());
        OBSynth& synth = ObTest::synthOf(unit);
        synth.setParameter(OBSynth::kPolyphony, ObTest::step(c.polyphonyStep, 8));
        synth.setParameter(OBSynth::kUnisonVoices, ObTest::step(c.unisonStep, 7));
        unit.block(kBlock);
        EXPECT_EQ(synth.getVoiceBudget(), c.budget) << c.polyphonyStep << " " << c.unisonStep;
        EXPECT_EQ(synth.isLegatoOn(), c.legato) << c.polyphonyStep;
        // With unison off, one key must take exactly one inner voice. The case with four voices a
        // note is left out because its count would differ.
        if (c.unisonStep == 0) {
            unit.send(SynthMidi::noteOn(60));
            unit.block(kBlock);
            EXPECT_EQ(synth.getVoicePool().getActiveCount(), 1u);
        }
    }
}

// When the budget drops, the synth has to choose what to stop. Voices under a held key rank above
// those kept alive by the pedal, which getLevel expresses and the voice suite checks.
TEST(OBSynthParameters, LoweringTheBudgetReleasesQuietKeyUpVoicesOnly)
{
    SynthUnit unit(new OBSynth(nullptr, nullptr), ObTest::settings());
    OBSynth& synth = ObTest::synthOf(unit);
    synth.setParameter(OBSynth::kPolyphony, 1.0f);
    unit.block(kBlock);
    unit.send(SynthMidi::controller(64, 127));
    // The four notes differ in velocity, 30, 50, 70 and 90, so the pedal-held voices are not all
    // equally loud.
    for (int k = 0; k < 4; ++k)
        unit.send(SynthMidi::noteOn(50 + k, 30 + 20 * k));
    unit.block(kBlock);
    for (int k = 0; k < 4; ++k)
        unit.send(SynthMidi::noteOff(50 + k)); // sounding on under the pedal, keys up
    for (int k = 0; k < 2; ++k)
        unit.send(SynthMidi::noteOn(70 + k)); // keys held
    unit.render(4 * kBlock);
    ASSERT_EQ(ObTest::playing(synth), 6);
    // Six voices play and step 3 allows three, so three must go.
    synth.setParameter(OBSynth::kPolyphony, ObTest::step(3, 8));
    unit.block(kBlock);
    EXPECT_EQ(ObTest::playing(synth), 3);
    VoicePool* pool = synth.getActiveManager();
    for (std::size_t i = 0; i < pool->getActiveCount(); ++i) {
        if (pool->getVoice(i)->held) {
            EXPECT_TRUE(pool->getVoice(i)->isPlaying());
        }
    }
    // Three steals, all among the four key-up voices: one of them still plays.
    int keyUpPlaying = 0;
    for (std::size_t i = 0; i < pool->getActiveCount(); ++i)
        if (!pool->getVoice(i)->held && pool->getVoice(i)->isPlaying())
            ++keyUpPlaying;
    EXPECT_EQ(keyUpPlaying, 1);
}

TEST(OBSynthParameters, DisplaySwitchesWheelScalingXModAndBendRanges)
{
    SynthUnit unit(new OBSynth(nullptr, nullptr), ObTest::settings());
    OBSynth& synth = ObTest::synthOf(unit);
    synth.setParameter(OBSynth::kGlideTimeMode, 1.0f);
    unit.block(kBlock);
    // The switch changes how the row is displayed: in this mode the ends read 0.03 and 2.60, and
    // the voice suite measures 2.6 s for the upper end.
    EXPECT_EQ(obShown(synth, OBSynth::kGlideTime, 0.0f), "0.03");
    EXPECT_EQ(obShown(synth, OBSynth::kGlideTime, 1.0f), "2.60");

    // The wheel is scaled into the span from minimum to maximum: at rest it gives 0.25 + 0 * (0.75
    // - 0.25) = 0.25, not zero.
    synth.setParameter(OBSynth::kModWheelParameter, 0.0f);
    synth.setParameter(OBSynth::kModWheelMin, 0.25f);
    synth.setParameter(OBSynth::kModWheelMax, 0.75f);
    unit.block(kBlock);
    EXPECT_FLOAT_EQ(synth.getScaledModWheel(), 0.25f);

    // All nine routes are opened fully, so that each depth read below depends on the global amount
    // alone.
    for (int k = 0; k < 9; ++k) {
        synth.setParameter(OBSynth::kXModSwitchFirst + k, 1.0f);
        synth.setParameter(OBSynth::kXModAmountFirst + k, 1.0f);
    }
    unit.block(kBlock);
    const float full = synth.getDepth(OBSynth::kFromCross, OBSynth::kToCutoff);
    EXPECT_FLOAT_EQ(full, 1.0f);
    // Halving the global amount halves the depths in the list, but both phase depths come out at
    // 0.25. Phase therefore follows a scaling of its own, and a change that treats all targets
    // alike would break it.
    synth.setParameter(OBSynth::kXModGlobalAmount, 0.5f);
    unit.block(kBlock);
    for (int d : {OBSynth::kToOsc1Level, OBSynth::kToOsc1Shape, OBSynth::kToOsc1PW, OBSynth::kToCutoff,
                  OBSynth::kToFilterMode, OBSynth::kToBandPass, OBSynth::kToOsc1Pitch})
        EXPECT_FLOAT_EQ(synth.getDepth(OBSynth::kFromCross, d), 0.5f) << d;
    EXPECT_FLOAT_EQ(synth.getDepth(OBSynth::kFromCross, OBSynth::kToOsc1Phase), 0.25f);
    EXPECT_FLOAT_EQ(synth.getDepth(OBSynth::kFromCross, OBSynth::kToOsc2Phase), 0.25f);

    // Outside a patch the bend ranges go nowhere; inside they set the patch's ranges.
    synth.setParameter(OBSynth::kPitchBendUpRange, 1.0f);
    unit.block(kBlock);
    SynthPatchDriver patch(ObTest::settings());
    ASSERT_NE(patch.insert("OBSynth"), nullptr);
    patch.prepare();
    patch.setParameter(0, OBSynth::kPitchBendUpRange, 1.0f);
    patch.block(kBlock);
    // The part's 1.0 arrives as 0.5 in the patch. The two rows are normalised over different
    // ranges, so the value is converted, not passed on as it stands.
    EXPECT_FLOAT_EQ(patch.patch.getParameter(Z5Patch::kBendRangeUp), 0.5f);
}

// At most one of the two note sources may be on. Turning one on writes 0 into the other's
// parameter row, so the stored value agrees with what the engine runs.
TEST(OBSynthParameters, ArpeggiatorAndSequencerSwitchEachOtherOff)
{
    SynthUnit unit(new OBSynth(nullptr, nullptr), ObTest::settings());
    OBSynth& synth = ObTest::synthOf(unit);
    synth.setParameter(OBSynth::kPolyphony, 1.0f);
    synth.setParameter(OBSynth::kStepSequencerOn, 1.0f);
    unit.block(kBlock);
    for (int k = 0; k < 3; ++k)
        unit.send(SynthMidi::noteOn(60 + k));
    unit.block(kBlock);
    // The sequencer is on but its playback was not started, so the keys sound directly. Switching
    // to the arpeggiator must end these voices and empty the held list, or the notes would hang:
    // the keys belong to another consumer from then on.
    ASSERT_EQ(ObTest::playing(synth), 3);
    synth.setParameter(OBSynth::kArpeggiatorOn, 1.0f);
    unit.block(kBlock);
    EXPECT_EQ(ObTest::playing(synth), 0);
    EXPECT_EQ(synth.getParameter(OBSynth::kStepSequencerOn), 0.0f);
    EXPECT_EQ(synth.getHeldNotes().size(), 0);
    synth.setParameter(OBSynth::kStepSequencerOn, 1.0f);
    unit.block(kBlock);
    EXPECT_EQ(synth.getParameter(OBSynth::kArpeggiatorOn), 0.0f);
    EXPECT_FALSE(synth.getArp().enabled);
}

TEST(OBSynthParameters, NotePriorityLowestReachesTheHeldNoteList)
{
    SynthUnit unit(new OBSynth(nullptr, nullptr), ObTest::settings());
    OBSynth& synth = ObTest::synthOf(unit);
    // With calibration spread and drift at their smallest, the frequencies can be compared within
    // 0.1 Hz.
    ObTest::quiet(synth);
    synth.setParameter(OBSynth::kNotePriority, ObTest::step(2, 3));
    unit.block(kBlock);
    EXPECT_EQ(synth.getHeldNotes().getMode(), NotePriorityList::kLowest);
    // Key 50 is both the last and the lowest, so the first check cannot tell the two priorities
    // apart. After its release, last-note priority would choose 70 and lowest chooses 60.
    for (int key : {60, 70, 50})
        unit.send(SynthMidi::noteOn(key));
    unit.block(kBlock);
    // Asks for voice 0 afresh on each call, so the second check does not rely on a reference kept
    // across blocks.
    const auto frequency = [&] { return synth.getOBVoice(0).getBaseFrequency(); };
    EXPECT_NEAR(frequency(), ObTest::keyHz(50), 0.1);
    unit.send(SynthMidi::noteOff(50));
    unit.block(kBlock);
    EXPECT_NEAR(frequency(), ObTest::keyHz(60), 0.1); // the lowest held key, not the last one
}

// Two units differ in this one row and run the same blocks. The phases must match exactly, while
// the row still keeps the 1.0 that was written.
TEST(OBSynthParameters, LfoRetriggerIsStoredAndChangesNothing)
{
    SynthUnit a(new OBSynth(nullptr, nullptr), ObTest::settings());
    SynthUnit b(new OBSynth(nullptr, nullptr), ObTest::settings());
    b.module().setParameter(OBSynth::kGlobalLfoRetrigger, 1.0f);
    for (SynthUnit* u : {&a, &b}) {
        u->module().setParameter(OBSynth::kGlobalLfoSpeed, 0.6f);
        u->render(6 * kBlock);
    }
    EXPECT_EQ(ObTest::synthOf(a).getGlobalLfoPhase(), ObTest::synthOf(b).getGlobalLfoPhase());
    EXPECT_EQ(b.module().getParameter(OBSynth::kGlobalLfoRetrigger), 1.0f);
}

// ---- Output stage ----

TEST(OBSynthOutput, DecimatorDcBlockerAndInPlaceOrAdded)
{
    // Two equal input samples go in for each output sample. Twenty calls fill the filter's
    // history, and then a constant of 1 must come out as 1: the decimator may not change the
    // level.
    OBSynth::HalfBand half;
    Vudarar::Dsp::Float4 y{};
    for (int i = 0; i < 20; ++i)
        y = half.process(Vudarar::Dsp::splat(1.0f), Vudarar::Dsp::splat(1.0f));
    EXPECT_NEAR(y[0], 1.0f, 1e-6f);

    for (int oversampling = 0; oversampling < 3; ++oversampling) {
        vqStreamInfo info;
        SynthStream::fill(info, ObTest::settings());
        OBSynth synth(nullptr, &info);
        // Steps 0, 1 and 2 are factors 1, 2 and 4. The factor is set before prepare, so the synth
        // starts with it.
        synth.setParameter(OBSynth::kOversampling, ObTest::step(oversampling, 2));
        synth.prepare(&info);
        std::vector<float> left(kBlock, 1.0f), right(kBlock, 1.0f);
        float* out[2] = {left.data(), right.data()};
        // Input and output are the same buffers, so the ones have to be written again before each
        // call. A hundred blocks are about 1.07 s, time enough for the DC blocker to settle.
        for (int b = 0; b < 100; ++b) {
            std::fill(left.begin(), left.end(), 1.0f);
            std::fill(right.begin(), right.end(), 1.0f);
            synth.process(out, out, kBlock, nullptr, 0);
        }
        if (oversampling == 0) {
            // In place: the constant has decayed through the DC blocker.
            EXPECT_LT(std::fabs(left.back()), 1e-3f);
        } else {
            // Added: the silent voices' decimated sum adds nothing to what was there.
            EXPECT_FLOAT_EQ(left.back(), 1.0f) << oversampling;
        }
    }
}

TEST(OBSynthOutput, PanPatternsAndGlobalLfoShapes)
{
    SynthUnit unit(new OBSynth(nullptr, nullptr), ObTest::settings());
    OBSynth& synth = ObTest::synthOf(unit);
    synth.setParameter(OBSynth::kPanSpreadMode, ObTest::step(2, 3));
    unit.block(kBlock);
    const float expected[] = {-1.0f, 0.0f, 1.0f, 0.0f, -1.0f, 0.0f};
    // Each call advances the pattern, so the order of the calls is what is tested. It swings -1,
    // 0, 1, 0 and repeats after four notes; a pattern that wrapped from 1 straight to -1 would
    // fail at the fourth.
    for (float e : expected)
        EXPECT_EQ(synth.nextPanSpreadPosition(), e);

    synth.setParameter(OBSynth::kGlobalLfoShape, ObTest::step(7, 7));
    synth.setParameter(OBSynth::kGlobalLfoDirection, 0.0f); // "Up"
    // Step 36 of 48 is 0.75.
    synth.setParameter(OBSynth::kGlobalLfoStepFirst + 1, ObTest::step(36, 48));
    unit.block(kBlock);
    // 2 steps: 0 semitones then +12 (0.5 and 0.75 of the range), half a cycle each.
    const float increment = synth.getGlobalLfo().increment;
    ASSERT_GT(increment, 0.0f);
    // The phase covers a span of 2 in one cycle, from -1 to 1, hence 2 / increment samples.
    const int cycle = static_cast<int>(2.0f / increment);
    std::vector<float> out;
    for (int i = 0; i < 2 * cycle + 2; ++i)
        out.push_back(synth.nextGlobalLfoSample());
    // Two cycles of two steps contain four edges. The LFO has already moved during the block
    // above, so the run starts somewhere inside a cycle and one edge may fall outside it. More
    // than four would mean smoothing or extra steps.
    int changes = 0;
    for (std::size_t i = 1; i < out.size(); ++i)
        if (out[i] != out[i - 1])
            ++changes;
    EXPECT_GE(changes, 3);
    EXPECT_LE(changes, 4);
    for (float v : out)
        EXPECT_TRUE(v == 0.5f || v == 0.75f) << v;

    VoiceLfo square;
    square.setShape(VoiceLfo::kSquare);
    // The square is unipolar: 0 in the first half of the phase and 1 in the second, never -1.
    EXPECT_EQ(square.shapeValue(-0.25f), 0.0f);
    EXPECT_EQ(square.shapeValue(0.25f), 1.0f);
}
