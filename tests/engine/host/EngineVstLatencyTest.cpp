// The latency the engine reports to its host: the description's delay plus the delay of the
// library effects the instrument runs, taken at once from state loads and rate changes and,
// for changes while playing, once they have held; each change announced by one audioMasterIOChanged.

#include "tests/engine/host/LatencyFixture.h"
#include "tests/support/MutexProbe.h"

#include <gtest/gtest.h>

#include <array>
#include <atomic>
#include <cstddef>
#include <iterator>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace Felu::Test {
namespace {

// A sounding layer through one Maximizer, and one Maximizer in the instrument's rack, each at
// LookAhead 0.5.
const std::string kSoundingRack =
    latencyState(soundingLayer("layerA", "oscA", latencyMaximizer("maxA", "0.5")), latencyMaximizer("maxB", "0.5"));
constexpr const char* kSoundingRackUids[] = { "layerA", "oscA", "maxA", "maxB" };

class EngineLatencyConcurrency : public EngineLatency {
protected:
    void expectSoundingRackInPlace(const char* what)
    {
        for (const char* uid : kSoundingRackUids)
            EXPECT_NE(engine->findPluginByUid(uid), nullptr) << what << ": " << uid;
    }
};

constexpr int kLatencyAudioBlocks = 2000;
constexpr int kPrepareRounds = 300;

// The ways a rebuild of the racks reaches the engine: a user preset loaded from the editor, a
// host's state on the UI thread, a state the host gave on another thread applied by the timer.
enum class LoadWay { EditorPreset, HostState, ParkedState };
struct LoadWayName {
    LoadWay way;
    const char* name;
};
constexpr LoadWayName kLoadWays[] = { { LoadWay::EditorPreset, "editor preset" },
                                      { LoadWay::HostState, "host state" },
                                      { LoadWay::ParkedState, "parked state" } };

// Loads of each way.
constexpr int kRebuildLoads = 16;

// Two presets whose racks share no module, and what each delays at 48 kHz.
const std::string kRackA = latencyState(latencyLayer("layerA", latencyMaximizer("maxA", "0.5")), latencyMaximizer("maxB", "0.5"));
const std::string kRackB = latencyState(latencyLayer("layerB", latencyMaximizer("maxE", "0.5")),
                                        latencyMaximizer("maxC", "1.0") + "," + latencyMaximizer("maxD", "0.25"));
constexpr VstInt32 kRackADelay = kDescriptionDelay + 2 * kDelayAtHalf;
constexpr VstInt32 kRackBDelay = kDescriptionDelay + kDelayAtHalf + kDelayAtFull + kDelayAtQuarter;

class EngineRebuilds : public EngineLatency {
protected:
    EngineRebuilds()
    {
        userFolder.write("presets/Rack A.mvcp", kRackA);
        userFolder.write("presets/Rack B.mvcp", kRackB);
    }

    void load(EngineVst& opened, LoadWay way, bool rackA)
    {
        const std::string& text = rackA ? kRackA : kRackB;
        switch (way) {
        case LoadWay::EditorPreset:
            opened.getPluginEvents()->loadUserPresetRequested.fire(opened.getProject()->getUserExpansion(),
                                                                   rackA ? "Rack A.mvcp" : "Rack B.mvcp");
            break;
        case LoadWay::HostState: {
            std::string copy = text;
            opened.setChunk(copy.data(), static_cast<VstInt32>(copy.size()), false);
            break;
        }
        case LoadWay::ParkedState: {
            std::thread hostThread([&opened, copy = text]() mutable {
                opened.setChunk(copy.data(), static_cast<VstInt32>(copy.size()), false);
            });
            hostThread.join();
            tick();
            break;
        }
        }
    }

