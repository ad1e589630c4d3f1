// Lists of boxes on a manual clock: content sizes, scrolling to a box (at once,
// animated along the ease-out curve, held back while frozen), the wheel, boxes
// following the source (added, removed, declined, rebuilt on attach), the
// visible-only dirty check, and the skin settings and scrollbar drawer.

#include "tests/support/ManualClock.h"
#include "tests/support/ScopedUiThread.h"
#include "tests/support/ui/SkinFixtures.h"
#include "tests/support/ui/ToolkitRender.h"
#include "tests/ui/widgets/lists/ListFixtures.h"
#include "ui/toolkit/views/Animator.h"
#include "ui/toolkit/frame/CFrame.h"
#include "ui/widgets/lists/AnimationEffect.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <string>
#include <vector>

using namespace VSTGUI;
using namespace std::chrono_literals;

namespace Felu::Test {
namespace {

using Vudarar::AnimationEffect;

// With boxes 20 high, 15 of them fill this height. 100 boxes make a content of 2000, so the list
// scrolls over a range of 2000 - 300 = 1700, the number behind most offsets below.
constexpr CCoord kListHeight = 300;
const CRect kListSize(0, 0, 100, kListHeight);

TEST(WidgetsAnimationEffect, EasesOutFromTheStartToExactlyTheEnd)
{
    // The curve is steep at first: a tenth of the time covers half of the way. Both ends are
    // compared without a tolerance, because a scroll has to start and stop on its exact values.
    EXPECT_EQ(AnimationEffect::easeOut(0.1f), 0.5f);
    EXPECT_EQ(AnimationEffect::easeOut(1.0f), 1.0f);
    EXPECT_EQ(AnimationEffect::easeOut(0.0f), 0.0f);
    // From 0.2 to 0.6 in 300 ms. At 30 ms the time fraction is 0.1, which eases to 0.5, so the
    // position is 0.2 + 0.4 × 0.5 = 0.4. At 299 ms the position is the end within the tolerance,
    // yet the effect is not done. Times past the end stay at the end.
    AnimationEffect effect(0.2f, 0.6f, &AnimationEffect::easeOut, 300);
    struct Case { std::uint32_t ms; float position; bool done; };
    const Case cases[] = { { 0, 0.2f, false }, { 30, 0.4f, false }, { 299, 0.6f, false }, { 300, 0.6f, true },
                           { 5000, 0.6f, true } };
    for (const auto& c : cases) {
        EXPECT_NEAR(effect.getPosition(c.ms), c.position, 1e-3f) << c.ms;
        EXPECT_EQ(effect.isDone(c.ms), c.done) << c.ms;
    }
    // The loop's tolerance would hide a rounding error from start + distance × 1, so the end is
    // compared exactly here.
    EXPECT_EQ(effect.getPosition(300), 0.6f) << "exactly the end";
    // A duration of zero has no time fraction to compute; the effect is at its end and done from
    // the first moment.
    AnimationEffect instant(0.0f, 1.0f, &AnimationEffect::easeOut, 0);
    EXPECT_EQ(instant.getPosition(0), 1.0f);
    EXPECT_TRUE(instant.isDone(0));
}

class WidgetsList : public testing::Test {
protected:
    // The frame starts with one reference, which TearDown gives back. That frees the lists added
    // to it while the source and the clock, being members of the fixture, still exist.
    void SetUp() override { frame = new CFrame(CRect(0, 0, 400, 400), nullptr); }
    void TearDown() override { frame->forget(); }

