// Layout strategies: grid cells, cursor and placement; table cells growing and
// flowing, read from the skin; constraint kinds, chaining, cycles, removed and
// deleted anchors.

#include "tests/support/ScopedUiThread.h"
#include "tests/support/ui/SkinFixtures.h"
#include "ui/toolkit/views/CViewContainer.h"
#include "ui/widgets/containers/ConstraintLayoutStrategy.h"
#include "ui/widgets/containers/GridLayoutStrategy.h"
#include "ui/widgets/containers/StrategyContainer.h"
#include "ui/widgets/containers/TableLayoutStrategy.h"

#include <gtest/gtest.h>

#include <map>
#include <utility>
#include <vector>

namespace Felu::Test {
namespace {

using namespace VSTGUI;
using namespace Vudarar;

using GridContainer = StrategyContainer<GridLayoutStrategy, CViewContainer>;
using TableContainer = StrategyContainer<TableLayoutStrategy, CViewContainer>;

// A container owning its views: released with it.
struct Owner {
    CViewContainer* container;
    explicit Owner(const CRect& size) : container(new CViewContainer(size)) {}
    ~Owner() { container->forget(); }
    CView* add(const CRect& rect)
    {
        auto* view = new CView(rect);
        container->addView(view);
        return view;
    }
};

TEST(GridLayout, ChildrenFillRowsAndContinueBelowTheConfiguredRows)
{
    ScopedUiThread uiThread;
    auto* grid = new GridContainer(CRect(0, 0, 200, 100));
    const CRect expected[] = { { 45, 20, 55, 30 }, { 145, 20, 155, 30 }, { 45, 70, 55, 80 }, { 145, 70, 155, 80 },
                               { 45, 120, 55, 130 } };
    std::vector<CView*> views;
    for (int i = 0; i < 5; ++i) {
        views.push_back(new CView(CRect(0, 0, 10, 10)));
        grid->addView(views.back());
    }
    for (int i = 0; i < 5; ++i) {
        EXPECT_EQ(views[i]->getViewSize(), expected[i]) << i;
        EXPECT_EQ(views[i]->getMouseableArea(), expected[i]) << i;
    }
    grid->removeView(views[4]);
    grid->removeView(views[3]);
    EXPECT_EQ(grid->strategy.column, 1) << "removals do not move the cursor";
    EXPECT_EQ(grid->strategy.row, 2);
    grid->forget();
}

TEST(GridLayout, CellSizesComeFromTheOwnerCountsAndSpacing)
{
    ScopedUiThread uiThread;
    Owner owner(CRect(0, 0, 200, 100));
    GridLayoutStrategy grid(owner.container);
    EXPECT_EQ(grid.cellWidth, 100);
    EXPECT_EQ(grid.cellHeight, 50);
    grid.setPosition(1, 1);
    grid.setSpacing(10, 0);
    grid.setGrid(3, 1);
    EXPECT_EQ(grid.cellWidth, 60);
    EXPECT_EQ(grid.cellHeight, 100);
    EXPECT_EQ(std::make_pair(grid.column, grid.row), std::make_pair(0, 0));
    for (const auto& counts : { std::make_pair(0, 2), std::make_pair(2, 0), std::make_pair(-1, 3) }) {
        grid.setPosition(1, 0);
        grid.setGrid(counts.first, counts.second);
        EXPECT_EQ(grid.columns, 3) << counts.first << "x" << counts.second;
        EXPECT_EQ(grid.rows, 1);
        EXPECT_EQ(grid.cellWidth, 60);
        EXPECT_EQ(grid.column, 1);
    }
    grid.setCellSize(0, 30);
    EXPECT_EQ(grid.cellWidth, 60);
    EXPECT_EQ(grid.cellHeight, 30);
}

TEST(GridLayout, ViewsAreCentredThenSnappedAndCellsHonourSpacingOffsetAndMargins)
{
    ScopedUiThread uiThread;
    Owner owner(CRect(0, 0, 200, 100));
    const struct {
        CRect view;
        CRect placed;
    } cases[] = { { { 0, 0, 30, 30 }, { 35, 10, 65, 40 } }, { { 7, 9, 38, 40 }, { 35, 10, 66, 41 } },
                  { { 0, 0, 120, 70 }, { -10, -10, 110, 60 } } };
    for (const auto& c : cases) {
        GridLayoutStrategy grid(owner.container);
        CView* view = owner.add(c.view);
        grid.viewAdded(view);
        EXPECT_EQ(view->getViewSize(), c.placed);
        EXPECT_EQ(view->getMouseableArea(), c.placed);
        EXPECT_TRUE(view->isDirty());
    }
    GridLayoutStrategy grid(owner.container);
    grid.setCellSize(100, 50);
    grid.setSpacing(10, 5);
    grid.setOffset(2, 3);
    grid.setMargins(1, 2, 3, 4);
    EXPECT_EQ(grid.getCellRect(1, 1), CRect(113, 60, 209, 104));
}

TEST(GridLayout, SkipCarriesIntoLaterRowsWithoutWrappingToTheTop)
{
    ScopedUiThread uiThread;
    Owner owner(CRect(0, 0, 200, 100));
    const struct {
        int column, row, columns, rowsSkipped;
        int toColumn, toRow;
    } cases[] = { { 1, 0, 1, 0, 0, 1 }, { 0, 2, 1, 0, 1, 2 }, { 1, 2, 1, 0, 0, 3 }, { 1, 1, 1, 0, 0, 2 },
                  { 0, 1, 0, 2, 0, 3 }, { 0, 0, 5, 0, 1, 2 } };
    for (const auto& c : cases) {
        GridLayoutStrategy grid(owner.container);
        grid.setPosition(c.column, c.row);
        grid.skip(c.columns, c.rowsSkipped);
        EXPECT_EQ(std::make_pair(grid.column, grid.row), std::make_pair(c.toColumn, c.toRow))
            << "from (" << c.column << "," << c.row << ") skip (" << c.columns << "," << c.rowsSkipped << ")";
    }
}

TEST(GridLayout, ADisabledGridLeavesAddedViewsWhereTheyAre)
{
    ScopedUiThread uiThread;
    auto* grid = new GridContainer(CRect(0, 0, 200, 100));
    grid->strategy.enabled = false;
    auto* view = new CView(CRect(3, 4, 13, 14));
    grid->addView(view);
    EXPECT_EQ(view->getViewSize(), CRect(3, 4, 13, 14));
    EXPECT_EQ(grid->strategy.column, 0);
    grid->forget();
}

TEST(TableLayout, CellsGrowToTheirViewsAndFlowRight)
{
    ScopedUiThread uiThread;
    auto* table = new TableContainer(CRect(0, 0, 300, 100));
    table->strategy.setFlowRight(true);
    table->strategy.hspace = 4;
    const struct {
        double width;
        CRect placed;
    } cases[] = { { 30, { 0, 0, 30, 10 } }, { 50, { 34, 0, 84, 10 } }, { 20, { 103, 0, 123, 10 } } };
    for (const auto& c : cases) {
        auto* view = new CView(CRect(0, 0, c.width, 10));
        table->addView(view);
        EXPECT_EQ(view->getViewSize(), c.placed) << c.width;
    }
    table->forget();
}

TEST(TableLayout, FlowingDownStartsAMinimumCellBelow)
{
    ScopedUiThread uiThread;
    Owner owner(CRect(0, 0, 300, 300));
    TableLayoutStrategy table(owner.container);
    table.setFlowDown(true);
    table.vspace = 3;
    table.setMinWidth(40);
    table.setMinHeight(20);
    table.start(CPoint(10, 10), 0);
    EXPECT_EQ(table.cell, CRect(10, 10, 50, 30));
    CView* tall = owner.add(CRect(0, 0, 30, 26));
    table.viewAdded(tall);
    EXPECT_EQ(tall->getViewSize(), CRect(15, 10, 45, 36));
    EXPECT_EQ(table.cell, CRect(10, 39, 50, 59));
    table.nextRow(5);
    EXPECT_EQ(table.cell, CRect(15, 62, 55, 82));
    table.nextColumn();
    EXPECT_EQ(table.cell, CRect(55, 62, 95, 82));
    table.reset(7);
    EXPECT_EQ(table.cell, CRect(7, 0, 0, 0));
}

class TableSkin : public SkinFixture {};

TEST_F(TableSkin, LoadsPositionSpacingAndExpansionUnderTheNamePrefix)
{
    root.write("table.properties", "T.position = 5x7\nT.hspace = 2\nT.minWidth = 40\nT.minHeight = 20\n"
                                   "N.T.position = 50x70\nN.T.expandCells = true\n");
    rebuildStore();
    Owner owner(CRect(0, 0, 300, 300));
    TableLayoutStrategy plain(owner.container);
    plain.loadFromSkin("T", 5);
    EXPECT_EQ(plain.cell, CRect(10, 7, 50, 27));
    EXPECT_EQ(plain.hspace, 2);
    EXPECT_TRUE(plain.fitCellToView) << "expandCells absent";
    CView* small = owner.add(CRect(0, 0, 10, 10));
    plain.viewAdded(small);
    EXPECT_EQ(small->getViewSize(), CRect(25, 12, 35, 22)) << "the minimum size still holds";

    TableLayoutStrategy named(owner.container);
    named.name = "N";
    named.loadFromSkin("T", 5);
    EXPECT_EQ(named.cell, CRect(55, 70, 55, 70));
    EXPECT_FALSE(named.fitCellToView);
    CView* wide = owner.add(CRect(0, 0, 30, 10));
    named.viewAdded(wide);
    CView* narrow = owner.add(CRect(0, 0, 10, 6));
    named.viewAdded(narrow);
    EXPECT_EQ(narrow->getViewSize(), CRect(65, 72, 75, 78)) << "the cell only grows";
}

// Counts the applications of each constraint.
class CountingConstraints : public ConstraintLayoutStrategy {
public:
    using ConstraintLayoutStrategy::ConstraintLayoutStrategy;
    bool applyConstraint(const Constraint& c) override
    {
        ++applied[c.view];
        return ConstraintLayoutStrategy::applyConstraint(c);
    }
    std::map<CView*, int> applied;
};

TEST(ConstraintLayout, EachKindMovesOrStretchesTheView)
{
    ScopedUiThread uiThread;
    const CRect small(0, 0, 20, 10);
    const CRect large(200, 100, 260, 130);
    const struct {
        std::uint32_t kind;
        CRect view;
        CRect expected;
    } cases[] = {
        { 0, small, { 143, 0, 163, 10 } },  { 1, small, { 0, 73, 20, 83 } },   { 2, small, { 83, 0, 103, 10 } },
        { 3, small, { 0, 43, 20, 53 } },    { 4, small, { 103, 0, 123, 10 } }, { 5, small, { 117, 0, 137, 10 } },
        { 6, small, { 0, 53, 20, 63 } },    { 7, small, { 0, 57, 20, 67 } },   { 8, small, { 110, 55, 130, 65 } },
        { 9, small, { 0, 0, 103, 10 } },    { 11, small, { 0, 0, 20, 47 } },   { 13, small, { 0, 0, 143, 10 } },
        { 14, small, { 0, 0, 20, 73 } },    { 10, large, { 143, 100, 260, 130 } },
        { 12, large, { 200, 73, 260, 130 } }, { 15, large, { 103, 100, 260, 130 } },
        { 16, large, { 200, 53, 260, 130 } },
    };
    for (const auto& c : cases) {
        Owner owner(CRect(0, 0, 400, 400));
        CView* anchor = owner.add(CRect(100, 50, 140, 70));
        CView* view = owner.add(c.view);
        ConstraintLayoutStrategy strategy(owner.container);
        ConstraintLayoutStrategy::Constraint constraint { c.kind, view, anchor, 3, true };
        EXPECT_TRUE(strategy.applyConstraint(constraint)) << c.kind;
        EXPECT_EQ(view->getViewSize(), c.expected) << c.kind;
        EXPECT_EQ(view->getMouseableArea(), c.expected) << c.kind;
    }
    Owner owner(CRect(0, 0, 400, 400));
    CView* anchor = owner.add(CRect(100, 50, 140, 70));
    CView* view = owner.add(small);
    view->setDirty(false);
    ConstraintLayoutStrategy strategy(owner.container);
    EXPECT_FALSE(strategy.applyConstraint({ 17, view, anchor, 3, true }));
    EXPECT_EQ(view->getViewSize(), small);
    EXPECT_TRUE(view->isDirty());
}

TEST(ConstraintLayout, ChainingPlacesEachViewBesideOrBelowThePrevious)
{
    ScopedUiThread uiThread;
    Owner owner(CRect(0, 0, 400, 400));
    CountingConstraints strategy(owner.container);
    strategy.setChainEnabled(true);
    strategy.setGaps(5, 5);
    std::vector<CView*> row;
    for (int i = 0; i < 3; ++i) {
        row.push_back(owner.add(CRect(0, 7, 20, 17)));
        strategy.viewAdded(row.back());
    }
    EXPECT_EQ(row[0]->getViewSize(), CRect(0, 7, 20, 17));
    EXPECT_EQ(row[1]->getViewSize(), CRect(25, 7, 45, 17));
    EXPECT_EQ(row[2]->getViewSize(), CRect(50, 7, 70, 17));
    EXPECT_EQ(strategy.constraints.size(), 2u) << "the first view gets no constraint";

    strategy.setChainKind(1);
    CView* below = owner.add(CRect(0, 0, 20, 10));
    strategy.viewAdded(below);
    EXPECT_EQ(below->getViewSize(), CRect(0, 22, 20, 32)) << "below the last view, left unchanged";
    EXPECT_EQ(strategy.rowStart, below);
    strategy.setChainKind(0);
    CView* right = owner.add(CRect(0, 0, 20, 10));
    strategy.viewAdded(right);
    EXPECT_EQ(right->getViewSize(), CRect(25, 0, 45, 10));
    strategy.setNewRowPending(true);
    strategy.setChainKind(1);
    CView* nextRow = owner.add(CRect(0, 0, 20, 10));
    strategy.viewAdded(nextRow);
    EXPECT_EQ(nextRow->getViewSize(), CRect(0, 37, 20, 47)) << "below the row start";
    EXPECT_EQ(strategy.rowStart, nextRow);
    EXPECT_EQ(strategy.chainAnchor, below);
}

TEST(ConstraintLayout, ACycleEndsWithEachConstraintAppliedOnce)
{
    ScopedUiThread uiThread;
    Owner owner(CRect(0, 0, 400, 400));
    CView* a = owner.add(CRect(0, 0, 20, 10));
    CView* b = owner.add(CRect(0, 0, 20, 10));
    CountingConstraints strategy(owner.container);
    strategy.addConstraint(b, a, 0, 0);
    strategy.addConstraint(a, b, 0, 0);
    owner.container->setDirty(false);
    EXPECT_TRUE(strategy.layout(a));
    EXPECT_EQ(strategy.applied[a], 1);
    EXPECT_EQ(strategy.applied[b], 1);
    EXPECT_EQ(b->getViewSize(), CRect(20, 0, 40, 10));
    EXPECT_EQ(a->getViewSize(), CRect(40, 0, 60, 10));
    EXPECT_TRUE(strategy.constraints[0].active && strategy.constraints[1].active);
    EXPECT_TRUE(owner.container->isDirty());

    strategy.enabled = false;
    strategy.applied.clear();
    EXPECT_TRUE(strategy.layout(a));
    EXPECT_TRUE(strategy.applied.empty());
}

TEST(ConstraintLayout, RemovedAnchorsShrinkToTheirCornerAndDeletedOnesLoseTheirConstraints)
{
    ScopedUiThread uiThread;
    auto* frame = new StrategyContainer<ConstraintLayoutStrategy, CViewContainer>(CRect(0, 0, 400, 400));
    auto* a = new CView(CRect(100, 50, 140, 70));
    auto* b = new CView(CRect(0, 0, 20, 10));
    frame->addView(a);
    frame->addView(b);
    frame->strategy.addConstraint(b, a, 0, 0);
    frame->strategy.layout(a);
    EXPECT_EQ(b->getViewSize(), CRect(140, 0, 160, 10));

    frame->removeView(a, false);
    EXPECT_EQ(b->getViewSize(), CRect(100, 0, 120, 10));
    EXPECT_EQ(frame->strategy.removedViews, std::vector<CView*> { a });
    EXPECT_EQ(a->getNbReference(), 2);
    frame->addView(a);
    EXPECT_EQ(b->getViewSize(), CRect(140, 0, 160, 10));
    EXPECT_TRUE(frame->strategy.removedViews.empty());
    EXPECT_EQ(a->getNbReference(), 1);

    frame->removeView(a, true);
    EXPECT_TRUE(frame->strategy.constraints.empty());
    EXPECT_EQ(b->getViewSize(), CRect(140, 0, 160, 10));
    frame->forget();
}

TEST(ConstraintLayout, CopiesHoldTheirOwnReferencesToRemovedViews)
{
    ScopedUiThread uiThread;
    Owner owner(CRect(0, 0, 400, 400));
    CView* a = owner.add(CRect(0, 0, 20, 10));
    CView* b = owner.add(CRect(0, 0, 20, 10));
    a->remember();
    {
        ConstraintLayoutStrategy strategy(owner.container);
        strategy.addConstraint(b, a, 0, 0);
        strategy.viewRemoved(a);
        EXPECT_EQ(a->getNbReference(), 3);
        {
            ConstraintLayoutStrategy copy(strategy);
            EXPECT_EQ(copy.constraints.size(), 1u);
            EXPECT_EQ(a->getNbReference(), 4);
        }
        EXPECT_EQ(a->getNbReference(), 3);
    }
    EXPECT_EQ(a->getNbReference(), 2);
    a->forget();
}

} // namespace
} // namespace Felu::Test
