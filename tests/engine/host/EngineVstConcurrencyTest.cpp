#include "tests/engine/host/EngineFixture.h"

#include "tests/support/CountingAllocator.h"

#include <gtest/gtest.h>

#include <cstddef>
#include <thread>

namespace {

class EngineVstConcurrency : public Felu::Test::EngineFixture {};

constexpr int kStateLoads = 200;
constexpr int kAudioBlocks = 1000;

TEST_F(EngineVstConcurrency, HostWritesDuringRepeatedStateLoadsOnlyReachTheCache)
{
    writeParametersDuringStateLoads(kStateLoads);
}

TEST_F(EngineVstConcurrency, ParameterWritesAndChangeReportsOnTheAudioThreadNeverAllocate)
{
    content.write("parameters.json", targetedParametersJson());
    EngineVst& engine = createAndOpen();
    for (const bool notifications : { false, true }) {
        engine.setWantParametersNotifications(notifications);
        std::size_t allocations = 0;
        std::thread audio([this, &engine, &allocations]() {
            std::array<std::vector<float>, 2> channels;
            for (auto& channel : channels)
                channel.assign(static_cast<std::size_t>(kHostBlockSize), 0.0f);
            std::array<float*, 2> outputs { channels[0].data(), channels[1].data() };
            Felu::Test::CountingAllocator::Scope counting;
            for (int block = 0; block < kAudioBlocks; ++block) {
                engine.setParameter(block % kNumParameters, static_cast<float>(block % 10) * 0.1f);
                // The instrument reports its own changes from its control tick.
                engine.notifyParameterChanged((block + 1) % kNumParameters);
                engine.processReplacing(nullptr, outputs.data(), static_cast<VstInt32>(kHostBlockSize));
            }
            allocations = counting.allocations();
        });
        audio.join();
        EXPECT_EQ(allocations, 0u) << notifications;
        EXPECT_EQ(engine.getFailedBlockCount(), 0u);
        tick();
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
