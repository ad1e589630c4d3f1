// Strategy containers: what the strategy hears of adds, removals, child resizes
// and the container's own resize, and which placement wins.

#include "tests/support/ScopedUiThread.h"
#include "ui/toolkit/views/CViewContainer.h"
#include "ui/widgets/containers/GridLayoutStrategy.h"
#include "ui/widgets/containers/StrategyContainer.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

namespace Felu::Test {
namespace {

using namespace VSTGUI;
using namespace Vudarar;

// A grid that logs what it is told and can act inside viewAdded and layout.
class RecordingStrategy : public GridLayoutStrategy {
public:
    using GridLayoutStrategy::GridLayoutStrategy;
    // Follows what a strategy container reports by letting the strategy and the container write to
    // one shared log, so the order between their hooks can be compared as a list. Adding a view
    // leads to viewAdded, where the grid places it; the resulting resize comes back through the
    // container as a layout call, followed by layoutChanged. This layout override places nothing
    // itself: it logs, runs the test's callback and returns the preset answer. Tests clear the log
    // after their setup so that only the step under test is compared.
    bool layout(CView* view) override
    {
        log.push_back(view == owner ? "layout owner" : "layout child");
        if (onLayout)
            onLayout(view);
        return answer;
    }
    // Unlike layout, this one does call the grid, so added views really get their cell. The
    // callback runs afterwards, when the view is already placed but the container's add has not
    // finished.
    void viewAdded(CView* view) override
    {
        log.push_back("added");
        GridLayoutStrategy::viewAdded(view);
        if (onAdded)
            onAdded(view);
    }
    // The grid is not told of removals, deletions or clearing; these overrides just log.
    void viewRemoved(CView*) override { log.push_back("removed"); }
    void viewDeleted(CView*) override { log.push_back("deleted"); }
    void clear() override { log.push_back("clear"); }

