/*
 * Plays notes and raw MIDI messages into VorLayers of a real instrument and reads the result from
 * the voices, from a shared call log and from the test MIDI players. Layer tests get a layer from
 * addLayer, play notes, then step from the layer to its voice manager, to an active voice and to
 * that voice's first oscillator. Player tests add an LvPlayer to the instrument and follow events
 * through its bypass and its schedule. The last test runs notes, stealing, controllers and
 * rendering together and counts heap allocations.
 */
#include "engine/instrument/LayerVoiceManager.h"
#include "tests/support/CountingAllocator.h"
#include "tests/support/InstrumentRig.h"
#include "tests/support/LayerVoiceTestKinds.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace Felu::Test;

namespace {

constexpr int kC = 60;
constexpr int kE = 64;
constexpr int kVelocity = 100;

// An instrument with VorLayers over the engine's instrument at 44.1 kHz.
class LayerMidiTest : public ::testing::Test {
protected:
    LayerMidiTest() : rig("{}", 44100.0f)
    {
        // The module kinds and the layer creator have to be in place before addLayer makes
        // anything. The call log outlives a single test, so it starts empty here.
        registerLayerVoiceTestKinds();
        VorInstrument::installLayerCreator(&VorLayer::create);
        midiCallLog().clear();
    }

    // Gives a layer with one oscillator and a voice manager, or null when the creator built
    // something other than a VorLayer.
    VorLayer* addLayer()
    {
        auto* layer = dynamic_cast<VorLayer*>(rig.instrument->addLayer());
        if (layer == nullptr)
            return nullptr;
        layer->addOscillator(kLvOscInfo.key, std::string());
        // managerOf dereferences the manager unchecked, so it must exist before the first note.
        if (layer->peekVoiceManager() == nullptr)
            layer->restartVoices(false, false);
        return layer;
    }
    static LayerVoiceManager& managerOf(VorLayer& layer)
    {
        return *static_cast<LayerVoiceManager*>(layer.peekVoiceManager());
    }
    // The index counts active voices, in these tests in the order their notes were played, so a
    // note must have started first.
    static LayerVoice* activeVoice(VorLayer& layer, std::uint32_t index)
    {
        return static_cast<LayerVoice*>(managerOf(layer).getActiveVoice(index));
    }
    static LvOscVoice* oscChild(LayerVoice& voice)
    {
        return static_cast<LvOscVoice*>(voice.getChildren(MacroVoiceBase::kOscillatorList).at(0));
    }
    static void send(VorLayer& layer, unsigned char status, unsigned char data1, unsigned char data2)
    {
        const unsigned char bytes[4] = { status, data1, data2, 0 };
        layer.processMidiEvent(bytes);
    }

    InstrumentRig rig;
};

} // namespace

TEST_F(LayerMidiTest, PitchBendBecomesSemitonesAndReachesTheChannelsOscillatorsAtOnceWithoutSmoothing)
{
    VorLayer* layer = addLayer();
    ASSERT_NE(layer, nullptr);
    // Different ranges up and down show which one each direction uses. Zero steps turn smoothing
    // off, so the bend arrives within processMidiEvent.
    rig.instrument->setBendUp(2);
    rig.instrument->setBendDown(7);
    rig.instrument->setBendSteps(0);
    layer->noteOn(0, kC, kVelocity);
    layer->noteOn(1, kE, kVelocity);
    LvOscVoice* channel0 = oscChild(*activeVoice(*layer, 0));
    LvOscVoice* channel1 = oscChild(*activeVoice(*layer, 1));
    // The two data bytes form a 14-bit value, msb * 128 + lsb. 0x40 and 0x00 give 8192, the centre
    // and no bend; 0x7F twice gives 16383, the full 2 semitones up; zero gives the full 7 down.
    const struct {
        unsigned char lsb, msb;
        float semitones;
    } cases[] = { { 0x00, 0x40, 0.0f }, { 0x7F, 0x7F, 2.0f }, { 0x00, 0x00, -7.0f } };
    for (const auto& c : cases) {
        send(*layer, 0xE0, c.lsb, c.msb);
        EXPECT_FLOAT_EQ(layer->getPitchBend(0), c.semitones) << c.semitones;
        EXPECT_FLOAT_EQ(channel0->bend, c.semitones) << c.semitones;
    }
    // Status 0xE0 addresses channel 0, so the voice on channel 1 gets no call at all.
    EXPECT_EQ(channel1->bendCalls, 0);
}

