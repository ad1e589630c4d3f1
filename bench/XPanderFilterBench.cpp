// Cost of the multimode filter in ns per sample per voice (stereo): every voice class in its
// steady routine and with every glide moving, at blocks of 32 and 512 samples and 44.1, 48 and
// 96 kHz; the whole per-voice pool at once; and the decaying tail after an impulse at high
// resonance with and without the block loop's flush-to-zero guard.

#include "bench/StereoRampBlock.h"
#include "engine/modules/filters/XPanderFilterEffect.h"
#include "framework/platform/DenormalGuard.h"
#include "tests/engine/modules/filters/FilterRig.h"

#include <benchmark/benchmark.h>

#include <optional>
#include <string>
#include <vector>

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
struct Bench {
    Bench(float rate, int oversample, int warp, int saturator, int level = VorPlugin::kPerVoiceLevel)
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
    Bench bench(static_cast<float>(state.range(1)), O == 2 ? 1 : 2, A, B);
    VorPlugin::VorVoice* voice = bench.startVoice();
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
    Bench bench(48000.0f, 1, 0, 0);
    std::vector<VorPlugin::VorVoice*> voices;
    const auto count = static_cast<int>(bench.module->getMaxVoices());
    for (int i = 0; i < count; ++i) {
        if (VorPlugin::VorVoice* voice = bench.startVoice(i % 128))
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
    Bench bench(48000.0f, 1, 0, 0);
    bench.module->setParameter(XPanderFilterEffect::kRezParameter, rez);
    bench.module->setParameter(XPanderFilterEffect::kModeParameter, 3.0f / 11.0f);
    bench.module->setParameter(XPanderFilterEffect::kSecondModeParameter, 3.0f / 11.0f);
    VorPlugin::VorVoice* voice = bench.startVoice();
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
