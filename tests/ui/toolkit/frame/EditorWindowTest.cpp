// A toolkit editor inside the shell's editor window on a (virtual) X display:
// the host component becomes a child of the window's native holder, takes the
// editor's size and paints; opening and closing leaves nothing behind, even with
// the embedding's messages still queued when the window goes.

#include "framework/plugin/AudioEffectX.h"
#include "shell/VSTPluginWindow.h"
#include "shell/platform/X11Setup.h"
#include "tests/shell/ShellFixture.h"
#include "tests/support/ScopedUiThread.h"
#include "tests/support/XvfbDisplay.h"
#include "ui/toolkit/frame/AEffGUIEditor.h"
#include "ui/toolkit/frame/CFrame.h"
#include "ui/toolkit/frame/EditorHost.h"

#include <juce_events/native/juce_linux_EventLoopInternal.h>

#include <X11/Xlib.h>

#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>

namespace Felu::Test {
namespace {

using namespace VSTGUI;

namespace EditorWindowTestHelpers {
constexpr short kEditorWidth = 320;
constexpr short kEditorHeight = 180;
} // namespace EditorWindowTestHelpers
constexpr int kOpenCloseRounds = 20;
constexpr int kPaintWaitRounds = 200;
constexpr int kPaintWaitSliceMs = 5;
constexpr int kXEventWaitMs = 2000;
constexpr int kServeAfterCloseMs = 50;

int liveFrames = 0;
int paints = 0;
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
    explicit WindowedEditor(AudioEffect* effect) : AEffGUIEditor(effect) { rect = { 0, 0, EditorWindowTestHelpers::kEditorHeight, EditorWindowTestHelpers::kEditorWidth }; }
    bool open(void* parent) override
    {
        AEffGUIEditor::open(parent);
        frame = new CountedFrame(CRect(0, 0, EditorWindowTestHelpers::kEditorWidth, EditorWindowTestHelpers::kEditorHeight), this);
        frame->addView(new PaintCounter(CRect(0, 0, EditorWindowTestHelpers::kEditorWidth, EditorWindowTestHelpers::kEditorHeight)));
        if (! frame->open(parent, PlatformType::kDefaultNative))
            return false;
        lastHost = dynamic_cast<EditorHost*>(frame->getPlatformFrame());
        return true;
    }
    void close() override
    {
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

    static AEffect* entryPoint(audioMasterCallback host) { return (new WindowedEffect(host))->getAeffect(); }
};

class ToolkitEditorWindow : public ShellTest {
protected:
    static void SetUpTestSuite()
    {
        // A headless test before this suite may have left JUCE's windowing state made without a
        // display; shutting JUCE's GUI down drops it, so the windows here open on the display.
        {
            juce::ScopedJuceInitialiser_GUI dropsTheStateOfEarlierTests;
        }
        if (XvfbDisplay::ensure())
            Platform::prepareX11ForHostProcess();
    }
    void SetUp() override { FELU_REQUIRE_X_DISPLAY(); }

    static std::unique_ptr<juce::MVCVSTPluginInstance> createWindowedInstance()
    {
        return std::unique_ptr<juce::MVCVSTPluginInstance>(juce::MVCVSTPluginFormat::createInstanceFromEntryPoint(
            &WindowedEffect::entryPoint, 512, {}, "RUVO1", 44100.0));
    }

    static void serveUntilPainted()
    {
        for (int round = 0; round < kPaintWaitRounds && paints == 0; ++round)
            juce::MessageManager::getInstance()->runDispatchLoopUntil(kPaintWaitSliceMs);
    }

    // The X connection's descriptors among those the message loop watches: every one but
    // the message queue's, which is an unnamed socket pair.
    static std::vector<int> xConnectionDescriptors()
    {
        std::vector<int> found;
        for (int fd : juce::LinuxEventLoopInternal::getRegisteredFds()) {
            sockaddr_un peer {};
            socklen_t length = sizeof(peer);
            if (getpeername(fd, reinterpret_cast<sockaddr*>(&peer), &length) == 0 && length > sizeof(sa_family_t))
                found.push_back(fd);
        }
        return found;
    }

    // Reads and handles the X events waiting (or the first to come), without delivering
    // the messages their handling posts. False when none came.
    static bool handleXEventsOnly()
    {
        const std::vector<int> descriptors = xConnectionDescriptors();
        std::vector<pollfd> watched;
        for (int fd : descriptors)
            watched.push_back({ fd, POLLIN, 0 });
        if (watched.empty() || poll(watched.data(), watched.size(), kXEventWaitMs) <= 0)
            return false;
        for (int fd : descriptors)
            juce::LinuxEventLoopInternal::invokeEventLoopCallbackForFd(fd);
        return true;
    }

