/*
 * Builds a rotary control from skin properties and passes its value on to the listener and the
 * script. init sets up the item, then derives steps, mode and size from it; the look is fetched
 * from the registry by class and variant. The reset and the wheel send values through changeValue,
 * which compares them with lastReported to avoid telling the listener twice. That field must
 * therefore be set to the current value before a gesture starts, as the press and wheel handlers
 * do. With notifyOnEndEditOnly set, the script hears the value from endEdit instead.
 */
#include "ui/panel/controls/CustomKnob.h"

#include "ui/panel/items/CustomPluginUI.h"
#include "ui/panel/controls/ItemSkinReaders.h"
#include "ui/panel/items/PanelDispatchScope.h"
#include "ui/panel/controls/ScriptNumber.h"
#include "ui/toolkit/drawing/CBitmap.h"
#include "ui/toolkit/drawing/CFontDesc.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace Vudarar {

using ItemSkin::scaledInt;
using ItemSkin::variantColor;
using ItemSkin::variantFloat;
using ItemSkin::variantInt;

namespace {
// Used for both the texture and the lighting layer when the skin gives no alpha.
constexpr float kDefaultAlpha = 0.5f;
constexpr std::int32_t kDefaultArcLineWidth = 1;
constexpr std::int32_t kDefaultMarkLength = 1;
} // namespace

CustomKnob::CustomProperties::CustomProperties(const Named& item, const std::string& variantName)
{
    const std::string& v = ItemSkin::canonicalVariant(variantName);
    font = item.getFontProperty(variantProperty("font", v));
    textColor = item.getVariantColorPropertyWithFallback("textColor", v);
    arcColor = item.getVariantColorPropertyWithFallback("arcColor", v);
    // Both disc colors default to transparent, so a skin that names neither shows no disc.
    discFrameColor = variantColor(item, "discFrameColor", GuiProperties::transparentColor, v);
    discBackgroundColor = variantColor(item, "discBackgroundColor", GuiProperties::transparentColor, v);
    markColor = item.getVariantColorPropertyWithFallback("markColor", v);
    // The reader fills a CBitmapEx pointer by reference, hence the local. It starts as null so
    // that a skin without the key leaves no face. This read can fall back from the variant,
    // whereas the texture and lighting reads below take the variant's own key alone.
    CBitmapEx* face = nullptr;
    item.getFallbackVariantBitmapProperty(face, "backgroundBitmap", v);
    backgroundBitmap = face;
    textureBitmap = ItemSkin::variantBitmap(item, "textureBitmap", v);
    lightingBitmap = ItemSkin::variantBitmap(item, "lightingBitmap", v);
    textureAlpha = variantFloat(item, "textureAlpha", kDefaultAlpha, v);
    lightingAlpha = variantFloat(item, "lightingAlpha", kDefaultAlpha, v);
    arcLineWidth = scaledInt(item, "arcLineWidth", kDefaultArcLineWidth, v);
    arcInsetX = scaledInt(item, "arcInsetX", 0, v);
    arcInsetY = scaledInt(item, "arcInsetY", 0, v);
    item.getVariantPointProperty(mouseableAreaInset, "mouseableAreaInset", VSTGUI::CPoint(0, 0), v);
    secondaryArcColor = item.getVariantColorPropertyWithFallback("secondaryArcColor", v);
    secondaryArcHandleStartColor = item.getVariantColorPropertyWithFallback("secondaryArcHandleStartColor", v);
    secondaryArcHandleEndColor = item.getVariantColorPropertyWithFallback("secondaryArcHandleEndColor", v);
    secondaryArcLineWidth = scaledInt(item, "secondaryArcLineWidth", 0, v);
    secondaryArcHandleStartLength = scaledInt(item, "secondaryArcHandleStartLength", 0, v);
    secondaryArcHandleEndLength = scaledInt(item, "secondaryArcHandleEndLength", 0, v);
    secondaryArcInsetX = scaledInt(item, "secondaryArcInsetX", 0, v);
    secondaryArcInsetY = scaledInt(item, "secondaryArcInsetY", 0, v);
    discInsetX = scaledInt(item, "discInsetX", 0, v);
    discInsetY = scaledInt(item, "discInsetY", 0, v);
    discLineWidth = scaledInt(item, "discLineWidth", 0, v);
    markLength = scaledInt(item, "markLength", kDefaultMarkLength, v);
    markLengthCoeff = variantFloat(item, "markLengthCoeff", 1.0f, v);
    markWidth = scaledInt(item, "markWidth", 0, v);
    dragDirection = variantInt(item, "dragDirection", VectorKnobBase::kDragBoth, v);
    dragScale = variantFloat(item, "dragScale", 1.0f, v);
}

