// Cost of the filters in ns per sample per voice (stereo, 512-sample blocks, 48 kHz): the
// Butterworth sections and their coefficient update, the dual state-variable kernels and
// their coefficients, and the Butterworth, one-zero and OTA voices settled and gliding.

#include "bench/StereoRampBlock.h"
#include "dsp/filters/ButterFilter.h"
#include "dsp/filters/DualSvfWithFeedback.h"
#include "engine/modules/filters/OneZeroLowpassEffect.h"
#include "engine/modules/filters/TwoPolesLowpassEffect.h"
#include "engine/modules/filters/TwoZeroesHighpassEffect.h"
#include "engine/modules/filters/VorButterFilter.h"
#include "engine/modules/filters/VorOtaFilter.h"
#include "engine/modules/filters/VorSh101Filter.h"
#include "framework/voices/SharedRandom.h"
#include "tests/engine/modules/filters/FilterRig.h"

#include <benchmark/benchmark.h>

#include <array>
#include <cmath>
#include <vector>

namespace {

using namespace Felu::Test;
using Vudarar::Dsp::DualSvfWithFeedback;

constexpr float kRate = 48000.0f;
constexpr int kBlock = 512;
constexpr float kCutoff = 0.02f;

struct StereoBlock : Felu::Bench::StereoRampBlock {
    StereoBlock() : StereoRampBlock(kBlock) {}
};

// Items are samples of one voice (both channels), so ns per item is ns per sample per voice.
void reportSamples(benchmark::State& state, std::int64_t perIteration)
{
    state.SetItemsProcessed(state.iterations() * perIteration);
}

template <int N>
void ButterSections(benchmark::State& state)
{
    Vudarar::Dsp::ButterFilter<float, float, N> filter;
    filter.setSampleRate(kRate);
    filter.setCutoffAndResonance(kCutoff, 0.5f);
    StereoBlock block;
    for (auto _ : state) {
        for (int i = 0; i < kBlock; ++i) {
            block.left[static_cast<std::size_t>(i)] = filter.process(0, block.left[static_cast<std::size_t>(i)]);
            block.right[static_cast<std::size_t>(i)] = filter.process(1, block.right[static_cast<std::size_t>(i)]);
        }
        benchmark::DoNotOptimize(block.left.data());
    }
    reportSamples(state, kBlock);
}
BENCHMARK(ButterSections<1>);
BENCHMARK(ButterSections<2>);

void ButterUpdateCoefficients(benchmark::State& state)
{
    const bool exact = state.range(0) != 0;
    Vudarar::Dsp::ButterFilter<float, float, 2> filter;
    float cutoff = kCutoff;
    for (auto _ : state) {
        cutoff = cutoff > 0.4f ? kCutoff : cutoff * 1.001f;
        filter.cutoff = cutoff;
        filter.updateCoefficients(exact);
        benchmark::DoNotOptimize(filter.sections[0].a1);
    }
    state.SetLabel(exact ? "exact sine" : "approximated sine");
}
BENCHMARK(ButterUpdateCoefficients)->Arg(1)->Arg(0);

template <int N, bool F>
void SvfStep(benchmark::State& state)
{
    DualSvfWithFeedback<float, N, F> kernel;
    kernel.setCoefficients(kCutoff, 0.5f);
    StereoBlock block;
    for (auto _ : state) {
        for (int i = 0; i < kBlock; ++i)
            kernel.template stepBoth<0, false>(block.left[static_cast<std::size_t>(i)],
                                               block.right[static_cast<std::size_t>(i)]);
        benchmark::DoNotOptimize(block.left.data());
    }
    reportSamples(state, kBlock);
}
BENCHMARK(SvfStep<1, true>);
BENCHMARK(SvfStep<1, false>);
BENCHMARK(SvfStep<2, true>);
BENCHMARK(SvfStep<2, false>);
BENCHMARK(SvfStep<4, true>);
BENCHMARK(SvfStep<4, false>);

template <int N, bool F>
void SvfSetCoefficients(benchmark::State& state)
{
    DualSvfWithFeedback<float, N, F> kernel;
    float cutoff = kCutoff;
    for (auto _ : state) {
        cutoff = cutoff > 0.4f ? kCutoff : cutoff * 1.001f;
        kernel.setCoefficients(cutoff, 0.5f);
        benchmark::DoNotOptimize(kernel.g1);
    }
}
BENCHMARK(SvfSetCoefficients<1, true>);
BENCHMARK(SvfSetCoefficients<1, false>);
BENCHMARK(SvfSetCoefficients<2, true>);
BENCHMARK(SvfSetCoefficients<2, false>);
BENCHMARK(SvfSetCoefficients<4, true>);
BENCHMARK(SvfSetCoefficients<4, false>);

// Renders one voice block by block; `change` runs before each block (a new cutoff for glides).
template <typename Voice, typename Change>
void renderVoice(benchmark::State& state, Voice* voice, Change change)
{
    StereoBlock block;
    for (auto _ : state) {
        change(*voice);
        voice->render(block.io(), block.io(), 0, kBlock);
        benchmark::DoNotOptimize(block.left.data());
    }
    reportSamples(state, kBlock);
}

void ButterVoice(benchmark::State& state)
{
    const bool mono = state.range(0) != 0;
    RatedInstrument instrument(kRate);
    auto module = makeFilter<Vor::VorButterFilter::ButterFilter24>(instrument, "trf");
    module->getButterSettings().monoInput = mono;
    auto* voice = startFilterVoice<Vor::VorButterFilter::ButterFilter24::FilterVoice>(*module);
    renderVoice(state, voice, [](auto&) {});
    state.SetLabel(mono ? "mono" : "stereo");
}
BENCHMARK(ButterVoice)->Arg(0)->Arg(1);

void OneZeroVoice(benchmark::State& state)
{
    const bool gliding = state.range(0) != 0;
    RatedInstrument instrument(kRate);
    auto module = makeFilter<Vor::OneZeroLowpassEffect>(instrument, "rc");
    module->getOneZeroSettings().cutoffSmoothingTimeMs = gliding ? 1000.0f : 0.0f;
    auto* voice = startFilterVoice<Vor::OneZeroLowpassEffect::Voice>(*module);
    int block = 0;
    renderVoice(state, voice, [&](Vor::OneZeroLowpassEffect::Voice& v) {
        if (gliding)
            v.setModulationValue(5, (++block % 2) != 0 ? 0.3f : 0.7f);
    });
    state.SetLabel(gliding ? "gliding" : "settled");
}
BENCHMARK(OneZeroVoice)->Arg(0)->Arg(1);

template <int N, bool F>
void OtaVoice(benchmark::State& state)
{
    const bool gliding = state.range(0) != 0;
    RatedInstrument instrument(kRate);
    auto module = makeFilter<Vor::Filter::VorOtaFilter>(instrument, "ota");
    module->getOtaSettings().oversample = N == 1 ? 0 : (N == 2 ? 1 : 2);
    module->getOtaSettings().cutoffApproximation = F;
    module->restartVoices(false, false);
    auto* voice = startFilterVoice<Vor::Filter::VorOtaFilter::Voice<DualSvfWithFeedback<float, N, F>>>(*module);
    int block = 0;
    renderVoice(state, voice, [&](auto& v) {
        if (gliding)
            v.setModulationValue(5, (++block % 2) != 0 ? 0.3f : 0.7f);
    });
    state.SetLabel(gliding ? "gliding" : "settled");
}
BENCHMARK(OtaVoice<1, true>)->Arg(0)->Arg(1);
BENCHMARK(OtaVoice<1, false>)->Arg(0)->Arg(1);
BENCHMARK(OtaVoice<2, true>)->Arg(0)->Arg(1);
BENCHMARK(OtaVoice<2, false>)->Arg(0)->Arg(1);
BENCHMARK(OtaVoice<4, true>)->Arg(0)->Arg(1);
BENCHMARK(OtaVoice<4, false>)->Arg(0)->Arg(1);

// The SH101 voices settled and gliding (each sample draws once from the shared generator,
// measured alone below), and the two-pole low-pass and two-zero high-pass voices.
template <int N, bool F>
void Sh101Voice(benchmark::State& state)
{
    using Vor::Filter::VorSh101Filter;
    const bool gliding = state.range(0) != 0;
    RatedInstrument instrument(kRate);
    auto module = makeFilter<VorSh101Filter>(instrument, "sh101");
    module->getSh101Settings().oversample = N == 1 ? 0 : (N == 2 ? 1 : 2);
    module->getSh101Settings().cutoffApproximation = F;
    module->restartVoices(false, false);
    auto* voice = startFilterVoice<VorSh101Filter::Voice<VorSh101Filter::Kernel<N, F>>>(*module);
    int block = 0;
    renderVoice(state, voice, [&](auto& v) {
        if (gliding)
            v.setModulationValue(5, (++block % 2) != 0 ? 0.3f : 0.7f);
    });
    state.SetLabel(gliding ? "gliding" : "settled");
}
BENCHMARK(Sh101Voice<1, true>)->Arg(0)->Arg(1);
BENCHMARK(Sh101Voice<1, false>)->Arg(0)->Arg(1);
BENCHMARK(Sh101Voice<2, true>)->Arg(0)->Arg(1);
BENCHMARK(Sh101Voice<2, false>)->Arg(0)->Arg(1);
BENCHMARK(Sh101Voice<4, true>)->Arg(0)->Arg(1);
BENCHMARK(Sh101Voice<4, false>)->Arg(0)->Arg(1);

void SharedRandomDraw(benchmark::State& state)
{
    for (auto _ : state) {
        for (int i = 0; i < kBlock; ++i)
            benchmark::DoNotOptimize(Vudarar::sharedRandomState.next());
    }
    reportSamples(state, kBlock);
}
BENCHMARK(SharedRandomDraw);

template <typename Module>
void TwoPoleVoice(benchmark::State& state)
{
    RatedInstrument instrument(kRate);
    auto module = makeFilter<Module>(instrument, "twopole");
    module->setParameter(Module::kRadiusParameter, 0.5f);
    auto* voice = startFilterVoice<typename Module::Voice>(*module);
    renderVoice(state, voice, [](auto&) {});
}
BENCHMARK(TwoPoleVoice<Vor::TwoPolesLowpassEffect>);
BENCHMARK(TwoPoleVoice<Vor::TwoZeroesHighpassEffect>);

} // namespace
