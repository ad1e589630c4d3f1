// Cost of the widget bases on the UI thread: drawing knobs and text boxes, layout, box lists and curve views.
// Run: build/bench/widgets_bench (add --benchmark_filter=<regex> for some cases)

#include "bench/FrameRedraw.h"
#include "framework/threading/Executionner.h"
#include "framework/ui/RingSampleProvider.h"
#include "tests/support/ScopedUiThread.h"
#include "tests/support/TempDir.h"
#include "tests/ui/widgets/lists/ListFixtures.h"
#include "ui/skin/GuiProperties.h"
#include "ui/toolkit/frame/CFrame.h"
#include "ui/toolkit/drawing/COffscreenContext.h"
#include "ui/toolkit/views/CViewContainer.h"
#include "ui/widgets/controls/AbstractSlider.h"
#include "ui/widgets/containers/ConstraintLayoutStrategy.h"
#include "ui/widgets/curves/CurveDisplayerWithActiveArea.h"
#include "ui/widgets/containers/GridLayoutStrategy.h"
#include "ui/widgets/curves/SampleDisplayer.h"
#include "ui/widgets/containers/StrategyContainer.h"
#include "ui/widgets/text/TextVectorBox.h"
#include "ui/widgets/controls/VectorKnob.h"

#include <benchmark/benchmark.h>

#include <string>
#include <vector>

// ------------------------------------------------------------------------------------------------
// Cost of drawing a panel of widgets with the software renderer: 64 vector
// knobs (disc, value arc, second arc with handles, mark) and 64 text boxes
// into a 1000 × 600 image, per frame.
namespace widget_drawing {

namespace {

using namespace VSTGUI;

// 64 widgets of each kind in 16 columns make 4 rows. The last row ends at 4 × (70 + 16) = 344 and
// the last column at 16 × 60 = 960, so all of them lie inside the 1000 × 600 frame.
constexpr int kFrameWidth = 1000;
constexpr int kFrameHeight = 600;
constexpr int kWidgetsPerKind = 64;
constexpr int kColumns = 16;
constexpr int kKnobSide = 50;
constexpr int kCellWidth = 60;
constexpr int kCellHeight = 70;
constexpr int kBoxHeight = 16;

// The widget templates take the address of these strings, so they need static storage. Their text
// has to match the key prefixes in kSkin, or the widgets would not find their looks.
const std::string kKnobClass = "BenchKnob";
const std::string kBoxClass = "BenchBox";
using BenchKnob = Vudarar::VectorKnob<&kKnobClass>;
using BenchBox = Vudarar::TextVectorBox<&kBoxClass>;

const char* const kSkin = "BenchKnob.size = 50x50\n"
                          "BenchKnob.discBackgroundColor = #303030\n"
                          "BenchKnob.discFrameColor = #A0A0A0\n"
                          "BenchKnob.discLineWidth = 1\n"
                          "BenchKnob.discInsetX = 6\n"
                          "BenchKnob.discInsetY = 6\n"
                          "BenchKnob.arcColor = #40C0FF\n"
                          "BenchKnob.arcLineWidth = 3\n"
                          "BenchKnob.arcInsetX = 2\n"
                          "BenchKnob.arcInsetY = 2\n"
                          "BenchKnob.secondaryArcColor = #FF8040\n"
                          "BenchKnob.secondaryArcLineWidth = 2\n"
                          "BenchKnob.secondaryArcInsetX = 4\n"
                          "BenchKnob.secondaryArcInsetY = 4\n"
                          "BenchKnob.secondaryArcHandleStartLength = 4\n"
                          "BenchKnob.secondaryArcHandleEndLength = 4\n"
                          "BenchKnob.secondaryArcHandleStartColor = #FFFFFF\n"
                          "BenchKnob.secondaryArcHandleEndColor = #FFFFFF\n"
                          "BenchKnob.markColor = #FFFFFF\n"
                          "BenchKnob.markWidth = 2\n"
                          "BenchKnob.markLength = 18\n"
                          "BenchKnob.markLengthCoeff = 0.5\n"
                          "BenchBox.backgroundColor = #202020\n"
                          "BenchBox.borderColor = #808080\n"
                          "BenchBox.foregroundColor = #E0E0E0\n"
                          "BenchBox.radius = 3\n"
                          "BenchBox.font = arial-10\n";

void BM_DrawKnobsAndTextBoxes(benchmark::State& state)
{
    Felu::Test::ScopedUiThread uiThread;
    Felu::Test::TempDir root;
    root.write("bench.properties", kSkin);
    Vudarar::GuiProperties::setSkinRoot(root.str());

    auto* frame = new CFrame(CRect(0, 0, kFrameWidth, kFrameHeight), nullptr);
    frame->setBackgroundColor(CColor(20, 20, 20));
    for (int i = 0; i < kWidgetsPerKind; ++i) {
        // Column from the remainder, row from the integer division: widget 17 is in column 1, row
        // 1, so x = 60 and y = 86.
        const double x = (i % kColumns) * kCellWidth;
        const double y = (i / kColumns) * (kCellHeight + kBoxHeight);
        auto* knob = new BenchKnob(nullptr, i);
        knob->setViewSize(CRect(x, y, x + kKnobSide, y + kKnobSide));
        knob->setKnobMode(i % 3);
        knob->setValue(static_cast<float>(i) / kWidgetsPerKind);
        knob->setSecondaryArcStart(0.2f);
        knob->setSecondaryArcEnd(0.7f);
        frame->addView(knob);
        // The box starts 2 pixels below its knob and is 58 wide, which leaves 2 pixels before the
        // next cell. It ends 68 pixels below the row's top, short of the 86-pixel row step, so
        // boxes and knobs do not overlap.
        auto* box = new BenchBox(CRect(x, y + kKnobSide + 2, x + kKnobSide + 8, y + kKnobSide + 2 + kBoxHeight),
                                 nullptr, i);
        box->setText("Knob " + std::to_string(i));
        frame->addView(box);
    }
    COffscreenContext* context = COffscreenContext::create(frame, kFrameWidth, kFrameHeight);
    for (auto _ : state) {
        redrawFrame(*frame, *context);
    }
    state.SetItemsProcessed(state.iterations());
    context->forget();
    // Releasing the frame also releases the knobs and boxes added to it. It goes before
    // destroyExecutionners, and the skin root is cleared last because the directory it names ends
    // with this function.
    frame->forget();
    Vudarar::destroyExecutionners(nullptr);
    Vudarar::GuiProperties::skinRoot.clear();
}
BENCHMARK(BM_DrawKnobsAndTextBoxes)->Unit(benchmark::kMicrosecond);

} // namespace

} // namespace widget_drawing

