// The latency the engine reports to its host: the description's delay plus the delay of the
// library effects the instrument runs, taken at once from state loads and rate changes and,
// for changes while playing, once they have held; each change announced by one audioMasterIOChanged.

#include "engine/instrument/VorLayer.h"
#include "tests/engine/host/EngineFixture.h"

#include <gtest/gtest.h>

#include <array>
#include <atomic>
#include <cstddef>
#include <iterator>
#include <string>
#include <thread>
#include <vector>

namespace Felu::Test {
namespace {

constexpr VstInt32 kDescriptionDelay = 16;
// A wrapped module's own parameters follow the five effect parameters: the Maximizer's LookAhead is 7.
constexpr VstInt32 kLookAheadIndex = 7;
// At 48 kHz, eight chunks of rate × 0.02 × v² / 8 samples.
constexpr VstInt32 kDelayAtHalf = 240;
constexpr VstInt32 kDelayAtFull = 960;
constexpr VstInt32 kDelayAtQuarter = 56;
constexpr VstInt32 kDelayAtZero = 8;
constexpr VstInt32 kDelayAtHalfAt96k = 480;

std::string latencyMaximizer(const std::string& uid, const std::string& lookAhead, bool bypassed = false)
{
    return R"({"path":"@Z5Maximizer","uid":")" + uid + R"(","parameters":[)" + (bypassed ? "0" : "1")
        + R"(,"-","-","-","-","-","-",)" + lookAhead + "]}";
}

std::string latencyLayer(const std::string& uid, const std::string& effects, bool bypassed = false)
{
    return R"({"path":"@VorLayer","uid":")" + uid + R"(","parameters":[)" + (bypassed ? "0" : "1") + R"(],"fxs":[)"
        + effects + "]}";
}

std::string latencyState(const std::string& layers, const std::string& effects)
{
    return R"({"path":"@VorInstrument","uid":"@VorInstrument","layers":[)" + layers + R"(],"fxs":[)" + effects + "]}";
}

class EngineLatency : public EngineFixture {
protected:
    EngineLatency()
    {
        content.write("pluginDescription.json",
                      R"({"name":"Test Engine","vstid":"TENG","numOutputs":2,"numInputs":0,"isSynth":true,"initialDelay":)"
                          + std::to_string(kDescriptionDelay) + "}");
        // The engine's own layers (other suites install test layers process-wide).
        VorInstrument::installLayerCreator(&VorLayer::create);
    }
    ~EngineLatency() override
    {
        engine.reset();
        VorInstrument::installLayerCreator(previousLayerCreator);
    }

    std::size_t ioChanges() const { return callsOf(audioMasterIOChanged).size(); }

    const VorInstrument::LayerCreator previousLayerCreator = VorInstrument::getLayerCreator();
};

class EngineLatencyConcurrency : public EngineLatency {};

constexpr int kLatencyAudioBlocks = 2000;
constexpr int kPrepareRounds = 300;
// The host's rates in turn, and the delay of one Maximizer at LookAhead 0.5 at each.
struct RateDelay {
    float rate;
    VstInt32 delay;
};
constexpr RateDelay kPrepareRates[] = { { 96000.0f, kDelayAtHalfAt96k }, { 48000.0f, kDelayAtHalf } };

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
    ASSERT_EQ(opened.applyState(latencyState(latencyLayer("layerA", latencyMaximizer("maxA", "0.5")),
                                             latencyMaximizer("maxB", "0.5"))),
              1);
    Vudarar::InternalPlugin* maximizer = opened.findPluginByUid("maxB");
    ASSERT_NE(maximizer, nullptr);
    std::atomic<bool> done { false };
    std::thread audio([&opened, maximizer, &done]() {
        std::array<std::vector<float>, 2> channels;
        for (auto& channel : channels)
            channel.assign(static_cast<std::size_t>(kHostBlockSize), 0.0f);
        std::array<float*, 2> outputs { channels[0].data(), channels[1].data() };
        for (int block = 0; block < kLatencyAudioBlocks; ++block) {
            // Host automation of the LookAhead arrives with the blocks; the last block sets 1.0.
            const float value = block + 1 == kLatencyAudioBlocks ? 1.0f : static_cast<float>(block % 11) * 0.1f;
            maximizer->setParameter(kLookAheadIndex, value);
            opened.processReplacing(nullptr, outputs.data(), static_cast<VstInt32>(kHostBlockSize));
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
}

// The host prepares at alternating rates on its own thread while the engine's timer runs:
// the timer's latency refresh, its walk of the effect racks and the effects' prepares never
// meet, and once the host's thread is done the host is told the delay at the last rate.
TEST_F(EngineLatencyConcurrency, PreparesAtChangingRatesBesideTheTimerLeaveTheDelayAtTheLastRate)
{
    EngineVst& opened = createAndOpen();
    ASSERT_EQ(opened.applyState(latencyState(latencyLayer("layerA", latencyMaximizer("maxA", "0.5")),
                                             latencyMaximizer("maxB", "0.5"))),
              1);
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
}

} // namespace Felu::Test
