// Cost of the time, pitch and modulation effects in ns per sample (stereo pair, 512-sample
// blocks, 48 kHz): the granular shifter with two and four heads, the rotary speaker, the
// sample and hold directly and at four times the rate (with and without following the pitch
// bend) and the slowdown engaged and not; and the memory their voices hold.

#include "bench/BenchEffect.h"
#include "engine/modules/effects/builtin/time/GranularShifterEffect.h"
#include "engine/modules/effects/builtin/distortion/SampleAndHoldEffect.h"
#include "engine/modules/effects/builtin/time/SlowdownEffect.h"
#include "engine/modules/effects/builtin/time/VorRotarySpeaker.h"

#include <benchmark/benchmark.h>

#include <string>

namespace {

using Felu::Bench::BenchEffect;

constexpr float kRate = 48000.0f;
constexpr int kBlock = 512;
constexpr double kMegabyte = 1024.0 * 1024.0;

void run(benchmark::State& state, BenchEffect& fx, bool bendEveryBlock = false)
{
    float bend = 0.75f;
    Felu::Bench::renderVoiceBlocks(state, fx, kBlock, [&](VorPlugin::VorVoice*) {
        if (bendEveryBlock) {
            bend = bend > 0.7f ? 0.6f : 0.75f;
            fx.effect->pitchBend(0, bend);
        }
    });
}

// Argument: 0 two heads, 1 four heads.
void GranularShifter(benchmark::State& state)
{
    BenchEffect fx(Vor::GranularShifterEffect::kTag, "", kRate);
    if (VorPlugin::VorVoice* voice = fx.voice())
        voice->setModulationValue(Vor::GranularShifterEffect::kFourTaps, state.range(0) != 0 ? 1.0f : 0.0f);
    run(state, fx);
}
BENCHMARK(GranularShifter)->Arg(0)->Arg(1);

void RotarySpeaker(benchmark::State& state)
{
    BenchEffect fx(Vor::VorRotarySpeaker::kTag, "", kRate);
    run(state, fx);
}
BENCHMARK(RotarySpeaker);

// Arguments: oversampled, following the pitch bend (bent at every block).
void SampleAndHold(benchmark::State& state)
{
    const bool oversample = state.range(0) != 0;
    const bool followBend = state.range(1) != 0;
    std::string settings = std::string("{\"oversample\": ") + (oversample ? "true" : "false") +
        ", \"followPitchBend\": " + (followBend ? "true" : "false") + "}";
    BenchEffect fx(Vor::SampleAndHoldEffect::kTag, settings, kRate);
    run(state, fx, followBend);
}
BENCHMARK(SampleAndHold)->Args({ 0, 0 })->Args({ 0, 1 })->Args({ 1, 0 })->Args({ 1, 1 });

// Argument: 0 recording only, 1 engaged at the lowest speed.
void Slowdown(benchmark::State& state)
{
    BenchEffect fx(Vor::SlowdownEffect::kTag, "", kRate);
    if (VorPlugin::VorVoice* voice = fx.voice()) {
        voice->setModulationValue(Vor::SlowdownEffect::kSpeed, 0.0f);
        voice->setModulationValue(Vor::SlowdownEffect::kEngaged, state.range(0) != 0 ? 1.0f : 0.0f);
    }
    run(state, fx);
}
BENCHMARK(Slowdown)->Arg(0)->Arg(1);

// Memory per voice and per module at processing level 1 (one voice) and level 0 (a voice
// per pool slot), in MB at 48 kHz with the default settings. Not a timing.
template <typename Effect>
void reportMemory(benchmark::State& state, const char* tag)
{
    BenchEffect fx(tag, "", kRate);
    auto* voice = static_cast<typename Effect::Voice*>(fx.voice());
    if (voice == nullptr) {
        state.SkipWithError("no voice");
        return;
    }
    for (auto _ : state)
        benchmark::DoNotOptimize(voice);
    const double perVoice = static_cast<double>(voice->getMemoryBytes() + sizeof(typename Effect::Voice)) / kMegabyte;
    state.counters["voice_MB"] = perVoice;
    state.counters["level1_MB"] = perVoice;
    state.counters["level0_MB"] = perVoice * static_cast<double>(fx.effect->getMaxVoices());
    state.counters["level0_voices"] = static_cast<double>(fx.effect->getMaxVoices());
}

void MemoryGranularShifter(benchmark::State& state)
{
    reportMemory<Vor::GranularShifterEffect>(state, Vor::GranularShifterEffect::kTag);
}
BENCHMARK(MemoryGranularShifter)->Iterations(1);

void MemoryRotarySpeaker(benchmark::State& state)
{
    reportMemory<Vor::VorRotarySpeaker>(state, Vor::VorRotarySpeaker::kTag);
}
BENCHMARK(MemoryRotarySpeaker)->Iterations(1);

void MemorySlowdown(benchmark::State& state) { reportMemory<Vor::SlowdownEffect>(state, Vor::SlowdownEffect::kTag); }
BENCHMARK(MemorySlowdown)->Iterations(1);

void MemorySampleAndHold(benchmark::State& state)
{
    BenchEffect fx(Vor::SampleAndHoldEffect::kTag, "", kRate);
    for (auto _ : state)
        benchmark::DoNotOptimize(fx.voice());
    const double perVoice = static_cast<double>(sizeof(Vor::SampleAndHoldEffect::Voice)) / kMegabyte;
    state.counters["voice_MB"] = perVoice;
    state.counters["level1_MB"] = perVoice;
    state.counters["level0_MB"] = perVoice * static_cast<double>(fx.effect->getMaxVoices());
    state.counters["level0_voices"] = static_cast<double>(fx.effect->getMaxVoices());
}
BENCHMARK(MemorySampleAndHold)->Iterations(1);

} // namespace
