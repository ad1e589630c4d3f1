// The panel's value controls: one frame of 500 knobs and 100 faders of a few skin
// classes drawn into an offscreen image (property-set look-ups included), and one
// knob drag step through the panel root to the outer listener and a second
// control bound to the same parameter.

#include "framework/threading/Executionner.h"
#include "tests/support/ScopedUiThread.h"
#include "tests/support/TempDir.h"
#include "ui/panel/CustomFader.h"
#include "ui/panel/CustomKnob.h"
#include "ui/panel/CustomPluginUI.h"
#include "ui/skin/GuiProperties.h"
#include "ui/toolkit/COffscreenContext.h"

#include <benchmark/benchmark.h>

#include <string>
#include <vector>

namespace {

using VSTGUI::CPoint;
using VSTGUI::CRect;

constexpr int kKnobs = 500;
constexpr int kFaders = 100;
constexpr int kClasses = 5;
constexpr int kKnobSide = 30;
constexpr int kFaderWidth = 60;
constexpr int kFaderHeight = 10;
// Both 500 and 100 divide evenly by this, giving 20 knob rows and 4 fader rows. The integer
// divisions below would drop a partly filled last row from the image height.
constexpr int kColumns = 25;
// Knobs share the faders' 60-pixel column pitch, so the image is 25 * 60 = 1500 wide.
constexpr int kImageWidth = kColumns * kFaderWidth;
// 20 rows of 30 plus 4 rows of 10 make 640 pixels, so every control lies inside the image.
constexpr int kImageHeight = (kKnobs / kColumns) * kKnobSide + (kFaders / kColumns) * kFaderHeight;

// Builds one property set per class name, BenchKnob0 to BenchKnob4 and BenchFader0 to BenchFader4.
// The classes differ in name only, so the controls look up different keys but have the same
// drawing settings. The sizes written here repeat kKnobSide, kFaderWidth and kFaderHeight and must
// change with them.
std::string skinText()
{
    std::string text;
    for (int c = 0; c < kClasses; ++c) {
        const std::string knob = "BenchKnob" + std::to_string(c);
        const std::string fader = "BenchFader" + std::to_string(c);
        text += knob + ".size = 30x30\n" + knob + ".arcColor = #E04010\n" + knob + ".arcLineWidth = 3\n" + knob
                + ".discLineWidth = 1\n" + knob + ".discFrameColor = #202020\n" + knob
                + ".discBackgroundColor = #404040\n" + knob + ".markWidth = 2\n" + knob + ".markLength = 12\n" + knob
                + ".markColor = #FFFFFF\n";
        text += fader + ".size = 60x10\n" + fader + ".handleSize = 6x10\n" + fader + ".borderColor = #101010\n" + fader
                + ".backgroundColor = #303030\n" + fader + ".fillColor = #20A0E0\n" + fader
                + ".handleBorderColor = #FFFFFF\n" + fader + ".handleBackgroundColor = #C0C0C0\n";
    }
    return text;
}

// Setup and teardown stay outside the timed loop, which only redraws the same views into one
// reused context.
void BM_DrawFiveHundredKnobsAndOneHundredFaders(benchmark::State& state)
{
    Felu::Test::ScopedUiThread uiThread;
    Felu::Test::TempDir root;
    root.write("controls.properties", skinText());
    // The skin root is shared static state, so it has to name the folder with the written file
    // before a control looks up its properties.
    Vudarar::GuiProperties::setSkinRoot(root.str());
    const picojson::value none;
    std::vector<VSTGUI::CView*> views;
    for (int i = 0; i < kKnobs; ++i) {
        auto* knob = new Vudarar::CustomKnob("BenchKnob" + std::to_string(i % kClasses), -1);
        knob->init(none, {}, knob->Vudarar::Named::getClassName(), nullptr);
        // Knob 27 falls in column 2, row 1, so its corner is at x = 120, y = 30.
        const double x = (i % kColumns) * kFaderWidth;
        const double y = (i / kColumns) * kKnobSide;
        knob->setViewSize(CRect(x, y, x + kKnobSide, y + kKnobSide), false);
        // Values run from 0.00 to 0.99 and repeat every 100 knobs, so the frame holds arcs of many
        // lengths.
        knob->setValue(static_cast<float>(i % 100) / 100.0f);
        views.push_back(knob);
    }
    // Faders start below the last knob row, at 20 * 30 = 600.
    const double fadersTop = (kKnobs / kColumns) * kKnobSide;
    for (int i = 0; i < kFaders; ++i) {
        auto* fader = new Vudarar::CustomFader("BenchFader" + std::to_string(i % kClasses), -1);
        fader->init(none, {}, fader->Vudarar::Named::getClassName(), nullptr);
        const double x = (i % kColumns) * kFaderWidth;
        const double y = fadersTop + (i / kColumns) * kFaderHeight;
        fader->setViewSize(CRect(x, y, x + kFaderWidth, y + kFaderHeight), false);
        fader->setValue(static_cast<float>(i % 10) / 10.0f);
        views.push_back(fader);
    }
    VSTGUI::COffscreenContext* context = VSTGUI::COffscreenContext::create(nullptr, kImageWidth, kImageHeight);
    for (auto _ : state) {
        context->beginDraw();
        for (VSTGUI::CView* view : views)
            view->draw(context);
        context->endDraw();
        benchmark::ClobberMemory();
    }
    // Counts 600 items per iteration, so the reported rate is controls drawn per second, not
    // frames.
    state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(views.size()));
    context->forget();
    // The views were never added to a container, so the benchmark still holds the reference each
    // got from new and must drop it itself.
    for (VSTGUI::CView* view : views)
        view->forget();
    // Runs while uiThread is still in scope, since locals are destroyed only after the last
    // statement.
    Vudarar::destroyExecutionners(nullptr);
    // Static state outlives this function; left set, it would still name this run's temporary
    // folder.
    Vudarar::GuiProperties::skinRoot.clear();
}
BENCHMARK(BM_DrawFiveHundredKnobsAndOneHundredFaders)->Unit(benchmark::kMillisecond);

