// Cost of the scripted front end on the UI thread, over 1,000 engine parameters and
// a panel of 500 bound controls made by its start-up script: an editor open and
// close (skin, scripts, main, binding), a full frame render, one preset
// notification (two garbage collections, the script text, a refresh of every
// bound control) and one editor tick with 100 changed parameters.

#include "engine/host/PluginEvents.h"
#include "tests/support/ui/FrontEndRig.h"
#include "tests/support/ui/ToolkitRender.h"

#include <benchmark/benchmark.h>

#include <string>

namespace {

constexpr int kParameters = 1000;
constexpr int kControls = 500;
constexpr int kChangedPerTick = 100;
constexpr int kEditorTickMs = 50;
constexpr int kControlsPerRow = 20;
constexpr int kControlPitch = 22;

class BenchFrontEnd : public Felu::Test::FrontEndRig {
public:
    BenchFrontEnd()
    {
        std::string parameters = R"({"p":[)";
        for (int i = 0; i < kParameters; ++i)
            parameters += (i > 0 ? "," : "") + std::string(R"({"id":"b)") + std::to_string(i) + R"(","n":"B)"
                          + std::to_string(i) + R"("})";
        content.write("parameters.json", parameters + "]}");
        writeUi("scripts/panel.js",
                "function main() { for (var i = 0; i < " + std::to_string(kControls) + "; ++i) {"
                " var c = new TestControl('c' + i, (i * 2) % " + std::to_string(kParameters) + ");"
                " window.addView(c); c.x = (i % " + std::to_string(kControlsPerRow) + ") * "
                    + std::to_string(kControlPitch) + "; c.y = Math.floor(i / " + std::to_string(kControlsPerRow)
                    + ") * " + std::to_string(kControlPitch) + "; }"
                " window.notifyEvent = function(what) {}; }");
    }
    void TestBody() override {}
};

void BM_FrontEndOpenAndClose(benchmark::State& state)
{
    BenchFrontEnd rig;
    rig.engine();
    for (auto _ : state) {
        rig.openEditor();
        rig.closeEditor();
    }
    state.SetItemsProcessed(state.iterations() * kControls);
}
BENCHMARK(BM_FrontEndOpenAndClose)->Unit(benchmark::kMillisecond);

void BM_FrontEndFrameRender(benchmark::State& state)
{
    BenchFrontEnd rig;
    rig.openEditor();
    for (auto _ : state)
        benchmark::DoNotOptimize(Felu::Test::renderFrame(*rig.frame()));
    state.SetItemsProcessed(state.iterations() * kControls);
}
BENCHMARK(BM_FrontEndFrameRender)->Unit(benchmark::kMillisecond);

void BM_FrontEndPresetNotification(benchmark::State& state)
{
    BenchFrontEnd rig;
    rig.openEditor();
    for (auto _ : state)
        rig.engine().getPluginEvents()->presetChanged.fire();
    state.SetItemsProcessed(state.iterations() * kParameters);
}
BENCHMARK(BM_FrontEndPresetNotification)->Unit(benchmark::kMillisecond);

void BM_FrontEndEditorTickWithHundredChanges(benchmark::State& state)
{
    BenchFrontEnd rig;
    rig.openEditor();
    float value = 0.0f;
    for (auto _ : state) {
        value = value > 0.5f ? 0.25f : 0.75f;
        for (int i = 0; i < kChangedPerTick; ++i)
            rig.engine().setParameter(i * 2, value);
        rig.advance(kEditorTickMs);
    }
    state.SetItemsProcessed(state.iterations() * kChangedPerTick);
}
BENCHMARK(BM_FrontEndEditorTickWithHundredChanges)->Unit(benchmark::kMicrosecond);

} // namespace
