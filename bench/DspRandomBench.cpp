// Cost of the DSP library's random utilities: the per-thread generator filling a
// block of bipolar values, in values per second.

#include "dsp/base/RandomGenerators.h"

#include <benchmark/benchmark.h>

#include <vector>

namespace {

// Times one call that fills the whole block; the argument is the number of values in it.
void fillRandomBipolarBlock(benchmark::State& state)
{
    // Runs before the timed loop, so its cost stays out of the result.
    Ysk::Z5M::warmUpRandom();
    std::vector<float> block(static_cast<std::size_t>(state.range(0)));
    for (auto _ : state) {
        Ysk::Z5M::fillRandomBipolar(block.data(), static_cast<long>(block.size()));
        benchmark::DoNotOptimize(block.data());
        // With the escaped pointer above, makes the compiler treat the stored values as read, so
        // the writes can't be dropped.
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(fillRandomBipolarBlock)->Arg(64)->Arg(512)->Arg(4096);

// Makes one call per value, so at 512 its rate compares directly with the block fill's.
void randomBipolarSingleCalls(benchmark::State& state)
{
    Ysk::Z5M::warmUpRandom();
    std::vector<float> block(static_cast<std::size_t>(state.range(0)));
    for (auto _ : state) {
        for (float& value : block)
            value = Ysk::Z5M::randomBipolar();
        benchmark::DoNotOptimize(block.data());
        benchmark::ClobberMemory();
    }
    // Counts values, not blocks: 10 iterations of 512 give 5120 items.
    state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(randomBipolarSingleCalls)->Arg(512);

} // namespace
