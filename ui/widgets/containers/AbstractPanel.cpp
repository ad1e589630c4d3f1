#include "ui/widgets/containers/AbstractPanel.h"

#include "ui/toolkit/drawing/CDrawContext.h"
#include "ui/toolkit/frame/CFrame.h"
#include "ui/toolkit/drawing/CGraphicsPath.h"

#include <cmath>

namespace Vudarar {

AbstractPanel::AbstractPanel(const CRect& size) : CViewContainer(size)
{
    setBackgroundColor(GuiProperties::transparentColor);
}

bool AbstractPanel::attached(VSTGUI::CView* parent)
{
    const bool result = CViewContainer::attached(parent);
    VSTGUI::CFrame* frame = getFrame();
    if (frame != nullptr && frame->getModalView() == this)
        centerIn(frame);
    return result;
}

void AbstractPanel::centerIn(const VSTGUI::CView* outer)
{
    if (outer == nullptr)
        return;
    const double w = getWidth();
    const double h = getHeight();
    const double x = std::trunc((outer->getWidth() - w) * 0.5);
    const double y = std::trunc((outer->getHeight() - h) * 0.5);
    const CRect placed(x, y, x + w, y + h);
    setViewSize(placed, true);
    setMouseableArea(placed);
}

void AbstractPanel::drawBackgroundRect(VSTGUI::CDrawContext* context, const CRect& rect)
{
    if (radius == 0) {
        CViewContainer::drawBackgroundRect(context, rect);
        return;
    }
    if (context == nullptr)
        return;
    context->setDrawMode(VSTGUI::kAntiAliasing);
    CRect shape(0, 0, getWidth(), getHeight());
    shape.inset(borderWidth, borderWidth);
    VSTGUI::CGraphicsPath* path = context->createRoundRectGraphicsPath(shape, radius);
    if (path == nullptr)
        return;
    context->setLineWidth(borderWidth);
    context->setFrameColor(borderColor);
    context->setFillColor(getBackgroundColor());
    if (getBackgroundColor() != GuiProperties::transparentColor)
        context->drawGraphicsPath(*path, VSTGUI::CDrawContext::kPathFilled);
    if (borderWidth != 0)
        context->drawGraphicsPath(*path, VSTGUI::CDrawContext::kPathStroked);
    path->forget();
}

bool AbstractPanel::isTypeOf(VSTGUI::IdStringPtr className) const
{
    return sameName(className, "AbstractPanel") || CViewContainer::isTypeOf(className);
}

VSTGUI::CBaseObject* AbstractPanel::newCopy() const
{
    auto* copy = new AbstractPanel(size);
    copy->setBackgroundColor(getBackgroundColor());
    copy->setBackgroundOffset(getBackgroundOffset());
    copy->setTransparency(getTransparency());
    copy->setBackground(background);
    copy->setMouseableArea(getMouseableArea());
    copy->borderColor = borderColor;
    copy->radius = radius;
    copy->borderWidth = borderWidth;
    return copy;
}

} // namespace Vudarar
