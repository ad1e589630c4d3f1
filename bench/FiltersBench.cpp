// Cost of the filters: the engine's filter voices, the virtual-analog kernels, the library's filter effects.
// Run: build/bench/filters_bench (add --benchmark_filter=<regex> for some cases)

#include "bench/LibraryEffectSpans.h"
#include "bench/StereoRampBlock.h"
#include "dsp/blocks/spectral/PeriodEstimator.h"
#include "dsp/effects/filters/FuzzWah.h"
#include "dsp/effects/filters/HarmonicEQ.h"
#include "dsp/effects/filters/HighpassFilter.h"
#include "dsp/effects/filters/SaturationFilter.h"
#include "dsp/effects/filters/Spectral.h"
#include "dsp/effects/filters/VintageFilter.h"
#include "dsp/filters/BremenFilter.h"
#include "dsp/filters/ButterFilter.h"
#include "dsp/filters/DualSvfWithFeedback.h"
#include "dsp/filters/VA1Filter.h"
#include "dsp/filters/VADiodeFilter.h"
#include "dsp/filters/VADizizFilter.h"
#include "dsp/filters/VAKorg35Filter.h"
#include "dsp/filters/VASVFilter.h"
#include "engine/modules/filters/OneZeroLowpassEffect.h"
#include "engine/modules/filters/TwoPolesLowpassEffect.h"
#include "engine/modules/filters/TwoZeroesHighpassEffect.h"
#include "engine/modules/filters/VorButterFilter.h"
#include "engine/modules/filters/VorOtaFilter.h"
#include "engine/modules/filters/VorRuvazeFilter.h"
#include "engine/modules/filters/VorSh101Filter.h"
#include "engine/modules/filters/XPanderFilterEffect.h"
#include "framework/platform/DenormalGuard.h"
#include "framework/voices/SharedRandom.h"
#include "tests/engine/modules/filters/FilterRig.h"

#include <benchmark/benchmark.h>

#include <array>
#include <cmath>
#include <cstdint>
#include <memory>
#include <optional>
#include <random>
#include <string>
#include <utility>
#include <vector>

// ------------------------------------------------------------------------------------------------
// Cost of the filters in ns per sample per voice (stereo, 512-sample blocks, 48 kHz): the
// Butterworth sections and their coefficient update, the dual state-variable kernels and
// their coefficients, and the Butterworth, one-zero and OTA voices settled and gliding.
namespace filter_voices {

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

} // namespace filter_voices