    // Loads the two presets in turn on this (the UI) thread while the host's thread prepares at
    // changing rates and block sizes and renders blocks between its prepares. Each load waits
    // for a prepare after the previous one, so they interleave however the threads are
    // scheduled; the host ends on its last setup.
    void loadBesidePrepares(LoadWay way, const char* name)
    {
        EngineVst& opened = *engine;
        std::atomic<int> prepares { 0 };
        std::atomic<bool> loadsDone { false };
        std::thread hostThread([this, &opened, &prepares, &loadsDone]() {
            while (!loadsDone.load()) {
                for (const HostSetup& setup : kHostSetups) {
                    prepareFor(opened, setup);
                    for (int block = 0; block < kBlocksPerPrepare; ++block)
                        processBlock();
                    prepares.fetch_add(1);
                }
            }
        });
        for (int round = 0; round < kRebuildLoads; ++round) {
            const int seen = prepares.load();
            while (prepares.load() == seen)
                std::this_thread::yield();
            const bool rackA = round % 2 == 0;
            load(opened, way, rackA);
            // The load's racks are built, the other preset's gone.
            EXPECT_NE(opened.findPluginByUid(rackA ? "maxA" : "maxC"), nullptr) << name << ", load " << round;
            EXPECT_NE(opened.findPluginByUid(rackA ? "maxB" : "maxE"), nullptr) << name << ", load " << round;
            EXPECT_EQ(opened.findPluginByUid(rackA ? "maxC" : "maxA"), nullptr) << name << ", load " << round;
        }
        loadsDone.store(true);
        hostThread.join();
        // The last setup is 48 kHz; the host was told the last preset's delay there, by whichever
        // of the last load and the last prepare came later.
        const VstInt32 expected = kRebuildLoads % 2 == 0 ? kRackBDelay : kRackADelay;
        EXPECT_EQ(opened.getReportedLatency(), expected) << name;
        EXPECT_EQ(opened.computeLatency(), expected) << name;
        EXPECT_EQ(opened.getFailedBlockCount(), 0u) << name;
    }

    void loadEveryWayBesidePrepares()
    {
        createAndOpen();
        for (const LoadWayName& way : kLoadWays)
            loadBesidePrepares(way.way, way.name);
    }
};

// ThreadSanitizer sees the threads meet; AddressSanitizer sees a prepare walk a freed module.
class EngineRebuildsConcurrency : public EngineRebuilds {};
class EngineRebuildsSanitized : public EngineRebuilds {};

} // namespace

TEST_F(EngineLatency, TheReportedLatencyFollowsTheEffectsTheInstrumentRuns)
{
    struct Case {
        const char* what;
        std::string state;
        VstInt32 expected;
    };
    const std::string half = latencyMaximizer("maxA", "0.5");
    const Case cases[] = {
        { "no effect", latencyState("", ""), kDescriptionDelay },
        { "instrument level", latencyState("", half), kDescriptionDelay + kDelayAtHalf },
        { "in a layer", latencyState(latencyLayer("layerA", half), ""), kDescriptionDelay + kDelayAtHalf },
        { "bypassed", latencyState("", latencyMaximizer("maxA", "0.5", true)), kDescriptionDelay },
        { "LookAhead left at 0", latencyState("", latencyMaximizer("maxA", R"("-")")), kDescriptionDelay + kDelayAtZero },
        { "two in series", latencyState("", half + "," + latencyMaximizer("maxB", "1.0")),
          kDescriptionDelay + kDelayAtHalf + kDelayAtFull },
        { "two in series in a layer", latencyState(latencyLayer("layerA", half + "," + latencyMaximizer("maxB", "1.0")), ""),
          kDescriptionDelay + kDelayAtHalf + kDelayAtFull },
        { "the longest layer, then the instrument's rack",
          latencyState(latencyLayer("layerA", half) + "," + latencyLayer("layerB", latencyMaximizer("maxB", "1.0")),
                       latencyMaximizer("maxC", "0.25")),
          kDescriptionDelay + kDelayAtFull + kDelayAtQuarter },
        { "a bypassed layer adds nothing",
          latencyState(latencyLayer("layerA", half) + "," + latencyLayer("layerB", latencyMaximizer("maxB", "1.0"), true),
                       ""),
          kDescriptionDelay + kDelayAtHalf },
    };
    EngineVst& opened = createAndOpen();
    EXPECT_EQ(opened.getReportedLatency(), kDescriptionDelay);
    VstInt32 previous = opened.getReportedLatency();
    for (const Case& c : cases) {
        ASSERT_EQ(opened.applyState(c.state), 1) << c.what;
        // The record holds the new value as soon as the load ends; the host hears of it at the next tick.
        EXPECT_EQ(opened.getReportedLatency(), c.expected) << c.what;
        EXPECT_EQ(opened.computeLatency(), c.expected) << c.what;
        host.clear();
        tick();
        tick();
        EXPECT_EQ(ioChanges(), c.expected != previous ? 1u : 0u) << c.what;
        previous = c.expected;
    }
}

