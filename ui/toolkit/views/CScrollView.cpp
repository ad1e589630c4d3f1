#include "ui/toolkit/views/CScrollView.h"

#include "ui/toolkit/drawing/CDrawContext.h"

#include <algorithm>
#include <cmath>

namespace VSTGUI {
namespace {

// How far a content of `content` scrolls in a window of `visible` (0 when it fits).
CCoord scrollRange(CCoord content, CCoord visible)
{
    const CCoord range = content - visible;
    return std::isfinite(range) && range > 0 ? range : 0;
}

} // namespace

CScrollContainer::CScrollContainer(const CRect& size, const CRect& containerSize)
    : CViewContainer(size), containerSize(containerSize)
{
}

void CScrollContainer::setContainerSize(const CRect& rect) { containerSize = rect; }

void CScrollContainer::place(CView* view, const CPoint& delta)
{
    CRect rect = view->getViewSize();
    rect.offset(delta.x, delta.y);
    CRect mouseable = view->getMouseableArea();
    mouseable.offset(delta.x, delta.y);
    view->setViewSize(rect, false);
    view->setMouseableArea(mouseable);
}

void CScrollContainer::setScrollOffset(const CPoint& newOffset)
{
    if (! newOffset.isFinite() || newOffset == offset)
        return;
    const CPoint delta(offset.x - newOffset.x, offset.y - newOffset.y);
    offset = newOffset;
    moving = true;
    for (std::size_t i = 0; i < getNbViews(); ++i)
        place(getView(i), delta);
    moving = false;
    invalid();
}

bool CScrollContainer::addView(CView* view)
{
    if (view != nullptr)
        place(view, CPoint(-offset.x, -offset.y));
    return CViewContainer::addView(view);
}

bool CScrollContainer::addView(CView* view, const CRect& mouseableArea, bool mouseEnabled)
{
    if (view == nullptr)
        return false;
    CRect area = mouseableArea;
    area.offset(-offset.x, -offset.y);
    CRect rect = view->getViewSize();
    rect.offset(-offset.x, -offset.y);
    view->setViewSize(rect, false);
    return CViewContainer::addView(view, area, mouseEnabled);
}

bool CScrollContainer::addView(CView* view, CView* before)
{
    if (view != nullptr)
        place(view, CPoint(-offset.x, -offset.y));
    return CViewContainer::addView(view, before);
}

CMessageResult CScrollContainer::notify(CBaseObject* sender, IdStringPtr message)
{
    if (moving && message == kMsgViewSizeChanged)
        return kMessageNotified; // one redraw for the whole move
    return CViewContainer::notify(sender, message);
}

CScrollView::CScrollView(const CRect& size, const CRect& containerSize, std::int32_t style, CCoord scrollbarWidth)
    : CViewContainer(size), containerSize(containerSize), style(style), scrollbarWidth(scrollbarWidth)
{
    scrollContainer = new CScrollContainer(CRect(0, 0, size.getWidth(), size.getHeight()), containerSize);
    CViewContainer::addView(scrollContainer);
    recalculateSubViews();
}

void CScrollView::setStyle(std::int32_t newStyle)
{
    if (newStyle == style)
        return;
    style = newStyle;
    recalculateSubViews();
}

void CScrollView::setScrollbarWidth(CCoord width)
{
    if (! std::isfinite(width) || width < 0 || width == scrollbarWidth)
        return;
    scrollbarWidth = width;
    recalculateSubViews();
}

void CScrollView::recalculateSubViews()
{
    const CCoord width = getWidth(), height = getHeight();
    const CCoord frame = (style & kDontDrawFrame) != 0 ? 0 : 1;
    const bool autoHide = (style & kAutoHideScrollbars) != 0;
    bool wantV = (style & kVerticalScrollbar) != 0;
    bool wantH = (style & kHorizontalScrollbar) != 0;
    if (autoHide) {
        // A bar shows only when its content does not fit; one bar can make the other needed.
        const CCoord innerW = width - 2 * frame, innerH = height - 2 * frame;
        bool v = wantV && containerSize.getHeight() > innerH;
        bool h = wantH && containerSize.getWidth() > innerW - (v ? scrollbarWidth : 0);
        v = wantV && containerSize.getHeight() > innerH - (h ? scrollbarWidth : 0);
        wantV = v;
        wantH = h;
    }
    CRect client(frame, frame, width - frame - (wantV ? scrollbarWidth : 0),
                 height - frame - (wantH ? scrollbarWidth : 0));
    if (client.right < client.left)
        client.right = client.left;
    if (client.bottom < client.top)
        client.bottom = client.top;

    auto makeBar = [&](CScrollbar*& bar, bool wanted, CScrollbar::Direction direction, const CRect& rect) {
        if (! wanted) {
            if (bar != nullptr) {
                CScrollbar* old = bar;
                bar = nullptr;
                CViewContainer::removeView(old, true);
            }
            return;
        }
        if (bar == nullptr) {
            bar = new CScrollbar(rect, this, 0, direction, containerSize);
            CViewContainer::addView(bar);
        } else {
            bar->setViewSize(rect, false);
            bar->setMouseableArea(rect);
        }
    };
    makeBar(vsb, wantV, CScrollbar::kVertical, CRect(client.right, frame, width - frame, client.bottom));
    makeBar(hsb, wantH, CScrollbar::kHorizontal, CRect(frame, client.bottom, client.right, height - frame));
    scrollContainer->setViewSize(client, false);
    scrollContainer->setMouseableArea(client);
    scrollContainer->setContainerSize(containerSize);
    applyBars();
    invalid();
}

void CScrollView::applyBars()
{
    const CRect visible(0, 0, scrollContainer->getWidth(), scrollContainer->getHeight());
    for (CScrollbar* bar : { hsb, vsb }) {
        if (bar == nullptr)
            continue;
        bar->setScrollSize(containerSize);
        bar->setVisibleSize(visible);
    }
    valueChanged(nullptr);
}

void CScrollView::setContainerSize(const CRect& rect, bool keepVisibleArea)
{
    if (! rect.isFinite())
        return;
    const CPoint kept = getScrollOffset();
    containerSize = rect;
    recalculateSubViews();
    if (! keepVisibleArea) {
        for (CScrollbar* bar : { hsb, vsb })
            if (bar != nullptr)
                bar->setValue(0);
        valueChanged(nullptr);
        return;
    }
    // Keeps the offset, limited to the new content.
    const CCoord rangeX = scrollRange(containerSize.getWidth(), scrollContainer->getWidth());
    const CCoord rangeY = scrollRange(containerSize.getHeight(), scrollContainer->getHeight());
    if (hsb != nullptr)
        hsb->setValue(rangeX > 0 ? static_cast<float>(std::min(kept.x, rangeX) / rangeX) : 0.0f);
    if (vsb != nullptr)
        vsb->setValue(rangeY > 0 ? static_cast<float>(std::min(kept.y, rangeY) / rangeY) : 0.0f);
    valueChanged(nullptr);
}

CRect CScrollView::getVisibleClientRect() const { return scrollContainer->getViewSize(); }

bool CScrollView::addView(CView* view) { return scrollContainer->addView(view); }

bool CScrollView::addView(CView* view, const CRect& mouseableArea, bool mouseEnabled)
{
    return scrollContainer->addView(view, mouseableArea, mouseEnabled);
}

bool CScrollView::addView(CView* view, CView* before) { return scrollContainer->addView(view, before); }

bool CScrollView::removeView(CView* view, bool withForget)
{
    if (view == scrollContainer || view == hsb || view == vsb)
        return CViewContainer::removeView(view, withForget);
    return scrollContainer->removeView(view, withForget);
}

bool CScrollView::removeAll(bool withForget) { return scrollContainer->removeAll(withForget); }

void CScrollView::valueChanged(CControl*)
{
    // Offset = value × (content − visible), 0 when the content fits.
    const CCoord rangeX = scrollRange(containerSize.getWidth(), scrollContainer->getWidth());
    const CCoord rangeY = scrollRange(containerSize.getHeight(), scrollContainer->getHeight());
    const CCoord x = hsb != nullptr ? std::clamp<CCoord>(hsb->getValue(), 0, 1) * rangeX : 0;
    const CCoord y = vsb != nullptr ? std::clamp<CCoord>(vsb->getValue(), 0, 1) * rangeY : 0;
    scrollContainer->setScrollOffset(CPoint(x, y));
}

void CScrollView::drawRect(CDrawContext* context, const CRect& updateRect)
{
    CViewContainer::drawRect(context, updateRect);
    if (context == nullptr || (style & kDontDrawFrame) != 0)
        return;
    context->saveGlobalState();
    context->setFrameColor(kBlackCColor);
    context->setLineWidth(1);
    context->drawRect(size, kDrawStroked);
    context->restoreGlobalState();
}

bool CScrollView::onWheel(const CPoint& where, const CMouseWheelAxis& axis, const float& distance,
                          const CButtonState& buttons)
{
    if (CViewContainer::onWheel(where, axis, distance, buttons))
        return true;
    CScrollbar* bar = axis == kMouseWheelAxisY ? vsb : hsb;
    if (bar == nullptr || ! std::isfinite(distance))
        return false;
    CPoint local = where;
    return bar->onWheel(local, axis, distance, buttons);
}

void CScrollView::setViewSize(const CRect& rect, bool invalidate)
{
    CViewContainer::setViewSize(rect, invalidate);
    recalculateSubViews();
}

bool CScrollView::isTypeOf(IdStringPtr className) const
{
    return sameName(className, "CScrollView") || CViewContainer::isTypeOf(className);
}

} // namespace VSTGUI
