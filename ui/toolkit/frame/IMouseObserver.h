#pragma once
// Sees the mouse enter and leave a frame's views, and its moves and presses before
// the views do; registered with CFrame::registerMouseObserver, not owned by the
// frame. UI thread.

#include "ui/toolkit/views/CButtonState.h"
#include "ui/toolkit/drawing/CRect.h"

namespace VSTGUI {

class CFrame;
class CView;

class IMouseObserver {
public:
    virtual ~IMouseObserver() = default;
    virtual void onMouseEntered(CView* view, CFrame* frame) = 0;
    virtual void onMouseExited(CView* view, CFrame* frame) = 0;
    // kMouseEventHandled consumes the event (frame coordinates).
    virtual CMouseEventResult onMouseMoved(CFrame*, const CPoint&, const CButtonState&)
    {
        return kMouseEventNotHandled;
    }
    virtual CMouseEventResult onMouseDown(CFrame*, const CPoint&, const CButtonState&)
    {
        return kMouseEventNotHandled;
    }
    // The frame is going: it has already forgotten the observer, which must not use it again.
    virtual void onFrameDestroyed(CFrame*) {}
};

} // namespace VSTGUI
