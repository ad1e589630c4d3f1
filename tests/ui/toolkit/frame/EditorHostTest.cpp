// The editor host component: paints exactly what the frame renders, and turns
// JUCE mouse, wheel and key events into the frame's entries. Headless: the host
// sits in a plain juce::Component.

#include "tests/support/ScopedUiThread.h"
#include "tests/support/ui/BitmapFixtures.h"
#include "tests/support/ui/ImageArtefact.h"
#include "tests/support/ui/TestViews.h"
#include "tests/support/ui/ToolkitRender.h"
#include "ui/toolkit/drawing/CBitmap.h"
#include "ui/toolkit/frame/CFrame.h"
#include "ui/toolkit/frame/EditorHost.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace VSTGUI;

namespace Felu::Test {
namespace {

constexpr int kFrameWidth = 120;
constexpr int kFrameHeight = 80;

// Each test starts with an open frame in a plain parent component. The frame holds a panel with a
// logging view and a stroked shape, and beside it a view that draws a bitmap and text, so the
// painting test covers several kinds of drawing.
class ToolkitEditorHost : public testing::Test {
protected:
    void SetUp() override
    {
        parent.setSize(kFrameWidth, kFrameHeight);
        frame = new CFrame(CRect(0, 0, kFrameWidth, kFrameHeight), nullptr);
        frame->setBackgroundColor(CColor(20, 30, 40));
        // The panel's origin (10, 10) is subtracted from the points its child views receive. The
        // logging view therefore covers 15 to 50 of the frame on both axes.
        auto* panel = new CViewContainer(CRect(10, 10, 70, 60));
        panel->setBackgroundColor(CColor(200, 180, 20));
        view = new LoggingView(CRect(5, 5, 40, 40), "v", log);
        panel->addView(view);
        panel->addView(new LambdaView(CRect(45, 5, 58, 48), [](CDrawContext& c, const CRect& size) {
            c.setFrameColor(kRedCColor);
            c.drawRect(size, kDrawStroked);
            c.setLineWidth(2);
            c.drawEllipse(size, kDrawStroked);
        }));
        tile = makeSolidBitmap(16, 16, kBlueCColor);
        // The capture copies the pointer and takes no reference; the fixture's own reference keeps
        // the bitmap alive for as long as the view may draw it.
        frame->addView(new LambdaView(CRect(80, 10, 110, 70), [tile = tile](CDrawContext& c, const CRect& size) {
            tile->draw(&c, CRect(size.left, size.top, size.left + 16, size.top + 16));
            c.setFontColor(kWhiteCColor);
            c.drawString("Ab", CRect(size.left, size.top + 20, size.right, size.top + 40));
        }));
        frame->addView(panel);
        ASSERT_TRUE(frame->open(&parent, PlatformType::kJuceComponent));
        // Opening adds the host as the parent's first child; the cast gives null if that child is
        // something else. A failed assertion in SetUp skips the test body, but TearDown still
        // runs.
        host = dynamic_cast<EditorHost*>(parent.getChildComponent(0));
        ASSERT_NE(host, nullptr);
    }
    void TearDown() override
    {
        // The frame goes first, since one of its views still points to the tile.
        frame->forget();
        tile->forget();
    }

    // The host is both the receiving and the original component, and the press position equals the
    // current one, so the point arrives unconverted. A click count of 2 makes a double click.
    juce::MouseEvent event(juce::Point<float> where, juce::ModifierKeys mods, int clicks = 1)
    {
        const auto now = juce::Time::getCurrentTime();
        return juce::MouseEvent(juce::Desktop::getInstance().getMainMouseSource(), where, mods,
                                juce::MouseInputSource::defaultPressure, 0.0f, 0.0f, 0.0f, 0.0f, host, host, now, where,
                                now, clicks, false);
    }