TEST_F(LayerMidiTest, SmoothedPitchBendOnlySetsTheGlideRecord)
{
    VorLayer* layer = addLayer();
    rig.instrument->setBendUp(2);
    rig.instrument->setBendSteps(4);
    layer->noteOn(0, kC, kVelocity);
    send(*layer, 0xE0, 0x7F, 0x7F);
    EXPECT_EQ(oscChild(*activeVoice(*layer, 0))->bendCalls, 0);
    // Two semitones over four steps make 0.5 a step. The message itself moves nothing: the current
    // bend is still 0 and all four steps remain.
    const VorLayer::BendGlide& glide = layer->getBendGlide(0);
    EXPECT_FLOAT_EQ(glide.target, 2.0f);
    EXPECT_FLOAT_EQ(glide.step, 0.5f);
    EXPECT_EQ(glide.remaining, 4u);
    EXPECT_FLOAT_EQ(layer->getPitchBend(0), 0.0f);
}

TEST_F(LayerMidiTest, StealRepeatedVoicesFadesTheSameNoteOnAnotherChannel)
{
    VorLayer* layer = addLayer();
    layer->getLayerSettings().stealRepeatedVoices = true;
    layer->noteOn(0, kC, kVelocity);
    layer->noteOn(3, kC, kVelocity);
    EXPECT_TRUE(activeVoice(*layer, 0)->isFadingOut());
    EXPECT_FALSE(activeVoice(*layer, 1)->isFadingOut());
}

TEST_F(LayerMidiTest, OnlyMidiListeningModulesHearControllersPressureAndBendInFanOutOrder)
{
    VorLayer* layer = addLayer();
    // Added out of the order they hear in.
    VorPlugin* effect = layer->addEffect(kLvMidiFxInfo.key, "fx");
    layer->addEffect(kLvDeafFxInfo.key, "deafFx");
    VorPlugin* layerModulator = layer->addModulator(kLvMidiLayerModInfo.key, "lmod");
    VorPlugin* voiceModulator = layer->addModulator(kLvMidiModInfo.key, "vmod");
    layer->addModulator(kLvDeafModInfo.key, "deafMod");
    layer->noteOn(0, kC, kVelocity);
    // Voice modulators come first, then layer modulators, then effects, whatever order they were
    // added in. The deaf modules are absent, so the count check below fails if one of them is
    // called.
    const std::vector<const VorPlugin*> order = { voiceModulator, layerModulator, effect };

    struct Case {
        unsigned char status, data1, data2;
        char kind;
        float value;
    };
    // Controllers and poly pressure carry their value in the second data byte, channel pressure in
    // the first. Bend reaches modules as a fraction of full travel, 1.0 here, and not in
    // semitones.
    const Case cases[] = {
        { 0xB0, 1, 90, 'c', 90.0f },
        { 0xB0, 74, 12, 'c', 12.0f },
        { 0xD0, 55, 0, 'a', 55.0f },
        { 0xA0, kC, 33, 'p', 33.0f },
        { 0xE0, 0x7F, 0x7F, 'b', 1.0f },
    };
    for (const Case& c : cases) {
        midiCallLog().clear();
        send(*layer, c.status, c.data1, c.data2);
        ASSERT_EQ(midiCallLog().count, order.size()) << c.kind;
        for (std::size_t i = 0; i < order.size(); ++i) {
            EXPECT_EQ(midiCallLog().calls[i].module, order[i]) << c.kind << i;
            EXPECT_EQ(midiCallLog().calls[i].kind, c.kind);
            EXPECT_FLOAT_EQ(midiCallLog().calls[i].value, c.value) << "modules get the message's own value";
        }
    }
    EXPECT_EQ(oscChild(*activeVoice(*layer, 0))->bendCalls, 0) << "the default smoothing delivers later";
}

TEST_F(LayerMidiTest, ANoteFadesTheOtherLayersOfItsExclusiveZone)
{
    // Zone 0 means no zone, so the same notes must leave the other layer alone in the second
    // round.
    for (std::uint32_t zone : { 2u, 0u }) {
        VorLayer* a = addLayer();
        VorLayer* b = addLayer();
        a->setExclusiveZone(zone);
        b->setExclusiveZone(zone);
        b->noteOn(0, kC, kVelocity);
        b->noteOn(0, kE, kVelocity);
        // This voice already fades at its own rate when the zone would fade it, and that rate has
        // to survive.
        activeVoice(*b, 1)->setFadeRate(0.25f);
        a->noteOn(0, 67, kVelocity);
        EXPECT_EQ(activeVoice(*b, 0)->isFadingOut(), zone != 0) << zone;
        EXPECT_FLOAT_EQ(activeVoice(*b, 1)->getFadeStep(), 0.25f) << "a voice fading already keeps its fade";
        EXPECT_FALSE(activeVoice(*a, 0)->isFadingOut());
        // The first round's layers stay in the instrument, so their voices are ended before the
        // second.
        rig.instrument->getLayers().forEachPlugin([](VorLayerBase* layer) { layer->killAllVoices(); });
    }
}