TEST_F(EngineLatency, AChangeWhilePlayingIsReportedOnceItHasHeld)
{
    EngineVst& opened = createAndOpen();
    ASSERT_EQ(opened.applyState(latencyState("", latencyMaximizer("maxA", "0.5"))), 1);
    tick();
    host.clear();
    Vudarar::InternalPlugin* maximizer = opened.findPluginByUid("maxA");
    ASSERT_NE(maximizer, nullptr);

    // A LookAhead swept on every tick is not reported while it moves.
    const float sweep[] = { 0.6f, 0.7f, 0.8f, 0.9f, 1.0f };
    for (const float value : sweep) {
        maximizer->setParameter(kLookAheadIndex, value);
        tick();
    }
    EXPECT_EQ(opened.getReportedLatency(), kDescriptionDelay + kDelayAtHalf);
    EXPECT_EQ(ioChanges(), 0u);
    // Held, it is taken after kLatencySettleTicks ticks and announced once.
    for (int i = 1; i < EngineVst::kLatencySettleTicks - 1; ++i)
        tick();
    EXPECT_EQ(opened.getReportedLatency(), kDescriptionDelay + kDelayAtHalf);
    tick();
    EXPECT_EQ(opened.getReportedLatency(), kDescriptionDelay + kDelayAtFull);
    EXPECT_EQ(ioChanges(), 1u);
    for (int i = 0; i < EngineVst::kLatencySettleTicks * 2; ++i)
        tick();
    EXPECT_EQ(ioChanges(), 1u);

    // Bypassing the module takes its delay away the same way.
    maximizer->setParameter(VorPlugin::kBypassParameter, VorPlugin::kBypassedValue);
    for (int i = 0; i < EngineVst::kLatencySettleTicks; ++i)
        tick();
    EXPECT_EQ(opened.getReportedLatency(), kDescriptionDelay);
    EXPECT_EQ(ioChanges(), 2u);
}

TEST_F(EngineLatency, ARateChangeReportsTheDelayAtTheNewRateAtOnce)
{
    EngineVst& opened = createAndOpen();
    ASSERT_EQ(opened.applyState(latencyState("", latencyMaximizer("maxA", "0.5"))), 1);
    EXPECT_EQ(opened.getReportedLatency(), kDescriptionDelay + kDelayAtHalf);
    dispatch(effSetSampleRate, 0, 0, nullptr, 96000.0f);
    EXPECT_EQ(opened.getReportedLatency(), kDescriptionDelay + kDelayAtHalfAt96k);
}

