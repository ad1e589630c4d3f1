// A host's reset carried out by the engine's blocks while the engine's timer runs the idle work of
// the library effects that have some: the reset's prepares of those effects (at their unchanged
// record, inside the block) and their idle work beside it meet nothing each other touches, every
// request is carried out by one block, and the instrument keeps its modules and its delay.

#include "engine/instrument/VorLayer.h"
#include "tests/engine/host/EngineFixture.h"
#include "tests/support/HangGuard.h"
#include "tests/support/InstrumentTestKinds.h"
#include "tests/support/TestInstrument.h"

#include <gtest/gtest.h>

#include <array>
#include <atomic>
#include <cmath>
#include <string>
#include <thread>
#include <vector>

namespace Felu::Test {
namespace {

constexpr int kResetRequests = 150;
// The kinds whose idle work the timer runs, named by their uids in the state below.
const char* const kIdleKinds[] = { "@Z5PitchShifter", "@Z5AnimatedReverb", "@Z5TrindleMKII" };
// A Maximizer at LookAhead 0.5: 240 samples of delay at 48 kHz.
constexpr VstInt32 kMaximizerDelay = 240;

std::string idleKindsState()
{
    std::string effects = R"({"path":"@Z5Maximizer","uid":"max","parameters":[1,"-","-","-","-","-","-",0.5]})";
    for (const char* kind : kIdleKinds)
        effects += std::string(R"(,{"path":")") + kind + R"(","uid":")" + (kind + 1) + R"("})";
    return R"({"path":"@VorInstrument","uid":"@VorInstrument","fxs":[)" + effects + "]}";
}

// A layer holding a test effect, the gate, that a reset walks before the instrument's rack, which
// holds a Maximizer at LookAhead 0.5.
constexpr const char* kResetGateUid = "gate";
const std::string kGatedState = std::string(R"({"path":"@VorInstrument","uid":"@VorInstrument","layers":[)")
    + R"({"path":"@VorLayer","uid":"layerA","fxs":[{"path":")" + kInstrumentTestEffectInfo.key + R"(","uid":")"
    + kResetGateUid + R"("}]}],"fxs":[{"path":"@Z5Maximizer","uid":"max","parameters":[1,"-","-","-","-","-","-",0.5]}]})";
// Rebuilds made while a reset is held at the gate.
constexpr int kGatedRebuilds = 12;

class EngineResetConcurrency : public EngineFixture {
protected:
    EngineResetConcurrency()
    {
        content.write("pluginDescription.json",
                      R"({"name":"Test Engine","vstid":"TENG","numOutputs":2,"numInputs":2,"isSynth":false})");
        VorInstrument::installLayerCreator(&VorLayer::create);
    }
    ~EngineResetConcurrency() override
    {
        engine.reset();
        VorInstrument::installLayerCreator(previousLayerCreator);
    }

    const VorInstrument::LayerCreator previousLayerCreator = VorInstrument::getLayerCreator();
};

} // namespace

// The audio thread renders a tone through the effects and the host's thread asks for a reset once
// the block after the last one carried it out has rendered, while this (the UI) thread ticks the
// timer after each block: ThreadSanitizer sees the idle work beside the reset's prepares.
TEST_F(EngineResetConcurrency, ResetsInBlocksBesideTheEffectsIdleWorkAreEachCarriedOutOnce)
{
    EngineVst& opened = createAndOpen();
    ASSERT_EQ(opened.applyState(idleKindsState()), 1);
    for (const char* kind : kIdleKinds)
        ASSERT_NE(opened.findPluginByUid(kind + 1), nullptr) << kind;
    ASSERT_EQ(opened.getReportedLatency(), kMaximizerDelay);
    dispatch(effMainsChanged, 0, 1);

    std::atomic<int> blocks { 0 };
    std::atomic<bool> done { false };
    bool finite = true;
    std::thread audio([&] {
        std::array<std::vector<float>, 2> inputs, outputs;
        for (auto& channel : inputs)
            channel.assign(static_cast<std::size_t>(kHostBlockSize), 0.0f);
        for (auto& channel : outputs)
            channel.assign(static_cast<std::size_t>(kHostBlockSize), 0.0f);
        std::array<float*, 2> in { inputs[0].data(), inputs[1].data() };
        std::array<float*, 2> out { outputs[0].data(), outputs[1].data() };
        constexpr float kToneStep = 0.05f;
        constexpr float kToneLevel = 0.25f;
        float phase = 0.0f;
        while (!done.load()) {
            for (std::size_t i = 0; i < static_cast<std::size_t>(kHostBlockSize); ++i, phase += kToneStep)
                inputs[0][i] = inputs[1][i] = kToneLevel * std::sin(phase);
            opened.processReplacing(in.data(), out.data(), static_cast<VstInt32>(kHostBlockSize));
            for (const auto& channel : outputs)
                for (float sample : channel)
                    finite = finite && std::isfinite(sample);
            blocks.fetch_add(1);
        }
    });
    std::thread hostThread([&] {
        for (int request = 0; request < kResetRequests; ++request) {
            const int seen = blocks.load();
            waitUntil([&] { return blocks.load() > seen; }, "a block after the last reset");
            opened.dispatcher(effVendorSpecific, kVstResetVendorIndex, kVstResetVendorValue, nullptr, 0.0f);
            waitUntil([&] { return opened.getBlockResetCount() == static_cast<std::uint64_t>(request + 1); },
                      "the block that carries the reset out");
        }
        done = true;
    });
    while (!done.load()) {
        // A tick after each block at least, so that the idle work falls among the resets.
        const int seen = blocks.load();
        tick();
        while (blocks.load() == seen && !done.load())
            std::this_thread::yield();
    }
    hostThread.join();
    audio.join();

    EXPECT_TRUE(finite);
    EXPECT_EQ(opened.getBlockResetCount(), static_cast<std::uint64_t>(kResetRequests));
    EXPECT_FALSE(opened.isResetPending());
    EXPECT_EQ(opened.getFailedBlockCount(), 0u);
    for (const char* kind : kIdleKinds)
        EXPECT_NE(opened.findPluginByUid(kind + 1), nullptr) << kind;
    EXPECT_EQ(opened.getReportedLatency(), kMaximizerDelay);
    EXPECT_EQ(opened.computeLatency(), kMaximizerDelay);
}


