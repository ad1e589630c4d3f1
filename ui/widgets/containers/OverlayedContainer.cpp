#include "ui/widgets/containers/OverlayedContainer.h"

#include "ui/toolkit/drawing/CBitmap.h"
#include "ui/toolkit/drawing/CDrawContext.h"

namespace Vudarar {

OverlayedContainer::OverlayedContainer(const CRect& size) : CViewContainer(size) {}

OverlayedContainer::~OverlayedContainer()
{
    if (disabledBackground != nullptr)
        disabledBackground->forget();
}

void OverlayedContainer::setDisabledBackground(VSTGUI::CBitmap* bitmap)
{
    if (bitmap != nullptr)
        bitmap->remember();
    if (disabledBackground != nullptr)
        disabledBackground->forget();
    disabledBackground = bitmap;
    invalid();
}

VSTGUI::CBitmap* OverlayedContainer::getBackgroundBitmapToDraw()
{
    if (disabledBackground != nullptr && ! getMouseEnabled())
        return disabledBackground;
    return getBackground();
}

void OverlayedContainer::drawBackgroundBitmap(VSTGUI::CDrawContext* context, const CRect& rect)
{
    if (VSTGUI::CBitmap* bitmap = getBackgroundBitmapToDraw())
        drawBitmap(context, rect, bitmap, 1.0f);
}

void OverlayedContainer::drawBitmap(VSTGUI::CDrawContext* context, const CRect& rect, VSTGUI::CBitmap* bitmap,
                                    float alpha)
{
    if (context == nullptr || bitmap == nullptr)
        return;
    context->saveGlobalState();
    context->setClipRect(rect);
    const CRect target = stretchBackgroundBitmap() ? CRect(0, 0, getWidth(), getHeight())
                                                   : CRect(0, 0, bitmap->getWidth(), bitmap->getHeight());
    bitmap->draw(context, target, getBackgroundOffset(), alpha);
    context->restoreGlobalState();
}

void OverlayedContainer::drawOverlay(VSTGUI::CDrawContext* context, const CRect& rect)
{
    if (VSTGUI::CBitmap* overlay = getOverlayBitmap())
        overlay->draw(context, rect, rect.getTopLeft() + getBackgroundOffset());
}

void OverlayedContainer::drawBackgroundRect(VSTGUI::CDrawContext* context, const CRect& rect)
{
    if (context == nullptr)
        return;
    const CColor colour = getBackgroundColor();
    if (! (getTransparency() && colour.alpha == 255)) {
        context->setFillColor(colour);
        context->setDrawMode(VSTGUI::kAliasing);
        const std::vector<CPoint>* polygon = getSolidColorPolygon();
        if (polygon != nullptr && polygon->size() >= 2) {
            context->setLineWidth(1.0);
            context->setFrameColor(colour);
            context->setLineStyle(VSTGUI::kLineSolid);
            context->drawPolygon(*polygon, VSTGUI::kDrawFilledAndStroked);
        } else {
            VSTGUI::CBitmap* held = background;
            background = nullptr;
            CViewContainer::drawBackgroundRect(context, rect);
            background = held;
            const CRect whole(0, 0, getWidth(), getHeight());
            context->setFillColor(colour);
            context->drawRect(whole, VSTGUI::kDrawFilled);
            drawBorders(context, whole);
        }
    }
    drawBackgroundBitmap(context, rect);
    if (getOverlayBitmap() != nullptr && ! overlayOverChilds())
        drawOverlay(context, rect);
}

void OverlayedContainer::drawRect(VSTGUI::CDrawContext* context, const CRect& updateRect)
{
    if (context == nullptr)
        return;
    CViewContainer::drawRect(context, updateRect);
    if (borderOverChilds()) {
        context->saveGlobalState();
        context->translate(size.getTopLeft());
        drawBorders(context, CRect(0, 0, getWidth(), getHeight()));
        context->restoreGlobalState();
    }
    if (getOverlayBitmap() != nullptr && overlayOverChilds()) {
        CRect local = updateRect;
        local.bound(size);
        local.offset(-size.left, -size.top);
        context->saveGlobalState();
        context->translate(size.getTopLeft());
        context->setClipRect(local);
        drawOverlay(context, local);
        context->restoreGlobalState();
    }
}

VSTGUI::CMouseEventResult OverlayedContainer::onMouseDown(CPoint& where, const VSTGUI::CButtonState& buttons)
{
    const VSTGUI::CMouseEventResult result = CViewContainer::onMouseDown(where, buttons);
    if (result == VSTGUI::kMouseEventNotHandled && claimsUnhandledMouseDown())
        return VSTGUI::kMouseDownEventHandledButDontNeedMovedOrUpEvents;
    return result;
}

VSTGUI::CMouseEventResult OverlayedContainer::onMouseEntered(CPoint&, const VSTGUI::CButtonState&)
{
    if (hoverEnabled && ! hovered) {
        hovered = true;
        hoverChanged();
    }
    return VSTGUI::kMouseEventHandled;
}

VSTGUI::CMouseEventResult OverlayedContainer::onMouseExited(CPoint&, const VSTGUI::CButtonState&)
{
    if (hoverEnabled && hovered) {
        hovered = false;
        hoverChanged();
    }
    return VSTGUI::kMouseEventHandled;
}

bool OverlayedContainer::isTypeOf(VSTGUI::IdStringPtr className) const
{
    return sameName(className, "OverlayedContainer") || CViewContainer::isTypeOf(className);
}

} // namespace Vudarar
