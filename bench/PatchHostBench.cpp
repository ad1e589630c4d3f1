// Cost of the library's patch host: voice starts, ports, sends, a 16-part patch block, the synth base.
// Run: build/bench/patch_host_bench (add --benchmark_filter=<regex> for some cases)

#include "dsp/host/DAXVoiceManagedDSP.h"
#include "dsp/host/Z5ModuleFactory.h"
#include "dsp/host/Z5Patch.h"
#include "dsp/host/Z5SendAndOutput.h"
#include "dsp/host/Z5StreamManager.h"
#include "dsp/host/Z5VoiceManager.h"
#include "dsp/host/Z5VoiceRegistry.h"
#include "dsp/host/Z5VoiceUser.h"

#include <benchmark/benchmark.h>

#include <array>
#include <cstdint>
#include <string>
#include <vector>

// ------------------------------------------------------------------------------------------------
// Cost of the patch host's per-block work: voice start with a steal in a full pool of 64,
// binding and folding 32 output ports, and the send-and-output stage with steady and
// ramping gains. Items are voices started or frames processed.
namespace patch_host_stages {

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

} // namespace patch_host_stages

// ------------------------------------------------------------------------------------------------
// Cost of the patch host's top module and of the voice-managed synth base: a patch block of
// 16 parts (effects, an instrument, a MIDI part) at 512 frames and 48 kHz in µs per block, one
// MIDI event through the patch, and a block of the base rendering around 100 queued messages.
namespace patch_blocks {

namespace {

using namespace Ysk::Z5M;

constexpr int kBlockFrames = 512;
constexpr float kSampleRate = 48000.0f;
constexpr int kQueuedMessages = DAXVoiceManagedDSP::kMidiCapacity;

// Counts what it is handed and writes a constant into its span.
class SpanCountingSynth : public DAXVoiceManagedDSP {
public:
    using DAXVoiceManagedDSP::DAXVoiceManagedDSP;
    void renderVoices(float**, float** out, std::int64_t frames, std::uint64_t*, std::int64_t offset) override
    {
        for (std::int64_t i = 0; i < frames; ++i)
            out[0][offset + i] = 0.5f;
        processQueuedEvents();
    }
    bool handleMidi(const std::uint8_t* message) override
    {
        handled += message[1];
        return true;
    }
    std::uint64_t handled = 0;
};

void BM_VoiceManagedBaseBlockWith100Messages(benchmark::State& state)
{
    vqStreamInfo info;
    info.setSampleRate(kSampleRate);
    SpanCountingSynth synth(nullptr, &info);
    float left[kBlockFrames] = {};
    float* outs[] = {left};
    const std::uint8_t message[8] = {0x10, 60, 100, 0, 0, 0, 0, 0};
    std::uint64_t flags = 0;
    for (auto _ : state) {
        for (int n = 0; n < kQueuedMessages; ++n)
            synth.queueMidi(n * kBlockFrames / kQueuedMessages, message, sizeof(message));
        synth.process(nullptr, outs, kBlockFrames, &flags, 0);
        benchmark::DoNotOptimize(left[0]);
    }
    benchmark::DoNotOptimize(synth.handled);
    state.SetItemsProcessed(state.iterations() * kQueuedMessages);
}
BENCHMARK(BM_VoiceManagedBaseBlockWith100Messages)->Unit(benchmark::kMicrosecond);

constexpr int kPatchParts = 16;
constexpr int kPatchChannels = 2;

// A stereo gain: the cost of a light part, so that the patch's own work shows.
class BenchGain : public vqDSP {
public:
    BenchGain(vqDSP_Parent* parentModule, vqStreamInfo* info) : vqDSP(parentModule, info) {}
    void process(float** in, float** out, std::int64_t frames, std::uint64_t* flags, std::int64_t offset) override
    {
        for (int c = 0; c < kPatchChannels; ++c)
            for (std::int64_t i = 0; i < frames; ++i)
                out[c][offset + i] = in[c][offset + i] * 0.9f + source;
        *flags &= ~ProcessFlags::kOutputSilent;
    }
    bool handleMidi(const std::uint8_t* message) override
    {
        source = message[2] * (1.0f / 127.0f);
        return true;
    }
    float source = 0.0f;
};

vqDSP* createBenchGain(vqDSP_Parent* parentModule, vqStreamInfo* info)
{
    return new BenchGain(parentModule, info);
}

// A patch with a MIDI part, an instrument and 14 effects, prepared and holding its parts.
struct BenchPatch {
    BenchPatch() : voices(256, 16), patch(nullptr, &info, nullptr, &voices, &streams)
    {
        static const bool registered = [] {
            auto& factory = Z5ModuleFactory::shared();
            factory.registerType("BenchMidi", createBenchGain, ModuleKind::kMidiPart);
            factory.registerType("BenchSynth", createBenchGain, ModuleKind::kInstrument);
            factory.registerType("BenchEffect", createBenchGain, ModuleKind::kEffect);
            return true;
        }();
        (void)registered;
        info.setSampleRate(kSampleRate);
        info.blockSize = kBlockFrames;
        streams.prepare(kBlockFrames, kPatchChannels);
        // The MIDI part goes last: a MIDI part owns the parts after it and feeds them itself.
        for (int i = 0; i < kPatchParts; ++i) {
            const char* type = i == 0 ? "BenchSynth" : i == kPatchParts - 1 ? "BenchMidi" : "BenchEffect";
            const std::string text = std::string("<Z5Part Type=\"") + type + "\"/>";
            patch.insertPart(i, text.c_str(), static_cast<int>(text.size()), true);
        }
        patch.prepare(&info);
        for (int c = 0; c < kPatchChannels; ++c)
            channels[static_cast<std::size_t>(c)] = buffers[static_cast<std::size_t>(c)].data();
        block();
    }
    void block()
    {
        std::uint64_t flags = 0;
        streams.beginBlock(nullptr, channels.data(), kBlockFrames, 0);
        patch.process(nullptr, channels.data(), kBlockFrames, &flags, 0);
    }

    vqStreamInfo info;
    Z5VoiceManager voices;
    Z5StreamManager streams;
    Z5Patch patch;
    std::array<std::array<float, kBlockFrames>, kPatchChannels> buffers{};
    std::array<float*, kPatchChannels> channels{};
};

void BM_PatchBlockWith16Parts(benchmark::State& state)
{
    BenchPatch bench;
    const std::uint8_t note[] = {0x90, 60, 100};
    bench.patch.handleMidi(note);
    for (auto _ : state) {
        bench.block();
        benchmark::DoNotOptimize(bench.buffers[0][0]);
    }
    state.SetItemsProcessed(state.iterations() * kBlockFrames);
}
BENCHMARK(BM_PatchBlockWith16Parts)->Unit(benchmark::kMicrosecond);

void BM_PatchMidiEvent(benchmark::State& state)
{
    BenchPatch bench;
    const std::uint8_t messages[2][3] = {{0x90, 60, 100}, {0x80, 60, 0}};
    int which = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(bench.patch.handleMidi(messages[which]));
        which ^= 1;
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_PatchMidiEvent);

} // namespace

} // namespace patch_blocks