// ---- MIDI players ----------------------------------------------------------------------

TEST_F(LayerMidiTest, APlayerHasFiveParametersNoAudioAndRunsGlobally)
{
    VorMidiPlayersStack& stack = rig.instrument->getMidiPlayers();
    const std::size_t before = stack.getNumPlugins();
    auto* player = static_cast<LvPlayer*>(stack.createPlugin(kLvPlayerInfo.key, "p"));
    ASSERT_NE(player, nullptr);
    EXPECT_TRUE(player->isStarted());
    EXPECT_EQ(player->getProcessingLevel(), VorPlugin::kGlobalLevel);
    EXPECT_EQ(player->getNumParameters(), 5);
    EXPECT_EQ(player->getNumInputs(), 0);
    EXPECT_EQ(player->getNumOutputs(), 0);
    const char* names[] = { "Bypass", "Tempo sync", "Contextual", "unused", "unused" };
    for (int i = 0; i < 5; ++i)
        EXPECT_EQ(player->getParameterName(i), names[i]) << i;
    EXPECT_FLOAT_EQ(player->getParameterDefault(3), 0.0f);
    EXPECT_FLOAT_EQ(player->getParameterDefault(4), 0.0f);
    player->destroy();

    // An unknown key yields null and adds nothing. The count also shows that destroy took the
    // first player out of the stack.
    EXPECT_EQ(stack.createPlugin("@NoSuchPlayer", "q"), nullptr);
    EXPECT_EQ(stack.getNumPlugins(), before);
}

TEST_F(LayerMidiTest, APlayerWithoutAnActiveVoicePassesTheEventUnchanged)
{
    auto* player = static_cast<LvPlayer*>(rig.instrument->addMidiPlayer(kLvPlayerInfo.key, "p"));
    // Consume mode is set so that a player which did look at the event would show it; with its
    // voices stopped, the event goes through and seen stays 0.
    player->mode = PlayerMode::Consume;
    player->stopAllVoices(true);
    VstMidiEvent event {};
    Vudarar::makeVstMidiEvent(event, 0x90, kC, kVelocity, 0, 0);
    EXPECT_TRUE(player->processEvent(event));
    EXPECT_EQ(event.midiData[1], kC);
    EXPECT_EQ(player->seen.load(), 0);
}

TEST_F(LayerMidiTest, ABypassedPlayerSeesNothingAndLosesItsScheduleExceptNoteOffs)
{
    auto* early = static_cast<LvPlayer*>(rig.instrument->addMidiPlayer(kLvPlayerInfo.key, "early"));
    auto* late = static_cast<LvPlayer*>(rig.instrument->addMidiPlayer(kLvPlayerInfo.key, "late"));
    VorMidiPlayersStack& players = rig.instrument->getMidiPlayers();
    late->addEvent(0x90, 61, 100, 0, 5);
    late->addEvent(0x80, 62, 0, 0, 6);
    // A 0x90 with velocity 0 is a note-off in MIDI, so note 63 must survive the bypass as 62 does.
    late->addEvent(0x90, 63, 0, 0, 7);
    // The parameter is inverted: 0 bypasses, 1 switches on.
    late->setParameter(VorPlugin::kBypassParameter, 0.0f);
    ASSERT_TRUE(late->isBypassed());

    VstMidiEvent event {};
    Vudarar::makeVstMidiEvent(event, 0x90, kC, kVelocity, 0, 0);
    EXPECT_TRUE(VorMidiPlayers::processEvent(players, event, 0));
    EXPECT_EQ(early->seen.load(), 1);
    EXPECT_EQ(late->seen.load(), 0);

    VstMidiEvent out {};
    int index = -2;
    std::vector<int> played;
    while (VorMidiPlayers::getNextScheduledEvent(players, out, index, 64))
        played.push_back(out.midiData[1]);
    EXPECT_EQ(played, (std::vector<int> { 62, 63 })) << "the note-offs play, the note-on is dropped";

    late->addEvent(0x90, 64, 100, 0, 3);
    late->addEvent(0x80, 65, 0, 0, 4);
    late->setParameter(VorPlugin::kBypassParameter, 1.0f);
    EXPECT_EQ(late->getCount(), 2u) << "cleared by the audio thread, not here";
    played.clear();
    // Fetching events is what clears the stale schedule, so the dropped note-on disappears in this
    // loop and not in setParameter.
    while (VorMidiPlayers::getNextScheduledEvent(players, out, index, 64))
        played.push_back(out.midiData[1]);
    EXPECT_EQ(played, (std::vector<int> { 65 })) << "switched back on: the old schedule is gone but its note-offs";
    Vudarar::makeVstMidiEvent(event, 0x90, kC, kVelocity, 0, 0);
    VorMidiPlayers::processEvent(players, event, 0);
    EXPECT_EQ(late->seen.load(), 1);
}