TEST_F(EngineLatencyConcurrency, TheUiThreadTakesTheLatencyWhileTheAudioThreadTurnsTheLookAhead)
{
    EngineVst& opened = createAndOpen();
    ASSERT_EQ(opened.applyState(kSoundingRack), 1);
    Vudarar::InternalPlugin* maximizer = opened.findPluginByUid("maxB");
    ASSERT_NE(maximizer, nullptr);
    std::atomic<bool> done { false };
    int unfiniteBlocks = 0;
    std::thread audio([this, maximizer, &done, &unfiniteBlocks]() {
        for (int block = 0; block < kLatencyAudioBlocks; ++block) {
            // Host automation of the LookAhead arrives with the blocks; the last block sets 1.0.
            const float value = block + 1 == kLatencyAudioBlocks ? 1.0f : static_cast<float>(block % 11) * 0.1f;
            maximizer->setParameter(kLookAheadIndex, value);
            if (!isFinite(processBlockStriking(block == 0)))
                ++unfiniteBlocks;
        }
        done.store(true);
    });
    while (!done.load()) {
        tick();
        EXPECT_GE(opened.computeLatency(), kDescriptionDelay + kDelayAtHalf + kDelayAtZero);
    }
    audio.join();
    for (int i = 0; i < EngineVst::kLatencySettleTicks; ++i)
        tick();
    EXPECT_EQ(opened.getReportedLatency(), kDescriptionDelay + kDelayAtHalf + kDelayAtFull);
    EXPECT_EQ(opened.getFailedBlockCount(), 0u);
    EXPECT_EQ(unfiniteBlocks, 0);
    expectSoundingRackInPlace("after the blocks");
    expectPlaysAsItsStateLoadedAfresh("the turned rack");
}

// The host prepares at alternating rates on its own thread while the engine's timer runs:
// the timer's latency refresh, its walk of the effect racks and the effects' prepares never
// meet, and once the host's thread is done the host is told the delay at the last rate.
TEST_F(EngineLatencyConcurrency, PreparesAtChangingRatesBesideTheTimerLeaveTheDelayAtTheLastRate)
{
    EngineVst& opened = createAndOpen();
    ASSERT_EQ(opened.applyState(kSoundingRack), 1);
    // Relaxed on purpose: the hand-over orders nothing else between the threads.
    std::atomic<int> ticks { 0 };
    std::atomic<bool> done { false };
    std::thread hostThread([&opened, &ticks, &done]() {
        for (int round = 0; round < kPrepareRounds; ++round) {
            // Each prepare waits for a tick after the previous one, so they interleave however
            // the threads are scheduled.
            const int seen = ticks.load(std::memory_order_relaxed);
            while (ticks.load(std::memory_order_relaxed) == seen)
                std::this_thread::yield();
            const float rate = kPrepareRates[static_cast<std::size_t>(round) % std::size(kPrepareRates)].rate;
            opened.dispatcher(effSetSampleRate, 0, 0, nullptr, rate);
        }
        done.store(true, std::memory_order_relaxed);
    });
    while (!done.load(std::memory_order_relaxed)) {
        tick();
        ticks.fetch_add(1, std::memory_order_relaxed);
    }
    hostThread.join();
    const RateDelay& last = kPrepareRates[static_cast<std::size_t>(kPrepareRounds - 1) % std::size(kPrepareRates)];
    const VstInt32 expected = kDescriptionDelay + 2 * last.delay;
    EXPECT_EQ(opened.getReportedLatency(), expected);
    EXPECT_EQ(opened.computeLatency(), expected);
    // The last change reaches the host at the next tick, and nothing moves after it.
    tick();
    host.clear();
    for (int i = 0; i < EngineVst::kLatencySettleTicks * 2; ++i)
        tick();
    EXPECT_EQ(ioChanges(), 0u);
    EXPECT_EQ(opened.getReportedLatency(), expected);
    // Every module took the last rate: the rack plays as its state loaded at that rate.
    expectSoundingRackInPlace("after the prepares");
    ASSERT_EQ(opened.getSampleRate(), last.rate);
    expectPlaysAsItsStateLoadedAfresh("the rack prepared at changing rates");
}

