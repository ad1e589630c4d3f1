// Memory-mode playback kernels: 64 stereo voices rendering 512-frame blocks.
// Items are voice-frames, so the time per item is the cost of one voice for one frame.

#include "engine/modules/sampler/voice/SamplePlaybackCursor.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <vector>

namespace {

constexpr int kVoices = 64;
constexpr int kBlock = 512;
constexpr std::int64_t kFrames = 480000;
constexpr double kIncrement = 1.0173;

struct Setting {
    bool looped;
    std::int64_t crossfade;
    std::uint32_t shape;
    bool write;
};

void renderVoices(benchmark::State& state, const Setting& setting)
{
    std::vector<float> sample(static_cast<std::size_t>((kFrames + 4) * 2));
    for (std::size_t i = 0; i < sample.size(); ++i)
        sample[i] = std::sin(static_cast<float>(i) * 0.001f);
    std::vector<Vor::SamplePlaybackCursor> cursors(kVoices);
    for (int v = 0; v < kVoices; ++v) {
        auto& cursor = cursors[static_cast<std::size_t>(v)];
        cursor.setSample(sample.data(), kFrames, true, false);
        cursor.setStart(static_cast<double>(v * 1000), 0.0);
        cursor.increment = kIncrement;
        if (setting.looped)
            cursor.setLoop(1000, 1000 + 2 * kBlock, setting.crossfade, setting.shape);
    }
    std::vector<float> left(kBlock, 0.0f);
    std::vector<float> right(kBlock, 0.0f);
    for (auto _ : state) {
        for (auto& cursor : cursors) {
            if (!cursor.render(left.data(), right.data(), kBlock, 0.5f, 0.5f, setting.write))
                cursor.position = 0.0;
        }
        benchmark::DoNotOptimize(left.data());
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * kVoices * kBlock);
}

void BM_OneShotAdding(benchmark::State& state) { renderVoices(state, { false, 0, 0, false }); }
void BM_OneShotWriting(benchmark::State& state) { renderVoices(state, { false, 0, 0, true }); }
void BM_LoopAdding(benchmark::State& state) { renderVoices(state, { true, 0, 0, false }); }
void BM_LoopWriting(benchmark::State& state) { renderVoices(state, { true, 0, 0, true }); }
void BM_LoopLinearAdding(benchmark::State& state) { renderVoices(state, { true, 400, 1, false }); }
void BM_LoopLinearWriting(benchmark::State& state) { renderVoices(state, { true, 400, 1, true }); }
void BM_LoopEqualPowerAdding(benchmark::State& state) { renderVoices(state, { true, 400, 0, false }); }
void BM_LoopEqualPowerWriting(benchmark::State& state) { renderVoices(state, { true, 400, 0, true }); }

} // namespace

BENCHMARK(BM_OneShotAdding);
BENCHMARK(BM_OneShotWriting);
BENCHMARK(BM_LoopAdding);
BENCHMARK(BM_LoopWriting);
BENCHMARK(BM_LoopLinearAdding);
BENCHMARK(BM_LoopLinearWriting);
BENCHMARK(BM_LoopEqualPowerAdding);
BENCHMARK(BM_LoopEqualPowerWriting);
