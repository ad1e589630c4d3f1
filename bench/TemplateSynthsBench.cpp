// Cost of the template instruments, in microseconds per 512-frame stereo block at 48 kHz: the
// event merge with 127 entries pending in each of the five queues, and the demo synth with 64
// sounding voices.

#include "dsp/base/vqStreamInfo.h"
#include "dsp/host/Z5MidiEvent.h"
#include "dsp/template-synths/demo/Z5DaxSynthDemo.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdint>
#include <cstring>
#include <vector>

namespace {

using namespace Ysk::Z5M;

constexpr int kTemplateBenchBlock = 512;
constexpr float kTemplateBenchRate = 48000.0f;
constexpr int kTemplateBenchPending = 127;

// Grants every voice request.
class TemplateBenchObserver : public vqObserver {
public:
    void notify(vqDSP*, int event, std::int64_t, const void* data, int, float) override
    {
        if (event == ObserverEvent::kVoiceRequest && data != nullptr) {
            const std::uint32_t grant = 1;
            std::memcpy(const_cast<void*>(data), &grant, sizeof(grant));
        }
    }
};

// The demo with its voice limit opened to the whole pool.
class TemplateBenchDemo : public Z5DaxSynthDemo {
public:
    using Z5DaxSynthDemo::Z5DaxSynthDemo;
    void openPolyphony() { polyphony = kVoices; }
};

struct TemplateBenchSetup {
    TemplateBenchSetup() : synth(nullptr, &info), left(kTemplateBenchBlock), right(kTemplateBenchBlock)
    {
        info.setSampleRate(kTemplateBenchRate);
        info.blockSize = kTemplateBenchBlock;
        synth.setObserver(new TemplateBenchObserver);
        synth.prepare(&info);
        synth.openPolyphony();
        channels[0] = left.data();
        channels[1] = right.data();
    }
    void send(std::uint8_t code, int data1, int data2, int frame, float value = 0.0f)
    {
        Z5MidiEvent e;
        e.code = code;
        e.data1 = static_cast<std::uint8_t>(data1);
        e.data2 = static_cast<std::uint8_t>(data2);
        e.frame = frame;
        e.word.value = value;
        synth.handleMidi(reinterpret_cast<const std::uint8_t*>(&e));
    }
    void block()
    {
        std::fill(left.begin(), left.end(), 0.0f);
        std::fill(right.begin(), right.end(), 0.0f);
        std::uint64_t flags = 0;
        synth.serviceVoices(kTemplateBenchBlock);
        synth.process(channels, channels, kTemplateBenchBlock, &flags, 0);
    }

    vqStreamInfo info;
    TemplateBenchDemo synth;
    std::vector<float> left;
    std::vector<float> right;
    float* channels[2] = {};
};

void reportMicroseconds(benchmark::State& state, double seconds, std::int64_t blocks)
{
    state.counters["us_per_block"] = blocks > 0 ? seconds * 1e6 / static_cast<double>(blocks) : 0.0;
    state.SetItemsProcessed(blocks * kTemplateBenchBlock);
}

void BM_TemplateMergeOfFullQueues(benchmark::State& state)
{
    TemplateBenchSetup setup;
    double seconds = 0.0;
    std::int64_t blocks = 0;
    for (auto _ : state) {
        // Every queue holds 127 entries spread over the block: note-offs of unheld keys,
        // changing controllers, bends and both pressures.
        for (int i = 0; i < kTemplateBenchPending; ++i) {
            const int frame = i * 4;
            setup.send(MidiEventCode::kNoteOff, i % 128, 0, frame);
            setup.send(MidiEventCode::kController, 1, i % 128, frame);
            setup.send(MidiEventCode::kPolyPressure, i % 128, 64, frame);
            setup.send(MidiEventCode::kChannelPressure, i % 128, 0, frame);
            setup.send(MidiEventCode::kPitchBend, 2, 2, frame, static_cast<float>(i) / 127.0f);
        }
        const auto start = std::chrono::steady_clock::now();
        setup.block();
        seconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        ++blocks;
        benchmark::DoNotOptimize(setup.left.data());
    }
    reportMicroseconds(state, seconds, blocks);
}
BENCHMARK(BM_TemplateMergeOfFullQueues);

void BM_TemplateDemoSixtyFourVoices(benchmark::State& state)
{
    TemplateBenchSetup setup;
    for (int k = 0; k < Z5DaxSynthDemo::kVoices; ++k)
        setup.send(MidiEventCode::kNoteOn, 30 + k, 100, 0);
    setup.block();
    double seconds = 0.0;
    std::int64_t blocks = 0;
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        setup.block();
        seconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        ++blocks;
        benchmark::DoNotOptimize(setup.left.data());
    }
    state.counters["voices"] = static_cast<double>(setup.synth.getActiveVoiceCount());
    reportMicroseconds(state, seconds, blocks);
}
BENCHMARK(BM_TemplateDemoSixtyFourVoices);

} // namespace

