#pragma once
// A scroll bar: its value (0..1) is the position of the visible part of a larger
// content; the scroller's length is visible / content of the track. Drawn in its
// colours or by a drawer; dragged with the mouse; moved by the wheel. UI thread only.

#include "ui/toolkit/drawing/CColor.h"
#include "ui/toolkit/views/CControl.h"

namespace VSTGUI {

class CScrollbar;

class IScrollbarDrawer {
public:
    virtual ~IScrollbarDrawer() = default;
    virtual void drawScrollbarBackground(CDrawContext* context, const CRect& size, std::int32_t direction,
                                         CScrollbar* bar) = 0;
    virtual void drawScrollbarScroller(CDrawContext* context, const CRect& size, std::int32_t direction,
                                       CScrollbar* bar) = 0;
};

class CScrollbar : public CControl {
public:
    enum Direction : std::int32_t { kHorizontal = 0, kVertical = 1 };
    // The shortest scroller, in pixels.
    static constexpr CCoord kMinScrollerLength = 8;
    static constexpr float kDefaultWheelInc = 0.1f;

    CScrollbar(const CRect& size, CControlListener* listener, std::int32_t tag, Direction direction,
               const CRect& scrollSize);

    Direction getDirection() const { return direction; }
    // The content's and the visible area's rectangles; the scroller follows.
    void setScrollSize(const CRect& content);
    const CRect& getScrollSize() const { return scrollSize; }
    void setVisibleSize(const CRect& visible);
    void setWheelInc(float increment) { wheelInc = increment; }
    float getWheelInc() const { return wheelInc; }
    void setScrollerColor(const CColor& color) { scrollerColor = color; }
    void setBackgroundColor(const CColor& color) { backgroundColor = color; }
    void setFrameColor(const CColor& color) { frameColor = color; }
    const CColor& getScrollerColor() const { return scrollerColor; }
    const CColor& getBackgroundColor() const { return backgroundColor; }
    const CColor& getFrameColor() const { return frameColor; }
    // Not owned.
    void setDrawer(IScrollbarDrawer* newDrawer) { drawer = newDrawer; }
    IScrollbarDrawer* getDrawer() const { return drawer; }

    // Recomputes the scroller after a change of value, sizes or bar size.
    void onVisualChange();
    // The scroller's rectangle, in the parent's coordinates.
    CRect getScrollerRect() const;

    void setValue(float newValue) override;
    void draw(CDrawContext* context) override;
    CMouseEventResult onMouseDown(CPoint& where, const CButtonState& buttons) override;
    CMouseEventResult onMouseMoved(CPoint& where, const CButtonState& buttons) override;
    CMouseEventResult onMouseUp(CPoint& where, const CButtonState& buttons) override;
    bool onWheel(const CPoint& where, const CMouseWheelAxis& axis, const float& distance,
                 const CButtonState& buttons) override;
    void setViewSize(const CRect& rect, bool invalidate = true) override;
    bool isTypeOf(IdStringPtr className) const override;

private:
    CCoord trackLength() const;
    CCoord along(const CPoint& point) const { return direction == kVertical ? point.y : point.x; }

    Direction direction;
    CRect scrollSize;
    CRect visibleSize;
    CCoord scrollerLength = 0;
    float wheelInc = kDefaultWheelInc;
    CColor scrollerColor { 128, 128, 128, 255 };
    CColor backgroundColor { 32, 32, 32, 255 };
    CColor frameColor { 0, 0, 0, 255 };
    IScrollbarDrawer* drawer = nullptr;
    bool dragging = false;
    CCoord dragStart = 0;
    float dragStartValue = 0;
};

} // namespace VSTGUI
