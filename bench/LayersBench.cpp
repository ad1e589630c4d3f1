// Cost of a layer: its span of held voices, the level and pan stage, the idle tick, note-ons and steals of its voices.
// Run: build/bench/layers_bench (add --benchmark_filter=<regex> for some cases)

#include "engine/instrument/LayerVoiceManager.h"
#include "engine/instrument/VorLayer.h"
#include "tests/support/LayerTestKinds.h"
#include "tests/support/LayerVoiceTestKinds.h"
#include "tests/support/ManualClock.h"
#include "tests/support/ScopedUiThread.h"

#include <benchmark/benchmark.h>

#include <array>
#include <string>
#include <vector>

// ------------------------------------------------------------------------------------------------
// Cost of a layer's span: rendering 64 held voices of one constant test oscillator in 64-frame
// spans (items: voice-samples), the level and pan stage settled against gliding (items:
// samples), and the light tick of an idle layer (items: ticks).
namespace layer_render {

namespace {

using namespace Felu::Test;

constexpr int kPolyphony = 64;
constexpr int kSpan = 64;
constexpr int kFirstNote = 30;
constexpr float kSampleRate = 44100.0f;

struct RenderBench {
    RenderBench()
    {
        registerLayerTestKinds();
        registerLayerVoiceTestKinds();
        layer.reset(new VorLayer(&instrument, "layer"));
        layer->start();
        layer->getLayerSettings().polyphony.store(kPolyphony);
        layer->addOscillator(kLvOscInfo.key, std::string());
        layer->setSampleRate(kSampleRate);
        layer->restartVoices(false, false);
    }
    bool span() { return layer->process(nullptr, outputs.data(), 0, kSpan); }

    ScopedManualTime time;
    ScopedUiThread ui;
    LayerTestInstrument instrument;
    ModuleHandle<VorLayer> layer;
    std::vector<float> left = std::vector<float>(kSpan), right = std::vector<float>(kSpan);
    std::array<float*, 2> outputs { left.data(), right.data() };
};

void RenderPerLayerVoiceSample(benchmark::State& state)
{
    RenderBench bench;
    for (int n = 0; n < kPolyphony; ++n) {
        const unsigned char noteOn[3] = { 0x90, static_cast<unsigned char>(kFirstNote + n), 100 };
        bench.layer->processMidiEvent(noteOn, true);
    }
    for (auto _ : state) {
        benchmark::DoNotOptimize(bench.span());
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * kPolyphony * kSpan);
}
BENCHMARK(RenderPerLayerVoiceSample);

// Argument 1: every span starts a new level change, so both sides glide.
void OutputGain(benchmark::State& state)
{
    RenderBench bench;
    const bool gliding = state.range(0) != 0;
    float level = 0.5f;
    for (auto _ : state) {
        if (gliding) {
            level = level == 0.5f ? 0.25f : 0.5f;
            bench.layer->getModulationProcessor()->setModulationValue(VorLayer::kLevelParameter, level);
        }
        bench.layer->applyOutputGain(bench.outputs.data(), 0, kSpan);
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * kSpan);
    state.SetLabel(gliding ? "unsettled" : "settled");
}
BENCHMARK(OutputGain)->Arg(0)->Arg(1);

void IdleLayerLightTick(benchmark::State& state)
{
    RenderBench bench;
    for (auto _ : state)
        bench.layer->processIdleControlRate();
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(IdleLayerLightTick);

} // namespace

} // namespace layer_render

// ------------------------------------------------------------------------------------------------
// Cost of layer voices: note-on plus render per voice and sample for a layer of 8 test
// oscillators, 4 voice effects and 4 voice modulators at polyphony 64, and one steal at full
// polyphony. Items are voice-samples (render) or note-ons (steal).
namespace layer_voices {

namespace {

using namespace Felu::Test;

constexpr int kPolyphony = 64;
constexpr int kBlock = 256;
constexpr int kOscillators = 8;
constexpr int kEffects = 4;
constexpr int kModulators = 4;
constexpr int kFirstNote = 30;

struct LayerBench {
    LayerBench()
    {
        registerLayerTestKinds();
        registerLayerVoiceTestKinds();
        layer.reset(new VorLayer(&instrument, "layer"));
        layer->start();
        layer->getLayerSettings().polyphony.store(kPolyphony);
        for (int i = 0; i < kOscillators; ++i)
            layer->addOscillator(kLvOscInfo.key, std::string());
        for (int i = 0; i < kEffects; ++i)
            layer->addEffect(kLvDeafFxInfo.key, std::string());
        for (int i = 0; i < kModulators; ++i)
            layer->addModulator(kLvDeafModInfo.key, std::string());
        layer->restartVoices(false, false);
    }
    LayerVoiceManager& manager() { return *static_cast<LayerVoiceManager*>(layer->peekVoiceManager()); }

    ScopedManualTime time;
    ScopedUiThread ui;
    LayerTestInstrument instrument;
    ModuleHandle<VorLayer> layer;
};

void NoteOnAndRenderPerVoiceSample(benchmark::State& state)
{
    LayerBench bench;
    std::vector<float> left(kBlock), right(kBlock);
    std::array<float*, 2> outputs { left.data(), right.data() };
    for (auto _ : state) {
        for (int n = 0; n < kPolyphony; ++n)
            bench.layer->noteOn(0, kFirstNote + n, 100);
        bench.manager().processVoices(nullptr, outputs.data(), 0, kBlock);
        benchmark::DoNotOptimize(left.data());
        state.PauseTiming();
        bench.manager().stopAllVoicesVirtual(false);
        state.ResumeTiming();
    }
    state.SetItemsProcessed(state.iterations() * kPolyphony * kBlock);
}
BENCHMARK(NoteOnAndRenderPerVoiceSample);

void StealAtFullPolyphony(benchmark::State& state)
{
    LayerBench bench;
    for (int n = 0; n < kPolyphony; ++n)
        bench.layer->noteOn(0, kFirstNote + n, 100);
    int note = kFirstNote;
    for (auto _ : state) {
        bench.layer->noteOn(1, note, 100);
        state.PauseTiming();
        // Drops the stolen voice so the next note-on steals again.
        bench.manager().stopAllVoicesVirtual(false);
        for (int n = 0; n < kPolyphony; ++n)
            bench.layer->noteOn(0, kFirstNote + n, 100);
        state.ResumeTiming();
        note = note == kFirstNote + kPolyphony - 1 ? kFirstNote : note + 1;
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(StealAtFullPolyphony);

} // namespace

} // namespace layer_voices
