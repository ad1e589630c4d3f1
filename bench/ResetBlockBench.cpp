// What a block that carries out a host's reset costs beside an ordinary block, for each factory preset.
// Run: build/bench/reset_block_bench (add --benchmark_filter=<regex> for some cases)

#include "bench/FactoryPresetEngine.h"

#include <benchmark/benchmark.h>

#include <string>

// Each factory preset as the initial preset of an engine opened over a copy of the factory
// content and prepared, at 48 kHz in 512-sample blocks and at 96 kHz in 64 ("setting" 0 and 1).
// A chord is played and held for a while; each iteration is then one block: an ordinary one
// ("reset" 0, the chord still sounding) or one that carries out a host's reset requested just
// before it ("reset" 1: every module suspended and prepared again, then the block). Wall time
// per block, and the share of the block's own duration it takes ("block%").

namespace {

struct HostSetting {
    float rate;
    int block;
};
constexpr HostSetting kSettings[] = { { 48000.0f, 512 }, { 96000.0f, 64 } };
constexpr unsigned char kChord[] = { 48, 55, 60, 64 };
constexpr double kChordSeconds = 0.5;
constexpr double kPercent = 100.0;

void BM_ResetBlock(benchmark::State& state, const std::string& preset)
{
    const HostSetting& setting = kSettings[state.range(0)];
    const bool reset = state.range(1) != 0;
    FactoryPresetEngine instance(preset, setting.rate, setting.block);
    instance.send(FactoryPresetEngine::kNoteOn, kChord);
    instance.renderBlocks(static_cast<int>(kChordSeconds * setting.rate) / setting.block);
    for (auto _ : state) {
        if (reset)
            instance.engine->requestReset();
        instance.renderBlocks(1);
    }
    state.SetItemsProcessed(state.iterations() * setting.block);
    // The block's own duration in the iteration's time: how much of it the block takes.
    const double blockSeconds = static_cast<double>(setting.block) / static_cast<double>(setting.rate);
    state.counters["block%"] = benchmark::Counter(blockSeconds * static_cast<double>(state.iterations()) / kPercent,
                                                  benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

// One case per factory preset, named after it.
const bool kRegistered = [] {
    for (const auto& name : Felu::Test::factoryPresetNames())
        benchmark::RegisterBenchmark(("BM_ResetBlock/" + name).c_str(), BM_ResetBlock, name)
            ->ArgNames({ "setting", "reset" })
            ->ArgsProduct({ { 0, 1 }, { 0, 1 } })
            ->Unit(benchmark::kMicrosecond);
    return true;
}();

} // namespace
