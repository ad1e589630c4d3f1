// Cost of the Ruvaze filter voices in ns per sample per voice (stereo pair, 512-sample
// blocks, 48 kHz): each member in a plain and a matched mode, the state-variable filter with
// its cubic and its tanh saturator, each with the cutoff steady and changed every block.

#include "bench/StereoRampBlock.h"
#include "engine/modules/filters/VorRuvazeFilter.h"
#include "tests/engine/modules/filters/FilterRig.h"

#include <benchmark/benchmark.h>

#include <array>
#include <vector>

namespace {

using namespace Felu::Test;
using namespace Vor::Filter;

constexpr float kRate = 48000.0f;
constexpr int kBlock = 512;
constexpr float kCutoff = 0.6f;
constexpr float kRez = 0.3f;
// A changing cutoff steps between these values, one per block.
constexpr float kCutoffStep = 0.001f;
constexpr float kCutoffTop = 0.7f;

struct StereoBlock : Felu::Bench::StereoRampBlock {
    StereoBlock() : StereoRampBlock(kBlock) {}
};

// Arguments: mode index, cutoff changed every block (0/1), "SEM" (0/1, state-variable only).
template <typename T>
void RuvazeVoice(benchmark::State& state)
{
    const int mode = static_cast<int>(state.range(0));
    const bool moving = state.range(1) != 0;
    RatedInstrument instrument(kRate);
    auto module = makeFilter<T>(instrument, "f");
    module->setParameter(T::kCutoffParameter, kCutoff);
    if (T::kRezParameter >= 0)
        module->setParameter(T::kRezParameter, kRez);
    if (T::kSemParameter >= 0)
        module->setParameter(T::kSemParameter, state.range(2) != 0 ? 1.0f : 0.0f);
    module->setParameter(T::kModeParameter, static_cast<float>(mode) / static_cast<float>(T::kNumModes - 1));
    auto* voice = startFilterVoice<typename T::Voice>(*module);
    StereoBlock input, output;
    float cutoff = kCutoff;
    for (auto _ : state) {
        if (moving) {
            cutoff = cutoff > kCutoffTop ? kCutoff : cutoff + kCutoffStep;
            voice->setModulationValue(T::kCutoffParameter, cutoff);
        }
        voice->render(input.io(), output.io(), 0, kBlock);
        benchmark::DoNotOptimize(output.left.data());
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * kBlock);
}

// Plain mode 0 and the first matched mode, steady and moving.
BENCHMARK(RuvazeVoice<VorRuvazeVa1Filter>)->Args({ 0, 0, 0 })->Args({ 3, 0, 0 })->Args({ 0, 1, 0 });
BENCHMARK(RuvazeVoice<VorRuvazeKorg35Filter>)->Args({ 0, 0, 0 })->Args({ 2, 0, 0 })->Args({ 0, 1, 0 });
BENCHMARK(RuvazeVoice<VorRuvazeDizizFilter>)->Args({ 3, 0, 0 })->Args({ 7, 0, 0 })->Args({ 3, 1, 0 });
BENCHMARK(RuvazeVoice<VorRuvazeSVFFilter>)
    ->Args({ 0, 0, 0 })
    ->Args({ 0, 0, 1 })
    ->Args({ 4, 0, 0 })
    ->Args({ 0, 1, 0 })
    ->Args({ 0, 1, 1 });
BENCHMARK(RuvazeVoice<VorRuvazeDiodeFilter>)->Args({ 3, 0, 0 })->Args({ 7, 0, 0 })->Args({ 3, 1, 0 });

} // namespace