// ------------------------------------------------------------------------------------------------
// Cost of widget layout and drawing: grid placement of many children (per child,
// at two counts), re-solving a chain of constrained views after its first view
// moves, and rendering a bank of sliders into an offscreen image.
namespace widget_layout {

namespace {

using namespace VSTGUI;
using namespace Vudarar;

// 40 × 50 gives 2000 cells, exactly enough for the larger of the two child counts.
constexpr int kGridColumns = 40;
constexpr int kGridRows = 50;
constexpr int kChildSide = 10;
constexpr int kChainLength = 500;
constexpr int kSliderCount = 32;
constexpr int kSliderWidth = 200;
constexpr int kSliderHeight = 20;

// Times adding children to a container that places them as they arrive. Each iteration needs a
// new, empty container, so building the grid and the views and releasing them happen with the
// timer paused.
void BM_GridPlacement(benchmark::State& state)
{
    Felu::Test::ScopedUiThread uiThread;
    const int children = static_cast<int>(state.range(0));
    for (auto _ : state) {
        state.PauseTiming();
        auto* grid = new StrategyContainer<GridLayoutStrategy, CViewContainer>(CRect(0, 0, 800, 1000));
        grid->strategy.setGrid(kGridColumns, kGridRows);
        std::vector<CView*> views;
        views.reserve(children);
        for (int i = 0; i < children; ++i)
            views.push_back(new CView(CRect(0, 0, kChildSide, kChildSide)));
        state.ResumeTiming();
        for (CView* view : views)
            grid->addView(view);
        state.PauseTiming();
        // The container owns the added views, so this releases them too; the pointers in views are
        // not used again.
        grid->forget();
        state.ResumeTiming();
    }
    state.SetItemsProcessed(state.iterations() * children);
}
BENCHMARK(BM_GridPlacement)->Arg(500)->Arg(2000)->Unit(benchmark::kMicrosecond);

// The strategy's own share: children already in the container, placed one by one.
void BM_GridStrategyPlacement(benchmark::State& state)
{
    Felu::Test::ScopedUiThread uiThread;
    const int children = static_cast<int>(state.range(0));
    auto* owner = new CViewContainer(CRect(0, 0, 800, 1000));
    std::vector<CView*> views;
    for (int i = 0; i < children; ++i) {
        views.push_back(new CView(CRect(0, 0, kChildSide, kChildSide)));
        owner->addView(views.back());
    }
    for (auto _ : state) {
        // A new strategy each time starts with no children placed, while the owner keeps its
        // views. viewAdded is called by hand, so the cost of addView in the container is left out;
        // constructing the strategy and setting its grid are timed.
        GridLayoutStrategy grid(owner);
        grid.setGrid(kGridColumns, kGridRows);
        for (CView* view : views)
            grid.viewAdded(view);
        benchmark::DoNotOptimize(views.back()->getViewSize());
    }
    state.SetItemsProcessed(state.iterations() * children);
    owner->forget();
}
BENCHMARK(BM_GridStrategyPlacement)->Arg(500)->Arg(2000)->Unit(benchmark::kMicrosecond);

void BM_ResolveConstraintChainAfterTheFirstMoves(benchmark::State& state)
{
    Felu::Test::ScopedUiThread uiThread;
    auto* container = new StrategyContainer<ConstraintLayoutStrategy, CViewContainer>(CRect(0, 0, 20000, 100));
    container->strategy.setChainEnabled(true);
    // 500 views of 10 pixels with gaps of 2 take 500 × 10 + 499 × 2 = 5998 pixels, well inside the
    // 20000-pixel container.
    container->strategy.setGaps(2, 0);
    std::vector<CView*> views;
    for (int i = 0; i < kChainLength; ++i) {
        views.push_back(new CView(CRect(0, 0, kChildSide, kChildSide)));
        container->addView(views.back());
    }
    double left = 0;
    for (auto _ : state) {
        // Alternates 1, 0, 1, 0, so each setViewSize really changes the first view's position;
        // repeating one position could leave nothing to solve again.
        left = left == 0 ? 1 : 0;
        views.front()->setViewSize(CRect(left, 0, left + kChildSide, kChildSide));
        benchmark::DoNotOptimize(views.back()->getViewSize());
    }
    state.SetItemsProcessed(state.iterations() * kChainLength);
    container->forget();
}
BENCHMARK(BM_ResolveConstraintChainAfterTheFirstMoves)->Unit(benchmark::kMicrosecond);

// A slider with a fixed look and no skin. The property getters hand out pointers to its own
// members, so these stay valid only as long as the slider lives, and the name passed to
// getProperties makes no difference.
class BenchSlider : public AbstractSlider {
public:
    // The initialiser global(global) copies the parameter into the member, so each slider has its
    // own copy. The base constructor runs before look exists, so the colours are set in the body.
    BenchSlider(const CRect& size, const IGlobalProperties& global) : AbstractSlider(size, nullptr, 0, 0), global(global)
    {
        look.borderColor = CColor(40, 40, 40, 255);
        look.backgroundColor = CColor(20, 20, 20, 255);
        look.fillColor = CColor(200, 120, 0, 255);
        look.handleBorderColor = CColor(0, 0, 0, 255);
    }
    const IProperties* getProperties(const std::string&) override { return &look; }
    const IGlobalProperties* getGlobalProperties() override { return &global; }
    CColor getFillColor() override { return look.fillColor; }
    CBitmap* getFillBitmap() override { return nullptr; }

