// Cost per stereo sample of the time-based and equalising built-in effects, in 512-sample
// blocks at 48 kHz through the module's span call, and of drawing their curves.

#include "engine/modules/effects/builtin/time/NomadReverbEffect.h"
#include "engine/modules/effects/builtin/levels/ThreeBandsEqEffect.h"
#include "tests/support/EffectRig.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <memory>
#include <vector>

namespace {

constexpr int kBlock = 512;
constexpr float kRate = 48000.0f;

// One effect started as a single shared voice at 48 kHz, with a block of noise-like input.
struct RunningEffect {
    explicit RunningEffect(const char* tag) : rig(tag), left(kBlock), right(kBlock)
    {
        rig.start();
        rig.instrument.plugin->setSampleRate(kRate);
        rig.effect->setSampleRate(kRate);
        for (int i = 0; i < kBlock; ++i) {
            left[static_cast<std::size_t>(i)] = std::sin(0.37f * static_cast<float>(i)) * 0.5f;
            right[static_cast<std::size_t>(i)] = std::cos(0.11f * static_cast<float>(i)) * 0.5f;
        }
    }

    void block()
    {
        float* channels[2] = { left.data(), right.data() };
        rig.render(channels, kBlock, kBlock);
        benchmark::DoNotOptimize(left.data());
    }

    Felu::Test::EffectRig rig;
    std::vector<float> left;
    std::vector<float> right;
};

} // namespace

// ---- Three-band EQ, its response curve and the reverb

static void BM_ThreeBandEqSteady(benchmark::State& state)
{
    RunningEffect effect(Vor::ThreeBandsEqEffect::kTag);
    effect.rig.set(Vor::ThreeBandsEqEffect::kLowGain, 0.6f);
    effect.rig.set(Vor::ThreeBandsEqEffect::kHighGain, 0.95f);
    for (auto _ : state)
        effect.block();
    state.SetItemsProcessed(state.iterations() * kBlock);
}
BENCHMARK(BM_ThreeBandEqSteady);

static void BM_ThreeBandEqParameterChangeEveryBlock(benchmark::State& state)
{
    RunningEffect effect(Vor::ThreeBandsEqEffect::kTag);
    int step = 0;
    for (auto _ : state) {
        effect.rig.set(Vor::ThreeBandsEqEffect::kLowFrequency, static_cast<float>(step % 100) * 0.01f);
        ++step;
        effect.block();
    }
    state.SetItemsProcessed(state.iterations() * kBlock);
}
BENCHMARK(BM_ThreeBandEqParameterChangeEveryBlock);

static void BM_ThreeBandEqResponseRefresh512Points(benchmark::State& state)
{
    RunningEffect effect(Vor::ThreeBandsEqEffect::kTag);
    effect.rig.set(Vor::ThreeBandsEqEffect::kLowGain, 0.3f);
    auto* eq = static_cast<Vor::ThreeBandsEqEffect*>(effect.rig.effect.get());
    std::unique_ptr<Vudarar::SampleProvider> curve = eq->getWaveformProvider(0, 512, 0.0f);
    for (auto _ : state) {
        curve->refresh();
        benchmark::DoNotOptimize(curve->getSample(0));
    }
    state.SetItemsProcessed(state.iterations() * 512);
}
BENCHMARK(BM_ThreeBandEqResponseRefresh512Points);

static void BM_NomadReverbOneVoice(benchmark::State& state)
{
    RunningEffect effect(Vor::NomadReverbEffect::kTag);
    effect.rig.set(VorEffect::kDryWetParameter, 0.5f);
    for (auto _ : state)
        effect.block();
    state.SetItemsProcessed(state.iterations() * kBlock);
}
BENCHMARK(BM_NomadReverbOneVoice);

// ---- End of the EQ and reverb rows
