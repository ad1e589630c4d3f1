// Cost of the scripted panel on the UI thread: items, property sets, text, value controls, canvas.
// Run: build/bench/panel_bench (add --benchmark_filter=<regex> for some cases)

#include "bench/BenchEngine.h"
#include "bench/FrameRedraw.h"
#include "engine/content/MervicPluginDescription.h"
#include "framework/platform/DataFolder.h"
#include "framework/script/ScriptBinding.h"
#include "framework/script/ScriptHeap.h"
#include "framework/state/JsonParametersDescription.h"
#include "framework/threading/Executionner.h"
#include "tests/support/ScopedUiThread.h"
#include "tests/support/TempDir.h"
#include "ui/panel/text/CustomCanvas.h"
#include "ui/panel/containers/CustomContainer.h"
#include "ui/panel/text/CustomDropDownMenu.h"
#include "ui/panel/text/CustomEditableVectorBox.h"
#include "ui/panel/controls/CustomFader.h"
#include "ui/panel/controls/CustomKnob.h"
#include "ui/panel/items/CustomPanelItemControl.h"
#include "ui/panel/text/CustomParameterDisplayer.h"
#include "ui/panel/items/CustomPluginUI.h"
#include "ui/panel/items/PanelItemFactory.h"
#include "ui/panel/scripting/PanelScriptClasses.h"
#include "ui/skin/GuiProperties.h"
#include "ui/toolkit/views/CControl.h"
#include "ui/toolkit/frame/CFrame.h"
#include "ui/toolkit/drawing/COffscreenContext.h"

#include <benchmark/benchmark.h>

#include <memory>
#include <string>
#include <vector>

