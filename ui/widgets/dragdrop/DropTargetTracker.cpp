/*
 * Finds a target by hit testing the frame and walking up the parents, and keeps it in
 * currentTarget between drag steps. A drop does not rely on that target: it tests the position
 * afresh and offers the data up the parent chain. Event handlers may remove views, so references
 * are held around the calls.
 */
#include "ui/widgets/dragdrop/DropTargetTracker.h"

#include "ui/toolkit/frame/CFrame.h"
#include "ui/widgets/dragdrop/IDropable.h"

namespace Vudarar {
namespace {

// Keeps a view alive across a call into it; null is allowed.
class Retained {
public:
    explicit Retained(VSTGUI::CView* view) : view(view)
    {
        if (view != nullptr)
            view->remember();
    }
    ~Retained()
    {
        if (view != nullptr)
            view->forget();
    }
    // A copy would release the same reference twice.
    Retained(const Retained&) = delete;
    Retained& operator=(const Retained&) = delete;

private:
    VSTGUI::CView* view;
};

bool reachable(VSTGUI::CView* view) { return view != nullptr && view->isAttached(); }

} // namespace

DropTargetTracker::~DropTargetTracker()
{
    clearCurrentTarget();
}

void DropTargetTracker::setCurrentTarget(VSTGUI::CView* target)
{
    if (target == currentTarget)
        return;
    // Taken before the old target is released, since that release could otherwise destroy the new
    // one along with it.
    if (target != nullptr)
        target->remember();
    clearCurrentTarget();
    currentTarget = target;
}

void DropTargetTracker::clearCurrentTarget()
{
    if (VSTGUI::CView* old = currentTarget) {
        // Emptied first, so that code run by the release already finds no target.
        currentTarget = nullptr;
        old->forget();
    }
}

VSTGUI::CView* DropTargetTracker::getViewAt(VSTGUI::CView* source, VSTGUI::CPoint& where)
{
    VSTGUI::CFrame* frame = source != nullptr ? source->getFrame() : nullptr;
    if (frame == nullptr)
        return nullptr;
    // Changes the caller's point, so the same point must not be passed in a second time as source
    // coordinates.
    source->localToFrame(where);
    if (VSTGUI::CView* deep = frame->getViewAt(where, true, false))
        return deep;
    return frame->getViewAt(where, false, false);
}

VSTGUI::CView* DropTargetTracker::findDropTarget(VSTGUI::CView* source, VSTGUI::CPoint& where)
{
    for (VSTGUI::CView* view = getViewAt(source, where); view != nullptr; view = view->getParentView())
        if (auto* dropable = dynamic_cast<IDropable*>(view))
            if (dropable->isDropTarget())
                return view;
    return nullptr;
}

void DropTargetTracker::trackDrag(VSTGUI::CView* source, VSTGUI::CPoint& where, VSTGUI::IDataPackage* drag)
{
    VSTGUI::CView* target = findDropTarget(source, where);
    Retained heldTarget(target); // a leave may remove the next target from the tree
    if (target != nullptr && target == currentTarget)
        target->onDragMove(drag, where);
    if (currentTarget != nullptr && currentTarget != target) {
        VSTGUI::CView* old = currentTarget;
        // Clearing the target gives up the tracker's reference, and this one keeps the view alive
        // through its leave event.
        Retained held(old);
        clearCurrentTarget();
        if (reachable(old))
            old->onDragLeave(drag, where);
    }
    // A view is not entered by its own drag; the previous target has had its leave by now.
    if (target == source)
        return;
    if (target != nullptr && ! reachable(target)) // removed by the events above
        target = nullptr;
    setCurrentTarget(target);
    if (target != nullptr)
        target->onDragEnter(drag, where);
}

void DropTargetTracker::drop(VSTGUI::CView* source, VSTGUI::CPoint& where, VSTGUI::IDataPackage* drag)
{
    VSTGUI::CView* view = getViewAt(source, where);
    if (view != nullptr)
        view->remember();
    while (view != nullptr) {
        const bool taken = reachable(view) && view->onDrop(drag, where);
        // A view still in the tree keeps its parent alive.
        VSTGUI::CView* parent = ! taken && reachable(view) ? view->getParentView() : nullptr;
        // Referenced before the child is released, so the walk upward never stands on a destroyed
        // view.
        if (parent != nullptr)
            parent->remember();
        view->forget();
        view = parent;
    }
    // The target gets no leave event after a drop, whether or not a view took it.
    clearCurrentTarget();
}

} // namespace Vudarar
