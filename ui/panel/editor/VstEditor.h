#pragma once
// The plug-in's VST 2 editor: answers the editor opcodes, owns the frame while the
// host's window is open, takes its size from the plug-in description and the skin
// scale, keeps the size the user gave from one close to the next open, turns
// keyboard, mod-wheel and pitch-bend changes into events at idle and shows a wait
// cursor while the engine is busy. Its frame keeps a stack of modal views over an
// obscurer and leaves its own resizing to the editor's next idle.
// UI thread only (a busy report from elsewhere is handed to the UI thread).

#include "framework/events/EditorNotifications.h"
#include "framework/events/PicoEvents.h"
#include "ui/skin/NamedObject.h"
#include "ui/toolkit/frame/AEffGUIEditor.h"
#include "ui/toolkit/views/CBaseObject.h"
#include "ui/toolkit/views/CControl.h"
#include "ui/toolkit/frame/CFrame.h"
#include "ui/widgets/containers/ConstraintLayoutStrategy.h"
#include "ui/widgets/containers/StrategyContainer.h"

#include <picojson.h>

#include <memory>
#include <optional>
#include <vector>

namespace Vudarar {

class ModalObscurer;
class VstPlugin;

// The skin class of the editor frame.
extern const std::string VstEditorFrameClassName;

class VstEditor : public VSTGUI::CBaseObject, public AEffGUIEditor, public VSTGUI::CControlListener,
                  public IEditorNotifications {
public:
    // Editor size when the description gives none.
    static constexpr std::int32_t kDefaultEditorSize = 100;

    class VstEditorFrame : public StrategyContainer<ConstraintLayoutStrategy, VSTGUI::CFrame>,
                           public NamedObject<&VstEditorFrameClassName> {
    public:
        VstEditorFrame(const VSTGUI::CRect& size, VstEditor& owner);
        ~VstEditorFrame() override;

        // A resize request: raised to the minimum, applied by the editor's next idle.
        void setViewSize(const VSTGUI::CRect& rect, bool invalidate = true) override;
        // Pushes `view` on the modal stack (false when it already has a parent), or pops with null.
        bool setModalView(VSTGUI::CView* view) override;
        bool removeView(VSTGUI::CView* view, bool withForget = true) override;
        bool removeAll(bool withForget = true) override;
        VSTGUI::CMouseEventResult onMouseDown(VSTGUI::CPoint& where, const VSTGUI::CButtonState& buttons) override;
        VSTGUI::CMouseEventResult platformOnMouseDown(VSTGUI::CPoint& where,
                                                      const VSTGUI::CButtonState& buttons) override;

        // Applies a pending size (the editor's idle).
        void applySize(VSTGUI::CCoord width, VSTGUI::CCoord height);
        // Takes its background from the skin again, for a skin loaded after the frame was made.
        void readSkinBackground();
        const std::vector<VSTGUI::CView*>& getModalViews() const { return modalViews; }
        ModalObscurer* getObscurer() const { return obscurer; }

    private:
        void dropFromStack(VSTGUI::CView* view);
        void makeModal(VSTGUI::CView* view);
        void releaseModality();
        bool showTop();
        void focusModal(VSTGUI::CView* view);

        VstEditor& editor;
        std::vector<VSTGUI::CView*> modalViews;
        ModalObscurer* obscurer = nullptr;
        // Set while the stack itself moves views in and out of the frame.
        bool rearranging = false;
    };

    explicit VstEditor(VstPlugin* plugin);
    ~VstEditor() override;

    bool open(void* parentWindow) override;
    void close() override;
    virtual void saveEditorState();
    virtual void restoreEditorState();
    // Listeners add their keys; then "editorWidth"/"editorHeight" from the rectangle.
    virtual void getEditorState(picojson::value& state);
    // Listeners read the object; with "editorWidth", a resize request for the next idle.
    virtual void setEditorState(const picojson::value& state);
    bool getRect(ERect** out) override;
    // Applies a pending resize and reports keyboard and wheel changes; nothing when nothing changed.
    void idle() override;
    void valueChanged(VSTGUI::CControl* control) override;
    bool beforeSizeChange(const VSTGUI::CRect& newSize, const VSTGUI::CRect& oldSize) override;
    virtual VSTGUI::CFrame* createFrame(const VSTGUI::CRect& size, VstPlugin* plugin);

    // IEditorNotifications.
    void afterEditorOpen() override { restoreEditorState(); }
    void beforeEditorClose() override { saveEditorState(); }

    // Open once a frame was made, also in a headless run without a window.
    bool isOpen() override { return systemWindow != nullptr || frame != nullptr; }
    VstEditorFrame* getEditorFrame() const;
    double getMinWidth() const { return minWidth; }
    double getMinHeight() const { return minHeight; }
    bool isSizeChangePending() const { return sizeChangePending; }
    const picojson::value& getSavedEditorState() const { return editorState; }

protected:
    VstPlugin* getPlugin() const { return plugin; }

private:
    friend class VstEditorFrame;

    void sizeFromDescription();
    void onBusy(bool busy);
    void setBusyCursor(bool busy);

    VstPlugin* plugin;
    std::optional<float> lastModWheel;
    std::optional<float> lastPitchBend;
    bool sizeChangePending = false;
    picojson::value editorState;
    double minWidth = 0;
    double minHeight = 0;
    picoevents::ScopedCallbacksHolder busySubscription;
    // Cleared by the destructor: busy reports queued for the UI thread see the editor went.
    std::shared_ptr<VstEditor*> alive;
};

} // namespace Vudarar
