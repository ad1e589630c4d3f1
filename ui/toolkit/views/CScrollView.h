#pragma once
// A view showing part of a larger content through scroll bars: the content's views
// live in an inner CScrollContainer moved by the scroll offset, so only the views
// in the visible area are drawn. UI thread only.

#include "ui/toolkit/views/CScrollbar.h"
#include "ui/toolkit/views/CViewContainer.h"

namespace VSTGUI {

// The moving part of a scroll view: its children are placed at their content
// position less the scroll offset.
class CScrollContainer : public CViewContainer {
public:
    CScrollContainer(const CRect& size, const CRect& containerSize);

    void setContainerSize(const CRect& rect);
    const CRect& getContainerSize() const { return containerSize; }
    // Positive: how far the content is scrolled right and down.
    void setScrollOffset(const CPoint& offset);
    const CPoint& getScrollOffset() const { return offset; }

    bool addView(CView* view) override;
    bool addView(CView* view, const CRect& mouseableArea, bool mouseEnabled = true) override;
    bool addView(CView* view, CView* before) override;
    CMessageResult notify(CBaseObject* sender, IdStringPtr message) override;

private:
    void place(CView* view, const CPoint& delta);

    CRect containerSize;
    CPoint offset;
    bool moving = false;
};

class CScrollView : public CViewContainer, public CControlListener {
public:
    enum Style : std::int32_t {
        kHorizontalScrollbar = 1,
        kVerticalScrollbar = 2,
        kDontDrawFrame = 4,
        kAutoHideScrollbars = 64,
    };
    static constexpr CCoord kDefaultScrollbarWidth = 16;

    CScrollView(const CRect& size, const CRect& containerSize, std::int32_t style,
                CCoord scrollbarWidth = kDefaultScrollbarWidth);

    // Rebuilds the bars.
    void setStyle(std::int32_t newStyle);
    std::int32_t getStyle() const { return style; }
    void setScrollbarWidth(CCoord width);
    CCoord getScrollbarWidth() const { return scrollbarWidth; }
    // The content's size; keepVisibleArea keeps the offset (limited to the new content).
    void setContainerSize(const CRect& rect, bool keepVisibleArea = false);
    const CRect& getContainerSize() const { return containerSize; }
    CPoint getScrollOffset() const { return scrollContainer->getScrollOffset(); }
    // The visible part of the content, in the scroll view's coordinates.
    CRect getVisibleClientRect() const;
    CScrollbar* getHorizontalScrollbar() const { return hsb; }
    CScrollbar* getVerticalScrollbar() const { return vsb; }
    CScrollContainer* getScrollContainer() const { return scrollContainer; }

    // Content views go into the scroll container.
    bool addView(CView* view) override;
    bool addView(CView* view, const CRect& mouseableArea, bool mouseEnabled = true) override;
    bool addView(CView* view, CView* before) override;
    bool removeView(CView* view, bool withForget = true) override;
    bool removeAll(bool withForget = true) override;

    // CControlListener: a bar moved.
    void valueChanged(CControl* bar) override;
    void drawRect(CDrawContext* context, const CRect& updateRect) override;
    bool onWheel(const CPoint& where, const CMouseWheelAxis& axis, const float& distance,
                 const CButtonState& buttons) override;
    void setViewSize(const CRect& rect, bool invalidate = true) override;
    bool isTypeOf(IdStringPtr className) const override;

private:
    void recalculateSubViews();
    void applyBars();

    CRect containerSize;
    std::int32_t style;
    CCoord scrollbarWidth;
    CScrollContainer* scrollContainer = nullptr;
    CScrollbar* hsb = nullptr;
    CScrollbar* vsb = nullptr;
};

} // namespace VSTGUI
