/*
 * Runs one pad player through note filtering, remapping, learning, triggering and lookup by note.
 * The fixture holds a started pad and records what the host's note-on event delivers. Results are
 * read in four places: the bytes left in an offered event, the three zmod outputs, the pad's own
 * event schedule, and the host event that fires at a UI drain. Parameters reach the pad's voice on
 * a control tick, so tests that depend on the voice go through setAndTick rather than setParameter
 * alone. Several tests run the same steps on a second thread to show that nothing is allocated
 * there and that notices wait for the drain.
 */
#include "engine/modules/midiplayers/MidiPadPlayer.h"

#include "engine/host/PluginEvents.h"
#include "tests/engine/modules/midiplayers/PlayerRig.h"
#include "tests/support/CountingAllocator.h"

#include <gtest/gtest.h>

#include <string>
#include <tuple>
#include <vector>

using namespace Felu::Test;
using Vor::MidiPadPlayer;

namespace {

using SentNote = std::tuple<int, int, int, bool>;

class PadPlayer : public ::testing::Test {
protected:
    PadPlayer()
    {
        pad = rig.make<MidiPadPlayer>("pad");
        // The callback captures this and writes to sent, so both must outlive the subscription
        // held in sentId.
        sentId = rig.events().sendNoteOn.addCallback([this](unsigned char note, unsigned char velocity,
                                                             unsigned char channel, bool automate) {
            sent.emplace_back(note, velocity, channel, automate);
        });
    }

    float zmod(int output) const { return pad->getZmodValue(output); }
    // The events queued in the pad's schedule, oldest first (taken out).
    std::vector<std::tuple<int, int, int>> takeScheduled()
    {
        std::vector<std::tuple<int, int, int>> out;
        // peekEvent points head at the oldest queued event without removing it, so the bytes are
        // copied out before popEvent lets go of it.
        VstMidiEvent* head = nullptr;
        while (pad->peekEvent(head)) {
            // midiData holds plain chars; without the cast a status of 0x90 would read as -112
            // where char is signed.
            out.emplace_back(static_cast<std::uint8_t>(head->midiData[0]), static_cast<std::uint8_t>(head->midiData[1]),
                             static_cast<std::uint8_t>(head->midiData[2]));
            pad->popEvent();
        }
        return out;
    }

    PlayerRig rig;
    ModuleHandle<MidiPadPlayer> pad;
    std::vector<SentNote> sent;
    // Declared last and so destroyed first: the subscription goes before the vector its callback
    // fills and before the rig that owns the event.
    picoevents::ScopedCallbackID sentId;
};

} // namespace

TEST_F(PadPlayer, QuantisesNotesAndModeBeforeStoringThem)
{
    // 0.3 * 127 is 38.1, which rounds to note 38; the stored value is then 38/127, not the 0.3
    // that was passed in.
    pad->setParameter(MidiPadPlayer::kNoteParameter, 0.3f);
    EXPECT_FLOAT_EQ(pad->getParameter(MidiPadPlayer::kNoteParameter), 38.0f / 127.0f);
    pad->setParameter(MidiPadPlayer::kOutputNoteParameter, 0.3f);
    EXPECT_FLOAT_EQ(pad->getParameter(MidiPadPlayer::kOutputNoteParameter), 38.0f / 127.0f);
    // Three modes sit at 0, 0.5 and 1: 0.3 * 2 is 0.6, which rounds to step 1 and is stored as
    // 0.5.
    pad->setParameter(MidiPadPlayer::kModeParameter, 0.3f);
    EXPECT_FLOAT_EQ(pad->getParameter(MidiPadPlayer::kModeParameter), 0.5f);
    EXPECT_EQ(pad->getParameterDisplay(MidiPadPlayer::kModeParameter, 1.0f), "Downstream");
    EXPECT_EQ(pad->getParameterDisplay(MidiPadPlayer::kTriggerParameter, 100.0f / 127.0f), "100");
    EXPECT_EQ(pad->getNumParameters(), 13);
    EXPECT_EQ(pad->getZmodName(MidiPadPlayer::kAftertouchOutput), "Aftertouch");
}