    IGlobalProperties global;
    IProperties look;
};

// Draws the sliders straight into the image without a frame, so no view hierarchy or dirty-region
// work is counted.
void BM_RenderSliders(benchmark::State& state)
{
    Felu::Test::ScopedUiThread uiThread;
    AbstractSlider::IGlobalProperties global;
    global.handleRange = CRect(0, 0, kSliderWidth, kSliderHeight);
    global.handleSize = CPoint(12, kSliderHeight);
    global.stripWidth = 4;
    std::vector<BenchSlider*> sliders;
    for (int i = 0; i < kSliderCount; ++i) {
        // Slider i covers y from 20i to 20i + 20, so the 32 sliders fill the 200 × 640 image
        // without overlap.
        sliders.push_back(new BenchSlider(CRect(0, i * kSliderHeight, kSliderWidth, (i + 1) * kSliderHeight), global));
        sliders.back()->setValue(static_cast<float>(i) / kSliderCount);
    }
    COffscreenContext* context = COffscreenContext::create(nullptr, kSliderWidth, kSliderCount * kSliderHeight);
    for (auto _ : state) {
        context->beginDraw();
        for (BenchSlider* slider : sliders)
            slider->draw(context);
        context->endDraw();
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * kSliderCount);
    context->forget();
    // The sliders were never added to a container, so each has to be released here.
    for (BenchSlider* slider : sliders)
        slider->forget();
}
BENCHMARK(BM_RenderSliders)->Unit(benchmark::kMicrosecond);

} // namespace

} // namespace widget_layout

