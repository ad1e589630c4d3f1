// Skin-class bitmap boxes and buttons: size and position from the class's strip,
// the shared default and hover strips, the stepping button and the momentary
// kick button driven through the frame's mouse entries.

#include "tests/support/ui/SkinFixtures.h"
#include "tests/support/ui/ToolkitRender.h"
#include "tests/ui/widgets/DrawCalls.h"
#include "ui/toolkit/frame/CFrame.h"
#include "ui/widgets/controls/BitmapBox.h"
#include "ui/widgets/controls/BitmapButton.h"
#include "ui/widgets/controls/BitmapKickButton.h"

#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

namespace Felu::Test {
namespace {

using namespace VSTGUI;
using namespace Vudarar;

// The class names are template arguments by address, so they have to be objects with static
// storage; a literal or a local string would not compile there.
const std::string LampClass = "Lamp";
const std::string SwitchClass = "Switch";
const std::string BellClass = "Bell";
using Lamp = BitmapBox<&LampClass>;
using Switch = BitmapButton<&SwitchClass>;
using Bell = BitmapKickButton<&BellClass>;

// The same colours as juce::Colours::red and blue, which the tests use to paint the strips.
const CColor kRed { 255, 0, 0, 255 };
const CColor kBlue { 0, 0, 255, 255 };

// Writes begin, change and end into one list, so the order between them is tested too. Values
// print in the stream's default format: 0.5 as "0.5" and 1.0 as "1".
class GestureLog : public CControlListener {
public:
    void valueChanged(CControl* control) override
    {
        std::ostringstream line;
        line << "changed " << control->getValue();
        log.push_back(line.str());
    }
    void controlBeginEdit(CControl*) override { log.push_back("begin"); }
    void controlEndEdit(CControl*) override { log.push_back("end"); }

    // Hands over the lines and leaves the log empty, so each check sees just the events since the
    // previous one.
    std::vector<std::string> take()
    {
        std::vector<std::string> lines;
        lines.swap(log);
        return lines;
    }

    std::vector<std::string> log;
};

class SkinBitmapBoxes : public SkinFixture {
protected:
    // The fixture's own set-up comes first and the frame second; TearDown goes the other way, so
    // the frame and its views go before the base fixture is torn down. The listener is a member
    // and outlives them.
    void SetUp() override
    {
        SkinFixture::SetUp();
        frame = new CFrame(CRect(0, 0, 200, 200), nullptr);
    }
    void TearDown() override
    {
        frame->forget();
        SkinFixture::TearDown();
    }

    void skin(const std::string& text)
    {
        root.write("boxes.properties", text);
        rebuildStore();
    }
    // Does not rebuild the store by itself, so tests write their images first and then call
    // skin().
    void image(const std::string& name, int width, int height, juce::Colour colour)
    {
        root.write(name, pngBytes(width, height, colour));
    }
    // The frame takes over the view, so tests do not forget it themselves. The pointer returned
    // stays usable until the view is removed or the frame is released.
    template <class View>
    View* add(View* view)
    {
        view->setListener(&listener);
        frame->addView(view);
        return view;
    }

    CMouseEventResult press(CPoint where, CButtonState buttons = kLButton)
    {
        return frame->platformOnMouseDown(where, buttons);
    }
    void release(CPoint where, CButtonState buttons = kLButton) { frame->platformOnMouseUp(where, buttons); }
    void click(CPoint where)
    {
        press(where);
        release(where);
    }
    // Moves with no button held, which is hovering; drag below sends the same event with the left
    // button down.
    void hover(CPoint where) { frame->platformOnMouseMoved(where, 0); }
    void drag(CPoint where) { frame->platformOnMouseMoved(where, kLButton); }

