// Cost of the modulation and pitch effects: the engine's and the library's, per stereo sample or span.
// Run: build/bench/modulation_effects_bench (add --benchmark_filter=<regex> for some cases)

#include "bench/BenchEffect.h"
#include "bench/LibraryEffectSpans.h"
#include "dsp/effects/modulation/Chorus.h"
#include "dsp/effects/modulation/DimensionChorus.h"
#include "dsp/effects/modulation/DoubleVibrato.h"
#include "dsp/effects/modulation/Ensemble.h"
#include "dsp/effects/modulation/Flanger.h"
#include "dsp/effects/modulation/JunoChorus.h"
#include "dsp/effects/modulation/JunoChorusCore.h"
#include "dsp/effects/modulation/MultiChorus.h"
#include "dsp/effects/modulation/Phaser.h"
#include "dsp/effects/modulation/RotarySpeaker.h"
#include "dsp/effects/modulation/Stutter.h"
#include "dsp/effects/modulation/VintageChorus.h"
#include "dsp/effects/modulation/VintageFlanger.h"
#include "dsp/effects/modulation/VintagePhaser.h"
#include "dsp/effects/modulation/VintageTremolo.h"
#include "dsp/effects/modulation/VolumeMods.h"
#include "dsp/effects/pitch/FrequencyShifter.h"
#include "dsp/effects/pitch/GrainCloud.h"
#include "dsp/effects/pitch/HalfSpeed.h"
#include "dsp/effects/pitch/PitchShift.h"
#include "dsp/effects/pitch/PitchShifter.h"
#include "engine/modules/effects/builtin/time/GranularShifterEffect.h"
#include "engine/modules/effects/builtin/distortion/SampleAndHoldEffect.h"
#include "engine/modules/effects/builtin/time/SlowdownEffect.h"
#include "engine/modules/effects/builtin/time/VorRotarySpeaker.h"

#include <benchmark/benchmark.h>

#include <string>

// ------------------------------------------------------------------------------------------------
// Cost of the time, pitch and modulation effects in ns per sample (stereo pair, 512-sample
// blocks, 48 kHz): the granular shifter with two and four heads, the rotary speaker, the
// sample and hold directly and at four times the rate (with and without following the pitch
// bend) and the slowdown engaged and not; and the memory their voices hold.
namespace engine_modulation {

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

} // namespace engine_modulation

