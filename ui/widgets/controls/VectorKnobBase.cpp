/*
 * Draws a rotary knob and turns mouse drags into values. setValue converts the value into the
 * angles in arcData, which draw strokes later. A press stores the start point, the start value and
 * the target, either the knob value or one end of the secondary arc; each move then computes the
 * new value from that fixed start instead of adding up small steps. Drawing also records where the
 * arc's handles are, and the next press tests against those positions. Settings come from
 * getCurrentProperties, which may answer null.
 */
#include "ui/widgets/controls/VectorKnobBase.h"

#include "ui/skin/SkinLookup.h"
#include "ui/toolkit/drawing/CBitmap.h"
#include "ui/toolkit/drawing/CDrawContext.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <limits>

namespace Vudarar {
namespace {

constexpr double kPi = 3.14159265358979323846;
// Degrees between three o'clock (where the point angle counts from) and the value 0.
constexpr double kPointAngleOffset = 240.0;

} // namespace

VectorKnobBase::VectorKnobBase(const VSTGUI::CRect& size, VSTGUI::CControlListener* listener, std::int32_t tag)
    : AbstractBitmapBox(size, listener, tag)
{
}

// Takes v as a fraction of the sweep. Angles grow clockwise because y points down: v = 0 gives
// -240 degrees, so with radius 10 the point lies 5 left of and about 8.66 below the centre, at the
// lower left.
VSTGUI::CPoint VectorKnobBase::pointAt(const VSTGUI::CPoint& centre, float v, double radius)
{
    const double t = (static_cast<double>(kSweepDegrees) * v - kPointAngleOffset) * kPi / 180.0;
    return VSTGUI::CPoint(centre.x + radius * std::cos(t), centre.y + radius * std::sin(t));
}

void VectorKnobBase::draw(VSTGUI::CDrawContext* context)
{
    if (context == nullptr) {
        setDirty(false);
        return;
    }
    context->setDrawMode(VSTGUI::kAntiAliasing);
    // A background bitmap takes the place of the disc; arcs, lighting and mark are drawn over
    // either.
    VSTGUI::CBitmap* bitmap = getBitmap();
    if (bitmap != nullptr)
        AbstractBitmapBox::draw(context);
    const IProperties* properties = getCurrentProperties();
    if (properties == nullptr) {
        setDirty(false);
        return;
    }
    const VSTGUI::CRect& size = getViewSize();
    if (bitmap == nullptr) {
        // The line width is added to the inset because a stroke is centred on its edge: inset 2
        // and width 3 move the edge 5 pixels inwards, which keeps the outer half of the stroke
        // within the inset.
        const std::int32_t w = properties->discLineWidth;
        VSTGUI::CRect disc = size;
        disc.inset(properties->discInsetX + w, properties->discInsetY + w);
        context->setLineWidth(w);
        context->setFillColor(properties->discBackgroundColor);
        context->setFrameColor(properties->discFrameColor);
        context->drawEllipse(disc, VSTGUI::kDrawFilledAndStroked);
    }
    if (properties->arcLineWidth != 0) {
        const VSTGUI::CCoord saved = context->getLineWidth();
        VSTGUI::CRect arc = size;
        arc.inset(properties->arcInsetX, properties->arcInsetY);
        context->setLineWidth(properties->arcLineWidth);
        context->setFrameColor(getArcColor());
        context->drawArc(arc, arcData.startAngle, arcData.endAngle, VSTGUI::kDrawStroked);
        context->setLineWidth(saved);
    }
    if (properties->secondaryArcLineWidth != 0)
        drawSecondaryArc(context, *properties);
    // Drawn after the arcs and before the mark, so the lighting covers the arcs but not the mark.
    if (properties->lightingBitmap != nullptr)
        properties->lightingBitmap->draw(context, size, VSTGUI::CPoint(0, 0), properties->lightingAlpha);
    // The mark runs along the radius of the current value. With markLength 20 and markLengthCoeff
    // 0.25, inward is 0.75, so the line goes from 15 to 20 pixels off the centre; a coefficient of
    // 1 starts it at the centre.
    if (properties->markWidth != 0) {
        const VSTGUI::CPoint centre = size.getCenter();
        const VSTGUI::CPoint outer = pointAt(centre, getValue(), properties->markLength);
        const double inward = 1.0 - properties->markLengthCoeff;
        const VSTGUI::CPoint inner(centre.x + inward * (outer.x - centre.x), centre.y + inward * (outer.y - centre.y));
        context->setLineWidth(properties->markWidth);
        context->setFrameColor(properties->markColor);
        context->drawLine(inner, outer);
    }
    setDirty(false);
}

void VectorKnobBase::drawSecondaryArc(VSTGUI::CDrawContext* context, const IProperties& properties)
{
    const VSTGUI::CCoord saved = context->getLineWidth();
    const VSTGUI::CRect& size = getViewSize();
    VSTGUI::CRect arc = size;
    arc.inset(properties.secondaryArcInsetX, properties.secondaryArcInsetY);
    context->setLineWidth(properties.secondaryArcLineWidth);
    context->setFrameColor(getSecondaryArcColor());
    context->drawArc(arc, angleOf(getSecondaryArcStart()), angleOf(getSecondaryArcEnd()), VSTGUI::kDrawStroked);
    // One non-zero length is enough to process both handles, so both grab points are refreshed
    // together. With both at 0 the grab points keep their earlier positions.
    if (properties.secondaryArcHandleStartLength != 0 || properties.secondaryArcHandleEndLength != 0) {
        // Taken from the width and the horizontal inset alone, so the handles sit on the arc when
        // the box is square and both insets are equal.
        const double radius = size.getWidth() / 2.0 - properties.secondaryArcInsetX;
        const VSTGUI::CPoint centre = size.getCenter();
        // The grab point is the middle of the handle line: with radius 30 and length 8 it lies 34
        // pixels from the centre. A negative length points the handle inwards.
        const auto handle = [&](float v, std::int32_t length, const VSTGUI::CColor& colour, VSTGUI::CPoint& grab) {
            const VSTGUI::CPoint from = pointAt(centre, v, radius);
            const VSTGUI::CPoint to = pointAt(centre, v, radius + length);
            grab = VSTGUI::CPoint((from.x + to.x) / 2.0, (from.y + to.y) / 2.0);
            context->setFrameColor(colour);
            context->drawLine(from, to);
        };
        handle(getSecondaryArcStart(), properties.secondaryArcHandleStartLength,
               properties.secondaryArcHandleStartColor, startHandlePoint);
        handle(getSecondaryArcEnd(), properties.secondaryArcHandleEndLength, properties.secondaryArcHandleEndColor,
               endHandlePoint);
    }
    context->setLineWidth(saved);
}

VSTGUI::CMouseEventResult VectorKnobBase::onMouseDown(VSTGUI::CPoint& where, const VSTGUI::CButtonState& buttons)
{
    if (! buttons.isLeftButton())
        return VSTGUI::kMouseEventNotHandled;
    // A control click resets to the default value as one complete edit. The result tells the
    // caller that no drag follows, so the edit must already be closed here.
    if ((buttons & VSTGUI::kControl) != 0) {
        beginEdit();
        changeValue(getDefaultValue());
        endEdit();
        return VSTGUI::kMouseDownEventHandledButDontNeedMovedOrUpEvents;
    }
    // Compares squared distances, which spares a square root.
    const auto near = [&](const VSTGUI::CPoint& handle) {
        const double dx = where.x - handle.x;
        const double dy = where.y - handle.y;
        return dx * dx + dy * dy < kHandleGrabDistanceSquared;
    };
    dragTarget = kTargetValue;
    if (hasSecondaryArc()) {
        // The start handle is tested first and wins where both handles overlap.
        if (near(startHandlePoint))
            dragTarget = kTargetArcStart;
        else if (near(endHandlePoint))
            dragTarget = kTargetArcEnd;
    }
    beginEdit();
    dragStartPoint = where;
    dragStartValue = dragTarget == kTargetArcStart ? getSecondaryArcStart()
                     : dragTarget == kTargetArcEnd ? getSecondaryArcEnd()
                                                   : getValue();
    // The value range is spread over numSteps pixels: a range of 1 and 200 steps give 0.005 per
    // pixel.
    valuePerPixel = (maxValue - minValue) / static_cast<float>(numSteps);
    lastMousePoint = where;
    // The point still equals dragStartPoint, so this call returns at its first test and the press
    // alone changes no value.
    return onMouseMoved(where, buttons);
}

VSTGUI::CMouseEventResult VectorKnobBase::onMouseUp(VSTGUI::CPoint&, const VSTGUI::CButtonState& buttons)
{
    if (buttons.isLeftButton())
        endEdit();
    return VSTGUI::kMouseEventHandled;
}

VSTGUI::CMouseEventResult VectorKnobBase::onMouseMoved(VSTGUI::CPoint& where, const VSTGUI::CButtonState& buttons)
{
    const IProperties* properties = getCurrentProperties();
    const std::int32_t direction = properties != nullptr ? properties->dragDirection : kDragBoth;
    const double dx = where.x - dragStartPoint.x;
    const double dy = where.y - dragStartPoint.y;
    const bool countsX = direction == kDragHorizontal || direction == kDragBoth;
    const bool countsY = direction == kDragVertical || direction == kDragBoth;
    // Ends early while no counted axis has moved, before the button is looked at. Movement along
    // an uncounted axis alone leaves the value as it is.
    if ((! countsX || dx == 0.0) && (! countsY || dy == 0.0))
        return VSTGUI::kMouseEventHandled;
    if (! buttons.isLeftButton())
        return VSTGUI::kMouseEventNotHandled;
    // A repeated event at the same point would only compute the same position again.
    if (where == lastMousePoint)
        return VSTGUI::kMouseEventHandled;
    lastMousePoint = where;

    // Right and up count as positive, each truncated towards zero: dx = 12.7 and dy = -3.9 give 12
    // + 3 = 15 pixels.
    std::int32_t pixels = static_cast<std::int32_t>(std::trunc(dx)) + static_cast<std::int32_t>(std::trunc(-dy));
    if (dragInversion == 1)
        pixels = -pixels;
    const float scale = properties != nullptr ? properties->dragScale : 1.0f;
    // Shift applies to the whole distance since the press, not just to the pixels moved while it
    // is held.
    const float fine = (buttons & VSTGUI::kShift) != 0 ? kFineDragFactor : 1.0f;
    // With scale 1, 15 pixels, no shift, 0.005 per pixel and a start value of 0.4, the result is
    // 0.475. The limits below also bound the ends of the secondary arc.
    float v = scale * static_cast<float>(pixels) * fine * valuePerPixel + dragStartValue;
    if (v > getMax())
        v = getMax();
    if (v < getMin())
        v = getMin();
    // Only the knob value goes through changeValue and can reach the listener; the arc ends report
    // through their own change hooks.
    switch (dragTarget) {
    case kTargetArcStart: setSecondaryArcStart(v); break;
    case kTargetArcEnd: setSecondaryArcEnd(v); break;
    default: changeValue(v); break;
    }
    setDirty(true);
    return VSTGUI::kMouseEventHandled;
}

VSTGUI::CMouseEventResult VectorKnobBase::onMouseEntered(VSTGUI::CPoint& where, const VSTGUI::CButtonState& buttons)
{
    return AbstractBitmapBox::onMouseEntered(where, buttons);
}

VSTGUI::CMouseEventResult VectorKnobBase::onMouseExited(VSTGUI::CPoint& where, const VSTGUI::CButtonState& buttons)
{
    return AbstractBitmapBox::onMouseExited(where, buttons);
}

// Both wheel handlers report the event as not handled, so the wheel leaves the value alone.
bool VectorKnobBase::onWheel(const VSTGUI::CPoint&, const float&, const VSTGUI::CButtonState&) { return false; }

bool VectorKnobBase::onWheel(const VSTGUI::CPoint&, const VSTGUI::CMouseWheelAxis&, const float&,
                             const VSTGUI::CButtonState&)
{
    return false;
}

bool VectorKnobBase::attached(VSTGUI::CView* parent)
{
    VSTGUI::CRect area = getViewSize();
    // The area is computed from the variant current at this moment; a later hover does not
    // recompute it here.
    if (const IProperties* properties = getCurrentProperties())
        area.inset(properties->mouseableAreaInset.x, properties->mouseableAreaInset.y);
    setMouseableArea(area);
    return CView::attached(parent);
}

void VectorKnobBase::setValue(float newValue)
{
    // A NaN or infinity would otherwise end up in the arc angles.
    if (! std::isfinite(newValue))
        return;
    AbstractBitmapBox::setValue(newValue);
    // Stores the value as given, with no clamp here; the drag code limits it beforehand.
    value = newValue;
    const float angle = angleOf(getNormalizedValue());
    switch (knobMode) {
    // Moves one end only and relies on setKnobMode having put endAngle at the zero angle.
    case kModeFromStart: arcData.startAngle = angle; break;
    case kModeBipolar:
        // The upper half, 0.5 included, spans from the value to the top; the lower half starts at
        // the full turn and ends at the value.
        if (getNormalizedValue() >= 0.5f) {
            arcData.startAngle = angle;
            arcData.endAngle = kTopAngle;
        } else {
            arcData.startAngle = kFullTurn;
            arcData.endAngle = angle;
        }
        break;
    case kModeIndicator:
        arcData.startAngle = angle - kIndicatorHalfWidth;
        arcData.endAngle = angle + kIndicatorHalfWidth;
        break;
    // In other modes the angles stay as setArcStartAngle and setArcEndAngle left them.
    default: break;
    }
    setDirty(true);
}

void VectorKnobBase::setMin(float newMin)
{
    minimum = newMin;
    setDirty(true);
}

void VectorKnobBase::setMax(float newMax)
{
    maximum = newMax;
    setDirty(true);
}

void VectorKnobBase::endEdit()
{
    // In this mode changeValue stays silent, so the listener hears once, at the end. It has to
    // come before CControl::endEdit, while isEditing still holds.
    if (listener != nullptr && notifyOnEndEditOnly && isEditing())
        listener->valueChanged(this);
    CControl::endEdit();
}

VSTGUI::CBitmap* VectorKnobBase::getBitmap()
{
    const IProperties* properties = getCurrentProperties();
    return properties != nullptr ? properties->backgroundBitmap : nullptr;
}

void VectorKnobBase::refresh() { invalid(); }

void VectorKnobBase::hoverChanged() { invalid(); }

void VectorKnobBase::setNumSteps(std::int32_t steps)
{
    // Zero must be kept out because onMouseDown divides by numSteps.
    if (steps > 0)
        numSteps = steps;
}

void VectorKnobBase::changeValue(float newValue)
{
    if (! std::isfinite(newValue))
        return;
    // A repeat of oldValue is dropped, so a drag held against a limit does not notify the listener
    // on every move.
    if (newValue != oldValue) {
        setValue(newValue);
        if (listener != nullptr && ! notifyOnEndEditOnly)
            listener->valueChanged(this);
    }
    oldValue = getValue();
}

// Returns the global constants themselves, because getProperties in the subclass compares
// addresses; a copied string would match no variant.
const std::string& VectorKnobBase::getVariant() { return hovered ? VARIANT_HOVER : VARIANT_NONE; }

const VectorKnobBase::IProperties* VectorKnobBase::getCurrentProperties() { return getProperties(getVariant()); }

VSTGUI::CColor VectorKnobBase::getArcColor()
{
    const IProperties* properties = getCurrentProperties();
    return properties != nullptr ? properties->arcColor : IProperties::kTransparent;
}

VSTGUI::CColor VectorKnobBase::getSecondaryArcColor()
{
    const IProperties* properties = getCurrentProperties();
    return properties != nullptr ? properties->secondaryArcColor : IProperties::kTransparent;
}

float VectorKnobBase::getSecondaryArcStart() { return secondaryArcStart; }

float VectorKnobBase::getSecondaryArcEnd() { return secondaryArcEnd; }

// The hook runs after the new value is stored, so it can read it through the getter. No range
// check happens here.
void VectorKnobBase::setSecondaryArcStart(float start)
{
    if (! std::isfinite(start))
        return;
    secondaryArcStart = start;
    secondaryArcStartChanged();
    setDirty(true);
}

void VectorKnobBase::setSecondaryArcEnd(float end)
{
    if (! std::isfinite(end))
        return;
    secondaryArcEnd = end;
    secondaryArcEndChanged();
    setDirty(true);
}

// Uses the same width test as draw, so a hidden arc has no ends to grab.
bool VectorKnobBase::hasSecondaryArc()
{
    const IProperties* properties = getCurrentProperties();
    return properties != nullptr && properties->secondaryArcLineWidth != 0;
}

void VectorKnobBase::setKnobMode(std::int32_t mode)
{
    knobMode = mode;
    // Relies on the mode constants being consecutive. The end angle is reset first because the
    // from-start mode never writes it and would keep the one of the previous mode. Other modes
    // leave angles and value untouched.
    if (mode >= kModeFromStart && mode <= kModeIndicator) {
        arcData.endAngle = kZeroAngle;
        setValue(getValue());
    }
}

std::int32_t VectorKnobBase::getKnobMode() { return knobMode; }

void VectorKnobBase::setDragInversion(std::int32_t inversion)
{
    // Only 1 reverses the drag; other numbers act as normal.
    dragInversion = inversion;
    setValue(getValue());
}

std::int32_t VectorKnobBase::getDragInversion() { return dragInversion; }

// Writes the value as a whole percentage, cut and not rounded: 0.456 gives "45". The clamp comes
// before the cast because converting a double outside the range of int is undefined. The buffer
// must hold kValueTextCapacity characters.
bool VectorKnobBase::getValueText(char* text)
{
    if (text == nullptr)
        return false;
    const double percent = std::clamp(std::trunc(static_cast<double>(getValue()) * 100.0),
                                      static_cast<double>(std::numeric_limits<int>::min()),
                                      static_cast<double>(std::numeric_limits<int>::max()));
    std::snprintf(text, kValueTextCapacity, "%d", static_cast<int>(percent));
    return true;
}

bool VectorKnobBase::getUnitText(char*) { return false; }

// The value itself serves as the fraction of the sweep, so the angles suit a range of 0 to 1.
float VectorKnobBase::getNormalizedValue() { return getValue(); }

// Requests no redraw, and the next setValue overwrites this angle in the from-start, bipolar and
// indicator modes.
void VectorKnobBase::setArcStartAngle(float angle) { arcData.startAngle = angle; }

void VectorKnobBase::setArcEndAngle(float angle) { arcData.endAngle = angle; }

float VectorKnobBase::getArcStartAngle() { return arcData.startAngle; }

float VectorKnobBase::getArcEndAngle() { return arcData.endAngle; }

} // namespace Vudarar
