// Cost of a layer's span: rendering 64 held voices of one constant test oscillator in 64-frame
// spans (items: voice-samples), the level and pan stage settled against gliding (items:
// samples), and the light tick of an idle layer (items: ticks).

#include "engine/instrument/VorLayer.h"
#include "tests/support/LayerTestKinds.h"
#include "tests/support/LayerVoiceTestKinds.h"
#include "tests/support/ManualClock.h"
#include "tests/support/ScopedUiThread.h"

#include <benchmark/benchmark.h>

#include <array>
#include <string>
#include <vector>

namespace {

using namespace Felu::Test;

constexpr int kPolyphony = 64;
constexpr int kSpan = 64;
// The 64 notes run from 30 to 93, which stays within the MIDI limit of 127.
constexpr int kFirstNote = 30;
constexpr float kSampleRate = 44100.0f;

struct RenderBench {
    RenderBench()
    {
        registerLayerTestKinds();
        registerLayerVoiceTestKinds();
        layer.reset(new VorLayer(&instrument, "layer"));
        layer->start();
        // Polyphony, oscillator and sample rate are set first and restartVoices() comes last, so
        // the voices start with all of them in place.
        layer->getLayerSettings().polyphony.store(kPolyphony);
        layer->addOscillator(kLvOscInfo.key, std::string());
        layer->setSampleRate(kSampleRate);
        layer->restartVoices(false, false);
    }
    // Every call renders the same 64 frames at offset 0 into the same buffers, which are not
    // cleared in between.
    bool span() { return layer->process(nullptr, outputs.data(), 0, kSpan); }

    // Members are destroyed in reverse order, so the layer goes before the instrument it points
    // to, and the clock and UI thread scopes go last.
    ScopedManualTime time;
    ScopedUiThread ui;
    LayerTestInstrument instrument;
    ModuleHandle<VorLayer> layer;
    std::vector<float> left = std::vector<float>(kSpan), right = std::vector<float>(kSpan);
    // Initialised from left and right, so it must be declared after them. A copied RenderBench
    // would still point into the buffers of the original.
    std::array<float*, 2> outputs { left.data(), right.data() };
};

void RenderPerLayerVoiceSample(benchmark::State& state)
{
    RenderBench bench;
    for (int n = 0; n < kPolyphony; ++n) {
        // Status 0x90 is a note-on on the first MIDI channel. Exactly as many notes as the
        // polyphony are started and none is released, so all 64 voices stay held without a steal.
        const unsigned char noteOn[3] = { 0x90, static_cast<unsigned char>(kFirstNote + n), 100 };
        bench.layer->processMidiEvent(noteOn, true);
    }
    for (auto _ : state) {
        benchmark::DoNotOptimize(bench.span());
        benchmark::ClobberMemory();
    }
    // One span counts as 64 voices times 64 frames, or 4096 items.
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
            // Comparing floats for equality works here because 0.5 and 0.25 are exact in binary.
            // The first gliding span heads for 0.25.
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

// No note is sent to this layer, so the tick is measured without any voices.
void IdleLayerLightTick(benchmark::State& state)
{
    RenderBench bench;
    for (auto _ : state)
        bench.layer->processIdleControlRate();
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(IdleLayerLightTick);

} // namespace
