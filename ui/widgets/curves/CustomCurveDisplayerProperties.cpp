/*
 * Fills one curve property set from a skin item at construction, for the given variant. Line
 * widths are multiplied by the UI scale as it stands at that moment, so a later scale change does
 * not reach an existing object. Axis values and the grid size are stored as read.
 */
#include "ui/widgets/curves/CustomCurveDisplayerProperties.h"

#include "ui/skin/GuiProperties.h"

namespace Vudarar {

CustomCurveDisplayerProperties::CustomCurveDisplayerProperties(const Named& item, const std::string& variant)
{
    const double scale = GuiProperties::uiScale;
    item.getVariantColorProperty(curveColor, "curveColor", kTransparent, variant);
    item.getVariantColorProperty(fillColor, "fillColor", kTransparent, variant);
    item.getVariantColorProperty(fillColorGradientEnd, "fillColorGradientEnd", kTransparent, variant);
    // These four reads take no variant, so every variant of an item shares the same gradient and
    // antialiasing settings.
    fillWithGradient = item.getBoolProperty("fillWithGradient", false);
    gradientRandomization = item.getFloatProperty("gradientRandomization", 0.0f);
    uniformGradient = item.getBoolProperty("uniformGradient", false);
    drawAntialiased = item.getBoolProperty("drawAntialiased", false);
    int width = kDefaultLineWidth;
    item.getVariantIntProperty(width, "curveLineWidth", kDefaultLineWidth, variant);
    curveLineWidth = width * scale;
    item.getVariantColorProperty(horizontalAxisColor, "horizontalAxisColor", kTransparent, variant);
    item.getVariantColorProperty(verticalAxisColor, "verticalAxisColor", kTransparent, variant);
    item.getVariantIntProperty(width, "axisLineWidth", kDefaultLineWidth, variant);
    axisLineWidth = width * scale;
    item.getVariantFloatProperty(horizontalAxisValue, "horizontalAxisValue", 0.0f, variant);
    item.getVariantFloatProperty(verticalAxisValue, "verticalAxisValue", 0.0f, variant);
    // Unlike the two widths above, this one is read as a float, so a grid line may be 0.5 wide
    // before scaling.
    float gridWidth = kDefaultGridLineWidth;
    item.getVariantFloatProperty(gridWidth, "gridLineWidth", kDefaultGridLineWidth, variant);
    gridLineWidth = gridWidth * scale;
    item.getVariantPointProperty(gridSize, "gridSize", VSTGUI::CPoint(0, 0), variant);
    item.getVariantColorProperty(gridColor, "gridColor", kTransparent, variant);
    item.getVariantBoolProperty(drawGridFrame, "drawGridFrame", false, variant);
    // The play head takes no skin key here: it is opaque white for every item and variant.
    playHeadColor = VSTGUI::kWhiteCColor;
}

} // namespace Vudarar
