// Cost of the instrument's block: 512 samples through 8 sounding test layers with three MIDI
// events, with the output gains settled (constant) and gliding (per-sample smoothing); and
// a sample-rate change reaching 200 registered modules while the UI holds the processing mutex.

#include "engine/content/VorProject.h"
#include "engine/host/PluginEvents.h"
#include "engine/instrument/VorInstrument.h"
#include "framework/threading/Executionner.h"
#include "framework/midi/KeyboardStateMidiProcessor.h"
#include "framework/midi/MidiEventHelpers.h"
#include "framework/midi/MidiEventsSource.h"
#include "framework/platform/PlatformUtilities.h"
#include "tests/support/InstrumentTestKinds.h"

#include <benchmark/benchmark.h>

#include <array>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace {

constexpr int kBlockSize = 512;
constexpr int kLayers = 8;
constexpr int kModules = 200;

using Instrument = Vudarar::KeyboardStateMidiProcessor<VorInstrument>;

// An instrument on a hub without host and a project without description.
struct BenchEngine {
    BenchEngine()
    {
        Vudarar::recordUiThread();
        Felu::Test::registerInstrumentTestKinds();
        instrument = std::make_unique<Instrument>(&events, &project, "instrument");
        instrument->start();
        instrument->makePrimary(true);
    }
    ~BenchEngine()
    {
        instrument.reset();
        VorInstrument::installLayerCreator(nullptr);
        Vudarar::destroyExecutionners(nullptr);
    }

    PluginEvents events;
    VorProject project { nullptr };
    std::unique_ptr<Instrument> instrument;
};

void renderBlocks(benchmark::State& state, bool gliding)
{
    BenchEngine engine;
    for (int i = 0; i < kLayers; ++i) {
        Felu::Test::nextTestLayerUid() = "layer" + std::to_string(i);
        auto* layer = static_cast<Felu::Test::InstrumentTestLayer*>(engine.instrument->addLayer());
        layer->active = true;
        layer->activeAfterRender = true;
        layer->level = 0.1f;
    }
    std::vector<float> left(kBlockSize), right(kBlockSize);
    std::array<float*, 2> outputs { left.data(), right.data() };
    std::array<VstMidiEvent, 3> records {};
    Vudarar::makeVstMidiEvent(records[0], 0x90, 60, 100, 0, 0);
    Vudarar::makeVstMidiEvent(records[1], 0xB0, 1, 64, 0, 200);
    Vudarar::makeVstMidiEvent(records[2], 0x80, 60, 0, 0, 400);
    std::array<VstEvent*, 3> pointers {};
    for (std::size_t i = 0; i < records.size(); ++i)
        pointers[i] = reinterpret_cast<VstEvent*>(&records[i]);
    Vudarar::MidiEventsSource events(pointers.data(), static_cast<std::int64_t>(pointers.size()));

    engine.instrument->setParameter(VorInstrument::kLevelParameter, 0.8f);
    for (int settle = 0; settle < 400; ++settle)
        engine.instrument->process(events, nullptr, outputs.data(), kBlockSize);

    bool high = false;
    for (auto _ : state) {
        if (gliding) {
            high = !high;
            engine.instrument->setParameter(VorInstrument::kLevelParameter, high ? 0.9f : 0.3f);
        }
        std::fill(left.begin(), left.end(), 0.0f);
        std::fill(right.begin(), right.end(), 0.0f);
        engine.instrument->process(events, nullptr, outputs.data(), kBlockSize);
        benchmark::DoNotOptimize(left.data());
    }
    state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations()) * kBlockSize);
}

void BM_ProcessSettledGains(benchmark::State& state) { renderBlocks(state, false); }
void BM_ProcessGlidingGains(benchmark::State& state) { renderBlocks(state, true); }

void BM_SampleRateReachesRegisteredModules(benchmark::State& state)
{
    BenchEngine engine;
    for (int i = 0; i < kModules; ++i)
        engine.instrument->addEffect(Felu::Test::kInstrumentTestEffectInfo.key, "fx" + std::to_string(i));
    std::mutex processingMutex;
    bool high = false;
    for (auto _ : state) {
        high = !high;
        std::lock_guard<std::mutex> lock(processingMutex);
        engine.instrument->setSampleRate(high ? 48000.0f : 44100.0f);
    }
    state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations()) * kModules);
}

BENCHMARK(BM_ProcessSettledGains);
BENCHMARK(BM_ProcessGlidingGains);
BENCHMARK(BM_SampleRateReachesRegisteredModules);

} // namespace
