#include "tests/engine/host/EngineFixture.h"

#include "tests/support/CountingAllocator.h"

#include <gtest/gtest.h>

#include <cstddef>
#include <cstdio>
#include <string>
#include <thread>
#include <vector>

namespace {

class EngineVstConcurrency : public Felu::Test::EngineFixture {};

constexpr int kStateLoads = 200;
constexpr int kAudioBlocks = 1000;
// The targeted parameters: the instrument's Level, and the bypass switch of the effect "Fx".
constexpr int kConcurrentLevelParameter = 0;
constexpr int kConcurrentEffectParameter = 1;

// After the loads the last state's modules are in place, and a host thread's writes reach the
// cache and those modules again.
TEST_F(EngineVstConcurrency, HostWritesDuringRepeatedStateLoadsOnlyReachTheCache)
{
    constexpr float kLevelAfter = 0.125f; // never one of the writer's values
    writeParametersDuringStateLoads(kStateLoads);
    ASSERT_FALSE(HasFatalFailure());
    EXPECT_EQ(instrumentTags(), std::vector<std::string> { (kStateLoads - 1) % 2 == 0 ? "even" : "odd" });
    ParameterTargetModule* effect = engine->getInstrument()->findModule("Fx");
    ASSERT_NE(effect, nullptr);

    for (const float state : { VorPlugin::kBypassedValue, VorPlugin::kActiveValue }) {
        std::thread host([this, state]() {
            engine->setParameter(kConcurrentLevelParameter, kLevelAfter);
            engine->setParameter(kConcurrentEffectParameter, state);
        });
        host.join();
        EXPECT_FLOAT_EQ(engine->getParameter(kConcurrentLevelParameter), kLevelAfter);
        EXPECT_FLOAT_EQ(engine->getParameter(kConcurrentEffectParameter), state);
        EXPECT_FLOAT_EQ(engine->counting()->getParameter(VorInstrument::kLevelParameter), kLevelAfter);
        EXPECT_FLOAT_EQ(effect->getParameter(VorPlugin::kBypassParameter), state);
    }
}

// The audio thread writes parameters and reports the instrument's changes beside its blocks:
// nothing allocates, the last write is in the cache and on the module it targets, and the
// reports reach the script at the next engine tick, with the cache's values, only while it
// asks for them.
TEST_F(EngineVstConcurrency, ParameterWritesAndChangeReportsOnTheAudioThreadNeverAllocate)
{
    constexpr int kValueSteps = 10;
    const auto written = [](int block) { return static_cast<float>(block % kValueSteps) * 0.1f; };
    // The value of the audio thread's last write to `index`.
    const auto lastWritten = [&written](int index) {
        int block = kAudioBlocks - 1;
        while (block % kNumParameters != index)
            --block;
        return written(block);
    };
    // The last value the script was told for `index`, or "none".
    const auto lastReported = [this](int index) {
        return eval("var last = 'none'; notes.forEach(function(n) { if (n.indexOf('" + std::to_string(index)
                    + ":') == 0) last = n.substring(n.indexOf(':') + 1); }); last");
    };
    const auto asReported = [](float value) {
        char text[32];
        std::snprintf(text, sizeof(text), "%.6f", static_cast<double>(value));
        return std::string(text);
    };
    content.write("parameters.json", targetedParametersJson());
    EngineVst& engine = createAndOpen();
    for (const bool notifications : { false, true }) {
        engine.setWantParametersNotifications(notifications);
        std::size_t allocations = 0;
        std::thread audio([this, &engine, &allocations, &written]() {
            std::array<std::vector<float>, 2> channels;
            for (auto& channel : channels)
                channel.assign(static_cast<std::size_t>(kHostBlockSize), 0.0f);
            std::array<float*, 2> outputs { channels[0].data(), channels[1].data() };
            Felu::Test::CountingAllocator::Scope counting;
            for (int block = 0; block < kAudioBlocks; ++block) {
                engine.setParameter(block % kNumParameters, written(block));
                // The instrument reports its own changes from its control tick.
                engine.notifyParameterChanged((block + 1) % kNumParameters);
                engine.processReplacing(nullptr, outputs.data(), static_cast<VstInt32>(kHostBlockSize));
            }
            allocations = counting.allocations();
        });
        audio.join();
        EXPECT_EQ(allocations, 0u) << notifications;
        EXPECT_EQ(engine.getFailedBlockCount(), 0u);
        EXPECT_FLOAT_EQ(this->engine->counting()->getParameter(VorInstrument::kLevelParameter),
                        lastWritten(kConcurrentLevelParameter)) << notifications;
        EXPECT_FLOAT_EQ(engine.getParameter(kConcurrentLevelParameter), lastWritten(kConcurrentLevelParameter))
            << notifications;
        tick();
        // The effect is not in the initial preset: its parameter reads back what that leaves.
        for (const int index : { kConcurrentLevelParameter, kConcurrentEffectParameter })
            EXPECT_EQ(lastReported(index), notifications ? asReported(engine.getParameter(index)) : "none")
                << index
                << (notifications ? ": the value at the tick reaches the script" : ": nothing is reported unasked");
    }
}

// Host automation of a link setting on the audio thread while the UI thread adds and removes
// that modulator's links: the write never meets a list being resized, and a write that
// arrives while processing is suspended reaches the link at the next engine tick.
TEST_F(EngineVstConcurrency, HostAutomationOfALinkSettingNeverMeetsALinkListBeingResized)
{
    constexpr int kLinkRounds = 300;
    constexpr float kEarlierMin = 0.5f;
    constexpr float kAutomatedMin = 0.25f;
    Felu::Test::registerInstrumentTestKinds();
    content.write("parameters.json", R"({"p":[{"id":"linkmin","m":{"t":"mod","ml":0,"p":1}}]})");
    EngineVst& opened = createAndOpen();
    ASSERT_EQ(opened.applyState(stateWithEffect("links")), 1);
    VorInstrument* instrument = opened.getInstrument();
    VorModulator* modulator = instrument->addModulator("@ITestMod", "mod");
    auto* target = dynamic_cast<VorPlugin*>(opened.findPluginByUid("Fx"));
    ASSERT_NE(modulator, nullptr);
    ASSERT_NE(target, nullptr);
    ASSERT_TRUE(modulator->addModulationLink(target, 0, 0));

    std::atomic<bool> done { false };
    std::thread audio([&opened, &done]() {
        int step = 0;
        while (!done.load()) {
            opened.setParameter(0, static_cast<float>(step % 100) * 0.01f);
            ++step;
        }
    });
    for (int round = 0; round < kLinkRounds; ++round) {
        ASSERT_TRUE(modulator->addModulationLink(target, 0, 0));
        modulator->removeLinkAt(1);
    }
    done.store(true);
    audio.join();

    // A write held back by a suspension lands on the link once the UI thread has ticked.
    opened.setParameter(0, kEarlierMin);
    {
        ScopedProcessingSuspension suspension(instrument);
        std::thread held([&opened]() { opened.setParameter(0, kAutomatedMin); });
        held.join();
        EXPECT_FLOAT_EQ(modulator->getLinkMin(0), kEarlierMin) << "nothing reaches the link while suspended";
    }
    tick();
    EXPECT_FLOAT_EQ(modulator->getLinkMin(0), kAutomatedMin);
    EXPECT_FLOAT_EQ(opened.getParameter(0), kAutomatedMin);
}

} // namespace