// ------------------------------------------------------------------------------------------------
// Cost of the scripted panel's two bulk paths: building 2,000 items from a JSON
// description into a grid panel (placement per child), and pushing 1,000 engine
// parameters to 500 bound controls (refreshControls). Items per second.
namespace panel_items {

namespace {

// Equals the 50 x 40 cells of the grid in the skin text below, so each item has a cell of its own.
// Change both together.
constexpr int kDescribedItems = 2000;
constexpr int kParameters = 1000;
// Half the parameter count: bound to every second parameter, the controls leave the other half
// without a listener on the panel.
constexpr int kBoundControls = 500;
// Smaller than a cell of the grid, which is 400 / 50 = 8 by 400 / 40 = 10, so a control fits
// without being cut.
constexpr double kControlSide = 4;

// A panel control with almost no work of its own, so the timings show the panel's placement and
// refresh instead of a control's drawing or parsing.
class BenchControl : public Vudarar::CustomPanelItemControl<VSTGUI::CControl> {
public:
    BenchControl(const std::string& className, std::int32_t tag)
        : CustomPanelItemControl<VSTGUI::CControl>(className, tag, VSTGUI::CRect(0, 0, kControlSide, kControlSide))
    {
    }
    // Runs the common item set-up and returns the control itself as the view to place.
    VSTGUI::CView* init(const picojson::value& params, const std::string& basePath, const std::string& className,
                        Vudarar::CustomPluginUI* ui) override
    {
        CustomPanelItem::init(params, basePath, className, ui);
        // The item and the toolkit control each have a tag. The copy comes after the base init, so
        // a tag that init changes reaches the control as well.
        setTag(CustomPanelItem::tag);
        return this;
    }
};

// A root of a fixed parameter count whose values need no engine.
class BenchRoot : public Vudarar::CustomPluginUI {
public:
    // There is no listener and no engine behind this root, so the two overrides below answer what
    // a refresh asks about parameters.
    BenchRoot() : CustomPluginUI(nullptr, nullptr, nullptr) {}
    std::int32_t getNumParameters() override { return kParameters; }
    // Gives each parameter its own value, such as 0.25 for tag 250, and the same one each time.
    // Refreshes after the first therefore push values that have not changed.
    float getParameterValue(std::int32_t tag) override { return static_cast<float>(tag) / kParameters; }
};

// Creator in the form the item factory expects. It ignores the description and starts with tag -1,
// which binds to no parameter.
Vudarar::CustomPanelItem* createBenchControl(const picojson::value&, const std::string&, const std::string& className,
                                             Vudarar::CustomPluginUI*)
{
    return new BenchControl(className, -1);
}

// Writes one properties file and makes its folder the skin root. The root is static and outlives
// the folder, so each caller clears it before its TempDir goes out of scope.
void useSkin(Felu::Test::TempDir& folder, const std::string& lines)
{
    folder.write("bench.properties", lines);
    Vudarar::GuiProperties::setSkinRoot(folder.str());
}

void BM_TwoThousandItemsFromJsonIntoAGrid(benchmark::State& state)
{
    Felu::Test::TempDir folder;
    useSkin(folder, "Grid.size=400x400\nGrid.grid=50x40\n");
    // The name must be the same as the "type" in the JSON below, since the factory finds the
    // creator by it.
    Vudarar::PanelItemFactory::getInstance().registerCreator("bench", &createBenchControl, "");
    // The description is assembled and parsed once before the loop, so the benchmark times the
    // building of items and not the JSON parser.
    std::string text = R"({"items":[)";
    // The comma goes before each item but the first, which keeps the array valid JSON.
    for (int i = 0; i < kDescribedItems; ++i)
        text += std::string(i > 0 ? "," : "") + R"({"type":"bench"})";
    picojson::value description;
    picojson::parse(description, text + "]}");
    for (auto _ : state) {
        // A new panel is built in each iteration, because init on a filled one would add to what
        // is already there.
        auto* panel = new Vudarar::CustomContainer("Grid");
        panel->init(description, "", "Grid", nullptr);
        benchmark::DoNotOptimize(panel->getNbViews());
        // Releasing the panel and its 2,000 children is kept out of the measured time.
        state.PauseTiming();
        panel->forget();
        state.ResumeTiming();
    }
    state.SetItemsProcessed(state.iterations() * kDescribedItems);
    Vudarar::destroyExecutionners(nullptr);
    // The temporary folder disappears on return, so the static path must not keep pointing to it
    // for the benchmarks that follow.
    Vudarar::GuiProperties::skinRoot.clear();
}
BENCHMARK(BM_TwoThousandItemsFromJsonIntoAGrid)->Unit(benchmark::kMillisecond);

void BM_RefreshOfAThousandParametersWithFiveHundredControls(benchmark::State& state)
{
    Felu::Test::TempDir folder;
    useSkin(folder, "");
    auto* root = new BenchRoot();
    for (int i = 0; i < kBoundControls; ++i) {
        // Gives the controls the even tags 0, 2, up to 998. With 500 controls the modulo never
        // wraps; it keeps the tags in range if their number is raised.
        auto* control = new BenchControl("c", (i * 2) % kParameters);
        control->init(picojson::value(picojson::object()), "", "c", root);
        root->registerItemOnly(control);
    }
    // Comes after the last registration and before the first refresh, so that the binding covers
    // all 500 controls.
    root->bindControls("", picojson::value());
    for (auto _ : state)
        root->refreshControls();
    // Counts parameters and not controls, since a refresh goes through all 1,000 whether or not a
    // control is bound.
    state.SetItemsProcessed(state.iterations() * kParameters);
    root->forget();
    Vudarar::destroyExecutionners(nullptr);
    Vudarar::GuiProperties::skinRoot.clear();
}
BENCHMARK(BM_RefreshOfAThousandParametersWithFiveHundredControls)->Unit(benchmark::kMicrosecond);

} // namespace

} // namespace panel_items

