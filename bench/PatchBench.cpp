// Cost of the patch host's top module and of the voice-managed synth base: a block of the
// base rendering around 100 queued MIDI messages, in µs per block (items are messages).

#include "dsp/host/DAXVoiceManagedDSP.h"

#include <benchmark/benchmark.h>

#include <cstdint>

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

} // namespace