TEST_F(PadPlayer, FollowsItsNoteFiltersOthersAndRemaps)
{
    // The pad still has its starting note, 64. With the filter on, a note-on for 60 is consumed,
    // but the note-off and pressure for 60 pass, and that foreign pressure must not move the
    // Aftertouch output.
    setAndTick(*pad, MidiPadPlayer::kFilterEnabledParameter, 1.0f);
    EXPECT_FALSE(offer(*pad, 0x90, 60, 100).passed);
    EXPECT_TRUE(offer(*pad, 0x80, 60, 0).passed);
    EXPECT_TRUE(offer(*pad, 0xA0, 60, 50).passed);
    EXPECT_EQ(zmod(MidiPadPlayer::kAftertouchOutput), 0.0f);

    setAndTick(*pad, MidiPadPlayer::kRemapEnabledParameter, 1.0f);
    setAndTick(*pad, MidiPadPlayer::kOutputNoteParameter, 48.0f / 127.0f);
    const Offered on = offer(*pad, 0x90, 64, 100);
    EXPECT_TRUE(on.passed);
    EXPECT_EQ(on.data1, 48);
    EXPECT_EQ(zmod(MidiPadPlayer::kHoldOutput), 1.0f);
    EXPECT_EQ(zmod(MidiPadPlayer::kToggleOutput), 1.0f);
    // Pressure is scaled by 127, so 127 gives exactly 1.0, and its note number is remapped like
    // the note-on's.
    const Offered pressure = offer(*pad, 0xA0, 64, 127);
    EXPECT_EQ(pressure.data1, 48);
    EXPECT_EQ(zmod(MidiPadPlayer::kAftertouchOutput), 1.0f);
    // The note-off has to carry the remapped 48 too; left at 64 it would not match the note that
    // was started downstream. It closes Hold but leaves Toggle as it was.
    const Offered off = offer(*pad, 0x80, 64, 0);
    EXPECT_TRUE(off.passed);
    EXPECT_EQ(off.data1, 48);
    EXPECT_EQ(zmod(MidiPadPlayer::kHoldOutput), 0.0f);

    {
        CountingAllocator::Scope scope;
        // The count is even on purpose of the checks below: Toggle was 1 after the first note-on,
        // and 64 more flips bring it back to 1.
        for (int i = 0; i < 64; ++i) {
            offer(*pad, 0x90, 64, 100);
            offer(*pad, 0xA0, 64, static_cast<std::uint8_t>(i));
            offer(*pad, 0x80, 64, 0);
        }
        EXPECT_EQ(scope.allocations(), 0u) << "pad outputs follow the MIDI without allocating";
    }

    // A second note-on flips Toggle back; a velocity-0 note-on counts as a note-on.
    offer(*pad, 0x90, 64, 100);
    EXPECT_EQ(zmod(MidiPadPlayer::kToggleOutput), 0.0f);
    offer(*pad, 0x90, 64, 0);
    EXPECT_EQ(zmod(MidiPadPlayer::kToggleOutput), 1.0f);
    EXPECT_EQ(zmod(MidiPadPlayer::kHoldOutput), 1.0f);
}

TEST_F(PadPlayer, LearnsItsNoteUntilSwitchedOffAndItsOutputNoteOnce)
{
    std::vector<std::string> learned;
    // Declared after learned, so the subscription is gone before the vector its callback writes
    // to.
    const auto id = rig.events().padLearned.addCallback([&](const std::string& uid) { learned.push_back(uid); });
    setAndTick(*pad, MidiPadPlayer::kLearnParameter, 1.0f);
    // The learned note-on passes with its number unchanged and only sets the Note parameter. Hold
    // and Toggle stay at 0, and Learn stays on, so the next note-on is learned as well.
    const Offered result = offer(*pad, 0x90, 70, 100);
    EXPECT_TRUE(result.passed);
    EXPECT_EQ(result.data1, 70);
    EXPECT_FLOAT_EQ(pad->getParameter(MidiPadPlayer::kNoteParameter), 70.0f / 127.0f);
    EXPECT_EQ(learned, std::vector<std::string> { "pad" });
    EXPECT_EQ(zmod(MidiPadPlayer::kHoldOutput), 0.0f);
    EXPECT_EQ(zmod(MidiPadPlayer::kToggleOutput), 0.0f);
    EXPECT_EQ(pad->getParameter(MidiPadPlayer::kLearnParameter), 1.0f);

    // From the audio thread the notice waits for the UI drain.
    pad->processControlRate();
    std::size_t allocations = 0;
    onAudioThread([&] {
        CountingAllocator::Scope scope;
        offer(*pad, 0x90, 72, 100);
        allocations = scope.allocations();
    });
    EXPECT_EQ(allocations, 0u);
    // Note 72 has been learned, but the count stays at 1 until the drain delivers the second
    // notice. On the UI thread above, the first notice arrived without a drain.
    EXPECT_EQ(learned.size(), 1u);
    rig.drainUi();
    EXPECT_EQ(learned.size(), 2u);

    // The state is saved while Learn is on, yet loading it switches Learn off, so a reloaded pad
    // does not capture the next note played.
    picojson::value state;
    pad->getProgramState(state, false);
    ASSERT_TRUE(pad->setProgramStateFromJson(state, false));
    EXPECT_EQ(pad->getParameter(MidiPadPlayer::kLearnParameter), 0.0f);
    setAndTick(*pad, MidiPadPlayer::kLearnParameter, 1.0f);
    // Restarting the voices with these arguments is the second way Learn gets switched off.
    pad->restartVoices(false, true);
    EXPECT_EQ(pad->getParameter(MidiPadPlayer::kLearnParameter), 0.0f);

    pad->processControlRate();
    setAndTick(*pad, MidiPadPlayer::kRemapLearnParameter, 1.0f);
    // Output-note learning takes note 50 although the pad's own note is now 72. Unlike Learn it is
    // one-shot: the parameter falls back to 0 after a single note.
    EXPECT_EQ(offer(*pad, 0x90, 50, 100).data1, 50);
    EXPECT_FLOAT_EQ(pad->getParameter(MidiPadPlayer::kOutputNoteParameter), 50.0f / 127.0f);
    EXPECT_EQ(pad->getParameter(MidiPadPlayer::kRemapLearnParameter), 0.0f);
}

