#pragma once
// A VST 2 editor built on the toolkit: hands out its rectangle, records the host's
// window, idles its frame and carries parameter gestures, size changes, keys and
// the wheel between the host and the frame. Subclasses make the frame in open.
// Owned by its effect once constructed; UI thread only.

#include "framework/plugin/AudioEffect.h"
#include "ui/toolkit/frame/VSTGUIEditorInterface.h"

namespace VSTGUI { class CFrame; }

class AEffGUIEditor : public AEffEditor, public VSTGUI::VSTGUIEditorInterface {
public:
    // Installs itself as `effect`'s editor (the effect deletes it).
    explicit AEffGUIEditor(AudioEffect* effect);
    ~AEffGUIEditor() override;

    bool getRect(ERect** rect) override;
    bool open(void* parentWindow) override;
    void close() override;
    void idle() override;
    bool onKeyDown(VstKeyCode& keyCode) override;
    bool onKeyUp(VstKeyCode& keyCode) override;
    bool onWheel(float distance) override;
    // Kept for the editor's frames: the open one draws at the new scale at once.
    // False for a scale outside kMinContentScale..kMaxContentScale.
    bool setContentScale(float scale) override;
    // Only while a text field of the frame is open for typing; other keys go to the host.
    bool wantsKeyboard() override;
    float getContentScale() const { return contentScale; }

    static constexpr float kMinContentScale = 0.25f;
    static constexpr float kMaxContentScale = 8.0f;

    // VSTGUIEditorInterface
    void beginEdit(std::int32_t index) override;
    void endEdit(std::int32_t index) override;
    VSTGUI::CFrame* getFrame() const override { return frame; }
    // Asks the host for the new size when it can resize ("sizeWindow"); always true.
    bool beforeSizeChange(const VSTGUI::CRect& newSize, const VSTGUI::CRect& oldSize) override;

protected:
    // Hands the content scale to the open frame's window.
    void applyContentScale();

    VSTGUI::CFrame* frame = nullptr;
    ERect rect { 0, 0, 0, 0 };

private:
    bool inIdle = false;
    float contentScale = 1.0f;
};
