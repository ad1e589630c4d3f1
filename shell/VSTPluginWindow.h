#pragma once
// The JUCE editor of a hosted VST 2 effect: opens, sizes, idles and closes the
// effect's own editor inside a native child window. Message thread only.

#include "shell/MVCVSTPluginInstance.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <atomic>
#include <memory>

namespace juce {

class VSTPluginWindow : public AudioProcessorEditor, public Timer, public VSTEditorSizeHandler {
public:
    static constexpr int kMinimumEditorSide = 32;
    static constexpr int kFallbackWidth = 250;
    static constexpr int kFallbackHeight = 150;
    static constexpr int kIdleIntervalMs = 18;
    static constexpr int kIdleIntervalJitterMs = 4; // added at random, 0 to this, inclusive
    static constexpr int kProductStringCapacity = 512;
    static constexpr const char* kClosingMessage = "Closing VST UI: ";

    explicit VSTPluginWindow(MVCVSTPluginInstance& plugin);
    ~VSTPluginWindow() override;

    // Opens the effect's editor in `parentWindow` (a native window handle);
    // nothing when the handle is null or the editor is already open.
    void openPluginWindow(void* parentWindow);
    void closePluginWindow();
    bool isPluginWindowOpen() const noexcept { return isOpen; }
    // Windows whose effect editor is open, process-wide.
    static int getNumOpenWindows() noexcept;
    // True while an effect's effEditOpen runs (message thread).
    static bool isOpeningAnEditor() noexcept;

    // Marks an effEditOpen in progress for its scope; nests.
    class ScopedEditorOpen {
    public:
        ScopedEditorOpen() noexcept;
        ~ScopedEditorOpen();
        ScopedEditorOpen(const ScopedEditorOpen&) = delete;
        ScopedEditorOpen& operator=(const ScopedEditorOpen&) = delete;
    };

    // Sizes the window for an effect editor of width × height physical pixels at
    // content scale 1 (times the recorded content scale).
    void updateSizeFromEditor(int width, int height) override;

    // The native window the effect's editor is opened in; null without a display.
    void* getNativeParent();
    float getRecordedScaleFactor() const noexcept { return scaleFactor; }

    // Component
    void mouseDown(const MouseEvent&) override {}
    void visibilityChanged() override;
    void parentHierarchyChanged() override;
    void paint(Graphics& g) override;
    // Taken while the effect wants the keyboard (asked each time: it changes while open).
    bool keyPressed(const KeyPress&) override { return effectWantsKeys(); }
    bool keyStateChanged(bool) override { return effectWantsKeys(); }
    void resized() override {}
    void childBoundsChanged(Component* child) override;
    void broughtToFront() override;
    // The host's content scale: the effect's editor draws that much larger (told through
    // the content-scale vendor message) and the window is its rectangle times the scale.
    void setScaleFactor(float newScale) override;

    // Timer: the effect's editor idle.
    void timerCallback() override;

private:
    void openOrCloseForVisibility();
    // Tells the effect the content scale and sizes the window to its rectangle.
    void applyScaleToEffect();
    bool effectWantsKeys();
    String closingName() const;

    std::unique_ptr<Component> nativeHolder;
    MVCVSTPluginInstance& plugin;
    float scaleFactor = 1.0f;
    bool isOpen = false;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(VSTPluginWindow)
};

} // namespace juce
