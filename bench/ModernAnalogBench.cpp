// Cost of the modern analogue instrument's parts: oscillator models, modulators, filters, matrix.
// Run: build/bench/modern_analog_bench (add --benchmark_filter=<regex> for some cases)

#include "dsp/host/Z5MidiEvent.h"
#include "dsp/host/Z5Patch.h"
#include "dsp/host/Z5StreamManager.h"
#include "dsp/host/Z5VoiceManager.h"
#include "dsp/instruments/modernanalog/LadderFilterCore.h"
#include "dsp/instruments/modernanalog/LfoModulator.h"
#include "dsp/instruments/modernanalog/models/ModernAnalogOscillator.h"
#include "dsp/instruments/modernanalog/instrument/ModernAnalogV2.h"
#include "dsp/instruments/modernanalog/instrument/ModernAnalogV2Drive.h"
#include "dsp/instruments/modernanalog/instrument/ModernAnalogV2FilterFeedback.h"
#include "dsp/instruments/modernanalog/instrument/ModernAnalogV2FilterSection.h"
#include "dsp/instruments/modernanalog/instrument/ModernAnalogV2Matrix.h"
#include "dsp/instruments/modernanalog/models/OscillatorModelContext.h"
#include "dsp/instruments/modernanalog/RandomModulator.h"
#include "dsp/instruments/modernanalog/StepModulator.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <vector>

// The modern analogue components: the oscillator per sample, modulator ticks, the ladder per
// sample, the voice's filter section with feedback and drive per stereo sample, the 40-row
// matrix with its four routes per control tick, each oscillator model per sample, and the
// ModernAnalogV2 block with ten voices from a patch's pool, and the full voice: ten Smart-unison
// voices with both oscillators at 4x, the filters and the forty-row matrix.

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

// One voice's filter path per stereo sample: the feedback (from Filter 1) into the mixer, the
// drive before the filters, Filter 1 in mode range(0) then Filter 2 in mode range(1) fed from
// it; the cutoff targets move every 512 samples, the control tick runs every 32.
void BM_ModernAnalogV2FilterSection(benchmark::State& state)
{
    constexpr float rate = 48000.0f;
    ModernAnalogV2FilterSection section;
    section.inputs.start(1, 4);
    section.filter1.start(static_cast<int>(state.range(0)), rate);
    section.filter2.start(static_cast<int>(state.range(1)), 1, rate);
    ModernAnalogV2FilterFeedback feedback;
    feedback.start(ModernAnalogV2FilterFeedback::kFilter1, true);
    ModernAnalogV2Drive drive;
    drive.start(false, 1.0f, 0.1f, 1.0f, rate);
    ModernAnalogV2FilterSection::Tick params;
    for (auto& f : params.filter) {
        f.envelopeAmount = 0.4f;
        f.resonance = 0.6f;
        f.keyTrack = 0.5f;
    }
    params.filter2Amount = 0.3f;
    params.clipHalfWidth = 0.4f;
    params.clipDrive = 1.2f;
    float x = 0.0f;
    int tick = 0;
    for (auto _ : state) {
        for (int i = 0; i < kBenchTicks; ++i) {
            if ((i & 511) == 0) {
                section.targetCutoff[0] = section.targetCutoff[1] = static_cast<float>(tick & 63) / 64.0f;
                section.beginBlock(rate);
            }
            if ((i & 31) == 0) {
                params.filter[0].envelope = params.filter[1].envelope = static_cast<float>(tick & 15) / 16.0f;
                section.controlTick(params, rate);
                feedback.setHighpass(0.2f, rate, tick++ == 0);
            }
            x = x > 0.5f ? -0.5f : x + 0.01f;
            float fl = 0.0f, fr = 0.0f;
            feedback.process(section.inputs.tap[3], section.inputs.tap[4], fl, fr);
            section.inputs.tap[1] = drive.process(0, x + 0.5f * fl);
            section.inputs.tap[2] = drive.process(1, x + 0.5f * fr);
            section.process(1.0f, 1.0f, 0.3f, 0.2f);
            benchmark::DoNotOptimize(section.inputs.tap[5]);
        }
    }
    state.SetItemsProcessed(state.iterations() * kBenchTicks);
}
BENCHMARK(BM_ModernAnalogV2FilterSection)->ArgsProduct({ { 0, 8, 10, 11, 12, 13 }, { 0, 10 } });

