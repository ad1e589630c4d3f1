// Cost of the distortion and limiter voices in ns per sample (stereo pair, 512-sample blocks,
// 48 kHz): the Ruvaze drive at each oversampling factor, the bit crusher, decimator and diode
// clipper directly and at eight times the rate, and the Ruvaze limiter.

#include "bench/BenchEffect.h"
#include "engine/modules/effects/builtin/distortion/BitCrushEffect.h"
#include "engine/modules/effects/builtin/distortion/DecimatorEffect.h"
#include "engine/modules/effects/builtin/distortion/DiodeClipperEffect.h"
#include "engine/modules/effects/builtin/distortion/RuvazeDriveEffect.h"
#include "engine/modules/effects/builtin/levels/RuvazeLimiterEffect.h"

#include <benchmark/benchmark.h>

#include <string>

namespace {

using Felu::Bench::BenchEffect;

constexpr float kRate = 48000.0f;
constexpr int kBlock = 512;

void run(benchmark::State& state, BenchEffect& fx, bool glide = false)
{
    float mix = 1.0f;
    Felu::Bench::renderVoiceBlocks(state, fx, kBlock, [&](VorPlugin::VorVoice* voice) {
        if (glide) {
            mix = mix > 0.5f ? 0.25f : 1.0f;
            voice->setModulationValue(VorEffect::kDryWetParameter, mix);
        }
    });
}

// Argument: "oversample" 0-3.
void RuvazeDrive(benchmark::State& state)
{
    BenchEffect fx(Vor::RuvazeDriveEffect::kTag, "{\"oversample\": " + std::to_string(state.range(0)) + "}", kRate);
    fx.effect->setParameter(Vor::RuvazeDriveEffect::kDrive, 0.8f);
    fx.voice()->setModulationValue(Vor::RuvazeDriveEffect::kDrive, 0.8f);
    run(state, fx);
}
BENCHMARK(RuvazeDrive)->DenseRange(0, 3);

// Arguments: oversampled (0/1), dry/wet gliding every block (0/1).
void BitCrusher(benchmark::State& state)
{
    const bool oversample = state.range(0) != 0;
    BenchEffect fx(Vor::BitCrushEffect::kTag, oversample ? R"({"oversample": true})" : R"({"oversample": false})",
                   kRate);
    fx.voice()->setModulationValue(Vor::BitCrushEffect::kBits, 0.3f);
    run(state, fx, state.range(1) != 0);
}
BENCHMARK(BitCrusher)->Args({ 0, 0 })->Args({ 0, 1 })->Args({ 1, 0 });

// Argument: oversampled (0/1).
void Decimator(benchmark::State& state)
{
    BenchEffect fx(Vor::DecimatorEffect::kTag, state.range(0) != 0 ? R"({"oversample": true})" : "", kRate);
    fx.voice()->setModulationValue(Vor::DecimatorEffect::kAmount, 0.2f);
    run(state, fx);
}
BENCHMARK(Decimator)->DenseRange(0, 1);

// Argument: oversampled (0/1).
void DiodeClipper(benchmark::State& state)
{
    BenchEffect fx(Vor::DiodeClipperEffect::kTag, state.range(0) != 0 ? R"({"oversample": true})" : "", kRate);
    run(state, fx);
}
BENCHMARK(DiodeClipper)->DenseRange(0, 1);

void RuvazeLimiter(benchmark::State& state)
{
    BenchEffect fx(Vor::RuvazeLimiterEffect::kTag, "", kRate);
    run(state, fx);
}
BENCHMARK(RuvazeLimiter);

} // namespace
