#include "engine/model/registry/VorPluginRacks.h"

#include "framework/platform/SpinPause.h"
#include "tests/support/JsonText.h"
#include "tests/support/ScopedUiThread.h"
#include "tests/support/TestInstrument.h"
#include "tests/support/TestModules.h"

#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

// Run under ThreadSanitizer (suites named *Concurrency) and AddressSanitizer
// (suites named *Sanitized): the same scenarios, one body each.

using namespace Felu::Test;

namespace {

constexpr int kUiRounds = 60;
constexpr int kRackUids = 4; // the rack walk's modules, "u0" to "u3"
// Keeps the voice pools (scaling x polyphony) small, so rebuilding them stays cheap.
constexpr std::int64_t kSmallPolyphony = 4;

// Lets the other thread get going (or get something done) before the test goes on.
void waitUntilPositive(const std::atomic<long>& counter)
{
    while (counter.load() <= 0)
        std::this_thread::yield();
}

// Stands for a layer voice: holds the child voice it started, told when the child goes.
// Both threads reach it only under the instrument's processing mutex.
class ParentVoice : public Vudarar::IVoice {
public:
    ParentVoice() : Vudarar::IVoice(nullptr) {}
    int getNumChannels() const override { return 2; }
    bool render(float**, float**, int, int) override { return true; }
    void onChildVoiceStarted(Vudarar::IVoice* started) override { child = started; }
    void onChildVoiceStopped(Vudarar::IVoice* stopped) override { forget(stopped); }
    void onChildVoiceDeleted(Vudarar::IVoice* deleted) override { forget(deleted); }