CustomKnob::CustomProperties::~CustomProperties()
{
    // Gives back the font reference taken in the constructor; the deleted copy operations keep
    // this to once per reference.
    if (font != nullptr)
        font->forget();
}

// lastReported starts as NaN, which equals nothing, so the first finite value is passed on even if
// it is 0.
CustomKnob::CustomKnob(const std::string& className, std::int32_t tag)
    : CustomPanelItemControl(className, tag, nullptr, 0)
    , lastReported(std::numeric_limits<float>::quiet_NaN())
{
    setNumSteps(kDefaultNumSteps);
    setDefaultValue(0.0f);
}

CustomKnob::~CustomKnob() = default;

VSTGUI::CView* CustomKnob::init(const picojson::value& params, const std::string& basePath,
                                const std::string& className, CustomPluginUI* ui)
{
    // Has to precede the lookup of the set and the property reads, which work on the item it
    // prepares.
    CustomPanelItem::init(params, basePath, className, ui);
    const CustomProperties* set = getCustomProperties(VARIANT_NONE);
    const std::int32_t steps = Named::getIntProperty("numSteps", kDefaultNumSteps);
    setNumSteps(steps > 0 ? steps : kDefaultNumSteps);
    setKnobMode(Named::getBoolProperty("bipolar", false) ? kModeBipolar : kModeFromStart);
    // At least 1, because the face height is divided by it below.
    const std::int32_t frames = std::max(Named::getIntProperty("numFrames", kDefaultNumFrames), 1);

    VSTGUI::CRect area = Named::getRectProperty();
    // A face bitmap overrides the item's rectangle: the origin comes from "position", the width
    // from the bitmap and the height from one frame of the vertical strip. A strip 640 high with
    // 10 frames gives a view 64 high; the division drops any remainder, so 100 over 3 frames gives
    // 33.
    if (VSTGUI::CBitmap* face = set->backgroundBitmap) {
        const VSTGUI::CPoint position = Named::getPointProperty("position", VSTGUI::CPoint(0, 0));
        const auto height = static_cast<std::int32_t>(face->getHeight()) / frames;
        area = VSTGUI::CRect(position.x, position.y, position.x + face->getWidth(), position.y + height);
    }
    setViewSize(area, true);
    updateFrameCount();
    hoverEnabled = Named::getBoolProperty("hasHover", true);
    // Copies the item's tag to the control, which keeps its own, so both refer to one parameter.
    VSTGUI::CControl::setTag(CustomPanelItem::tag);
    return this;
}

CustomKnob::CustomProperties* CustomKnob::getCustomProperties(const std::string& variantName)
{
    return Named::Registry::get<CustomProperties>(*this, ItemSkin::canonicalVariant(variantName));
}

const VectorKnobBase::IProperties* CustomKnob::getProperties(const std::string& variantName)
{
    return getCustomProperties(variantName);
}

const std::string& CustomKnob::getVariant() { return variant.empty() ? Widget::getVariant() : variant; }

float CustomKnob::getDefaultValue() const
{
    if (CustomPanelItem::tag != kNoTag && pluginUI != nullptr)
        return pluginUI->getParameterDefaultValue(CustomPanelItem::tag);
    return VSTGUI::CControl::getDefaultValue();
}

// A finite value that differs from lastReported is stored, and the listener is told unless it is
// to wait for the end of the edit. NaN and infinity leave the control and lastReported as they
// were.
void CustomKnob::changeValue(float newValue)
{
    PanelDispatchScope scope;
    if (std::isfinite(newValue)) {
        if (! (newValue == lastReported)) {
            setValue(newValue);
            if (listener != nullptr && ! notifyOnEndEditOnly)
                listener->valueChanged(this);
        }
        // Read back from the control instead of copied from the argument, so the next comparison
        // is with what the control really holds.
        lastReported = getValue();
    }
    if (wantChangesNotifications && ! notifyOnEndEditOnly)
        notifyScript(kWhenChanged, scriptNumber(newValue));
}