    static int windowsUnder(Display* display, ::Window window)
    {
        ::Window root = 0, parent = 0;
        ::Window* children = nullptr;
        unsigned int count = 0;
        if (XQueryTree(display, window, &root, &parent, &children, &count) == 0)
            return 0;
        int total = static_cast<int>(count);
        for (unsigned int i = 0; i < count; ++i)
            total += windowsUnder(display, children[i]);
        if (children != nullptr)
            XFree(children);
        return total;
    }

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
    paints = 0;
    window->addToDesktop(juce::ComponentPeer::windowIsTemporary);
    window->setVisible(true);
    ASSERT_TRUE(window->isPluginWindowOpen());
    ASSERT_NE(lastHost, nullptr);
    EXPECT_EQ(lastHost->getWidth(), EditorWindowTestHelpers::kEditorWidth);
    EXPECT_EQ(lastHost->getHeight(), EditorWindowTestHelpers::kEditorHeight);
    EXPECT_EQ(window->getWidth(), EditorWindowTestHelpers::kEditorWidth);
    EXPECT_EQ(window->getHeight(), EditorWindowTestHelpers::kEditorHeight);

    auto* peer = lastHost->getPeer();
    ASSERT_NE(peer, nullptr);
    Display* display = XOpenDisplay(nullptr);
    ASSERT_NE(display, nullptr);
    ::Window root = 0, parent = 0;
    ::Window* children = nullptr;
    unsigned int count = 0;
    ASSERT_NE(XQueryTree(display, reinterpret_cast<::Window>(peer->getNativeHandle()), &root, &parent, &children,
                         &count),
              0);
    if (children != nullptr)
        XFree(children);
    XCloseDisplay(display);
    EXPECT_EQ(parent, reinterpret_cast<::Window>(window->getNativeParent()));

    serveUntilPainted();
    EXPECT_GT(paints, 0);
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

// The holder's embedding posts a message that points at itself when the embedded editor's
// window is reconfigured; a host may delete the window with that message still queued.
// The message finds the holder alive, and the holder's X window goes once it is delivered.
class ToolkitEditorWindowSanitized : public ToolkitEditorWindow {};

TEST_F(ToolkitEditorWindowSanitized, AMessageQueuedByTheEmbeddingBeforeTheWindowIsDeletedFindsTheHolderAlive)
{
    // JUCE's own windows first, so that only the editor's are counted.
    ASSERT_NE(juce::Desktop::getInstance().getDisplays().getPrimaryDisplay(), nullptr);
    Display* display = XOpenDisplay(nullptr);
    ASSERT_NE(display, nullptr);
    const ::Window root = DefaultRootWindow(display);
    const int windowsBefore = windowsUnder(display, root);
    {
        auto instance = createWindowedInstance();
        ASSERT_NE(instance, nullptr);
        std::unique_ptr<juce::AudioProcessorEditor> editor(instance->createEditorIfNeeded());
        ASSERT_NE(editor, nullptr);
        paints = 0;
        editor->addToDesktop(juce::ComponentPeer::windowIsTemporary);
        editor->setVisible(true);
        serveUntilPainted();
        ASSERT_NE(lastHost, nullptr);
        ASSERT_NE(lastHost->getPeer(), nullptr);
        EXPECT_FALSE(xConnectionDescriptors().empty());

        // The editor's window resized as its own code might, seen by the embedding.
        const auto client = reinterpret_cast<::Window>(lastHost->getPeer()->getNativeHandle());
        XResizeWindow(display, client, EditorWindowTestHelpers::kEditorWidth + 1, EditorWindowTestHelpers::kEditorHeight + 1);
        XSync(display, False);
        ASSERT_TRUE(handleXEventsOnly()) << "the resize reached the embedding";

        editor.reset();
        juce::MessageManager::getInstance()->runDispatchLoopUntil(kServeAfterCloseMs);
        instance.reset();
    }
    EXPECT_EQ(liveFrames, 0);
    EXPECT_EQ(windowsUnder(display, root), windowsBefore) << "X windows left behind";
    XCloseDisplay(display);
}

} // namespace
} // namespace Felu::Test

// Xlib's macros would rewrite names in the test sources compiled after this one in a
// unity batch (juce::KeyPress, None, Bool...): they end with this file.
#undef KeyPress
#undef KeyRelease
#undef ButtonPress
#undef ButtonRelease
#undef MotionNotify
#undef FocusIn
#undef FocusOut
#undef Expose
#undef DestroyNotify
#undef None
#undef Bool
#undef Status
#undef True
#undef False
#undef Success
#undef Always
#undef CurrentTime
#undef Complex
#undef Convex
