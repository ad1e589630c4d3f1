// What a silent instance costs with each factory preset as its initial preset, after its tails have ended.
// Run: build/bench/idle_instance_bench (add --benchmark_filter=<regex> for some cases)

#include "bench/FactoryPresetEngine.h"

#include <benchmark/benchmark.h>

#include <string>

// What a silent instance costs with each factory preset as its initial preset: the engine
// opened over a copy of the factory content and prepared, one note played and released, then
// the argument's seconds of silence (10, and 30 for the longest reverb tails to end); each
// iteration renders one more second of silence. Process CPU time per second of audio, as a share of one core ("core%"), and the
// peak of the second rendered after the measured ones ("peak").

namespace {

constexpr float kRate = 48000.0f;
constexpr int kBlock = 256;
constexpr int kBlocksPerSecond = static_cast<int>(kRate) / kBlock;
constexpr double kNoteSeconds = 0.5;
constexpr int kShortSilenceSeconds = 10;
constexpr int kLongSilenceSeconds = 30;
constexpr unsigned char kNote[] = { 60 };
constexpr double kPercent = 100.0;

void BM_IdleInstance(benchmark::State& state, const std::string& preset)
{
    FactoryPresetEngine instance(preset, kRate, kBlock);
    instance.send(FactoryPresetEngine::kNoteOn, kNote);
    instance.render(static_cast<int>(kNoteSeconds * kBlocksPerSecond));
    instance.send(FactoryPresetEngine::kNoteOff, kNote);
    instance.render(static_cast<int>(state.range(0)) * kBlocksPerSecond);
    for (auto _ : state)
        instance.renderBlocks(kBlocksPerSecond);
    state.SetItemsProcessed(state.iterations() * kBlocksPerSecond * kBlock);
    state.counters["peak"] = instance.render(kBlocksPerSecond);
    // Seconds of CPU per second of audio, in percent of one core.
    state.counters["core%"] = benchmark::Counter(static_cast<double>(state.iterations()) / kPercent,
                                                 benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

// One case per factory preset, named after it.
const bool kRegistered = [] {
    const std::vector<std::string> names = Felu::Test::factoryPresetNames();
    for (const auto& name : names)
        benchmark::RegisterBenchmark(("BM_IdleInstance/" + name).c_str(), BM_IdleInstance, name)
            ->ArgName("silence")
            ->Arg(kShortSilenceSeconds)
            ->Arg(kLongSilenceSeconds)
            ->MeasureProcessCPUTime()
            ->Unit(benchmark::kMillisecond);
    return true;
}();

} // namespace
