/*
 * Keeps an ordered list of child views, where a later entry is drawn over an earlier one and is
 * asked first for mouse and wheel input. Incoming points and rectangles are in the parent's
 * coordinates and are shifted by the container's origin before children see them. A child that
 * handles a press is kept in mouseDownView and receives the moves and the release until that
 * pointer is cleared. Calls into children may change the list or drop references, so drawing and
 * input routing hold the views they call and walk by index.
 */
#include "ui/toolkit/views/CViewContainer.h"

#include "ui/toolkit/views/CBaseObjectHold.h"
#include "ui/toolkit/drawing/CBitmap.h"
#include "ui/toolkit/drawing/CDrawContext.h"

#include <algorithm>

namespace VSTGUI {
namespace {

CRect intersection(CRect a, const CRect& b) { return a.bound(b); }

} // namespace

CViewContainer::CViewContainer(const CRect& size) : CView(size) {}

// Virtual calls in a destructor stop at this class, so overrides of removeAll and removeView in
// derived classes do not run here.
CViewContainer::~CViewContainer() { removeAll(true); }

bool CViewContainer::insertView(CView* view, std::size_t index)
{
    // On false the container has not taken the caller's reference, which the caller still has to
    // release.
    if (view == nullptr || view == this || isChild(view) || view->parentView != nullptr)
        return false;
    children.insert(children.begin() + static_cast<std::ptrdiff_t>(std::min(index, children.size())), view);
    // The link must exist before attached, and attachment before invalid, or the view could not
    // reach the frame and the repaint would be dropped.
    view->parentView = this;
    if (isAttached())
        view->attached(this);
    view->invalid();
    return true;
}

bool CViewContainer::addView(CView* view) { return insertView(view, children.size()); }

bool CViewContainer::addView(CView* view, const CRect& mouseableArea, bool mouseEnabled)
{
    if (view == nullptr)
        return false;
    view->setMouseableArea(mouseableArea);
    view->setMouseEnabled(mouseEnabled);
    return addView(view);
}

bool CViewContainer::addView(CView* view, CView* before)
{
    // A missing view makes find return the end, so the index equals the child count and the new
    // view is appended. Otherwise it takes the index of before, which moves up one place and stays
    // on top.
    const auto it = std::find(children.begin(), children.end(), before);
    return insertView(view, static_cast<std::size_t>(it - children.begin()));
}

bool CViewContainer::removeView(CView* view, bool withForget)
{
    const auto it = std::find(children.begin(), children.end(), view);
    if (it == children.end())
        return false;
    // Must come while the view is still attached, because invalidRect ignores detached views.
    view->invalid();
    if (mouseDownView == view)
        mouseDownView = nullptr;
    children.erase(it);
    if (view->isAttached())
        view->removed(this);
    // Cleared after removed, which needs the link to find the frame; forget comes last as it may
    // destroy the view.
    view->parentView = nullptr;
    if (withForget)
        view->forget();
    return true;
}

bool CViewContainer::removeAll(bool withForget)
{
    mouseDownView = nullptr;
    // The loop ends only because removeView erases the child it is given; an override that
    // declines would keep it spinning.
    while (! children.empty())
        removeView(children.back(), withForget);
    return true;
}

bool CViewContainer::isChild(const CView* view) const
{
    return std::find(children.begin(), children.end(), view) != children.end();
}

CView* CViewContainer::getViewAt(const CPoint& where, bool deep, bool mustBeMouseEnabled) const
{
    const CPoint local = where - size.getTopLeft();
    // Walks backwards since the last child is drawn on top.
    for (auto it = children.rbegin(); it != children.rend(); ++it) {
        CView* child = *it;
        if (! child->isVisible() || (mustBeMouseEnabled && ! child->getMouseEnabled()))
            continue;
        if (! child->getViewSize().pointInside(local))
            continue;
        if (deep)
            if (auto* container = dynamic_cast<CViewContainer*>(child))
                if (CView* inner = container->getViewAt(local, true, mustBeMouseEnabled))
                    return inner;
        return child;
    }
    return nullptr;
}

bool CViewContainer::sizeToFit()
{
    if (children.empty())
        return false;
    // Children are placed relative to this origin, so their furthest edges are the needed width
    // and height. Right edges of 80 and 120 with bottoms of 30 and 20 give 120 by 30; starting at
    // 0 prevents a negative size.
    CCoord right = 0, bottom = 0;
    for (CView* child : children) {
        right = std::max(right, child->getViewSize().right);
        bottom = std::max(bottom, child->getViewSize().bottom);
    }
    CRect fitted = size;
    fitted.setWidth(right).setHeight(bottom);
    setViewSize(fitted);
    // setViewSize only moves the mouse area, so the new extent has to be set separately.
    setMouseableArea(fitted);
    return true;
}

void CViewContainer::drawBackgroundRect(CDrawContext* context, const CRect& rect)
{
    if (transparent)
        return;
    if (background != nullptr) {
        CRect area = rect;
        // The bitmap offset follows the rectangle, so a partial repaint lines up with a full one.
        // With a rectangle at (10, 20) and a background offset of (5, 0), the bitmap is drawn with
        // offset (15, 20).
        CPoint offset = rect.getTopLeft() + backgroundOffset;
        background->draw(context, area, offset);
        return;
    }
    if (backgroundColor.alpha == 0)
        return;
    context->setFillColor(backgroundColor);
    context->drawRect(rect, kDrawFilled);
}

void CViewContainer::draw(CDrawContext* context) { drawRect(context, size); }

void CViewContainer::drawRect(CDrawContext* context, const CRect& updateRect)
{
    if (context == nullptr)
        return;
    CBaseObjectHold self(this);
    const CRect visibleUpdate = intersection(updateRect, size);
    if (visibleUpdate.isEmpty())
        return;
    context->saveGlobalState();
    // The clip is set before the translation and so uses the parent's coordinates. For a container
    // covering (20, 30) to (120, 130) and an update of (0, 0) to (50, 50), the clip is (20, 30) to
    // (50, 50) and local becomes (0, 0) to (30, 20).
    context->setClipRect(visibleUpdate);
    context->translate(size.getTopLeft());
    CRect local = visibleUpdate;
    local.offset(-size.left, -size.top);
    drawBackgroundRect(context, local);
    // An index with the size read afresh survives a child changing the list while it draws, where
    // an iterator could be invalidated.
    for (std::size_t i = 0; i < children.size(); ++i) {
        CView* child = children[i];
        if (! child->isVisible() || ! child->checkUpdate(local))
            continue;
        CBaseObjectHold held(child);
        const CRect childUpdate = intersection(local, child->getViewSize());
        context->saveGlobalState();
        context->setClipRect(childUpdate);
        // Alpha multiplies down the tree, so a child at 0.5 inside a container drawn at 0.5 ends
        // up at 0.25; restoring the state undoes it for the next sibling.
        context->setGlobalAlpha(context->getGlobalAlpha() * child->getAlphaValue());
        child->drawRect(context, childUpdate);
        context->restoreGlobalState();
    }
    context->restoreGlobalState();
    setDirty(false);
}

bool CViewContainer::attached(CView* parent)
{
    // The container attaches first, so that children can climb through it to the frame when their
    // turn comes.
    if (! CView::attached(parent))
        return false;
    for (std::size_t i = 0; i < children.size(); ++i)
        children[i]->attached(this);
    return true;
}

bool CViewContainer::removed(CView* parent)
{
    if (! isAttached())
        return false;
    mouseDownView = nullptr;
    // Children go first, while this container is still attached. They stay in the list with
    // parentView set, so a later attached call brings them back.
    for (std::size_t i = 0; i < children.size(); ++i)
        children[i]->removed(this);
    return CView::removed(parent);
}

CView* CViewContainer::mouseTargetAt(const CPoint& local, const CButtonState& buttons, std::size_t below) const
{
    // below is exclusive: with a value of 2, children 1 and 0 are tested. The limit on it guards
    // against a list that shrank during a handler.
    for (std::size_t i = std::min(below, children.size()); i-- > 0;) {
        CView* child = children[i];
        if (child->isVisible() && child->getMouseEnabled() && child->hitTest(local, buttons))
            return child;
    }
    return nullptr;
}

CMouseEventResult CViewContainer::onMouseDown(CPoint& where, const CButtonState& buttons)
{
    const CPoint local = where - size.getTopLeft();
    std::size_t below = children.size();
    while (CView* child = mouseTargetAt(local, buttons, below)) {
        // Noted before the handler runs, as it may alter the list; if the child declines, the
        // search resumes beneath it.
        below = static_cast<std::size_t>(std::find(children.begin(), children.end(), child) - children.begin());
        CMouseEventResult result;
        {
            CBaseObjectHold held(child);
            CPoint point = local;
            result = child->onMouseDown(point, buttons);
            // A handler may remove its own view, and recording it then would leave mouseDownView
            // pointing at a view that is no longer a child.
            if (result == kMouseEventHandled && isChild(child))
                mouseDownView = child;
        }
        if (result == kMouseEventHandled || result == kMouseDownEventHandledButDontNeedMovedOrUpEvents)
            return result;
    }
    return kMouseEventNotHandled;
}

CMouseEventResult CViewContainer::onMouseMoved(CPoint& where, const CButtonState& buttons)
{
    const CPoint local = where - size.getTopLeft();
    // Without a view holding the press, only hovering (no button down) reaches the view under the mouse.
    CView* target = mouseDownView;
    if (target == nullptr && buttons.getButtonState() == 0)
        target = mouseTargetAt(local, buttons, children.size());
    if (target == nullptr)
        return kMouseEventNotHandled;
    CBaseObjectHold held(target);
    CPoint point = local;
    return target->onMouseMoved(point, buttons);
}

CMouseEventResult CViewContainer::onMouseUp(CPoint& where, const CButtonState& buttons)
{
    CView* target = mouseDownView;
    // Cleared before the call, so the press is over even if the handler changes the tree or starts
    // something new.
    mouseDownView = nullptr;
    if (target == nullptr)
        return kMouseEventNotHandled;
    CBaseObjectHold held(target);
    CPoint point = where - size.getTopLeft();
    return target->onMouseUp(point, buttons);
}

bool CViewContainer::onWheel(const CPoint& where, const float& distance, const CButtonState& buttons)
{
    // Goes to this class's axis form, which asks the children. CView's axis form calls the plain
    // one, so using it here would loop.
    return onWheel(where, kMouseWheelAxisY, distance, buttons);
}

bool CViewContainer::onWheel(const CPoint& where, const CMouseWheelAxis& axis, const float& distance,
                             const CButtonState& buttons)
{
    const CPoint local = where - size.getTopLeft();
    std::size_t below = children.size();
    while (CView* child = mouseTargetAt(local, buttons, below)) {
        below = static_cast<std::size_t>(std::find(children.begin(), children.end(), child) - children.begin());
        CBaseObjectHold held(child);
        // A child that declines lets the wheel pass to the one beneath it, as with a press.
        if (child->onWheel(local, axis, distance, buttons))
            return true;
    }
    return false;
}

CMessageResult CViewContainer::notify(CBaseObject* sender, IdStringPtr message)
{
    if (message == kMsgViewSizeChanged) {
        // The whole container is repainted, even if the child was resized with invalidate set to
        // false.
        invalid();
        return kMessageNotified;
    }
    return CView::notify(sender, message);
}

bool CViewContainer::isTypeOf(IdStringPtr className) const
{
    return sameName(className, "CViewContainer") || CView::isTypeOf(className);
}

} // namespace VSTGUI