    Vudarar::IVoice* child = nullptr;

private:
    void forget(Vudarar::IVoice* voice)
    {
        if (voice == child)
            child = nullptr;
    }
};

// The audio side: starts, renders, ends and bypasses voices through the reader count
// while the UI thread replaces, stops and resizes the voice manager.
void walkVoicesWhileTheManagerChanges()
{
    TestInstrument instrument;
    instrument.project->maxPolyphony = kSmallPolyphony;
    auto module = makeRunningModule(VorPlugin::kPerVoiceLevel, &instrument, "m");
    std::atomic<bool> done { false };
    std::atomic<long> rounds { 0 };

    std::thread audio([&] {
        float left[16] = {};
        float right[16] = {};
        float* outputs[] = { left, right };
        int round = 0;
        while (!done.load()) {
            rounds.fetch_add(1);
            module->noteOn(0, 60 + round % 12, 100);
            module->renderSubBlock(nullptr, outputs, 0, 16);
            module->forEachActiveVoice([](VorPlugin::VorVoice* voice) { voice->applyGlobalModulations(); });
            if (round % 3 == 0)
                module->allNotesOff(0);
            ++round;
            std::this_thread::yield();
        }
    });
    waitUntilPositive(rounds);

    ScopedUiThread ui;
    int parameters = static_cast<int>(module->getParameterCount());
    for (int i = 0; i < kUiRounds; ++i) {
        module->recreateVoiceManager();
        module->setBypassed(i % 2 == 0);
        module->resizeParameters(++parameters);
        module->stop();
        module->start();
        module->recreateVoiceManager();
    }
    done.store(true);
    audio.join();
}

// A module inside a layer: the layer's voices hold their child voices directly, so
// the manager is replaced while the instrument holds its processing suspended.
void replaceTheVoicesOfALayerModuleWhileBlocksRun()
{
    TestInstrument instrument;
    instrument.project->maxPolyphony = kSmallPolyphony;
    TestLayer layer(&instrument, "layer");
    auto module = makeRunningModule(VorPlugin::kPerVoiceLevel, &instrument, "m");
    module->setOwnerLayer(&layer);
    std::atomic<bool> done { false };
    std::atomic<long> blocks { 0 };
    ParentVoice parent;

    std::thread audio([&] {
        while (!done.load()) {
            blocks.fetch_add(1);
            {
                std::lock_guard<std::mutex> block(instrument.processingMutex);
                if (parent.child == nullptr)
                    module->startVoice(60, 100, 0, &parent);
                if (parent.child != nullptr)
                    parent.child->update();
            }
            std::this_thread::yield();
        }
    });
    waitUntilPositive(blocks);

    ScopedUiThread ui;
    int parameters = static_cast<int>(module->getParameterCount());
    for (int i = 0; i < kUiRounds; ++i) {
        module->recreateVoiceManager();
        module->resizeParameters(++parameters);
        module->stop();
        module->start();
        module->recreateVoiceManager();
    }
    done.store(true);
    audio.join();
    module->stop();
    EXPECT_EQ(parent.child, nullptr);
}

// The audio side walks a rack while the UI thread adds, replaces, detaches and reloads it.
void walkARackWhileTheUiChangesIt()
{
    TestInstrument instrument;
    Vudarar::GlobalFactory<VorUtility>::getInstance().registerCreator(
        kTestUtilityInfo.key, &createTestUtility<&kTestUtilityInfo>, &kTestUtilityInfo);
    auto rack = std::make_unique<VorUtilitiesStack>(&instrument, nullptr);
    std::atomic<bool> done { false };
    std::atomic<long> walks { 0 };
    std::atomic<long> visits { 0 };

    std::thread audio([&] {
        while (!done.load()) {
            rack->forEachPlugin([&visits](VorUtility* utility) {
                utility->processControlRate();
                if (utility->getProcessingLevel() == VorPlugin::kGlobalLevel)
                    visits.fetch_add(1, std::memory_order_relaxed);
            });
            walks.fetch_add(1);
            std::this_thread::yield();
        }
    });
    waitUntilPositive(walks);

    ScopedUiThread ui;
    for (int i = 0; i < kUiRounds; ++i) {
        const std::string uid = "u" + std::to_string(i % kRackUids);
        rack->addPlugin("@TestUtil", uid);
        if (i % 5 == 0) {
            if (VorUtility* detached = rack->detachPlugin("u1"))
                detached->destroy();
        }
        if (i % 7 == 0) {
            picojson::value saved;
            rack->getState(saved);
            rack->setState(saved);
        }
    }
    waitUntilPositive(visits);
    done.store(true);
    audio.join();
    // The last rounds added each of the four once more after the last detach: the rack holds
    // one of each.
    EXPECT_EQ(rack->getNumPlugins(), static_cast<std::size_t>(kRackUids));
    for (int u = 0; u < kRackUids; ++u)
        EXPECT_NE(rack->findPlugin("u" + std::to_string(u)), nullptr) << u;
    rack->setState(parseJson("[]"));
    EXPECT_GT(visits.load(), 0);
    Vudarar::destroyExecutionners(nullptr);
}

// Destroying a rack waits for the walk in progress.
void destroyARackDuringAWalk()
{
    TestInstrument instrument;
    auto rack = std::make_unique<VorPluginRack<TestModule, VorEffect>>(&instrument, nullptr);
    TestModule module(&instrument, "m");
    rack->addPlugin(&module, false);
    std::atomic<bool> inside { false };
    std::atomic<bool> walkEnded { false };
    auto* raw = rack.get();

    std::thread audio([&] {
        VorPluginRack<TestModule, VorEffect>::Reader reader(*raw);
        inside.store(true);
        while (!raw->isClosed())
            Vudarar::spinPause();
        EXPECT_EQ(reader.at(0), &module);
        walkEnded.store(true);
    });
    while (!inside.load())
        Vudarar::spinPause();
    rack.reset();
    EXPECT_TRUE(walkEnded.load());
    audio.join();
}

} // namespace

TEST(VoiceManagerConcurrency, ReplacingStoppingAndResizingWhileTheAudioThreadWalksTheVoices)
{
    walkVoicesWhileTheManagerChanges();
}

TEST(VoiceManagerConcurrency, ALayerModuleReplacesItsVoicesUnderTheInstrumentsSuspension)
{
    replaceTheVoicesOfALayerModuleWhileBlocksRun();
}

TEST(RackConcurrency, TheAudioThreadWalksWhileTheUiThreadAddsReplacesDetachesAndReloads)
{
    walkARackWhileTheUiChangesIt();
}

TEST(RackConcurrency, DestroyingARackWaitsForTheWalkInProgress) { destroyARackDuringAWalk(); }

TEST(VoiceManagerSanitized, ReplacingStoppingAndResizingWhileTheAudioThreadWalksTheVoices)
{
    walkVoicesWhileTheManagerChanges();
}

TEST(VoiceManagerSanitized, ALayerModuleReplacesItsVoicesUnderTheInstrumentsSuspension)
{
    replaceTheVoicesOfALayerModuleWhileBlocksRun();
}

TEST(RackSanitized, TheAudioThreadWalksWhileTheUiThreadAddsReplacesDetachesAndReloads)
{
    walkARackWhileTheUiChangesIt();
}

TEST(RackSanitized, DestroyingARackWaitsForTheWalkInProgress) { destroyARackDuringAWalk(); }