    // Writes the item count straight into the source, so nothing is notified, and sets the gap
    // before addView, because attaching is what builds and places the boxes. The frame owns the
    // returned list.
    TestList* attach(int items, std::int32_t columns = 1, double verticalSpace = 0, CRect size = kListSize)
    {
        source.items = items;
        auto* list = new TestList(size, columns, &source);
        list->setVerticalSpace(verticalSpace);
        frame->addView(list);
        return list;
    }
    // The bar holds a fraction from 0 to 1; the offset is that fraction of the content height less
    // the visible height.
    static CCoord offsetY(const TestList& list) { return list.getScrollOffset().y; }
    static float barValue(const TestList& list) { return list.getVerticalScrollbar()->getValue(); }
    // Box `index`'s rectangle in the visible area's coordinates.
    static CRect boxRect(const TestList& list, std::size_t index) { return list.getBoxes()[index]->getViewSize(); }
    bool animating() { return frame->getAnimator()->hasAnimations(); }

    // Members are destroyed in reverse order, so the thread and clock set-up outlasts the source.
    ScopedUiThread uiThread;
    ScopedManualTime time;
    CountedListSource source;
    CFrame* frame = nullptr;
};

TEST_F(WidgetsList, TheContentCoversTheBoxesInTheirRowsAndColumns)
{
    struct Case { int items; std::int32_t columns; double horizontalSpace; double verticalSpace; CCoord width; CCoord height; };
    // Boxes are 80 × 20, and gaps count only between boxes. Seven items in three columns need
    // three rows: 3 × 80 + 2 × 4 = 248 wide and 3 × 20 + 2 × 6 = 72 high. With fewer items than
    // columns only the filled columns count, so two items are 2 × 80 + 4 = 164 wide.
    const Case cases[] = {
        { 100, 1, 0, 5, 80, 2495 },  // 99 × 25 + 20
        { 2, 3, 4, 0, 164, 20 },     // two boxes wide
        { 0, 3, 4, 0, 80, 0 },       // one box wide, nothing high
        { 0, 1, 0, 5, 80, 0 },       // an empty list has no content
        { 7, 3, 4, 6, 248, 72 },     // three rows
        { 5, 0, 0, 0, 80, 100 },     // no columns counts as one
        { 5, -3, 0, 0, 80, 100 },
    };
    for (const auto& c : cases) {
        source.items = c.items;
        auto* list = new TestList(kListSize, c.columns, &source);
        list->setHorizontalSpace(c.horizontalSpace);
        list->setVerticalSpace(c.verticalSpace);
        frame->addView(list);
        EXPECT_EQ(list->getBoxes().size(), static_cast<std::size_t>(c.items)) << c.items << " x " << c.columns;
        EXPECT_EQ(list->getContainerSize(), CRect(0, 0, c.width, c.height)) << c.items << " x " << c.columns;
        EXPECT_GE(list->getColumns(), 1);
        // Several cases are lower than the list or have no height at all, where a step derived
        // from the scroll range or divided by the height would go wrong.
        EXPECT_GT(list->getVerticalScrollbar()->getWheelInc(), 0.0f) << "never a negative wheel step";
        // Releases the list, so that each case starts with an empty frame and only one list
        // follows the source.
        frame->removeView(list);
    }
}

TEST_F(WidgetsList, WheelStepsFollowTheContentHeight)
{
    TestList* list = attach(100);
    // One step is 5% of the visible height as a fraction of the whole content: 0.05 × 300 / 2000 =
    // 0.0075. On the range of 1700 that moves the offset by 12.75.
    EXPECT_FLOAT_EQ(list->getVerticalScrollbar()->getWheelInc(), 0.05f * 300.0f / 2000.0f);
    // setItems notifies the list, unlike a write to items. The new content height is 0, which
    // cannot be divided by, so the earlier step has to stay.
    source.setItems(0);
    EXPECT_FLOAT_EQ(list->getVerticalScrollbar()->getWheelInc(), 0.05f * 300.0f / 2000.0f)
        << "an empty content leaves the step";
}

TEST_F(WidgetsList, ScrollsTheLeastAmountThatShowsABox)
{
    // 100 boxes of 20 in a 300-high list: the offset moves by bar value × 1700.
    TestList* list = attach(100);
    struct Case { std::int32_t index; CCoord offset; };
    // The cases build on each other, each starting at the offset the one before left. Box 50 ends
    // at 51 × 20 = 1020, so the offset becomes 1020 - 300 = 720. Box 40, at 800 to 820, is then
    // inside 720 to 1020 and moves nothing. Box 10 starts at 200, above the view, so its top
    // decides.
    const Case cases[] = {
        { 3, 0 },      // fully visible: no change
        { 50, 720 },   // below: its bottom meets the visible bottom
        { 40, 720 },   // visible now
        { 10, 200 },   // above: its top meets the visible top
        { 99, 1700 },  // the last one
        { -1, 1700 },  // ignored
        { 100, 1700 }, // ignored
    };
    for (const auto& c : cases) {
        list->scrollToIndex(c.index, 0);
        // The bar value is a float, so the offset derived from it is only close to the whole
        // number.
        EXPECT_NEAR(offsetY(*list), c.offset, 1e-3) << c.index;
        // A duration of 0 moves the bar at once and leaves nothing in the animator.
        EXPECT_FALSE(animating()) << c.index;
    }
    // Goes back to the top first, so that box 50 is reached from above and box 10 from below, one
    // check for each edge.
    list->scrollToIndex(0, 0);
    list->scrollToIndex(50, 0);
    EXPECT_NEAR(boxRect(*list, 50).bottom, kListHeight, 1e-3);
    list->scrollToIndex(10, 0);
    EXPECT_NEAR(boxRect(*list, 10).top, 0, 1e-3);
}

TEST_F(WidgetsList, WithAFrameTheBoxMeetsTheVisibleBottomInsideIt)
{
    TestList* list = attach(100);
    // The flag is a negative one: clearing it makes the view draw its frame, which takes one pixel
    // at the top and one at the bottom. The scroll must then use the 298 left inside, not the
    // list's own 300.
    list->setStyle(list->getStyle() & ~CScrollView::kDontDrawFrame);
    list->scrollToIndex(50, 0);
    const CCoord visibleHeight = list->getScrollContainer()->getHeight();
    EXPECT_EQ(visibleHeight, kListHeight - 2);
    EXPECT_NEAR(boxRect(*list, 50).bottom, visibleHeight, 1e-3);
}

TEST_F(WidgetsList, AnAnimatedScrollEasesOutToExactlyTheTarget)
{
    TestList* list = attach(100);
    // The count is compared with its value before the scroll, since a reference the animation
    // failed to give back would keep the list alive for good.
    const int referencesBefore = list->getNbReference();
    list->scrollToIndex(50, 300);
    EXPECT_TRUE(animating());
    EXPECT_EQ(list->getNbReference(), referencesBefore + 1) << "the animation holds the list";
    time.advanceAndTick(30ms);
    // 30 ms of 300 is the fraction 0.1, which the curve turns into half of the 720 to go.
    EXPECT_NEAR(offsetY(*list), 360, 0.5) << "c(0.1) = 0.5";
    time.advanceAndTick(100ms);
    EXPECT_GT(offsetY(*list), 360);
    // The ticks add up to 30 + 100 + 170 = 300 ms. The bar must then hold the very float of the
    // target, not the curve's rounded result.
    time.advanceAndTick(170ms);
    EXPECT_EQ(barValue(*list), 720.0f / 1700.0f);
    EXPECT_NEAR(offsetY(*list), 720, 1e-3);
    EXPECT_FALSE(animating());
    EXPECT_EQ(list->getNbReference(), referencesBefore);

    // A new request stops the running one first.
    list->scrollToIndex(99, 300);
    list->scrollToIndex(0, 300);
    // One extra reference, not two: replacing the first animation also released the reference it
    // held.
    EXPECT_EQ(list->getNbReference(), referencesBefore + 1);
    time.advanceAndTick(300ms);
    EXPECT_NEAR(offsetY(*list), 0, 1e-3);
    EXPECT_EQ(list->getNbReference(), referencesBefore);
}

TEST_F(WidgetsList, WhileFrozenOnlyTheLastRequestWaitsAndRunsOnUnfreezing)
{
    TestList* list = attach(100);
    list->setScrollFrozen(true);
    // Each request overwrites the one before, so only index 80 is kept. Neither the bar nor the
    // animator is touched meanwhile.
    list->scrollToIndex(50, 0);
    list->scrollToIndex(60, 300);
    list->scrollToIndex(80, 0);
    EXPECT_EQ(list->getPendingIndex(), 80);
    EXPECT_EQ(offsetY(*list), 0);
    EXPECT_FALSE(animating());
    // The waiting request was made with a duration of 0, yet it runs as an animation of 100 ms.
    // Box 80 ends at 81 × 20 = 1620, so the target is 1620 - 300 = 1320.
    list->setScrollFrozen(false);
    EXPECT_EQ(list->getPendingIndex(), -1);
    EXPECT_TRUE(animating());
    // Stops one millisecond short, which pins the duration: the target is reached at 100 ms and
    // not before.
    time.advanceAndTick(99ms);
    EXPECT_LT(offsetY(*list), 1320);
    time.advanceAndTick(1ms);
    EXPECT_NEAR(offsetY(*list), 1320, 1e-3) << "box 80's bottom at the visible bottom after 100 ms";
    list->setScrollFrozen(false);
    EXPECT_FALSE(animating()) << "nothing pending";
}

TEST_F(WidgetsList, TheWheelScrollsOnlyWhenEnabledAndStopsAnimationsFirst)
{
    TestList* list = attach(100);
    list->setWheelEnabled(false);
    // The point lies over the boxes, left of the scrollbar. False tells the caller that the event
    // was not used.
    EXPECT_FALSE(frame->platformOnMouseWheel(CPoint(40, 40), kMouseWheelAxisY, -1.0f, 0));
    EXPECT_EQ(offsetY(*list), 0);

    list->setWheelEnabled(true);
    // No tick follows before the wheel event, so the offset is still 0 and the result is exactly
    // one step of 12.75.
    list->scrollToIndex(99, 300);
    ASSERT_TRUE(animating());
    EXPECT_TRUE(frame->platformOnMouseWheel(CPoint(40, 40), kMouseWheelAxisY, -1.0f, 0));
    EXPECT_FALSE(animating());
    EXPECT_NEAR(offsetY(*list), 1700 * 0.05 * 300 / 2000, 1e-3);
    time.advanceAndTick(300ms);
    EXPECT_NEAR(offsetY(*list), 1700 * 0.05 * 300 / 2000, 1e-3) << "the stopped animation moves nothing";
}

TEST_F(WidgetsList, DetachingDropsTheBoxesAndAttachingRebuildsThemWhereTheyWere)
{
    TestList* list = attach(100);
    list->scrollToIndex(50, 0);
    // This animation never gets a tick, so the value saved on detaching is still that of box 50.
    list->scrollToIndex(99, 300);
    // removeView gives up the frame's reference; this extra one keeps the list alive to be looked
    // at. The later addView hands it over to the frame again.
    list->remember();
    frame->removeView(list);
    EXPECT_FALSE(animating()) << "detaching stops the animations";
    EXPECT_EQ(list->getNbReference(), 1);
    EXPECT_TRUE(list->getBoxes().empty());
    EXPECT_EQ(list->getScrollContainer()->getNbViews(), 0u);
    EXPECT_FLOAT_EQ(list->getSavedVerticalValue(), 720.0f / 1700.0f);
    list->reload();
    list->refreshBoxes();
    EXPECT_TRUE(list->getBoxes().empty()) << "a detached list ignores reload";

    // Changed without a notification, so the new count can only come from the rebuild on
    // attaching.
    source.items = 120;
    frame->addView(list);
    EXPECT_EQ(list->getBoxes().size(), 120u);
    EXPECT_FLOAT_EQ(barValue(*list), 720.0f / 1700.0f);
    // What is kept is the bar's fraction, not the pixel offset. The content has grown to 2400, so
    // 720 / 1700 of the range 2100 gives about 889.4.
    EXPECT_NEAR(offsetY(*list), 720.0 / 1700.0 * (2400 - 300), 1e-2);
    EXPECT_NEAR(boxRect(*list, 0).top, -offsetY(*list), 1e-3) << "boxes placed at the scrolled position";
}

TEST_F(WidgetsList, BoxesFollowTheSourceAtTheEnd)
{
    TestList* list = attach(3);
    list->record.log.clear();
    // Growing makes boxes only for the new indices; the first three stay as they are. Shrinking
    // takes boxes away from the last one backwards, so the indices of those remaining never shift.
    source.setItems(5);
    EXPECT_EQ(list->record.log, (std::vector<std::string> { "create 3", "create 4" }));
    list->record.log.clear();
    source.setItems(3);
    EXPECT_EQ(list->record.log, (std::vector<std::string> { "removed 4", "removed 3" }));
    list->record.log.clear();
    source.setItems(1);
    EXPECT_EQ(list->record.log, (std::vector<std::string> { "removed 2", "removed 1" }));
    ASSERT_EQ(list->getBoxes().size(), 1u);
    EXPECT_EQ(list->getContainerSize().getHeight(), 20);

    // Content changes mark every box dirty.
    list->getBoxes()[0]->setDirty(false);
    list->setDirty(false);
    source.touch(0);
    EXPECT_TRUE(list->getBoxes()[0]->isDirty());
    EXPECT_TRUE(list->isDirty());

    // A source that goes away is no longer observed.
    {
        // This source dies while the list still observes it. The list has to drop its pointer
        // then, but it keeps the six boxes, and a reload without a source leaves them alone.
        CountedListSource gone(4);
        list->setSource(&gone);
        gone.setItems(6);
        EXPECT_EQ(list->getBoxes().size(), 6u);
    }
    EXPECT_EQ(list->getSource(), nullptr);
    list->reload();
    EXPECT_EQ(list->getBoxes().size(), 6u);
}

TEST_F(WidgetsList, ADeclinedItemLeavesNoBoxAndLaterBoxesKeepTheirPlaces)
{
    source.items = 3;
    // Made by hand instead of with attach, because the declined items must be known before addView
    // builds the boxes.
    auto* list = new TestList(kListSize, 1, &source);
    list->setVerticalSpace(5);
    list->declined = { 1 };
    frame->addView(list);
    ASSERT_EQ(list->getBoxes().size(), 2u);
    // Places follow the item index, not the box index: item 2 sits at 2 × (20 + 5) = 50 although
    // it is box 1.
    EXPECT_EQ(boxRect(*list, 1).top, 50) << "the third keeps the place of item 2";
    list->record.log.clear();
    // Two boxes now stand for three items. Comparing the number of boxes with the number of items
    // would take one as missing and make it twice.
    source.setItems(3);
    EXPECT_TRUE(list->record.log.empty()) << "a reload of the same items makes no box again";
    source.setItems(4);
    EXPECT_EQ(list->record.log, (std::vector<std::string> { "create 3" }));
    // Index operations count boxes.
    list->setBoxesDirty(false);
    list->setBoxDirty(1, true);
    EXPECT_TRUE(list->getBoxes()[1]->isDirty());
    // Index 3 is a valid item but no box, as the four items have only three boxes.
    for (const std::int32_t outside : { -1, 3, 1000 })
        list->setBoxDirty(outside, true); // ignored
    EXPECT_FALSE(list->getBoxes()[2]->isDirty());
}

TEST_F(WidgetsList, BoxesTakeTheWidthOfTheBoxRectangle)
{
    TestList* list = attach(3);
    list->boxWidth = 60;
    // Boxes that exist already take the new width only when the content is laid out again.
    list->updateContentSize();
    for (const CView* box : list->getBoxes())
        EXPECT_EQ(box->getWidth(), 60);
    EXPECT_EQ(list->getContainerSize().getWidth(), 60);
}

TEST_F(WidgetsList, AOneColumnListAsksOnlyTheVisibleBoxesWhetherTheyAreDirty)
{
    // So many boxes that asking all of them would stand out in the count at once.
    constexpr int kBoxes = 10000;
    TestList* list = attach(kBoxes);
    list->setBoxesDirty(false);
    list->setDirty(false);
    list->scrollToIndex(kBoxes / 2, 0);
    // Clears the list's own flag again after the scroll, so that the answer below depends on the
    // boxes alone.
    list->setDirty(false);
    // Box 5000 ends at the visible bottom: about 15 boxes show; the one below them ends the search.
    long visible = 0;
    for (const CView* box : list->getBoxes()) {
        const CRect rect = box->getViewSize();
        visible += rect.bottom > 0 && rect.top < kListHeight ? 1 : 0;
    }
    // Exactly 15 boxes fit, but the rounded bar value can shift the offset a little and let a
    // sliver of a sixteenth show.
    EXPECT_GE(visible, 15);
    EXPECT_LE(visible, 16);
    list->record.dirtyQuestions = 0;
    EXPECT_FALSE(list->isDirty());
    // The search has to start at the first visible box, computed from the offset; walking down
    // from box 0 would ask thousands. The one question more goes to the box that ends it.
    EXPECT_EQ(list->record.dirtyQuestions, visible + 1);

    list->setBoxDirty(kBoxes / 2, true);
    EXPECT_TRUE(list->isDirty());
    list->setBoxDirty(kBoxes / 2, false);
    // Box 10 lies at 200 to 220 while the view starts near 99720, so its flag is not looked at.
    list->setBoxDirty(10, true); // far above
    EXPECT_FALSE(list->isDirty());

    // The offset in the gap between two boxes still finds the box below it.
    list->setVerticalSpace(5);
    list->updateContentSize();
    list->setBoxesDirty(false);
    list->setDirty(false);
    list->setVerticalScrollValue(0);
    const double range = list->getContainerSize().getHeight() - kListHeight;
    // At offset 22 box 0 is already out of sight. A search that took it for the first visible box
    // and stopped there would miss box 1.
    list->setVerticalScrollValue(static_cast<float>(22.0 / range)); // box 0 ends at 20, box 1 starts at 25
    ASSERT_NEAR(offsetY(*list), 22, 1e-2);
    list->setBoxDirty(1, true);
    EXPECT_TRUE(list->isDirty());
}

TEST_F(WidgetsList, AGridAsksEveryBox)
{
    TestList* list = attach(30, 3);
    list->setBoxesDirty(false);
    list->setDirty(false);
    EXPECT_FALSE(list->isDirty());
    // The last of ten rows, at 180 to 200 and so in view. Taking the index for a row would place
    // it at 29 × 20 = 580, below the view, and miss it.
    list->setBoxDirty(29, true);
    EXPECT_TRUE(list->isDirty());
}

class CountingDrawer : public IScrollbarDrawer {
public:
    // The count belongs to the test and is held by reference, so it can be read without reaching
    // into the drawer.
    explicit CountingDrawer(int& draws) : draws(draws) {}
    void drawScrollbarBackground(CDrawContext*, const CRect&, std::int32_t, CScrollbar*) override { ++draws; }
    void drawScrollbarScroller(CDrawContext*, const CRect&, std::int32_t, CScrollbar*) override { ++draws; }

private:
    int& draws;
};

class WidgetsSkinnedList : public SkinFixture {
protected:
    void TearDown() override
    {
        // The factory is static and shared by all lists. It is reset even when a test fails
        // half-way, as its lambda refers to locals of that test.
        Vudarar::ScrollingBoxesListDisplayer::setScrollbarDrawerFactory(nullptr);
        SkinFixture::TearDown();
    }
    ScopedManualTime time;
    CountedListSource source { 4 };
};

TEST_F(WidgetsSkinnedList, ReadsWidthsGapsAndColoursFromItsClass)
{
    // Keys are the list's class name, a dot and the setting. They are written before any list is
    // made, because the constructor reads them.
    root.write("list.properties",
               "Files.scrollbarWidth = 14\nFiles.horizontalSpace = 3\nFiles.verticalSpace = 5\n"
               "Files.backgroundColor = #102030\nFiles.borderColor = #405060\n");
    struct Case {
        const char* className;
        CCoord scrollbarWidth;
        double horizontalSpace;
        double verticalSpace;
        CColor background;
        bool frame;
    };
    // A class without entries falls back to a bar of 10, no gaps and no frame. Of the three only
    // "Files" has a border colour, and only it draws a frame.
    const Case cases[] = {
        { "Files", 14, 3, 5, CColor(0x10, 0x20, 0x30, 255), true },
        { "Other", 10, 0, 0, Vudarar::GuiProperties::transparentColor, false },
        { "", 10, 0, 0, CColor(0, 0, 0, 0), false },
    };
    for (const auto& c : cases) {
        TestList list(kListSize, 1, &source, c.className);
        EXPECT_EQ(list.getScrollbarWidth(), c.scrollbarWidth) << c.className;
        EXPECT_EQ(list.getHorizontalSpace(), c.horizontalSpace) << c.className;
        EXPECT_EQ(list.getVerticalSpace(), c.verticalSpace) << c.className;
        EXPECT_EQ(list.getBackgroundColor(), c.background) << c.className;
        EXPECT_EQ((list.getStyle() & CScrollView::kDontDrawFrame) == 0, c.frame) << c.className;
        EXPECT_EQ(list.getHorizontalScrollbar(), nullptr);
        if (c.frame) {
            EXPECT_EQ(list.getFrameColor(), CColor(0x40, 0x50, 0x60, 255));
            // (50, 0) is on the top edge, where the one pixel wide frame runs.
            EXPECT_TRUE(pixelIs(renderView(list), 50, 0, CColor(0x40, 0x50, 0x60, 255))) << "the frame's colour";
        }
    }
}

TEST_F(WidgetsSkinnedList, InstallsTheDrawerTheFactoryMakesForItsClass)
{
    int draws = 0;
    std::vector<std::string> classes;
    // Set before the list is made, as the list asks for its drawer by class name. The recorded
    // names show that it asks once.
    Vudarar::ScrollingBoxesListDisplayer::setScrollbarDrawerFactory([&](const std::string& className) {
        classes.push_back(className);
        return std::make_unique<CountingDrawer>(draws);
    });
    auto* frame = new CFrame(CRect(0, 0, 200, 400), nullptr);
    auto* list = new TestList(kListSize, 1, &source, "Files");
    frame->addView(list);
    EXPECT_EQ(classes, (std::vector<std::string> { "Files" }));
    EXPECT_EQ(list->getVerticalScrollbar()->getDrawer(), list->getScrollbarDrawer());
    renderFrame(*frame);
    EXPECT_GT(draws, 0);
    // Frees the list and its drawer while the counter they refer to is still in scope.
    frame->forget();

    Vudarar::ScrollingBoxesListDisplayer::setScrollbarDrawerFactory(nullptr);
    TestList plain(kListSize, 1, &source);
    EXPECT_EQ(plain.getVerticalScrollbar()->getDrawer(), nullptr) << "bars paint in their own colours";
}

} // namespace
} // namespace Felu::Test
