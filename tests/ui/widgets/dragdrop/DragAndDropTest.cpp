// Drags inside the editor: the start threshold and drag buttons, the enter, move
// and leave order across targets, drops walking up to an accepting parent, a
// press ended by another button, the keyboard held while dragging, the floating
// label, and targets or sources that go away during a drag.

#include "tests/support/ui/RecordingFramePlatform.h"
#include "tests/support/ui/SkinFixtures.h"
#include "tests/support/ui/TestViews.h"
#include "tests/support/ui/ToolkitRender.h"
#include "ui/toolkit/frame/CFrame.h"
#include "ui/widgets/dragdrop/DragBox.h"
#include "ui/widgets/dragdrop/IDragable.h"
#include "ui/widgets/dragdrop/IDropable.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <sstream>
#include <string>
#include <vector>

namespace Felu::Test {
namespace {

using namespace VSTGUI;
using namespace Vudarar;
using Log = std::vector<std::string>;

// Streaming a double in the default format drops trailing zeros, so a point reads "(150,50)" and
// can be compared as text.
std::string at(const char* what, const CPoint& where)
{
    std::ostringstream out;
    out << what << " (" << where.x << "," << where.y << ")";
    return out.str();
}

// A drag source for tests: logs its hooks, optionally wants a label and holds the keys.
class TestDragable : public IDragable {
public:
    TestDragable(CView* source, Log& log) : source(source), log(log) {}

    // The package carries no data: the count and sizes are 0 and the type is the error type. The
    // targets in these tests log the event and do not look inside.
    std::uint32_t getCount() const override { return 0; }
    std::uint32_t getDataSize(std::uint32_t) const override { return 0; }
    Type getDataType(std::uint32_t) const override { return kError; }
    std::uint32_t getData(std::uint32_t, const void*& buffer, Type& type) const override
    {
        buffer = nullptr;
        type = kError;
        return 0;
    }
    void dragStarted(CPoint& where, const CButtonState&) override { log.push_back(at("started", where)); }
    void dragEnded(CPoint& where, const CButtonState&) override { log.push_back(at("ended", where)); }
    void dragFinished() override { log.push_back("finished"); }
    // Returning false means that no label is shown. The rectangle gives the size; its position
    // comes from the pointer, so a drag at (20,20) shows it at (20,20)-(80,36).
    bool getDragViewInfo(CRect& rect, std::string& text) override
    {
        if (! wantsLabel)
            return false;
        rect = CRect(0, 0, 60, 16);
        text = "Kick";
        return true;
    }
    void dragReserved() override {}
    CView* getDragSourceView() override { return source; }
    bool blocksKeysWhileDragging() override { return blocksKeys; }

    bool wantsLabel = false;
    bool blocksKeys = false;

private:
    CView* source;
    Log& log;
};

// The dragged view: forwards its mouse to its drag source, and would take drops itself.
class SourceView : public CView, public IDropable {
public:
    // In the initialiser list log names the parameter, not the member. That matters because
    // dragable is declared before the log member and so is set up first.
    SourceView(const CRect& size, Log& log) : CView(size), dragable(new TestDragable(this, log)), log(log) {}
    // Gives up the reference taken by new. Destroying the view during a drag therefore releases
    // its drag source as well.
    ~SourceView() override { dragable->forget(); }

    // The source accepts drops and logs an enter, so a drag that offered itself to its own view
    // would leave a visible entry.
    bool isDropTarget() override { return true; }
    CMouseEventResult onMouseDown(CPoint& where, const CButtonState& buttons) override
    {
        return dragable->onMouseDown(where, buttons);
    }
    CMouseEventResult onMouseMoved(CPoint& where, const CButtonState& buttons) override
    {
        return dragable->onMouseMoved(where, buttons);
    }
    CMouseEventResult onMouseUp(CPoint& where, const CButtonState& buttons) override
    {
        // Logged before the call is passed on, so "source up" comes ahead of the "ended" and
        // "finished" entries that the release causes.
        log.push_back(at("source up", where));
        return dragable->onMouseUp(where, buttons);
    }
    void onDragEnter(IDataPackage*, const CPoint& where) override { log.push_back(at("source enter", where)); }

    TestDragable* dragable;

private:
    Log& log;
};

// A drop target container that logs the drag events it gets.
class TargetView : public CViewContainer, public IDropable {
public:
    TargetView(const CRect& size, std::string name, Log& log) : CViewContainer(size), name(std::move(name)), log(log) {}

