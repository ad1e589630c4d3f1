/*
 * Sends raw MIDI bytes and direct note calls into a VorInstrument and checks which plugins receive
 * them and what the keyboard state and note counters show afterwards. An event first meets the
 * non-primary gate and then the MIDI players, which may change or consume it; what is left goes to
 * layers, effects and modulators and updates keys and counters. Deliveries are read from the
 * shared InstrumentCallLog, so a test clears it after its setup and before the event it measures.
 * Players are checked through their own seen counters. The last two tests call the static walks of
 * VorMidiPlayers without going through processMidiEvent.
 */
#include "engine/instrument/VorInstrument.h"

#include "tests/support/InstrumentRig.h"

#include <gtest/gtest.h>

#include <array>
#include <string>
#include <vector>

namespace {

using Felu::Test::InstrumentCall;
using Felu::Test::InstrumentCallLog;
using Felu::Test::InstrumentRig;
using Felu::Test::InstrumentTestLayer;
using Felu::Test::InstrumentTestPlayer;

using Bytes = std::array<unsigned char, 4>;

// The channel travels in the low nibble of the status, so 0x93 is a note-on with channel nibble 3.
// The fourth byte stays 0, which is why expected events end in 0 as well.
void send(InstrumentRig& rig, unsigned char status, unsigned char data1, unsigned char data2)
{
    const Bytes bytes { status, data1, data2, 0 };
    rig.instrument->processMidiEvent(bytes.data());
}

// Keeps the order of the log and every repeat, so comparing the result with a one-element vector
// also proves that the event arrived exactly once.
std::vector<Bytes> midiOf(const std::string& name)
{
    std::vector<Bytes> found;
    for (const auto& entry : InstrumentCallLog::get().entriesOf(InstrumentCall::Midi))
        if (name == entry.name)
            found.push_back({ entry.bytes[0], entry.bytes[1], entry.bytes[2], entry.bytes[3] });
    return found;
}

// Which of `names` received the last event.
std::vector<std::string> receivers(const std::vector<std::string>& names)
{
    // The result follows the order of `names`, not the order of delivery, so an expected list must
    // be written in that same order. It covers everything logged since the last clear, which is
    // one event only if the caller cleared just before sending.
    std::vector<std::string> found;
    for (const auto& name : names)
        if (!midiOf(name).empty())
            found.push_back(name);
    return found;
}

// The default makes a layer that counts as sounding. Passing false gives a silent one, which the
// solo tests expect to miss even the note-offs.
InstrumentTestLayer* addActiveLayer(InstrumentRig& rig, const std::string& uid, bool active = true)
{
    InstrumentTestLayer* layer = rig.addLayer(uid);
    layer->active = active;
    return layer;
}

// ---- Note gate -----------------------------------------------------------------------

TEST(InstrumentMidi, ANonPrimaryInstrumentDropsNewNotesAndMostControllers)
{
    struct Case {
        const char* what;
        Bytes bytes;
        bool passes;
    };
    // The gate lets through what can end a note and drops what can start or hold one. Pedal values
    // up to 63 count as a release. Velocity byte 0x80 is not zero, so that event is still a
    // note-on here and is dropped. Controller 123 is dropped too, although it ends notes, while
    // bend, pressure and program change pass.
    const Case cases[] = {
        { "note-on", { 0x90, 60, 100, 0 }, false },
        { "note-on with velocity byte 0x80", { 0x90, 60, 0x80, 0 }, false },
        { "note-off", { 0x80, 60, 0, 0 }, true },
        { "note-on with velocity 0", { 0x90, 60, 0, 0 }, true },
        { "pedal release", { 0xB0, 64, 0, 0 }, true },
        { "pedal release at 63", { 0xB0, 64, 63, 0 }, true },
        { "pedal press", { 0xB0, 64, 127, 0 }, false },
        { "modulation wheel", { 0xB0, 1, 10, 0 }, false },
        { "volume", { 0xB0, 7, 10, 0 }, false },
        { "all notes off", { 0xB0, 123, 0, 0 }, false },
        { "pitch bend", { 0xE0, 0, 80, 0 }, true },
        { "channel aftertouch", { 0xD0, 40, 0, 0 }, true },
        { "poly aftertouch", { 0xA0, 60, 40, 0 }, true },
        { "program change", { 0xC0, 3, 0, 0 }, true },
    };
    for (const auto& c : cases) {
        // A new rig for each case starts the player's seen counter at 0, so the expected count is
        // 0 or 1 and never a running total.
        InstrumentRig rig;
        auto* player = static_cast<InstrumentTestPlayer*>(rig.instrument->addMidiPlayer("@ITestPlayer", "player"));
        addActiveLayer(rig, "layer");
        rig.instrument->makePrimary(false);
        InstrumentCallLog::get().clear();
        rig.instrument->processMidiEvent(c.bytes.data());
        // The player is checked as well as the layer, which shows that a dropped event is stopped
        // before the player rack and not just before delivery.
        EXPECT_EQ(player->seen.load(), c.passes ? 1 : 0) << c.what;
        EXPECT_EQ(midiOf("layer").size(), c.passes ? 1u : 0u) << c.what;
    }
}

TEST(InstrumentMidi, ANoteOnWithVelocityZeroArrivesEverywhereAsANoteOff)
{
    for (const bool primary : { true, false }) {
        InstrumentRig rig;
        rig.instrument->addEffect("@ITestMidiFx", "fx");
        addActiveLayer(rig, "layer");
        // The note is started before makePrimary(false), since a non-primary instrument would drop
        // a note-on sent as MIDI. It gives the later release a key and a held note to clear.
        rig.instrument->noteOn(3, 60, 90);
        rig.instrument->makePrimary(primary);
        InstrumentCallLog::get().clear();
        send(rig, 0x93, 60, 0);
        // Status 0x93 becomes 0x83, so channel nibble 3 survives, and the velocity becomes 127
        // instead of the 0 that was sent.
        const Bytes noteOff { 0x83, 60, 127, 0 };
        EXPECT_EQ(midiOf("layer"), (std::vector<Bytes> { noteOff })) << primary;
        EXPECT_EQ(midiOf("fx"), (std::vector<Bytes> { noteOff })) << primary;
        EXPECT_FALSE(rig.instrument->getMidiKeyboardState().isKeyDown(60)) << primary;
        EXPECT_EQ(rig.instrument->getHeldNotes(), 0u) << primary;
    }
}

TEST(InstrumentMidi, AVelocityByteOfHexEightyIsNotRewritten)
{
    InstrumentRig rig;
    addActiveLayer(rig, "layer");
    rig.instrument->noteOn(0, 60, 90);
    InstrumentCallLog::get().clear();
    send(rig, 0x90, 60, 0x80);
    // The rewrite looks at the whole byte, and 0x80 is not 0, so the layer gets the note-on
    // unchanged. Masked to seven bits the same byte is 0x80 & 0x7F = 0, which is what the next two
    // checks depend on.
    EXPECT_EQ(midiOf("layer"), (std::vector<Bytes> { { 0x90, 60, 0x80, 0 } }));
    // The decoder masks the byte: a note-off for the keyboard and the counters.
    EXPECT_FALSE(rig.instrument->getMidiKeyboardState().isKeyDown(60));
    EXPECT_EQ(rig.instrument->getHeldNotes(), 0u);
}

TEST(InstrumentMidi, ANoteOnConsumedByAPlayerReachesNothingElse)
{
    InstrumentRig rig;
    auto* player = static_cast<InstrumentTestPlayer*>(rig.instrument->addMidiPlayer("@ITestPlayer", "player"));
    auto* later = static_cast<InstrumentTestPlayer*>(rig.instrument->addMidiPlayer("@ITestPlayer", "later"));
    // Only the first player consumes. The walk has to stop right there, which the second player's
    // seen count of 0 proves.
    player->consumeNoteOns = true;
    rig.instrument->addEffect("@ITestMidiFx", "fx");
    rig.instrument->addModulator("@ITestMod", "mod");
    addActiveLayer(rig, "layer");
    InstrumentCallLog::get().clear();
    send(rig, 0x90, 64, 100);
    EXPECT_EQ(later->seen.load(), 0);
    EXPECT_TRUE(receivers({ "fx", "mod", "layer" }).empty());
    // Keys and counters are updated after the player rack, so a consumed note leaves no key down
    // and no held note that would wait for a note-off.
    EXPECT_FALSE(rig.instrument->getMidiKeyboardState().isKeyDown(64));
    EXPECT_EQ(rig.instrument->getHeldNotes(), 0u);
    EXPECT_EQ(rig.instrument->getNotesStarted(), 0u);
}

TEST(InstrumentMidi, EventsGoOnAsTheLastPlayerLeftThem)
{
    InstrumentRig rig;
    // Each player edits the event in place and the next one works on the result: 60 + 12 = 72,
    // then 72 - 5 = 67. Layers and the keyboard state both see 67, not the key that was played.
    static_cast<InstrumentTestPlayer*>(rig.instrument->addMidiPlayer("@ITestPlayer", "up"))->transpose = 12;
    static_cast<InstrumentTestPlayer*>(rig.instrument->addMidiPlayer("@ITestPlayer", "down"))->transpose = -5;
    addActiveLayer(rig, "layer");
    InstrumentCallLog::get().clear();
    send(rig, 0x90, 60, 100);
    EXPECT_EQ(midiOf("layer"), (std::vector<Bytes> { { 0x90, 67, 100, 0 } }));
    EXPECT_TRUE(rig.instrument->getMidiKeyboardState().isKeyDown(67));
}

// ---- Delivery ------------------------------------------------------------------------

TEST(InstrumentMidi, WithTwoOfFourLayersSoloedOthersHearOnlyWhatEndsTheirNotes)
{
    struct Case {
        const char* what;
        Bytes bytes;
        std::vector<std::string> reached;
    };
    // A sounding layer outside the solo group may hold notes from before the solo, so it must
    // still get note-offs, pedal releases and controllers 120 and 123, or those notes would hang.
    // Pressing the pedal ends nothing and stays with the soloed layers.
    const Case cases[] = {
        { "note-on", { 0x90, 60, 100, 0 }, { "soloA", "soloB" } },
        { "pitch bend", { 0xE0, 0, 70, 0 }, { "soloA", "soloB" } },
        { "note-off", { 0x80, 60, 0, 0 }, { "soloA", "soloB", "sounding" } },
        { "pedal release", { 0xB0, 64, 0, 0 }, { "soloA", "soloB", "sounding" } },
        { "all sound off", { 0xB0, 120, 0, 0 }, { "soloA", "soloB", "sounding" } },
        { "all notes off", { 0xB0, 123, 0, 0 }, { "soloA", "soloB", "sounding" } },
        { "pedal press", { 0xB0, 64, 100, 0 }, { "soloA", "soloB" } },
    };
    // Exclusive solo is switched off so that several layers can be soloed together.
    InstrumentRig rig(R"({"exclusiveLayerSolo":false})");
    addActiveLayer(rig, "soloA")->setSolo(true);
    addActiveLayer(rig, "soloB")->setSolo(true);
    addActiveLayer(rig, "sounding");
    addActiveLayer(rig, "silent", false);
    InstrumentTestLayer* bypassed = addActiveLayer(rig, "bypassedSolo");
    bypassed->setSolo(true);
    // Value 0 of the bypass parameter means bypassed. The layer keeps its solo, so the count below
    // is 3 although only two soloed layers play.
    bypassed->setParameter(VorPlugin::kBypassParameter, 0.0f);
    ASSERT_EQ(rig.instrument->getSoloCount(), 3u);
    const std::vector<std::string> names { "soloA", "soloB", "sounding", "silent" };
    for (const auto& c : cases) {
        InstrumentCallLog::get().clear();
        rig.instrument->processMidiEvent(c.bytes.data());
        EXPECT_EQ(receivers(names), c.reached) << c.what;
        // A bypassed layer, soloed or not, hears only what ends its notes.
        EXPECT_EQ(midiOf("bypassedSolo").size(), c.reached.size() == 3 ? 1u : 0u) << c.what;
    }
}

TEST(InstrumentMidi, UnderExclusiveSoloOtherSoundingLayersStillHearTheirNotesEnd)
{
    struct Case {
        const char* what;
        Bytes bytes;
        std::vector<std::string> reached;
    };
    // The pedal value of 10 is below 64 and so counts as a release. The velocity-0 note-on reaches
    // the sounding layer because it has already been turned into a note-off.
    const Case cases[] = {
        { "note-on", { 0x90, 60, 100, 0 }, { "solo" } },
        { "note-off", { 0x80, 60, 0, 0 }, { "solo", "sounding" } },
        { "velocity-0 note-on", { 0x90, 60, 0, 0 }, { "solo", "sounding" } },
        { "pedal release", { 0xB0, 64, 10, 0 }, { "solo", "sounding" } },
        { "modulation wheel", { 0xB0, 1, 10, 0 }, { "solo" } },
    };
    InstrumentRig rig;
    addActiveLayer(rig, "sounding");
    addActiveLayer(rig, "silent", false);
    // This layer starts inactive and is then switched off and bypassed below. Under exclusive solo
    // none of the three may keep an event from it, unlike the bypassed soloed layer of the
    // previous test.
    InstrumentTestLayer* solo = addActiveLayer(rig, "solo", false);
    solo->setSolo(true);
    // The solo layer hears everything, even when off and bypassed.
    solo->off = true;
    solo->setParameter(VorPlugin::kBypassParameter, 0.0f);
    for (const auto& c : cases) {
        InstrumentCallLog::get().clear();
        rig.instrument->processMidiEvent(c.bytes.data());
        EXPECT_EQ(receivers({ "solo", "sounding", "silent" }), c.reached) << c.what;
    }
}

TEST(InstrumentMidi, OnlyListeningActiveEffectsAndModulatorsReceiveMidi)
{
    // Every kind of rack gets one plugin, so the result also shows that buses, utilities and
    // players log no MIDI delivery. The player does take part in the event, but that shows only in
    // its seen counter.
    InstrumentRig rig;
    rig.instrument->addEffect("@ITestMidiFx", "listening");
    rig.instrument->addEffect("@ITestFx", "deaf");
    rig.instrument->addEffect("@ITestMidiFx", "bypassed")->setParameter(VorPlugin::kBypassParameter, 0.0f);
    rig.instrument->addEffect("@ITestBus", "bus");
    rig.instrument->addModulator("@ITestMod", "mod");
    rig.instrument->addUtility("@ITestUtil", "util");
    rig.instrument->addMidiPlayer("@ITestPlayer", "player");
    InstrumentCallLog::get().clear();
    send(rig, 0x90, 60, 100);
    EXPECT_EQ(receivers({ "listening", "deaf", "bypassed", "bus", "mod", "util", "player" }),
              (std::vector<std::string> { "listening", "mod" }));
}

// ---- Note counters and keyboard state ------------------------------------------------

TEST(InstrumentMidi, HeldNotesNeverGoBelowZeroAndAllNotesOffClearsThem)
{
    InstrumentRig rig;
    send(rig, 0x90, 60, 100);
    send(rig, 0x80, 60, 0);
    // The second note-off finds the count already at 0 and must leave it there. Going below zero
    // would make the two note-ons that follow come out wrong.
    send(rig, 0x80, 60, 0);
    EXPECT_EQ(rig.instrument->getHeldNotes(), 0u);
    send(rig, 0x90, 60, 100);
    send(rig, 0x90, 62, 100);
    EXPECT_EQ(rig.instrument->getHeldNotes(), 2u);
    // Started notes only count up: one from the first round and two from the second make 3,
    // whatever note-offs came between.
    EXPECT_EQ(rig.instrument->getNotesStarted(), 3u);
    send(rig, 0xB0, 123, 0);
    EXPECT_EQ(rig.instrument->getHeldNotes(), 0u);
    EXPECT_FALSE(rig.instrument->getMidiKeyboardState().isKeyDown(62));
}

TEST(InstrumentKeyboardState, StartsAtRestAndFollowsNotesWheelsAndPressure)
{
    InstrumentRig rig;
    Vudarar::MidiKeyboardState& keys = rig.instrument->getMidiKeyboardState();
    // Both getters must give the same object, so a change made through one is visible through the
    // other.
    EXPECT_EQ(rig.instrument->getKeyboardState(), &keys);
    EXPECT_FLOAT_EQ(keys.getPitchBend(), 0.5f);
    EXPECT_FLOAT_EQ(keys.getModulationWheel(), 0.0f);
    // takeChanged returns the flag and clears it, so each later check covers only what happened
    // since the previous call. A new state reports a change once.
    EXPECT_TRUE(keys.takeChanged());

    rig.instrument->noteOn(0, 64, 90);
    EXPECT_TRUE(keys.isKeyDown(64));
    EXPECT_EQ(keys.getVelocity(64), 90);
    EXPECT_EQ(keys.getLastNote(), 64);
    // Keys are packed 32 to a word: 64 / 32 = 2 selects the word and 64 % 32 = 0 the bit, so the
    // word reads 1.
    EXPECT_EQ(keys.getKeyWord(2), 1u);
    EXPECT_TRUE(keys.takeChanged());

    // A note-on with velocity 0 releases the key and still reaches the instrument as a note-on.
    rig.instrument->noteOn(0, 64, 0);
    EXPECT_FALSE(keys.isKeyDown(64));
    EXPECT_EQ(keys.getVelocity(64), 0);
    EXPECT_EQ(keys.getLastNote(), 64);
    // A direct noteOn call skips the rewrite that processMidiEvent does, so velocity 0 still
    // counts as a second started note.
    EXPECT_EQ(rig.instrument->getNotesStarted(), 2u);
    EXPECT_TRUE(keys.takeChanged());

    // The second data byte is the high one: 0x60 * 128 = 12288 lies above the centre of 8192, so
    // the bend reads more than 0.5.
    send(rig, 0xE0, 0x00, 0x60);
    send(rig, 0xB0, 1, 127);
    EXPECT_FALSE(keys.takeChanged()) << "wheels do not mark the state changed";
    EXPECT_GT(keys.getPitchBend(), 0.5f);
    EXPECT_FLOAT_EQ(keys.getModulationWheel(), 1.0f);

    // Pressure, unlike the wheels, does mark the state changed.
    send(rig, 0xD0, 127, 0);
    EXPECT_FLOAT_EQ(keys.getChannelPressure(), 1.0f);
    EXPECT_TRUE(keys.takeChanged());

    rig.instrument->setChannelPressureValue(0);
    rig.instrument->setPitchBendValue(0.5f);
    rig.instrument->setModWheelValue(0.25f);
    EXPECT_FLOAT_EQ(keys.getChannelPressure(), 0.0f);
    EXPECT_FLOAT_EQ(keys.getPitchBend(), 0.5f);
    EXPECT_FLOAT_EQ(keys.getModulationWheel(), 0.25f);
}

TEST(InstrumentKeyboardState, NotesOutsideTheKeyboardLeaveItAloneAndStillReachTheInstrument)
{
    InstrumentRig rig;
    Vudarar::MidiKeyboardState& keys = rig.instrument->getMidiKeyboardState();
    // Key 127 is held while the bad notes arrive. A note of -1 masked to seven bits would be 127,
    // so such a wrap would show on this key.
    rig.instrument->noteOn(0, 127, 80);
    // Clears the flag left by the valid note, so a change seen after the loop could only come from
    // the notes outside the range.
    keys.takeChanged();
    for (const int note : { 128, 200, -1 }) {
        rig.instrument->noteOn(0, note, 100);
        rig.instrument->noteOff(0, note, 0);
    }
    EXPECT_FALSE(keys.takeChanged());
    EXPECT_TRUE(keys.isKeyDown(127));
    EXPECT_EQ(keys.getVelocity(127), 80);
    EXPECT_EQ(keys.getLastNote(), 127);
    // One valid note and three outside the range make 4 started notes. Each of the three also got
    // its note-off, so only the first is still held.
    EXPECT_EQ(rig.instrument->getNotesStarted(), 4u);
    EXPECT_EQ(rig.instrument->getHeldNotes(), 1u);
}

TEST(InstrumentKeyboardState, AllNotesOffAndTheHostSuspendReleaseEveryKey)
{
    InstrumentRig rig;
    Vudarar::MidiKeyboardState& keys = rig.instrument->getMidiKeyboardState();
    // These notes sit at the edges of the key words: bits 0 and 31 of word 0, bit 0 of word 1 and
    // bit 31 of word 3. An off-by-one in the clearing loop would leave one of them set.
    for (const int note : { 0, 31, 32, 127 })
        rig.instrument->noteOn(0, note, 10);
    rig.instrument->allNotesOff(0);
    for (int word = 0; word < Vudarar::MidiKeyboardState::kNumKeyWords; ++word)
        EXPECT_EQ(keys.getKeyWord(word), 0u);
    EXPECT_EQ(keys.getVelocity(31), 0);
    rig.instrument->noteOn(0, 40, 10);
    rig.instrument->suspend();
    EXPECT_FALSE(keys.isKeyDown(40));
    EXPECT_EQ(rig.instrument->getHeldNotes(), 0u);
}

// ---- The MIDI player rack's walks ----------------------------------------------------

TEST(MidiPlayerWalks, AnEventPassesEveryActivePlayerFromTheFirstIndex)
{
    InstrumentRig rig;
    auto* first = static_cast<InstrumentTestPlayer*>(rig.instrument->addMidiPlayer("@ITestPlayer", "first"));
    auto* bypassed = static_cast<InstrumentTestPlayer*>(rig.instrument->addMidiPlayer("@ITestPlayer", "bypassed"));
    auto* last = static_cast<InstrumentTestPlayer*>(rig.instrument->addMidiPlayer("@ITestPlayer", "last"));
    bypassed->setParameter(VorPlugin::kBypassParameter, 0.0f);
    // The bypassed player gets a scheduled event of its own, so the check on `more` can tell
    // whether the walk looks at players it skips.
    bypassed->addEvent(0x90, 1, 1, 0, 5);
    VstMidiEvent event {};
    Vudarar::makeVstMidiEvent(event, 0x90, 60, 100, 0, 0);
    bool more = true;
    // The third argument is the index to start from: 1 skips `first`, and the bypassed player is
    // passed over, so only `last` sees the event. `more` starts out true, so reading false proves
    // that the walk wrote it.
    EXPECT_TRUE(VorMidiPlayers::processEvent(rig.instrument->getMidiPlayers(), event, 1, &more));
    EXPECT_EQ(first->seen.load(), 0);
    EXPECT_EQ(bypassed->seen.load(), 0);
    EXPECT_EQ(last->seen.load(), 1);
    EXPECT_FALSE(more) << "a bypassed player's schedule does not count";
    last->addEvent(0x90, 1, 1, 0, 5);
    EXPECT_TRUE(VorMidiPlayers::processEvent(rig.instrument->getMidiPlayers(), event, 0, &more));
    EXPECT_TRUE(more);
    // Index 3 is one past the last player. The walk visits nobody, returns true because nothing
    // consumed the event, and clears `more` even though `last` still has an event waiting.
    EXPECT_TRUE(VorMidiPlayers::processEvent(rig.instrument->getMidiPlayers(), event, 3, &more));
    EXPECT_FALSE(more);
    first->consumeNoteOns = true;
    // `first` consumes the note, so the walk returns false and `last` stays at the 2 events it
    // had. The `more` pointer may be left out.
    EXPECT_FALSE(VorMidiPlayers::processEvent(rig.instrument->getMidiPlayers(), event, 0));
    EXPECT_EQ(last->seen.load(), 2);
}

TEST(MidiPlayerWalks, TheEarliestScheduledEventBeforeTheLimitWinsAndTheEarlierPlayerBreaksTies)
{
    InstrumentRig rig;
    auto* first = static_cast<InstrumentTestPlayer*>(rig.instrument->addMidiPlayer("@ITestPlayer", "first"));
    auto* second = static_cast<InstrumentTestPlayer*>(rig.instrument->addMidiPlayer("@ITestPlayer", "second"));
    VorMidiPlayersStack& players = rig.instrument->getMidiPlayers();
    // The last argument is the event's time. The later player is filled first, so the tie at 10
    // must be settled by position in the rack and not by the order of insertion.
    second->addEvent(0x90, 62, 1, 0, 10);
    first->addEvent(0x90, 61, 1, 0, 10);
    first->addEvent(0x90, 63, 1, 0, 64);
    VstMidiEvent out {};
    // No call returns -2, so the checks on the index show that it was really written.
    int index = -2;
    ASSERT_TRUE(VorMidiPlayers::getNextScheduledEvent(players, out, index, 64));
    EXPECT_EQ(index, 0);
    EXPECT_EQ(out.midiData[1], 61);
    EXPECT_EQ(second->seen.load(), 1) << "the later player saw the event";
    ASSERT_TRUE(VorMidiPlayers::getNextScheduledEvent(players, out, index, 64));
    EXPECT_EQ(index, 1);
    EXPECT_EQ(out.midiData[1], 62);
    EXPECT_FALSE(VorMidiPlayers::getNextScheduledEvent(players, out, index, 64)) << "an event at the limit waits";
    EXPECT_EQ(index, -1);

    second->consumeNoteOns = true;
    // A limit of 65 lets the event at 64 through, and the second player then consumes it. False
    // therefore has two meanings: index -1 says nothing was due, while an index of 0 or more says
    // an event was taken from that player and swallowed, so others may still be waiting.
    EXPECT_FALSE(VorMidiPlayers::getNextScheduledEvent(players, out, index, 65));
    EXPECT_EQ(index, 0) << "consumed by a later player";
    EXPECT_FALSE(first->hasEvents());
}

} // namespace