// ------------------------------------------------------------------------------------------------
// Cost of the library's modulation modules (see LibraryEffectSpans.h for what is measured).
namespace library_modulation {

namespace {

using namespace LibraryEffectBench;

vqDSP* createVintageFlanger(vqDSP_Parent* parent, vqStreamInfo* info) { return new VintageFlanger(parent, info, true); }

// Both modes and the hiss on: the chorus's costliest setting (off, it only feeds its line).
vqDSP* createBusyJunoChorus(vqDSP_Parent* parent, vqStreamInfo* info)
{
    auto* chorus = new JunoChorus(parent, info);
    chorus->setParameter(JunoChorus::kModeOne, 1.0f);
    chorus->setParameter(JunoChorus::kModeTwo, 1.0f);
    chorus->setParameter(JunoChorus::kNoise, 1.0f);
    return chorus;
}

// The speaker with its lattice-filtered horn.
vqDSP* createRotarySpeakerB(vqDSP_Parent* parent, vqStreamInfo* info)
{
    auto* speaker = new RotarySpeaker(parent, info);
    speaker->setParameter(RotarySpeaker::kModel, 1.0f);
    return speaker;
}

// A bare core in mode I as a synth engine embeds it: one mono span into two outputs.
void junoCoreSpanCost(benchmark::State& state, float rate, int span)
{
    JunoChorusCore core;
    core.sampleRate = rate;
    core.inverseSampleRate = 1.0f / rate;
    core.setMode(1);
    core.prepare(rate, 1.0f / rate);
    BenchSignal signal(0.5f);
    std::int64_t index = 0;
    for (auto _ : state) {
        const float* in = signal.left.data() + (index++ % kNoiseSpans) * span;
        core.process(in, signal.outLeft.data(), signal.outRight.data(), span);
        benchmark::DoNotOptimize(signal.outLeft.data());
        benchmark::ClobberMemory();
    }
    reportSpans(state, span);
}

// Pitched repeats of 64 steps, frozen: every sample reads two voices and a step starts often.
vqDSP* createPitchedFreezingStutter(vqDSP_Parent* parent, vqStreamInfo* info)
{
    auto* stutter = new Stutter(parent, info);
    stutter->setParameter(Stutter::kNumSteps, 1.0f);
    stutter->setParameter(Stutter::kSweep, 0.9f);
    stutter->setParameter(Stutter::kFreeze, 1.0f);
    return stutter;
}

const LibraryEffectKind kModulationKinds[] = {
    { "Chorus", createBenchModule<Chorus> },
    { "Ensemble", createBenchModule<Ensemble> },
    { "DimensionChorus", createBenchModule<DimensionChorus> },
    { "VintageChorus", createBenchModule<VintageChorus> },
    { "Flanger", createBenchModule<Flanger> },
    { "Phaser", createBenchModule<Phaser> },
    { "MultiChorus", createBenchModule<MultiChorus> },
    { "VintageFlanger", createVintageFlanger },
    { "VintagePhaser", createBenchModule<VintagePhaser> },
    { "VintageTremolo", createBenchModule<VintageTremolo> },
    { "VolumeMods", createBenchModule<VolumeMods> },
    { "DoubleVibrato", createBenchModule<DoubleVibrato> },
    { "JunoChorus", createBusyJunoChorus },
    { "RotarySpeakerA", createBenchModule<RotarySpeaker> },
    { "RotarySpeakerB", createRotarySpeakerB },
    { "Stutter", createPitchedFreezingStutter },
};

// Registers every measurement at start (the benchmark library's main runs them).
struct ModulationBenchmarks {
    ModulationBenchmarks()
    {
        registerFamily("Modulation", kModulationKinds);
        for (const float rate : kBenchRates)
            for (const int span : kSpans)
                benchmark::RegisterBenchmark(("BM_ModulationSpan/JunoChorusCore/" + std::to_string(static_cast<int>(rate)) + "/" +
                                              std::to_string(span))
                                                 .c_str(),
                                             junoCoreSpanCost, rate, span);
    }
};

const ModulationBenchmarks registration;

} // namespace

} // namespace library_modulation

// ------------------------------------------------------------------------------------------------
// Cost of the library's pitch and frequency shifters (see LibraryEffectSpans.h for what is
// measured).
namespace library_pitch {

namespace {

using namespace LibraryEffectBench;

// An octave up: grains splice all the time.
vqDSP* createOctaveUpShifter(vqDSP_Parent* parent, vqStreamInfo* info)
{
    auto* shifter = new PitchShifter(parent, info);
    shifter->setParameter(PitchShifter::kShift, 0.75f);
    return shifter;
}

// Grains eight spawn intervals long: eight sound at once.
vqDSP* createEightGrainCloud(vqDSP_Parent* parent, vqStreamInfo* info)
{
    auto* cloud = new GrainCloud(parent, info);
    cloud->setParameter(GrainCloud::kLength, 1.0f);
    return cloud;
}

const LibraryEffectKind kPitchKinds[] = {
    { "FrequencyShifter", createBenchModule<FrequencyShifter> },
    { "PitchShift", createBenchModule<PitchShift> },
    { "PitchShifter", createOctaveUpShifter },
    { "GrainCloud", createEightGrainCloud },
    { "HalfSpeed", createBenchModule<HalfSpeed> },
};

// Registers every measurement at start (the benchmark library's main runs them).
struct PitchBenchmarks {
    PitchBenchmarks() { registerFamily("Pitch", kPitchKinds); }
};

const PitchBenchmarks registration;

} // namespace

} // namespace library_pitch
