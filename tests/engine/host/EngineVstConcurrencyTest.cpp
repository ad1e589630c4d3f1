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

} // namespace
