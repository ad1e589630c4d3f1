#include "engine/instrument/VorInstrument.h"

#include "tests/support/InstrumentRig.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

namespace {

using Felu::Test::InstrumentRig;
using Felu::Test::InstrumentTestLayer;
using Felu::Test::StereoBlock;

constexpr int kRounds = 200;

// The audio thread renders blocks with MIDI while the UI thread suspends, rearranges the racks,
// solos layers and clears the instrument.
TEST(InstrumentConcurrency, BlocksRunCleanlyAgainstUiSideSuspensionAndRackChanges)
{
    InstrumentRig rig(R"({"exclusiveLayerSolo":true,"savePresetsAsParameters":true,)"
                      R"("silentDelayMsAfterPresetChanges":1})");
    std::atomic<bool> done { false };
    std::atomic<int> blocks { 0 };
    std::thread audio([&] {
        StereoBlock block(256);
        Felu::Test::BlockMidi midi;
        int note = 0;
        while (!done.load(std::memory_order_acquire)) {
            midi.clear();
            midi.add(0, 0x90, static_cast<unsigned char>(40 + note % 40), 100);
            midi.add(100, 0x80, static_cast<unsigned char>(40 + note % 40), 0);
            midi.add(200, 0xB0, 64, 0);
            ++note;
            block.clearOutputs();
            rig.instrument->process(midi.events(), block.inputs(), block.outputs(), block.frames);
            blocks.fetch_add(1, std::memory_order_release);
        }
    });

    for (int round = 0; round < kRounds; ++round) {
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
        rig.instrument->getEffects().detachPlugin("bus")->destroy();
        b->setSolo(false);
        rig.instrument->getLayers().detachPlugin("a")->destroy();
        if (round % 2 == 0)
            rig.instrument->clear(false);
        else
            rig.instrument->stopAllVoices();
    }
    const int target = blocks.load() + 10;
    while (blocks.load(std::memory_order_acquire) < target)
        std::this_thread::yield();
    done.store(true, std::memory_order_release);
    audio.join();
    EXPECT_EQ(rig.instrument->getSuspendCount(), 0u);
}

// The audio thread fades a zone's voices while the UI thread replaces the other layer's voice manager.
TEST(InstrumentConcurrency, ZoneFadesHoldTheOtherLayersVoiceManager)
{
    InstrumentRig rig;
    InstrumentTestLayer* playing = rig.addLayer("playing");
    InstrumentTestLayer* other = rig.addLayer("other");
    playing->zone = other->zone = 2;
    other->assignProcessingLevel(VorPlugin::kPerVoiceLevel);
    std::atomic<bool> done { false };
    std::thread audio([&] {
        while (!done.load(std::memory_order_acquire))
            rig.instrument->stopOtherLayersOfZone(playing);
    });
    for (int round = 0; round < kRounds; ++round)
        other->restartVoices(false, false);
    done.store(true, std::memory_order_release);
    audio.join();
}

} // namespace
