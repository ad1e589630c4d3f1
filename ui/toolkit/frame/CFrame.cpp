/*
 * Runs the root of a view tree between a platform window and its views. Window events enter
 * through the platformOn functions, which record the mouse, offer presses, moves and keys to
 * observers or hooks, then route to the modal view or the usual container handling. Hover, focus,
 * modal and drag targets are raw pointers, so a view leaving the tree has to pass through
 * onViewRemoved, which clears them. Handlers may remove views or release the frame, hence the
 * holds and copied lists around callbacks. The clipboard backend is shared by all frames behind a
 * mutex.
 */
#include "ui/toolkit/frame/CFrame.h"

#include "framework/platform/DebugAssert.h"
#include "framework/platform/PlatformUtilities.h"
#include "ui/toolkit/views/Animator.h"
#include "ui/toolkit/views/CBaseObjectHold.h"
#include "ui/toolkit/drawing/CDrawContext.h"
#include "ui/toolkit/views/CVSTGUITimer.h"
#include "ui/toolkit/frame/VSTGUIEditorInterface.h"

#include <algorithm>
#include <cmath>
#include <mutex>

namespace VSTGUI {
namespace {

constexpr const char* kUiThreadRule = "the editor's frame runs on the UI thread only";

// Goes first in an entry point, before any state is touched, because the frame's members have no
// lock.
#define FELU_FRAME_ENTRY() FELU_DEBUG_ASSERT(Vudarar::isUiThread(), kUiThreadRule)

struct ClipboardSlot {
    std::mutex mutex;
    std::shared_ptr<IClipboard> clipboard;
};

ClipboardSlot& clipboardSlot()
{
    // A function-local static is built on first use, so it is ready even for a caller running
    // during static initialisation.
    static ClipboardSlot slot;
    return slot;
}

std::shared_ptr<IClipboard> currentClipboard()
{
    auto& slot = clipboardSlot();
    // The pointer is copied under the lock and used after it is released: a backend replaced
    // meanwhile lives on through the caller's copy, and clipboard work does not hold the mutex.
    std::lock_guard<std::mutex> lock(slot.mutex);
    return slot.clipboard;
}

} // namespace

// The origin of frameSize is dropped: (10, 20, 410, 320) becomes (0, 0, 400, 300), so frame
// coordinates start at zero.
CFrame::CFrame(const CRect& frameSize, VSTGUIEditorInterface* editor)
    : CViewContainer(CRect(0, 0, frameSize.getWidth(), frameSize.getHeight())), editor(editor)
{
    CViewContainer::attached(nullptr); // the root is always in its tree
}

CFrame::~CFrame()
{
    // Observers hear of the end first; none is told anything after.
    const std::vector<IMouseObserver*> observers = std::move(mouseObservers);
    mouseObservers.clear();
    for (IMouseObserver* observer : observers)
        observer->onFrameDestroyed(this);
    close();
    // The timer's callback captures this frame, so the timer is released before the views it would
    // call.
    if (idleTimer != nullptr) {
        idleTimer->forget();
        idleTimer = nullptr;
    }
    // Cleared before removeAll, so that onViewRemoved matches none of these pointers and sends no
    // looseFocus during destruction. The animator has to outlast removeAll, because onViewRemoved
    // still uses it.
    modalView = nullptr;
    focusView = nullptr;
    mouseOverView = nullptr;
    dragView = nullptr;
    removeAll(true);
    idleViews.clear();
    if (animator != nullptr) {
        animator->forget();
        animator = nullptr;
    }
}

bool CFrame::open(void* parent, PlatformType type)
{
    FELU_FRAME_ENTRY();
    // A second open is refused until close has released the first window.
    if (ownedPlatform != nullptr || parent == nullptr)
        return false;
    ownedPlatform = createPlatformFrame(*this, size, parent, type);
    if (ownedPlatform == nullptr)
        return false;
    platformFrame = ownedPlatform.get();
    return true;
}

void CFrame::close()
{
    // Only a pointer to the owned window is cleared; one that points elsewhere is left as it is.
    if (platformFrame == ownedPlatform.get())
        platformFrame = nullptr;
    ownedPlatform.reset();
}

bool CFrame::setSize(CCoord width, CCoord height)
{
    FELU_FRAME_ENTRY();
    const CRect newSize(0, 0, width, height);
    // The finite test is needed because NaN would slip past both comparisons with zero.
    if (! newSize.isFinite() || width <= 0 || height <= 0)
        return false;
    if (newSize == size)
        return true;
    // The editor can veto the change, so it is asked before any member is altered.
    if (editor != nullptr && ! editor->beforeSizeChange(newSize, size))
        return false;
    size = newSize;
    mouseableArea = newSize;
    if (platformFrame != nullptr)
        platformFrame->setSize(newSize);
    invalid();
    return true;
}

void CFrame::idle()
{
    FELU_FRAME_ENTRY();
    if (inIdle)
        return;
    inIdle = true;
    // This hold ends at the closing brace, after inIdle is reset, so the reset still writes to a
    // live frame.
    CBaseObjectHold self(this);
    if (! kDirtyCallAlwaysOnMainThread)
        invalidateDirtyViews(*this);
    inIdle = false;
}

void CFrame::invalidateDirtyViews(CViewContainer& container)
{
    for (std::size_t i = 0; i < container.getNbViews(); ++i) {
        CView* child = container.getView(i);
        if (! child->isVisible())
            continue;
        // A dirty container is invalidated whole and its children are not visited, so a dirty
        // child keeps its flag until a later pass. Hidden views keep theirs until they are visible
        // again.
        if (child->isDirty()) {
            child->invalid();
            child->setDirty(false);
        } else if (auto* inner = dynamic_cast<CViewContainer*>(child)) {
            invalidateDirtyViews(*inner);
        }
    }
}

bool CFrame::setModalView(CView* view)
{
    FELU_FRAME_ENTRY();
    // Modal views do not stack: a second one is refused until a call with null has removed the
    // first.
    if (view != nullptr && modalView != nullptr)
        return false;
    if (modalView != nullptr) {
        CView* old = modalView;
        // Cleared first, so that code run by the removal already sees a frame without a modal
        // view.
        modalView = nullptr;
        removeView(old, true);
    }
    if (view != nullptr) {
        // Modal before it is added, so that the view sees itself as modal when attached.
        modalView = view;
        if (! addView(view)) {
            // A view that could not be added must not stay modal, or it would shut the other views
            // off from input.
            modalView = nullptr;
            return false;
        }
    }
    return true;
}

void CFrame::setFocusView(CView* view)
{
    if (view == focusView)
        return;
    CView* old = focusView;
    // Switched before the callbacks, so looseFocus already sees the new focus, and a nested call
    // for the same view returns at once.
    focusView = view;
    if (old != nullptr)
        old->looseFocus();
    if (view != nullptr)
        view->takeFocus();
}

void CFrame::setClipboard(const std::string& text)
{
    if (auto clipboard = currentClipboard())
        clipboard->setText(text);
}

std::string CFrame::getClipboard()
{
    auto clipboard = currentClipboard();
    return clipboard != nullptr ? clipboard->getText() : std::string();
}

void CFrame::setClipboardBackend(std::shared_ptr<IClipboard> clipboard)
{
    auto& slot = clipboardSlot();
    std::lock_guard<std::mutex> lock(slot.mutex);
    slot.clipboard = std::move(clipboard);
}

void CFrame::registerKeyboardHook(IKeyboardHook* hook)
{
    // Each hook is kept once, so registering it again does not make it see a key twice.
    if (hook != nullptr && std::find(keyboardHooks.begin(), keyboardHooks.end(), hook) == keyboardHooks.end())
        keyboardHooks.push_back(hook);
}

void CFrame::unregisterKeyboardHook(IKeyboardHook* hook)
{
    keyboardHooks.erase(std::remove(keyboardHooks.begin(), keyboardHooks.end(), hook), keyboardHooks.end());
}

void CFrame::registerMouseObserver(IMouseObserver* observer)
{
    if (observer != nullptr && ! hasMouseObserver(observer))
        mouseObservers.push_back(observer);
}

void CFrame::unregisterMouseObserver(IMouseObserver* observer)
{
    mouseObservers.erase(std::remove(mouseObservers.begin(), mouseObservers.end(), observer), mouseObservers.end());
}

bool CFrame::hasMouseObserver(IMouseObserver* observer) const
{
    return std::find(mouseObservers.begin(), mouseObservers.end(), observer) != mouseObservers.end();
}

template <class Call>
void CFrame::forEachMouseObserver(Call call)
{
    // Works on a copy, since a callback may change the list. An observer removed meanwhile fails
    // the check against the live list and is skipped; one added waits for the next event. A true
    // result from call ends the loop.
    const std::vector<IMouseObserver*> observers = mouseObservers;
    for (IMouseObserver* observer : observers)
        if (hasMouseObserver(observer) && call(observer))
            return;
}

template <class Ask>
bool CFrame::observersHandle(Ask ask)
{
    bool handled = false;
    forEachMouseObserver([&](IMouseObserver* observer) {
        handled = ask(observer) == kMouseEventHandled;
        return handled;
    });
    return handled;
}

Animation::Animator* CFrame::getAnimator()
{
    if (animator == nullptr)
        animator = new Animation::Animator();
    return animator;
}

void CFrame::setCursor(CCursorType newCursor)
{
    cursor = newCursor;
    if (platformFrame != nullptr)
        platformFrame->setMouseCursor(newCursor);
}

bool CFrame::isInsideModal(CView* view) const
{
    // Without a modal view everything counts as inside, even null. With one, only the modal view
    // and its descendants do.
    if (modalView == nullptr)
        return true;
    for (CView* v = view; v != nullptr; v = v->getParentView())
        if (v == modalView)
            return true;
    return false;
}

void CFrame::clearMouseViews(const CPoint& where, const CButtonState& buttons)
{
    CView* old = mouseOverView;
    // Cleared before the callbacks, so a nested call finds no hovered view and the exit is not
    // sent twice.
    mouseOverView = nullptr;
    if (old == nullptr)
        return;
    // The exit handler may remove its own view, yet the observers are still given the pointer
    // afterwards.
    CBaseObjectHold held(old);
    CPoint point = where;
    old->frameToLocal(point);
    old->onMouseExited(point, buttons);
    forEachMouseObserver([&](IMouseObserver* observer) {
        observer->onMouseExited(old, this);
        return false;
    });
}

void CFrame::checkMouseViews(const CPoint& where, const CButtonState& buttons)
{
    CView* target = getViewAt(where, true, true);
    // While a modal view is up, moving off it onto another view therefore gives an exit and no
    // enter.
    if (target != nullptr && ! isInsideModal(target))
        target = nullptr;
    if (target == mouseOverView)
        return;
    // The old view's exit comes before the new view's enter; a move within the same view has
    // already returned above.
    clearMouseViews(where, buttons);
    if (target == nullptr)
        return;
    mouseOverView = target;
    CBaseObjectHold held(target);
    CPoint point = where;
    target->frameToLocal(point);
    target->onMouseEntered(point, buttons);
    forEachMouseObserver([&](IMouseObserver* observer) {
        observer->onMouseEntered(target, this);
        return false;
    });
}

// Asks the window if there is one, otherwise gives the position last stored by recordMouse.
CPoint& CFrame::getCurrentMouseLocation(CPoint& where) const
{
    where = platformFrame != nullptr ? platformFrame->getCurrentMousePosition() : mouseLocation;
    return where;
}

CButtonState CFrame::getCurrentMouseButtons() const
{
    return platformFrame != nullptr ? platformFrame->getCurrentMouseButtons() : mouseButtons;
}

void CFrame::invalidFrameRect(const CRect& rect)
{
    if (platformFrame == nullptr || ! rect.isFinite())
        return;
    CRect bounded = rect;
    // In a 400 by 300 frame, (380, 280, 450, 350) is cut to (380, 280, 400, 300); a rectangle
    // wholly outside ends up empty and is not passed on.
    bounded.bound(size);
    if (! bounded.isEmpty())
        platformFrame->invalidRect(bounded);
}

void CFrame::addIdleView(CView* view)
{
    if (std::find(idleViews.begin(), idleViews.end(), view) != idleViews.end())
        return;
    idleViews.push_back(view);
    if (idleTimer == nullptr)
        idleTimer = new CVSTGUITimer([this](CVSTGUITimer*) { fireIdleViews(); }, kIdleRateMs, false);
    idleTimer->start();
}

void CFrame::removeIdleView(CView* view)
{
    idleViews.erase(std::remove(idleViews.begin(), idleViews.end(), view), idleViews.end());
    // The timer is stopped but kept, and addIdleView starts it again for the next view.
    if (idleViews.empty() && idleTimer != nullptr)
        idleTimer->stop();
}

void CFrame::fireIdleViews()
{
    CBaseObjectHold self(this);
    const std::vector<CView*> current = idleViews;
    for (CView* view : current) {
        // An earlier onIdle may have removed this view, so it is looked up in the live list before
        // its pointer is used.
        if (std::find(idleViews.begin(), idleViews.end(), view) == idleViews.end())
            continue;
        CBaseObjectHold held(view);
        view->onIdle();
    }
}

void CFrame::onViewRemoved(CView* view)
{
    if (view == mouseOverView)
        mouseOverView = nullptr;
    if (view == focusView) {
        // Cleared before looseFocus, so the callback no longer finds the leaving view as the
        // focus.
        focusView = nullptr;
        view->looseFocus();
    }
    if (view == modalView)
        modalView = nullptr;
    if (view == dragView)
        dragView = nullptr;
    removeIdleView(view);
    if (animator != nullptr)
        animator->removeAnimations(view);
}

void CFrame::recordMouse(const CPoint& where, const CButtonState& buttons)
{
    mouseLocation = where;
    mouseButtons = buttons;
}

void CFrame::platformDrawRect(CDrawContext* context, const CRect& updateRect)
{
    FELU_FRAME_ENTRY();
    drawRect(context, updateRect);
}

CMouseEventResult CFrame::platformOnMouseDown(CPoint& where, const CButtonState& buttons)
{
    FELU_FRAME_ENTRY();
    recordMouse(where, buttons);
    CBaseObjectHold self(this);
    // Observers come before the modal test, so they also see presses outside the modal view and
    // can swallow them.
    if (observersHandle([&](IMouseObserver* observer) { return observer->onMouseDown(this, where, buttons); }))
        return kMouseEventHandled;
    if (modalView == nullptr)
        return onMouseDown(where, buttons);
    CView* modal = modalView;
    // A press beside the modal view is reported as not handled and reaches no view beneath it.
    if (! modal->isVisible() || ! modal->hitTest(where, buttons))
        return kMouseEventNotHandled;
    CBaseObjectHold held(modal);
    CPoint point = where;
    const CMouseEventResult result = modal->onMouseDown(point, buttons);
    // The handler may have closed the modal view, so it becomes the mouse-down view only while it
    // is still a child.
    if (result == kMouseEventHandled && isChild(modal))
        mouseDownView = modal;
    return result;
}

CMouseEventResult CFrame::platformOnMouseMoved(CPoint& where, const CButtonState& buttons)
{
    FELU_FRAME_ENTRY();
    recordMouse(where, buttons);
    CBaseObjectHold self(this);
    // Hover stays as it was while a view owns the press; platformOnMouseUp brings it up to date.
    if (mouseDownView == nullptr)
        checkMouseViews(where, buttons);
    if (observersHandle([&](IMouseObserver* observer) { return observer->onMouseMoved(this, where, buttons); }))
        return kMouseEventHandled;
    // A press in progress takes precedence: its moves go through onMouseMoved below even with a
    // modal view up.
    if (modalView != nullptr && mouseDownView == nullptr) {
        CBaseObjectHold held(modalView);
        CPoint point = where;
        return modalView->onMouseMoved(point, buttons);
    }
    return onMouseMoved(where, buttons);
}

CMouseEventResult CFrame::platformOnMouseUp(CPoint& where, const CButtonState& buttons)
{
    FELU_FRAME_ENTRY();
    recordMouse(where, buttons);
    CBaseObjectHold self(this);
    const CMouseEventResult result = onMouseUp(where, buttons);
    // The button bits are masked out, so a view entered now does not see the button that was just
    // released.
    checkMouseViews(where, buttons & ~kMouseButtonMask);
    return result;
}

CMouseEventResult CFrame::platformOnMouseExited(CPoint& where, const CButtonState& buttons)
{
    FELU_FRAME_ENTRY();
    recordMouse(where, buttons);
    CBaseObjectHold self(this);
    clearMouseViews(where, buttons);
    return kMouseEventHandled;
}

bool CFrame::platformOnMouseWheel(const CPoint& where, CMouseWheelAxis axis, float distance,
                                  const CButtonState& buttons)
{
    FELU_FRAME_ENTRY();
    // Tested before recordMouse, so that a NaN or infinite position is not stored.
    if (! where.isFinite() || ! std::isfinite(distance))
        return false;
    recordMouse(where, buttons);
    CBaseObjectHold self(this);
    if (modalView == nullptr)
        return onWheel(where, axis, distance, buttons);
    CView* modal = modalView;
    if (! modal->isVisible() || ! modal->hitTest(where, buttons))
        return false;
    CBaseObjectHold held(modal);
    return modal->onWheel(where, axis, distance, buttons);
}

std::int32_t CFrame::platformOnKeyDown(VstKeyCode& key)
{
    FELU_FRAME_ENTRY();
    return dispatchKey(key, true);
}

std::int32_t CFrame::platformOnKeyUp(VstKeyCode& key)
{
    FELU_FRAME_ENTRY();
    return dispatchKey(key, false);
}

std::int32_t CFrame::dispatchKey(VstKeyCode& key, bool down)
{
    CBaseObjectHold self(this);
    const std::vector<IKeyboardHook*> hooks = keyboardHooks;
    for (IKeyboardHook* hook : hooks) {
        // Hooks are called from a copy; one that an earlier hook unregistered is skipped.
        if (std::find(keyboardHooks.begin(), keyboardHooks.end(), hook) == keyboardHooks.end())
            continue;
        if ((down ? hook->onKeyDown(key, this) : hook->onKeyUp(key, this)) == 1)
            return 1;
    }
    // From the focus view up its parents; with a modal view, never beyond it.
    CView* start = focusView != nullptr && isInsideModal(focusView) ? focusView : modalView;
    std::vector<CView*> chain;
    // For a focused field in a panel inside the modal view, the chain is field, panel, modal view.
    // The frame itself is left out; with neither focus nor modal view the chain is empty and the
    // result is -1.
    for (CView* view = start; view != nullptr && view != this; view = view->getParentView()) {
        chain.push_back(view);
        if (view == modalView)
            break;
    }
    // The whole chain is held before any handler runs, because a handler may remove its parents; a
    // parent detached that way is skipped below. The forget loop balances this even after an early
    // break.
    for (CView* view : chain)
        view->remember();
    std::int32_t result = -1;
    for (CView* view : chain) {
        if (! view->isAttached() && view != start)
            continue;
        result = down ? view->onKeyDown(key) : view->onKeyUp(key);
        if (result == 1)
            break;
    }
    for (CView* view : chain)
        view->forget();
    return result == 1 ? 1 : -1;
}

CView* CFrame::dropTargetAt(const CPoint& where) const
{
    CView* target = getViewAt(where, true, false);
    if (target != nullptr && ! isInsideModal(target))
        return nullptr;
    return target;
}

void CFrame::trackDrag(IDataPackage* drag, const CPoint& where, bool moved)
{
    CView* target = dropTargetAt(where);
    // A drop passes moved as false, so a view already entered gets onDrop without another
    // onDragMove, while a newly reached one still gets onDragEnter first.
    if (target == dragView) {
        if (target != nullptr && moved) {
            CBaseObjectHold held(target);
            CPoint point = where;
            target->onDragMove(drag, target->frameToLocal(point));
        }
        return;
    }
    leaveDragView(drag, where);
    if (target != nullptr && target->isAttached()) {
        dragView = target;
        CBaseObjectHold held(target);
        CPoint point = where;
        target->onDragEnter(drag, target->frameToLocal(point));
    }
}

void CFrame::leaveDragView(IDataPackage* drag, const CPoint& where)
{
    if (CView* old = dragView) {
        // Cleared before the callback, so a nested leave finds nothing and onDragLeave is sent
        // once.
        dragView = nullptr;
        CBaseObjectHold held(old);
        CPoint point = where;
        old->onDragLeave(drag, old->frameToLocal(point));
    }
}

void CFrame::platformOnDragEnter(IDataPackage* drag, const CPoint& where)
{
    FELU_FRAME_ENTRY();
    CBaseObjectHold self(this);
    trackDrag(drag, where, true);
}

void CFrame::platformOnDragMove(IDataPackage* drag, const CPoint& where)
{
    FELU_FRAME_ENTRY();
    CBaseObjectHold self(this);
    trackDrag(drag, where, true);
}

void CFrame::platformOnDragLeave(IDataPackage* drag, const CPoint& where)
{
    FELU_FRAME_ENTRY();
    CBaseObjectHold self(this);
    leaveDragView(drag, where);
}

bool CFrame::platformOnDrop(IDataPackage* drag, const CPoint& where)
{
    FELU_FRAME_ENTRY();
    CBaseObjectHold self(this);
    // The drop position may differ from the last move, so the target is brought up to date first.
    trackDrag(drag, where, false);
    CView* target = dragView;
    // The drop ends the drag for this view: a platformOnDragLeave that follows finds no view to
    // notify.
    dragView = nullptr;
    if (target == nullptr)
        return false;
    CBaseObjectHold held(target);
    CPoint point = where;
    return target->onDrop(drag, target->frameToLocal(point));
}

bool CFrame::isTypeOf(IdStringPtr className) const
{
    return sameName(className, "CFrame") || CViewContainer::isTypeOf(className);
}

} // namespace VSTGUI
