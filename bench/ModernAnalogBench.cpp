// The modern analogue components: the oscillator per sample, modulator ticks and the ladder
// per sample.
#include "dsp/voice-managed-synths/modernanalog/LadderFilterCore.h"
#include "dsp/voice-managed-synths/modernanalog/LfoModulator.h"
#include "dsp/voice-managed-synths/modernanalog/ModernAnalogOscillator.h"
#include "dsp/voice-managed-synths/modernanalog/ModernAnalogV2.h"
#include "dsp/voice-managed-synths/modernanalog/OscillatorModelContext.h"
#include "dsp/host/Z5MidiEvent.h"
#include "dsp/host/Z5Patch.h"
#include "dsp/host/Z5StreamManager.h"
#include "dsp/host/Z5VoiceManager.h"
#include "dsp/voice-managed-synths/modernanalog/RandomModulator.h"
#include "dsp/voice-managed-synths/modernanalog/StepModulator.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <vector>

using namespace Ysk::Z5M;

namespace {

constexpr float kBenchTickRate = 48000.0f / 32.0f;
constexpr int kBenchTicks = 4096;

void BM_LfoModulatorTick(benchmark::State& state)
{
    LfoModulator lfo;
    for (int i = 0; i < LfoModulator::kParameterCount; ++i)
        lfo.setParameter(i, 0.3f);
    LfoModulatorState s;
    s.start(&lfo, false, false, kBenchTickRate, 120.0f, 0.0);
    for (auto _ : state) {
        for (int i = 0; i < kBenchTicks; ++i)
            benchmark::DoNotOptimize(s.tick(0.0, 120.0f));
    }
    state.SetItemsProcessed(state.iterations() * kBenchTicks);
}
BENCHMARK(BM_LfoModulatorTick);

void BM_RandomModulatorTick(benchmark::State& state)
{
    RandomModulator random;
    for (int i = 0; i < RandomModulator::kParameterCount; ++i)
        random.setParameter(i, 0.6f);
    random.setParameter(RandomModulator::kMode, static_cast<float>(state.range(0)) / 3.0f);
    RandomModulatorState s;
    s.start(&random, true, kBenchTickRate, 120.0f);
    double position = 0.0;
    for (auto _ : state) {
        for (int i = 0; i < kBenchTicks; ++i) {
            position += 0.001;
            benchmark::DoNotOptimize(s.tick(position, 120.0f));
        }
    }
    state.SetItemsProcessed(state.iterations() * kBenchTicks);
}
BENCHMARK(BM_RandomModulatorTick)->DenseRange(0, 3);

void BM_StepModulatorTick(benchmark::State& state)
{
    StepModulator step;
    for (int i = 0; i < StepModulator::kParameterCount; ++i)
        step.setParameter(i, i % 2 != 0 ? 0.4f : 0.2f);
    step.setParameter(StepModulator::kLoopMode, 1.0f);
    step.setParameter(StepModulator::kSmooth, 0.5f);
    step.setParameter(StepModulator::kSpeedDrift, 0.5f);
    StepModulatorState s;
    s.start(&step, false, false, kBenchTickRate, 120.0f, 0.0);
    for (auto _ : state) {
        for (int i = 0; i < kBenchTicks; ++i)
            benchmark::DoNotOptimize(s.tick(120.0f));
    }
    state.SetItemsProcessed(state.iterations() * kBenchTicks);
}
BENCHMARK(BM_StepModulatorTick);

void BM_LadderFilterCoreTick(benchmark::State& state)
{
    LadderFilterCore core;
    core.setMode(static_cast<std::uint32_t>(state.range(0)));
    core.setCoefficients(0.05f, 0.7f);
    float x = 0.0f;
    for (auto _ : state) {
        for (int i = 0; i < kBenchTicks; ++i) {
            x = x > 0.9f ? -0.9f : x + 0.01f;
            benchmark::DoNotOptimize(core.tick(x));
        }
    }
    state.SetItemsProcessed(state.iterations() * kBenchTicks);
}
BENCHMARK(BM_LadderFilterCoreTick)->DenseRange(0, 7);

// A voice's two oscillators per output sample: the first a saw master, the second a saw with
// exponential FM from the first and hard sync to it, both with the sub on, at factor range(0).
void BM_ModernAnalogOscillatorPair(benchmark::State& state)
{
    const int request = static_cast<int>(state.range(0));
    const int wave = static_cast<int>(state.range(1));
    ModernAnalogOscillator first;
    ModernAnalogOscillator second;
    int factor = 0;
    first.init(request, wave, ModernAnalogOscillator::kPulseDown1, ModernAnalogOscillator::kFmOff, false, 0, false,
               factor, 48000.0f, 0.0f, 110.0f);
    second.init(request, wave, ModernAnalogOscillator::kSquareDown1, ModernAnalogOscillator::kFmExponential, false, 0,
                false, factor, 48000.0f, 0.0f, 220.0f);
    for (ModernAnalogOscillator* o : { &first, &second }) {
        o->setShape(0.8f);
        o->setSkew(0.5f);
        o->setSweepRatio(0.0f);
        o->setSweepAmount(0.0f);
        o->setDrive(0.0f);
        o->setCrush(0.0f);
        o->setSubFilter(1000.0f);
        o->setRingFilter(5000.0f);
    }
    first.setFm(0.0f, 0.0f);
    second.setFm(0.3f, 0.0f);
    second.setSoftSync(0.0f);
    for (auto _ : state) {
        for (int i = 0; i < kBenchTicks; ++i) {
            ModernAnalogOscillatorOutputs a;
            ModernAnalogOscillatorOutputs b;
            int sync = -1;
            float syncPhase = 0.0f;
            const float* fm = nullptr;
            const float* ring = nullptr;
            first.render(a, 110.0f, sync, syncPhase, fm, ring);
            second.render(b, 331.0f, sync, syncPhase, fm, ring);
            benchmark::DoNotOptimize(a.main + a.sub + b.main + b.sub + b.ring);
        }
    }
    state.SetItemsProcessed(state.iterations() * kBenchTicks);
}
BENCHMARK(BM_ModernAnalogOscillatorPair)->ArgsProduct({ { 1, 2, 4 }, { 0 } })->Args({ 4, 8 })->Args({ 1, 9 })->Args({ 1, 17 });

// One oscillator model per sample at 48 kHz, 220 Hz, settings that engage the whole model:
// range(0) is the model (Poly-Saw with six subs and drift, Feedback with both lines fed back).
void BM_OscillatorModelRender(benchmark::State& state)
{
    const int model = static_cast<int>(state.range(0));
    OscillatorModelContext context;
    context.initModel(model, 48000.0f, 0.0f);
    context.updateModel(true, 1.0f, 0.6f, 0.7f, 0.6f, 0.6f, 0.7f, 220.0f);
    float left = 0.0f;
    float right = 0.0f;
    for (auto _ : state) {
        for (int i = 0; i < kBenchTicks; ++i)
            benchmark::DoNotOptimize(context.renderModel(220.0f, left, right));
    }
    state.SetItemsProcessed(state.iterations() * kBenchTicks);
}
BENCHMARK(BM_OscillatorModelRender)->DenseRange(0, OscillatorModelContext::kModelCount - 1);

// The instrument's block of 512 frames with ten minimal voices (saw oscillators) from a patch's
// pool, at a host rate of range(0) (96 kHz renders at 48 kHz and converts back).
void BM_ModernAnalogV2Process(benchmark::State& state)
{
    constexpr int kFrames = 512;
    vqStreamInfo info;
    info.setSampleRate(static_cast<float>(state.range(0)));
    info.blockSize = kFrames;
    Z5VoiceManager voices(ModernAnalogV2::VoiceState::kBlockBytes, 64);
    Z5StreamManager streams;
    streams.prepare(kFrames, 2);
    Z5Patch patch(nullptr, &info, nullptr, &voices, &streams);
    ModernAnalogV2 synth(&patch, &info);
    for (int k = 0; k < 10; ++k) {
        Z5MidiEvent e;
        e.code = MidiEventCode::kNoteOn;
        e.data1 = static_cast<std::uint8_t>(48 + 3 * k);
        e.data2 = 100;
        e.gain = 1.0f;
        synth.handleMidi(reinterpret_cast<const std::uint8_t*>(&e));
    }
    std::vector<float> left(kFrames);
    std::vector<float> right(kFrames);
    float* out[2] = { left.data(), right.data() };
    for (auto _ : state) {
        std::uint64_t flags = 0;
        synth.process(nullptr, out, kFrames, &flags, 0);
        benchmark::DoNotOptimize(left.data());
    }
    state.SetItemsProcessed(state.iterations() * kFrames);
}
BENCHMARK(BM_ModernAnalogV2Process)->Arg(48000)->Arg(96000)->Unit(benchmark::kMicrosecond);

} // namespace
