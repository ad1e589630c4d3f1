// Cost of the instrument: its block over sounding layers, a sample-rate change, and saving and loading its whole state.
// Run: build/bench/instrument_bench (add --benchmark_filter=<regex> for some cases)

#include "engine/content/VorProject.h"
#include "engine/host/PluginEvents.h"
#include "engine/instrument/VorInstrument.h"
#include "engine/model/registry/PluginFactories.h"
#include "framework/midi/KeyboardStateMidiProcessor.h"
#include "framework/midi/MidiEventHelpers.h"
#include "framework/midi/MidiEventsSource.h"
#include "framework/platform/PlatformUtilities.h"
#include "framework/threading/Executionner.h"
#include "tests/support/InstrumentTestKinds.h"

#include <benchmark/benchmark.h>

#include <array>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

// ------------------------------------------------------------------------------------------------
// Cost of the instrument's block: 512 samples through 8 sounding test layers with three MIDI
// events, with the output gains settled (constant) and gliding (per-sample smoothing); and
// a sample-rate change reaching 200 registered modules while the UI holds the processing mutex.
namespace instrument_block {

namespace {

// Every process() call in this benchmark renders this many samples, so the event offsets used
// below have to stay under 512.
constexpr int kBlockSize = 512;
constexpr int kLayers = 8;
constexpr int kModules = 200;

using Instrument = Vudarar::KeyboardStateMidiProcessor<VorInstrument>;

// An instrument on a hub without host and a project without description.
struct BenchEngine {
    // The UI thread is recorded and the test kinds are registered before the instrument is built,
    // so both are in place for its constructor, for start() and for every later addLayer() or
    // addEffect().
    BenchEngine()
    {
        Vudarar::recordUiThread();
        Felu::Test::registerInstrumentTestKinds();
        instrument = std::make_unique<Instrument>(&events, &project, "instrument");
        instrument->start();
        instrument->makePrimary(true);
    }
    // The instrument is reset by hand because members are destroyed only after this body. It has
    // to go while the layer creator and the executionners still exist, and both are taken down
    // right after it.
    ~BenchEngine()
    {
        instrument.reset();
        VorInstrument::installLayerCreator(nullptr);
        Vudarar::destroyExecutionners(nullptr);
    }

    // The instrument is given the addresses of events and project, so both are declared before it
    // and outlive it.
    PluginEvents events;
    VorProject project { nullptr };
    std::unique_ptr<Instrument> instrument;
};

// Shared body of the two gain benchmarks. They differ only in the parameter change before each
// block, and that setParameter() call is part of the gliding time.
void renderBlocks(benchmark::State& state, bool gliding)
{
    BenchEngine engine;
    for (int i = 0; i < kLayers; ++i) {
        // nextTestLayerUid() returns a reference that is assigned before addLayer(), which gives
        // the layers the uids "layer0" to "layer7".
        Felu::Test::nextTestLayerUid() = "layer" + std::to_string(i);
        // The cast is unchecked, so it holds only as long as addLayer() makes InstrumentTestLayer
        // objects, the kind registered by the BenchEngine constructor.
        auto* layer = static_cast<Felu::Test::InstrumentTestLayer*>(engine.instrument->addLayer());
        layer->active = true;
        layer->activeAfterRender = true;
        layer->level = 0.1f;
    }
    std::vector<float> left(kBlockSize), right(kBlockSize);
    // These are raw pointers into left and right, so neither vector may be resized from here on.
    std::array<float*, 2> outputs { left.data(), right.data() };
    std::array<VstMidiEvent, 3> records {};
    // Note 60 goes on with velocity 100, controller 1 moves to 64, and note 60 goes off. The last
    // arguments 0, 200 and 400 ascend and stay inside the 512-sample block. Because on and off
    // come as a pair, replaying the same events in every block leaves no key held.
    Vudarar::makeVstMidiEvent(records[0], 0x90, 60, 100, 0, 0);
    Vudarar::makeVstMidiEvent(records[1], 0xB0, 1, 64, 0, 200);
    Vudarar::makeVstMidiEvent(records[2], 0x80, 60, 0, 0, 400);
    std::array<VstEvent*, 3> pointers {};
    // VST passes events as an array of VstEvent pointers whose type field tells the real kind,
    // hence the cast. The pointers lead into records, which has to stay in place while they are in
    // use.
    for (std::size_t i = 0; i < records.size(); ++i)
        pointers[i] = reinterpret_cast<VstEvent*>(&records[i]);
    Vudarar::MidiEventsSource events(pointers.data(), static_cast<std::int64_t>(pointers.size()));

    // 400 blocks of 512 are 204,800 samples, rendered before timing starts so that the move to 0.8
    // is over when the settled case is measured. Whatever these blocks leave in the buffers is
    // wiped by the fills in the timed loop.
    engine.instrument->setParameter(VorInstrument::kLevelParameter, 0.8f);
    for (int settle = 0; settle < 400; ++settle)
        engine.instrument->process(events, nullptr, outputs.data(), kBlockSize);

    bool high = false;
    for (auto _ : state) {
        if (gliding) {
            // The flag flips before it is used, so the level goes to 0.9 first, then 0.3, then
            // 0.9. Each block gets a target different from the last one, which keeps the gain
            // moving.
            high = !high;
            engine.instrument->setParameter(VorInstrument::kLevelParameter, high ? 0.9f : 0.3f);
        }
        // Each block starts from silence. Otherwise layers that add to the outputs would pile up
        // from one iteration to the next. Both fills are included in the measured time.
        std::fill(left.begin(), left.end(), 0.0f);
        std::fill(right.begin(), right.end(), 0.0f);
        engine.instrument->process(events, nullptr, outputs.data(), kBlockSize);
        benchmark::DoNotOptimize(left.data());
    }
    // An item is one sample position of the block, 512 per iteration. Neither the eight layers nor
    // the two channels multiply it.
    state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations()) * kBlockSize);
}

