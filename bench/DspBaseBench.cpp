// Cost of mapping a parameter value on the audio path: the table-interpolated Exp and
// decibel types against their direct forms (exp and log10 per call), in ns per call.

#include "dsp/base/vqContinuousTypes.h"

#include <benchmark/benchmark.h>

#include <array>
#include <cstddef>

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