// ------------------------------------------------------------------------------------------------
// Cost of the virtual-analog filter kernels in ns per sample: each kernel's process through its
// concrete type (as an owner holding it by value calls it) and through the interface, the
// switches that change the per-sample work, the composite per member, and setFilterParams.
// The ns_per_sample and ns_per_call counters print with the library's seconds suffix.
namespace filter_kernels {

namespace {

using namespace Ruvaze;

constexpr double kRate = 48000.0;
constexpr double kCutoff = 1000.0;
constexpr double kOtherCutoff = 1200.0;
constexpr double kResonance = 5.0;
constexpr int kBlock = 512;
constexpr unsigned kSeed = 4049;
constexpr double kNanosecond = 1e-9;

std::vector<double> noiseBlock()
{
    std::mt19937 generator(kSeed);
    std::uniform_real_distribution<double> uniform(-0.5, 0.5);
    std::vector<double> block(kBlock);
    for (double& x : block)
        x = uniform(generator);
    return block;
}

KernelParams benchParams()
{
    KernelParams p;
    p.cutoff = kCutoff;
    p.resonance = kResonance;
    return p;
}

void reportPerSample(benchmark::State& state, int samplesPerIteration)
{
    state.SetItemsProcessed(state.iterations() * samplesPerIteration);
    state.counters["ns_per_sample"] = benchmark::Counter(
        static_cast<double>(state.iterations()) * samplesPerIteration * kNanosecond,
        benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

// One block of noise through `kernel`, called on its concrete (final) type.
template <typename Kernel>
void runConcrete(benchmark::State& state, Kernel& kernel, KernelOutput output)
{
    const std::vector<double> input = noiseBlock();
    for (auto _ : state) {
        double sum = 0.0;
        for (double x : input)
            sum += kernel.process(x)[output];
        benchmark::DoNotOptimize(sum);
    }
    reportPerSample(state, kBlock);
}

// The same through the interface, with the pointer hidden from the optimiser.
void runThroughInterface(benchmark::State& state, IFilterBaseEx& kernel, KernelOutput output)
{
    IFilterBaseEx* base = &kernel;
    benchmark::DoNotOptimize(base);
    const std::vector<double> input = noiseBlock();
    for (auto _ : state) {
        double sum = 0.0;
        for (double x : input)
            sum += base->process(x)[output];
        benchmark::DoNotOptimize(sum);
    }
    reportPerSample(state, kBlock);
}

template <typename Kernel>
Kernel preparedKernel(const KernelParams& p)
{
    Kernel kernel;
    kernel.reset(kRate);
    kernel.setFilterParams(p);
    return kernel;
}

template <typename Kernel>
void Process(benchmark::State& state, KernelOutput output, bool throughInterface, bool switchOn)
{
    KernelParams p = benchParams();
    p.saturate = switchOn;
    p.matchedOutputs = switchOn;
    Kernel kernel = preparedKernel<Kernel>(p);
    if (throughInterface)
        runThroughInterface(state, kernel, output);
    else
        runConcrete(state, kernel, output);
}

void OnePole(benchmark::State& state, bool viaInterface) { Process<VA1Filter>(state, lowPass1, viaInterface, false); }
void StateVariable(benchmark::State& state, bool viaInterface, bool saturate)
{
    Process<VASVFilter>(state, lowPass2, viaInterface, saturate);
}
void Korg35(benchmark::State& state, bool viaInterface) { Process<VAKorg35Filter>(state, lowPass2, viaInterface, false); }
void Ladder(benchmark::State& state, bool viaInterface, bool matched)
{
    Process<VADizizFilter>(state, matched ? matchedLowPass4 : lowPass4, viaInterface, matched);
}
void DiodeStage(benchmark::State& state, bool viaInterface) { Process<VADiodeSubFilter>(state, lowPass1, viaInterface, false); }
void Diode(benchmark::State& state, bool viaInterface, bool matched)
{
    Process<VADiodeFilter>(state, matched ? matchedLowPass4 : lowPass4, viaInterface, matched);
}

BENCHMARK_CAPTURE(OnePole, concrete, false);
BENCHMARK_CAPTURE(OnePole, via_interface, true);
BENCHMARK_CAPTURE(StateVariable, concrete, false, false);
BENCHMARK_CAPTURE(StateVariable, concrete_saturate, false, true);
BENCHMARK_CAPTURE(StateVariable, via_interface, true, false);
BENCHMARK_CAPTURE(Korg35, concrete, false);
BENCHMARK_CAPTURE(Korg35, via_interface, true);
BENCHMARK_CAPTURE(Ladder, concrete_matched_off, false, false);
BENCHMARK_CAPTURE(Ladder, concrete_matched_on, false, true);
BENCHMARK_CAPTURE(Ladder, via_interface_matched_on, true, true);
BENCHMARK_CAPTURE(DiodeStage, concrete, false);
BENCHMARK_CAPTURE(DiodeStage, via_interface, true);
BENCHMARK_CAPTURE(Diode, concrete_matched_off, false, false);
BENCHMARK_CAPTURE(Diode, concrete_matched_on, false, true);
BENCHMARK_CAPTURE(Diode, via_interface_matched_on, true, true);

// The composite per member: args are the mode, the drive (×10) and level tracking.
void Composite(benchmark::State& state)
{
    KernelParams p = benchParams();
    p.mode = static_cast<std::uint32_t>(state.range(0));
    p.drive = static_cast<double>(state.range(1)) / 10.0;
    p.levelTracking = state.range(2) != 0;
    BremenFilter composite;
    composite.reset(kRate);
    composite.setFilterParams(p);
    const std::vector<double> input = noiseBlock();
    for (auto _ : state) {
        double sum = 0.0;
        for (double x : input)
            sum += composite.process(x);
        benchmark::DoNotOptimize(sum);
    }
    reportPerSample(state, kBlock);
    static const char* const kMembers[] = { "one-pole", "", "", "state-variable", "", "", "", "Korg35", "", "", "", "", "ladder", "diode", "none" };
    state.SetLabel(std::string(kMembers[p.mode]) + (p.drive > BremenFilter::kDriveThreshold ? ", driven" : "")
                   + (p.levelTracking ? ", level tracking" : ""));
}
BENCHMARK(Composite)->ArgsProduct({ { 0, 3, 7, 12, 13, 14 }, { 10, 30 }, { 0, 1 } });

// setFilterParams per call, with the cutoff alternating (every call recomputes) or held.
template <typename Kernel>
void SetFilterParams(benchmark::State& state)
{
    const bool changing = state.range(0) != 0;
    KernelParams first = benchParams();
    KernelParams second = first;
    if (changing)
        second.cutoff = kOtherCutoff;
    Kernel kernel = preparedKernel<Kernel>(first);
    for (auto _ : state) {
        kernel.setFilterParams(second);
        kernel.setFilterParams(first);
        benchmark::ClobberMemory();
    }
    reportPerSample(state, 2);
    state.counters.erase("ns_per_sample");
    state.counters["ns_per_call"] = benchmark::Counter(static_cast<double>(state.iterations()) * 2 * kNanosecond,
                                                       benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
    state.SetLabel(changing ? "changed" : "unchanged");
}
BENCHMARK_TEMPLATE(SetFilterParams, VA1Filter)->Arg(0)->Arg(1);
BENCHMARK_TEMPLATE(SetFilterParams, VASVFilter)->Arg(0)->Arg(1);
BENCHMARK_TEMPLATE(SetFilterParams, VAKorg35Filter)->Arg(0)->Arg(1);
BENCHMARK_TEMPLATE(SetFilterParams, VADizizFilter)->Arg(0)->Arg(1);
BENCHMARK_TEMPLATE(SetFilterParams, VADiodeFilter)->Arg(0)->Arg(1);
BENCHMARK_TEMPLATE(SetFilterParams, BremenFilter)->Arg(0)->Arg(1);

} // namespace

} // namespace filter_kernels

// ------------------------------------------------------------------------------------------------
// Cost of the Ruvaze filter voices in ns per sample per voice (stereo pair, 512-sample
// blocks, 48 kHz): each member in a plain and a matched mode, the state-variable filter with
// its cubic and its tanh saturator, each with the cutoff steady and changed every block.
namespace ruvaze_filters {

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

} // namespace ruvaze_filters

// ------------------------------------------------------------------------------------------------
// Cost of the multimode filter in ns per sample per voice (stereo): every voice class in its
// steady routine and with every glide moving, at blocks of 32 and 512 samples and 44.1, 48 and
// 96 kHz; the whole per-voice pool at once; and the decaying tail after an impulse at high
// resonance with and without the block loop's flush-to-zero guard.
namespace xpander_filter {

namespace {

using namespace Felu::Test;
using Vor::XPanderFilterEffect;
using Routine = XPanderFilterEffect::VoiceInfo::Routine;

constexpr int kMovingParameters[] = { VorEffect::kDryWetParameter, XPanderFilterEffect::kCutoffParameter,
                                      XPanderFilterEffect::kRezParameter, XPanderFilterEffect::kMorphParameter };
constexpr float kLowTarget = 0.3f;
constexpr float kHighTarget = 0.7f;
constexpr int kTailFrames = 48000;

// A started module of one voice class at `rate` and `level`, its settings set before the pool is built.
struct XPanderVoiceRig {
    XPanderVoiceRig(float rate, int oversample, int warp, int saturator, int level = VorPlugin::kPerVoiceLevel)
        : instrument(rate), module(new XPanderFilterEffect(&instrument, "x"))
    {
        auto& settings = module->getXPanderSettings();
        settings.oversample.store(oversample);
        settings.cutoffApproximationMode.store(warp);
        settings.distortionModel.store(saturator);
        module->start();
        module->assignProcessingLevel(level);
        module->restartVoices(false, false);
        module->setParameter(XPanderFilterEffect::kModeParameter, 3.0f / 11.0f);
        module->setParameter(XPanderFilterEffect::kSecondModeParameter, 5.0f / 11.0f);
    }

    VorPlugin::VorVoice* startVoice(int note = 60)
    {
        auto* voice = static_cast<VorPlugin::VorVoice*>(module->startVoice(note, 100, 0, nullptr));
        if (voice != nullptr)
            voice->trigger();
        return voice;
    }

    RatedInstrument instrument;
    ModuleHandle<XPanderFilterEffect> module;
};

void reportSamples(benchmark::State& state, std::int64_t perIteration)
{
    state.SetItemsProcessed(state.iterations() * perIteration);
}

// Args: block size, rate in Hz, moving (0 steady, 1 every glide moving).
template <int O, int A, int B>
void XPanderVoice(benchmark::State& state)
{
    const int block = static_cast<int>(state.range(0));
    const bool moving = state.range(2) != 0;
    Vudarar::DenormalGuard guard;
    XPanderVoiceRig rig(static_cast<float>(state.range(1)), O == 2 ? 1 : 2, A, B);
    VorPlugin::VorVoice* voice = rig.startVoice();
    auto* info = dynamic_cast<XPanderFilterEffect::VoiceInfo*>(voice);
    Felu::Bench::StereoRampBlock input(block), output(block);
    float* in[2] = { input.left.data(), input.right.data() };
    float* out[2] = { output.left.data(), output.right.data() };
    bool high = false;
    for (auto _ : state) {
        if (moving) {
            high = !high;
            for (int index : kMovingParameters)
                voice->setParameter(index, high ? kHighTarget : kLowTarget);
        }
        voice->render(in, out, 0, block);
        benchmark::DoNotOptimize(output.left.data());
    }
    const Routine expected = moving ? Routine::AllMoving : Routine::Steady;
    if (info == nullptr || info->getLastRoutine() != expected)
        state.SkipWithError("the voice did not run the expected routine");
    state.SetLabel(moving ? "all moving" : "steady");
    reportSamples(state, block);
}

void voiceArgs(benchmark::internal::Benchmark* b)
{
    for (int moving : { 0, 1 })
        for (int block : { 32, 512 })
            for (int rate : { 44100, 48000, 96000 })
                b->Args({ block, rate, moving });
    b->MinTime(0.05);
}

#define XPANDER_VARIANT(O, A, B) BENCHMARK_TEMPLATE(XPanderVoice, O, A, B)->Apply(voiceArgs)
XPANDER_VARIANT(2, 0, 0);
XPANDER_VARIANT(2, 0, 1);
XPANDER_VARIANT(2, 0, 2);
XPANDER_VARIANT(2, 1, 0);
XPANDER_VARIANT(2, 1, 1);
XPANDER_VARIANT(2, 1, 2);
XPANDER_VARIANT(2, 2, 0);
XPANDER_VARIANT(2, 2, 1);
XPANDER_VARIANT(2, 2, 2);
XPANDER_VARIANT(4, 0, 0);
XPANDER_VARIANT(4, 0, 1);
XPANDER_VARIANT(4, 0, 2);
XPANDER_VARIANT(4, 1, 0);
XPANDER_VARIANT(4, 1, 1);
XPANDER_VARIANT(4, 1, 2);
XPANDER_VARIANT(4, 2, 0);
XPANDER_VARIANT(4, 2, 1);
XPANDER_VARIANT(4, 2, 2);

// Every voice of the per-voice pool rendering one 512-sample block each, default settings, 48 kHz.
void XPanderFullPolyphony(benchmark::State& state)
{
    constexpr int kBlock = 512;
    Vudarar::DenormalGuard guard;
    XPanderVoiceRig rig(48000.0f, 1, 0, 0);
    std::vector<VorPlugin::VorVoice*> voices;
    const auto count = static_cast<int>(rig.module->getMaxVoices());
    for (int i = 0; i < count; ++i) {
        if (VorPlugin::VorVoice* voice = rig.startVoice(i % 128))
            voices.push_back(voice);
    }
    Felu::Bench::StereoRampBlock input(kBlock), output(kBlock);
    float* in[2] = { input.left.data(), input.right.data() };
    float* out[2] = { output.left.data(), output.right.data() };
    for (auto _ : state) {
        for (VorPlugin::VorVoice* voice : voices)
            voice->render(in, out, 0, kBlock);
        benchmark::DoNotOptimize(output.left.data());
    }
    state.SetLabel(std::to_string(voices.size()) + " voices");
    reportSamples(state, kBlock * static_cast<std::int64_t>(voices.size()));
}
BENCHMARK(XPanderFullPolyphony)->MinTime(0.2);

// An impulse, then one second of silence, from an empty ladder each time. Args: the flush-to-zero
// guard (1) or subnormal arithmetic left on (0); "Rez" in percent. From "Rez" 0.732 on the loop
// gain k = 4.1 r + 1 passes 4 and the ladder rings on, so only lower settings decay into subnormals.
void XPanderDecayingTail(benchmark::State& state)
{
    const bool flush = state.range(0) != 0;
    const float rez = static_cast<float>(state.range(1)) * 0.01f;
    std::optional<Vudarar::DenormalGuard> guard;
    if (flush)
        guard.emplace();
    XPanderVoiceRig rig(48000.0f, 1, 0, 0);
    rig.module->setParameter(XPanderFilterEffect::kRezParameter, rez);
    rig.module->setParameter(XPanderFilterEffect::kModeParameter, 3.0f / 11.0f);
    rig.module->setParameter(XPanderFilterEffect::kSecondModeParameter, 3.0f / 11.0f);
    VorPlugin::VorVoice* voice = rig.startVoice();
    std::vector<float> left(kTailFrames), right(kTailFrames);
    float* channels[2] = { left.data(), right.data() };
    for (auto _ : state) {
        state.PauseTiming();
        voice->clear();
        std::fill(left.begin(), left.end(), 0.0f);
        std::fill(right.begin(), right.end(), 0.0f);
        left[0] = right[0] = 1.0f;
        state.ResumeTiming();
        for (int start = 0; start < kTailFrames; start += 512)
            voice->render(channels, channels, start, std::min(512, kTailFrames - start));
        benchmark::DoNotOptimize(left.data());
    }
    state.SetLabel(flush ? "FTZ/DAZ" : "no FTZ/DAZ");
    reportSamples(state, kTailFrames);
}
BENCHMARK(XPanderDecayingTail)->Args({ 1, 50 })->Args({ 0, 50 })->Args({ 1, 90 })->Args({ 0, 90 })->MinTime(0.2);

} // namespace

} // namespace xpander_filter

// ------------------------------------------------------------------------------------------------
// Cost of the library's filter effects: one stereo span of 128 frames at 48 kHz on noise (items
// are stereo frames, so the time per item is the cost of one stereo sample), VintageFilter with
// its LFO and envelope moving the cutoff, HarmonicEQ's pitch analysis alone (85 × 77 lags); the
// spectral gate through the library's span, prepare, denormal and worst-span measurements.
namespace library_filter_effects {

namespace {

using namespace Ysk::Z5M;

constexpr float kFilterBenchRate = 48000.0f;
constexpr int kFilterBenchSpan = 128;
constexpr int kFilterBenchSpans = 64;

void runFilterSpans(benchmark::State& state, vqDSP& module, const std::vector<std::pair<int, float>>& settings)
{
    vqStreamInfo info;
    info.setSampleRate(kFilterBenchRate);
    info.blockSize = kFilterBenchSpan;
    info.setTempo(120.0);
    for (const auto& [index, value] : settings)
        module.setParameter(index, value);
    module.prepare(&info);
    std::mt19937 random(7);
    std::uniform_real_distribution<float> sample(-0.5f, 0.5f);
    std::vector<float> left(kFilterBenchSpan * kFilterBenchSpans), right(left.size());
    for (auto* channel : { &left, &right })
        for (float& x : *channel)
            x = sample(random);
    std::vector<float> outLeft(kFilterBenchSpan), outRight(kFilterBenchSpan);
    int span = 0;
    for (auto _ : state) {
        float* in[2] = { left.data() + span * kFilterBenchSpan, right.data() + span * kFilterBenchSpan };
        float* out[2] = { outLeft.data(), outRight.data() };
        std::uint64_t flags = 0;
        module.process(in, out, kFilterBenchSpan, &flags, 0);
        benchmark::DoNotOptimize(outLeft.data());
        span = (span + 1) % kFilterBenchSpans;
        info.advancePosition(kFilterBenchSpan);
    }
    state.SetItemsProcessed(state.iterations() * kFilterBenchSpan);
}

template <typename Module>
void BM_FilterEffectSpan(benchmark::State& state, std::vector<std::pair<int, float>> settings)
{
    auto module = std::make_unique<Module>(nullptr, nullptr);
    runFilterSpans(state, *module, settings);
}

// One autocorrelation of HarmonicEQ's analysis at 44.1 kHz: 85 samples, lags 3 to 76.
void BM_HarmonicEQAnalysis(benchmark::State& state)
{
    constexpr int kFrame = 85;
    constexpr int kLags = 77;
    PeriodEstimator detector;
    detector.setSize(kFrame, kLags);
    std::vector<float> history(kFrame + kLags);
    for (std::size_t i = 0; i < history.size(); ++i)
        history[i] = std::sin(0.2f * static_cast<float>(i));
    float confidence = 0.0f;
    for (auto _ : state) {
        benchmark::DoNotOptimize(detector.analyse(history.data(), 3, kLags - 1, &confidence));
    }
    state.SetItemsProcessed(state.iterations());
}

} // namespace

BENCHMARK(BM_HarmonicEQAnalysis);

namespace {

// Registered by name so that each case can carry its class and its settings.
struct FilterEffectSpanCases {
    FilterEffectSpanCases()
    {
        const std::pair<const char*, void (*)(benchmark::State&)> cases[] = {
            { "BM_FilterEffectSpan/HarmonicEQComb", [](benchmark::State& state) { BM_FilterEffectSpan<HarmonicEQ>(state, { { HarmonicEQ::kMode, 0.8f } }); } },
            { "BM_FilterEffectSpan/HighpassFilter", [](benchmark::State& state) { BM_FilterEffectSpan<HighpassFilter>(state, { { HighpassFilter::kCutoff, 0.7f }, { HighpassFilter::kResonance, 0.5f } }); } },
            { "BM_FilterEffectSpan/FuzzWah", [](benchmark::State& state) { BM_FilterEffectSpan<FuzzWah>(state, { { FuzzWah::kFuzz, 1.0f }, { FuzzWah::kModDepth, 1.0f } }); } },
            { "BM_FilterEffectSpan/SaturationFilterDcf", [](benchmark::State& state) { BM_FilterEffectSpan<SaturationFilter>(state, { { SaturationFilter::kCutoff, 0.6f } }); } },
            { "BM_FilterEffectSpan/SaturationFilterVcf", [](benchmark::State& state) { BM_FilterEffectSpan<SaturationFilter>(state, { { SaturationFilter::kFilterType, 1.0f }, { SaturationFilter::kCutoff, 0.6f } }); } },
            { "BM_FilterEffectSpan/VintageFilterLfoAndEnvelope", [](benchmark::State& state) { BM_FilterEffectSpan<VintageFilter>(state, { { VintageFilter::kLfoDepth, 0.8f }, { VintageFilter::kEnvDepth, 0.9f }, { VintageFilter::kLfoRate, 0.7f } }); } },
        };
        for (const auto& [name, run] : cases)
            benchmark::RegisterBenchmark(name, run);
    }
};

const FilterEffectSpanCases kFilterEffectSpanCases;

// The spectral gate with every per-bin stage at work: a level window, attack and release,
// dissolve, harmonize and the stereo delink.
vqDSP* createBusySpectral(vqDSP_Parent* parent, vqStreamInfo* info)
{
    auto* spectral = new Spectral(parent, info);
    using S = Spectral;
    spectral->setParameter(S::kMinLev, 0.3f);
    spectral->setParameter(S::kMaxLev, 0.9f);
    spectral->setParameter(S::kAttack, 0.3f);
    spectral->setParameter(S::kRelease, 0.5f);
    spectral->setParameter(S::kDissolve, 0.3f);
    spectral->setParameter(S::kStereo, 0.7f);
    spectral->setParameter(S::kHarmOn, 1.0f);
    spectral->setParameter(S::kHarm, 0.6f);
    return spectral;
}

const LibraryEffectBench::LibraryEffectKind kSpectralKinds[] = {
    { "Spectral", createBusySpectral },
};

// The library's span, prepare and denormal measurements, and the worst span: one in which both
// channels' frames complete.
struct SpectralBenchmarks {
    SpectralBenchmarks()
    {
        LibraryEffectBench::registerFamily("FilterEffect", kSpectralKinds);
        LibraryEffectBench::registerWorstSpans("FilterEffect", kSpectralKinds[0]);
    }
};

const SpectralBenchmarks kSpectralBenchmarks;

} // namespace

} // namespace library_filter_effects