TEST_F(PadPlayer, ADownstreamTriggerQueuesOneNoteOnPerAppliedValue)
{
    // Mode 1.0 is "Downstream": triggers go into the pad's own schedule instead of the host's
    // note-on event.
    setAndTick(*pad, MidiPadPlayer::kModeParameter, 1.0f);
    std::size_t allocations = 0;
    onAudioThread([&] {
        CountingAllocator::Scope scope;
        // The first tick applies a new value and queues a note. The bare tick and the repeat of
        // the same value change nothing, so the schedule holds one event, with velocity 100 on the
        // pad's note 64.
        setAndTick(*pad, MidiPadPlayer::kTriggerParameter, 100.0f / 127.0f);
        pad->processControlRate();
        setAndTick(*pad, MidiPadPlayer::kTriggerParameter, 100.0f / 127.0f);
        allocations = scope.allocations();
    });
    EXPECT_EQ(allocations, 0u);
    using Event = std::tuple<int, int, int>;
    EXPECT_EQ(takeScheduled(), (std::vector<Event> { { 0x90, 64, 100 } }));
    // Going back to 0 counts as a new value too and queues a note-on with velocity 0, not a 0x80
    // note-off.
    setAndTick(*pad, MidiPadPlayer::kTriggerParameter, 0.0f);
    EXPECT_EQ(takeScheduled(), (std::vector<Event> { { 0x90, 64, 0 } }));
    EXPECT_TRUE(sent.empty());
}

TEST_F(PadPlayer, TopTriggersFireTheFrameworkNoteEventAtTheNextUiDrain)
{
    struct Case {
        float mode;
        bool automate;
        bool fromAudioThread;
    };
    // Modes 0 and 0.5 differ in the automate flag they send. The third case repeats mode 0 from
    // the UI thread, where the note must wait for the drain just the same.
    for (const Case& c : { Case { 0.0f, true, true }, Case { 0.5f, false, true }, Case { 0.0f, true, false } }) {
        sent.clear();
        // Trigger returns to 0 so that 90/127 is a change in each case. That reset can itself post
        // a note under the previous mode, so it is drained and discarded before the new mode is
        // set.
        setAndTick(*pad, MidiPadPlayer::kTriggerParameter, 0.0f);
        rig.drainUi();
        sent.clear();
        setAndTick(*pad, MidiPadPlayer::kModeParameter, c.mode);
        std::size_t allocations = 0;
        const auto trigger = [&] {
            CountingAllocator::Scope scope;
            setAndTick(*pad, MidiPadPlayer::kTriggerParameter, 90.0f / 127.0f);
            allocations = scope.allocations();
        };
        if (c.fromAudioThread)
            onAudioThread(trigger);
        else
            trigger();
        EXPECT_EQ(allocations, 0u);
        EXPECT_TRUE(sent.empty()) << c.mode;
        rig.drainUi();
        EXPECT_EQ(sent, (std::vector<SentNote> { { 64, 90, 255, c.automate } })) << c.mode;
        // The two top modes leave the pad's own schedule empty; the note goes out through the host
        // event alone.
        EXPECT_TRUE(takeScheduled().empty());
    }
}