// One voice's control tick of the matrix: bases reset, four routes and range(0) active rows of
// mixed destinations, kinds and control sources (items: control ticks).
void BM_ModernAnalogV2MatrixTick(benchmark::State& state)
{
    namespace Ma2Curves = ModernAnalogV2MatrixCurves;
    ModernAnalogV2MatrixRows rows;
    for (auto& on : rows.matrixGroupOn)
        on = 1;
    const int count = static_cast<int>(state.range(0));
    for (int r = 0; r < count; ++r) {
        rows.matrixSource[r] = 1 + r % (Ma2Curves::kSourceCount - 1);
        rows.matrixDest[r] = 1 + (r * 7) % (Ma2Curves::kDestinationCount - 1);
        rows.matrixDepth[r] = Ma2Curves::rowDepth(0.8f);
        rows.matrixKind[r] = Ma2Curves::rowKind(rows.matrixDest[r], rows.matrixSource[r], false, false);
        rows.matrixControlSource[r] = r % 3 == 0 ? r % Ma2Curves::kControlSourceCount : 0;
        rows.matrixControlKind[r] = Ma2Curves::controlKind(rows.matrixControlSource[r]);
        rows.matrixControlDepth[r] = 0.5f;
        rows.matrixSlotOn[r] = 1;
    }
    ModernAnalogV2Matrix matrix;
    matrix.refreshActiveRows(rows);
    float bases[ModernAnalogV2Matrix::kDestinationCount] = {};
    for (float& b : bases)
        b = 0.5f;
    int tick = 0;
    for (auto _ : state) {
        for (int i = 0; i < kBenchTicks; ++i) {
            matrix.source[Ma2Curves::kLfo1] = static_cast<float>(tick++ & 255) / 128.0f - 1.0f;
            matrix.beginTick(bases);
            for (int route = 0; route < 4; ++route)
                matrix.applyRoute(3 + 4 * route, 0.5f, 0.7f, matrix.source[Ma2Curves::kLfo1]);
            matrix.applyRows(rows);
            benchmark::DoNotOptimize(matrix.destination);
        }
    }
    state.SetItemsProcessed(state.iterations() * kBenchTicks);
}
BENCHMARK(BM_ModernAnalogV2MatrixTick)->Arg(0)->Arg(8)->Arg(40);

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

// ModernAnalogV2 in a patch whose pool holds 64 of its voice records, at a host rate of `rate`,
// with a stereo output of kFrames.
struct Ma2BenchInstrument {
    static constexpr int kFrames = 512;

    explicit Ma2BenchInstrument(float rate)
        : info(rate), patch(nullptr, &info, nullptr, &voices, &streams), synth(&patch, &info)
    {
    }
    void noteOn(int key)
    {
        Z5MidiEvent e;
        e.code = MidiEventCode::kNoteOn;
        e.data1 = static_cast<std::uint8_t>(key);
        e.data2 = 100;
        e.gain = 1.0f;
        synth.handleMidi(reinterpret_cast<const std::uint8_t*>(&e));
    }
    void process()
    {
        std::uint64_t flags = 0;
        synth.process(nullptr, out, kFrames, &flags, 0);
    }

    struct HostInfo : vqStreamInfo {
        explicit HostInfo(float rate)
        {
            setSampleRate(rate);
            blockSize = kFrames;
        }
    } info;
    Z5VoiceManager voices{ ModernAnalogV2::VoiceState::kBlockBytes, 64 };
    // Prepared before the patch and the instrument are made.
    struct PreparedStreams : Z5StreamManager {
        PreparedStreams() { prepare(kFrames, 2); }
    } streams;
    Z5Patch patch;
    ModernAnalogV2 synth;
    std::vector<float> left = std::vector<float>(kFrames);
    std::vector<float> right = std::vector<float>(kFrames);
    float* out[2] = { left.data(), right.data() };
};

