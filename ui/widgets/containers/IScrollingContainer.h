#pragma once
// A scroll view over freely placed children whose inner container's background
// scrolls with them; wheel steps follow the content size. UI thread only.

#include "ui/toolkit/views/CScrollView.h"

namespace Vudarar {

// The fraction of the visible extent one wheel step scrolls.
constexpr float kScrollWheelStepOfView = 0.05f;

// Sets each bar's wheel increment to kScrollWheelStepOfView × view ÷ content along
// its axis; a content extent of 0 leaves the increment.
void updateScrollWheelSteps(VSTGUI::CScrollView& view);

class IScrollingContainer : public VSTGUI::CScrollView {
public:
    // The content is (0, 0, contentSize.x, contentSize.y), or `size` itself when that is empty.
    IScrollingContainer(const VSTGUI::CRect& size, const VSTGUI::CPoint& contentSize,
                        VSTGUI::CCoord scrollbarWidth);

    // The bars moved the content: the inner container's background follows it.
    void valueChanged(VSTGUI::CControl* bar) override;
    // Sets the content, then the wheel steps.
    void setContainerSize(const VSTGUI::CRect& rect, bool keepVisibleArea = false);
};

} // namespace Vudarar