    std::vector<std::string> log;
    std::function<void(CView*)> onAdded;
    std::function<void(CView*)> onLayout;
    bool answer = true;
};

// Puts the container's own hooks into the strategy's log. The refused hook is the one that runs
// when layout returns false.
class Container : public StrategyContainer<RecordingStrategy, CViewContainer> {
public:
    using StrategyContainer::StrategyContainer;
    void unhandledResize(CView*) override { strategy.log.push_back("refused"); }
    void layoutChanged() override { strategy.log.push_back("changed"); }
};

// The thread scope comes first so that it outlives the container, which the destructor body
// releases.
struct ContainerOnUiThread {
    ScopedUiThread uiThread;
    Container* container = new Container(CRect(0, 0, 200, 100));
    ~ContainerOnUiThread() { container->forget(); }
    std::vector<std::string>& log() { return container->strategy.log; }
};

TEST(StrategyContainer, AddsArePlacedOnceAndNestedAddsAreNot)
{
    ContainerOnUiThread f;
    // A null view is turned down before the strategy hears of it, which is why the log stays
    // empty.
    EXPECT_FALSE(f.container->addView(nullptr));
    EXPECT_TRUE(f.log().empty());
    auto* nested = new CView(CRect(1, 2, 11, 12));
    auto* first = new CView(CRect(0, 0, 10, 10));
    f.container->strategy.onAdded = [&](CView*) {
        f.container->strategy.onAdded = nullptr;
        f.container->addView(nested);
    };
    EXPECT_TRUE(f.container->addView(first));
    // The placement resizes the child, which announces it: one layout, then the add's own hook.
    EXPECT_EQ(f.log(), (std::vector<std::string> { "added", "layout child", "changed", "changed" }));
    // The grid's cells are 100 x 50 here, and the view is centred in the first: (100 - 10) / 2 =
    // 45 and (50 - 10) / 2 = 20.
    EXPECT_EQ(first->getViewSize(), CRect(45, 20, 55, 30));
    EXPECT_EQ(nested->getViewSize(), CRect(1, 2, 11, 12)) << "added inside viewAdded";
    EXPECT_EQ(f.container->getNbViews(), 2u);
    EXPECT_TRUE(f.container->isTypeOf("_containerClass"));
    EXPECT_TRUE(f.container->isTypeOf("CViewContainer"));
}

TEST(StrategyContainer, TheCallersMouseAreaWinsAndAMissingBeforeAddsAtTheEnd)
{
    ContainerOnUiThread f;
    auto* view = new CView(CRect(0, 0, 10, 10));
    // Placement sets the view rectangle, but the caller's mouse rectangle has to survive it, even
    // though it lies outside the placed view.
    EXPECT_TRUE(f.container->addView(view, CRect(1, 1, 5, 5), false));
    EXPECT_EQ(view->getViewSize(), CRect(45, 20, 55, 30));
    EXPECT_EQ(view->getMouseableArea(), CRect(1, 1, 5, 5));
    EXPECT_FALSE(view->getMouseEnabled());

    auto* stranger = new CView(CRect(0, 0, 1, 1));
    auto* second = new CView(CRect(0, 0, 10, 10));
    // The view named as the successor is not in this container, so the add still succeeds and goes
    // to the end, into the second cell at 100 + 45 = 145.
    EXPECT_TRUE(f.container->addView(second, stranger));
    EXPECT_EQ(f.container->getView(1), second);
    EXPECT_EQ(second->getViewSize(), CRect(145, 20, 155, 30));
    auto* third = new CView(CRect(0, 0, 10, 10));
    EXPECT_TRUE(f.container->addView(third, view));
    EXPECT_EQ(f.container->getView(0), third);
    // First in the child order, yet third in the grid: cells are handed out in the order of
    // adding, so this view gets the second row, 50 + 20 = 70.
    EXPECT_EQ(third->getViewSize(), CRect(45, 70, 55, 80));
    // It was never added to a container, so the test still owns it.
    stranger->forget();
}

TEST(StrategyContainer, RemovalsTellDeletedOrRemovedByReferences)
{
    ContainerOnUiThread f;
    auto* kept = new CView(CRect(0, 0, 10, 10));
    auto* held = new CView(CRect(0, 0, 10, 10));
    auto* gone = new CView(CRect(0, 0, 10, 10));
    f.container->addView(kept);
    f.container->addView(held);
    f.container->addView(gone);
    f.log().clear();
    kept->remember();
    f.container->removeView(kept, false);
    held->remember();
    // Three references with this one. The removal releases one and two remain, so the view lives
    // on and is logged as removed; the two forget calls at the end give those back. The view named
    // gone has a single reference, so its removal is logged as deleted.
    held->remember();
    f.container->removeView(held, true);
    f.container->removeView(gone, true);
    EXPECT_EQ(f.log(), (std::vector<std::string> { "removed", "changed", "removed", "changed", "deleted", "changed" }));
    f.log().clear();
    f.container->addView(kept);
    f.log().clear();
    f.container->removeAll();
    // Emptying the container is reported once as a whole, not view by view.
    EXPECT_EQ(f.log(), (std::vector<std::string> { "clear", "changed" }));
    held->forget();
    held->forget();
}

TEST(StrategyContainer, AChildsResizeRunsOneLayoutEvenWhenTheLayoutResizesItAgain)
{
    ContainerOnUiThread f;
    auto* child = new CView(CRect(0, 0, 10, 10));
    f.container->addView(child);
    f.log().clear();
    int grown = 0;
    // Resizes the child again from inside its own layout. The counter makes re-entry visible: one
    // run gives a width of 31, a second would give 32 and more log entries.
    f.container->strategy.onLayout = [&](CView* view) { view->setViewSize(CRect(0, 0, 30 + ++grown, 30)); };
    child->setViewSize(CRect(0, 0, 20, 20));
    EXPECT_EQ(f.log(), (std::vector<std::string> { "layout child", "changed" }));
    EXPECT_EQ(child->getViewSize(), CRect(0, 0, 31, 30));
    // The flag blocks nested layouts and must be on again afterwards, or later resizes would go
    // unnoticed.
    EXPECT_TRUE(f.container->relayoutEnabled);

    f.log().clear();
    f.container->strategy.onLayout = nullptr;
    // A refusal adds a hook between the layout and the change notice; the notice itself still
    // comes.
    f.container->strategy.answer = false;
    child->setViewSize(CRect(0, 0, 5, 5));
    EXPECT_EQ(f.log(), (std::vector<std::string> { "layout child", "refused", "changed" }));

    f.log().clear();
    // With the flag off, a child's resize is neither laid out nor announced.
    f.container->relayoutEnabled = false;
    child->setViewSize(CRect(0, 0, 6, 6));
    EXPECT_TRUE(f.log().empty());
    f.container->relayoutEnabled = true;
    EXPECT_EQ(f.container->notify(child, "other"), kMessageUnknown);

    // The container's own resize asks for a layout of the owner rather than of a child. Just the
    // last entry is compared.
    f.container->setViewSize(CRect(0, 0, 300, 100));
    EXPECT_EQ(f.log().back(), "layout owner");
}

} // namespace
} // namespace Felu::Test
