// Cost of the library's modulation modules (see LibraryEffectSpans.h for what is measured).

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
