// Cost of the engine facade's parameter paths and of a host's reset as the host's audio thread sees them.
// Run: build/bench/engine_bench (add --benchmark_filter=<regex> for some cases)

#include "bench/BenchEngine.h"
#include "engine/content/MervicPluginDescription.h"
#include "framework/platform/DataFolder.h"
#include "framework/threading/Executionner.h"
#include "framework/state/JsonParametersDescription.h"
#include "framework/platform/PlatformUtilities.h"
#include "tests/support/TempDir.h"

#include <benchmark/benchmark.h>

#include <array>
#include <memory>
#include <string>
#include <vector>

// Cost per call of the engine facade's parameter paths: a host write (cache, apply to the
// instrument, script notification bit) and the instrument's change report, with the script
// notifications off and on, as the host's audio thread sees them. Then a host's reset as its
// audio thread sees it: the request (what setProcessing(false) costs there) and a block that
// carries one out, beside a block that does not.

namespace {

constexpr int kNumParameters = 64;

// An opened engine over a content folder written for the run.
struct OpenedEngine {
    OpenedEngine() : userFolderOverride(Vudarar::DataFolder::kOverrideVariable, userFolder.str())
    {
        content.write("pluginDescription.json", R"({"name":"Bench Engine","vstid":"BENG","numOutputs":2,"isSynth":true})");
        content.write("parameters.json", benchParametersJson(kNumParameters));
        content.write("presets/Init.mvcp", R"({"path":"@VorInstrument","uid":"@VorInstrument"})");
        content.write("scripts/init.js", "plugin.whenParameterChanged = function(i, v) {};");
        description = std::make_unique<MervicPluginDescription>(content.str());
        parameters.setState(benchParametersJson(kNumParameters));
        // Opening is the UI thread's work.
        Vudarar::recordUiThread();
        engine = std::make_unique<BenchEngine>(description.get(), &parameters, content.str());
        engine->dispatcher(effOpen, 0, 0, nullptr, 0.0f);
        // From here on the calling thread stands for the host's audio thread.
        Vudarar::forgetUiThread();
    }
    ~OpenedEngine()
    {
        Vudarar::recordUiThread();
        engine.reset();
        Vudarar::setOpenPathRoots({});
        Vudarar::destroyExecutionners(nullptr);
    }

    Felu::Test::TempDir content;
    Felu::Test::TempDir userFolder;
    Felu::Test::ScopedEnv userFolderOverride;
    std::unique_ptr<MervicPluginDescription> description;
    Vudarar::JsonParametersDescription parameters;
    std::unique_ptr<BenchEngine> engine;
};

void BM_EngineSetParameter(benchmark::State& state)
{
    OpenedEngine opened;
    opened.engine->setWantParametersNotifications(state.range(0) != 0);
    int index = 0;
    float value = 0.0f;
    for (auto _ : state) {
        opened.engine->setParameter(index, value);
        index = (index + 1) % kNumParameters;
        value = value < 1.0f ? value + 0.001f : 0.0f;
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_EngineSetParameter)->ArgName("notifications")->Arg(0)->Arg(1);

void BM_EngineNotifyParameterChanged(benchmark::State& state)
{
    OpenedEngine opened;
    opened.engine->setWantParametersNotifications(state.range(0) != 0);
    int index = 0;
    for (auto _ : state) {
        opened.engine->notifyParameterChanged(index);
        index = (index + 1) % kNumParameters;
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_EngineNotifyParameterChanged)->ArgName("notifications")->Arg(0)->Arg(1);

constexpr float kResetRate = 48000.0f;
constexpr int kResetBlock = 512;
// A layer of an oscillator under an envelope through a delay, a reverb and a maximizer: voices,
// tails and a library effect whose reset prepares its module again.
constexpr const char* kResetState =
    R"({"path":"@VorInstrument","uid":"@VorInstrument","layers":[{"path":"@VorLayer","uid":"layer1",)"
    R"("oscs":[{"path":"@OmbraKOsc","uid":"osc1"}],"mods":[{"path":"@ADSR","uid":"env1"}],"mainEnv":"env1"}],)"
    R"("fxs":[{"path":"@Delay","uid":"delay1"},{"path":"@Z5StereoReverb","uid":"reverb1"},)"
    R"({"path":"@Z5Maximizer","uid":"max1"}]})";
constexpr unsigned char kResetChordKeys[] = { 48, 55, 60, 64 };

// The opened engine prepared as a host does and holding kResetState, with a chord held.
struct PlayingEngine : OpenedEngine {
    PlayingEngine()
    {
        Vudarar::recordUiThread();
        engine->dispatcher(effSetSampleRate, 0, 0, nullptr, kResetRate);
        engine->dispatcher(effSetBlockSize, 0, kResetBlock, nullptr, 0.0f);
        engine->dispatcher(effMainsChanged, 0, 1, nullptr, 0.0f);
        engine->applyState(kResetState);
        Vudarar::forgetUiThread();
        for (auto& channel : channels)
            channel.assign(static_cast<std::size_t>(kResetBlock), 0.0f);
        outputs = { channels[0].data(), channels[1].data() };
        for (const unsigned char key : kResetChordKeys)
            noteOn(key);
    }
    void noteOn(unsigned char key)
    {
        VstMidiEvent event {};
        event.type = kVstMidiType;
        event.byteSize = sizeof(event);
        event.midiData[0] = static_cast<char>(0x90);
        event.midiData[1] = static_cast<char>(key);
        event.midiData[2] = 100;
        VstEvents events {};
        events.numEvents = 1;
        events.events[0] = reinterpret_cast<VstEvent*>(&event);
        engine->dispatcher(effProcessEvents, 0, 0, &events, 0.0f);
        block();
    }
    void block() { engine->processReplacing(nullptr, outputs.data(), kResetBlock); }

    std::array<std::vector<float>, 2> channels;
    std::array<float*, 2> outputs {};
};

void BM_EngineResetRequest(benchmark::State& state)
{
    OpenedEngine opened;
    for (auto _ : state)
        benchmark::DoNotOptimize(
            opened.engine->dispatcher(effVendorSpecific, kVstResetVendorIndex, kVstResetVendorValue, nullptr, 0.0f));
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_EngineResetRequest);

// Frames per second of blocks that each carry out a reset (1) or none (0).
void BM_EngineBlockCarryingAReset(benchmark::State& state)
{
    PlayingEngine playing;
    const bool reset = state.range(0) != 0;
    for (auto _ : state) {
        if (reset)
            playing.engine->requestReset();
        playing.block();
    }
    state.SetItemsProcessed(state.iterations() * kResetBlock);
}
BENCHMARK(BM_EngineBlockCarryingAReset)->ArgName("reset")->Arg(0)->Arg(1);

} // namespace