// The timer's refresh walks the effects beside blocks: inside the walk the processing mutex is
// free and a block on the audio thread renders; the changed delay is taken once it has held.
TEST_F(EngineLatencyConcurrency, ABlockRendersWhileTheTimerWalksTheEffects)
{
    constexpr VstInt32 kProbeDelay = 64;
    registerInstrumentTestKinds();
    // The test kinds bring test layers of their own; the sounding layer is the engine's.
    VorInstrument::installLayerCreator(&VorLayer::create);
    EngineVst& opened = createAndOpen();
    const std::string state = latencyState(soundingLayer("layerA", "oscA", ""), R"({"path":"@ITestFx","uid":"probe"})");
    ASSERT_EQ(opened.applyState(state), 1);
    auto* probe = dynamic_cast<InstrumentTestEffect*>(opened.findPluginByUid("probe"));
    ASSERT_NE(probe, nullptr);
    ASSERT_EQ(opened.getReportedLatency(), kDescriptionDelay);

    int walks = 0;
    int freeDuringWalk = 0;
    int blocksDuringWalk = 0;
    int unfiniteBlocks = 0;
    probe->onLatencyQuery = [&]() {
        ++walks;
        if (!isFreeToAnotherThread(opened.getProcessingMutex()))
            return;
        ++freeDuringWalk;
        // Each block strikes the note again, so the layer sounds through the walk.
        std::thread audio([this, &unfiniteBlocks]() {
            if (!isFinite(processBlockStriking(true)))
                ++unfiniteBlocks;
        });
        audio.join();
        ++blocksDuringWalk;
    };
    probe->latency.store(kProbeDelay);
    for (int i = 0; i < EngineVst::kLatencySettleTicks; ++i)
        tick();
    probe->onLatencyQuery = nullptr;

    EXPECT_EQ(walks, EngineVst::kLatencySettleTicks);
    EXPECT_EQ(freeDuringWalk, walks);
    EXPECT_EQ(blocksDuringWalk, walks);
    EXPECT_EQ(unfiniteBlocks, 0);
    EXPECT_EQ(opened.getFailedBlockCount(), 0u);
    EXPECT_EQ(opened.getReportedLatency(), kDescriptionDelay + kProbeDelay);
    EXPECT_EQ(opened.computeLatency(), kDescriptionDelay + kProbeDelay);
    EXPECT_EQ(opened.findPluginByUid("probe"), probe);
    EXPECT_NE(opened.findPluginByUid("oscA"), nullptr);
}

