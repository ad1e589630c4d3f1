// Cost of the box lists: the redraw check of a long one-column list scrolled to
// its middle, marking every box of it dirty once, and reloading it from an empty
// source to a long one (every box made and placed).

#include "tests/support/ScopedUiThread.h"
#include "tests/ui/widgets/lists/ListFixtures.h"
#include "ui/toolkit/CFrame.h"

#include <benchmark/benchmark.h>

namespace {

using namespace VSTGUI;
using Felu::Test::CountedListSource;
using Felu::Test::TestList;

constexpr int kBoxes = 10000;
const CRect kListSize(0, 0, 100, 300);

// A frame holding one attached list over `source`.
struct ListInFrame {
    explicit ListInFrame(CountedListSource& source)
    {
        frame = new CFrame(CRect(0, 0, 200, 400), nullptr);
        list = new TestList(kListSize, 1, &source);
        frame->addView(list);
    }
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
        source.setItems(kBoxes);
        state.PauseTiming();
        source.setItems(0);
        state.ResumeTiming();
    }
    state.SetItemsProcessed(state.iterations() * kBoxes);
}
BENCHMARK(BM_ListReloadFromEmptyToTenThousand)->Unit(benchmark::kMillisecond);

} // namespace
