// A toolkit editor inside the shell's editor window on a (virtual) X display:
// the host component becomes a child of the window's native holder, takes the
// editor's size and paints; opening and closing leaves nothing behind.

#include "framework/plugin/AudioEffectX.h"
#include "shell/VSTPluginWindow.h"
#include "shell/platform/X11Setup.h"
#include "tests/shell/ShellFixture.h"
#include "tests/support/ScopedUiThread.h"
#include "tests/support/XvfbDisplay.h"
#include "ui/toolkit/AEffGUIEditor.h"
#include "ui/toolkit/CFrame.h"
#include "ui/toolkit/EditorHost.h"

#include <X11/Xlib.h>

#include <gtest/gtest.h>

namespace Felu::Test {
namespace {

using namespace VSTGUI;

// Opens a toolkit editor through the shell's plugin window on an X display and checks its native
// parent, size, painting and clean-up. WindowedEffect enters the shell through a plugin entry
// point and makes a WindowedEditor, whose open() builds a CountedFrame in the parent it is given
// and stores the resulting EditorHost in lastHost. The tests hold only the instance and its
// window, so liveFrames, paints and lastHost are globals that report what happens inside. Showing
// the window opens the editor and hiding it closes it.
constexpr short kEditorWidth = 320;
constexpr short kEditorHeight = 180;
constexpr int kOpenCloseRounds = 20;
// Together with the slice below this bounds the wait for a paint: 200 rounds of 5 ms, about one
// second.
constexpr int kPaintWaitRounds = 200;
constexpr int kPaintWaitSliceMs = 5;

int liveFrames = 0;
int paints = 0;
// Set once a frame has opened and null again after close(), so a non-null value means an open
// editor.
EditorHost* lastHost = nullptr;

class CountedFrame : public CFrame {
public:
    CountedFrame(const CRect& size, VSTGUIEditorInterface* editor) : CFrame(size, editor) { ++liveFrames; }
    ~CountedFrame() override { --liveFrames; }
};

class PaintCounter : public CView {
public:
    using CView::CView;
    void draw(CDrawContext* context) override
    {
        ++paints;
        CView::draw(context);
    }
};

// The editor a product effect would make: a frame opened in the host's window.
class WindowedEditor : public AEffGUIEditor {
public:
    // The rectangle is in the order top, left, bottom, right, which puts the height before the
    // width. Filling it here makes the size known before a frame exists.
    explicit WindowedEditor(AudioEffect* effect) : AEffGUIEditor(effect) { rect = { 0, 0, kEditorHeight, kEditorWidth }; }
    bool open(void* parent) override
    {
        AEffGUIEditor::open(parent);
        frame = new CountedFrame(CRect(0, 0, kEditorWidth, kEditorHeight), this);
        frame->addView(new PaintCounter(CRect(0, 0, kEditorWidth, kEditorHeight)));
        if (! frame->open(parent, PlatformType::kDefaultNative))
            return false;
        lastHost = dynamic_cast<EditorHost*>(frame->getPlatformFrame());
        return true;
    }
    void close() override
    {
        // The frame may be null if open() never ran. Clearing the pointer afterwards keeps a
        // second close() from releasing the frame twice.
        if (frame != nullptr)
            frame->forget();
        frame = nullptr;
        lastHost = nullptr;
        AEffGUIEditor::close();
    }
};

class WindowedEffect : public AudioEffectX {
public:
    explicit WindowedEffect(audioMasterCallback host) : AudioEffectX(host, 1, 1)
    {
        setNumOutputs(2);
        canProcessReplacing();
        new WindowedEditor(this);
    }
    void processReplacing(float**, float**, VstInt32) override {}

    // Plays the part of a plugin library's exported entry function. Only the AEffect is handed
    // out, so the effect object is reached through it from then on.
    static AEffect* entryPoint(audioMasterCallback host) { return (new WindowedEffect(host))->getAeffect(); }
};

class ToolkitEditorWindow : public ShellTest {
protected:
    // Runs once for the suite. The display has to exist before X11 is prepared, so the preparation
    // is skipped when none can be had.
    static void SetUpTestSuite()
    {
        if (XvfbDisplay::ensure())
            Platform::prepareX11ForHostProcess();
    }
    void SetUp() override { FELU_REQUIRE_X_DISPLAY(); }

    static std::unique_ptr<juce::MVCVSTPluginInstance> createWindowedInstance()
    {
        return std::unique_ptr<juce::MVCVSTPluginInstance>(juce::MVCVSTPluginFormat::createInstanceFromEntryPoint(
            &WindowedEffect::entryPoint, 512, {}, "RUVO1", 44100.0));
    }

