/*
 * Turns press, move and release into a drag. A press records its point and buttons, moving far
 * enough starts the drag, further moves go to the target tracking and shift the label, and the
 * release delivers the drop. A non-zero startButtons means a press is pending, and dragging means
 * the drag has begun. The label and the keyboard hook are each backed by a held reference, and
 * their release functions do nothing when repeated, so several paths can call them.
 */
#include "ui/widgets/dragdrop/IDragable.h"

#include "ui/toolkit/frame/CFrame.h"
#include "ui/widgets/dragdrop/DragBox.h"

namespace Vudarar {
namespace {

// Hides the drag view while the view under the pointer is looked up: the label
// sits at the pointer and would hide every target.
class DragViewHidden {
public:
    // Remembers only a view that was visible, so the destructor does not show one that was hidden
    // before.
    explicit DragViewHidden(VSTGUI::CView* view) : view(view != nullptr && view->isVisible() ? view : nullptr)
    {
        if (this->view != nullptr)
            this->view->setVisible(false);
    }
    ~DragViewHidden()
    {
        if (view != nullptr)
            view->setVisible(true);
    }
    DragViewHidden(const DragViewHidden&) = delete;
    DragViewHidden& operator=(const DragViewHidden&) = delete;

private:
    VSTGUI::CView* view;
};

} // namespace

IDragable::~IDragable()
{
    // The frame's hook points at this object, so it has to go before the object does.
    releaseKeyboardHook();
    removeDragView();
}

bool IDragable::isDragButton(const VSTGUI::CButtonState& buttons)
{
    // Needs an actual button, so modifier keys alone do not count.
    return buttons.getButtonState() != 0 && (buttons & kDragButtons) != 0;
}

VSTGUI::CMouseEventResult IDragable::onMouseDown(VSTGUI::CPoint& where, const VSTGUI::CButtonState& buttons)
{
    if (! canDrag() || ! isDragButton(buttons))
        return VSTGUI::kMouseEventNotHandled;
    // Leftovers of a drag whose release never came.
    releaseKeyboardHook();
    removeDragView();
    clearCurrentTarget();
    dragging = false;
    startPoint = where;
    startButtons = buttons;
    return VSTGUI::kMouseEventHandled;
}

VSTGUI::CMouseEventResult IDragable::onMouseMoved(VSTGUI::CPoint& where, const VSTGUI::CButtonState& buttons)
{
    if (! isDragButton(buttons))
        return VSTGUI::kMouseEventHandled;
    if (dragging) {
        {
            // The inner scope shows the label again before it is moved.
            DragViewHidden hidden(dragView);
            trackDrag(getDragSourceView(), where, this);
        }
        // The tracking has converted the point in place to frame coordinates, which the label, a
        // child of the frame, is positioned in.
        if (dragView != nullptr)
            moveDragView(dragView, where);
        return VSTGUI::kMouseEventHandled;
    }
    if (std::int32_t(startButtons) == 0)
        return VSTGUI::kMouseEventHandled; // no press of ours is pending
    // A change of buttons before the drag starts ends the press: the frame gets a release at the
    // start point with the original buttons. The point is copied because the handler takes it by
    // reference.
    if (buttons != startButtons) {
        VSTGUI::CView* source = getDragSourceView();
        if (VSTGUI::CFrame* frame = source != nullptr ? source->getFrame() : nullptr) {
            VSTGUI::CPoint point = startPoint;
            frame->onMouseUp(point, startButtons);
        }
        return VSTGUI::kMouseEventHandled;
    }
    const double dx = where.x - startPoint.x;
    const double dy = where.y - startPoint.y;
    // Compares squares and so needs no root: a move by 3 and 4 is tested as 25.
    if (dx * dx + dy * dy > kDragStartDistanceSquared)
        startDrag(where, buttons);
    return VSTGUI::kMouseEventHandled;
}

void IDragable::startDrag(VSTGUI::CPoint& where, const VSTGUI::CButtonState& buttons)
{
    VSTGUI::CView* source = getDragSourceView();
    if (blocksKeysWhileDragging())
        if (VSTGUI::CFrame* frame = source != nullptr ? source->getFrame() : nullptr) {
            // The frame is kept with its own reference, so the hook can be removed from that same
            // frame even if the source view has left it.
            frame->remember();
            hookFrame = frame;
            frame->registerKeyboardHook(this);
        }
    dragStarted(where, buttons);
    dragging = true;
    VSTGUI::CRect rect;
    std::string text;
    // Without label information the drag runs all the same, just with no label.
    if (getDragViewInfo(rect, text)) {
        removeDragView();
        dragView = createDragView(rect, where, text);
        // Our own reference besides the frame's, given back in removeDragView.
        if (dragView != nullptr)
            dragView->remember();
    }
}

VSTGUI::CMouseEventResult IDragable::onMouseUp(VSTGUI::CPoint& where, const VSTGUI::CButtonState& buttons)
{
    // Done before canDrag is asked, so a refusal leaves no label behind, and before the drop,
    // whose hit test the label would block.
    if (dragging)
        removeDragView();
    if (! canDrag())
        return VSTGUI::kMouseEventNotHandled;
    if (dragging) {
        if (blocksKeysWhileDragging())
            releaseKeyboardHook();
        // Comes before the drop because the drop converts the point to frame coordinates.
        dragEnded(where, buttons);
        drop(getDragSourceView(), where, this);
        clearCurrentTarget();
    }
    // A hook registered while blocking was on goes with the drag in any case.
    releaseKeyboardHook();
    startButtons = 0;
    dragging = false;
    // Runs after the state is reset, and also for a press that never became a drag.
    dragFinished();
    return VSTGUI::kMouseEventHandled;
}

VSTGUI::CView* IDragable::createDragView(const VSTGUI::CRect& rect, const VSTGUI::CPoint& where,
                                         const std::string& text)
{
    VSTGUI::CView* source = getDragSourceView();
    VSTGUI::CFrame* frame = source != nullptr ? source->getFrame() : nullptr;
    if (frame == nullptr)
        return nullptr;
    VSTGUI::CPoint topLeft = where;
    source->localToFrame(topLeft);
    // Only the size of rect counts; the place comes from the pointer. An 80 by 20 rect at frame
    // point 100, 50 covers 100, 50 to 180, 70.
    const VSTGUI::CRect placed(topLeft.x, topLeft.y, topLeft.x + rect.getWidth(), topLeft.y + rect.getHeight());
    auto* box = new DragBox(placed, nullptr, 0);
    box->setText(text);
    box->setDirty(true);
    frame->addView(box);
    return box;
}

void IDragable::moveDragView(VSTGUI::CView* view, const VSTGUI::CPoint& where)
{
    // Marked before and after the move, so both the old and the new area are repainted.
    view->invalid();
    VSTGUI::CRect rect = view->getViewSize();
    VSTGUI::CPoint topLeft = where;
    topLeft.offset(getDragViewOffset(rect));
    rect.moveTo(topLeft);
    view->setViewSize(rect, true);
    view->invalid();
}

void IDragable::removeDragView()
{
    VSTGUI::CView* view = dragView;
    if (view == nullptr)
        return;
    dragView = nullptr;
    // A label already out of the tree has no parent, and then only our reference is left to drop.
    if (auto* parent = dynamic_cast<VSTGUI::CViewContainer*>(view->getParentView())) {
        parent->removeView(view);
        parent->invalid();
    }
    view->forget();
}

void IDragable::releaseKeyboardHook()
{
    VSTGUI::CFrame* frame = hookFrame;
    if (frame == nullptr)
        return;
    // Cleared first so that a nested call returns at once; the frame is released last because
    // unregistering still needs it.
    hookFrame = nullptr;
    frame->unregisterKeyboardHook(this);
    frame->forget();
}

} // namespace Vudarar