    bool isDropTarget() override { return accepts; }
    void onDragEnter(IDataPackage*, const CPoint& where) override
    {
        add("enter", where);
        // The removal can destroy this view while its own method is still running, so no member
        // may be touched after it. The log entry is written first for that reason.
        if (removeOnEnter)
            if (auto* parent = dynamic_cast<CViewContainer*>(getParentView()))
                parent->removeView(this);
    }
    void onDragMove(IDataPackage*, const CPoint& where) override { add("move", where); }
    void onDragLeave(IDataPackage*, const CPoint& where) override { add("leave", where); }
    bool onDrop(IDataPackage*, const CPoint& where) override
    {
        add("drop", where);
        return takesDrop;
    }

    bool accepts = true;
    bool takesDrop = true;
    bool removeOnEnter = false;

private:
    void add(const char* what, const CPoint& where) { log.push_back(at((name + " " + what).c_str(), where)); }

    std::string name;
    Log& log;
};

// Frame 300 x 200: the source at (0,0)-(40,40); target A at (100,0)-(200,100) holding a
// plain view C at (10,10)-(40,40) of it; target B at (200,0)-(300,100); a key view K.
class Dragging : public SkinFixture {
protected:
    void SetUp() override
    {
        SkinFixture::SetUp();
        // Written before a label can be created. The green background is what the pixel checks
        // look for, and the text is what a new label starts with.
        root.write("drag.properties", "DragBox.backgroundColor = #00FF00\n"
                                      "DragBox.text = label\n");
        frame = new CFrame(CRect(0, 0, 300, 200), nullptr);
        frame->setPlatformFrame(&platform);
        source = new SourceView(CRect(0, 0, 40, 40), log);
        a = new TargetView(CRect(100, 0, 200, 100), "A", log);
        c = new LoggingView(CRect(10, 10, 40, 40), "C", log);
        // C lies under the pointer but refuses drops, so a drop there has to go on to its parent.
        // Its rectangle is relative to A, which puts it at (110,10)-(140,40) in the frame.
        c->dropTaken = false;
        a->addView(c);
        b = new TargetView(CRect(200, 0, 300, 100), "B", log);
        keys = new LoggingView(CRect(0, 150, 50, 200), "K", log);
        keys->setWantsFocus(true);
        // The views have different types, so the list names the common base pointer. The frame
        // takes them over, and releasing the frame is enough to free them.
        for (CView* view : std::initializer_list<CView*> { source, a, b, keys })
            frame->addView(view);
        // Keys go to the focus view, so an entry from K shows that a key was not held back.
        frame->setFocusView(keys);
    }
    void TearDown() override
    {
        frame->forget();
        SkinFixture::TearDown();
    }

    TestDragable& dragable() { return *source->dragable; }
    // Presses on the source at (10,10) and moves far enough to start the drag.
    void startDrag(CButtonState buttons = kLButton)
    {
        press(CPoint(10, 10), buttons);
        move(CPoint(20, 20), buttons);
        ASSERT_TRUE(dragable().dragging);
        log.clear();
    }
    void press(CPoint where, CButtonState buttons = kLButton) { frame->platformOnMouseDown(where, buttons); }
    void move(CPoint where, CButtonState buttons = kLButton) { frame->platformOnMouseMoved(where, buttons); }
    void release(CPoint where, CButtonState buttons = kLButton) { frame->platformOnMouseUp(where, buttons); }
    std::int32_t key()
    {
        VstKeyCode code {};
        // The character x has the code 120, which is the number in the expected "K key 120"
        // entries.
        code.character = 'x';
        return frame->platformOnKeyDown(code);
    }
    std::size_t dragBoxes() const
    {
        std::size_t count = 0;
        // Looks at the direct children of the frame, which is where the label is placed during a
        // drag.
        for (std::size_t i = 0; i < frame->getNbViews(); ++i)
            count += frame->getView(i)->isTypeOf("DragBox") ? 1 : 0;
        return count;
    }