void BM_ProcessSettledGains(benchmark::State& state) { renderBlocks(state, false); }
void BM_ProcessGlidingGains(benchmark::State& state) { renderBlocks(state, true); }

void BM_SampleRateReachesRegisteredModules(benchmark::State& state)
{
    BenchEngine engine;
    // The effects get the distinct uids "fx0" to "fx199", and adding them stays outside the timed
    // loop.
    for (int i = 0; i < kModules; ++i)
        engine.instrument->addEffect(Felu::Test::kInstrumentTestEffectInfo.key, "fx" + std::to_string(i));
    // The mutex is local and no other thread takes it, so an iteration pays for one lock and
    // unlock but never for waiting.
    std::mutex processingMutex;
    bool high = false;
    for (auto _ : state) {
        // The rate alternates, 48000 first and then 44100, so every call brings a new value. With
        // a constant rate, an early return for an unchanged value could hide the cost of reaching
        // the modules.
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

} // namespace instrument_block

// ------------------------------------------------------------------------------------------------
// Cost of the instrument's whole state: saving 8 test layers with 20 modules each (160 modules
// of 20 parameters, 500 modulation links) as compressed text, loading it back (the audio gap
// a preset change makes), and re-creating 500 links of one modulator after its targets restart.
namespace instrument_state {

namespace {

constexpr int kLayers = 8;
constexpr int kModulesPerLayer = 20;
constexpr int kParametersPerModule = 20;
constexpr int kLinks = 500;
// Every fourth module is a modulator; its links spread over the effects.
constexpr int kModulatorEvery = 4;
// Links start at parameter 1, so parameter 0 is never a target and 19 of the 20 parameters can be
// linked.
constexpr int kFirstLinkedParameter = 1;

using Instrument = Vudarar::KeyboardStateMidiProcessor<VorInstrument>;

// A test module kind with 20 parameters.
template <typename Base>
class WideModule : public Base {
public:
    // The resize runs after the Base constructor because a virtual call made inside Base would not
    // reach the getNumParameters() below. The explicit this is needed to find a member of a base
    // that depends on a template parameter.
    WideModule(IVorInstrument* instrument, const std::string& uid, const VorPluginInfo* record)
        : Base(instrument, uid, record)
    {
        this->resizeParameters(kParametersPerModule);
    }
    // This has to return the same count as the resize in the constructor, since build() sets
    // parameters from 0 up to it.
    int getNumParameters() override { return kParametersPerModule; }
};

// Both records have static storage because their addresses serve as template arguments and are
// also handed to the factories.
const VorPluginInfo kWideEffectInfo { "@BenchWideFx", "Bench Wide Effect", "Bench", 0x1e, 0, 0.1f };
const VorPluginInfo kWideModulatorInfo { "@BenchWideMod", "Bench Wide Modulator", "Bench", 0x56, 0, 0.1f };

// Effects and modulators have separate factories, so each wide kind is registered in its own. It
// has to run before build() asks the instrument for these keys.
void registerWideKinds()
{
    Vudarar::GlobalFactory<VorEffect>::getInstance().registerCreator(
        kWideEffectInfo.key,
        &Felu::Test::createInstrumentTestKind<WideModule<Felu::Test::InstrumentTestEffect>, &kWideEffectInfo>,
        &kWideEffectInfo);
    Vudarar::GlobalFactory<VorModulator>::getInstance().registerCreator(
        kWideModulatorInfo.key,
        &Felu::Test::createInstrumentTestKind<WideModule<Felu::Test::InstrumentTestModulator>, &kWideModulatorInfo>,
        &kWideModulatorInfo);
}

// An instrument on a hub without host and a project without description.
struct BenchEngine {
    BenchEngine()
    {
        Vudarar::recordUiThread();
        Felu::Test::registerInstrumentTestKinds();
        registerWideKinds();
        instrument = std::make_unique<Instrument>(&events, &project, "instrument");
        instrument->start();
        instrument->makePrimary(true);
        // A first load marks a preset as loaded, so the state is written.
        picojson::object minimal;
        // The smallest state used here is the instrument's tag as path plus the same uid the
        // instrument was constructed with.
        minimal["path"] = picojson::value(VorInstrument::kTag);
        minimal["uid"] = picojson::value("instrument");
        instrument->setState(picojson::value(minimal));
    }
    ~BenchEngine()
    {
        instrument.reset();
        VorInstrument::installLayerCreator(nullptr);
        Vudarar::destroyExecutionners(nullptr);
    }

    // 8 layers, 160 instrument-level modules of 20 parameters, 500 links from the modulators.
    void build()
    {
        // The two lists only collect pointers for the link loop, which needs all modules to exist
        // because a link may cross layers.
        std::vector<VorModulator*> modulators;
        std::vector<VorEffect*> effects;
        for (int layer = 0; layer < kLayers; ++layer) {
            Felu::Test::nextTestLayerUid() = "layer" + std::to_string(layer);
            instrument->addLayer();
            for (int m = 0; m < kModulesPerLayer; ++m) {
                const std::string uid = "m" + std::to_string(layer) + "_" + std::to_string(m);
                VorPlugin* module = nullptr;
                // With 20 modules per layer, m = 0, 4, 8, 12 and 16 become modulators. That makes
                // 5 per layer, or 40 modulators and 120 effects in all.
                if (m % kModulatorEvery == 0) {
                    VorModulator* modulator = instrument->addModulator(kWideModulatorInfo.key, uid);
                    modulators.push_back(modulator);
                    module = modulator;
                } else {
                    VorEffect* effect = instrument->addEffect(kWideEffectInfo.key, uid);
                    effects.push_back(effect);
                    module = effect;
                }
                // Values run from 0.0 to 0.9 in steps of a tenth. For m = 2 and p = 3, (21 + 2) %
                // 10 is 3, so the parameter is set to 0.3. Since 7 and 10 share no factor, ten
                // successive parameters get ten different values.
                for (int p = 0; p < kParametersPerModule; ++p)
                    module->setParameter(p, static_cast<float>((p * 7 + m) % 10) / 10.0f);
            }
        }
        // Link 130 goes from modulator 130 % 40 = 10 to effect 130 % 120 = 10, parameter 1 + 130 %
        // 19 = 17. A pair of effect and parameter would come back only after 2280 links, so all
        // 500 have different targets. The modulators get 12 or 13 links each.
        for (int link = 0; link < kLinks; ++link) {
            VorEffect* target = effects[static_cast<std::size_t>(link) % effects.size()];
            const int parameter = kFirstLinkedParameter + link % (target->getNumParameters() - kFirstLinkedParameter);
            modulators[static_cast<std::size_t>(link) % modulators.size()]->addModulationLink(target, parameter, 0);
        }
    }

    PluginEvents events;
    VorProject project { nullptr };
    std::unique_ptr<Instrument> instrument;
};

void BM_GetStateAsCompressedText(benchmark::State& state)
{
    BenchEngine engine;
    engine.build();
    std::size_t bytes = 0;
    for (auto _ : state) {
        // The string lives for one iteration, so freeing it is timed together with building it.
        const std::string text = engine.instrument->getStateAsString(true);
        bytes = text.size();
        benchmark::DoNotOptimize(text.data());
    }
    // Reports the length of the last saved text, so a change in speed can be read against a change
    // in size.
    state.counters["bytes"] = static_cast<double>(bytes);
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_GetStateAsCompressedText)->Unit(benchmark::kMillisecond);

void BM_SetState(benchmark::State& state)
{
    BenchEngine engine;
    engine.build();
    // The value starts as an empty JSON object rather than null, and getState() receives it by
    // name to write into. It is filled once, outside the timing.
    picojson::value saved(picojson::object {});
    engine.instrument->getState(saved);
    for (auto _ : state) {
        // The same saved value is loaded every time, so each iteration replaces the result of the
        // one before with an equal state.
        const bool taken = engine.instrument->setState(saved);
        benchmark::DoNotOptimize(taken);
    }
    // Read after the last load. build() adds 120 effects and 40 modulators, so a count below 160
    // means that loading lost modules.
    state.counters["modules"] = static_cast<double>(engine.instrument->getEffects().getNumPlugins() +
                                                    engine.instrument->getModulators().getNumPlugins());
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_SetState)->Unit(benchmark::kMillisecond);

void BM_RecreateLinks(benchmark::State& state)
{
    BenchEngine engine;
    engine.build();
    // These two come on top of the modules from build(), so that all 500 links measured here
    // belong to a single modulator.
    VorModulator* modulator = engine.instrument->addModulator(kWideModulatorInfo.key, "linker");
    VorEffect* target = engine.instrument->addEffect(kWideEffectInfo.key, "linked");
    // The links cycle through parameters 1 to 19 of one effect. Link 19 is back at parameter 1, so
    // each parameter is linked 26 or 27 times.
    for (int link = 0; link < kLinks; ++link)
        modulator->addModulationLink(target, kFirstLinkedParameter + link % (target->getNumParameters() - 1), 0);
    // The modulator gets its own current links back, so each iteration works on what the previous
    // one left.
    for (auto _ : state)
        modulator->recreateLinks(modulator->getLinks());
    state.SetItemsProcessed(state.iterations() * kLinks);
}
BENCHMARK(BM_RecreateLinks)->Unit(benchmark::kMillisecond);

} // namespace

} // namespace instrument_state
