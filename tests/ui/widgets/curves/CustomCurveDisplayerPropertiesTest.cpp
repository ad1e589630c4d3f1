// The waveform item's curve sets: keys under the item's class and variant text,
// scaled widths, variant-free switches, one set per class and variant.

#include "tests/support/ui/SkinFixtures.h"
#include "ui/widgets/curves/CustomCurveDisplayerProperties.h"

#include <gtest/gtest.h>

#include <string>

namespace Felu::Test {
namespace {

using Vudarar::CustomCurveDisplayerProperties;
using VSTGUI::CColor;

class CustomCurveDisplayerPropertiesTest : public SkinFixture {};

TEST_F(CustomCurveDisplayerPropertiesTest, ReadsTheItemsKeysWithScaledWidths)
{
    // The scale of 1.5 set below turns the width 2 into 3 and 0.5 into 0.75. No key gives an axis
    // width, so that field shows the default of 1 scaled to 1.5.
    root.write("wave.properties", "Wave.curveColor = #FF0000\n"
                                  "Wave.curveLineWidth = 2\n"
                                  "Wave.gridLineWidth = 0.5\n"
                                  "Wave.gridSize = [4, 2]\n"
                                  "Wave.fillWithGradient = true\n"
                                  "Wave.playHeadColor = #00FF00\n");
    // The scale is in place before the set is requested, so the widths are read under it.
    Vudarar::GuiProperties::setUiScale({}, 1.5f);
    const Vudarar::Named item("Wave");
    const CustomCurveDisplayerProperties* set = CustomCurveDisplayerProperties::get(item, Vudarar::VARIANT_NONE);
    EXPECT_EQ(set->curveColor, CColor(255, 0, 0, 255));
    EXPECT_EQ(set->curveLineWidth, 3.0);
    EXPECT_EQ(set->axisLineWidth, 1.5) << "the default width is scaled too";
    EXPECT_EQ(set->gridLineWidth, 0.75);
    EXPECT_EQ(set->gridSize, VSTGUI::CPoint(4, 2)) << "the unscaled point form";
    EXPECT_TRUE(set->fillWithGradient);
    EXPECT_EQ(set->fillColor, CustomCurveDisplayerProperties::kTransparent);
    EXPECT_EQ(set->playHeadColor, VSTGUI::kWhiteCColor) << "the play head colour is not read";
}

TEST_F(CustomCurveDisplayerPropertiesTest, EachVariantTextHasItsOwnSet)
{
    // No key ends in .green, so the green set below is expected to hold the default colour and not
    // the red of the plain key.
    root.write("wave.properties", "Wave.curveColor = #FF0000\n"
                                  "Wave.curveColor.blue = #0000FF\n"
                                  "Wave.fillWithGradient = true\n"
                                  "Wave.fillWithGradient.blue = false\n");
    const Vudarar::Named item("Wave");
    // blueAgain is a second string object with the same characters, so the pointer comparison
    // further down shows that sets are matched by text and not by the address of the variant
    // string.
    const std::string blue = "blue", green = "green", blueAgain = "blue";
    const CustomCurveDisplayerProperties* blueSet = CustomCurveDisplayerProperties::get(item, blue);
    const CustomCurveDisplayerProperties* greenSet = CustomCurveDisplayerProperties::get(item, green);
    EXPECT_NE(blueSet, greenSet);
    EXPECT_EQ(blueSet->curveColor, CColor(0, 0, 255, 255));
    EXPECT_EQ(greenSet->curveColor, CustomCurveDisplayerProperties::kTransparent)
        << "a missing variant value is the default";
    // The .blue key says false, yet the set holds the true of the plain key.
    EXPECT_TRUE(blueSet->fillWithGradient) << "the switch ignores the variant";
    EXPECT_EQ(CustomCurveDisplayerProperties::get(item, blueAgain), blueSet) << "the same text, the same set";
    // Both lookups use the variant blue, so a difference can come only from the class name.
    EXPECT_NE(CustomCurveDisplayerProperties::get(Vudarar::Named("Other"), blue), blueSet) << "per class";
}

} // namespace
} // namespace Felu::Test
