// Cost of layer voices: note-on plus render per voice and sample for a layer of 8 test
// oscillators, 4 voice effects and 4 voice modulators at polyphony 64, and one steal at full
// polyphony. Items are voice-samples (render) or note-ons (steal).

#include "engine/instrument/LayerVoiceManager.h"
#include "tests/support/LayerTestKinds.h"
#include "tests/support/LayerVoiceTestKinds.h"
#include "tests/support/ManualClock.h"
#include "tests/support/ScopedUiThread.h"

#include <benchmark/benchmark.h>

#include <array>
#include <vector>

namespace {

using namespace Felu::Test;

constexpr int kPolyphony = 64;
constexpr int kBlock = 256;
constexpr int kOscillators = 8;
constexpr int kEffects = 4;
constexpr int kModulators = 4;
// With 64 voices the notes run from 30 to 93, each a different key.
constexpr int kFirstNote = 30;

struct LayerBench {
    // The modules are added before restartVoices(), so that the voices are set up with all 8
    // oscillators, 4 effects and 4 modulators.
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
    // The cast is unchecked and relies on the layer's voice manager being a LayerVoiceManager.
    LayerVoiceManager& manager() { return *static_cast<LayerVoiceManager*>(layer->peekVoiceManager()); }

    ScopedManualTime time;
    ScopedUiThread ui;
    LayerTestInstrument instrument;
    // Declared last so that it is destroyed first, while the instrument it points to still exists.
    ModuleHandle<VorLayer> layer;
};

void NoteOnAndRenderPerVoiceSample(benchmark::State& state)
{
    LayerBench bench;
    std::vector<float> left(kBlock), right(kBlock);
    std::array<float*, 2> outputs { left.data(), right.data() };
    for (auto _ : state) {
        // The note-ons are timed on purpose, and their cost is spread over the 64 x 256 = 16,384
        // voice-samples of the iteration.
        for (int n = 0; n < kPolyphony; ++n)
            bench.layer->noteOn(0, kFirstNote + n, 100);
        bench.manager().processVoices(nullptr, outputs.data(), 0, kBlock);
        benchmark::DoNotOptimize(left.data());
        state.PauseTiming();
        // Stopping the voices lets the next 64 note-ons start from an empty layer. Without it they
        // would steal voices from the second iteration on.
        bench.manager().stopAllVoicesVirtual(false);
        state.ResumeTiming();
    }
    state.SetItemsProcessed(state.iterations() * kPolyphony * kBlock);
}
BENCHMARK(NoteOnAndRenderPerVoiceSample);

void StealAtFullPolyphony(benchmark::State& state)
{
    LayerBench bench;
    // Fills every voice before timing, so that the very first measured note-on finds none free.
    for (int n = 0; n < kPolyphony; ++n)
        bench.layer->noteOn(0, kFirstNote + n, 100);
    int note = kFirstNote;
    for (auto _ : state) {
        // The first argument is 1 while the held notes use 0, so this is a 65th note and not a
        // repeat of a held one.
        bench.layer->noteOn(1, note, 100);
        state.PauseTiming();
        // Drops the stolen voice so the next note-on steals again.
        bench.manager().stopAllVoicesVirtual(false);
        // Brings the layer back to 64 held voices outside the timing, which leaves just the single
        // stealing note-on measured.
        for (int n = 0; n < kPolyphony; ++n)
            bench.layer->noteOn(0, kFirstNote + n, 100);
        state.ResumeTiming();
        // The note walks from 30 to 93 and then wraps to 30, so successive steals do not all use
        // the same key.
        note = note == kFirstNote + kPolyphony - 1 ? kFirstNote : note + 1;
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(StealAtFullPolyphony);

} // namespace
