/*
 * Runs audio work on one thread against edits from the test thread, which plays the UI thread, and
 * checks what is left afterwards. The rounds cover nested suspension and rack changes, zone fades,
 * voice restarts, direct writes to layer settings and settings rewritten by script. Where blocks
 * are counted, here or through RenderThread, the count proves that rendering went on between the
 * edits. Final values are read once the audio thread has ended, so the checks themselves do not
 * race; a fault during the rounds would show as a crash or a sanitizer report.
 */
#include "engine/instrument/VorInstrument.h"

#include "tests/support/InstrumentRig.h"
#include "tests/support/ScriptedInstrumentRig.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

namespace {

using Felu::Test::InstrumentRig;
using Felu::Test::InstrumentTestLayer;
using Felu::Test::RenderThread;
using Felu::Test::StereoBlock;

constexpr int kRounds = 200;
constexpr int kBlockFrames = 128;
constexpr std::int64_t kAutoTriggerNote = 60;
constexpr const char* kAutoTriggerKey = "autoTriggerNoteNum";

// The audio thread renders blocks with MIDI while the UI thread suspends, rearranges the racks,
// solos layers and clears the instrument.
TEST(InstrumentConcurrency, BlocksRunCleanlyAgainstUiSideSuspensionAndRackChanges)
{
    InstrumentRig rig(R"({"exclusiveLayerSolo":true,"savePresetsAsParameters":true,)"
                      R"("silentDelayMsAfterPresetChanges":1})");
    std::atomic<bool> done { false };
    // Counts finished blocks, so the test thread can wait for real rendering instead of sleeping
    // for a guessed time.
    std::atomic<int> blocks { 0 };
    std::thread audio([&] {
        StereoBlock block(256);
        Felu::Test::BlockMidi midi;
        int note = 0;
        while (!done.load(std::memory_order_acquire)) {
            midi.clear();
            midi.add(0, 0x90, static_cast<unsigned char>(40 + note % 40), 100);
            midi.add(100, 0x80, static_cast<unsigned char>(40 + note % 40), 0);
            // Controller 64 at value 0 is the sustain pedal released, so no pedal holds the note
            // that ended at frame 100.
            midi.add(200, 0xB0, 64, 0);
            ++note;
            block.clearOutputs();
            rig.instrument->process(midi.events(), block.inputs(), block.outputs(), block.frames);
            blocks.fetch_add(1, std::memory_order_release);
        }
    });

    for (int round = 0; round < kRounds; ++round) {
        // Suspensions nest: two calls need two resumes, and the count must be back at 0 before
        // blocks run again.
        rig.instrument->suspendProcessing();
        rig.instrument->suspendProcessing();
        rig.instrument->resumeProcessing();
        rig.instrument->resumeProcessing();

        rig.instrument->addEffect("@ITestBus", "bus");
        rig.instrument->addEffect("@ITestMidiFx", "fx");
        rig.instrument->addModulator("@ITestMod", "mod");
        rig.instrument->addMidiPlayer("@ITestPlayer", "player");
        InstrumentTestLayer* a = rig.addLayer("a");
        InstrumentTestLayer* b = rig.addLayer("b");
        a->active = true;
        b->activeAfterRender = true;
        a->setSolo(true);
        b->setSolo(true);
        rig.instrument->notePresetChange();
        // Detaching comes first, so the module is out of the rack the audio thread uses before it
        // is destroyed. The detached pointer is then the caller's to destroy.
        rig.instrument->getEffects().detachPlugin("bus")->destroy();
        b->setSolo(false);
        rig.instrument->getLayers().detachPlugin("a")->destroy();
        if (round % 2 == 0)
            rig.instrument->clear(false);
        else
            rig.instrument->stopAllVoices();
    }
    // Ten more blocks run after the last edit, so the final state of the racks is rendered too
    // before the thread is told to stop.
    const int target = blocks.load() + 10;
    while (blocks.load(std::memory_order_acquire) < target)
        std::this_thread::yield();
    done.store(true, std::memory_order_release);
    audio.join();
    EXPECT_EQ(rig.instrument->getSuspendCount(), 0u);
    // The last round stopped the voices without clearing: the racks hold what it added and kept.
    static_assert((kRounds - 1) % 2 == 1, "the last round keeps its modules");
    // Round 198 cleared the instrument, so what remains comes from round 199 alone: it added bus,
    // fx, mod, player, a and b, then destroyed bus and a. One module is left in each of the four
    // racks checked.
    EXPECT_EQ(rig.instrument->getEffects().getNumPlugins(), 1u);
    EXPECT_NE(rig.instrument->findModule("fx"), nullptr);
    EXPECT_EQ(rig.instrument->findModule("bus"), nullptr);
    EXPECT_EQ(rig.instrument->getModulators().getNumPlugins(), 1u);
    EXPECT_NE(rig.instrument->findModule("mod"), nullptr);
    EXPECT_EQ(rig.instrument->getMidiPlayers().getNumPlugins(), 1u);
    EXPECT_NE(rig.instrument->findModule("player"), nullptr);
    EXPECT_EQ(rig.instrument->getLayers().getNumPlugins(), 1u);
    EXPECT_NE(rig.instrument->findModule("b"), nullptr);
    EXPECT_EQ(rig.instrument->findModule("a"), nullptr);
}

// The audio thread fades a zone's voices while the UI thread replaces the other layer's voice manager.
TEST(InstrumentConcurrency, ZoneFadesHoldTheOtherLayersVoiceManager)
{
    InstrumentRig rig;
    InstrumentTestLayer* playing = rig.addLayer("playing");
    InstrumentTestLayer* other = rig.addLayer("other");
    // Both layers need the same zone, or stopOtherLayersOfZone(playing) would have no reason to
    // reach the other layer's voices.
    playing->zone = other->zone = 2;
    other->assignProcessingLevel(VorPlugin::kPerVoiceLevel);
    std::atomic<bool> done { false };
    std::thread audio([&] {
        while (!done.load(std::memory_order_acquire))
            rig.instrument->stopOtherLayersOfZone(playing);
    });
    // Each restart replaces what the audio thread may be walking at that moment. There is no
    // expectation after the loop; the test passes by getting through it.
    for (int round = 0; round < kRounds; ++round)
        other->restartVoices(false, false);
    done.store(true, std::memory_order_release);
    audio.join();
}

// The audio thread plays blocks with MIDI while the UI thread restarts the voices of every
// kind of module sitting directly in the instrument.
TEST(InstrumentConcurrency, InstrumentModulesRestartTheirVoicesBetweenBlocks)
{
    InstrumentRig rig;
    VorPlugin* const modules[] = {
        rig.instrument->addEffect("@ITestFx", "fx"),
        rig.instrument->addModulator("@ITestMod", "mod"),
        rig.instrument->addMidiPlayer("@ITestPlayer", "player"),
        rig.instrument->addUtility("@ITestUtil", "util"),
    };
    for (VorPlugin* module : modules)
        ASSERT_NE(module, nullptr);
    // Declared after the rig it renders, so it is destroyed before the rig on every way out of the
    // test.
    RenderThread audio(rig, kBlockFrames);
    audio.waitForBlocks(2);
    for (int round = 0; round < kRounds; ++round) {
        // Each module gets 50 of the 200 restarts. The index and the flag share the round's
        // parity, so fx and player are restarted with true, mod and util with false.
        VorPlugin* module = modules[round % 4];
        module->restartVoices(round % 2 == 0, true);
        // Waiting in only one round of 16 lets most restarts follow each other closely, while
        // still making sure that blocks run in between.
        if (round % 16 == 0)
            audio.waitForBlocks(1);
    }
    audio.waitForBlocks(2);
    audio.stop();
    for (VorPlugin* module : modules) {
        // Counted after stop(), when no block can start or end a voice. Exactly one is expected:
        // zero would mean a restart lost the global voice, two that an old one was left behind.
        std::uint32_t voices = 0;
        module->forEachActiveVoice([&voices](VorPlugin::VorVoice*) { ++voices; });
        EXPECT_EQ(voices, 1u) << module->getUid() << ": the global voice plays again";
    }
    EXPECT_EQ(rig.instrument->getSuspendCount(), 0u);
}

// The UI thread edits the layer settings every span reads (auto-trigger, fast voice stealing)
// outside a load while the audio thread plays the layer.
TEST(InstrumentConcurrency, LayerSettingsReadInEverySpanTakeEditsWhileBlocksRun)
{
    Felu::Test::ScriptedInstrumentRig s;
    s.eval("instrument.addLayer('', 'L'); instrument.addOscillator('@LVOsc', 'osc', 'L');");
    VorLayer* layer = s.layer("L");
    ASSERT_NE(layer, nullptr);
    // A reference into the live layer: the writes below go straight to the fields the audio thread
    // reads, with no suspension around them.
    VorLayer::LayerSettings& settings = layer->getLayerSettings();
    RenderThread audio(s.rig, kBlockFrames);
    audio.waitForBlocks(2);
    for (int round = 0; round < kRounds; ++round) {
        const bool on = round % 2 == 0;
        // Alternates between a real note and the marker for none, so spans meet both the switch on
        // and the switch off.
        settings.autoTriggerNoteNum = on ? kAutoTriggerNote : VorLayer::LayerSettings::kNoAutoTriggerNote;
        settings.autoTriggerNoteNumChannel = round % 3;
        settings.autoTriggerNoteNumSkipMidiPlayers = on;
        settings.fastVoiceStealing = !on;
        if (round % 16 == 0)
            audio.waitForBlocks(1);
    }
    // Round 199 is odd and left the auto-trigger note off, so a known end state is written here
    // for the checks below.
    settings.autoTriggerNoteNum = kAutoTriggerNote;
    settings.fastVoiceStealing = true;
    audio.waitForBlocks(2);
    audio.stop();
    EXPECT_TRUE(layer->isFastVoiceStealing());
    picojson::value saved;
    settings.getState(saved);
    EXPECT_EQ(saved.get(kAutoTriggerKey).get<std::int64_t>(), kAutoTriggerNote);
}

// A script rewrites a playing layer's whole settings (fade times, MIDI routing, stealing,
// auto-trigger, mixing) while the audio thread reads them every span.
TEST(InstrumentConcurrency, ScriptSettingsOfAPlayingLayerChangeBetweenBlocks)
{
    Felu::Test::ScriptedInstrumentRig s;
    s.eval("instrument.addLayer('', 'L'); instrument.addOscillator('@LVOsc', 'osc', 'L');");
    ASSERT_NE(s.layer("L"), nullptr);
    RenderThread audio(s.rig, kBlockFrames);
    audio.waitForBlocks(2);
    for (int round = 0; round < kRounds / 4; ++round) {
        const bool on = round % 2 == 0;
        // The script reads the settings as JSON, changes five fields and assigns the whole text
        // back, so fields it does not name keep their values.
        s.eval(std::string("var L = instrument.getLayer('L'); var t = JSON.parse(L.settings);") +
               "t.alwaysPlaying = " + (on ? "true" : "false") + "; t.passMidiToGlobalEffects = t.alwaysPlaying;" +
               "t.stealRepeatedVoices = t.alwaysPlaying; t.dontMixIntoOutput = false;" +
               "t.stealVoiceFadeOutTimeMs = " + std::to_string(1 + round % 5) + "; L.settings = JSON.stringify(t);");
        if (round % 8 == 0)
            audio.waitForBlocks(1);
    }
    audio.waitForBlocks(2);
    audio.stop();
    EXPECT_EQ(s.rig.instrument->getSuspendCount(), 0u);
    const VorLayer::LayerSettings& settings = s.layer("L")->getLayerSettings();
    // The last of the 50 rounds is 49: it is odd, which gives alwaysPlaying false, and its fade
    // time is 1 + 49 % 5 = 5 ms.
    EXPECT_FALSE(settings.alwaysPlaying) << "the last round's settings are in place";
    EXPECT_FLOAT_EQ(settings.stealVoiceFadeOutTimeMs, 5.0f);
}

} // namespace