// ------------------------------------------------------------------------------------------------
// Cost of the container property-set look-ups a frame of skinned panels makes:
// 500 look-ups of built sets (panel sets in the set registry over 50 class names and
// two variants, and the generic sets of "CustomClass").
namespace panel_sets {

namespace {

// The skin text and the panels are both numbered from 0 to kClasses - 1, so each panel has a
// matching pair of lines in the file.
constexpr int kClasses = 50;
constexpr int kLookupsPerFrame = 500;

void BM_FiveHundredPanelSetLookups(benchmark::State& state)
{
    Felu::Test::TempDir root;
    std::string text;
    for (int c = 0; c < kClasses; ++c)
        text += "Panel" + std::to_string(c) + ".border = 2\nPanel" + std::to_string(c) + ".backgroundColor = #102030\n";
    root.write("panels.properties", text);
    Vudarar::GuiProperties::setSkinRoot(root.str());
    // The panels belong to no parent, so this function holds their references and has to release
    // them itself.
    std::vector<Vudarar::CustomContainer*> panels;
    for (int c = 0; c < kClasses; ++c)
        panels.push_back(new Vudarar::CustomContainer(VSTGUI::CRect(0, 0, 10, 10), "Panel" + std::to_string(c)));
    for (auto _ : state) {
        for (int i = 0; i < kLookupsPerFrame; ++i) {
            // Walks through the panels in turn. As 50 is even, a given panel is always asked for
            // the same variant: panel 0 for VARIANT_NONE, panel 1 for VARIANT_HOVER. A frame of
            // 500 look-ups thus visits each panel ten times.
            Vudarar::CustomContainer* panel = panels[static_cast<std::size_t>(i % kClasses)];
            benchmark::DoNotOptimize(panel->getCustomProperties(i % 2 == 0 ? Vudarar::VARIANT_NONE : Vudarar::VARIANT_HOVER));
        }
    }
    state.SetItemsProcessed(state.iterations() * kLookupsPerFrame);
    // The panels were created here with new, and forget gives up that reference.
    for (auto* panel : panels)
        panel->forget();
    Vudarar::destroyExecutionners(nullptr);
    Vudarar::GuiProperties::skinRoot.clear();
}
BENCHMARK(BM_FiveHundredPanelSetLookups)->Unit(benchmark::kMicrosecond);

// Asks one container for its two variants in turn. No skin folder is set here, so there is no skin
// root to clear at the end either.
void BM_FiveHundredGenericSetLookups(benchmark::State& state)
{
    using Generic = Vudarar::NamedContainer<&Vudarar::CustomClassName>;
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

} // namespace panel_sets

// ------------------------------------------------------------------------------------------------
// Costs of the panel's text items on the UI thread: the drop-down's nearest-entry
// search over 1,000 entries, a panel refresh over 500 parameter displayers bound
// to an opened engine (engine display texts), and one redraw of 500 text boxes.
namespace text_items {

namespace {

constexpr int kEntries = 1000;
// A single search is very short, so each iteration makes 100 of them and the loop's own cost
// carries less weight.
constexpr int kValuesPerRun = 100;
constexpr int kDisplayers = 500;
constexpr int kBoxes = 500;
// 20 columns of 40 make the frame width of 800, and 500 / 20 = 25 rows of 12 make its height of
// 300. The boxes fill the frame exactly, so none is clipped.
constexpr int kColumns = 20;
constexpr double kBoxWidth = 40;
constexpr double kBoxHeight = 12;
constexpr int kFrameWidth = 800;
constexpr int kFrameHeight = 300;

void BM_DropDownNearestEntryOfAThousand(benchmark::State& state)
{
    Felu::Test::ScopedUiThread uiThread;
    auto* menu = new Vudarar::CustomDropDownMenu("BenchMenu", -1);
    // The entries get rising values from 0 to 0.999 in steps of 0.001.
    for (int i = 0; i < kEntries; ++i)
        menu->entries.addEntry("Entry " + std::to_string(i), static_cast<float>(i) / kEntries);
    int step = 0;
    for (auto _ : state) {
        // Steps of 7 spread the searches over the list, and step moves the start by one entry per
        // iteration. The value is formed like that of an entry, so an exact match exists each
        // time: step 5 and i 10 give 75 / 1000, the value of "Entry 75".
        for (int i = 0; i < kValuesPerRun; ++i)
            benchmark::DoNotOptimize(menu->nearestEntry(static_cast<float>((step + i * 7) % kEntries) / kEntries));
        ++step;
    }
    state.SetItemsProcessed(state.iterations() * kValuesPerRun);
    menu->forget();
    Vudarar::destroyExecutionners(nullptr);
}
BENCHMARK(BM_DropDownNearestEntryOfAThousand)->Unit(benchmark::kMicrosecond);

// Runs the refresh against a real opened engine, so the cost of producing the display texts is
// included, unlike with an engine-free root.
void BM_RefreshFiveHundredEngineDisplayers(benchmark::State& state)
{
    Felu::Test::ScopedUiThread uiThread;
    Felu::Test::TempDir content;
    Felu::Test::TempDir userFolder;
    // Points the user data folder to a temporary one for this run. It is declared after that
    // folder, so the override ends before the folder is removed.
    Felu::Test::ScopedEnv userFolderOverride(Vudarar::DataFolder::kOverrideVariable, userFolder.str());
    content.write("pluginDescription.json",
                  R"({"name":"Bench Engine","vstid":"BENG","numOutputs":2,"isSynth":true})");
    // The same parameter JSON goes into the content folder and into the description object below,
    // so the two agree on count and order.
    content.write("parameters.json", benchParametersJson(kDisplayers));
    content.write("presets/Init.mvcp", R"({"path":"@VorInstrument","uid":"@VorInstrument"})");
    MervicPluginDescription description(content.str());
    Vudarar::JsonParametersDescription parameters;
    parameters.setState(benchParametersJson(kDisplayers));
    // The engine is given the addresses of the two descriptions. They are declared before it and
    // so outlive it.
    auto engine = std::make_unique<BenchEngine>(&description, &parameters, content.str());
    // The engine is opened before any displayer is bound, because the refresh reads its texts from
    // an opened engine.
    engine->dispatcher(effOpen, 0, 0, nullptr, 0.0f);

    auto* root = new Vudarar::CustomPluginUI(nullptr, engine.get(), nullptr);
    for (int i = 0; i < kDisplayers; ++i) {
        // The index serves as tag, so displayer i shows parameter i and each of the 500 parameters
        // has exactly one displayer.
        auto* displayer = new Vudarar::CustomParameterDisplayer("BenchDisplayer", i);
        displayer->init(picojson::value(picojson::object()), {}, "BenchDisplayer", root);
        // The qualified call goes straight to the toolkit's container and bypasses an override in
        // the panel class.
        root->VSTGUI::CViewContainer::addView(displayer);
    }
    root->bindControls({}, picojson::value());
    for (auto _ : state) {
        root->refreshControls();
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * kDisplayers);
    // The root holds a raw pointer to the engine, so it goes first; then the engine is closed, and
    // only then deleted.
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
    // One class with background, border, font and trimming, so a redraw goes through frame, fill
    // and text for each box.
    root.write("bench.properties", "BenchText.size = 40x12\n"
                                   "BenchText.backgroundColor = #202830\n"
                                   "BenchText.borderColor = #808080\n"
                                   "BenchText.foregroundColor = #E0E0E0\n"
                                   "BenchText.font = arial-9\n"
                                   "BenchText.rightTrim = 1\n");
    Vudarar::GuiProperties::setSkinRoot(root.str());
    auto* frame = new VSTGUI::CFrame(VSTGUI::CRect(0, 0, kFrameWidth, kFrameHeight), nullptr);
    for (int i = 0; i < kBoxes; ++i) {
        auto* box = new Vudarar::CustomEditableVectorBox("BenchText", -1);
        box->init(picojson::value(picojson::object()), {}, "BenchText", nullptr);
        // Integer arithmetic gives column and row. Box 47 is in column 7 and row 2, so it is
        // placed at x = 280 and y = 24.
        const double x = (i % kColumns) * kBoxWidth;
        const double y = (i / kColumns) * kBoxHeight;
        // Set after init, so that this position replaces the one init may have given the box.
        box->setViewSize(VSTGUI::CRect(x, y, x + kBoxWidth, y + kBoxHeight));
        // Every box has a different text, so a result kept for one text cannot serve them all.
        box->setText("Box " + std::to_string(i) + "!");
        frame->addView(box);
    }
    // Created once and used for all iterations, so allocating the image is not timed.
    VSTGUI::COffscreenContext* context = VSTGUI::COffscreenContext::create(frame, kFrameWidth, kFrameHeight);
    for (auto _ : state)
        redrawFrame(*frame, *context);
    state.SetItemsProcessed(state.iterations() * kBoxes);
    // The context was created for this frame, so it is released before the frame, which takes its
    // boxes with it.
    context->forget();
    frame->forget();
    Vudarar::destroyExecutionners(nullptr);
    Vudarar::GuiProperties::skinRoot.clear();
}
BENCHMARK(BM_DrawFiveHundredTextBoxes)->Unit(benchmark::kMicrosecond);

} // namespace

} // namespace text_items

// ------------------------------------------------------------------------------------------------
// The panel's value controls: one frame of 500 knobs and 100 faders of a few skin
// classes drawn into an offscreen image (property-set look-ups included), and one
// knob drag step through the panel root to the outer listener and a second
// control bound to the same parameter.
namespace value_controls {

namespace {

using VSTGUI::CPoint;
using VSTGUI::CRect;

constexpr int kKnobs = 500;
constexpr int kFaders = 100;
// Fewer classes than controls, so many controls share a property set, and the look-ups repeat as
// they do on a real panel.
constexpr int kClasses = 5;
constexpr int kKnobSide = 30;
constexpr int kFaderWidth = 60;
constexpr int kFaderHeight = 10;
constexpr int kColumns = 25;
// Knobs use the fader width as their column pitch too, so both kinds line up in 25 columns, 1500
// pixels in all.
constexpr int kImageWidth = kColumns * kFaderWidth;
// 500 / 25 = 20 rows of knobs take 600 pixels and 100 / 25 = 4 rows of faders take 40, so the
// image is 640 high. The divisions are exact; a count that is no multiple of 25 would lose its
// last row.
constexpr int kImageHeight = (kKnobs / kColumns) * kKnobSide + (kFaders / kColumns) * kFaderHeight;

// Writes the properties of five knob and five fader classes. The sizes are literals that repeat
// kKnobSide, kFaderWidth and kFaderHeight, so a change there has to be made here as well.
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

void BM_DrawFiveHundredKnobsAndOneHundredFaders(benchmark::State& state)
{
    Felu::Test::ScopedUiThread uiThread;
    Felu::Test::TempDir root;
    root.write("controls.properties", skinText());
    Vudarar::GuiProperties::setSkinRoot(root.str());
    const picojson::value none;
    std::vector<VSTGUI::CView*> views;
    for (int i = 0; i < kKnobs; ++i) {
        auto* knob = new Vudarar::CustomKnob("BenchKnob" + std::to_string(i % kClasses), -1);
        // Naming the base selects the class name held by Named, such as "BenchKnob3", so init
        // looks up the same class the knob was made with.
        knob->init(none, {}, knob->Vudarar::Named::getClassName(), nullptr);
        const double x = (i % kColumns) * kFaderWidth;
        const double y = (i / kColumns) * kKnobSide;
        knob->setViewSize(CRect(x, y, x + kKnobSide, y + kKnobSide), false);
        // The values run from 0 to 0.99 and then repeat, so arcs of many lengths are drawn and not
        // only empty or full ones.
        knob->setValue(static_cast<float>(i % 100) / 100.0f);
        views.push_back(knob);
    }
    // The faders begin right below the last knob row, at 20 * 30 = 600.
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
    // Needs no frame: the views are in no container, and the loop draws them one by one into this
    // image.
    VSTGUI::COffscreenContext* context = VSTGUI::COffscreenContext::create(nullptr, kImageWidth, kImageHeight);
    for (auto _ : state) {
        // Beginning and ending the drawing are part of a frame's cost and so stay inside the timed
        // loop.
        context->beginDraw();
        for (VSTGUI::CView* view : views)
            view->draw(context);
        context->endDraw();
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(views.size()));
    context->forget();
    // No container ever took the views over, so each one is released here.
    for (VSTGUI::CView* view : views)
        view->forget();
    Vudarar::destroyExecutionners(nullptr);
    Vudarar::GuiProperties::skinRoot.clear();
}
BENCHMARK(BM_DrawFiveHundredKnobsAndOneHundredFaders)->Unit(benchmark::kMillisecond);

// The engine side of the root: counts the values it would send.
class CountingListener : public VSTGUI::CControlListener {
public:
    void valueChanged(VSTGUI::CControl*) override { ++values; }
    long values = 0;
};

void BM_KnobDragStepToTwoBoundControls(benchmark::State& state)
{
    Felu::Test::ScopedUiThread uiThread;
    Felu::Test::TempDir root;
    root.write("controls.properties", skinText());
    Vudarar::GuiProperties::setSkinRoot(root.str());
    // On the stack and passed to the panel by address, so it has to outlive the panel, which is
    // released before this function returns.
    CountingListener engine;
    auto* panel = new Vudarar::CustomPluginUI(&engine, nullptr, nullptr);
    panel->VSTGUI::CView::setViewSize(CRect(0, 0, 200, 100), false);
    // Both knobs carry tag 0 and so stand for the same parameter: dragging the first has to update
    // the second.
    auto* knob = new Vudarar::CustomKnob("BenchKnob0", 0);
    auto* twin = new Vudarar::CustomKnob("BenchKnob1", 0);
    panel->addItem(knob);
    panel->addItem(twin);
    panel->bindControls({}, picojson::value());
    // The press happens once before the loop. The timed moves then continue this one drag, and
    // pressing and releasing are not part of a step.
    CPoint press(15, 25);
    knob->onMouseDown(press, VSTGUI::kLButton);
    bool up = true;
    for (auto _ : state) {
        // Moves between y = 5 and y = 15, so the pointer is somewhere new in each iteration.
        // Repeating one position would give the knob nothing to change.
        CPoint where(15, up ? 5 : 15);
        up = ! up;
        knob->onMouseMoved(where, VSTGUI::kLButton);
    }
    CPoint release(15, 15);
    knob->onMouseUp(release, VSTGUI::kLButton);
    state.SetItemsProcessed(state.iterations());
    // The total over all iterations, not a figure per step, so compare it with the iteration count
    // to see how many steps reached the listener.
    state.counters["listenerCalls"] = static_cast<double>(engine.values);
    panel->forget();
    Vudarar::destroyExecutionners(nullptr);
    Vudarar::GuiProperties::skinRoot.clear();
}
BENCHMARK(BM_KnobDragStepToTwoBoundControls)->Unit(benchmark::kMicrosecond);

} // namespace

} // namespace value_controls

// ------------------------------------------------------------------------------------------------
// Cost of one scripted canvas render of 400 × 300 that fills a few shapes and
// box-blurs the image with radius 10, and of a plain repaint that only blits the
// kept image. Pixels per second.
namespace canvas {

namespace {

constexpr int kWidth = 400;
constexpr int kHeight = 300;
constexpr int kParameters = 4;

// Root without engine or listener. The parameter count is fixed and each value is 0, so nothing
// but the canvas takes part in the measurement.
class BenchRoot : public Vudarar::CustomPluginUI {
public:
    BenchRoot() : CustomPluginUI(nullptr, nullptr, nullptr) {}
    std::int32_t getNumParameters() override { return kParameters; }
    float getParameterValue(std::int32_t) override { return 0.0f; }
};

// A script context with the canvas classes, a root as "window" and one canvas "c".
struct CanvasSetup {
    // The draw argument is pasted into the script as the body of c.draw, so it has to be valid
    // statements that address the canvas as c.
    explicit CanvasSetup(const std::string& draw)
    {
        heap = Vudarar::Script::Heap::create();
        duk_context* ctx = heap->context();
        // The classes are registered before the script runs, because its first statement already
        // creates a Canvas.
        Vudarar::registerPanelScriptClasses(ctx);
        Vudarar::CustomEditableVectorBox::registerScriptClass(ctx);
        Vudarar::CustomCanvas::registerScriptClass(ctx);
        root = new BenchRoot();
        root->VSTGUI::CView::setViewSize(VSTGUI::CRect(0, 0, kWidth, kHeight), false);
        root->setDukContext(ctx);
        // The cast lets the script binding see the type CustomPluginUI instead of the local
        // subclass.
        Vudarar::Script::setGlobal(ctx, "window", static_cast<Vudarar::CustomPluginUI*>(root));
        Vudarar::Script::evaluate(ctx, "var c = new Canvas('bench', -1); window.addView(c); c.x = 0; c.y = 0;"
                                       "c.width = " + std::to_string(kWidth) + "; c.height = " + std::to_string(kHeight)
                                           + "; c.draw = function() { " + draw + " };");
        // Finds the canvas by the name 'bench' that the script gave it. front() needs a non-empty
        // list, so this works only after the script has added the canvas to the window.
        canvas = dynamic_cast<Vudarar::CustomCanvas*>(root->getControls("bench").front());
        target = VSTGUI::COffscreenContext::create(nullptr, kWidth, kHeight);
    }
    ~CanvasSetup()
    {
        // The order matters: the root still refers to the script context, and contextDestroyed is
        // given that context, so both come before the heap is freed.
        target->forget();
        root->forget();
        Vudarar::CustomCanvas::contextDestroyed(heap->context());
        heap.reset();
        Vudarar::destroyExecutionners(nullptr);
    }

