/*
 * Plays key switches and notes through a whole instrument and checks which layer sounds. A note
 * filter at instrument level turns keys in its range into the name of the current group; the group
 * filter in each layer looks that filter up by its uid "keys" and lets note-ons through when its
 * own group is the current one. The first test feeds events block by block and inspects the
 * layers' voices. The second renders on its own thread while the main thread reloads the note
 * filter's program and rebinds one group filter, pacing itself by a shared block counter.
 */
#include "engine/instrument/LayerVoiceManager.h"
#include "engine/instrument/VorLayer.h"
#include "engine/model/registry/PluginFactory.h"
#include "engine/modules/midiplayers/MidiLayerGroupFilter.h"
#include "engine/modules/midiplayers/MidiNoteFilter.h"
#include "framework/threading/Executionner.h"
#include "tests/support/InstrumentRig.h"
#include "tests/support/LayerVoiceTestKinds.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdio>
#include <random>
#include <string>
#include <thread>

using namespace Felu::Test;
using Vor::MidiLayerGroupFilter;
using Vor::MidiNoteFilter;

namespace {

// Frames per block; the event offsets used below (0, 8 and 40) have to stay under it.
constexpr int kBlock = 64;

// The engine's instrument with real layers (each with the constant test oscillator), a key-switch
// note filter at instrument level (23..28: "legato", "pizz") and a group filter in each layer.
class KeySwitchedLayers : public ::testing::Test {
protected:
    KeySwitchedLayers() : rig("{}", 44100.0f)
    {
        Vudarar::Executionner<Vor::PluginFactory>::getInstance(); // as the engine does at construction
        registerLayerVoiceTestKinds();
        // The layer creator has to be installed before addLayer is called further down, since the
        // instrument builds its layers through it.
        VorInstrument::installLayerCreator(&VorLayer::create);
        EXPECT_TRUE(rig.instrument->setState(picojson::value(picojson::object {
            { "path", picojson::value("@VorInstrument") }, { "uid", picojson::value("instrument") } })));
        rig.settleGains();

        // The note filter is added before the layers because addGroupLayer binds to it by uid and
        // checks the binding at once.
        keys = static_cast<MidiNoteFilter*>(rig.instrument->addMidiPlayer(MidiNoteFilter::kTag, "keys"));
        auto& settings = keys->getNoteFilterSettings();
        // With the range excluded, the keys inside it are consumed: a key switch selects a group
        // but sounds in no layer.
        settings.excludeRange = true;
        settings.articulation = picojson::array { picojson::value("legato"), picojson::value("pizz") };
        // The settings are edited in place through the reference, and applySettings makes the
        // filter take them over.
        keys->applySettings();
        // The range is 23..28, while key 24 selects "legato" and key 25 "pizz": the first name
        // belongs to the key one above the minimum.
        keys->setParameter(MidiNoteFilter::kNoteMinParameter, 23.0f / 127.0f);
        keys->setParameter(MidiNoteFilter::kNoteMaxParameter, 28.0f / 127.0f);

        legato = addGroupLayer("legato");
        pizz = addGroupLayer("pizz");
    }

    // Adds a layer that can sound and ties it to one articulation group. The filter is given the
    // source uid and group first, then refreshed so that it resolves "keys" to the real filter,
    // and the voices are restarted last, once the layer is complete.
    VorLayer* addGroupLayer(const std::string& group)
    {
        auto* layer = dynamic_cast<VorLayer*>(rig.instrument->addLayer());
        EXPECT_NE(layer, nullptr);
        layer->addOscillator(kLvOscInfo.key, std::string());
        auto* filter = static_cast<MidiLayerGroupFilter*>(layer->addMidiPlayer(MidiLayerGroupFilter::kTag, std::string()));
        EXPECT_NE(filter, nullptr);
        filter->setFilter("keys", group);
        filter->refreshParameterValues(true);
        EXPECT_EQ(filter->getSource(), keys);
        layer->restartVoices(false, false);
        return layer;
    }

    // The layer's voice holding `note` with its gate open, if any.
    static bool sounds(VorLayer& layer, int note)
    {
        auto& manager = *static_cast<LayerVoiceManager*>(layer.peekVoiceManager());
        for (std::uint32_t i = 0; i < manager.getNumActiveVoices(); ++i) {
            Vudarar::IVoice* voice = manager.getActiveVoice(i);
            // The gate test matters after a note-off: a voice may still be listed as active while
            // its gate is closed, and it must no longer count as sounding.
            if (voice->getNote() == note && voice->isGateOn())
                return true;
        }
        return false;
    }
    // Sends one event at the start of the block and renders, two blocks by default, so that the
    // voices have reacted before a test looks at them.
    void play(int status, int note, int velocity, int blocks = 2)
    {
        rig.midi.add(0, static_cast<unsigned char>(status), static_cast<unsigned char>(note),
                     static_cast<unsigned char>(velocity));
        StereoBlock block(kBlock);
        for (int i = 0; i < blocks; ++i)
            rig.process(block, false);
    }

    InstrumentRig rig;
    // These three point at modules added to the rig's instrument; the fixture never deletes them.
    MidiNoteFilter* keys = nullptr;
    VorLayer* legato = nullptr;
    VorLayer* pizz = nullptr;
};

// The same fixture under another suite name, so that a test filter can select the threaded test on
// its own.
class KeySwitchedLayersProgramLoadConcurrency : public KeySwitchedLayers {};

} // namespace