// ------------------------------------------------------------------------------------------------
// Cost of the box lists: the redraw check of a long one-column list scrolled to
// its middle, marking every box of it dirty once, and reloading it from an empty
// source to a long one (every box made and placed).
namespace list_views {

namespace {

using namespace VSTGUI;
using Felu::Test::CountedListSource;
using Felu::Test::TestList;

constexpr int kBoxes = 10000;
const CRect kListSize(0, 0, 100, 300);

// A frame holding one attached list over `source`.
struct ListInFrame {
    // The list is given the address of source, so the source must be declared before the rig and
    // outlive it.
    explicit ListInFrame(CountedListSource& source)
    {
        frame = new CFrame(CRect(0, 0, 200, 400), nullptr);
        list = new TestList(kListSize, 1, &source);
        frame->addView(list);
    }
    // The frame owns the list, so one forget releases both. The destructor body runs before
    // uiThread is destroyed, so the views go while the thread scope is still in place.
    ~ListInFrame() { frame->forget(); }
    Felu::Test::ScopedUiThread uiThread;
    CFrame* frame = nullptr;
    TestList* list = nullptr;
};

void BM_ListIsDirtyScrolledToTheMiddle(benchmark::State& state)
{
    CountedListSource source(kBoxes);
    ListInFrame rig(source);
    rig.list->setBoxesDirty(false);
    rig.list->scrollToIndex(kBoxes / 2, 0);
    // Cleared after the scroll, since scrolling may itself mark the list, and a marked list could
    // answer without looking at its boxes.
    rig.list->setDirty(false);
    for (auto _ : state)
        benchmark::DoNotOptimize(rig.list->isDirty());
}
BENCHMARK(BM_ListIsDirtyScrolledToTheMiddle);

void BM_ListRefreshBoxes(benchmark::State& state)
{
    CountedListSource source(kBoxes);
    ListInFrame rig(source);
    for (auto _ : state)
        rig.list->refreshBoxes();
    state.SetItemsProcessed(state.iterations() * kBoxes);
}
BENCHMARK(BM_ListRefreshBoxes)->Unit(benchmark::kMicrosecond);

void BM_ListReloadFromEmptyToTenThousand(benchmark::State& state)
{
    CountedListSource source(0);
    ListInFrame rig(source);
    for (auto _ : state) {
        // The list follows its source, so the rig is never called directly: this call is what
        // makes the list build and place its boxes.
        source.setItems(kBoxes);
        state.PauseTiming();
        // Emptying is left out of the timing but has to happen, so that each round again starts
        // from a list without boxes.
        source.setItems(0);
        state.ResumeTiming();
    }
    state.SetItemsProcessed(state.iterations() * kBoxes);
}
BENCHMARK(BM_ListReloadFromEmptyToTenThousand)->Unit(benchmark::kMillisecond);

} // namespace

} // namespace list_views

