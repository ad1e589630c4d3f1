/*
 * Follows MIDI messages and controllers through a patch to its parts and assignments. Raw bytes
 * enter through handleMidi, where the tests check channel, bus and key filtering, the decoding
 * into events, and the routing by solo, mute and part kind; the test parts record the last event
 * and count the calls. Controllers can also enter directly, and then drive learning, assignment
 * chains and source names. Solo changes are checked after an audio block, so those tests run one
 * between the change and the check.
 */
#include "dsp/host/Z5Patch.h"

#include "dsp/host/Z5VoiceManager.h"

#include "tests/support/Z5PatchTestModules.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

using namespace Felu::Test;
using Ysk::Z5M::vqStreamInfo;
using Ysk::Z5M::Z5Assignment;
using Ysk::Z5M::Z5MidiEvent;
using Ysk::Z5M::Z5Patch;
using Ysk::Z5M::Z5VoiceManager;
namespace Code = Ysk::Z5M::MidiEventCode;
namespace SourceKind = Ysk::Z5M::SourceKind;
namespace Mode = Ysk::Z5M::AssignmentMode;

namespace {

class Z5PatchMidiTest : public ::testing::Test {
protected:
    Z5PatchMidiTest() : voices(256, 16), patch(nullptr, &info, nullptr, &voices, nullptr)
    {
        registerPatchTestModules();
    }

    // Parts are appended, so the order of the add calls gives the part indices that the tests use,
    // starting at 0.
    PatchTestModule* add(const char* type, const char* name = nullptr)
    {
        const std::string text = partText(type, name);
        const int index = patch.getNumParts();
        if (!patch.insertPart(index, text.c_str(), static_cast<int>(text.size()), true))
            return nullptr;
        return dynamic_cast<PatchTestModule*>(patch.getPartModule(index));
    }

    bool send(std::uint8_t status, std::uint8_t data1, std::uint8_t data2)
    {
        const std::uint8_t message[] = {status, data1, data2};
        return patch.handleMidi(message);
    }

    // Runs one 64-frame block with null channel buffers, for tests that need process to have run
    // but look at no audio.
    void runBlock()
    {
        std::uint64_t flags = 0;
        patch.process(nullptr, nullptr, 64, &flags, 0);
    }