    // Declared first so that JUCE is running before the parent component is constructed and until
    // after it is destroyed.
    juce::ScopedJuceInitialiser_GUI gui;
    ScopedUiThread uiThread;
    juce::Component parent;
    std::vector<std::string> log;
    CFrame* frame = nullptr;
    LoggingView* view = nullptr;
    // Borrowed from the parent's children; the tests never delete it, and closing the frame takes
    // it out of the parent.
    EditorHost* host = nullptr;
    CBitmap* tile = nullptr;
};

TEST_F(ToolkitEditorHost, TheHostPaintsExactlyWhatTheFrameRenders)
{
    EXPECT_EQ(host->getBounds(), juce::Rectangle<int>(0, 0, kFrameWidth, kFrameHeight));
    const juce::Image snapshot = host->createComponentSnapshot(host->getLocalBounds());
    const juce::Image rendered = renderFrame(*frame);
    ImageArtefact hostArtefact(snapshot, "host-snapshot");
    ImageArtefact frameArtefact(rendered, "host-frame-render");
    // The loop walks the rendered image's size, so the sizes must match before pixels are
    // compared.
    ASSERT_EQ(snapshot.getWidth(), rendered.getWidth());
    ASSERT_EQ(snapshot.getHeight(), rendered.getHeight());
    // Counting all differences, not stopping at the first, lets a failure tell a stray pixel from
    // a wholly different picture.
    int different = 0;
    for (int y = 0; y < rendered.getHeight(); ++y)
        for (int x = 0; x < rendered.getWidth(); ++x)
            if (snapshot.getPixelAt(x, y).getARGB() != rendered.getPixelAt(x, y).getARGB())
                ++different;
    EXPECT_EQ(different, 0);
}

TEST_F(ToolkitEditorHost, JuceMouseEventsArriveMappedToTheToolkitsButtons)
{
    const juce::ModifierKeys ctrlLeft(juce::ModifierKeys::leftButtonModifier | juce::ModifierKeys::ctrlModifier);
    const juce::ModifierKeys shiftMiddle(juce::ModifierKeys::middleButtonModifier | juce::ModifierKeys::shiftModifier);
    const juce::ModifierKeys altRight(juce::ModifierKeys::rightButtonModifier | juce::ModifierKeys::altModifier);
    host->mouseDown(event({ 20.0f, 20.0f }, ctrlLeft));
    host->mouseDrag(event({ 25.0f, 22.0f }, ctrlLeft));
    host->mouseUp(event({ 25.0f, 22.0f }, ctrlLeft));
    host->mouseDown(event({ 20.0f, 20.0f }, shiftMiddle, 2));
    host->mouseUp(event({ 20.0f, 20.0f }, shiftMiddle, 2));
    host->mouseDown(event({ 21.0f, 21.0f }, altRight));
    host->mouseUp(event({ 21.0f, 21.0f }, altRight));
    juce::MouseWheelDetails notch {};
    // One JUCE notch must come out as a wheel distance of exactly 1, and its negative as -1.
    notch.deltaY = EditorHost::kJuceWheelNotch;
    host->mouseWheelMove(event({ 20.0f, 20.0f }, {}), notch);
    notch.deltaY = -EditorHost::kJuceWheelNotch;
    host->mouseWheelMove(event({ 20.0f, 20.0f }, {}), notch);

    // Enter and exit lines are left out, so the list holds only presses, moves and wheel steps.
    std::vector<std::string> pressesAndWheel;
    for (const auto& line : log)
        if (line.find("entered") == std::string::npos && line.find("exited") == std::string::npos)
            pressesAndWheel.push_back(line);
    // Points lose the panel's origin: (25, 22) becomes (15, 12). The buttons add up as flags: 34
    // is left 2 plus control 32, 20 is middle 4 plus shift 16, 72 is right 8 plus alt 64. The
    // double click adds 1024 to the press, giving 1044, but not to the release.
    const std::vector<std::string> expected = {
        "v down (10,10) 34", "v moved (15,12) 34", "v up (15,12) 34",
        "v down (10,10) 1044", "v up (10,10) 20",
        "v down (11,11) 72", "v up (11,11) 72",
        "v wheel 1", "v wheel -1",
    };
    EXPECT_EQ(pressesAndWheel, expected);
}

TEST_F(ToolkitEditorHost, KeysReachTheFocusView)
{
    frame->setFocusView(view);
    EXPECT_TRUE(host->keyPressed(juce::KeyPress('k', juce::ModifierKeys(), 'k')));
    // Escape has no printable character, so it has to arrive as a virtual key.
    const VstKeyCode escape = EditorHost::keyCodeFor(juce::KeyPress(juce::KeyPress::escapeKey));
    EXPECT_NE(escape.virt, 0);
    const VstKeyCode shifted = EditorHost::keyCodeFor(juce::KeyPress('K', juce::ModifierKeys::shiftModifier, 'K'));
    EXPECT_EQ(shifted.character, 'K');
    EXPECT_NE(shifted.modifier, 0);
    ASSERT_FALSE(log.empty());
    // The two keyCodeFor calls only convert and send nothing, so the last line is still the 'k',
    // code 107.
    EXPECT_EQ(log.back(), "v key 107");
}

TEST_F(ToolkitEditorHost, ResizesAndCursorsReachTheComponent)
{
    ASSERT_TRUE(frame->setSize(200, 150));
    EXPECT_EQ(host->getWidth(), 200);
    EXPECT_EQ(host->getHeight(), 150);
    frame->setCursor(kCursorWait);
    EXPECT_EQ(host->getMouseCursor(), juce::MouseCursor(juce::MouseCursor::WaitCursor));
    // Closing removes the host from the parent, so the host pointer is not used after this. The
    // frame object itself remains until TearDown releases it.
    frame->close();
    EXPECT_EQ(parent.getNumChildComponents(), 0);
    EXPECT_FALSE(frame->isOpen());
}

TEST_F(ToolkitEditorHost, TheContentScaleIsATransformOfTheHostWhichTakesNoKeyboardFocusOfItsOwn)
{
    EXPECT_FALSE(host->getWantsKeyboardFocus());
    EXPECT_FALSE(host->getMouseClickGrabsKeyboardFocus());
    host->setContentScale(2.0);
    EXPECT_TRUE(host->isTransformed());
    // Only the bounds seen by the parent grow, from 120 by 80 to 240 by 160; the host's own
    // coordinates stay those of the frame.
    EXPECT_EQ(host->getBoundsInParent(), juce::Rectangle<int>(0, 0, 2 * kFrameWidth, 2 * kFrameHeight));
    EXPECT_EQ(host->getWidth(), kFrameWidth) << "the frame keeps its own size";
    host->setContentScale(1.0);
    // A scale of 1 gives the identity transform, which JUCE treats as no transform at all.
    EXPECT_FALSE(host->isTransformed());
}

} // namespace
} // namespace Felu::Test