// ------------------------------------------------------------------------------------------------
// Cost of rebuilding a 400 × 200 curve view's cached image with a plain fill and
// with a randomised gradient fill, and of repainting it from the cached image
// with a play head and an active area.
namespace curve_views {

namespace {

using Vudarar::GuiProperties;

// Also the number of samples in the providers, one for each pixel column, and the size given to
// the skin in withCurve; change them together.
constexpr int kWidth = 400;
constexpr int kHeight = 200;

// A curve at one value everywhere.
class ConstantProvider : public Vudarar::SampleProvider {
public:
    explicit ConstantProvider(float value) : value(value) {}
    std::size_t getNumSamples() const override { return kWidth; }
    float getSample(std::size_t) const override { return value; }

private:
    float value;
};

// A curve under an area, with a play head in the middle.
class BenchCurve
    : public Vudarar::CurveDisplayerWithActiveArea<Vudarar::SampleDisplayer<&Vudarar::CustomClassName>> {
public:
    bool hasPlayHead() override { return true; }
    float getPlayHeadPosition() override { return 0.5f; }
};

// A curve view on a fresh skin with the given extra lines, drawn into `context` by `run`.
template <typename Run>
void withCurve(benchmark::State& state, const std::string& lines, Vudarar::SampleProvider& provider, Run run)
{
    Felu::Test::TempDir root;
    root.write("curve.properties", "CustomClass.size = 400x200\nCustomClass.curveColor = #FFFFFF\n"
                                   "CustomClass.playHeadColor = #00FF00\n" +
                                       lines);
    // The skin has to be in place before the curve is built. The extra lines come last in the
    // file, after the settings shared by the cases.
    GuiProperties::setSkinRoot(root.str());
    {
        auto* curve = new BenchCurve;
        // Only a pointer is stored; the provider is a local of the calling benchmark and so
        // outlives the curve.
        curve->provider = &provider;
        // Alpha 64 of 255 is about a quarter, so the area has to be blended over the curve rather
        // than just copied.
        curve->activeAreaColor = VSTGUI::CColor(0, 0, 255, 64);
        curve->activeAreaStart = 0.25f;
        curve->activeAreaEnd = 0.5f;
        VSTGUI::COffscreenContext* context = VSTGUI::COffscreenContext::create(nullptr, kWidth, kHeight);
        run(state, *curve, *context);
        context->forget();
        curve->forget();
    }
    Vudarar::destroyExecutionners(nullptr);
    // The temporary directory ends with this function, so the root must not keep naming it for the
    // next case.
    GuiProperties::skinRoot.clear();
}

void rebuildEachTime(benchmark::State& state, BenchCurve& curve, VSTGUI::COffscreenContext& context)
{
    for (auto _ : state) {
        // Without this, every draw after the first would reuse the cached image and the loop would
        // time a repaint. The time taken covers both building the image and painting it.
        curve.dropCachedImage();
        curve.draw(&context);
    }
}

void BM_RebuildPlainFill(benchmark::State& state)
{
    Vudarar::RingSampleProvider ring(kWidth);
    withCurve(state, "CustomClass.fillColor = #804020\n", ring, rebuildEachTime);
}
BENCHMARK(BM_RebuildPlainFill)->Unit(benchmark::kMicrosecond);

// Full-height columns: 400 × 199 = 79,600 gradient pixels per rebuild.
void BM_RebuildRandomisedGradient(benchmark::State& state)
{
    ConstantProvider full(1.0f);
    withCurve(state,
              "CustomClass.fillColor = #804020\nCustomClass.fillColorGradientEnd = #20A0FF\n"
              "CustomClass.fillWithGradient = true\nCustomClass.gradientRandomization = 0.5\n"
              "CustomClass.minY = 0\n",
              full, rebuildEachTime);
}
BENCHMARK(BM_RebuildRandomisedGradient)->Unit(benchmark::kMicrosecond);

void BM_RepaintFromCachedImage(benchmark::State& state)
{
    Vudarar::RingSampleProvider ring(kWidth);
    withCurve(state, "CustomClass.fillColor = #804020\n", ring,
              [](benchmark::State& s, BenchCurve& curve, VSTGUI::COffscreenContext& context) {
                  // Builds the cached image before timing starts. The skin lines are the same as
                  // for the plain rebuild, so the gap between the two results is the cost of
                  // making the image.
                  curve.draw(&context);
                  for (auto _ : s)
                      curve.draw(&context);
              });
}
BENCHMARK(BM_RepaintFromCachedImage)->Unit(benchmark::kMicrosecond);

} // namespace

} // namespace curve_views
