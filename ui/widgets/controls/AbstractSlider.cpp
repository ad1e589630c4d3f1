/*
 * Turns mouse positions into a value and the value into rectangles to paint. updateLayout computes
 * the strip, fill bar and handle in the parent's coordinates whenever the value, bipolar mode or
 * view size changes; draw only reads those rectangles. Mouse input runs from onMouseDown through
 * onMouseMoved to notifyListener, which stores the value and informs the listener, and onMouseUp
 * closes the edit. Geometry comes from the global properties and colours and bitmaps from the
 * current ones, and either may be null.
 */
#include "ui/widgets/controls/AbstractSlider.h"

#include "ui/toolkit/drawing/CBitmap.h"
#include "ui/toolkit/drawing/CDrawContext.h"
#include "ui/toolkit/drawing/CFontDesc.h"

#include <algorithm>
#include <cmath>
#include <utility>

namespace Vudarar {

namespace {

double truncated(double x) { return std::trunc(x); }
namespace AbstractSliderHelpers {
double snapped(double x) { return std::floor(x + 0.5); }
} // namespace AbstractSliderHelpers

CRect snappedRect(const CRect& r) { return CRect(AbstractSliderHelpers::snapped(r.left), AbstractSliderHelpers::snapped(r.top), AbstractSliderHelpers::snapped(r.right), AbstractSliderHelpers::snapped(r.bottom)); }

// Swaps edges that were computed in reverse, so the rectangle has no negative width or height.
void order(CRect& r)
{
    if (r.left > r.right)
        std::swap(r.left, r.right);
    if (r.top > r.bottom)
        std::swap(r.top, r.bottom);
}

} // namespace

AbstractSlider::AbstractSlider(const CRect& size, VSTGUI::CControlListener* listener, std::int32_t tag,
                               std::int32_t defaultSteps)
    : CControl(size, listener, tag)
    , numSteps(defaultSteps)
{
    setMouseableArea(size);
    // Set directly on the field, so no layout runs during construction; the first setValue with a
    // different value triggers it.
    value = kUnsetValue;
}

// Stores the value without limiting it and without telling the listener; user input goes through
// notifyListener instead.
void AbstractSlider::setValue(float newValue)
{
    if (newValue == value)
        return;
    value = newValue;
    updateLayout();
}

void AbstractSlider::setBipolar(bool state)
{
    if (state == bipolar)
        return;
    bipolar = state;
    updateLayout();
}

// The rectangles include the view's own position, so even a plain move makes them stale.
void AbstractSlider::setViewSize(const CRect& rect, bool invalidate)
{
    CControl::setViewSize(rect, invalidate);
    updateLayout();
}

const std::string& AbstractSlider::getVariant() { return hovered ? VARIANT_HOVER : VARIANT_NONE; }

// NaN and infinity are dropped before they can reach the layout. The value is stored first so that
// the listener can read it from the control, and the listener is called even when the value did
// not change.
void AbstractSlider::notifyListener(float newValue)
{
    if (! std::isfinite(newValue))
        return;
    setValue(newValue);
    if (listener != nullptr)
        listener->valueChanged(this);
}

// The skin gives the range relative to the slider: a range starting at (4, 4) in a slider at (100,
// 50) starts at (104, 54) here.
CRect AbstractSlider::handleRangeInParent(const IGlobalProperties& global) const
{
    CRect range = global.handleRange;
    range.offset(size.getTopLeft());
    return range;
}

// Without global properties the result is an empty rectangle, and onMouseMoved ignores a range
// without length.
CRect AbstractSlider::getActiveRange()
{
    const IGlobalProperties* global = getGlobalProperties();
    if (global == nullptr)
        return {};
    return handleRangeInParent(*global).inset(kActiveRangeInset, kActiveRangeInset);
}

void AbstractSlider::updateLayout()
{
    const IGlobalProperties* global = getGlobalProperties();
    // Without global properties the earlier rectangles stay as they are.
    if (global == nullptr)
        return;
    const IGlobalProperties& g = *global;
    const double hx = g.handleSize.x;
    const double hy = g.handleSize.y;

    // a is the fraction where the fill ends and b the one where the handle sits. Reversing mirrors
    // both, so 0.25 becomes 0.75.
    double a = getFillValue();
    double b = value;
    if (g.isReversed) {
        a = 1.0 - a;
        b = 1.0 - b;
    }
    const CRect range = handleRangeInParent(g);
    stripRect = range;
    if (g.isHorizontal) {
        // A bipolar strip is shortened by half a handle at each end, so it ends where the handle's
        // centre stops; otherwise the skin's inset applies.
        const double e = bipolar ? truncated(hx * 0.5) : g.stripInset;
        stripRect.left += e;
        stripRect.right -= e;
        // An offset of zero means centred across the range: a range 20 high with a strip 6 wide
        // leaves 7 on each side.
        if (g.stripOffset != 0) {
            stripRect.top = range.top + g.stripOffset;
            stripRect.bottom = stripRect.top + g.stripWidth - 1;
        } else {
            const double c = truncated((range.getHeight() - g.stripWidth) * 0.5);
            stripRect.top = range.top + c;
            stripRect.bottom = range.bottom - c;
        }
    } else {
        const double e = bipolar ? truncated(hy * 0.5) : g.stripInset;
        stripRect.top += e;
        stripRect.bottom -= e;
        if (g.stripOffset != 0) {
            stripRect.left = range.left + g.stripOffset;
            stripRect.right = stripRect.left + g.stripWidth - 1;
        } else {
            const double c = truncated((range.getWidth() - g.stripWidth) * 0.5);
            stripRect.left = range.left + c;
            stripRect.right = range.right - c;
        }
    }

    const CPoint centre = range.getCenter();
    // Only the coordinate across the slider lasts from this centring; the one along it is replaced
    // when the handle is moved at the end.
    handleRect = snappedRect(CRect(centre.x - hx * 0.5, centre.y - hy * 0.5, centre.x + hx * 0.5, centre.y + hy * 0.5));

    fillBarRect = stripRect;
    // The fill starts from this fraction: the middle when bipolar, the far end when reversed, else
    // the near end. It then runs to fraction a.
    const double s0 = bipolar ? 0.5 : (g.isReversed ? 1.0 : 0.0);
    if (g.isHorizontal) {
        if (! bipolar)
            fillBarRect.right -= truncated(hx * 0.5);
        const double len = fillBarRect.getWidth();
        const double l0 = fillBarRect.left;
        // With a bipolar strip 100 long and a = 0.25, the right edge lands at 25 and the left at
        // 50; order swaps them afterwards.
        fillBarRect.right = l0 + truncated(a * len);
        fillBarRect.left = l0 + truncated(s0 * len);
    } else {
        if (! bipolar)
            fillBarRect.top += truncated(hy * 0.5);
        const double len = fillBarRect.getHeight();
        const double t0 = fillBarRect.top;
        const double b0 = fillBarRect.bottom;
        // Vertical fractions count upwards from the bottom: for a length of 80 and a = 0.25, the
        // top lies 20 above the bottom edge.
        fillBarRect.top = t0 + len - truncated(a * len);
        fillBarRect.bottom = b0 - truncated(s0 * len);
    }
    order(fillBarRect);

    // The handle's travel is the range less its own size, which keeps it inside for fractions 0 to
    // 1. On a range of 0 to 100 with a handle of 20, a fraction of 0.25 puts the left edge at 20
    // horizontally, or the top edge at 60 vertically, since 0 is at the bottom there.
    if (g.isHorizontal)
        handleRect.moveTo(range.left + truncated(b * ((range.right - hx) - range.left)), handleRect.top);
    else
        handleRect.moveTo(handleRect.left, (range.bottom - hy) + truncated(b * (range.top - (range.bottom - hy))));

    setDirty(true);
}

void AbstractSlider::draw(VSTGUI::CDrawContext* context)
{
    const IProperties* properties = getCurrentProperties();
    if (properties == nullptr || context == nullptr) {
        setDirty(false);
        return;
    }
    const IProperties& p = *properties;
    if (p.backgroundBitmap != nullptr) {
        context->drawBitmap(*p.backgroundBitmap, size, CPoint(0, 0), 1.0f);
    } else {
        // The border is what remains of the first fill around the smaller second one.
        context->setFillColor(p.borderColor);
        context->drawRect(size, VSTGUI::kDrawFilled);
        CRect inner = size;
        inner.inset(p.borderWidth, p.borderWidth);
        context->setFillColor(p.backgroundColor);
        context->drawRect(inner, VSTGUI::kDrawFilled);
    }
    // Painted from back to front, so the handle covers the fill and the caption covers both.
    drawFill(context, p);
    drawHandle(context, p);
    if (! text.empty())
        drawText(context, text, p.textAlign);
    setDirty(false);
}

void AbstractSlider::drawFill(VSTGUI::CDrawContext* context, const IProperties&)
{
    if (VSTGUI::CBitmap* bitmap = getFillBitmap()) {
        const IGlobalProperties* global = getGlobalProperties();
        // The offset keeps the bitmap fixed to the strip while the fill uncovers more or less of
        // it. In a vertical strip 100 high with a fill of 30, drawing starts at row 70 of the
        // bitmap.
        CPoint offset(0, 0);
        if (bipolar)
            offset = fillBarRect.getTopLeft() - stripRect.getTopLeft();
        else if (global != nullptr && ! global->isHorizontal)
            offset = CPoint(0, stripRect.getHeight() - fillBarRect.getHeight());
        context->drawBitmap(*bitmap, fillBarRect, offset, 1.0f);
        return;
    }
    const CColor fill = getFillColor();
    if (fill == GuiProperties::transparentColor)
        return;
    context->setFillColor(fill);
    context->drawRect(fillBarRect, VSTGUI::kDrawFilled);
}

void AbstractSlider::drawHandle(VSTGUI::CDrawContext* context, const IProperties& p)
{
    if (p.handleBitmap != nullptr) {
        p.handleBitmap->draw(context, handleRect, CPoint(0, 0), 1.0f);
    } else if (handleRect.getWidth() != 0) {
        context->setFillColor(p.handleBorderColor);
        context->drawRect(handleRect, VSTGUI::kDrawFilled);
        CRect inner = handleRect;
        inner.inset(p.handleBorderWidth, p.handleBorderWidth);
        context->setFillColor(p.handleBackgroundColor);
        context->drawRect(inner, VSTGUI::kDrawFilled);
    }
    // The shadow bitmap is centred on the handle at its own size and painted after it, so it lies
    // over the handle.
    if (p.handleBitmapShadow != nullptr) {
        const CPoint centre = handleRect.getCenter();
        const double w = p.handleBitmapShadow->getWidth();
        const double h = p.handleBitmapShadow->getHeight();
        const CRect shadow =
            snappedRect(CRect(centre.x - w * 0.5, centre.y - h * 0.5, centre.x + w * 0.5, centre.y + h * 0.5));
        p.handleBitmapShadow->draw(context, shadow, CPoint(0, 0), 1.0f);
    }
}

void AbstractSlider::drawText(VSTGUI::CDrawContext* context, const std::string& caption, std::int32_t align)
{
    const IProperties* p = getCurrentProperties();
    if (p == nullptr)
        return;
    // Without a font in the properties, the context's current font is used.
    if (p->font != nullptr)
        context->setFont(p->font);
    context->setFontColor(p->textColor);
    CRect r = size;
    r.left += 1;
    r.right -= 1;
    r.offset(p->textPosition);
    context->drawString(caption, r, static_cast<VSTGUI::CHoriTxtAlign>(align), true);
}

VSTGUI::CMouseEventResult AbstractSlider::onMouseDown(CPoint& where, const VSTGUI::CButtonState& buttons)
{
    if (! buttons.isLeftButton())
        return VSTGUI::kMouseEventNotHandled;
    // Control-click restores the default as a complete edit. It is closed here because the
    // returned result asks for no further move or up events.
    if (buttons & VSTGUI::kControl) {
        beginEdit();
        notifyListener(getDefaultValue());
        endEdit();
        invalid();
        return VSTGUI::kMouseDownEventHandledButDontNeedMovedOrUpEvents;
    }
    // The handle is tested separately because it can reach beyond the inset active range. The edit
    // stays open until onMouseUp, and passing the point on makes the value jump to the click at
    // once.
    if (handleRect.pointInside(where) || getActiveRange().pointInside(where)) {
        beginEdit();
        return onMouseMoved(where, buttons);
    }
    return VSTGUI::kMouseEventNotHandled;
}

VSTGUI::CMouseEventResult AbstractSlider::onMouseMoved(CPoint& where, const VSTGUI::CButtonState& buttons)
{
    if (! buttons.isLeftButton())
        return VSTGUI::kMouseEventHandled;
    const IGlobalProperties* global = getGlobalProperties();
    if (global == nullptr)
        return VSTGUI::kMouseEventHandled;
    const CRect r = getActiveRange();
    const double length = global->isHorizontal ? r.getWidth() : r.getHeight();
    // Guards the divisions below; written this way it also rejects NaN.
    if (! (length > 0))
        return VSTGUI::kMouseEventHandled;
    // Upwards is larger on a vertical slider: 50 below the top of a range 200 high gives 0.75, or
    // 0.25 when reversed.
    double v = global->isHorizontal ? (where.x - r.left) / length : 1.0 - (where.y - r.top) / length;
    if (global->isReversed)
        v = 1.0 - v;
    float next = static_cast<float>(std::clamp(v, 0.0, 1.0));
    // Must precede the Shift branch, which starts from the stored value.
    bounceValue();
    // Snaps to the nearest of numSteps evenly spaced values: with 5 steps, 0.6 becomes trunc(2.9)
    // / 4 = 0.5. A stepped slider ignores Shift.
    if (numSteps >= 2) {
        const double n = numSteps - 1;
        next = static_cast<float>(truncated(next * n + 0.5) / n);
    } else if (buttons & VSTGUI::kShift) {
        // Moves only a share of the way from the current value to the pointer, so repeated moves
        // keep closing the gap.
        next = value + (next - value) * static_cast<float>(kFineFactor);
    }
    notifyListener(next);
    invalid();
    return VSTGUI::kMouseEventHandled;
}

VSTGUI::CMouseEventResult AbstractSlider::onMouseUp(CPoint&, const VSTGUI::CButtonState&)
{
    endEdit();
    return VSTGUI::kMouseEventHandled;
}

VSTGUI::CMouseEventResult AbstractSlider::onMouseEntered(CPoint&, const VSTGUI::CButtonState&)
{
    // The flag check makes hoverChanged run once per real change, not for repeated enter events.
    if (hoverEnabled && ! hovered) {
        hovered = true;
        hoverChanged();
    }
    return VSTGUI::kMouseEventHandled;
}

VSTGUI::CMouseEventResult AbstractSlider::onMouseExited(CPoint&, const VSTGUI::CButtonState&)
{
    if (hoverEnabled && hovered) {
        hovered = false;
        hoverChanged();
    }
    return VSTGUI::kMouseEventHandled;
}

// Returning false leaves the wheel unhandled here.
bool AbstractSlider::onWheel(const CPoint&, const float&, const VSTGUI::CButtonState&) { return false; }

bool AbstractSlider::isTypeOf(VSTGUI::IdStringPtr className) const
{
    return sameName(className, "AbstractSlider") || CControl::isTypeOf(className);
}

} // namespace Vudarar