    // The patch is built from pointers to info and voices, so it is declared after them: it is
    // constructed last and destroyed first.
    vqStreamInfo info;
    Z5VoiceManager voices;
    Z5Patch patch;
};

TEST_F(Z5PatchMidiTest, AFramedMessageCarriesItsFrameOffset)
{
    PatchTestModule* synth = add(PatchTestType::kSynth);
    // The last two bytes hold the frame offset in 7-bit halves, high half first: 1 * 128 + 5 =
    // 133.
    const std::uint8_t framed[] = {'p', 0x90, 60, 100, 1, 5};
    EXPECT_TRUE(patch.handleMidi(framed));
    EXPECT_EQ(synth->lastEvent.code, Code::kNoteOn);
    EXPECT_EQ(synth->lastEvent.data1, 60);
    EXPECT_EQ(synth->lastEvent.data2, 100);
    EXPECT_EQ(synth->lastEvent.frame, 133);
    send(0x90, 61, 100);
    // A plain message reports frame 0, so the offset of the framed message before it does not
    // linger.
    EXPECT_EQ(synth->lastEvent.frame, 0);
}

TEST_F(Z5PatchMidiTest, TheChannelFilterRejectsOtherChannelsAndPassesSystemMessages)
{
    PatchTestModule* synth = add(PatchTestType::kSynth);
    // Channels count from 1 here while the status byte counts from 0, so channel 3 matches 0x92
    // and 0x90 is turned away.
    patch.setMidiChannel(3);
    EXPECT_TRUE(send(0x92, 60, 100));
    EXPECT_EQ(synth->midiCalls, 1);
    EXPECT_FALSE(send(0x90, 60, 100));
    EXPECT_EQ(synth->midiCalls, 1);
    EXPECT_TRUE(send(0xF8, 0, 0));
    // The two are the accepted note and the 0xF8 message; the rejected note is not counted.
    EXPECT_EQ(patch.getMidiEventCount(), 2u);

    const std::uint8_t note[] = {0x92, 60, 0};
    // The channel matches, so only the bus number can be the reason for the refusal.
    EXPECT_FALSE(patch.handleMidiOnBus(note, 1));
    EXPECT_TRUE(patch.handleMidiOnBus(note, 0));
}

TEST_F(Z5PatchMidiTest, NotesOutsideTheKeyRangeAreDroppedAndInsidePlayAtTheRangesGain)
{
    PatchTestModule* synth = add(PatchTestType::kSynth);
    patch.getKeyRange().setLowKey(60);
    patch.getKeyRange().setHighKey(72);
    patch.getKeyRange().setFadeInWidth(0);
    patch.getKeyRange().setFadeOutWidth(0);
    // Key 60 transposed by -12 would be 48, below the range, yet it must still play: the range is
    // tested on the incoming key, and the transposition travels separately in the event word.
    patch.setNoteTranspose(-12);
    send(0x90, 59, 100);
    EXPECT_EQ(synth->midiCalls, 0);
    send(0x90, 60, 100);
    ASSERT_EQ(synth->midiCalls, 1);
    EXPECT_EQ(synth->lastEvent.gain, 1.0f);
    EXPECT_EQ(synth->lastEvent.word.transposition, -12);
    // By MIDI convention a note-on with velocity 0 is a note-off, and it must arrive at the part
    // as one.
    send(0x90, 60, 0);
    EXPECT_EQ(synth->lastEvent.code, Code::kNoteOff);
}

TEST_F(Z5PatchMidiTest, BendBytesReachBothEndsExactly)
{
    PatchTestModule* synth = add(PatchTestType::kSynth);
    patch.setFineTranspose(0.25f);
    struct Case {
        std::uint8_t low;
        std::uint8_t high;
        float bend;
    };
    // The 14-bit value is high * 128 + low, with its centre at 8192. High 127 with low 0 gives
    // 16256, which is 8064 above centre and already has to be exactly 1; 127 with 127 lies beyond
    // that and is held at 1. High 96 gives 12288, so 4096 / 8064.
    const Case cases[] = {{0, 127, 1.0f}, {0, 64, 0.0f}, {0, 0, -1.0f}, {127, 127, 1.0f}, {0, 96, 4096.0f / 8064.0f}};
    for (const Case& c : cases) {
        send(0xE0, c.low, c.high);
        EXPECT_EQ(patch.getLastBend(), c.bend) << int(c.low) << " " << int(c.high);
        EXPECT_EQ(synth->lastEvent.code, Code::kPitchBend);
        EXPECT_EQ(synth->lastEvent.word.value, c.bend);
        EXPECT_EQ(synth->lastEvent.fineTranspose, 0.25f);
        EXPECT_EQ(synth->lastEvent.data1, 2) << "bend range up";
    }
}

TEST_F(Z5PatchMidiTest, MemberChannelsOfAZoneCarryPerNoteExpression)
{
    PatchTestModule* synth = add(PatchTestType::kSynth);
    // The zone has channel 0 as its master and channels 1 to 3 as members, counted from 0, so
    // channel 4 lies outside it.
    patch.setMpeZone(false, 3);
    EXPECT_TRUE(patch.isMpeMasterChannel(0));
    EXPECT_TRUE(patch.isMpeMemberChannel(3));
    EXPECT_FALSE(patch.isMpeZoneChannel(4));

    send(0x92, 64, 100);
    // Channel 2 is a member holding note 64, so its channel pressure becomes an expression of that
    // note, with 90 / 127 as the value.
    send(0xD2, 90, 0);
    EXPECT_EQ(synth->lastEvent.code, Code::kNoteExpression);
    EXPECT_EQ(synth->lastEvent.data1, 0) << "pressure";
    EXPECT_EQ(synth->lastEvent.data2, 64);
    EXPECT_FLOAT_EQ(synth->lastEvent.word.value, 90.0f / 127.0f);

    // Channel 5 is outside the zone, so the same message stays an ordinary channel pressure.
    send(0xD5, 90, 0);
    EXPECT_EQ(synth->lastEvent.code, Code::kChannelPressure);

    send(0xE0, 0, 127);
    EXPECT_EQ(synth->lastEvent.code, Code::kPitchBend) << "the master channel bends globally";

    // On a member channel the bend goes to the held note: data1 names the key, gain carries the
    // bend of 1.0, and the range is 48.
    send(0xE2, 0, 127);
    EXPECT_EQ(synth->lastEvent.code, Code::kNotePitchBend);
    EXPECT_EQ(synth->lastEvent.data1, 64);
    EXPECT_EQ(synth->lastEvent.gain, 1.0f);
    EXPECT_EQ(synth->lastEvent.rangeUp, 48);

    send(0x91, 67, 100);
    send(0xB1, 74, 127);
    EXPECT_EQ(synth->lastEvent.code, Code::kNoteExpression);
    EXPECT_EQ(synth->lastEvent.data1, 1) << "timbre";
    EXPECT_EQ(synth->lastEvent.data2, 67);
    EXPECT_FLOAT_EQ(synth->lastEvent.word.value, 1.0f);

    // The note-off is the one extra call. The controller 74 message that follows finds no held
    // note on channel 1 and reaches nobody.
    const int before = synth->midiCalls;
    send(0x81, 67, 0);
    send(0xB1, 74, 20);
    EXPECT_EQ(synth->midiCalls, before + 1) << "no held note, no timbre";
}

TEST_F(Z5PatchMidiTest, SoloLetsNoteOnsReachOnlySoloedPartsButNoteOffsEveryUnmutedPart)
{
    PatchTestModule* soloed = add(PatchTestType::kSynth);
    PatchTestModule* other = add(PatchTestType::kGain);
    PatchTestModule* third = add(PatchTestType::kSynth);
    patch.setPartParameter(0, Z5Assignment::kSoloIndex, 1.0f);
    runBlock();
    ASSERT_TRUE(patch.isSoloActive());
    send(0x90, 60, 100);
    EXPECT_EQ(soloed->midiCalls, 1);
    EXPECT_EQ(third->midiCalls, 0);
    EXPECT_EQ(other->midiCalls, 0) << "effects receive no MIDI";
    // The third part never got this note-on but still gets the note-off, so a note started before
    // the solo can end.
    send(0x80, 60, 0);
    EXPECT_EQ(soloed->midiCalls, 2);
    EXPECT_EQ(third->midiCalls, 1);

    patch.setPartParameter(0, Z5Assignment::kSoloIndex, 0.0f);
    runBlock();
    EXPECT_FALSE(patch.isSoloActive());
}

TEST_F(Z5PatchMidiTest, AMutedMidiPartsChildrenGetNotesDirectly)
{
    PatchTestModule* midi = add(PatchTestType::kMidi);
    // The synth comes after the MIDI part and is its child: it receives the note through that
    // part, not from the patch as well, so it counts one call.
    PatchTestModule* child = add(PatchTestType::kSynth);
    runBlock();
    send(0x90, 60, 100);
    EXPECT_EQ(midi->midiCalls, 1);
    EXPECT_EQ(child->midiCalls, 1) << "the MIDI part forwards";

    // No block runs between the mute and the next notes, so the new routing must already hold. The
    // child then gets the note-on and the note-off itself, 1 + 2 = 3 calls, and the MIDI part
    // stays at 1.
    patch.setPartParameter(0, Z5Assignment::kMuteIndex, 1.0f);
    send(0x90, 62, 100);
    send(0x80, 62, 0);
    EXPECT_EQ(midi->midiCalls, 1);
    EXPECT_EQ(child->midiCalls, 3);
    EXPECT_EQ(child->lastEvent.code, Code::kNoteOff);
}

TEST_F(Z5PatchMidiTest, LearnReplaceAndUniqueLeaveOnlyTheLearnedAssignment)
{
    add(PatchTestType::kGain, "a");
    add(PatchTestType::kGain, "b");
    patch.addAssignment(SourceKind::kController, 20, 0, 0, Mode::kDirect, nullptr, 0, 1);
    patch.addAssignment(SourceKind::kController, 20, 1, 0, Mode::kDirect, nullptr, 0, 1);
    patch.addAssignment(SourceKind::kController, 21, 1, 2, Mode::kDirect, nullptr, 0, 1);
    patch.addAssignment(SourceKind::kController, 22, 1, 2, Mode::kDirect, nullptr, 0, 1);

    // Learns part 1, parameter 2, with replace on and unique off. Controller 20 loses both of its
    // old assignments, while 21 and 22 keep theirs to the same parameter.
    patch.startLearn(1, 2, true, false, 0.0f, 1.0f);
    EXPECT_TRUE(patch.learnPending(true));
    EXPECT_TRUE(patch.handleController(20, 0.5f));
    EXPECT_FALSE(patch.learnPending(true));
    Z5Assignment* learned = patch.getSourceAssignments(SourceKind::kController, 20);
    ASSERT_NE(learned, nullptr);
    EXPECT_EQ(learned->getDestinationIndex(), 2);
    EXPECT_EQ(patch.nextAssignment(learned), nullptr);
    // 21 is the first other controller that already drives the learned parameter.
    EXPECT_EQ(patch.getChangedSource(), 21);
    EXPECT_NE(patch.getSourceAssignments(SourceKind::kController, 21), nullptr) << "no unique flag";

    // Now unique is on and replace off: once controller 30 is learned, 20, 21 and 22 lose their
    // assignments to that parameter.
    patch.startLearn(1, 2, false, true, 0.0f, 1.0f);
    patch.handleController(30, 0.5f);
    EXPECT_EQ(patch.getSourceAssignments(SourceKind::kController, 20), nullptr);
    EXPECT_EQ(patch.getSourceAssignments(SourceKind::kController, 21), nullptr);
    EXPECT_EQ(patch.getSourceAssignments(SourceKind::kController, 22), nullptr);
    ASSERT_NE(patch.getSourceAssignments(SourceKind::kController, 30), nullptr);

    patch.startLearn(0, 0, true, false, 0, 1);
    // Passing false ends the waiting learn, whereas true above only asked and left it pending.
    EXPECT_FALSE(patch.learnPending(false)) << "cancelled";
}

TEST_F(Z5PatchMidiTest, ControllersApplyTheirChainsAndAnswerWhetherTheyWereConsumed)
{
    PatchTestModule* gain = add(PatchTestType::kGain);
    patch.setPartParameter(0, 0, 0.3f);
    // A relative assignment adds to the base value: at full controller 0.3 + (0.8 - 0.2) = 0.9.
    // The slot's stored entry keeps the base of 0.3, and adding the assignment alone moves
    // nothing.
    patch.addAssignment(SourceKind::kController, 1, 0, 0, Mode::kRelative, nullptr, 0.2f, 0.8f);
    EXPECT_FLOAT_EQ(gain->getParameter(0), 0.3f);
    EXPECT_TRUE(patch.handleController(1, 1.0f));
    EXPECT_FLOAT_EQ(gain->getParameter(0), 0.9f) << "0.3 + 0.6";
    EXPECT_FLOAT_EQ(patch.getPartSlot(0)->parameterEntries[0].value, 0.3f);

    EXPECT_FALSE(patch.handleController(2, 1.0f)) << "an empty chain";
    patch.setSendAllControllers(true);
    // Controller 1 does have an assignment, but with all controllers passed on the answer is false
    // even so.
    EXPECT_FALSE(patch.handleController(1, 0.5f));
    EXPECT_EQ(patch.getLastController(), 1);
    EXPECT_EQ(patch.getLastControllerValue(), 0.5f);
    EXPECT_EQ(patch.getControllerCount(), 3u);
    EXPECT_FALSE(patch.handleController(132, 1.0f));

    Z5Assignment* relative = patch.getSourceAssignments(SourceKind::kController, 1);
    // The controller was last at 0.5, so the state is put back to 1 to make the return to relative
    // mode give 0.3 + 0.6 again.
    relative->setState(1.0f);
    patch.setAssignmentMode(relative, Mode::kDirect);
    EXPECT_FLOAT_EQ(gain->getParameter(0), 0.3f) << "leaving the destination chain re-applies the base";
    patch.setAssignmentMode(relative, Mode::kRelative);
    EXPECT_FLOAT_EQ(gain->getParameter(0), 0.9f);
}

TEST_F(Z5PatchMidiTest, AControllerTakesItsNameFromItsFirstDestinationUntilItsLastAssignmentGoes)
{
    add(PatchTestType::kGain, "lead");
    patch.addAssignment(SourceKind::kController, 7, 0, 0, Mode::kDirect, nullptr, 0, 1);
    EXPECT_STREQ(patch.getSourceName(SourceKind::kController, 7), "Level");
    // A mute assignment has no parameter to be named after, so the controller takes the name of
    // the part.
    patch.addAssignment(SourceKind::kController, 8, 0, Z5Assignment::kMuteIndex, Mode::kDirect, nullptr, 0, 1);
    EXPECT_STREQ(patch.getSourceName(SourceKind::kController, 8), "lead");
    patch.setSourceName(SourceKind::kSmartKnob, 2, "Bright");
    EXPECT_STREQ(patch.getSourceName(SourceKind::kSmartKnob, 2), "Bright");
    // An unnamed smart knob shows its number counted from 1, so index 3 reads "4"; an unnamed drum
    // pad gives null.
    EXPECT_STREQ(patch.getSourceName(SourceKind::kSmartKnob, 3), "4");
    EXPECT_EQ(patch.getSourceName(SourceKind::kDrumPad, 0), nullptr);

    patch.removeAssignment(SourceKind::kController, 7, patch.getSourceAssignments(SourceKind::kController, 7));
    EXPECT_EQ(patch.getSourceName(SourceKind::kController, 7), nullptr);

    int count = 0;
    Z5Assignment** list = patch.getSourceList(SourceKind::kAutomationLane, &count);
    EXPECT_NE(list, nullptr);
    EXPECT_EQ(count, 12);
    // A kind without a list gives null and also resets the count, which still held 12 from the
    // call before.
    EXPECT_EQ(patch.getSourceList(5, &count), nullptr);
    EXPECT_EQ(count, 0);
}

} // namespace