void CustomKnob::endEdit()
{
    PanelDispatchScope scope;
    // Has to be read before the widget closes the edit. Without it, a call with no edit open, such
    // as a left release after a finished reset, would tell the script about a change again.
    const bool wasEditing = isEditing();
    Widget::endEdit();
    // Stands in for the calls changeValue held back: a drag through 0.2, 0.3 and 0.4 gives the
    // script one call, with 0.4.
    if (wasEditing && wantChangesNotifications && notifyOnEndEditOnly)
        notifyScript(kWhenChanged, scriptNumber(getValue()));
}

// Like its counterpart for the arc's end, this tells the script whatever wantChangesNotifications
// says.
void CustomKnob::secondaryArcStartChanged()
{
    notifyScript(kWhenSecondaryArcStartChanged, scriptNumber(getSecondaryArcStart()));
}

void CustomKnob::secondaryArcEndChanged()
{
    notifyScript(kWhenSecondaryArcEndChanged, scriptNumber(getSecondaryArcEnd()));
}

// The inset is taken off both sides: a view 64 wide with an inset of 8 accepts x from 8 up to 56.
// If there is no current set, the whole view counts.
bool CustomKnob::hitTest(const VSTGUI::CPoint& where, const VSTGUI::CButtonState& buttons)
{
    VSTGUI::CRect area = getViewSize();
    if (const IProperties* set = getCurrentProperties())
        area.inset(set->mouseableAreaInset.x, set->mouseableAreaInset.y);
    return area.pointInside(where) && Widget::hitTest(where, buttons);
}

VSTGUI::CMouseEventResult CustomKnob::onMouseDown(VSTGUI::CPoint& where, const VSTGUI::CButtonState& buttons)
{
    PanelDispatchScope scope;
    if (! buttons.isLeftButton())
        return VSTGUI::kMouseEventNotHandled;
    wheel.end();
    // A gesture starts from what the knob shows, whatever set it last.
    lastReported = getValue();
    // Either Control or a double click resets to the default in one complete edit. If the knob
    // already shows the default, the listener is not told, as lastReported was just set to that
    // value.
    if ((buttons & VSTGUI::kControl) != 0 || buttons.isDoubleClick()) {
        beginEdit();
        changeValue(getDefaultValue());
        endEdit();
        return VSTGUI::kMouseDownEventHandledButDontNeedMovedOrUpEvents;
    }
    return Widget::onMouseDown(where, buttons);
}

VSTGUI::CMouseEventResult CustomKnob::onMouseUp(VSTGUI::CPoint& where, const VSTGUI::CButtonState& buttons)
{
    PanelDispatchScope scope;
    // The script hears of the release before the edit closes, so this call precedes a
    // "whenChanged" sent by endEdit. Releases of other buttons are announced too but leave the
    // edit open.
    notifyMouseUp(buttons, where);
    if (buttons.isLeftButton())
        endEdit();
    return VSTGUI::kMouseEventHandled;
}

VSTGUI::CMouseEventResult CustomKnob::onMouseExited(VSTGUI::CPoint& where, const VSTGUI::CButtonState& buttons)
{
    PanelDispatchScope scope;
    wheel.end();
    return Widget::onMouseExited(where, buttons);
}

bool CustomKnob::onWheel(const VSTGUI::CPoint&, const VSTGUI::CMouseWheelAxis& axis, const float& distance,
                         const VSTGUI::CButtonState& buttons)
{
    // Sideways scrolling is refused, and so is a notch during a drag or other edit that the wheel
    // did not open.
    if (axis != VSTGUI::kMouseWheelAxisY || isEditing() != wheel.isOpen())
        return false;
    PanelDispatchScope scope;
    wheel.notch(*this, pluginUI != nullptr ? pluginUI->getMainTimer() : nullptr);
    // The value may have been set elsewhere since the last report. If 0.5 was reported and the
    // knob now stands at 0.4, a notch up to 0.5 would otherwise look like old news and be dropped.
    lastReported = getValue();
    changeValue(WheelGesture::step(getValue(), getMin(), getMax(), distance, buttons));
    return true;
}

bool CustomKnob::removed(VSTGUI::CView* parent)
{
    // Closes the wheel's edit while the knob still has its parent; the base class detaches it
    // next.
    wheel.end();
    return CustomPanelItemControl::removed(parent);
}

} // namespace Vudarar
