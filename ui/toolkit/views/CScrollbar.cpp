#include "ui/toolkit/views/CScrollbar.h"

#include "ui/toolkit/drawing/CDrawContext.h"

#include <algorithm>
#include <cmath>

namespace VSTGUI {

CScrollbar::CScrollbar(const CRect& size, CControlListener* listener, std::int32_t tag, Direction direction,
                       const CRect& scrollSize)
    : CControl(size, listener, tag), direction(direction), scrollSize(scrollSize), visibleSize(size)
{
    onVisualChange();
}

void CScrollbar::setScrollSize(const CRect& content)
{
    scrollSize = content;
    onVisualChange();
}

void CScrollbar::setVisibleSize(const CRect& visible)
{
    visibleSize = visible;
    onVisualChange();
}

CCoord CScrollbar::trackLength() const { return direction == kVertical ? getHeight() : getWidth(); }

void CScrollbar::onVisualChange()
{
    const CCoord content = direction == kVertical ? scrollSize.getHeight() : scrollSize.getWidth();
    const CCoord visible = direction == kVertical ? visibleSize.getHeight() : visibleSize.getWidth();
    const CCoord track = std::max<CCoord>(trackLength(), 0);
    if (! (content > visible) || ! (visible > 0))
        scrollerLength = track;
    else
        scrollerLength = std::clamp(track * visible / content, std::min(kMinScrollerLength, track), track);
    invalid();
}

CRect CScrollbar::getScrollerRect() const
{
    const CCoord travel = std::max<CCoord>(trackLength() - scrollerLength, 0);
    const CCoord start = travel * getValue();
    CRect rect = size;
    if (direction == kVertical) {
        rect.top = size.top + start;
        rect.bottom = rect.top + scrollerLength;
    } else {
        rect.left = size.left + start;
        rect.right = rect.left + scrollerLength;
    }
    return rect;
}

void CScrollbar::setValue(float newValue)
{
    if (! std::isfinite(newValue))
        return;
    CControl::setValue(newValue);
    invalid();
}

void CScrollbar::draw(CDrawContext* context)
{
    if (context != nullptr) {
        const CRect scroller = getScrollerRect();
        if (drawer != nullptr) {
            drawer->drawScrollbarBackground(context, size, direction, this);
            drawer->drawScrollbarScroller(context, scroller, direction, this);
        } else {
            context->setFillColor(backgroundColor);
            context->drawRect(size, kDrawFilled);
            context->setFillColor(scrollerColor);
            context->drawRect(scroller, kDrawFilled);
        }
    }
    setDirty(false);
}

CMouseEventResult CScrollbar::onMouseDown(CPoint& where, const CButtonState& buttons)
{
    if (! buttons.isLeftButton())
        return kMouseEventNotHandled;
    const CCoord travel = trackLength() - scrollerLength;
    if (travel <= 0)
        return kMouseDownEventHandledButDontNeedMovedOrUpEvents;
    const CRect scroller = getScrollerRect();
    if (! scroller.pointInside(where)) {
        // A press in the track puts the scroller's middle there.
        const CCoord origin = direction == kVertical ? size.top : size.left;
        setValue(static_cast<float>((along(where) - origin - scrollerLength / 2) / travel));
        valueChanged();
    }
    dragging = true;
    dragStart = along(where);
    dragStartValue = getValue();
    beginEdit();
    return kMouseEventHandled;
}

CMouseEventResult CScrollbar::onMouseMoved(CPoint& where, const CButtonState& buttons)
{
    if (! dragging)
        return kMouseEventNotHandled;
    const CCoord travel = trackLength() - scrollerLength;
    if (travel > 0) {
        setValue(dragStartValue + static_cast<float>((along(where) - dragStart) / travel));
        valueChanged();
    }
    return kMouseEventHandled;
}

CMouseEventResult CScrollbar::onMouseUp(CPoint& where, const CButtonState& buttons)
{
    if (! dragging)
        return kMouseEventNotHandled;
    dragging = false;
    endEdit();
    return kMouseEventHandled;
}

bool CScrollbar::onWheel(const CPoint& where, const CMouseWheelAxis& axis, const float& distance,
                         const CButtonState& buttons)
{
    if (! std::isfinite(distance) || (axis == kMouseWheelAxisY) != (direction == kVertical))
        return false;
    setValue(getValue() - distance * wheelInc);
    valueChanged();
    return true;
}

void CScrollbar::setViewSize(const CRect& rect, bool invalidate)
{
    CControl::setViewSize(rect, invalidate);
    onVisualChange();
}

bool CScrollbar::isTypeOf(IdStringPtr className) const
{
    return sameName(className, "CScrollbar") || CControl::isTypeOf(className);
}

} // namespace VSTGUI