TEST_F(LayerMidiTest, ANoteOffScheduledBeforeItsPlayerWasBypassedStillReleasesTheVoice)
{
    VorLayer* layer = addLayer();
    auto* player = static_cast<LvPlayer*>(rig.instrument->addMidiPlayer(kLvPlayerInfo.key, "p"));
    player->mode = PlayerMode::Schedule;
    // The delay outlasts the 64-sample block, so the first block ends with the gate still on and
    // the note-off waiting in the player.
    player->delay = 100;
    rig.midi.add(0, 0x90, kC, kVelocity);
    StereoBlock block(64);
    rig.process(block);
    ASSERT_EQ(managerOf(*layer).getNumActiveVoices(), 1u);
    LayerVoice* voice = activeVoice(*layer, 0);
    EXPECT_TRUE(voice->isGateOn());
    player->setParameter(VorPlugin::kBypassParameter, 0.0f);
    rig.process(block);
    rig.process(block);
    EXPECT_FALSE(voice->isGateOn());
}

TEST_F(LayerMidiTest, NotesStealsReleasesRenderFanOutAndSchedulingAllocateNothing)
{
    VorLayer* layer = addLayer();
    for (int i = 0; i < 7; ++i)
        layer->addOscillator(kLvOscInfo.key, std::string());
    for (int i = 0; i < 4; ++i)
        layer->addEffect(kLvMidiFxInfo.key, std::string());
    auto* modulator = static_cast<VorModulator*>(layer->addModulator(kLvMidiModInfo.key, std::string()));
    for (int i = 0; i < 3; ++i)
        layer->addModulator(kLvDeafModInfo.key, std::string());
    VorOsc* target = nullptr;
    layer->getOscs().forEachPlugin([&target](VorOsc* osc) { target = target == nullptr ? osc : target; });
    ASSERT_TRUE(modulator->addModulationLink(target, VorOsc::kLevelParameter, 0));
    auto* player = static_cast<LvPlayer*>(rig.instrument->addMidiPlayer(kLvPlayerInfo.key, "p"));
    player->mode = PlayerMode::Schedule;
    rig.instrument->growLinkPool(512);
    layer->setPolyphony(64);
    StereoBlock block(64);
    rig.process(block);

    std::vector<float> left(64), right(64);
    float* outputs[2] = { left.data(), right.data() };
    std::uint32_t sounding = 0;
    // Seventy note-ons exceed the polyphony of 64 by six, which forces steals. Sixty fit one per
    // sample into the first block, the other ten go into the next; the voice count is taken before
    // the note-offs are sent, and the last block runs with no new events.
    const auto runNotes = [&] {
        for (int n = 0; n < 60; ++n)
            rig.midi.add(n, 0x90, static_cast<unsigned char>(20 + n), kVelocity);
        rig.process(block);
        for (int n = 60; n < 70; ++n)
            rig.midi.add(n - 60, 0x90, static_cast<unsigned char>(20 + n), kVelocity);
        rig.process(block);
        sounding = managerOf(*layer).getNumActiveVoices();
        managerOf(*layer).processVoices(nullptr, outputs, 0, 64);
        rig.midi.add(0, 0xB0, 1, 64);
        rig.midi.add(1, 0xE0, 0, 0x50);
        rig.midi.add(2, 0xD0, 20, 0);
        for (int n = 0; n < 10; ++n)
            rig.midi.add(3, 0x80, static_cast<unsigned char>(20 + n), 0);
        rig.process(block);
        rig.process(block);
    };
    // The first pass warms up whatever grows on first use; the second, from silence, is the one
    // counted.
    runNotes();
    rig.instrument->getLayers().forEachPlugin([](VorLayerBase* l) { l->killAllVoices(); });
    {
        CountingAllocator::Scope scope;
        runNotes();
        EXPECT_EQ(scope.allocations(), 0u);
    }
    EXPECT_GE(sounding, 64u) << "the full polyphony sounded and stolen voices were fading";
    EXPECT_EQ(rig.instrument->getLinkPool().getNumRefused(), 0u);

    // A module added to a playing layer: the next note-on still allocates nothing.
    layer->addOscillator(kLvOscInfo.key, std::string());
    {
        CountingAllocator::Scope scope;
        rig.midi.add(0, 0x90, 100, kVelocity);
        rig.process(block);
        EXPECT_EQ(scope.allocations(), 0u);
    }
    // The newest voice has one oscillator from addLayer, seven from the loop and the one added
    // while playing, nine in all.
    EXPECT_EQ(activeVoice(*layer, managerOf(*layer).getNumActiveVoices() - 1)
                  ->getChildren(MacroVoiceBase::kOscillatorList)
                  .size(),
              9u);
}
