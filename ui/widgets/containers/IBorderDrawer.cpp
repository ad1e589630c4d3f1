#include "ui/widgets/containers/IBorderDrawer.h"

#include "ui/toolkit/drawing/CDrawContext.h"

namespace Vudarar {

void IBorderDrawer::drawBorders(VSTGUI::CDrawContext* context, const VSTGUI::CRect& rect)
{
    if (context == nullptr || ! bordersEnabled())
        return;
    const IBorderProperties* properties = getBorderProperties();
    if (properties == nullptr || properties->borderWidth == 0)
        return;
    context->setFrameColor(properties->borderColor);
    context->setLineWidth(1.0);
    context->setDrawMode(VSTGUI::kAliasing);
    if (properties->borderMask == kClosed) {
        VSTGUI::CRect frame = rect;
        for (std::int32_t i = 0; i < properties->borderWidth; ++i) {
            context->drawRect(frame, VSTGUI::kDrawStroked);
            frame.inset(1, 1);
        }
        return;
    }
    const VSTGUI::CPoint topLeft(rect.left, rect.top);
    const VSTGUI::CPoint topRight(rect.right, rect.top);
    const VSTGUI::CPoint bottomLeft(rect.left, rect.bottom);
    const VSTGUI::CPoint bottomRight(rect.right, rect.bottom);
    const std::int32_t mask = properties->borderMask;
    if (mask & kLeft)
        context->drawLine(topLeft, bottomLeft);
    if (mask & kTop)
        context->drawLine(topLeft, topRight);
    if (mask & kRight)
        context->drawLine(topRight, bottomRight);
    if (mask & kBottom)
        context->drawLine(bottomLeft, bottomRight);
}

std::int32_t IBorderDrawer::parseBorderMask(const std::string& text)
{
    if (text.empty())
        return kClosed;
    std::int32_t mask = 0;
    for (char c : text) {
        switch (c) {
        case 't': mask |= kTop; break;
        case 'r': mask |= kRight; break;
        case 'b': mask |= kBottom; break;
        case 'l': mask |= kLeft; break;
        default: break;
        }
    }
    return mask;
}

} // namespace Vudarar