// A host sets the rate again when it prepares to play; the pad's voice then hears every value
// it holds once more, which is no new "Trigger": a "Top" pad used to post a note-on of velocity 0
// that the UI thread delivered whenever it got to it, releasing the remapped note mid-render.
TEST_F(PadPlayer, ANewSampleRatePlaysNoTrigger)
{
    using Event = std::tuple<int, int, int>;
    // Six combinations: three modes, each with the trigger resting at 0 and at velocity 90.
    for (const float mode : { 0.0f, 0.5f, 1.0f }) {
        for (const float trigger : { 0.0f, 90.0f / 127.0f }) {
            setAndTick(*pad, MidiPadPlayer::kModeParameter, mode);
            setAndTick(*pad, MidiPadPlayer::kTriggerParameter, trigger);
            // Setting mode and trigger may queue notes of its own, so both routes are emptied
            // first; what shows up afterwards can come only from the rate change.
            rig.drainUi();
            takeScheduled();
            sent.clear();
            onAudioThread([&] { pad->setSampleRate(44100.0f); });
            // A top-mode note would become visible only at a drain, so without this one the check
            // on sent would pass even if a note had been posted.
            rig.drainUi();
            EXPECT_TRUE(sent.empty()) << "mode " << mode << ", trigger " << trigger;
            EXPECT_EQ(takeScheduled(), std::vector<Event> {}) << "mode " << mode << ", trigger " << trigger;
        }
    }
}

TEST_F(PadPlayer, AQueuedTopNoteOfAPadThatIsGoneDoesNothing)
{
    setAndTick(*pad, MidiPadPlayer::kModeParameter, 0.5f);
    setAndTick(*pad, MidiPadPlayer::kTriggerParameter, 1.0f);
    // The note is still waiting in the UI queue when the pad is destroyed. The drain must then
    // neither reach into the dead pad nor fire the event.
    pad.reset();
    rig.drainUi();
    EXPECT_TRUE(sent.empty());
}

TEST_F(PadPlayer, ZmodValuesAndTriggerNoteForScripts)
{
    // Values written from outside are clamped, so 3.0 is stored as 1.0.
    pad->setZmodValue(MidiPadPlayer::kToggleOutput, 3.0f);
    EXPECT_EQ(zmod(MidiPadPlayer::kToggleOutput), 1.0f);
    // Indexes outside the outputs are ignored on write and read as 0; the checks on Hold and
    // Aftertouch show that no neighbouring output was hit.
    pad->setZmodValue(5, 0.5f);
    pad->setZmodValue(-1, 0.5f);
    EXPECT_EQ(pad->getZmodValue(5), 0.0f);
    EXPECT_EQ(pad->getZmodValue(-1), 0.0f);
    EXPECT_EQ(zmod(MidiPadPlayer::kHoldOutput), 0.0f);
    EXPECT_EQ(zmod(MidiPadPlayer::kAftertouchOutput), 0.0f);

    // The trigger note and the Note parameter are one value in two forms: 60 reads as 60/127, and
    // 127 as exactly 1.0.
    pad->setTriggerNote(60);
    EXPECT_EQ(pad->getTriggerNote(), 60);
    EXPECT_FLOAT_EQ(pad->getParameter(MidiPadPlayer::kNoteParameter), 60.0f / 127.0f);
    pad->setTriggerNote(127);
    EXPECT_EQ(pad->getParameter(MidiPadPlayer::kNoteParameter), 1.0f);
}

TEST_F(PadPlayer, TheLastPadAskedOnANoteAnswersFindPadByNote)
{
    // Both "pad" and "second" sit on the starting note 64. Each pad that matches writes its uid
    // into the same string, so the one asked last wins.
    ModuleHandle<MidiPadPlayer> second = rig.make<MidiPadPlayer>("second");
    ModuleHandle<MidiPadPlayer> other = rig.make<MidiPadPlayer>("other");
    // No control tick follows: the lookup goes by the parameter itself, not by what the voice has
    // been told.
    other->setParameter(MidiPadPlayer::kNoteParameter, 40.0f / 127.0f);
    std::string answer;
    rig.events().findPadByNote.fire(64, answer);
    EXPECT_EQ(answer, "second");
    // "other" was asked after "second" and left the answer alone, so a pad that does not match
    // never clears it. The string has to be emptied between queries or an old answer would remain.
    answer.clear();
    rig.events().findPadByNote.fire(40, answer);
    EXPECT_EQ(answer, "other");
    answer.clear();
    rig.events().findPadByNote.fire(41, answer);
    EXPECT_EQ(answer, "");
}