// The host asks for a reset; the block that carries it out is held at the gate, inside the reset,
// until this (the UI) thread has begun a rebuild that suspends processing: a Maximizer added to
// the instrument's rack, which the rack publishes and then prepares (its voices started) with
// processing suspended. The reset is a reader of the processing state, as a block is, so the
// rebuild's suspension waits for it to end before preparing: ThreadSanitizer sees the reset's
// prepare of the added Maximizer meet the rebuild's if it did not. Each rebuild then takes the
// Maximizer away again; every request is carried out by one block, and the rack keeps its delay.
TEST_F(EngineResetConcurrency, AResetInABlockEndsBeforeARebuildThatSuspendsProcessingGoesOn)
{
    // The adder names each Maximizer it makes with a uid of stepped time, not of the clock.
    const ScopedSteppingUidTime uidTime;
    registerInstrumentTestKinds();
    // The engine's own layers again (the test kinds bring a test layer).
    VorInstrument::installLayerCreator(&VorLayer::create);
    EngineVst& opened = createAndOpen();
    ASSERT_EQ(opened.applyState(kGatedState), 1);
    VorInstrument* instrument = opened.getInstrument();
    auto* gate = dynamic_cast<InstrumentTestEffect*>(opened.findPluginByUid(kResetGateUid));
    ASSERT_NE(gate, nullptr);
    ASSERT_EQ(opened.getReportedLatency(), kMaximizerDelay);
    dispatch(effMainsChanged, 0, 1);

    // The next suspend of the gate (the reset's, on the audio thread) tells this thread it is
    // held and waits there until a suspension of processing has begun.
    std::atomic<bool> armed { false };
    std::atomic<bool> held { false };
    gate->onSuspend = [instrument, &armed, &held]() {
        if (!armed.exchange(false))
            return;
        held.store(true);
        waitUntil([instrument]() { return instrument->getSuspendCount() != 0; }, "the rebuild's suspension");
    };
    std::atomic<bool> done { false };
    bool finite = true;
    std::thread audio([&] {
        std::array<std::vector<float>, 2> inputs, outputs;
        for (auto& channel : inputs)
            channel.assign(static_cast<std::size_t>(kHostBlockSize), 0.25f);
        for (auto& channel : outputs)
            channel.assign(static_cast<std::size_t>(kHostBlockSize), 0.0f);
        std::array<float*, 2> in { inputs[0].data(), inputs[1].data() };
        std::array<float*, 2> out { outputs[0].data(), outputs[1].data() };
        while (!done.load()) {
            opened.processReplacing(in.data(), out.data(), static_cast<VstInt32>(kHostBlockSize));
            for (const auto& channel : outputs)
                for (float sample : channel)
                    finite = finite && std::isfinite(sample);
        }
    });
    for (int rebuild = 0; rebuild < kGatedRebuilds; ++rebuild) {
        held.store(false);
        armed.store(true);
        opened.dispatcher(effVendorSpecific, kVstResetVendorIndex, kVstResetVendorValue, nullptr, 0.0f);
        if (!waitUntil([&] { return held.load(); }, "the reset held at the gate"))
            break;
        eval("plugin.instrument.addEffect('@Z5Maximizer', 'added', '')");
        EXPECT_NE(opened.findPluginByUid("added"), nullptr) << "rebuild " << rebuild;
        eval("plugin.removeModule('added')");
        if (!waitUntil([&] { return opened.getBlockResetCount() == static_cast<std::uint64_t>(rebuild + 1); },
                       "the block that carries the reset out"))
            break;
    }
    done = true;
    audio.join();
    gate->onSuspend = nullptr;

    EXPECT_TRUE(finite);
    EXPECT_EQ(opened.getBlockResetCount(), static_cast<std::uint64_t>(kGatedRebuilds));
    EXPECT_FALSE(opened.isResetPending());
    EXPECT_EQ(opened.getFailedBlockCount(), 0u);
    EXPECT_EQ(opened.findPluginByUid("added"), nullptr);
    EXPECT_EQ(opened.computeLatency(), kMaximizerDelay);
}

} // namespace Felu::Test
