/*
 * Turns the skin properties of one named item into ready-made geometry and settings, with defaults
 * where the skin is silent.
 */
#include "ui/skin/InstrumentSkinReaders.h"

#include <algorithm>

namespace Vudarar {

ChannelLedSkin readChannelLedSkin(const Named& item, const VSTGUI::CBitmap* background)
{
    ChannelLedSkin skin;
    const CPoint position = item.getPointProperty("position", GuiProperties::defaultPoint);
    // At least one frame, because the background height is divided by this below: 120 high with 4
    // frames gives 30.
    skin.numFrames = std::max(1, item.getIntProperty("numFrames", ChannelLedSkin::kDefaultFrames));
    skin.hasHover = item.getBoolProperty("hasHover", false);
    skin.channel = item.getIntProperty("channel", 0);
    skin.scaling = item.getFloatProperty("scaling", ChannelLedSkin::kDefaultScaling);
    double width = 1.0, height = 1.0;
    if (background != nullptr) {
        width = background->getWidth();
        height = background->getHeight() / skin.numFrames;
    }
    skin.rect = CRect(position.x, position.y, position.x + width, position.y + height);
    skin.mouseArea = skin.rect;
    return skin;
}

CRect readWaveformCanvas(const Named& item, double width, double height)
{
    CRect canvas = item.getPropertyRect("canvasSize", CRect(0, 0, width, height));
    const CPoint offset = item.getPointProperty("offset", GuiProperties::defaultPoint);
    // The offset insets all four sides: a 100 by 40 canvas with offset 5, 3 becomes 5, 3, 95, 37.
    canvas.left += offset.x;
    canvas.top += offset.y;
    canvas.right -= offset.x;
    canvas.bottom -= offset.y;
    return canvas;
}

} // namespace Vudarar
