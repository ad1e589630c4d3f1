// Cost of the container property-set look-ups a frame of skinned panels makes:
// 500 look-ups of built sets (panel sets in the set registry over 50 class names and
// two variants, and the generic sets of "CustomClass").

#include "framework/threading/Executionner.h"
#include "tests/support/TempDir.h"
#include "ui/panel/CustomContainer.h"
#include "ui/skin/GuiProperties.h"

#include <benchmark/benchmark.h>

#include <string>
#include <vector>

namespace {

// Times repeated property-set look-ups on containers that are built before the loop, so
// construction is not measured. One benchmark spreads the look-ups over many class names described
// in a temporary skin, the other asks a single container of a fixed class name and sets up no
// skin. Both alternate between the plain and the hover variant.
constexpr int kClasses = 50;
constexpr int kLookupsPerFrame = 500;

void BM_FiveHundredPanelSetLookups(benchmark::State& state)
{
    Felu::Test::TempDir root;
    std::string text;
    // Each class gets two lines, for example "Panel7.border = 2" and "Panel7.backgroundColor =
    // #102030", under the same name its container is given below.
    for (int c = 0; c < kClasses; ++c)
        text += "Panel" + std::to_string(c) + ".border = 2\nPanel" + std::to_string(c) + ".backgroundColor = #102030\n";
    root.write("panels.properties", text);
    Vudarar::GuiProperties::setSkinRoot(root.str());
    std::vector<Vudarar::CustomContainer*> panels;
    for (int c = 0; c < kClasses; ++c)
        panels.push_back(new Vudarar::CustomContainer(VSTGUI::CRect(0, 0, 10, 10), "Panel" + std::to_string(c)));
    for (auto _ : state) {
        for (int i = 0; i < kLookupsPerFrame; ++i) {
            // The class count is even, so a panel meets the same variant each time: i = 0, 50, 100
            // ask Panel0 for the plain set, and i = 1, 51, 101 ask Panel1 for hover. A frame thus
            // covers 50 distinct pairs, ten times each.
            Vudarar::CustomContainer* panel = panels[static_cast<std::size_t>(i % kClasses)];
            benchmark::DoNotOptimize(panel->getCustomProperties(i % 2 == 0 ? Vudarar::VARIANT_NONE : Vudarar::VARIANT_HOVER));
        }
    }
    state.SetItemsProcessed(state.iterations() * kLookupsPerFrame);
    for (auto* panel : panels)
        panel->forget();
    Vudarar::destroyExecutionners(nullptr);
    Vudarar::GuiProperties::skinRoot.clear();
}
BENCHMARK(BM_FiveHundredPanelSetLookups)->Unit(benchmark::kMicrosecond);

void BM_FiveHundredGenericSetLookups(benchmark::State& state)
{
    using Generic = Vudarar::NamedContainer<&Vudarar::CustomClassName>;
    // The class name comes from the template argument, so the constructor needs just a rectangle.
    auto* container = new Generic(VSTGUI::CRect(0, 0, 10, 10));
    for (auto _ : state)
        for (int i = 0; i < kLookupsPerFrame; ++i)
            benchmark::DoNotOptimize(container->getProperties(i % 2 == 0 ? Vudarar::VARIANT_NONE : Vudarar::VARIANT_HOVER));
    state.SetItemsProcessed(state.iterations() * kLookupsPerFrame);
    container->forget();
    Vudarar::destroyExecutionners(nullptr);
}
BENCHMARK(BM_FiveHundredGenericSetLookups)->Unit(benchmark::kMicrosecond);

} // namespace