// The instrument's block of 512 frames with ten voices of the default patch from a patch's
// pool, at a host rate of range(0) (96 kHz renders at 48 kHz and converts back).
void BM_ModernAnalogV2Process(benchmark::State& state)
{
    Ma2BenchInstrument instrument(static_cast<float>(state.range(0)));
    for (int k = 0; k < 10; ++k)
        instrument.noteOn(48 + 3 * k);
    for (auto _ : state) {
        instrument.process();
        benchmark::DoNotOptimize(instrument.left.data());
    }
    state.SetItemsProcessed(state.iterations() * Ma2BenchInstrument::kFrames);
}
BENCHMARK(BM_ModernAnalogV2Process)->Arg(48000)->Arg(96000)->Unit(benchmark::kMicrosecond);

// The full voice: one key with Smart unison over a limit of ten voices, both oscillators at 4x
// with their decimators, Filter 1 in range(1) (0 ladder, 12 phaser) into Filter 2's hybrid LP24,
// all forty matrix rows on; host rate range(0), 512 frames. Reports the slowest 0.1 % of blocks.
void BM_ModernAnalogV2FullVoice(benchmark::State& state)
{
    namespace P = ModernAnalogV2Index;
    Ma2BenchInstrument instrument(static_cast<float>(state.range(0)));
    ModernAnalogV2& synth = instrument.synth;
    synth.setParameter(526, 1.0f);      // Polyphonie: 10
    synth.setParameter(531, 1.0f);      // Unison
    synth.setParameter(532, 1.0f);      // Smart
    synth.setParameter(530, 1.0f);      // Oversampling 4x
    synth.setParameter(36, 1.0f);       // Osc2On
    synth.setParameter(54, 0.7f);       // Osc2 level
    synth.setParameter(67, static_cast<float>(state.range(1)) / 17.0f);
    for (int m = 0; m < 2; ++m) {
        const int b = m == 0 ? P::kMatrix1 : P::kMatrix2;
        for (int g = 0; g < P::kMatrixOnFirst; ++g)
            synth.setParameter(b + g, 1.0f);
        for (int r = 0; r < P::kMatrixSlots; ++r) {
            const int row = 20 * m + r;
            synth.setParameter(b + P::kMatrixOnFirst + r, 1.0f);
            synth.setParameter(b + P::kMatrixSource + r, static_cast<float>(row % 32 + 1) / 32.0f);
            synth.setParameter(b + P::kMatrixDestination + r, static_cast<float>((row * 7) % 68 + 1) / 68.0f);
            synth.setParameter(b + P::kMatrixDepth + r, 0.55f);
        }
    }
    instrument.process(); // the voice reset the unison switch asked for
    instrument.noteOn(60);
    std::vector<double> times;
    times.reserve(1 << 20);
    for (auto _ : state) {
        const auto t0 = std::chrono::steady_clock::now();
        instrument.process();
        const auto t1 = std::chrono::steady_clock::now();
        if (times.size() < times.capacity())
            times.push_back(std::chrono::duration<double, std::micro>(t1 - t0).count());
        benchmark::DoNotOptimize(instrument.left.data());
    }
    state.counters["voices"] = synth.getVoiceCount();
    if (!times.empty()) {
        std::sort(times.begin(), times.end());
        const std::size_t slow = times.size() - 1 - (times.size() - 1) / 1000;
        state.counters["slowest_0.1pct_us"] = times[slow];
    }
    state.SetItemsProcessed(state.iterations() * Ma2BenchInstrument::kFrames);
}
BENCHMARK(BM_ModernAnalogV2FullVoice)->ArgsProduct({ { 48000, 96000 }, { 0, 12 } })->Unit(benchmark::kMicrosecond);

} // namespace
