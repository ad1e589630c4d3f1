/*
 * Builds a slider from skin properties and turns mouse and wheel input into its value. init reads
 * the item, sizes the view and picks stepped or continuous travel, while look and geometry are
 * fetched from the registry, by class, each time they are asked for. The double-click reset, a
 * drag on a track without length and a wheel notch go through notifyListener, which serves the
 * widget before the script. A left press, the pointer leaving and removal from the parent each end
 * the wheel gesture first, so its edit does not run into the next one.
 */
#include "ui/panel/controls/CustomFader.h"

#include "ui/panel/items/CustomPluginUI.h"
#include "ui/panel/controls/ItemSkinReaders.h"
#include "ui/panel/items/PanelDispatchScope.h"
#include "ui/panel/controls/ScriptNumber.h"
#include "ui/toolkit/drawing/CFontDesc.h"

#include <cmath>

namespace Vudarar {

using ItemSkin::scaledInt;
using ItemSkin::variantBitmap;

CustomFader::CustomProperties::CustomProperties(const Named& item, const std::string& variantName)
{
    const std::string& v = ItemSkin::canonicalVariant(variantName);
    handleBitmap = variantBitmap(item, "handleBitmap", v);
    handleBitmapShadow = variantBitmap(item, "handleBitmapShadow", v);
    backgroundBitmap = variantBitmap(item, "backgroundBitmap", v);
    fillBitmap = variantBitmap(item, "fillBitmap", v);
    borderColor = item.getVariantColorPropertyWithFallback("borderColor", v);
    backgroundColor = item.getVariantColorPropertyWithFallback("backgroundColor", v);
    fillColor = item.getVariantColorPropertyWithFallback("fillColor", v);
    handleBorderColor = item.getVariantColorPropertyWithFallback("handleBorderColor", v);
    handleBackgroundColor = item.getVariantColorPropertyWithFallback("handleBackgroundColor", v);
    font = item.getFontProperty(variantProperty("font", v));
    textColor = item.getVariantColorPropertyWithFallback("textColor", v);
    // The alignment under the plain key, left if there is none, serves as the default for the
    // variant's own key.
    const CHoriTxtAlign plainAlign = item.getAlignProperty("textAlign", VSTGUI::kLeftText);
    textAlign = static_cast<std::int32_t>(item.getVariantAlignProperty("textAlign", plainAlign, v));
    borderWidth = scaledInt(item, "borderWidth", kDefaultBorderWidth, v);
    handleBorderWidth = scaledInt(item, "handleBorderWidth", kDefaultBorderWidth, v);
}

CustomFader::CustomProperties::~CustomProperties()
{
    // The set holds one font reference, taken in the constructor and given back here. Copying is
    // deleted because a copy would give the same reference back twice.
    if (font != nullptr)
        font->forget();
}

// The variant argument goes unused: geometry is read from plain keys, so hovering or a script's
// variant cannot move the track.
CustomFader::CustomGlobalProperties::CustomGlobalProperties(const Named& item, const std::string&)
{
    const VSTGUI::CRect own = item.getRectProperty();
    handleSize = item.getPointProperty("handleSize", VSTGUI::CPoint(0, 0));
    // The default range is the item's full size with its origin at 0, 0, not the item's position:
    // an item from (10, 20) to (110, 40) gets (0, 0, 100, 20).
    handleRange = item.getPropertyRect("handleRange", VSTGUI::CRect(0, 0, own.getWidth(), own.getHeight()));
    isHorizontal = item.getBoolProperty("isHorizontal", kDefaultHorizontal);
    isReversed = item.getBoolProperty("isReversed", false);
    stripWidth = scaledInt(item, "stripWidth", kDefaultStripWidth, VARIANT_NONE);
    stripInset = scaledInt(item, "stripInset", 0, VARIANT_NONE);
    stripOffset = scaledInt(item, "stripOffset", 0, VARIANT_NONE);
}

// The one-pixel rectangle is a placeholder until init sets the real area.
CustomFader::CustomFader(const std::string& className, std::int32_t tag)
    : CustomPanelItemControl(className, tag, VSTGUI::CRect(0, 0, 1, 1), nullptr, 0, kContinuous)
{
    setDefaultValue(0.0f);
}

CustomFader::~CustomFader() = default;

VSTGUI::CView* CustomFader::init(const picojson::value& params, const std::string& basePath,
                                 const std::string& className, CustomPluginUI* ui)
{
    // Must come first: the property reads below and the tag copied further down depend on the item
    // being set up.
    CustomPanelItem::init(params, basePath, className, ui);
    const VSTGUI::CRect area = Named::getRectProperty();
    setViewSize(area, true);
    setMouseableArea(area);
    setBipolar(Named::getBoolProperty("bipolar", false));
    const std::int32_t steps = Named::getIntProperty("numSteps", kContinuous);
    // One step or fewer has no spacing between steps: such a fader is continuous.
    numSteps = steps > 1 ? steps : kContinuous;
    hoverEnabled = Named::getBoolProperty("hasHover", true);
    // The item and the control each keep a tag; copying it makes both name the same parameter.
    VSTGUI::CControl::setTag(CustomPanelItem::tag);
    updateLayout();
    return this;
}

CustomFader::CustomProperties* CustomFader::getCustomProperties(const std::string& variantName)
{
    return Named::Registry::get<CustomProperties>(*this, ItemSkin::canonicalVariant(variantName));
}

// Asks under VARIANT_NONE whatever variant is current, so a class has a single geometry set.
CustomFader::CustomGlobalProperties* CustomFader::getCustomGlobalProperties()
{
    return Named::Registry::get<CustomGlobalProperties>(*this, VARIANT_NONE);
}

const AbstractSlider::IProperties* CustomFader::getProperties(const std::string& variantName)
{
    return getCustomProperties(variantName);
}

const AbstractSlider::IGlobalProperties* CustomFader::getGlobalProperties() { return getCustomGlobalProperties(); }

CColor CustomFader::getFillColor() { return getCustomProperties(getVariant())->fillColor; }

VSTGUI::CBitmap* CustomFader::getFillBitmap() { return getCustomProperties(getVariant())->fillBitmap; }

const std::string& CustomFader::getVariant() { return variant.empty() ? Widget::getVariant() : variant; }

float CustomFader::getDefaultValue() const
{
    if (CustomPanelItem::tag != kNoTag && pluginUI != nullptr)
        return pluginUI->getParameterDefaultValue(CustomPanelItem::tag);
    return VSTGUI::CControl::getDefaultValue();
}

// The script is told after the widget has dealt with the value, and gets the number passed in, not
// one read back. NaN and infinity are kept from the script.
void CustomFader::notifyListener(float newValue)
{
    PanelDispatchScope scope;
    Widget::notifyListener(newValue);
    if (wantChangesNotifications && std::isfinite(newValue))
        notifyScript(kWhenChanged, scriptNumber(newValue));
}

VSTGUI::CMouseEventResult CustomFader::onMouseDown(VSTGUI::CPoint& where, const VSTGUI::CButtonState& buttons)
{
    PanelDispatchScope scope;
    if (! buttons.isLeftButton())
        return VSTGUI::kMouseEventNotHandled;
    // Closes a wheel edit still open, so that the press begins a gesture of its own.
    wheel.end();
    // A double click sets the default as one complete edit. With Control held the press goes to
    // the widget instead, even as a double click.
    if (buttons.isDoubleClick() && (buttons & VSTGUI::kControl) == 0) {
        beginEdit();
        notifyListener(getDefaultValue());
        endEdit();
        invalid();
        // The edit is already closed, so no moves or release are wanted; a move could otherwise
        // drag the value off the default.
        return VSTGUI::kMouseDownEventHandledButDontNeedMovedOrUpEvents;
    }
    return Widget::onMouseDown(where, buttons);
}

// Handles just the left drag on a track without length; other moves go to the widget.
VSTGUI::CMouseEventResult CustomFader::onMouseMoved(VSTGUI::CPoint& where, const VSTGUI::CButtonState& buttons)
{
    PanelDispatchScope scope;
    const IGlobalProperties* global = getGlobalProperties();
    if (global == nullptr || ! buttons.isLeftButton())
        return Widget::onMouseMoved(where, buttons);
    const VSTGUI::CRect track = getActiveRange();
    const double length = global->isHorizontal ? track.getWidth() : track.getHeight();
    if (length > 0)
        return Widget::onMouseMoved(where, buttons);
    // A track under twice the handle-range inset has no length: the pointer counts as at its start.
    const double p = global->isReversed ? 1.0 : 0.0;
    // Brings the value back within its limits first, since the fine move below starts from it.
    bounceValue();
    float next = static_cast<float>(p);
    if (numSteps >= 2) {
        const double n = numSteps - 1;
        // Rounds to the nearest of numSteps positions. With 5 steps n is 4: p = 0 gives trunc(0.5)
        // / 4 = 0 and p = 1 gives trunc(4.5) / 4 = 1.
        next = static_cast<float>(std::trunc(p * n + 0.5) / n);
    } else if ((buttons & VSTGUI::kShift) != 0) {
        // Shift covers only a part of the way to the target: from 0.6 towards 0 the result is 0.6
        // * (1 - kFineFactor).
        next = value + (next - value) * static_cast<float>(kFineFactor);
    }
    notifyListener(next);
    invalid();
    return VSTGUI::kMouseEventHandled;
}

VSTGUI::CMouseEventResult CustomFader::onMouseExited(VSTGUI::CPoint& where, const VSTGUI::CButtonState& buttons)
{
    PanelDispatchScope scope;
    wheel.end();
    return Widget::onMouseExited(where, buttons);
}

bool CustomFader::onWheel(const VSTGUI::CPoint&, const float& distance, const VSTGUI::CButtonState& buttons)
{
    // The two differ when an edit is open that the wheel did not start, such as a drag, or when
    // the wheel's own edit was closed elsewhere. The notch is refused in both cases.
    if (isEditing() != wheel.isOpen())
        return false;
    PanelDispatchScope scope;
    wheel.notch(*this, pluginUI != nullptr ? pluginUI->getMainTimer() : nullptr);
    notifyListener(WheelGesture::step(getValue(), getMin(), getMax(), distance, buttons));
    invalid();
    return true;
}

bool CustomFader::removed(VSTGUI::CView* parent)
{
    // Ends the wheel edit before the base class takes the fader out of its parent.
    wheel.end();
    return CustomPanelItemControl::removed(parent);
}

} // namespace Vudarar