// The timer ticks (the latency refresh, the idle work of the three library effects that have
// some) while the audio thread renders and turns a look-ahead: no block finds the processing
// mutex taken, since nothing but the blocks takes it here, and the idle work meets nothing
// the blocks touch.
TEST_F(EngineLatencyConcurrency, NoBlockFindsTheProcessingMutexTakenWhileTheTimerTicks)
{
    const char* const idleKinds[] = { "@Z5PitchShifter", "@Z5AnimatedReverb", "@Z5TrindleMKII" };
    std::string effects = latencyMaximizer("maxA", "0.5");
    for (const char* kind : idleKinds)
        effects += std::string(R"(,{"path":")") + kind + R"(","uid":")" + (kind + 4) + R"("})";
    EngineVst& opened = createAndOpen();
    // A layer that sounds once struck: the blocks beside the ticks strike nothing, the render that
    // follows them does.
    ASSERT_EQ(opened.applyState(latencyState(soundingLayer("layerA", "oscA", ""), effects)), 1);
    for (const char* kind : idleKinds)
        ASSERT_NE(opened.findPluginByUid(kind + 4), nullptr) << kind;
    Vudarar::InternalPlugin* maximizer = opened.findPluginByUid("maxA");
    ASSERT_NE(maximizer, nullptr);
    std::atomic<int> blocks { 0 };
    std::atomic<bool> done { false };
    int blocksThatFoundItTaken = 0;
    int unfiniteBlocks = 0;
    std::thread audio([&]() {
        for (int block = 0; block < kLatencyAudioBlocks; ++block) {
            // The last block sets 1.0.
            const float value = block + 1 == kLatencyAudioBlocks ? 1.0f : static_cast<float>(block % 11) * 0.1f;
            maximizer->setParameter(kLookAheadIndex, value);
            {
                std::unique_lock<std::mutex> probe(opened.getProcessingMutex(), std::try_to_lock);
                if (!probe.owns_lock())
                    ++blocksThatFoundItTaken;
            }
            if (!isFinite(processBlock()))
                ++unfiniteBlocks;
            blocks.fetch_add(1);
        }
        done.store(true);
    });
    while (!done.load()) {
        // A tick after each block at least, so that ticks and blocks interleave.
        const int seen = blocks.load();
        tick();
        while (blocks.load() == seen && !done.load())
            std::this_thread::yield();
    }
    audio.join();
    EXPECT_EQ(blocksThatFoundItTaken, 0);
    EXPECT_EQ(opened.getFailedBlockCount(), 0u);
    EXPECT_EQ(unfiniteBlocks, 0);
    for (const char* uid : { "layerA", "oscA", "maxA" })
        EXPECT_NE(opened.findPluginByUid(uid), nullptr) << uid;
    for (const char* kind : idleKinds)
        EXPECT_NE(opened.findPluginByUid(kind + 4), nullptr) << kind;
    // The last LookAhead has held: the host is told the delay it gives, with the other effects' own.
    for (int i = 0; i < EngineVst::kLatencySettleTicks; ++i)
        tick();
    EXPECT_EQ(opened.getReportedLatency(), opened.computeLatency());
    EXPECT_GE(opened.computeLatency(), kDescriptionDelay + kDelayAtFull);
    expectPlaysAsItsStateLoadedAfresh("the rack whose idle work ran beside the blocks");
}

TEST_F(EngineRebuildsConcurrency, LoadsOfEveryWayBesidePreparesAtChangingRatesBuildTheirRacks)
{
    loadEveryWayBesidePrepares();
}

TEST_F(EngineRebuildsSanitized, LoadsOfEveryWayBesidePreparesAtChangingRatesBuildTheirRacks)
{
    loadEveryWayBesidePrepares();
}

// The host reactivates the instance on one thread while its audio thread renders: the
// reactivation's prepare and the blocks take turns, and every block renders.
TEST_F(EngineLatencyConcurrency, BlocksBesideAReactivationFromAnotherThread)
{
    constexpr int kReactivations = 100;
    // The audio thread strikes the note again every so many blocks, so that the layer sounds
    // after the reactivations too.
    constexpr int kBlocksPerStrike = 8;
    EngineVst& opened = createAndOpen();
    ASSERT_EQ(opened.applyState(kSoundingRack), 1);
    std::atomic<int> blocks { 0 };
    std::atomic<bool> done { false };
    int unfiniteBlocks = 0;
    std::thread audio([&]() {
        while (!done.load()) {
            if (!isFinite(processBlockStriking(blocks.load() % kBlocksPerStrike == 0)))
                ++unfiniteBlocks;
            blocks.fetch_add(1);
        }
    });
    std::thread hostThread([&]() {
        for (int round = 0; round < kReactivations; ++round) {
            const int seen = blocks.load();
            while (blocks.load() == seen)
                std::this_thread::yield();
            opened.dispatcher(effMainsChanged, 0, round % 2 == 0 ? 0 : 1, nullptr, 0.0f);
        }
        opened.dispatcher(effMainsChanged, 0, 1, nullptr, 0.0f);
        done.store(true);
    });
    hostThread.join();
    audio.join();
    EXPECT_EQ(opened.getFailedBlockCount(), 0u);
    EXPECT_FALSE(opened.isSuspended());
    EXPECT_EQ(opened.getReportedLatency(), kRackADelay);
    EXPECT_EQ(opened.computeLatency(), kRackADelay);
    EXPECT_EQ(unfiniteBlocks, 0);
    expectSoundingRackInPlace("after the reactivations");
    expectPlaysAsItsStateLoadedAfresh("the reactivated rack");
}

} // namespace Felu::Test
