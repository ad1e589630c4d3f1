// Costs of the panel's text items on the UI thread: the drop-down's nearest-entry
// search over 1,000 entries, a panel refresh over 500 parameter displayers bound
// to an opened engine (engine display texts), and one redraw of 500 text boxes.

#include "bench/BenchEngine.h"
#include "bench/FrameRedraw.h"
#include "engine/content/MervicPluginDescription.h"
#include "framework/platform/DataFolder.h"
#include "framework/state/JsonParametersDescription.h"
#include "framework/threading/Executionner.h"
#include "tests/support/ScopedUiThread.h"
#include "tests/support/TempDir.h"
#include "ui/panel/CustomDropDownMenu.h"
#include "ui/panel/CustomParameterDisplayer.h"
#include "ui/panel/CustomPluginUI.h"
#include "ui/skin/GuiProperties.h"
#include "ui/toolkit/CFrame.h"
#include "ui/toolkit/COffscreenContext.h"

#include <benchmark/benchmark.h>

#include <memory>
#include <string>

namespace {

constexpr int kEntries = 1000;
// Lookups made in one timed iteration. The item count is scaled by this number, so throughput is
// reported per lookup rather than per batch.
constexpr int kValuesPerRun = 100;
constexpr int kDisplayers = 500;
constexpr int kBoxes = 500;
// Twenty columns of 40 units fill the 800-wide frame, and 500 boxes make 25 rows of 12 units,
// which fill its height of 300. Changing one of these constants alone leaves gaps or pushes boxes
// outside the frame.
constexpr int kColumns = 20;
constexpr double kBoxWidth = 40;
constexpr double kBoxHeight = 12;
constexpr int kFrameWidth = 800;
constexpr int kFrameHeight = 300;

void BM_DropDownNearestEntryOfAThousand(benchmark::State& state)
{
    Felu::Test::ScopedUiThread uiThread;
    auto* menu = new Vudarar::CustomDropDownMenu("BenchMenu", -1);
    // Entry values are evenly spaced from 0 to 0.999, in ascending order.
    for (int i = 0; i < kEntries; ++i)
        menu->entries.addEntry("Entry " + std::to_string(i), static_cast<float>(i) / kEntries);
    int step = 0;
    for (auto _ : state) {
        // The stride of 7 spreads the lookups over the list: the first run asks for entries 0, 7,
        // 14 up to 693, and the next starts at 1. The modulo keeps the index below 1,000, so each
        // request is computed exactly like an entry's value.
        for (int i = 0; i < kValuesPerRun; ++i)
            benchmark::DoNotOptimize(menu->nearestEntry(static_cast<float>((step + i * 7) % kEntries) / kEntries));
        ++step;
    }
    state.SetItemsProcessed(state.iterations() * kValuesPerRun);
    menu->forget();
    Vudarar::destroyExecutionners(nullptr);
}
BENCHMARK(BM_DropDownNearestEntryOfAThousand)->Unit(benchmark::kMicrosecond);

void BM_RefreshFiveHundredEngineDisplayers(benchmark::State& state)
{
    Felu::Test::ScopedUiThread uiThread;
    Felu::Test::TempDir content;
    Felu::Test::TempDir userFolder;
    // Declared after userFolder, so it is destroyed first and the override never outlives the
    // folder it points to.
    Felu::Test::ScopedEnv userFolderOverride(Vudarar::DataFolder::kOverrideVariable, userFolder.str());
    content.write("pluginDescription.json",
                  R"({"name":"Bench Engine","vstid":"BENG","numOutputs":2,"isSynth":true})");
    content.write("parameters.json", benchParametersJson(kDisplayers));
    content.write("presets/Init.mvcp", R"({"path":"@VorInstrument","uid":"@VorInstrument"})");
    MervicPluginDescription description(content.str());
    Vudarar::JsonParametersDescription parameters;
    // Same JSON as in parameters.json above, so the object and the content folder describe the
    // same parameters.
    parameters.setState(benchParametersJson(kDisplayers));
    // The engine receives raw addresses of description and parameters, so both must outlive it; it
    // is reset explicitly before they leave scope.
    auto engine = std::make_unique<BenchEngine>(&description, &parameters, content.str());
    engine->dispatcher(effOpen, 0, 0, nullptr, 0.0f);

    auto* root = new Vudarar::CustomPluginUI(nullptr, engine.get(), nullptr);
    for (int i = 0; i < kDisplayers; ++i) {
        auto* displayer = new Vudarar::CustomParameterDisplayer("BenchDisplayer", i);
        displayer->init(picojson::value(picojson::object()), {}, "BenchDisplayer", root);
        // The qualified name calls the base container's version directly, bypassing any override
        // in CustomPluginUI.
        root->VSTGUI::CViewContainer::addView(displayer);
    }
    // Binding happens once, before the loop, so the timing covers only refreshControls.
    root->bindControls({}, picojson::value());
    for (auto _ : state) {
        root->refreshControls();
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * kDisplayers);
    // The panel was given a raw engine pointer, so it is released while the engine is still open
    // and alive.
    root->forget();
    engine->dispatcher(effClose, 0, 0, nullptr, 0.0f);
    engine.reset();
    Vudarar::destroyExecutionners(nullptr);
}
BENCHMARK(BM_RefreshFiveHundredEngineDisplayers)->Unit(benchmark::kMicrosecond);

void BM_DrawFiveHundredTextBoxes(benchmark::State& state)
{
    Felu::Test::ScopedUiThread uiThread;
    Felu::Test::TempDir root;
    root.write("bench.properties", "BenchText.size = 40x12\n"
                                   "BenchText.backgroundColor = #202830\n"
                                   "BenchText.borderColor = #808080\n"
                                   "BenchText.foregroundColor = #E0E0E0\n"
                                   "BenchText.font = arial-9\n"
                                   "BenchText.rightTrim = 1\n");
    // Must precede the creation of the boxes, whose "BenchText" name matches the property prefix
    // written above. The root is static state, hence the clear at the end: the temporary folder
    // disappears with this function.
    Vudarar::GuiProperties::setSkinRoot(root.str());
    auto* frame = new VSTGUI::CFrame(VSTGUI::CRect(0, 0, kFrameWidth, kFrameHeight), nullptr);
    for (int i = 0; i < kBoxes; ++i) {
        auto* box = new Vudarar::CustomEditableVectorBox("BenchText", -1);
        box->init(picojson::value(picojson::object()), {}, "BenchText", nullptr);
        // Row-major grid. Box 43 lands in column 3, row 2, so x = 120 and y = 24. The row relies
        // on integer division happening before the conversion to double.
        const double x = (i % kColumns) * kBoxWidth;
        const double y = (i / kColumns) * kBoxHeight;
        box->setViewSize(VSTGUI::CRect(x, y, x + kBoxWidth, y + kBoxHeight));
        box->setText("Box " + std::to_string(i) + "!");
        frame->addView(box);
    }
    VSTGUI::COffscreenContext* context = VSTGUI::COffscreenContext::create(frame, kFrameWidth, kFrameHeight);
    for (auto _ : state)
        redrawFrame(*frame, *context);
    state.SetItemsProcessed(state.iterations() * kBoxes);
    context->forget();
    frame->forget();
    Vudarar::destroyExecutionners(nullptr);
    Vudarar::GuiProperties::skinRoot.clear();
}
BENCHMARK(BM_DrawFiveHundredTextBoxes)->Unit(benchmark::kMicrosecond);

} // namespace