TEST_F(KeySwitchedLayers, AKeySwitchLetsOnlyItsLayerSoundTheNextNoteAndNoteOffsReachBoth)
{
    play(0x90, 24, 100);
    EXPECT_EQ(keys->getCurrentGroup(), "legato");
    EXPECT_FALSE(sounds(*legato, 24));
    EXPECT_FALSE(sounds(*pizz, 24));
    play(0x90, 60, 100);
    EXPECT_TRUE(sounds(*legato, 60));
    EXPECT_FALSE(sounds(*pizz, 60));

    // The switch to "pizz" comes while note 60 is still held in the legato layer, which sets up
    // the note-off check below.
    play(0x90, 25, 100);
    play(0x90, 62, 100);
    EXPECT_TRUE(sounds(*pizz, 62));
    EXPECT_FALSE(sounds(*legato, 62));

    // The current group is now "pizz", yet the note-off for 60 has to reach the legato layer. If
    // group filters held back note-offs as they do note-ons, that note would hang.
    play(0x80, 60, 0);
    play(0x80, 62, 0);
    EXPECT_FALSE(sounds(*legato, 60));
    EXPECT_FALSE(sounds(*pizz, 62));

    // A bypassed note filter switches nothing and consumes nothing.
    keys->setBypassed(true);
    play(0x90, 24, 100);
    // Key 25 was the last switch that counted, so the group is still "pizz" and note 24 sounds
    // there as an ordinary note.
    EXPECT_EQ(keys->getCurrentGroup(), "pizz");
    EXPECT_TRUE(sounds(*pizz, 24));
    EXPECT_FALSE(sounds(*legato, 24));
}

// Run under ThreadSanitizer: a render thread plays key switches and notes while the UI thread
// loads note-filter programs with other articulation lists and rebinds the group filters.
TEST_F(KeySwitchedLayersProgramLoadConcurrency, ProgramsLoadWhileKeySwitchesPlay)
{
    // A fixed seed repeats the same sequence of keys and notes on each run; the interleaving of
    // the two threads still varies.
    constexpr unsigned kSeed = 20261217;
    constexpr int kRounds = 60;
    std::printf("seed %u\n", kSeed);
    std::atomic<bool> done { false };
    // Counts finished blocks. The main thread waits on it to know that rendering has really moved
    // on.
    std::atomic<int> blocks { 0 };
    std::thread audio([&] {
        std::mt19937 random(kSeed);
        // The render thread has its own block and event list and calls the instrument directly, so
        // the only state it shares with the main thread is the instrument and the two atomics.
        StereoBlock block(kBlock);
        BlockMidi midi;
        while (!done.load(std::memory_order_acquire)) {
            midi.clear();
            // Keys 24..27, all within the switch range; the notes that follow are 48..71, well
            // outside it. The switch is at offset 0 and the note-on at 8, so each note is played
            // under the group just chosen.
            midi.add(0, 0x90, static_cast<unsigned char>(24 + random() % 4), 100);
            const auto note = static_cast<unsigned char>(48 + random() % 24);
            midi.add(8, 0x90, note, 100);
            midi.add(40, 0x80, note, 0);
            block.clearOutputs();
            rig.instrument->process(midi.events(), nullptr, block.outputs(), block.frames);
            blocks.fetch_add(1, std::memory_order_release);
        }
    });
    // Waits for the first block, so thread start-up is not counted as overlap.
    while (blocks.load(std::memory_order_acquire) == 0)
        std::this_thread::yield();
    const int blocksBefore = blocks.load(std::memory_order_acquire);
    const char* lists[][3] = { { "legato", "pizz", "trem" }, { "pizz", "legato", "" }, { "a", "b", "c" } };
    for (int round = 0; round < kRounds; ++round) {
        // Each load starts once the render thread has played another block, so the loads
        // overlap the rendering however the threads are scheduled.
        const int seen = blocks.load(std::memory_order_acquire);
        while (blocks.load(std::memory_order_acquire) == seen)
            std::this_thread::yield();
        // Starts from the filter's current state and replaces two settings, which leaves its range
        // and other values as the fixture set them.
        picojson::value state;
        keys->getProgramState(state, false);
        picojson::array names;
        for (const char* name : lists[round % 3])
            names.emplace_back(std::string(name));
        auto& members = state.get<picojson::object>();
        members[VorPlugin::kPluginSettingsKey].get<picojson::object>()["articulation"] = picojson::value(names);
        // The two remainders combine into a cycle of six rounds: "legato", "legato", "a", "pizz",
        // "pizz", "b". The default is thus always one of the first two names of the list being
        // loaded.
        members[VorPlugin::kPluginSettingsKey].get<picojson::object>()["defaultArticulation"] =
            picojson::value(std::string(lists[round % 3][round % 2]));
        ASSERT_TRUE(keys->setProgramStateFromJson(state, false));
        // The group filter is the layer's one MIDI player, hence index 0. It is rebound to the
        // first name of the new list while the render thread may be consulting it.
        auto* filter = static_cast<MidiLayerGroupFilter*>(legato->getMidiPlayers().getPlugin(0));
        filter->setFilter("keys", lists[round % 3][0]);
        filter->refreshParameterValues(true);
        std::this_thread::yield();
    }
    // Each round waits for at least one new block, so 60 rounds guarantee 60 or more blocks here.
    // The count is taken before the render thread is told to stop.
    const int blocksDuring = blocks.load(std::memory_order_acquire) - blocksBefore;
    done.store(true, std::memory_order_release);
    audio.join();
    EXPECT_GE(blocksDuring, kRounds) << "the loads overlapped the rendering";
    // Round 59 loads the last list (59 % 3 is 2), and each of the lists has three entries.
    EXPECT_EQ(keys->getNumGroupNames(), 3u);
}
