// Cost of the patch host's top module and of the voice-managed synth base: a patch block of
// 16 parts (effects, an instrument, a MIDI part) at 512 frames and 48 kHz in µs per block, one
// MIDI event through the patch, and a block of the base rendering around 100 queued messages.

#include "dsp/host/DAXVoiceManagedDSP.h"
#include "dsp/host/Z5ModuleFactory.h"
#include "dsp/host/Z5Patch.h"
#include "dsp/host/Z5StreamManager.h"
#include "dsp/host/Z5VoiceManager.h"

#include <benchmark/benchmark.h>

#include <array>
#include <cstdint>
#include <string>

namespace {

using namespace Ysk::Z5M;

constexpr int kBlockFrames = 512;
constexpr float kSampleRate = 48000.0f;
constexpr int kQueuedMessages = DAXVoiceManagedDSP::kMidiCapacity;

// Counts what it is handed and writes a constant into its span.
class SpanCountingSynth : public DAXVoiceManagedDSP {
public:
    using DAXVoiceManagedDSP::DAXVoiceManagedDSP;
    void render(float**, float** out, std::int64_t frames, std::uint64_t*, std::int64_t offset) override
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
