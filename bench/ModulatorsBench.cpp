// Cost of the engine's envelope modulators: control ticks of many voices and a reference layer held by its envelope.
// Run: build/bench/modulators_bench (add --benchmark_filter=<regex> for some cases)

#include "engine/instrument/VorLayer.h"
#include "engine/model/registry/PluginFactory.h"
#include "engine/modules/modulators/envelopes/VorADSR.h"
#include "engine/modules/modulators/envelopes/VorExtendedEnvelope.h"
#include "engine/modules/modulators/curves/VorFreedrawCurve.h"
#include "engine/modules/modulators/macros/VorMacroControl.h"
#include "engine/modules/modulators/macros/VorSnapshotModulator.h"
#include "engine/modules/modulators/lfos/VorLFOExt.h"
#include "engine/modules/modulators/lfos/VorLorenzLFO.h"
#include "engine/modules/modulators/lfos/VorRosslerLFO.h"
#include "engine/modules/modulators/VorSmoother.h"
#include "engine/modules/oscillators/OmbraKOsc.h"
#include "framework/threading/Executionner.h"
#include "tests/engine/modules/modulators/EnvelopeRig.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <array>
#include <type_traits>
#include <vector>

// Cost of the envelope modulators: the control tick of up to 256 voices of the envelope and of
// the extended envelope holding, ramping and retriggered by global MIDI (items: voice-ticks), and
// a reference layer of one Ombra-K oscillator whose main envelope holds every voice in its
// sustain, rendered in 128-frame spans at 48 kHz (items: voice-samples).

namespace {

using namespace Felu::Test;
using Vor::VorADSR;
using Vor::VorExtendedEnvelope;

constexpr float kRate = 48000.0f;
constexpr int kVoices = 256;
constexpr int kSpan = 128;
constexpr int kHolding = 0;
constexpr int kRamping = 1;
constexpr int kGlobalRetrigger = 2;
const char* const kLabels[] = { "holding", "ramping", "global MIDI retrigger" };

// Arg: holding in the sustain, ramping through a long decay, or retriggered by a note-on every tick.
template <typename Module, typename Voice>
void EnvelopeTicks(benchmark::State& state)
{
    const int mode = static_cast<int>(state.range(0));
    RatedInstrument rig(kRate);
    rig.getProject()->maxPolyphony = kVoices;
    rig.getProject()->voiceManagerPolyphonyScaling = 1;
    auto module = makeModulator<Module>(rig, VorPlugin::kPerVoiceLevel);
    module->setParameter(Module::kAttack, 0.0f);
    module->setParameter(Module::kSustain, 0.5f);
    std::vector<Voice*> voices;
    for (int i = 0; i < kVoices; ++i)
        if (Voice* voice = playNote<Voice>(*module, static_cast<std::uint8_t>(i % 128), static_cast<std::uint8_t>(i / 128)))
            voices.push_back(voice);
    const int settle = mode == kHolding ? 100000 : 2;
    for (int t = 0; t < settle; ++t)
        for (Voice* voice : voices)
            voice->processControlRate();
    for (auto _ : state) {
        for (Voice* voice : voices) {
            if (mode == kGlobalRetrigger) {
                voice->applyRetrigger(0.0f);
                voice->applyRetrigger(1.0f);
            }
            voice->processControlRate();
        }
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(voices.size()));
    state.SetLabel(kLabels[mode]);
}
BENCHMARK_TEMPLATE(EnvelopeTicks, VorADSR, VorADSR::Voice)->DenseRange(kHolding, kGlobalRetrigger);
BENCHMARK_TEMPLATE(EnvelopeTicks, VorExtendedEnvelope, VorExtendedEnvelope::Voice)->DenseRange(kHolding, kGlobalRetrigger);

// ---- LFOs and the smoother: the control tick of 256 per-voice voices (items: voice-ticks).

// Arg for the extended LFO: the phase warp off (Shape Control at its centre) or on.
constexpr int kWarpOff = 0;
constexpr int kWarpOn = 1;

template <typename Module, typename Voice>
std::vector<Voice*> startVoices(Module& module)
{
    std::vector<Voice*> voices;
    for (int i = 0; i < kVoices; ++i)
        if (Voice* voice = playNote<Voice>(module, static_cast<std::uint8_t>(i % 128), static_cast<std::uint8_t>(i / 128)))
            voices.push_back(voice);
    return voices;
}

template <typename Voice>
void tickVoices(benchmark::State& state, const std::vector<Voice*>& voices)
{
    for (auto _ : state) {
        for (Voice* voice : voices)
            voice->processControlRate();
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(voices.size()));
}

void ExtendedLfoTicks(benchmark::State& state)
{
    RatedInstrument rig(kRate);
    rig.getProject()->maxPolyphony = kVoices;
    rig.getProject()->voiceManagerPolyphonyScaling = 1;
    auto module = makeModulator<Vor::VorLFOExt>(rig, VorPlugin::kPerVoiceLevel);
    module->setParameter(Vor::VorLFOExt::kShape, 0.5f); // Sine
    module->setParameter(Vor::VorLFOExt::kSpeed, 0.7f);
    module->setParameter(Vor::VorLFOExt::kShapeControl, state.range(0) == kWarpOn ? 0.8f : 0.5f);
    tickVoices(state, startVoices<Vor::VorLFOExt, Vor::VorLFOExt::Voice>(*module));
    state.SetLabel(state.range(0) == kWarpOn ? "warp on" : "warp off");
}
BENCHMARK(ExtendedLfoTicks)->Arg(kWarpOff)->Arg(kWarpOn);

template <typename Module, typename Voice>
void ModulatorTicks(benchmark::State& state)
{
    RatedInstrument rig(kRate);
    rig.getProject()->maxPolyphony = kVoices;
    rig.getProject()->voiceManagerPolyphonyScaling = 1;
    auto module = makeModulator<Module>(rig, VorPlugin::kPerVoiceLevel);
    std::vector<Voice*> voices = startVoices<Module, Voice>(*module);
    if constexpr (std::is_same_v<Module, Vor::VorSmoother>) {
        // Every voice gliding: the target moves each tick.
        float target = 0.0f;
        for (auto _ : state) {
            target = target > 0.5f ? 0.1f : 0.9f;
            for (Voice* voice : voices) {
                voice->setParameter(Vor::VorSmoother::kAmount, target);
                voice->processControlRate();
            }
            benchmark::ClobberMemory();
        }
        state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(voices.size()));
    } else {
        tickVoices(state, voices);
    }
}
BENCHMARK_TEMPLATE(ModulatorTicks, Vor::VorLorenzLFO, Vor::VorLorenzLFO::Voice);
BENCHMARK_TEMPLATE(ModulatorTicks, Vor::VorRosslerLFO, Vor::VorRosslerLFO::Voice);
BENCHMARK_TEMPLATE(ModulatorTicks, Vor::VorSmoother, Vor::VorSmoother::Voice);