    CFrame* frame = nullptr;
    GestureLog listener;
};

TEST_F(SkinBitmapBoxes, TheClassStripSizesAndPlacesTheBox)
{
    image("lamp.png", 30, 60, juce::Colours::red);
    struct Case {
        const char* skin;
        std::int32_t frames;
        CRect expected;
        std::int32_t frameCount;
    };
    // The height is the strip's 60 rows divided by the frames: 2 give 30 and 3 give 20. Zero
    // frames count as one. Without a strip the box shrinks to 1x1 at its position and has one
    // frame, whatever number was asked for.
    const Case cases[] = {
        { "Lamp.backgroundBitmap = lamp.png\nLamp.position = 10x20\n", 2, CRect(10, 20, 40, 50), 2 },
        { "Lamp.backgroundBitmap = lamp.png\n", 3, CRect(0, 0, 30, 20), 3 },
        { "Lamp.backgroundBitmap = lamp.png\n", 0, CRect(0, 0, 30, 60), 1 },
        { "Lamp.position = 5x6\n", 2, CRect(5, 6, 6, 7), 1 },
    };
    for (const auto& c : cases) {
        skin(c.skin);
        auto* box = new Lamp(c.frames, nullptr, 7);
        EXPECT_EQ(box->getViewSize(), c.expected) << c.skin << c.frames;
        EXPECT_EQ(box->getMouseableArea(), c.expected) << c.skin << c.frames;
        EXPECT_EQ(box->getFrameCount(), c.frameCount) << c.skin << c.frames;
        EXPECT_EQ(box->getTag(), 7);
        // This box never joins the frame, so the test has to release it.
        box->forget();
    }
}

TEST_F(SkinBitmapBoxes, AnswersItsTypeNames)
{
    skin("");
    auto* box = new Lamp(1, nullptr, 0);
    for (const char* name : { "BitmapBox<Lamp>", "CControl", "CView", "CBaseObject" })
        EXPECT_TRUE(box->isTypeOf(name)) << name;
    EXPECT_FALSE(box->isTypeOf("BitmapBox<Bell>"));
    EXPECT_FALSE(box->isTypeOf("VectorKnob"));
    EXPECT_EQ(box->newCopy(), nullptr);
    box->forget();

    auto* kick = new Bell(nullptr, 0);
    // A kick button answers to its own name and to the box of its class, but it is no kind of
    // BitmapButton, so code that looks for stepping buttons will not find it.
    EXPECT_TRUE(kick->isTypeOf("BitmapKickButton"));
    EXPECT_TRUE(kick->isTypeOf("BitmapBox<Bell>"));
    EXPECT_FALSE(kick->isTypeOf("BitmapButton"));
    kick->forget();
}

TEST_F(SkinBitmapBoxes, BoxesOfOneClassShareTheStripsAndHoverHasNoPlainFallback)
{
    image("lamp.png", 20, 40, juce::Colours::red);
    image("lamp-hover.png", 20, 40, juce::Colours::blue);
    skin("Lamp.backgroundBitmap = lamp.png\n");
    auto* first = add(new Lamp(2, nullptr, 0));
    auto* second = new Lamp(2, nullptr, 0);
    // Equal addresses prove that both boxes use one strip. Of the other variants, selected falls
    // back to the default strip while hover does not.
    EXPECT_EQ(first->getProperties(VARIANT_NONE), second->getProperties(VARIANT_NONE));
    EXPECT_NE(first->getProperties(VARIANT_NONE), nullptr);
    EXPECT_EQ(first->getProperties(VARIANT_HOVER), nullptr) << "no fallback to the plain key";
    EXPECT_EQ(first->getProperties(VARIANT_SELECTED), first->getProperties(VARIANT_NONE));
    second->forget();

    EXPECT_TRUE(pixelIs(renderView(*first), 5, 5, kRed));
    // Goes through the frame, so the hover state is set by real dispatch. The box then draws
    // nothing at all rather than its default strip.
    hover(CPoint(5, 5));
    EXPECT_TRUE(first->hovered);
    EXPECT_EQ(&first->getVariant(), &VARIANT_HOVER);
    EXPECT_EQ(drawCalls(*first), std::vector<std::string> {}) << "the hover variant has no strip";

    skin("Lamp.backgroundBitmap = lamp.png\nLamp.backgroundBitmap.hover = lamp-hover.png\n");
    auto* shaded = new Lamp(2, nullptr, 0);
    // This box is not in the frame, so the flag is set by hand. It stays true below, which shows
    // that hoverEnabled alone is enough to bring back the default strip.
    shaded->hovered = true;
    EXPECT_TRUE(pixelIs(renderView(*shaded), 5, 5, kBlue));
    shaded->hoverEnabled = false;
    EXPECT_TRUE(pixelIs(renderView(*shaded), 5, 5, kRed));
    shaded->forget();
}

TEST_F(SkinBitmapBoxes, HasHoverFalseKeepsTheDefaultStrip)
{
    image("lamp.png", 20, 40, juce::Colours::red);
    // The counterpart to the test above: with hovering off, a class without a hover strip stays
    // visible under the pointer.
    skin("Lamp.backgroundBitmap = lamp.png\nLamp.hasHover = false\n");
    auto* box = add(new Lamp(2, nullptr, 0));
    hover(CPoint(5, 5));
    EXPECT_FALSE(box->hovered);
    EXPECT_TRUE(pixelIs(renderView(*box), 5, 5, kRed));
}

TEST_F(SkinBitmapBoxes, AButtonStepsThroughItsFramesOnePerClick)
{
    image("switch.png", 20, 60, juce::Colours::red);
    skin("Switch.backgroundBitmap = switch.png\nSwitch.numFrames = 3\nSwitch.hasHover = false\n");
    auto* button = add(new Switch(nullptr, 4));
    EXPECT_EQ(button->getViewSize(), CRect(0, 0, 20, 20));
    EXPECT_EQ(button->getFrameCount(), 3);

    struct Step {
        std::int32_t frame;
        const char* value;
    };
    // Three frames stand for the values 0, 0.5 and 1. The third click wraps from frame 2 to 0, and
    // the fourth shows that the cycle goes on.
    const Step steps[] = { { 1, "changed 0.5" }, { 2, "changed 1" }, { 0, "changed 0" }, { 1, "changed 0.5" } };
    for (const auto& step : steps) {
        // The whole edit happens in the press, as the result says, so the release after it must
        // add nothing to the log.
        EXPECT_EQ(press(CPoint(5, 5)), kMouseDownEventHandledButDontNeedMovedOrUpEvents);
        release(CPoint(5, 5));
        EXPECT_EQ(button->getFrame(), step.frame);
        EXPECT_EQ(listener.take(), (std::vector<std::string> { "begin", step.value, "end" })) << step.frame;
        EXPECT_FALSE(button->isEditing());
    }
    EXPECT_EQ(drawCalls(*button), std::vector<std::string> { "bitmap 20x60 at (0,0,20,20) from (0,20) alpha 1" });

    EXPECT_EQ(press(CPoint(5, 5), kRButton), kMouseEventNotHandled);
    EXPECT_EQ(press(CPoint(5, 5), kLButton | kRButton), kMouseDownEventHandledButDontNeedMovedOrUpEvents)
        << "left and right together still step";
    EXPECT_EQ(button->getFrame(), 2);
}

TEST_F(SkinBitmapBoxes, AButtonWithoutASecondFrameNeverTellsTheListener)
{
    skin("");
    auto* button = add(new Switch(nullptr, 4));
    EXPECT_EQ(button->getFrameCount(), 1);
    // Without a strip the button is 1x1, so (0,0) is the point to hit. Stepping from the only
    // frame leads back to it: the edit opens and closes with no change in between.
    click(CPoint(0, 0));
    click(CPoint(0, 0));
    EXPECT_EQ(listener.take(), (std::vector<std::string> { "begin", "end", "begin", "end" }));
    EXPECT_EQ(button->getValue(), 0.0f);
}

TEST_F(SkinBitmapBoxes, AKickButtonIsPressedOnlyWhileHeldInOneGesture)
{
    image("bell.png", 20, 40, juce::Colours::red);
    // Runs once with a two-frame strip and once with none. In the second pass the value must still
    // go to 1 and back, though there is no second frame to show.
    for (const char* text : { "Bell.backgroundBitmap = bell.png\n", "" }) {
        skin(text);
        auto* kick = add(new Bell(nullptr, 9));
        EXPECT_EQ(press(CPoint(0, 0)), kMouseEventHandled) << text;
        EXPECT_EQ(kick->getValue(), 1.0f) << text;
        // In the pass without a strip the button spans 0..1, so this point is on its far edge. The
        // gesture must still end there, or the button would stay pressed.
        drag(CPoint(1, 0));
        release(CPoint(1, 0));
        EXPECT_EQ(kick->getValue(), 0.0f) << text;
        EXPECT_EQ(kick->getFrame(), 0) << text;
        EXPECT_EQ(listener.take(), (std::vector<std::string> { "begin", "changed 1", "changed 0", "end" })) << text;

        EXPECT_EQ(press(CPoint(0, 0), kLButton | kDoubleClick), kMouseEventHandled) << "a double click presses";
        release(CPoint(0, 0));
        listener.take();
        // Unlike the stepping button, this one refuses left and right together, and a refused
        // press must not open an edit.
        for (CButtonState buttons : { CButtonState(kRButton), CButtonState(kLButton | kRButton) }) {
            EXPECT_EQ(press(CPoint(0, 0), buttons), kMouseEventNotHandled) << text;
            EXPECT_TRUE(listener.take().empty()) << text;
        }
        // Removed so that the button of the next pass is the only one at this spot.
        frame->removeView(kick);
    }
}

TEST_F(SkinBitmapBoxes, AKickButtonShowsItsPressedFrame)
{
    image("bell.png", 20, 40, juce::Colours::red);
    // Hovering is off because the class has no hover strip, and a hovered box would draw nothing.
    skin("Bell.backgroundBitmap = bell.png\nBell.hasHover = false\n");
    auto* kick = add(new Bell(nullptr, 9));
    press(CPoint(0, 0));
    EXPECT_EQ(kick->getFrame(), 1);
    // Held down, the button shows frame 1, which starts at row 20; the release brings back row 0.
    EXPECT_EQ(drawCalls(*kick), std::vector<std::string> { "bitmap 20x40 at (0,0,20,20) from (0,20) alpha 1" });
    release(CPoint(0, 0));
    EXPECT_EQ(drawCalls(*kick), std::vector<std::string> { "bitmap 20x40 at (0,0,20,20) from (0,0) alpha 1" });
}

} // namespace
} // namespace Felu::Test
