// Cost of the editor toolkit's software drawing: pixels, a full frame, a scroll view, a long menu.
// Run: build/bench/toolkit_bench (add --benchmark_filter=<regex> for some cases)

#include "bench/FrameRedraw.h"
#include "framework/platform/PlatformUtilities.h"
#include "ui/toolkit/drawing/CBitmap.h"
#include "ui/toolkit/frame/CFrame.h"
#include "ui/toolkit/drawing/COffscreenContext.h"
#include "ui/toolkit/views/COptionMenu.h"
#include "ui/toolkit/views/CScrollView.h"

#include <benchmark/benchmark.h>

#include <cstdint>
#include <string>
#include <vector>

// Cost of the editor toolkit's software drawing: single-pixel writes into an
// offscreen image, one full render of a frame holding many views, a long scroll
// view scrolled by one row and redrawn, and building a long menu.

namespace {

using namespace VSTGUI;

constexpr int kPointImageWidth = 400;
constexpr int kPointImageHeight = 200;
constexpr int kFrameWidth = 800;
constexpr int kFrameHeight = 600;
// Two kinds give 200 views, which at 20 per row take 10 rows, or 400 of the 600 pixels of height.
// The rest of the frame shows only its background.
constexpr int kViewsPerKind = 100;
constexpr int kViewSide = 40;
constexpr int kGridColumns = kFrameWidth / kViewSide;
constexpr int kScrollRows = 10000;
constexpr int kRowHeight = 20;
constexpr int kScrollWidth = 300;
constexpr int kScrollHeight = 500;
constexpr int kMenuEntries = 1000;

// Cheapest useful view: one filled rectangle, so the timings mostly reflect the toolkit's
// traversal and fill cost.
class SolidView : public CView {
public:
    SolidView(const CRect& size, const CColor& color) : CView(size), color(color) {}
    void draw(CDrawContext* context) override
    {
        context->setFillColor(color);
        context->drawRect(getViewSize(), kDrawFilled);
        // The override does not call the base draw, so it resets the dirty flag itself.
        setDirty(false);
    }

private:
    CColor color;
};

void BM_OffscreenDrawPointEveryPixel(benchmark::State& state)
{
    COffscreenContext* context = COffscreenContext::create(nullptr, kPointImageWidth, kPointImageHeight);
    for (auto _ : state) {
        context->beginDraw();
        // The colour changes with each pixel along a row, so no two neighbours share a fill. The
        // cast wraps x at 256: x = 300 gives red 44.
        for (int y = 0; y < kPointImageHeight; ++y)
            for (int x = 0; x < kPointImageWidth; ++x)
                context->drawPoint(CPoint(x, y), CColor(static_cast<std::uint8_t>(x), static_cast<std::uint8_t>(y), 128));
        context->endDraw();
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * kPointImageWidth * kPointImageHeight);
    context->forget();
}
BENCHMARK(BM_OffscreenDrawPointEveryPixel)->Unit(benchmark::kMicrosecond);

void BM_RenderFrameWithSolidAndBitmapViews(benchmark::State& state)
{
    Vudarar::recordUiThread();
    auto* frame = new CFrame(CRect(0, 0, kFrameWidth, kFrameHeight), nullptr);
    frame->setBackgroundColor(CColor(30, 30, 30));
    auto* bitmap = new CBitmap(kViewSide, kViewSide);
    // The alpha byte is 0x80, so the image is about half transparent, unlike the solid views.
    bitmap->getPlatformBitmap().clear(bitmap->getPlatformBitmap().getBounds(), juce::Colour(0x80ff8000));
    for (int i = 0; i < 2 * kViewsPerKind; ++i) {
        // The second point is a size, not a corner. View 45 sits at x = 200, y = 80 and is 40 by
        // 40. Because the column count is even, the two kinds form alternating vertical stripes.
        const CRect cell(CPoint((i % kGridColumns) * kViewSide, (i / kGridColumns) * kViewSide),
                         CPoint(kViewSide, kViewSide));
        if (i % 2 == 0) {
            frame->addView(new SolidView(cell, CColor(static_cast<std::uint8_t>(i), 90, 160)));
        } else {
            auto* view = new CView(cell);
            view->setBackground(bitmap);
            frame->addView(view);
        }
    }
    // Drops only the creator's reference; the views that use the bitmap as background keep it
    // alive until the frame releases them.
    bitmap->forget();
    COffscreenContext* context = COffscreenContext::create(frame, kFrameWidth, kFrameHeight);
    for (auto _ : state) {
        redrawFrame(*frame, *context);
    }
    state.SetItemsProcessed(state.iterations());
    context->forget();
    frame->forget();
    Vudarar::forgetUiThread();
}
BENCHMARK(BM_RenderFrameWithSolidAndBitmapViews)->Unit(benchmark::kMicrosecond);

void BM_ScrollLongListByOneRowAndRedraw(benchmark::State& state)
{
    Vudarar::recordUiThread();
    auto* frame = new CFrame(CRect(0, 0, kScrollWidth, kScrollHeight), nullptr);
    auto* view = new CScrollView(CRect(0, 0, kScrollWidth, kScrollHeight),
                                 CRect(0, 0, kScrollWidth, kScrollRows * kRowHeight),
                                 CScrollView::kVerticalScrollbar | CScrollView::kDontDrawFrame);
    // Rows are stacked without gaps, row 3 covering y from 60 to 80. The colour cast wraps, so the
    // shades repeat every 256 rows while adjacent rows still differ.
    for (int i = 0; i < kScrollRows; ++i)
        view->addView(new SolidView(CRect(0, i * kRowHeight, kScrollWidth, (i + 1) * kRowHeight),
                                    CColor(static_cast<std::uint8_t>(i), 90, 160)));
    frame->addView(view);
    CScrollbar* bar = view->getVerticalScrollbar();
    // The scrollbar value runs from 0 to 1 over the hidden height, 200,000 - 500 = 199,500 pixels,
    // so one row is 20 / 199,500, about 0.0001. Dividing by the full content height would move
    // slightly less than a row.
    const float oneRow = static_cast<float>(kRowHeight) / static_cast<float>(kScrollRows * kRowHeight - kScrollHeight);
    COffscreenContext* context = COffscreenContext::create(frame, kScrollWidth, kScrollHeight);
    int step = 0;
    for (auto _ : state) {
        // Starts at the top and moves down one row per iteration. After row 4,999, about halfway
        // down, it wraps to 0, so one iteration in 5,000 is a long jump instead of a single-row
        // step.
        bar->setValue(static_cast<float>(step++ % (kScrollRows / 2)) * oneRow);
        // Notifies the scroll view of the value just set, which must happen before the redraw for
        // the rows to have moved.
        bar->valueChanged();
        redrawFrame(*frame, *context);
    }
    state.SetItemsProcessed(state.iterations());
    context->forget();
    frame->forget();
    Vudarar::forgetUiThread();
}
BENCHMARK(BM_ScrollLongListByOneRowAndRedraw)->Unit(benchmark::kMicrosecond);

void BM_BuildLongMenu(benchmark::State& state)
{
    // Titles are formatted before the loop, so the timing excludes building these strings.
    std::vector<std::string> titles;
    for (int i = 0; i < kMenuEntries; ++i)
        titles.push_back("Preset " + std::to_string(i));
    for (auto _ : state) {
        // Each iteration builds a new menu and releases it, so destruction is part of the measured
        // cost, which is then reported per entry.
        auto* menu = new COptionMenu();
        for (const auto& title : titles)
            menu->addEntry(title);
        benchmark::DoNotOptimize(menu->getNbEntries());
        menu->forget();
    }
    state.SetItemsProcessed(state.iterations() * kMenuEntries);
}
BENCHMARK(BM_BuildLongMenu)->Unit(benchmark::kMicrosecond);

} // namespace
