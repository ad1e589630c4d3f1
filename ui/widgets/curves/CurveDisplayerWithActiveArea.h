/*
 * A press picks which edge to drag, or the whole area, from the pointer's distance to the two
 * edges and the middle, and stores that choice in dragMode. Later moves turn the pointer into a
 * curve position, apply the stored mode to activeAreaStart and activeAreaEnd, call the change
 * hooks and invalidate the view. Drawing reads the same two fields and paints the area after the
 * base class, so it lies on top of the curve.
 */
#pragma once
// A curve view with a highlighted interval of positions that the left button
// drags by either edge or moves as a whole. The area is drawn over the cached
// image, so dragging never rebuilds the curve. UI thread only.

#include "ui/toolkit/views/CButtonState.h"
#include "ui/toolkit/drawing/CColor.h"
#include "ui/toolkit/drawing/CDrawContext.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <utility>

namespace Vudarar {

template <class T>
class CurveDisplayerWithActiveArea : public T {
public:
    enum DragMode : std::int32_t { kNoDrag = 0, kDragStart = 1, kMoveArea = 2, kDragEnd = 3 };
    // Areas this narrow or narrower can only be resized.
    static constexpr float kMinMovableWidth = 0.01f;
    // Of the mouse buttons, exactly the left one.
    static constexpr std::int32_t kEditButtons = VSTGUI::kMouseButtonMask;

    template <class... Args>
    explicit CurveDisplayerWithActiveArea(Args&&... args) : T(std::forward<Args>(args)...) {}

    void draw(VSTGUI::CDrawContext* context) override
    {
        T::draw(context);
        // An area of zero width is skipped even when getActiveAreaMinWidth asks for a wider one.
        if (context == nullptr || !isActiveAreaShown() || !(activeAreaEnd - activeAreaStart > 0.0f))
            return;
        context->setFillColor(activeAreaColor);
        this->fillCurveArea(context, activeAreaStart, this->getMaxY(), activeAreaEnd, this->getMinY(),
                            getActiveAreaMinWidth());
    }

    VSTGUI::CMouseEventResult onMouseDown(VSTGUI::CPoint& where, const VSTGUI::CButtonState& buttons) override
    {
        if (!isActiveAreaShown() || !isEditButton(buttons)) {
            dragMode = kNoDrag;
            return VSTGUI::kMouseDownEventHandledButDontNeedMovedOrUpEvents;
        }
        const float x = positionOf(where);
        // The nearer edge is taken, also for a press outside the area. A tie goes to the end, so
        // an area collapsed at 0 can be widened again.
        if (canResizeActiveArea()) {
            const float toStart = std::fabs(x - activeAreaStart), toEnd = std::fabs(x - activeAreaEnd);
            dragMode = toEnd <= toStart ? kDragEnd : kDragStart;
            // The middle must be strictly nearer than both edges: for 0.2 to 0.6, presses between
            // 0.3 and 0.5 move the area and others resize it.
            const float toMiddle = std::fabs(x - (activeAreaStart + activeAreaEnd) * 0.5f);
            if (canMoveActiveArea() && activeAreaEnd - activeAreaStart > kMinMovableWidth && toMiddle < toStart &&
                toMiddle < toEnd)
                dragMode = kMoveArea;
        } else if (canMoveActiveArea()) {
            dragMode = kMoveArea;
        }
        // Applying the mode at once makes the edge jump to the pointer on the press itself, before
        // any movement.
        return onMouseMoved(where, buttons);
    }

    VSTGUI::CMouseEventResult onMouseMoved(VSTGUI::CPoint& where, const VSTGUI::CButtonState& buttons) override
    {
        if (!isEditButton(buttons))
            return VSTGUI::kMouseEventHandled;
        const float x = positionOf(where);
        switch (dragMode) {
        case kDragStart:
            // The other edge is the limit, so the edges cannot cross: with the end at 0.6, x = 0.8
            // gives a start of 0.6.
            activeAreaStart = std::min(x, activeAreaEnd);
            activeAreaStartChanged(activeAreaStart);
            activeAreaChanged();
            this->invalid();
            break;
        case kDragEnd:
            activeAreaEnd = std::max(x, activeAreaStart);
            activeAreaEndChanged(activeAreaEnd);
            activeAreaChanged();
            this->invalid();
            break;
        case kMoveArea: {
            const float width = activeAreaEnd - activeAreaStart;
            // The wanted start lies half a width left of the pointer, held between 0 and 1 -
            // width: for width 0.2, x = 0.95 gives 0.85, cut to 0.8.
            float start = std::max(0.0f, x - width * 0.5f);
            if (start > 1.0f - width)
                start = 1.0f - width;
            activeAreaStart = std::min(start, activeAreaEnd);
            this->invalid();
            activeAreaEnd = std::max(start + width, activeAreaStart);
            this->invalid();
            activeAreaStartChanged(activeAreaStart);
            activeAreaEndChanged(activeAreaEnd);
            break;
        }
        default: break;
        }
        return VSTGUI::kMouseEventHandled;
    }

    virtual bool isEditButton(const VSTGUI::CButtonState& buttons)
    {
        return (buttons.getButtonState() & kEditButtons) == VSTGUI::kLButton;
    }
    // The hooks run after the fields are stored, so an override can read the new edges.
    virtual void activeAreaStartChanged(float) {}
    virtual void activeAreaEndChanged(float) {}
    virtual void activeAreaChanged() {}
    virtual bool isActiveAreaShown() { return activeAreaShown; }
    virtual bool canResizeActiveArea() { return true; }
    virtual bool canMoveActiveArea() { return true; }
    // The least width in pixels of the drawn area.
    virtual VSTGUI::CCoord getActiveAreaMinWidth() { return 0.0; }

    // Alpha 0 keeps the area invisible until a colour is set.
    VSTGUI::CColor activeAreaColor { 255, 255, 255, 0 };
    float activeAreaStart = 0.0f;
    float activeAreaEnd = 1.0f;
    bool activeAreaShown = true;
    std::int32_t dragMode = kNoDrag;

protected:
    // The clamped curve position of a frame point.
    float positionOf(const VSTGUI::CPoint& where)
    {
        return this->valueFromPixelX(where.x - this->getViewSize().left, true);
    }
};

} // namespace Vudarar
