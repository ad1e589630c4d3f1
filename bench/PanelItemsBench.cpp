// Cost of the scripted panel's two bulk paths: building 2,000 items from a JSON
// description into a grid panel (placement per child), and pushing 1,000 engine
// parameters to 500 bound controls (refreshControls). Items per second.

#include "framework/threading/Executionner.h"
#include "tests/support/TempDir.h"
#include "ui/panel/CustomContainer.h"
#include "ui/panel/CustomPanelItemControl.h"
#include "ui/panel/CustomPluginUI.h"
#include "ui/panel/PanelItemFactory.h"
#include "ui/skin/GuiProperties.h"
#include "ui/toolkit/CControl.h"

#include <benchmark/benchmark.h>

#include <string>
#include <vector>

namespace {

// Measures two separate paths of the panel code with one stub control class. The first benchmark
// writes a small skin, registers a creator and times a fresh container turning parsed JSON into
// children. The second binds stub controls to a root whose parameter values are computed, then
// times repeated refreshes of the same bindings. Both set the shared static skin root before any
// panel work and clear it at the end, so neither leaves its folder behind for the next benchmark.
constexpr int kDescribedItems = 2000;
constexpr int kParameters = 1000;
constexpr int kBoundControls = 500;
constexpr double kControlSide = 4;

class BenchControl : public Vudarar::CustomPanelItemControl<VSTGUI::CControl> {
public:
    BenchControl(const std::string& className, std::int32_t tag)
        : CustomPanelItemControl<VSTGUI::CControl>(className, tag, VSTGUI::CRect(0, 0, kControlSide, kControlSide))
    {
    }
    VSTGUI::CView* init(const picojson::value& params, const std::string& basePath, const std::string& className,
                        Vudarar::CustomPluginUI* ui) override
    {
        CustomPanelItem::init(params, basePath, className, ui);
        // The base init runs first, then the item's tag is copied to the control side, so both
        // halves of the class carry the same number.
        setTag(CustomPanelItem::tag);
        return this;
    }
};

// A root of a fixed parameter count whose values need no engine.
class BenchRoot : public Vudarar::CustomPluginUI {
public:
    BenchRoot() : CustomPluginUI(nullptr, nullptr, nullptr) {}
    std::int32_t getNumParameters() override { return kParameters; }
    // The cast makes this a float division, so tag 250 gives 0.25 where integers would give 0. The
    // value depends on the tag alone, so repeated refreshes read unchanged values.
    float getParameterValue(std::int32_t tag) override { return static_cast<float>(tag) / kParameters; }
};

Vudarar::CustomPanelItem* createBenchControl(const picojson::value&, const std::string&, const std::string& className,
                                             Vudarar::CustomPluginUI*)
{
    // The control starts with tag -1, and its init then sets the control's tag from the item.
    return new BenchControl(className, -1);
}

void useSkin(Felu::Test::TempDir& folder, const std::string& lines)
{
    folder.write("bench.properties", lines);
    Vudarar::GuiProperties::setSkinRoot(folder.str());
}

void BM_TwoThousandItemsFromJsonIntoAGrid(benchmark::State& state)
{
    Felu::Test::TempDir folder;
    // The grid's 50 x 40 gives 2,000, matching kDescribedItems; keep the two in step when changing
    // either.
    useSkin(folder, "Grid.size=400x400\nGrid.grid=50x40\n");
    Vudarar::PanelItemFactory::getInstance().registerCreator("bench", &createBenchControl, "");
    std::string text = R"({"items":[)";
    for (int i = 0; i < kDescribedItems; ++i)
        text += std::string(i > 0 ? "," : "") + R"({"type":"bench"})";
    picojson::value description;
    picojson::parse(description, text + "]}");
    for (auto _ : state) {
        auto* panel = new Vudarar::CustomContainer("Grid");
        panel->init(description, "", "Grid", nullptr);
        benchmark::DoNotOptimize(panel->getNbViews());
        // Releasing the panel is kept off the clock, so the figure covers construction and init
        // only.
        state.PauseTiming();
        panel->forget();
        state.ResumeTiming();
    }
    state.SetItemsProcessed(state.iterations() * kDescribedItems);
    Vudarar::destroyExecutionners(nullptr);
    Vudarar::GuiProperties::skinRoot.clear();
}
BENCHMARK(BM_TwoThousandItemsFromJsonIntoAGrid)->Unit(benchmark::kMillisecond);

void BM_RefreshOfAThousandParametersWithFiveHundredControls(benchmark::State& state)
{
    Felu::Test::TempDir folder;
    useSkin(folder, "");
    auto* root = new BenchRoot();
    for (int i = 0; i < kBoundControls; ++i) {
        // Tags run 0, 2, 4 up to 998, so no two controls share a parameter and the odd half of the
        // parameters has no control.
        auto* control = new BenchControl("c", (i * 2) % kParameters);
        control->init(picojson::value(picojson::object()), "", "c", root);
        root->registerItemOnly(control);
    }
    // Binding follows the registration of all the controls and stays outside the timed loop.
    root->bindControls("", picojson::value());
    for (auto _ : state)
        root->refreshControls();
    // Items are parameters, not controls: one refresh counts as 1,000 although 500 controls are
    // bound.
    state.SetItemsProcessed(state.iterations() * kParameters);
    root->forget();
    Vudarar::destroyExecutionners(nullptr);
    Vudarar::GuiProperties::skinRoot.clear();
}
BENCHMARK(BM_RefreshOfAThousandParametersWithFiveHundredControls)->Unit(benchmark::kMicrosecond);

} // namespace