    RecordingFramePlatform platform;
    Log log;
    CFrame* frame = nullptr;
    SourceView* source = nullptr;
    TargetView* a = nullptr;
    LoggingView* c = nullptr;
    TargetView* b = nullptr;
    LoggingView* keys = nullptr;
};

TEST_F(Dragging, StartsOnlyPastTwoPixels)
{
    const struct {
        CPoint to;
        // An offset of exactly 2 along one axis does not start a drag, while 3 does. A diagonal
        // offset of (1,1) is too short and (2,2) is enough.
        bool starts;
    } cases[] = { { CPoint(12, 12), true }, { CPoint(11, 11), false }, { CPoint(12, 10), false },
                  { CPoint(10, 13), true }, { CPoint(10, 10), false } };
    for (const auto& c : cases) {
        press(CPoint(10, 10));
        move(c.to);
        EXPECT_EQ(dragable().dragging, c.starts) << c.to.x << "," << c.to.y;
        // Ends the press, so the next case starts without a drag running.
        release(c.to);
        EXPECT_FALSE(dragable().dragging);
    }
}

TEST_F(Dragging, DragsWithTheLeftOrRightButtonOnly)
{
    const struct {
        std::int32_t buttons;
        bool drags;
    } cases[] = { { kLButton, true },           { kRButton, true },          { kMButton, false },
                  { kLButton | kMButton, true }, { 0, false },               { kButton4, false },
                  { kLButton | kControl, true }, { kControl | kShift, false } };
    for (const auto& c : cases) {
        // The predicate and the press handler are checked against the same table, so the two
        // cannot drift apart.
        EXPECT_EQ(dragable().isDragButton(c.buttons), c.drags) << c.buttons;
        CPoint where(5, 5);
        EXPECT_EQ(dragable().onMouseDown(where, c.buttons), c.drags ? kMouseEventHandled : kMouseEventNotHandled)
            << c.buttons;
    }
}

TEST_F(Dragging, TargetsGetEnterMoveAndLeaveInOrderInFrameCoordinates)
{
    startDrag();
    move(CPoint(150, 50));
    move(CPoint(160, 50));
    move(CPoint(120, 20)); // over C, which does not take drops: A stays the target
    move(CPoint(250, 50));
    // A move within the same target gives a move followed by another enter. Changing targets sends
    // the leave first, already with the new point, and then the enter. The points are frame
    // coordinates: inside A, (150,50) would read (50,50).
    EXPECT_EQ(log, (Log { "A enter (150,50)", "A move (160,50)", "A enter (160,50)", "A move (120,20)",
                          "A enter (120,20)", "A leave (250,50)", "B enter (250,50)" }));
    EXPECT_EQ(dragable().currentTarget, b);
}

TEST_F(Dragging, TheDraggedViewIsNeverItsOwnTarget)
{
    startDrag();
    move(CPoint(150, 50));
    // The point lies over the source. A gets its leave, but no "source enter" follows although the
    // source accepts drops.
    move(CPoint(5, 5));
    EXPECT_EQ(log, (Log { "A enter (150,50)", "A leave (5,5)" }));
    EXPECT_EQ(dragable().currentTarget, nullptr);
    move(CPoint(250, 150)); // over nothing
    EXPECT_EQ(dragable().currentTarget, nullptr);
}

TEST_F(Dragging, ADropWalksUpToTheFirstViewThatTakesIt)
{
    startDrag();
    move(CPoint(120, 20));
    release(CPoint(120, 20));
    // The frame's hover check after the release does not belong to the drop.
    const auto hover = [](const std::string& line) { return line.find("entered") != std::string::npos; };
    log.erase(std::remove_if(log.begin(), log.end(), hover), log.end());
    // The source sees the release first and the drag is ended before the drop is offered. The
    // offer starts at C, the view under the pointer, and goes up to A when C refuses. The finish
    // comes last.
    EXPECT_EQ(log, (Log { "A enter (120,20)", "source up (120,20)", "ended (120,20)", "C drop", "A drop (120,20)",
                          "finished" }));
    EXPECT_EQ(dragable().currentTarget, nullptr);
    EXPECT_FALSE(dragable().dragging);
}

TEST_F(Dragging, ADropNoViewTakesIsLost)
{
    a->takesDrop = false;
    startDrag();
    move(CPoint(150, 50));
    release(CPoint(150, 50));
    // A refuses and nothing above it takes the drop, yet the drag still finishes and the target is
    // cleared. No leave is sent to A.
    EXPECT_EQ(log, (Log { "A enter (150,50)", "source up (150,50)", "ended (150,50)", "A drop (150,50)", "finished" }));
    EXPECT_EQ(dragable().currentTarget, nullptr);
}

TEST_F(Dragging, AnotherButtonBeforeTheDragEndsThePressAtItsStart)
{
    press(CPoint(10, 10));
    // One pixel is too short to start a drag, so the second button alone ends the press. The
    // source gets a release at the press point (10,10) and not at (11,10), and there is no "ended"
    // entry because no drag had begun.
    move(CPoint(11, 10), kLButton | kRButton);
    EXPECT_EQ(log, (Log { "source up (10,10)", "finished" }));
    EXPECT_FALSE(dragable().dragging);
    move(CPoint(30, 30), kLButton); // no press pending any more: nothing starts
    EXPECT_FALSE(dragable().dragging);
}

TEST_F(Dragging, KeysAreHeldOnlyWhileADragThatBlocksThemRuns)
{
    dragable().blocksKeys = true;
    press(CPoint(10, 10));
    EXPECT_EQ(key(), 1);
    EXPECT_EQ(log, Log { "K key 120" }); // not dragging yet: the focus view has it
    startDrag();
    // The result is 1 both when K takes the key and when the drag holds it, so the empty log is
    // what tells the two apart.
    EXPECT_EQ(key(), 1);
    EXPECT_TRUE(log.empty()); // swallowed by the drag
    // Nothing lies at this point, so the release ends the drag without a drop being logged by a
    // target.
    release(CPoint(250, 150));
    log.clear();
    // A result that differs from the 1 of a held key, so the return value also shows that the
    // answer came from K.
    keys->keyResult = -1;
    EXPECT_EQ(key(), -1);
    EXPECT_EQ(log, Log { "K key 120" });
}

// A second suite name over the same fixture, so a test filter can select these cases, where views
// go away during a drag, on their own.
class DraggingSanitized : public Dragging {};

TEST_F(DraggingSanitized, ASourceDestroyedMidDragLeavesNoHookAndNoLabel)
{
    dragable().blocksKeys = true;
    dragable().wantsLabel = true;
    startDrag();
    EXPECT_EQ(dragBoxes(), 1u);
    frame->removeView(source); // frees the source and its drag source
    // The drag source went with the view, so dragable() must not be called from here on. The
    // checks use the frame and K instead.
    source = nullptr;
    EXPECT_EQ(dragBoxes(), 0u);
    keys->keyResult = -1;
    EXPECT_EQ(key(), -1);
    // K receives the key again, which shows that the key block ended together with its source.
    EXPECT_EQ(log, Log { "K key 120" });
}

TEST_F(Dragging, TheLabelFollowsThePointerAndGoesAtTheRelease)
{
    dragable().wantsLabel = true;
    press(CPoint(10, 10));
    move(CPoint(20, 20));
    ASSERT_NE(dragable().dragView, nullptr);
    auto* box = dynamic_cast<DragBox*>(dragable().dragView);
    ASSERT_NE(box, nullptr);
    EXPECT_EQ(box->getText(), "Kick");
    EXPECT_EQ(box->getViewSize(), CRect(20, 20, 80, 36));
    // The last child is drawn on top, so the label stays above the views it is dragged over.
    EXPECT_EQ(frame->getView(frame->getNbViews() - 1), box);

    move(CPoint(150, 50)); // the label under the pointer hides no target
    EXPECT_EQ(box->getViewSize(), CRect(150, 50, 210, 66));
    EXPECT_EQ(dragable().currentTarget, a);
    // The label covers (150,50)-(210,66), so this pixel is inside it and already over B, past the
    // edge of A. It shows the label drawn across both targets.
    EXPECT_TRUE(pixelIs(renderFrame(*frame), 205, 60, CColor(0, 255, 0, 255)));

    release(CPoint(150, 50));
    EXPECT_EQ(dragable().dragView, nullptr);
    EXPECT_EQ(dragBoxes(), 0u);
    EXPECT_FALSE(pixelIs(renderFrame(*frame), 205, 60, CColor(0, 255, 0, 255)));
    // The log was not cleared in this test and holds other entries too, so the drop is searched
    // for.
    EXPECT_NE(std::find(log.begin(), log.end(), "A drop (150,50)"), log.end());
}

TEST_F(DraggingSanitized, ATargetRemovingItselfOnEnterGetsNothingMore)
{
    a->removeOnEnter = true;
    startDrag();
    move(CPoint(150, 50)); // A leaves the frame inside its enter
    // A is gone and C went with it as its child, so both pointers are cleared.
    a = nullptr;
    c = nullptr;
    // Still over the place where A was. Nothing is logged, and B's enter later comes without a
    // leave for A, so the drag has dropped the removed target.
    move(CPoint(160, 50));
    move(CPoint(250, 50));
    release(CPoint(150, 50));
    // The drop sends no leave, and nothing lies under the point any more.
    EXPECT_EQ(log, (Log { "A enter (150,50)", "B enter (250,50)", "source up (150,50)", "ended (150,50)",
                          "finished" }));
    EXPECT_EQ(dragable().currentTarget, nullptr);
}

TEST_F(Dragging, TheLabelIsADragBoxTextBox)
{
    DragBox box(CRect(0, 0, 60, 16), nullptr, 0);
    for (const char* name : { "DragBox", "TextVectorBox<DragBox>", "VectorBox", "CControl", "CView", "CBaseObject" })
        EXPECT_TRUE(box.isTypeOf(name)) << name;
    EXPECT_EQ(box.getValue(), 0.0f);
    EXPECT_EQ(box.getText(), "label");
    box.setText("Snare");
    auto* copy = dynamic_cast<DragBox*>(box.newCopy());
    // The copy has a reference of its own and is released at the end, while the original is a
    // local object and is not.
    ASSERT_NE(copy, nullptr);
    // The property file says label, so finding Snare shows that the copy takes the current text
    // and does not read the key again.
    EXPECT_EQ(copy->getText(), "Snare");
    EXPECT_EQ(copy->getViewSize(), box.getViewSize());
    copy->forget();
}

} // namespace
} // namespace Felu::Test
