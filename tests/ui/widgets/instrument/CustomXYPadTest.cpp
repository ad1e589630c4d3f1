/*
 * Exercises a two-axis pad that turns a press into x and y fractions of its active rectangle,
 * passes them to whenChanged and moves a hot spot child. XYPadRig creates the pad through its
 * script constructor, fetches the registered control, adds it to the root and attaches the hot
 * spot and the handlers. The tests compare the logged fractions, the automated parameter values
 * and the hot spot's rectangle. A tag of -1 leaves an axis without a parameter, and a hot spot has
 * to be attached for a press to act at all.
 */
#include "tests/ui/widgets/instrument/PlayingWidgetRig.h"
#include "ui/panel/editor/VstEditor.h"
#include "ui/toolkit/frame/CFrame.h"
#include "ui/widgets/instrument/CustomXYPad.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

namespace Felu::Test {
namespace {

const juce::Colour kWhite(255, 255, 255);

// A 200 x 100 pad at (20, 30) whose active rectangle lies at (10, 10), 100 x 50 (pad
// coordinates), with a 20 x 20 hot spot "h" (a test control logging its clicks).
class XYPadRig : public PlayingWidgetRig {
public:
    Vor::CustomXYPad& makePad(int tagX, int tagY, const std::string& extraSkin = {})
    {
        useSkin("xy.position=20x30\nxy.size=200x100\nxy.hasHover=false\n"
                "xy.activeRectangle.position=10x10\nxy.activeRectangle.size=100x50\n"
                + extraSkin);
        playingEngine();
        run("var xy = new XYPad('xy', " + std::to_string(tagX) + ", " + std::to_string(tagY)
            + "); window.registerView(xy);");
        auto* pad = dynamic_cast<Vor::CustomXYPad*>(root().getControls("xy").front());
        EXPECT_NE(pad, nullptr);
        // The qualified call runs CViewContainer's own addView and bypasses any override in the
        // root's class.
        root().VSTGUI::CViewContainer::addView(pad);
        run("var h = new TestControl('h', -1); h.whenClick = function() { log('hot spot click'); };"
            "xy.hotspot = h;"
            "xy.whenChanged = function(x, y) { log('changed', x, y); };");
        // Drops whatever the set-up logged, so that tests can compare the whole log.
        clearLog();
        return *pad;
    }
    // A point of the pad (pad coordinates) in frame coordinates.
    static VSTGUI::CPoint at(double x, double y) { return { 20 + x, 30 + y }; }
    void press(double x, double y)
    {
        mouseDown(at(x, y));
        mouseUp(at(x, y));
    }
    // The hot spot is a child of the pad, so its rectangle is in pad coordinates: centred on x =
    // 60 it spans 50 to 70.
    VSTGUI::CRect hotSpotRect(Vor::CustomXYPad& pad) { return pad.getHotSpot()->getViewSize(); }
};

class XYPadScript : public XYPadRig {};

TEST_F(XYPadScript, APressClampsIntoTheActiveRectangle)
{
    makePad(-1, -1);
    // The rectangle spans x 10 to 110 and y 10 to 60. (5, 70) lies outside on both axes and clamps
    // to 0 and 1; (60, 35) gives 50 / 100 and 25 / 50; (110, 10) is the top right corner itself.
    press(5, 70);
    press(60, 35);
    press(110, 10);
    EXPECT_EQ(logLines(), (std::vector<std::string> { "changed:0:1", "changed:0.5:0.5", "changed:1:0" }));
}

TEST_F(XYPadScript, FlipYCountsFromTheBottomEdge)
{
    Vor::CustomXYPad& pad = makePad(-1, -1, "xy.flipY=true\n");
    // y = 60 is the bottom edge of the active rectangle, which counts as 0 when flipped.
    press(60, 60);
    EXPECT_EQ(logLines(), std::vector<std::string> { "changed:0.5:0" });
    // A value set by script moves the hot spot even though both axes are untagged; a press on such
    // a pad does not, as the next test shows.
    run("xy.valueY = 0;");
    EXPECT_EQ(hotSpotRect(pad).getCenter().y, 60);
    run("xy.valueY = 1;");
    EXPECT_EQ(hotSpotRect(pad).getCenter().y, 10);
}

TEST_F(XYPadScript, AnUntaggedAxisReportsButLeavesTheHotSpot)
{
    Vor::CustomXYPad& pad = makePad(-1, -1);
    const VSTGUI::CRect before = hotSpotRect(pad);
    // The press gives 10 / 100 and 10 / 50, the move 75 / 100 with y unchanged. The release
    // reports nothing more.
    mouseDown(at(20, 20));
    mouseMove(at(85, 20));
    mouseUp(at(85, 20));
    EXPECT_EQ(logLines(), (std::vector<std::string> { "changed:0.1:0.2", "changed:0.75:0.2" }));
    EXPECT_EQ(hotSpotRect(pad), before);
}

TEST_F(XYPadScript, ATaggedAxisSetsItsParameterAndHoldsTheEngineValue)
{
    Vor::CustomXYPad& pad = makePad(7, -1);
    press(60, 35);
    EXPECT_EQ(automated(7), std::vector<float> { 0.5f });
    // The value the pad keeps has to be the one the engine holds for the parameter.
    EXPECT_FLOAT_EQ(pad.getValueX(), engine().getParameter(7));
    EXPECT_EQ(hotSpotRect(pad), VSTGUI::CRect(50, 0, 70, 20)) << "centred on x = 60, y untouched";
    EXPECT_EQ(logLines(), std::vector<std::string> { "changed:0.5:0.5" });

    // Clears the script log only. The automation record keeps the 0.5 of the press, so a further
    // entry would show in the check below.
    clearLog();
    run("xy.valueX = 0.25;");
    // 0.25 of the 100 wide rectangle plus its left edge of 10 puts the centre at x = 35.
    EXPECT_EQ(hotSpotRect(pad), VSTGUI::CRect(25, 0, 45, 20));
    EXPECT_EQ(automated(7), std::vector<float> { 0.5f }) << "a script value changes no parameter";
    EXPECT_TRUE(logLines().empty());
    EXPECT_EQ(run("xy.valueX"), "0.25");

    // The engine's value is changed and the controls are then told separately. 1.0 lands on the
    // right edge, 10 + 100 = 110.
    engine().setParameterAutomated(7, 1.0f);
    root().updateControlsForParameter(7, 1.0f);
    EXPECT_EQ(hotSpotRect(pad).getCenter().x, 110) << "engine changes move the hot spot";
}

TEST_F(XYPadScript, CornerBitmapsFadeWithTheDistanceFromTheirCorner)
{
    addSolid("corner.png", 200, 100, kWhite);
    Vor::CustomXYPad& pad = makePad(-1, -1, "xy.corner=corner.png\n");
    // Hides the hot spot so that only the corner bitmaps can change the probed pixel.
    run("h.visible = false;");
    const VSTGUI::CPoint probe = at(150, 80);
    // Taken before any bitmap is set, as the starting point of the blend computed for each case.
    const juce::Colour base = pixel(probe);
    struct Case {
        double x, y;
        int index;
        double alpha;
    };
    // In the middle each of the four bitmaps shows at half strength. At (0, 0) the first is fully
    // opaque and the other three have faded out.
    const Case cases[] = {
        { 0.5, 0.5, 0, 0.5 }, { 0.5, 0.5, 1, 0.5 }, { 0.5, 0.5, 2, 0.5 }, { 0.5, 0.5, 3, 0.5 },
        { 0, 0, 0, 1.0 },     { 0, 0, 1, 0.0 },     { 0, 0, 2, 0.0 },     { 0, 0, 3, 0.0 },
    };
    for (const Case& c : cases) {
        // Empties all four slots, since a bitmap kept from the previous case would add its own
        // opacity to the pixel.
        for (int i = 0; i < 4; ++i)
            pad.bitmaps[static_cast<std::size_t>(i)] = nullptr;
        run("xy.setBitmap(" + std::to_string(c.index) + ", 'xy.corner'); xy.valueX = " + std::to_string(c.x)
            + "; xy.valueY = " + std::to_string(c.y) + ";");
        const juce::Colour shown = pixel(probe);
        // Blends linearly from the base alpha to 255: over a base of 0, an opacity of 0.5 gives
        // 127.5.
        const auto expect = [&](int from) { return from * (1 - c.alpha) + 255 * c.alpha; };
        // The frame leaves the area transparent: the bitmap's opacity is the pixel's alpha.
        EXPECT_NEAR(shown.getAlpha(), expect(base.getAlpha()), 2) << c.index << " at " << c.x;
    }
    // Indexes just outside the four slots on either side; the test asks only that the calls
    // return.
    run("xy.setBitmap(4, 'xy.corner'); xy.setBitmap(-1, 'xy.corner');");
}

TEST_F(XYPadScript, OnlyALeftPressActsAndTheHotSpotHearsNoMouse)
{
    Vor::CustomXYPad& pad = makePad(7, -1);
    const VSTGUI::CRect before = hotSpotRect(pad);
    // Aims at the hot spot itself, where a control that took the mouse would log its click.
    const VSTGUI::CPoint onHotSpot = at(before.getCenter().x, before.getCenter().y);
    mouseDown(onHotSpot, VSTGUI::kRButton);
    mouseUp(onHotSpot, VSTGUI::kRButton);
    // A move with no button held must not set the parameter either.
    mouseMove(at(60, 30), VSTGUI::CButtonState(0));
    mouseDown(onHotSpot);
    mouseUp(onHotSpot);
    for (const std::string& line : logLines())
        EXPECT_NE(line, "hot spot click");
    EXPECT_EQ(automated(7).size(), 1u) << "the left press only";
}

TEST_F(XYPadScript, ASecondHotSpotLeavesTheFirstAnOrdinaryChild)
{
    Vor::CustomXYPad& pad = makePad(-1, -1);
    run("var g = new TestControl('g', -1); xy.hotspot = g; xy.addVertex(new TestControl('v', -1));");
    // The former hot spot h, the new one g and the vertex v: replacing a hot spot does not remove
    // it from the pad.
    EXPECT_EQ(pad.getNbViews(), 3u);
    EXPECT_EQ(run("xy.hotspot === g"), "true");
    EXPECT_EQ(pad.getVertices().size(), 1u);
    EXPECT_TRUE(pad.isChild(root().getControls("h").front()->getView()));
    run("xy.hotspot = null;");
    EXPECT_EQ(run("xy.hotspot === g"), "true") << "null changes nothing";
}

class XYPadSanitized : public XYPadRig {};

TEST_F(XYPadSanitized, AHotSpotRemovedByAnyPathIsForgotten)
{
    // Removal as a view, together with all children, by the item's own destruction, and through
    // the vertex call although h was added as the hot spot.
    const char* removals[] = { "xy.removeView(h);", "xy.removeAll();", "h.destroy();", "xy.removeVertex(h);" };
    for (const char* removal : removals) {
        // Both axes are tagged and a mask is named, so that the press, the script values and
        // render() below run with all of this configured and no hot spot left.
        Vor::CustomXYPad& pad = makePad(7, 8, "xy.hotSpotMask=corner.png\n");
        addSolid("corner.png", 200, 100, kWhite);
        run(removal);
        EXPECT_EQ(pad.getHotSpot(), nullptr) << removal;
        EXPECT_EQ(run("xy.hotspot === null"), "true") << removal;
        mouseDown(at(60, 35));
        mouseMove(at(70, 35));
        mouseUp(at(70, 35));
        run("xy.valueX = 0.3; xy.valueY = 0.6;");
        render();
        EXPECT_TRUE(logLines().empty()) << "no hot spot, no press: " << removal;
        // makePad() takes the first control registered as "xy", so the old pad has to go before
        // the next turn.
        run("xy.destroy();");
    }
}

TEST_F(XYPadSanitized, AZeroSizeActiveRectangleSendsOnlyNumbers)
{
    // The appended size line follows the 100x50 one and takes its place. A plain fraction would
    // now divide by zero; the pad is expected to report 0 on both axes for the press and again for
    // the move.
    Vor::CustomXYPad& pad = makePad(7, 8, "xy.activeRectangle.size=0x0\n");
    mouseDown(at(60, 35));
    mouseMove(at(90, 50));
    mouseUp(at(90, 50));
    EXPECT_EQ(logLines(), (std::vector<std::string> { "changed:0:0", "changed:0:0" }));
    // A NaN or infinity must not get as far as the engine's parameters either.
    for (int tag : { 7, 8 })
        for (float v : automated(tag))
            EXPECT_TRUE(std::isfinite(v)) << tag;
    EXPECT_TRUE(std::isfinite(pad.getValueX()) && std::isfinite(pad.getValueY()));
    render();
}

TEST_F(XYPadSanitized, NegativeTagsNeverReachTheHostsEditGestures)
{
    playingEngine();
    root();
    // A pad in a frame whose editor is the plug-in's (the plug-in owns the editor).
    auto* editor = new Vudarar::VstEditor(&engine());
    auto* gestureFrame = new VSTGUI::CFrame(VSTGUI::CRect(0, 0, kEditorWidth, kEditorHeight), editor);
    useSkin("xy.size=200x100\nxy.activeRectangle.position=10x10\nxy.activeRectangle.size=100x50\n");
    auto* pad = new Vor::CustomXYPad("xy", 7, -1);
    // The root serves the pad as its panel, but the pad is added to gestureFrame, so its edit
    // gestures go through that frame's editor to the host.
    pad->init(picojson::value(picojson::object()), std::string(), "xy", &root());
    pad->setHotSpotItem(new TestPanelControl("h", -1));
    gestureFrame->addView(pad);
    VSTGUI::CPoint where(60, 35);
    pad->onMouseDown(where, VSTGUI::kLButton);
    pad->onMouseUp(where, VSTGUI::kLButton);
    const auto begins = hostCalls(audioMasterBeginEdit);
    const auto ends = hostCalls(audioMasterEndEdit);
    // Just one begin and one end, both for parameter 7: the untagged y axis must not announce an
    // edit of index -1.
    ASSERT_EQ(begins.size(), 1u);
    ASSERT_EQ(ends.size(), 1u);
    EXPECT_EQ(begins.front().index, 7);
    EXPECT_EQ(ends.front().index, 7);
    // Releases the frame, and the pad goes with it as its child.
    gestureFrame->forget();
}

TEST_F(XYPadSanitized, DestroyingThePadUnbindsItsAxes)
{
    Vor::CustomXYPad& pad = makePad(7, 8);
    VSTGUI::CControl* axis = &pad.getControlX();
    EXPECT_TRUE(root().isBound(axis, 7));
    run("xy.destroy();");
    EXPECT_TRUE(root().getBoundControls(7).empty());
    EXPECT_TRUE(root().getBoundControls(8).empty());
    // With no control bound, the update has nowhere to go; a binding left behind would pass it to
    // an axis of the destroyed pad.
    root().updateControlsForParameter(7, 0.5f);
}

} // namespace
} // namespace Felu::Test