// The engine side of the root: counts the values it would send.
class CountingListener : public VSTGUI::CControlListener {
public:
    void valueChanged(VSTGUI::CControl*) override { ++values; }
    long values = 0;
};

// Times one mouse move per iteration within a single long drag, with press and release outside the
// loop.
void BM_KnobDragStepToTwoBoundControls(benchmark::State& state)
{
    Felu::Test::ScopedUiThread uiThread;
    Felu::Test::TempDir root;
    root.write("controls.properties", skinText());
    Vudarar::GuiProperties::setSkinRoot(root.str());
    // Declared before the panel is created and alive until after panel->forget(), because the
    // panel is given its address.
    CountingListener engine;
    auto* panel = new Vudarar::CustomPluginUI(&engine, nullptr, nullptr);
    panel->VSTGUI::CView::setViewSize(CRect(0, 0, 200, 100), false);
    auto* knob = new Vudarar::CustomKnob("BenchKnob0", 0);
    // Shares tag 0 with the dragged knob but uses another skin class; the common tag is what ties
    // the two to one parameter.
    auto* twin = new Vudarar::CustomKnob("BenchKnob1", 0);
    panel->addItem(knob);
    panel->addItem(twin);
    // Called after both knobs are added, so that both are in the panel when it binds.
    panel->bindControls({}, picojson::value());
    CPoint press(15, 25);
    knob->onMouseDown(press, VSTGUI::kLButton);
    bool up = true;
    for (auto _ : state) {
        // The pointer alternates between y = 5 and y = 15, which is 20 and 10 pixels above the
        // press at y = 25. No two successive moves share a position, so no iteration repeats the
        // previous one.
        CPoint where(15, up ? 5 : 15);
        up = ! up;
        knob->onMouseMoved(where, VSTGUI::kLButton);
    }
    CPoint release(15, 15);
    knob->onMouseUp(release, VSTGUI::kLButton);
    state.SetItemsProcessed(state.iterations());
    // A total for the whole run, including any calls made during press and release; divide by the
    // iterations to get calls per step.
    state.counters["listenerCalls"] = static_cast<double>(engine.values);
    // Only the panel is released here; the knobs were handed to it by addItem and must not be
    // forgotten separately.
    panel->forget();
    Vudarar::destroyExecutionners(nullptr);
    Vudarar::GuiProperties::skinRoot.clear();
}
BENCHMARK(BM_KnobDragStepToTwoBoundControls)->Unit(benchmark::kMicrosecond);

} // namespace
