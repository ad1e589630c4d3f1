#pragma once
// A rectangle of the editor that draws itself and answers mouse, wheel and keys.
// Sizes and mouse points are in the parent's coordinates. Views are reference
// counted and owned by their container. UI thread only.

#include "framework/platform/Vst2Interface.h"
#include "ui/toolkit/views/CBaseObject.h"
#include "ui/toolkit/views/CButtonState.h"
#include "ui/toolkit/drawing/CRect.h"

#include <cstdint>

namespace VSTGUI {

class CBitmap;
class CDrawContext;
class CFrame;
class IDataPackage;
class CViewContainer;
class VSTGUIEditorInterface;

class CView : public CBaseObject {
public:
    // When set, setDirty invalidates at once; otherwise the frame's idle does it.
    static bool kDirtyCallAlwaysOnMainThread;

    explicit CView(const CRect& size);
    ~CView() override;

    // Views alive in the process (diagnostics of editor opens and closes).
    static std::int64_t getNumLiveViews();

    // Drawing: draw paints the whole view; drawRect the part meeting `updateRect`.
    virtual void draw(CDrawContext* context);
    virtual void drawRect(CDrawContext* context, const CRect& updateRect);
    virtual bool checkUpdate(const CRect& updateRect) const { return updateRect.rectOverlap(size); }

    // Size and the area that takes the mouse, in the parent's coordinates.
    virtual void setViewSize(const CRect& rect, bool invalidate = true);
    const CRect& getViewSize() const { return size; }
    CRect& getViewSize(CRect& rect) const { rect = size; return rect; }
    CCoord getWidth() const { return size.getWidth(); }
    CCoord getHeight() const { return size.getHeight(); }
    virtual void setMouseableArea(const CRect& rect) { mouseableArea = rect; }
    const CRect& getMouseableArea() const { return mouseableArea; }

    virtual void setMouseEnabled(bool enabled = true) { mouseEnabled = enabled; }
    bool getMouseEnabled() const { return mouseEnabled; }
    virtual void setVisible(bool state);
    bool isVisible() const { return visible; }
    virtual void setAlphaValue(float alpha);
    float getAlphaValue() const { return alphaValue; }
    virtual void setBackground(CBitmap* bitmap);
    CBitmap* getBackground() const { return background; }

    // Tree.
    virtual bool attached(CView* parent);
    virtual bool removed(CView* parent);
    bool isAttached() const { return isAttachedFlag; }
    CView* getParentView() const { return parentView; }
    CFrame* getFrame() const;
    VSTGUIEditorInterface* getEditor() const;
    // Converts a point between the parent's coordinates and the frame's.
    CPoint& localToFrame(CPoint& point) const;
    CPoint& frameToLocal(CPoint& point) const;

    // Redraw.
    virtual void invalid() { invalidRect(size); }
    // Repaints `rect` (the parent's coordinates) through the frame.
    virtual void invalidRect(const CRect& rect);
    virtual void setDirty(bool state = true);
    virtual bool isDirty() const { return dirty; }

    // Idle: onIdle from the frame's idle timer while attached.
    void setWantsIdle(bool state);
    bool wantsIdle() const { return wantsIdleFlag; }
    virtual void onIdle() {}

    // Focus.
    virtual void takeFocus() {}
    virtual void looseFocus() {}
    void setWantsFocus(bool state) { wantsFocusFlag = state; }
    bool wantsFocus() const { return wantsFocusFlag; }

    // Mouse, wheel and keys; points in the parent's coordinates.
    virtual bool hitTest(const CPoint& where, const CButtonState& buttons = CButtonState());
    virtual CMouseEventResult onMouseDown(CPoint& where, const CButtonState& buttons);
    virtual CMouseEventResult onMouseUp(CPoint& where, const CButtonState& buttons);
    virtual CMouseEventResult onMouseMoved(CPoint& where, const CButtonState& buttons);
    virtual CMouseEventResult onMouseEntered(CPoint& where, const CButtonState& buttons);
    virtual CMouseEventResult onMouseExited(CPoint& where, const CButtonState& buttons);
    virtual bool onWheel(const CPoint& where, const float& distance, const CButtonState& buttons);
    // The axis form: the vertical axis goes to the plain form.
    virtual bool onWheel(const CPoint& where, const CMouseWheelAxis& axis, const float& distance,
                         const CButtonState& buttons);
    // 1 when handled, -1 when not.
    virtual std::int32_t onKeyDown(VstKeyCode& key) { return -1; }
    virtual std::int32_t onKeyUp(VstKeyCode& key) { return -1; }

    // A drag from outside passing over the view; points in the parent's coordinates.
    // onDrop answers true when the view took the data.
    virtual bool onDrop(IDataPackage* drag, const CPoint& where) { return false; }
    virtual void onDragEnter(IDataPackage* drag, const CPoint& where) {}
    virtual void onDragLeave(IDataPackage* drag, const CPoint& where) {}
    virtual void onDragMove(IDataPackage* drag, const CPoint& where) {}

    bool isTypeOf(IdStringPtr className) const override;

protected:
    CRect size;
    CRect mouseableArea;
    CView* parentView = nullptr;
    CBitmap* background = nullptr;

private:
    friend class CViewContainer; // sets and clears parentView as views are added and removed

    // Counts the views alive, copies included.
    struct LiveCount {
        LiveCount();
        LiveCount(const LiveCount&);
        LiveCount& operator=(const LiveCount&) { return *this; }
        ~LiveCount();
    };
    LiveCount liveCount;

    bool mouseEnabled = true;
    bool visible = true;
    bool dirty = false;
    bool isAttachedFlag = false;
    bool wantsIdleFlag = false;
    bool wantsFocusFlag = false;
    float alphaValue = 1.0f;
};

} // namespace VSTGUI
