#pragma once
// The window of an opened frame: one JUCE component that paints the frame through
// a JUCE draw context and turns JUCE mouse, wheel and key events into the frame's
// entries. Owned by the frame; message (UI) thread only.

#include "ui/toolkit/frame/IPlatformFrame.h"

#include <juce_gui_basics/juce_gui_basics.h>

namespace VSTGUI {

class EditorHost : public juce::Component, public juce::FileDragAndDropTarget, public IPlatformFrame {
public:
    // JUCE's wheel distance for one notch on Linux.
    static constexpr float kJuceWheelNotch = 50.0f / 256.0f;

    EditorHost(IPlatformFrameCallback& callback, const CRect& size);
    ~EditorHost() override;

    // The toolkit's buttons and modifiers for JUCE's; a second click adds kDoubleClick.
    static CButtonState buttonsFor(const juce::ModifierKeys& modifiers, int numberOfClicks = 1);
    static VstKeyCode keyCodeFor(const juce::KeyPress& key);

    // IPlatformFrame
    void invalidRect(const CRect& rect) override;
    void setSize(const CRect& size) override;
    void setMouseCursor(CCursorType cursor) override;
    CPoint getCurrentMousePosition() const override;
    CButtonState getCurrentMouseButtons() const override;
    std::unique_ptr<IPlatformTextEdit> createPlatformTextEdit(IPlatformTextEditCallback& callback) override;
    // A JUCE transform on this component: the window grows, the drawing stays vector.
    void setContentScale(double scale) override;

    // juce::Component
    void paint(juce::Graphics& g) override;
    void mouseDown(const juce::MouseEvent& event) override;
    void mouseDrag(const juce::MouseEvent& event) override;
    void mouseMove(const juce::MouseEvent& event) override;
    void mouseUp(const juce::MouseEvent& event) override;
    void mouseExit(const juce::MouseEvent& event) override;
    void mouseWheelMove(const juce::MouseEvent& event, const juce::MouseWheelDetails& wheel) override;
    bool keyPressed(const juce::KeyPress& key) override;

    // juce::FileDragAndDropTarget: the files become a package of kFilePath entries.
    bool isInterestedInFileDrag(const juce::StringArray& files) override { return ! files.isEmpty(); }
    void fileDragEnter(const juce::StringArray& files, int x, int y) override;
    void fileDragMove(const juce::StringArray& files, int x, int y) override;
    void fileDragExit(const juce::StringArray& files) override;
    void filesDropped(const juce::StringArray& files, int x, int y) override;

private:
    static CPoint pointOf(const juce::MouseEvent& event);

    IPlatformFrameCallback& callback;
};

} // namespace VSTGUI