    // Runs the message loop in short slices, since paints are delivered by it, and stops at the
    // first one. It also returns when the time is up, so the caller must check paints itself.
    static void serveUntilPainted()
    {
        for (int round = 0; round < kPaintWaitRounds && paints == 0; ++round)
            juce::MessageManager::getInstance()->runDispatchLoopUntil(kPaintWaitSliceMs);
    }

    // Counts the EditorHosts among the components JUCE lists as being on the desktop. That list
    // includes components attached to a foreign native parent, so a host left behind by a close
    // shows up here.
    static int hostsOnTheDesktop()
    {
        int hosts = 0;
        auto& desktop = juce::Desktop::getInstance();
        for (int i = 0; i < desktop.getNumComponents(); ++i)
            hosts += dynamic_cast<EditorHost*>(desktop.getComponent(i)) != nullptr ? 1 : 0;
        return hosts;
    }

    ScopedUiThread uiThread;
};

TEST_F(ToolkitEditorWindow, TheHostIsAChildOfTheWindowsHolderOfTheEditorsSizeAndPaints)
{
    auto instance = createWindowedInstance();
    ASSERT_NE(instance, nullptr);
    std::unique_ptr<juce::AudioProcessorEditor> editor(instance->createEditorIfNeeded());
    auto* window = dynamic_cast<juce::VSTPluginWindow*>(editor.get());
    ASSERT_NE(window, nullptr);
    // An earlier test may have painted already, and a count above zero would end
    // serveUntilPainted() at once.
    paints = 0;
    window->addToDesktop(juce::ComponentPeer::windowIsTemporary);
    window->setVisible(true);
    ASSERT_TRUE(window->isPluginWindowOpen());
    ASSERT_NE(lastHost, nullptr);
    EXPECT_EQ(lastHost->getWidth(), kEditorWidth);
    EXPECT_EQ(lastHost->getHeight(), kEditorHeight);
    EXPECT_EQ(window->getWidth(), kEditorWidth);
    EXPECT_EQ(window->getHeight(), kEditorHeight);

    auto* peer = lastHost->getPeer();
    ASSERT_NE(peer, nullptr);
    // A separate connection asks the X server itself for the parent, so the answer does not rest
    // on what JUCE believes about its own window.
    Display* display = XOpenDisplay(nullptr);
    ASSERT_NE(display, nullptr);
    ::Window root = 0, parent = 0;
    ::Window* children = nullptr;
    unsigned int count = 0;
    ASSERT_NE(XQueryTree(display, reinterpret_cast<::Window>(peer->getNativeHandle()), &root, &parent, &children,
                         &count),
              0);
    // XQueryTree allocates the child list and leaves it null when there are no children.
    if (children != nullptr)
        XFree(children);
    XCloseDisplay(display);
    EXPECT_EQ(parent, reinterpret_cast<::Window>(window->getNativeParent()));

    serveUntilPainted();
    EXPECT_GT(paints, 0);
    // The editor goes before the instance that made it, and the frame count is read once both are
    // gone.
    editor.reset();
    instance.reset();
    EXPECT_EQ(liveFrames, 0);
}

TEST_F(ToolkitEditorWindow, OpeningAndClosingRepeatedlyLeavesNoHostOrFrameAlive)
{
    auto instance = createWindowedInstance();
    ASSERT_NE(instance, nullptr);
    std::unique_ptr<juce::AudioProcessorEditor> editor(instance->createEditorIfNeeded());
    auto* window = dynamic_cast<juce::VSTPluginWindow*>(editor.get());
    ASSERT_NE(window, nullptr);
    window->addToDesktop(juce::ComponentPeer::windowIsTemporary);
    // Checking for zero in each round names the round that leaks, and repeating shows that one
    // close leaves nothing that hinders the next open.
    for (int round = 0; round < kOpenCloseRounds; ++round) {
        window->setVisible(true);
        ASSERT_TRUE(window->isPluginWindowOpen()) << round;
        EXPECT_EQ(liveFrames, 1) << round;
        EXPECT_EQ(hostsOnTheDesktop(), 1) << round;
        window->setVisible(false);
        EXPECT_EQ(liveFrames, 0) << round;
        EXPECT_EQ(lastHost, nullptr) << round;
        EXPECT_EQ(hostsOnTheDesktop(), 0) << round;
    }
    editor.reset();
    instance.reset();
    EXPECT_EQ(liveFrames, 0);
}

} // namespace
} // namespace Felu::Test
