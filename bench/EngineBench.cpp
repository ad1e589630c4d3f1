// Cost of the engine facade's parameter paths as the host's audio thread sees them.
// Run: build/bench/engine_bench (add --benchmark_filter=<regex> for some cases)

#include "bench/BenchEngine.h"
#include "engine/content/MervicPluginDescription.h"
#include "framework/platform/DataFolder.h"
#include "framework/threading/Executionner.h"
#include "framework/state/JsonParametersDescription.h"
#include "framework/platform/PlatformUtilities.h"
#include "tests/support/TempDir.h"

#include <benchmark/benchmark.h>

#include <memory>
#include <string>

// Cost per call of the engine facade's parameter paths: a host write (cache, apply to the
// instrument, script notification bit) and the instrument's change report, with the script
// notifications off and on, as the host's audio thread sees them.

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

} // namespace
