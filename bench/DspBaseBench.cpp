// Cost of the DSP library's base: parameter value mapping and the per-thread random generator.
// Run: build/bench/dsp_base_bench (add --benchmark_filter=<regex> for some cases)

#include "dsp/base/math/RandomGenerators.h"
#include "dsp/base/parameters/vqContinuousTypes.h"

#include <benchmark/benchmark.h>

#include <array>
#include <cstddef>
#include <vector>

// ------------------------------------------------------------------------------------------------
// Cost of mapping a parameter value on the audio path: the table-interpolated Exp and
// decibel types against their direct forms (exp and log10 per call), in ns per call.
namespace parameter_values {

namespace {

using namespace Ysk::Z5M;

constexpr std::size_t kValues = 1024;
constexpr float kLowFrequency = 20.0f;
constexpr float kHighFrequency = 20000.0f;
constexpr float kLevelFloor = -100.0f;

// Values spread over 0..1 so that every table segment is visited.
const std::array<float, kValues>& sweep()
{
    static const std::array<float, kValues> values = [] {
        std::array<float, kValues> filled {};
        for (std::size_t i = 0; i < kValues; ++i)
            filled[i] = static_cast<float>((i * 617) % kValues) / static_cast<float>(kValues - 1);
        return filled;
    }();
    return values;
}

// Calls through the base pointer, as a module reading its descriptor's type does.
void mapValues(benchmark::State& state, const vqParameterType& type)
{
    const auto& values = sweep();
    for (auto _ : state) {
        float sum = 0.0f;
        for (float v : values)
            sum += type.toPlain(v);
        benchmark::DoNotOptimize(sum);
    }
    state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations()) * static_cast<std::int64_t>(kValues));
}

void ExpDirect(benchmark::State& state)
{
    static const vqParameterTypeExp type("Hz", nullptr, kLowFrequency, kHighFrequency);
    mapValues(state, type);
}

void ExpInterpolated(benchmark::State& state)
{
    static const vqParameterInterpolated<vqParameterTypeExp> type("Hz", nullptr, kLowFrequency, kHighFrequency);
    mapValues(state, type);
}

void DecibelsDirect(benchmark::State& state)
{
    static const vqParameterTypedB type("dB", "%+.1f", kLevelFloor, 0.0f, "-Inf");
    mapValues(state, type);
}

void DecibelsInterpolated(benchmark::State& state)
{
    static const vqParameterInterpolated<vqParameterTypedB> type("dB", "%+.1f", kLevelFloor, 0.0f, "-Inf");
    mapValues(state, type);
}

} // namespace

BENCHMARK(ExpDirect);
BENCHMARK(ExpInterpolated);
BENCHMARK(DecibelsDirect);
BENCHMARK(DecibelsInterpolated);

} // namespace parameter_values

// ------------------------------------------------------------------------------------------------
// Cost of the DSP library's random utilities: the per-thread generator filling a
// block of bipolar values, in values per second.
namespace random_values {

namespace {

void fillRandomBipolarBlock(benchmark::State& state)
{
    Ysk::Z5M::warmUpRandom();
    std::vector<float> block(static_cast<std::size_t>(state.range(0)));
    for (auto _ : state) {
        Ysk::Z5M::fillRandomBipolar(block.data(), static_cast<long>(block.size()));
        benchmark::DoNotOptimize(block.data());
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(fillRandomBipolarBlock)->Arg(64)->Arg(512)->Arg(4096);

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
    state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(randomBipolarSingleCalls)->Arg(512);

} // namespace

} // namespace random_values