// A global envelope retriggered through its MIDI handler (items: note-ons).
void GlobalMidiRetrigger(benchmark::State& state)
{
    RatedInstrument rig(kRate);
    auto module = makeModulator<VorADSR>(rig, VorPlugin::kGlobalLevel);
    module->getAdsrSettings().globalTriggeringMode = VorADSR::kEveryNote;
    const unsigned char noteOn[3] = { 0x90, 60, 100 };
    for (auto _ : state) {
        module->processMidiEvent(noteOn);
        module->processControlRate();
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(GlobalMidiRetrigger);

// Reference layer: Ombra-K voices with an envelope as main envelope held in its sustain.
// Arg: the voice count. The counter gives the voices one core renders in real time.
void ReferenceLayerWithEnvelope(benchmark::State& state)
{
    const int count = static_cast<int>(state.range(0));
    Vudarar::Executionner<Vor::PluginFactory>::getInstance();
    RatedInstrument rig(kRate);
    ModuleHandle<VorLayer> layer(new VorLayer(&rig, "layer1"));
    layer->start();
    layer->getLayerSettings().polyphony.store(count);
    layer->addOscillator(Vor::Osc::OmbraKOsc::kTag, "osc1");
    VorModulator* envelope = layer->addModulator(VorADSR::kTag, "env1");
    envelope->setParameter(VorADSR::kAttack, 0.0f);
    envelope->setParameter(VorADSR::kHold, 0.0f);
    envelope->setParameter(VorADSR::kDecay, 0.0f);
    layer->restartVoices(false, false);
    for (int n = 0; n < count; ++n)
        layer->noteOn(0, 36 + n % 64, 100);
    std::vector<float> left(kSpan), right(kSpan);
    std::array<float*, 2> outputs { left.data(), right.data() };
    const auto span = [&] {
        std::fill(left.begin(), left.end(), 0.0f);
        std::fill(right.begin(), right.end(), 0.0f);
        layer->processControlRate();
        Vudarar::VoiceManagerLease lease(layer.get());
        lease->processVoices(nullptr, outputs.data(), 0, kSpan);
    };
    for (int i = 0; i < 100; ++i)
        span();
    for (auto _ : state) {
        span();
        benchmark::DoNotOptimize(left.data());
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * count * kSpan);
    // Voice-samples per second over the rate: voices one core renders in real time.
    state.counters["voices_per_core"] =
        benchmark::Counter(static_cast<double>(count) * kSpan / kRate, benchmark::Counter::kIsIterationInvariantRate);
}
BENCHMARK(ReferenceLayerWithEnvelope)->Arg(16)->Arg(64);

} // namespace

// ---- Panel-control modulators

namespace {

// The control tick of 256 voices of the macro control, its four smoothers gliding on long
// times, each voice retargeted when it settles (items: voice-ticks).
void MacroControlGlidingTicks(benchmark::State& state)
{
    using Vor::VorMacroControl;
    RatedInstrument rig(kRate);
    rig.getProject()->maxPolyphony = kVoices;
    rig.getProject()->voiceManagerPolyphonyScaling = 1;
    auto module = makeModulator<VorMacroControl>(rig, VorPlugin::kPerVoiceLevel, "mac");
    module->getMacroSettings().setState(std::string(R"({"t1": 2000, "t2": 3000, "t3": 4000, "t4": 5000})"));
    std::vector<VorMacroControl::Voice*> voices;
    for (int i = 0; i < kVoices; ++i)
        if (auto* voice = playNote<VorMacroControl::Voice>(*module, static_cast<std::uint8_t>(i % 128),
                                                           static_cast<std::uint8_t>(i / 128)))
            voices.push_back(voice);
    for (auto* voice : voices)
        voice->settingsChanged();
    float target = 1.0f;
    for (auto _ : state) {
        for (auto* voice : voices) {
            if (voice->smoother(1).isSettled()) {
                target = 1.0f - target;
                for (int control = 1; control <= VorMacroControl::kNumControls; ++control)
                    voice->setModulationValue(VorMacroControl::parameterOf(control), target);
            }
            voice->processControlRate();
        }
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(voices.size()));
}
BENCHMARK(MacroControlGlidingTicks);

// One morph of the snapshot modulator over a full 16 × 4 grid, written back to its eight
// inputs, as the control tick after a position change runs it (items: morphs).
void SnapshotMorph(benchmark::State& state)
{
    using Vor::VorSnapshotModulator;
    RatedInstrument rig(kRate);
    auto module = makeModulator<VorSnapshotModulator>(rig, VorPlugin::kGlobalLevel, "snap");
    module->getSnapshotSettings().setState(std::string(R"({"gridWidth": 16, "gridHeight": 4})"));
    Vor::SnapshotGrid& grid = module->getSnapshotSettings().getGrid();
    for (int column = 0; column < Vor::SnapshotGrid::kColumns; ++column)
        for (int row = 0; row < Vor::SnapshotGrid::kRows; ++row)
            for (int j = 0; j < Vor::SnapshotGrid::kValues; ++j)
                grid.setCell(column, row, j, static_cast<float>((column * 7 + row * 3 + j) % 11) / 10.0f);
    float x = 0.0f;
    for (auto _ : state) {
        x = x < 0.99f ? x + 0.013f : 0.0f;
        module->interpolateSnapshots(x, 1.0f - x);
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(SnapshotMorph);

// The control tick of 256 voices of the free-draw curve over a drawn curve (items: voice-ticks).
// Arg: 0 running in a forward loop, 1 in slave mode following "Phase".
void FreedrawTicks(benchmark::State& state)
{
    using Vor::VorFreedrawCurve;
    const bool slave = state.range(0) != 0;
    RatedInstrument rig(kRate);
    rig.getProject()->maxPolyphony = kVoices;
    rig.getProject()->voiceManagerPolyphonyScaling = 1;
    auto module = makeModulator<VorFreedrawCurve>(rig, VorPlugin::kPerVoiceLevel, "fd");
    module->surpriseMe();
    module->setParameter(VorFreedrawCurve::kLoop, 2.0f / 3.0f);
    std::vector<VorFreedrawCurve::FreeDrawVoice*> voices;
    for (int i = 0; i < kVoices; ++i)
        if (auto* voice = playNote<VorFreedrawCurve::FreeDrawVoice>(*module, static_cast<std::uint8_t>(i % 128),
                                                                    static_cast<std::uint8_t>(i / 128)))
            voices.push_back(voice);
    for (auto* voice : voices) {
        voice->setModulationValue(VorFreedrawCurve::kLoop, 2.0f / 3.0f);
        voice->setModulationValue(VorFreedrawCurve::kSlave, slave ? 1.0f : 0.0f);
    }
    float phase = 0.0f;
    for (auto _ : state) {
        phase = phase < 0.99f ? phase + 0.01f : 0.0f;
        for (auto* voice : voices) {
            if (slave)
                voice->storeValue(VorFreedrawCurve::kPhase, phase);
            voice->processControlRate();
        }
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(voices.size()));
    state.SetLabel(slave ? "slave" : "running");
}
BENCHMARK(FreedrawTicks)->Arg(0)->Arg(1);

} // namespace
