#include "ui/widgets/controls/AbstractVectorBox.h"

#include "ui/toolkit/drawing/CBitmap.h"
#include "ui/toolkit/drawing/CDrawContext.h"
#include "ui/toolkit/drawing/CGraphicsPath.h"

namespace Vudarar {

AbstractVectorBox::AbstractVectorBox(const CRect& size, VSTGUI::CControlListener* listener, std::int32_t tag)
    : CControl(size, listener, tag)
{
    setMouseableArea(size);
}

void AbstractVectorBox::copyStateFrom(const AbstractVectorBox& other)
{
    value = other.value;
    minValue = other.minValue;
    maxValue = other.maxValue;
    defaultValue = other.defaultValue;
    setMouseableArea(other.getMouseableArea());
    hovered = other.hovered;
    hoverEnabled = other.hoverEnabled;
}

void AbstractVectorBox::draw(VSTGUI::CDrawContext* context)
{
    const IProperties* properties = getCurrentProperties();
    if (properties == nullptr || context == nullptr) {
        setDirty(false);
        return;
    }
    CColor frame = properties->borderColor;
    CColor fill = properties->backgroundColor;
    drawBackgroundBitmap(context);
    adjustColors(frame, fill);

    const double width = properties->borderWidth;
    const bool stroke = frame != GuiProperties::transparentColor && width != 0.0 && frame != fill;
    const bool filled = fill != GuiProperties::transparentColor;
    if (! stroke && ! filled) {
        setDirty(false);
        return;
    }
    const VSTGUI::CDrawStyle style = stroke && filled ? VSTGUI::kDrawFilledAndStroked
                                     : filled         ? VSTGUI::kDrawFilled
                                                      : VSTGUI::kDrawStroked;
    if (stroke) {
        context->setLineWidth(width);
        context->setFrameColor(frame);
    }
    if (filled)
        context->setFillColor(fill);

    const CRect& r = getViewSize();
    if (properties->radius == 0) {
        context->setDrawMode(VSTGUI::kAliasing);
        if (properties->borderMask == kClosedMask) {
            context->drawRect(r, style);
        } else {
            if (filled)
                context->drawRect(r, VSTGUI::kDrawFilled);
            context->setFillColor(frame);
            const std::int32_t mask = properties->borderMask;
            if (mask & IBorderDrawer::kTop)
                context->drawRect(CRect(r.left, r.top, r.right, r.top + width), VSTGUI::kDrawFilled);
            if (mask & IBorderDrawer::kRight)
                context->drawRect(CRect(r.right - width, r.top, r.right, r.bottom), VSTGUI::kDrawFilled);
            if (mask & IBorderDrawer::kBottom)
                context->drawRect(CRect(r.left, r.bottom - width, r.right, r.bottom), VSTGUI::kDrawFilled);
            if (mask & IBorderDrawer::kLeft)
                context->drawRect(CRect(r.left, r.top, r.left + width, r.bottom), VSTGUI::kDrawFilled);
        }
    } else if (properties->radius < 0) {
        context->setDrawMode(VSTGUI::kAntiAliasing);
        context->drawEllipse(r, style);
    } else {
        context->setDrawMode(VSTGUI::kAntiAliasing);
        if (VSTGUI::CGraphicsPath* path = context->createRoundRectGraphicsPath(r, properties->radius)) {
            if (filled)
                context->drawGraphicsPath(*path, VSTGUI::CDrawContext::kPathFilled);
            if (stroke)
                context->drawGraphicsPath(*path, VSTGUI::CDrawContext::kPathStroked);
            path->forget();
        }
    }
    setDirty(false);
}

VSTGUI::CMouseEventResult AbstractVectorBox::onMouseEntered(CPoint&, const VSTGUI::CButtonState&)
{
    if (hoverEnabled && ! hovered) {
        hovered = true;
        hoverChanged();
    }
    return VSTGUI::kMouseEventHandled;
}

VSTGUI::CMouseEventResult AbstractVectorBox::onMouseExited(CPoint&, const VSTGUI::CButtonState&)
{
    if (hoverEnabled && hovered) {
        hovered = false;
        hoverChanged();
    }
    return VSTGUI::kMouseEventHandled;
}

void AbstractVectorBox::setValue(float newValue)
{
    value = newValue;
    setDirty(true);
}

void AbstractVectorBox::hoverChanged() { invalid(); }

CPoint AbstractVectorBox::getBackgroundOffset() { return CPoint(0, 0); }

void AbstractVectorBox::drawBackgroundBitmap(VSTGUI::CDrawContext* context)
{
    VSTGUI::CBitmap* bitmap = getBackgroundBitmap();
    if (bitmap == nullptr)
        return;
    CRect dest = getViewSize();
    if (! stretchesBackgroundBitmap()) {
        dest.setWidth(bitmap->getWidth());
        dest.setHeight(bitmap->getHeight());
    }
    bitmap->draw(context, dest, getBackgroundOffset(), 1.0f);
}

const std::string& AbstractVectorBox::getVariant() { return hovered ? VARIANT_HOVER : VARIANT_NONE; }

const AbstractVectorBox::IProperties* AbstractVectorBox::getCurrentProperties() { return getProperties(getVariant()); }

void AbstractVectorBox::refresh() { invalid(); }

void AbstractVectorBox::adjustColors(CColor&, CColor&) {}

VSTGUI::CBitmap* AbstractVectorBox::getBitmap() { return getBackgroundBitmap(); }

VSTGUI::CBitmap* AbstractVectorBox::getBackgroundBitmap()
{
    const IProperties* properties = getCurrentProperties();
    return properties != nullptr ? properties->backgroundBitmap : nullptr;
}

bool AbstractVectorBox::stretchesBackgroundBitmap() { return true; }

} // namespace Vudarar
