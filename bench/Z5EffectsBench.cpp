// Cost of each wrapped library kind the factory offers: spans at three rates and a transport clear.
// Run: build/bench/z5_effects_bench (add --benchmark_filter=<regex> for some cases)

#include "engine/model/registry/PluginFactories.h"
#include "engine/model/registry/PluginFactory.h"
#include "engine/modules/effects/library/VorZ5Kinds.h"
#include "framework/threading/Executionner.h"
#include "tests/support/EffectRig.h"

#include <benchmark/benchmark.h>

#include <array>
#include <cstdio>
#include <random>
#include <string>
#include <vector>

// Cost of each wrapped library kind the factory offers: one adapter rendering 128-frame stereo
// spans at 44.1, 48 and 96 kHz (items are samples per channel), and one transport clear (a
// prepare on an unchanged record). The kinds are found at start; with none, nothing runs.

namespace {

constexpr int kSpan = 128;
constexpr float kRates[] = { 44100.0f, 48000.0f, 96000.0f };

// One kind created by tag over a rated test instrument and started at its global level.
class KindRig : public Felu::Test::BasicEffectRig<Felu::Test::RatedInstrument> {
public:
    KindRig(const std::string& tag, float rate) : BasicEffectRig(rate)
    {
        // The factories go with the last module that held them: register the kinds again for each rig.
        Vudarar::Executionner<Vor::PluginFactory>::getInstance();
        effect.reset(Vudarar::GlobalPluginFactory<VorEffect>::get().createPlugin(tag, &instrument, "z5"));
        if (effect)
            start();
    }
};

// The wrapped kinds with a creator of their own, in registration order.
std::vector<std::string> offeredKinds()
{
    Vudarar::Executionner<Vor::PluginFactory>::getInstance();
    std::vector<std::string> kinds;
    for (const char* tag : Vor::kZ5Tags) {
        const auto* entry = Vudarar::GlobalFactory<VorEffect>::getInstance().find(tag);
        if (entry != nullptr && entry->create != &Vor::unavailableZ5Effect)
            kinds.emplace_back(tag);
    }
    return kinds;
}

struct NoiseSpan {
    NoiseSpan()
    {
        std::mt19937 random(5);
        std::uniform_real_distribution<float> sample(-0.5f, 0.5f);
        for (int i = 0; i < kSpan; ++i) {
            left[static_cast<std::size_t>(i)] = sample(random);
            right[static_cast<std::size_t>(i)] = sample(random);
        }
    }
    std::array<float, kSpan> left {};
    std::array<float, kSpan> right {};
    std::array<float, kSpan> outLeft {};
    std::array<float, kSpan> outRight {};
    float* inputs[2] = { left.data(), right.data() };
    float* outputs[2] = { outLeft.data(), outRight.data() };
};

void renderSpans(benchmark::State& state, const std::string& tag, float rate)
{
    KindRig rig(tag, rate);
    if (!rig.effect) {
        state.SkipWithError("the kind was not created");
        return;
    }
    NoiseSpan span;
    for (auto _ : state) {
        benchmark::DoNotOptimize(span.inputs);
        rig.effect->renderSubBlockReplacing(span.inputs, span.outputs, 0, kSpan);
        benchmark::DoNotOptimize(span.outputs);
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * kSpan);
}

void transportClear(benchmark::State& state, const std::string& tag)
{
    KindRig rig(tag, 48000.0f);
    if (!rig.effect) {
        state.SkipWithError("the kind was not created");
        return;
    }
    const std::vector<VorPlugin::VorVoice*> voices = rig.activeVoices();
    for (auto _ : state)
        for (VorPlugin::VorVoice* voice : voices)
            voice->clear();
    state.SetItemsProcessed(state.iterations());
}

} // namespace

int main(int argc, char** argv)
{
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    const std::vector<std::string> kinds = offeredKinds();
    if (kinds.empty()) {
        std::printf("no wrapped library kind is offered yet: nothing to measure\n");
        return 0;
    }
    for (const std::string& tag : kinds) {
        for (float rate : kRates)
            benchmark::RegisterBenchmark(("BM_Z5Span/" + tag + "/" + std::to_string(static_cast<int>(rate))).c_str(),
                                         [tag, rate](benchmark::State& state) { renderSpans(state, tag, rate); });
        benchmark::RegisterBenchmark(("BM_Z5TransportClear/" + tag).c_str(),
                                     [tag](benchmark::State& state) { transportClear(state, tag); });
    }
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