    std::unique_ptr<Vudarar::Script::Heap> heap;
    BenchRoot* root = nullptr;
    // Borrowed from the root's controls and not released in the destructor.
    Vudarar::CustomCanvas* canvas = nullptr;
    VSTGUI::COffscreenContext* target = nullptr;
};

// The blur comes last, so it works on the finished shapes. The line ends at 400, 300, the canvas
// corner, as literals that repeat kWidth and kHeight.
constexpr const char* kBlurredShapes = "c.setFillColor(255, 128, 0, 255); c.drawRect(40, 40, 120, 80);"
                                       "c.setFillColor(0, 128, 255, 200); c.drawEllipse(180, 60, 160, 160);"
                                       "c.setLineWidth(3); c.drawLine(0, 0, 400, 300); c.blur(10);";

void BM_CanvasRenderWithBlurRadiusTen(benchmark::State& state)
{
    CanvasSetup setup(kBlurredShapes);
    for (auto _ : state) {
        // Asks for a new rendering, so the draw below runs the script again and does not reuse the
        // kept image.
        setup.canvas->refresh();
        setup.canvas->draw(setup.target);
    }
    // One iteration counts 400 * 300 = 120,000 pixels, whatever number of them the shapes cover.
    state.SetItemsProcessed(state.iterations() * kWidth * kHeight);
}
BENCHMARK(BM_CanvasRenderWithBlurRadiusTen)->Unit(benchmark::kMillisecond);

void BM_CanvasRepaintOfTheKeptImage(benchmark::State& state)
{
    CanvasSetup setup(kBlurredShapes);
    // The first draw runs the script and fills the kept image. It is done before the loop so that
    // the timed draws only copy that image.
    setup.canvas->draw(setup.target);
    for (auto _ : state)
        setup.canvas->draw(setup.target);
    state.SetItemsProcessed(state.iterations() * kWidth * kHeight);
}
BENCHMARK(BM_CanvasRepaintOfTheKeptImage)->Unit(benchmark::kMicrosecond);

} // namespace

} // namespace canvas
