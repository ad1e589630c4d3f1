#pragma once
// A drag source inside the editor: a press and a move of more than two pixels
// start a drag, a floating DragBox follows the pointer, keys can be swallowed
// while dragging, and the release drops on the first accepting view under the
// pointer. The object is itself the data the targets receive. Its view forwards
// its mouse handlers here; UI thread only.

#include "ui/toolkit/views/CButtonState.h"
#include "ui/toolkit/drawing/CRect.h"
#include "ui/toolkit/frame/IDataPackage.h"
#include "ui/toolkit/frame/IKeyboardHook.h"
#include "ui/widgets/dragdrop/DropTargetTracker.h"

#include <cstdint>
#include <string>

namespace VSTGUI {
class CFrame;
class CView;
} // namespace VSTGUI

namespace Vudarar {

class IDragable : public VSTGUI::IDataPackage, public VSTGUI::IKeyboardHook, public DropTargetTracker {
public:
    // A drag starts past this squared distance from the press (more than two pixels).
    static constexpr double kDragStartDistanceSquared = 4.0;
    // The buttons that may drag: left or right.
    static constexpr std::int32_t kDragButtons = VSTGUI::kLButton | VSTGUI::kRButton;

    IDragable() = default;
    // Ends a drag still running: unregisters the keyboard hook and removes the drag view.
    ~IDragable() override;

    virtual bool isDragButton(const VSTGUI::CButtonState& buttons);
    virtual VSTGUI::CMouseEventResult onMouseMoved(VSTGUI::CPoint& where, const VSTGUI::CButtonState& buttons);
    virtual VSTGUI::CMouseEventResult onMouseDown(VSTGUI::CPoint& where, const VSTGUI::CButtonState& buttons);
    virtual VSTGUI::CMouseEventResult onMouseUp(VSTGUI::CPoint& where, const VSTGUI::CButtonState& buttons);
    virtual void dragStarted(VSTGUI::CPoint& where, const VSTGUI::CButtonState& buttons) = 0;
    virtual void dragEnded(VSTGUI::CPoint& where, const VSTGUI::CButtonState& buttons) = 0;
    // Called after every handled release.
    virtual void dragFinished() = 0;
    // True when a floating label is wanted, with its size and text.
    virtual bool getDragViewInfo(VSTGUI::CRect& rect, std::string& text) = 0;
    // Kept for subclasses; nothing here calls it.
    virtual void dragReserved() = 0;
    // The view being dragged; points given to the handlers are in its coordinates.
    virtual VSTGUI::CView* getDragSourceView() = 0;
    virtual bool blocksKeysWhileDragging() { return false; }
    // While registered as the frame's keyboard hook every key is consumed.
    std::int32_t onKeyDown(const VstKeyCode& key, VSTGUI::CFrame* frame) override { return 1; }
    std::int32_t onKeyUp(const VstKeyCode& key, VSTGUI::CFrame* frame) override { return 1; }
    virtual bool canDrag() { return true; }
    // A DragBox with `text` and `rect`'s size at the pointer, added to the source view's frame.
    virtual VSTGUI::CView* createDragView(const VSTGUI::CRect& rect, const VSTGUI::CPoint& where,
                                          const std::string& text);
    virtual VSTGUI::CPoint getDragViewOffset(const VSTGUI::CRect& viewRect) { return VSTGUI::CPoint(0, 0); }
    // Places the drag view's top-left corner at `where` (frame coordinates) plus the offset.
    virtual void moveDragView(VSTGUI::CView* dragView, const VSTGUI::CPoint& where);

    bool dragging = false;
    VSTGUI::CPoint startPoint;
    VSTGUI::CButtonState startButtons; // 0 while no press is pending
    VSTGUI::CView* dragView = nullptr; // one reference held here besides the frame's

private:
    void startDrag(VSTGUI::CPoint& where, const VSTGUI::CButtonState& buttons);
    void removeDragView();
    void releaseKeyboardHook();

    // The frame this object is registered with as keyboard hook, one reference held.
    VSTGUI::CFrame* hookFrame = nullptr;
};

} // namespace Vudarar
