// Cost of widget layout and drawing: grid placement of many children (per child,
// at two counts), re-solving a chain of constrained views after its first view
// moves, and rendering a bank of sliders into an offscreen image.

#include "tests/support/ScopedUiThread.h"
#include "ui/toolkit/COffscreenContext.h"
#include "ui/toolkit/CViewContainer.h"
#include "ui/widgets/controls/AbstractSlider.h"
#include "ui/widgets/containers/ConstraintLayoutStrategy.h"
#include "ui/widgets/containers/GridLayoutStrategy.h"
#include "ui/widgets/containers/StrategyContainer.h"

#include <benchmark/benchmark.h>

#include <vector>

namespace {

using namespace VSTGUI;
using namespace Vudarar;

// 40 columns by 50 rows give 2000 cells, just enough for the larger of the two child counts. On
// the 800 by 1000 container that is 20 by 20 per cell, so a child of side 10 fits.
constexpr int kGridColumns = 40;
constexpr int kGridRows = 50;
constexpr int kChildSide = 10;
constexpr int kChainLength = 500;
constexpr int kSliderCount = 32;
constexpr int kSliderWidth = 200;
constexpr int kSliderHeight = 20;

void BM_GridPlacement(benchmark::State& state)
{
    Felu::Test::ScopedUiThread uiThread;
    const int children = static_cast<int>(state.range(0));
    for (auto _ : state) {
        state.PauseTiming();
        // Each iteration needs a fresh grid because the children stay in the one they were added
        // to. Making the grid and the views is kept out of the timing.
        auto* grid = new StrategyContainer<GridLayoutStrategy, CViewContainer>(CRect(0, 0, 800, 1000));
        grid->strategy.setGrid(kGridColumns, kGridRows);
        std::vector<CView*> views;
        views.reserve(children);
        for (int i = 0; i < children; ++i)
            views.push_back(new CView(CRect(0, 0, kChildSide, kChildSide)));
        state.ResumeTiming();
        // Only this loop is timed. It covers the container's own work in addView() as well as the
        // placement by the strategy.
        for (CView* view : views)
            grid->addView(view);
        state.PauseTiming();
        // The container took over the views when they were added, so releasing it releases them
        // too.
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
        // The children belong to owner for the whole benchmark, and views merely keeps pointers to
        // them for the timed loop.
        owner->addView(views.back());
    }
    for (auto _ : state) {
        // A new strategy per iteration starts with an empty grid, so each child is placed as if
        // for the first time. Its construction and setGrid() are timed, but they happen once for
        // 500 or 2000 children.
        GridLayoutStrategy grid(owner);
        grid.setGrid(kGridColumns, kGridRows);
        for (CView* view : views)
            grid.viewAdded(view);
        benchmark::DoNotOptimize(views.back()->getViewSize());
    }
    state.SetItemsProcessed(state.iterations() * children);
    // Released only after the loop, since every iteration places the same views again.
    owner->forget();
}
BENCHMARK(BM_GridStrategyPlacement)->Arg(500)->Arg(2000)->Unit(benchmark::kMicrosecond);

void BM_ResolveConstraintChainAfterTheFirstMoves(benchmark::State& state)
{
    Felu::Test::ScopedUiThread uiThread;
    auto* container = new StrategyContainer<ConstraintLayoutStrategy, CViewContainer>(CRect(0, 0, 20000, 100));
    // Chaining and gaps are set before the first view is added, so that they apply to every view
    // of the chain.
    container->strategy.setChainEnabled(true);
    // With a gap of 2, views of width 10 start 12 apart, so 500 of them end at 499 x 12 + 10 =
    // 5998, well inside the width of 20,000.
    container->strategy.setGaps(2, 0);
    std::vector<CView*> views;
    for (int i = 0; i < kChainLength; ++i) {
        views.push_back(new CView(CRect(0, 0, kChildSide, kChildSide)));
        container->addView(views.back());
    }
    double left = 0;
    for (auto _ : state) {
        // Alternates between 1 and 0 so that every iteration really moves the first view. Setting
        // the same rectangle again might leave nothing to solve.
        left = left == 0 ? 1 : 0;
        // Only the position changes. The width stays at 10, so the views behind have to shift but
        // not resize.
        views.front()->setViewSize(CRect(left, 0, left + kChildSide, kChildSide));
        benchmark::DoNotOptimize(views.back()->getViewSize());
    }
    state.SetItemsProcessed(state.iterations() * kChainLength);
    container->forget();
}
BENCHMARK(BM_ResolveConstraintChainAfterTheFirstMoves)->Unit(benchmark::kMicrosecond);

// Slider with fixed looks that answers the property queries of AbstractSlider from its own
// members. The pointers it returns are valid only as long as the slider lives.
class BenchSlider : public AbstractSlider {
public:
    // In the initialiser the first global is the member and the second the parameter. The member
    // is a copy, so later changes to the caller's object do not reach the slider.
    BenchSlider(const CRect& size, const IGlobalProperties& global) : AbstractSlider(size, nullptr, 0, 0), global(global)
    {
        look.borderColor = CColor(40, 40, 40, 255);
        look.backgroundColor = CColor(20, 20, 20, 255);
        look.fillColor = CColor(200, 120, 0, 255);
        look.handleBorderColor = CColor(0, 0, 0, 255);
    }
    // The requested name is ignored, so each lookup gets the same look.
    const IProperties* getProperties(const std::string&) override { return &look; }
    const IGlobalProperties* getGlobalProperties() override { return &global; }
    CColor getFillColor() override { return look.fillColor; }
    CBitmap* getFillBitmap() override { return nullptr; }

    IGlobalProperties global;
    IProperties look;
};

void BM_RenderSliders(benchmark::State& state)
{
    Felu::Test::ScopedUiThread uiThread;
    // Filled in completely before the sliders are made, since each one copies it in its
    // constructor.
    AbstractSlider::IGlobalProperties global;
    global.handleRange = CRect(0, 0, kSliderWidth, kSliderHeight);
    global.handleSize = CPoint(12, kSliderHeight);
    global.stripWidth = 4;
    std::vector<BenchSlider*> sliders;
    for (int i = 0; i < kSliderCount; ++i) {
        // The sliders are stacked in rows of 20. Slider 3 covers y from 60 to 80, and all 32 fill
        // the 200 by 640 image.
        sliders.push_back(new BenchSlider(CRect(0, i * kSliderHeight, kSliderWidth, (i + 1) * kSliderHeight), global));
        // The values rise from 0 to 31/32 = 0.96875, so the sliders are drawn at different
        // positions.
        sliders.back()->setValue(static_cast<float>(i) / kSliderCount);
    }
    COffscreenContext* context = COffscreenContext::create(nullptr, kSliderWidth, kSliderCount * kSliderHeight);
    for (auto _ : state) {
        // Drawing on the context has to stay between beginDraw() and endDraw(). Both are timed
        // once per iteration, shared by 32 sliders.
        context->beginDraw();
        for (BenchSlider* slider : sliders)
            slider->draw(context);
        context->endDraw();
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * kSliderCount);
    // The sliders were never added to a container, so each has to be released here one by one, as
    // does the context.
    context->forget();
    for (BenchSlider* slider : sliders)
        slider->forget();
}
BENCHMARK(BM_RenderSliders)->Unit(benchmark::kMicrosecond);

} // namespace
