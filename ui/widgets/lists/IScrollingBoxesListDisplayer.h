#pragma once
// Shows the items of a data source as a scrolled grid of equal boxes (one box
// view per item, made by the subclass), follows the source's notifications,
// asks only the visible boxes of a one-column list whether they need redrawing,
// and scrolls to a box with an eased animation. UI thread only.

#include "framework/events/IAbstractDataSource.h"
#include "ui/toolkit/views/Animator.h"
#include "ui/toolkit/views/CScrollView.h"
#include "ui/widgets/lists/AnimationEffect.h"

#include <cstdint>
#include <vector>

namespace Vudarar {

class IScrollingBoxesListDisplayer : public VSTGUI::CScrollView,
                                     public VSTGUI::Animation::IAnimationTarget,
                                     public IAbstractDataSource::Observer {
public:
    static constexpr VSTGUI::IdStringPtr kHorizontalAnimation = "hscroll";
    static constexpr VSTGUI::IdStringPtr kVerticalAnimation = "vscroll";
    // The animation that runs a request held back while frozen.
    static constexpr std::uint32_t kUnfreezeScrollMs = 100;

    // `columns` below 1 counts as 1; `source` (not owned) may be null.
    IScrollingBoxesListDisplayer(const VSTGUI::CRect& size, std::int32_t columns, VSTGUI::CCoord scrollbarWidth,
                                 IAbstractDataSource* source = nullptr);
    ~IScrollingBoxesListDisplayer() override;

    // Brings box `index` into view at once (0 ms) or animated; held back while frozen.
    virtual void scrollToIndex(std::int32_t index, std::uint32_t durationMs);
    virtual AnimationEffect::Curve getScrollCurve();
    virtual void reservedHookA() {}
    // Sets the scrollbar an animation names to `position`.
    virtual void onScrollAnimation(VSTGUI::IdStringPtr name, float position);
    virtual void reservedHookB() {}
    // Marks every box dirty and redraws (while attached).
    virtual void refreshBoxes();
    // Adds or removes boxes at the end to match the source (while attached).
    virtual void reload();
    // False: reload rebuilds every box.
    virtual bool reuseBoxes() { return true; }
    // The content rectangle of box `index`; answers its row.
    virtual std::int32_t getBoxRectAt(std::int32_t index, VSTGUI::CRect& rect) const;
    // One box's rectangle at the origin.
    virtual void getBoxRect(VSTGUI::CRect& rect) const = 0;
    // A new box view for item `index` at `rect` (content coordinates), or null to skip the item.
    virtual VSTGUI::CView* createBox(const VSTGUI::CRect& rect, std::int32_t index) = 0;

    // IAbstractDataSource::Observer
    void contentChanged(int index) override { refreshBoxes(); }
    void listChanged(int numItems) override { reload(); }

    void saveScrollValues();
    void restoreScrollValues();
    void setHorizontalScrollValue(float value);
    void setVerticalScrollValue(float value);
    void stopScrollAnimations();
    // Clearing it runs the last held-back request with a kUnfreezeScrollMs animation.
    void setScrollFrozen(bool frozen);
    bool isScrollFrozen() const { return scrollFrozen; }
    std::int32_t getPendingIndex() const { return pendingIndex; }
    void addBoxes(std::int32_t count);
    void removeLastBoxes(std::int32_t count);
    void updateContentSize();
    void setBoxesDirty(bool dirty);
    // Nothing for an index outside the boxes.
    void setBoxDirty(std::int32_t index, bool dirty);

    const std::vector<VSTGUI::CView*>& getBoxes() const { return boxes; }
    std::int32_t getColumns() const { return columns; }
    double getHorizontalSpace() const { return horizontalSpace; }
    double getVerticalSpace() const { return verticalSpace; }
    void setHorizontalSpace(double space) { horizontalSpace = space; }
    void setVerticalSpace(double space) { verticalSpace = space; }
    bool isWheelEnabled() const { return wheelEnabled; }
    void setWheelEnabled(bool enabled) { wheelEnabled = enabled; }
    float getSavedHorizontalValue() const { return savedHorizontalValue; }
    float getSavedVerticalValue() const { return savedVerticalValue; }
    const VSTGUI::CColor& getFrameColor() const { return frameColor; }

    // CScrollView
    bool isDirty() const override;
    using CScrollView::onWheel;
    bool onWheel(const VSTGUI::CPoint& where, const VSTGUI::CMouseWheelAxis& axis, const float& distance,
                 const VSTGUI::CButtonState& buttons) override;
    bool attached(VSTGUI::CView* parent) override;
    bool removed(VSTGUI::CView* parent) override;
    // The frame, when drawn, takes frameColor.
    void drawRect(VSTGUI::CDrawContext* context, const VSTGUI::CRect& updateRect) override;

    // IAnimationTarget: each running animation holds a reference on the list.
    void animationStart(VSTGUI::CView* view, VSTGUI::IdStringPtr name) override {}
    void animationTick(VSTGUI::CView* view, VSTGUI::IdStringPtr name, float position) override;
    void animationFinished(VSTGUI::CView* view, VSTGUI::IdStringPtr name, bool wasCanceled) override;

protected:
    std::int32_t columns;
    double horizontalSpace = 0;
    double verticalSpace = 0;
    std::vector<VSTGUI::CView*> boxes;
    float savedHorizontalValue = 0;
    float savedVerticalValue = 0;
    bool wheelEnabled = true;
    bool scrollFrozen = false;
    std::int32_t pendingIndex = -1;
    VSTGUI::CColor frameColor { 255, 255, 255, 0 };

private:
    void setScrollbarValue(VSTGUI::CScrollbar* bar, float value);
    // The scrollbar values that bring box `index` into view by the least move.
    void scrollTargets(std::size_t index, float& horizontal, float& vertical) const;
    void removeBoxesFrom(std::size_t first);
    bool drawsFrame() const { return (getStyle() & kDontDrawFrame) == 0; }

    // Items handled so far, declined ones included: the next box is for this item.
    std::int32_t coveredItems = 0;
    // The item each box shows.
    std::vector<std::int32_t> boxItems;
};

} // namespace Vudarar
