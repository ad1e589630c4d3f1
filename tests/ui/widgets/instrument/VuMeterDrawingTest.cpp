/*
 * Draws single meters and LEDs off screen and compares chosen pixels with the frame colours of
 * generated strips. The strips and the skin have to be in place before make builds and registers
 * an item. Values are then set by hand instead of coming from a provider, so the expected picture
 * follows from the value alone.
 */
#include "tests/support/ui/ToolkitRender.h"
#include "tests/ui/widgets/instrument/VuWidgetRig.h"
#include "ui/widgets/instrument/CustomChannelVuMeter.h"

#include <gtest/gtest.h>

#include <string>

namespace Felu::Test {
namespace {

const VSTGUI::CColor kRed { 255, 0, 0, 255 };

class VuMeterDrawing : public VuWidgetRig {
protected:
    // An item of `className` initialised with the root but outside its layout.
    template <class Item>
    Item* make(const std::string& className)
    {
        auto* item = new Item(className);
        root().registerItemOnly(item);
        made.push_back(item);
        return item;
    }
    ~VuMeterDrawing() override
    {
        // The items are registered with the root but not added to it as views, so the fixture
        // destroys them itself; this body runs before the base rig is torn down.
        for (Vudarar::CustomPanelItem* item : made)
            item->destroyNow();
    }
    std::vector<Vudarar::CustomPanelItem*> made;
};

TEST_F(VuMeterDrawing, AVerticalMeterFillsFromTheBottomAndAHorizontalOneFromTheLeft)
{
    addStrip("tall.png", 10, 20, 2);
    addStrip("wide.png", 40, 10, 2);
    useSkin("V.backgroundBitmap=tall.png\nH.backgroundBitmap=wide.png\n");
    auto* vertical = make<Vor::CustomChannelVuMeter>("V");
    auto* horizontal = make<Vor::CustomChannelVuMeter>("H");
    EXPECT_TRUE(vertical->isVertical());
    EXPECT_FALSE(horizontal->isVertical());
    // At 0.5 the green frame covers 10 of 20 rows, rows 10 to 19, and 20 of 40 columns, columns 0
    // to 19.
    vertical->setValue(0.5f);
    horizontal->setValue(0.5f);

    const juce::Image tall = renderView(*vertical);
    for (int y = 0; y < 20; ++y)
        EXPECT_TRUE(pixelIs(tall, 5, y, y >= 10 ? kStripGreen : kStripGrey)) << "row " << y;
    const juce::Image wide = renderView(*horizontal);
    for (int x = 0; x < 40; x += 3)
        EXPECT_TRUE(pixelIs(wide, x, 5, x < 20 ? kStripGreen : kStripGrey)) << "column " << x;
}

TEST_F(VuMeterDrawing, ThePeakMarkerIsAStrokedLineInItsColourAndTransparentWhiteDrawsNone)
{
    addStrip("tall.png", 10, 20, 2);
    useSkin("P.backgroundBitmap=tall.png\nP.peakColor=#FF0000\nN.backgroundBitmap=tall.png\n");
    auto* marked = make<Vor::CustomChannelVuMeter>("P");
    auto* unmarked = make<Vor::CustomChannelVuMeter>("N");
    for (auto* meter : { marked, unmarked }) {
        // The lower second value leaves the peak at 0.5: the marker lies on row 20 * (1 - 0.5) =
        // 10, while the bar covers rows 15 to 19.
        meter->setValue(0.5f);
        meter->setValue(0.25f);
        EXPECT_EQ(meter->peakHold, 0.5f);
    }
    const juce::Image withMarker = renderView(*marked);
    EXPECT_TRUE(pixelIs(withMarker, 5, 10, kRed)) << "the marker's row";
    EXPECT_TRUE(pixelIs(withMarker, 5, 5, kStripGrey));
    EXPECT_TRUE(pixelIs(withMarker, 5, 17, kStripGreen));
    const juce::Image without = renderView(*unmarked);
    EXPECT_TRUE(pixelIs(without, 5, 10, kStripGrey)) << "no marker";
}

TEST_F(VuMeterDrawing, AThreeFrameLedCrossFadesFromTheLowerFrameToTheNextByValue)
{
    addStrip("led3.png", 10, 10, 3);
    useSkin("L.backgroundBitmap=led3.png\nL.numFrames=3\n");
    auto* led = make<Vor::CustomChannelVuLed>("L");
    // Three frames have two steps between them, and 0.75 * 2 = 1.5: frame 1, green, with frame 2,
    // blue, half over it.
    led->setValue(0.75f);
    const juce::Image image = renderView(*led);
    EXPECT_TRUE(pixelIs(image, 5, 5, VSTGUI::CColor(0, 128, 128, 255), 2)) << "green with blue over it at 0.5";
    led->setValue(1.0f);
    EXPECT_TRUE(pixelIs(renderView(*led), 5, 5, kStripBlue)) << "the last frame at 1";
}

} // namespace
} // namespace Felu::Test
