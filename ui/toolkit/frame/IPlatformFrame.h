#pragma once
// The two directions between a frame and the window that shows it: the frame asks
// its window to repaint, resize and change the cursor (IPlatformFrame); the window
// hands paint and input to the frame (IPlatformFrameCallback). UI thread.

#include "framework/platform/Vst2Interface.h"
#include "ui/toolkit/views/CButtonState.h"
#include "ui/toolkit/drawing/CRect.h"

#include <memory>

namespace VSTGUI {

class CDrawContext;
class IDataPackage;
class IPlatformTextEdit;
class IPlatformTextEditCallback;

enum class PlatformType : std::int32_t {
    kDefaultNative = 0, // the parent is the host's native (X11) window
    kJuceComponent = 1, // the parent is a juce::Component*
};

class IPlatformFrame {
public:
    virtual ~IPlatformFrame() = default;
    // Repaints `rect` (frame coordinates) soon.
    virtual void invalidRect(const CRect& rect) = 0;
    virtual void setSize(const CRect& size) = 0;
    virtual void setMouseCursor(CCursorType cursor) = 0;
    virtual CPoint getCurrentMousePosition() const = 0;
    virtual CButtonState getCurrentMouseButtons() const = 0;
    // A text field over the callback's rectangle, or null when the window has none.
    virtual std::unique_ptr<IPlatformTextEdit> createPlatformTextEdit(IPlatformTextEditCallback& callback) = 0;
    // Draws the frame `scale` times larger in the window, as vectors (1: its own size).
    virtual void setContentScale(double scale) {}
};

class IPlatformFrameCallback {
public:
    virtual ~IPlatformFrameCallback() = default;
    // Paints the frame's views that meet `updateRect` (frame coordinates).
    virtual void platformDrawRect(CDrawContext* context, const CRect& updateRect) = 0;
    virtual CMouseEventResult platformOnMouseDown(CPoint& where, const CButtonState& buttons) = 0;
    virtual CMouseEventResult platformOnMouseMoved(CPoint& where, const CButtonState& buttons) = 0;
    virtual CMouseEventResult platformOnMouseUp(CPoint& where, const CButtonState& buttons) = 0;
    virtual CMouseEventResult platformOnMouseExited(CPoint& where, const CButtonState& buttons) = 0;
    virtual bool platformOnMouseWheel(const CPoint& where, CMouseWheelAxis axis, float distance,
                                      const CButtonState& buttons) = 0;
    // 1 when handled, -1 when not.
    virtual std::int32_t platformOnKeyDown(VstKeyCode& key) = 0;
    virtual std::int32_t platformOnKeyUp(VstKeyCode& key) = 0;
    // A drag from outside the window (frame coordinates); the package lives for the call.
    virtual bool platformOnDrop(IDataPackage* drag, const CPoint& where) = 0;
    virtual void platformOnDragEnter(IDataPackage* drag, const CPoint& where) = 0;
    virtual void platformOnDragLeave(IDataPackage* drag, const CPoint& where) = 0;
    virtual void platformOnDragMove(IDataPackage* drag, const CPoint& where) = 0;
};

// The window of an opened frame: a JUCE component of `size` joined to `parent` as
// `type` says; null when the parent cannot take it. Defined with the editor host.
std::unique_ptr<IPlatformFrame> createPlatformFrame(IPlatformFrameCallback& callback, const CRect& size,
                                                    void* parent, PlatformType type);

} // namespace VSTGUI
