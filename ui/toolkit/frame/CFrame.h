#pragma once
// The root of an editor's view tree: owned by its editor, shown in a window once
// opened (or drawn and driven directly when not), it takes paint and input from
// that window and hands them to its views; it also runs redraw at idle, the idle
// timer of views, the modal view, focus, mouse-over tracking, cursor and clipboard.
// UI thread only (checked in debug builds).

#include "ui/toolkit/views/CViewContainer.h"
#include "ui/toolkit/frame/IKeyboardHook.h"
#include "ui/toolkit/frame/IMouseObserver.h"
#include "ui/toolkit/frame/IPlatformFrame.h"

#include <memory>
#include <string>
#include <vector>

namespace VSTGUI {

class CVSTGUITimer;
namespace Animation { class Animator; }
class VSTGUIEditorInterface;

// Where clipboard text goes; process-wide, replaceable (tests, headless runs).
class IClipboard {
public:
    virtual ~IClipboard() = default;
    virtual void setText(const std::string& text) = 0;
    virtual std::string getText() = 0;
};

class CFrame : public CViewContainer, public IPlatformFrameCallback {
public:
    // Idle calls to views that asked for them: 30 a second.
    static constexpr std::uint32_t kIdleRateMs = 33;

    CFrame(const CRect& size, VSTGUIEditorInterface* editor);
    ~CFrame() override;

    // Opens the frame's window in `parent` (a native window, or a juce::Component*
    // for kJuceComponent); false when already open or the parent is unusable.
    bool open(void* parent, PlatformType type = PlatformType::kDefaultNative);
    void close();
    bool isOpen() const { return ownedPlatform != nullptr; }
    // Uses `platform` (not owned) as the window; tests record through it.
    void setPlatformFrame(IPlatformFrame* platform) { platformFrame = platform; }
    IPlatformFrame* getPlatformFrame() const { return platformFrame; }

    VSTGUIEditorInterface* getEditor() const { return editor; }
    // Resizes the frame and its window (when the editor agrees).
    virtual bool setSize(CCoord width, CCoord height);
    // Redraws dirty views (when kDirtyCallAlwaysOnMainThread is off).
    virtual void idle();

    virtual bool setModalView(CView* view);
    CView* getModalView() const { return modalView; }
    void setFocusView(CView* view);
    CView* getFocusView() const { return focusView; }
    CView* getMouseOverView() const { return mouseOverView; }

    void setClipboard(const std::string& text);
    std::string getClipboard();
    // Replaces the process's clipboard (null: none, every read is empty).
    static void setClipboardBackend(std::shared_ptr<IClipboard> clipboard);
    static void useSystemClipboard();

    // Hooks see keys in registration order before the focus view; not owned.
    void registerKeyboardHook(IKeyboardHook* hook);
    void unregisterKeyboardHook(IKeyboardHook* hook);
    // Observers see entering and leaving views, then moves and presses, in
    // registration order; not owned (told when the frame goes).
    void registerMouseObserver(IMouseObserver* observer);
    void unregisterMouseObserver(IMouseObserver* observer);
    bool hasMouseObserver(IMouseObserver* observer) const;
    // The frame's animator, made on first use.
    Animation::Animator* getAnimator();

    void setCursor(CCursorType cursor);
    CCursorType getCursor() const { return cursor; }
    // Leaves the view under the mouse (exit sent) / updates it for `where` (frame coordinates).
    void clearMouseViews(const CPoint& where, const CButtonState& buttons);
    void checkMouseViews(const CPoint& where, const CButtonState& buttons);
    CPoint& getCurrentMouseLocation(CPoint& where) const;
    CButtonState getCurrentMouseButtons() const;

    // Called by views.
    void invalidFrameRect(const CRect& rect);
    void addIdleView(CView* view);
    void removeIdleView(CView* view);
    void onViewRemoved(CView* view);

    // IPlatformFrameCallback
    void platformDrawRect(CDrawContext* context, const CRect& updateRect) override;
    CMouseEventResult platformOnMouseDown(CPoint& where, const CButtonState& buttons) override;
    CMouseEventResult platformOnMouseMoved(CPoint& where, const CButtonState& buttons) override;
    CMouseEventResult platformOnMouseUp(CPoint& where, const CButtonState& buttons) override;
    CMouseEventResult platformOnMouseExited(CPoint& where, const CButtonState& buttons) override;
    bool platformOnMouseWheel(const CPoint& where, CMouseWheelAxis axis, float distance,
                              const CButtonState& buttons) override;
    std::int32_t platformOnKeyDown(VstKeyCode& key) override;
    std::int32_t platformOnKeyUp(VstKeyCode& key) override;
    bool platformOnDrop(IDataPackage* drag, const CPoint& where) override;
    void platformOnDragEnter(IDataPackage* drag, const CPoint& where) override;
    void platformOnDragLeave(IDataPackage* drag, const CPoint& where) override;
    void platformOnDragMove(IDataPackage* drag, const CPoint& where) override;

    void invalidRect(const CRect& rect) override { invalidFrameRect(rect); }
    bool isTypeOf(IdStringPtr className) const override;

private:
    void recordMouse(const CPoint& where, const CButtonState& buttons);
    void invalidateDirtyViews(CViewContainer& container);
    void fireIdleViews();
    bool isInsideModal(CView* view) const;
    std::int32_t dispatchKey(VstKeyCode& key, bool down);
    CView* dropTargetAt(const CPoint& where) const;
    void trackDrag(IDataPackage* drag, const CPoint& where, bool moved);
    // Sends the leave to the view under the drag, if any, and forgets it.
    void leaveDragView(IDataPackage* drag, const CPoint& where);
    // Tells each observer still registered when its turn comes (observers may
    // unregister others from inside).
    template <class Call>
    void forEachMouseObserver(Call call);
    // Whether an observer answered kMouseEventHandled (the later ones are not asked).
    template <class Ask>
    bool observersHandle(Ask ask);

    VSTGUIEditorInterface* editor;
    std::unique_ptr<IPlatformFrame> ownedPlatform;
    IPlatformFrame* platformFrame = nullptr;
    CView* modalView = nullptr;
    CView* focusView = nullptr;
    CView* mouseOverView = nullptr;
    std::vector<CView*> idleViews;
    std::vector<IKeyboardHook*> keyboardHooks;
    std::vector<IMouseObserver*> mouseObservers;
    Animation::Animator* animator = nullptr;
    CView* dragView = nullptr;
    CVSTGUITimer* idleTimer = nullptr;
    CPoint mouseLocation;
    CButtonState mouseButtons;
    CCursorType cursor = kCursorDefault;
    bool inIdle = false;
};

} // namespace VSTGUI
