/*
 * Gives the base behaviour of a view: geometry, visibility, background, attachment to a parent and
 * repaint requests. The parentView chain is what ties it together: getFrame climbs it to the root,
 * and the coordinate conversions add or subtract the origins along it. Repaints pass through
 * invalidRect, which drops them unless the view is attached, visible and under a frame, so the
 * order of state changes and invalid calls matters. Mouse and wheel handlers decline by default.
 */
#include "ui/toolkit/views/CView.h"

#include "ui/toolkit/drawing/CBitmap.h"
#include "ui/toolkit/frame/CFrame.h"

#include <algorithm>
#include <atomic>
#include <cmath>

namespace VSTGUI {

bool CView::kDirtyCallAlwaysOnMainThread = false;

namespace {

// Relaxed ordering is enough because the number stands alone and no other data is published
// through it.
std::atomic<std::int64_t> liveViews { 0 };

} // namespace

CView::LiveCount::LiveCount() { liveViews.fetch_add(1, std::memory_order_relaxed); }

// A copied view is destroyed like any other, so the copy must add one for its destructor to
// subtract.
CView::LiveCount::LiveCount(const LiveCount&) { liveViews.fetch_add(1, std::memory_order_relaxed); }

CView::LiveCount::~LiveCount() { liveViews.fetch_sub(1, std::memory_order_relaxed); }

std::int64_t CView::getNumLiveViews() { return liveViews.load(std::memory_order_relaxed); }

CView::CView(const CRect& size) : size(size), mouseableArea(size) {}

CView::~CView()
{
    if (background != nullptr)
        background->forget();
}

void CView::draw(CDrawContext* context)
{
    if (background != nullptr && context != nullptr)
        background->draw(context, size);
    setDirty(false);
}

// The base ignores updateRect and paints everything; a container has already set the clip to the
// part needed.
void CView::drawRect(CDrawContext* context, const CRect& updateRect) { draw(context); }

void CView::setViewSize(const CRect& rect, bool invalidate)
{
    if (! rect.isFinite() || rect == size)
        return;
    // Called once with the old rectangle and again below with the new one, so that the area left
    // behind is repainted too.
    if (invalidate)
        invalid();
    const CPoint delta = rect.getTopLeft() - size.getTopLeft();
    size = rect;
    // The mouse area moves with the view but keeps its own extent: going from (0, 0, 100, 20) to
    // (10, 5, 200, 40) shifts it by (10, 5) without widening it.
    mouseableArea.offset(delta);
    if (invalidate)
        invalid();
    if (parentView != nullptr)
        parentView->notify(this, kMsgViewSizeChanged);
}

void CView::setVisible(bool state)
{
    if (visible == state)
        return;
    // invalidRect ignores hidden views, so hiding must ask for the repaint before the flag changes
    // and showing after it.
    if (! state)
        invalid();
    visible = state;
    if (state)
        invalid();
}

void CView::setAlphaValue(float alpha)
{
    // A NaN would pass through std::clamp unchanged, so it is refused here.
    if (! std::isfinite(alpha))
        return;
    alphaValue = std::clamp(alpha, 0.0f, 1.0f);
    invalid();
}

void CView::setBackground(CBitmap* bitmap)
{
    // Remember before forget, so setting the current bitmap again cannot free it.
    if (bitmap != nullptr)
        bitmap->remember();
    if (background != nullptr)
        background->forget();
    background = bitmap;
    invalid();
}

bool CView::attached(CView* parent)
{
    if (isAttachedFlag)
        return false;
    // The parent link comes first because getFrame below climbs through it.
    parentView = parent;
    isAttachedFlag = true;
    if (wantsIdleFlag)
        if (CFrame* frame = getFrame())
            frame->addIdleView(this);
    return true;
}

bool CView::removed(CView* parent)
{
    if (! isAttachedFlag)
        return false;
    // The frame is told while parentView still leads to it; the container clears that link only
    // after this method returns.
    if (CFrame* frame = getFrame())
        frame->onViewRemoved(this);
    isAttachedFlag = false;
    return true;
}

CFrame* CView::getFrame() const
{
    const CView* view = this;
    while (view->parentView != nullptr)
        view = view->parentView;
    // The root of a tree not yet placed in a frame is some other view, and the cast then gives
    // null.
    return const_cast<CFrame*>(dynamic_cast<const CFrame*>(view));
}

VSTGUIEditorInterface* CView::getEditor() const
{
    CFrame* frame = getFrame();
    return frame != nullptr ? frame->getEditor() : nullptr;
}

CPoint& CView::localToFrame(CPoint& point) const
{
    // Starts at the parent because the point is already in the parent's coordinates; adding this
    // view's own origin would shift it twice.
    for (const CView* v = parentView; v != nullptr; v = v->parentView)
        point.offset(v->size.left, v->size.top);
    return point;
}

CPoint& CView::frameToLocal(CPoint& point) const
{
    for (const CView* v = parentView; v != nullptr; v = v->parentView)
        point.offset(-v->size.left, -v->size.top);
    return point;
}

void CView::invalidRect(const CRect& rect)
{
    if (! isAttachedFlag || ! visible)
        return;
    CFrame* frame = getFrame();
    if (frame == nullptr)
        return;
    // Starting from (0, 0), the conversion yields the parent's origin in the frame, which then
    // shifts the rectangle.
    CPoint origin;
    localToFrame(origin);
    CRect inFrame = rect;
    inFrame.offset(origin);
    frame->invalidFrameRect(inFrame);
}

void CView::setDirty(bool state)
{
    if (state && kDirtyCallAlwaysOnMainThread) {
        // The repaint is requested right away, so the flag stays clear and leaves nothing pending
        // for idle.
        dirty = false;
        invalid();
        return;
    }
    dirty = state;
}

void CView::setWantsIdle(bool state)
{
    if (wantsIdleFlag == state)
        return;
    wantsIdleFlag = state;
    // Before attachment only the wish is stored; attached registers the view with the frame later.
    if (! isAttachedFlag)
        return;
    if (CFrame* frame = getFrame()) {
        if (state)
            frame->addIdleView(this);
        else
            frame->removeIdleView(this);
    }
}

bool CView::hitTest(const CPoint& where, const CButtonState&) { return mouseableArea.pointInside(where); }

// This result does not consume the press, so a container goes on to the next view beneath.
CMouseEventResult CView::onMouseDown(CPoint&, const CButtonState&) { return kMouseEventNotImplemented; }
CMouseEventResult CView::onMouseUp(CPoint&, const CButtonState&) { return kMouseEventNotImplemented; }
CMouseEventResult CView::onMouseMoved(CPoint&, const CButtonState&) { return kMouseEventNotImplemented; }
CMouseEventResult CView::onMouseEntered(CPoint&, const CButtonState&) { return kMouseEventNotImplemented; }
CMouseEventResult CView::onMouseExited(CPoint&, const CButtonState&) { return kMouseEventNotImplemented; }

bool CView::onWheel(const CPoint&, const float&, const CButtonState&) { return false; }

bool CView::onWheel(const CPoint& where, const CMouseWheelAxis& axis, const float& distance,
                    const CButtonState& buttons)
{
    return axis == kMouseWheelAxisY && onWheel(where, distance, buttons);
}

bool CView::isTypeOf(IdStringPtr className) const
{
    return sameName(className, "CView") || CBaseObject::isTypeOf(className);
}

} // namespace VSTGUI
