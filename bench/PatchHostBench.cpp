// Cost of the patch host's per-block work: voice start with a steal in a full pool of 64,
// binding and folding 32 output ports, and the send-and-output stage with steady and
// ramping gains. Items are voices started or frames processed.

#include "dsp/host/Z5SendAndOutput.h"
#include "dsp/host/Z5StreamManager.h"
#include "dsp/host/Z5VoiceManager.h"
#include "dsp/host/Z5VoiceRegistry.h"
#include "dsp/host/Z5VoiceUser.h"

#include <benchmark/benchmark.h>

#include <vector>

namespace {

using namespace Ysk::Z5M;

constexpr int kBlockFrames = 256;
constexpr int kVoiceBlockSize = 256;
constexpr int kPorts = Z5StreamManager::kOutputs;
constexpr int kHostChannels = 2 + 2 * (kPorts - 1);
constexpr int kWriterChannels = 6;

// A registry that only hands out the pool.
class PoolOnlyRegistry : public Z5VoiceRegistry {
public:
    PoolOnlyRegistry() : manager(kVoiceBlockSize, Z5VoiceManager::kMaxVoices) {}
    Z5VoiceManager* getVoiceManager() override { return &manager; }
    int registerVoice(Z5Voice*, int) override { return 0; }
    void unregisterVoice(Z5Voice*) override {}
    Z5VoiceManager manager;
};

class BenchUser : public Z5VoiceUser {};

// 64 voices held by one user; each round another user steals the quietest (a walk of 64),
// frees it, and the first user takes the slot back from the free list.
void BM_VoiceStealAndFree(benchmark::State& state)
{
    PoolOnlyRegistry registry;
    BenchUser owner;
    BenchUser thief;
    owner.attach(&registry);
    thief.attach(&registry);
    for (int i = 0; i < Z5VoiceManager::kMaxVoices; ++i)
        owner.allocateVoice(0, nullptr)->level = static_cast<float>(i % 7) * 0.1f + 0.05f;
    float level = 0.05f;
    for (auto _ : state) {
        Z5Voice* stolen = thief.allocateVoice(0, nullptr);
        benchmark::DoNotOptimize(stolen);
        thief.releaseAll();
        Z5Voice* refilled = owner.allocateVoice(0, nullptr);
        level = level > 0.6f ? 0.05f : level + 0.1f;
        refilled->level = level;
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_VoiceStealAndFree);

// beginBlock, a six-channel writer on every port, foldOutputs.
void BM_StreamBlockWith32Ports(benchmark::State& state)
{
    Z5StreamManager streams;
    streams.prepare(kBlockFrames, 2);
    for (int channel = 2; channel < kHostChannels; ++channel)
        streams.setHostChannelActive(channel, true);
    std::vector<std::vector<float>> host(kHostChannels, std::vector<float>(kBlockFrames, 0.0f));
    std::vector<float*> pointers;
    for (auto& channel : host)
        pointers.push_back(channel.data());
    for (auto _ : state) {
        streams.beginBlock(nullptr, pointers.data(), kBlockFrames, 0);
        for (int port = 0; port < kPorts; ++port) {
            Z5ChannelSet* set = streams.getOutput(port, kWriterChannels);
            set->channel[SurroundSlot::kCentre][0] += 1.0f;
        }
        streams.foldOutputs(kBlockFrames, 0);
        benchmark::DoNotOptimize(pointers[0][0]);
    }
    state.SetItemsProcessed(state.iterations() * kBlockFrames);
}
BENCHMARK(BM_StreamBlockWith32Ports);

// A stereo patch on "Out 1" with two sends; ramping moves the level every block.
void BM_SendAndOutput(benchmark::State& state)
{
    const bool ramping = state.range(0) != 0;
    Z5StreamManager streams;
    streams.prepare(kBlockFrames, 2);
    std::vector<std::vector<float>> host(2, std::vector<float>(kBlockFrames, 0.0f));
    std::vector<std::vector<float>> input(2, std::vector<float>(kBlockFrames, 0.25f));
    std::vector<float*> hostPointers { host[0].data(), host[1].data() };
    std::vector<float*> inputPointers { input[0].data(), input[1].data() };
    Z5SendAndOutput stage;
    stage.prepare(&streams, 1.0f / kBlockFrames);
    stage.setParameter(Z5SendAndOutput::kOutput, 1.0f / Z5SendAndOutput::kRoutingSteps);
    for (int send = 0; send < 2; ++send) {
        stage.setParameter(Z5SendAndOutput::kFirstSend + send * Z5SendAndOutput::kSettingsPerSend, 1.0f);
        stage.setParameter(Z5SendAndOutput::kFirstSend + send * Z5SendAndOutput::kSettingsPerSend + 2, 0.5f);
    }
    stage.process(inputPointers.data(), kBlockFrames, 0, 0);
    bool high = false;
    for (auto _ : state) {
        if (ramping) {
            high = !high;
            stage.setParameter(Z5SendAndOutput::kLevel, high ? 0.9f : 0.3f);
        }
        streams.beginBlock(nullptr, hostPointers.data(), kBlockFrames, 0);
        stage.process(inputPointers.data(), kBlockFrames, 0, 2);
        benchmark::DoNotOptimize(host[0][0]);
    }
    state.SetItemsProcessed(state.iterations() * kBlockFrames);
}
BENCHMARK(BM_SendAndOutput)->Arg(0)->Arg(1)->ArgNames({ "ramping" });

} // namespace
