/*
 * Extends the text box with a list of entries, each a text with a float value, and tracks which
 * one is current. Entries come from the description during init or from scripts through the
 * binding functions. A value from outside goes through nearestEntry to pick the text to show,
 * while a menu choice takes its value from the chosen entry and then tells the listener and the
 * script. The binding functions work on the same fields that onMouseDown reads at the next press.
 */
#include "ui/panel/text/CustomDropDownMenu.h"

#include "framework/script/ScriptBinding.h"
#include "ui/toolkit/views/CBaseObjectHold.h"
#include "ui/toolkit/frame/CFrame.h"
#include "ui/widgets/lists/Menu.h"

#include <limits>

namespace Vudarar {

namespace {

void scriptAddEntry(CustomDropDownMenu* self, std::string text, float value) { self->entries.addEntry(text, value); }
std::string scriptGetEntry(CustomDropDownMenu* self, std::int32_t index) { return self->getEntry(index); }
void scriptClearEntries(CustomDropDownMenu* self) { self->entries.clear(); }
std::string scriptGetPrefix(CustomDropDownMenu* self) { return self->prefix; }
void scriptSetPrefix(CustomDropDownMenu* self, std::string text) { self->setPrefix(text); }
float scriptGetCurrentValue(CustomDropDownMenu* self) { return self->getCurrentValue(); }
std::int32_t scriptGetNumEntries(CustomDropDownMenu* self)
{
    return static_cast<std::int32_t>(self->entries.getEntryCount());
}
std::int32_t scriptGetCurrent(CustomDropDownMenu* self) { return self->current; }
void scriptSetCurrent(CustomDropDownMenu* self, std::int32_t index) { self->setCurrent(index); }
std::int32_t scriptGetMenuButton(CustomDropDownMenu* self) { return self->menuButton; }
// The number is a bit mask that onMouseDown tests against the pressed buttons: kEveryButton (-1)
// has all bits set and matches any button, 0 matches none.
void scriptSetMenuButton(CustomDropDownMenu* self, std::int32_t buttons) { self->menuButton = buttons; }
std::int32_t scriptGetEditButton(CustomDropDownMenu* self) { return self->editButton; }
void scriptSetEditButton(CustomDropDownMenu* self, std::int32_t buttons) { self->editButton = buttons; }
std::int32_t scriptGetItemsPerColumn(CustomDropDownMenu* self) { return self->numItemsPerColumn; }
void scriptSetItemsPerColumn(CustomDropDownMenu* self, std::int32_t count) { self->numItemsPerColumn = count; }
std::string scriptGetSeparators(CustomDropDownMenu* self) { return self->separators; }
// The entry tree was constructed with the address of this string, so the member is changed in
// place.
void scriptSetSeparators(CustomDropDownMenu* self, std::string text) { self->separators = std::move(text); }

} // namespace

CustomDropDownMenu::CustomDropDownMenu(const std::string& className, std::int32_t tag)
    : CustomEditableVectorBox(className, tag)
{
    editOnMouseDown = true;
}

VSTGUI::CView* CustomDropDownMenu::init(const picojson::value& params, const std::string& basePath,
                                        const std::string& className, CustomPluginUI* ui)
{
    addDescribedEntries(params);
    return CustomEditableVectorBox::init(params, basePath, className, ui);
}

void CustomDropDownMenu::addDescribedEntries(const picojson::value& params)
{
    if (! params.is<picojson::object>())
        return;
    const picojson::object& description = params.get<picojson::object>();
    const auto labels = description.find(kLabelsKey);
    const auto values = description.find(kValuesKey);
    // Both keys must be present, even though the values may be of the wrong type; otherwise no
    // entry is added.
    if (labels == description.end() || values == description.end() || ! labels->second.is<picojson::array>())
        return;
    const picojson::array& texts = labels->second.get<picojson::array>();
    // Values that are not a list give every entry 0; a label that is no text skips
    // its pair, and the others keep their pairing by position.
    const picojson::array* numbers
        = values->second.is<picojson::array>() ? &values->second.get<picojson::array>() : nullptr;
    for (std::size_t i = 0; i < texts.size(); ++i) {
        if (! texts[i].is<std::string>())
            continue;
        float value = 0.0f;
        // Labels ["A", 3, "C"] with values [0, 0.5, 1] give A=0 and C=1. A list shorter than the
        // labels leaves the remaining entries at 0.
        if (numbers != nullptr && i < numbers->size() && (*numbers)[i].is<double>())
            value = static_cast<float>((*numbers)[i].get<double>());
        entries.addEntry(texts[i].get<std::string>(), value);
    }
}

bool CustomDropDownMenu::isEntry(std::int32_t index) const
{
    return index >= 0 && static_cast<std::size_t>(index) < entries.getEntryCount();
}

std::int32_t CustomDropDownMenu::nearestEntry(float value)
{
    std::int32_t nearest = kNoEntry;
    float best = std::numeric_limits<float>::infinity();
    const auto count = static_cast<std::int32_t>(entries.getEntryCount());
    for (std::int32_t i = 0; i < count; ++i) {
        const float difference = entries.getValue(static_cast<std::size_t>(i)) - value;
        const float squared = difference * difference;
        // The strict comparison keeps the lower index on a tie: for entries 0, 0.5 and 1 and a
        // value of 0.25, the first two both score 0.0625 and index 0 wins. The kNoEntry test
        // accepts the first entry even when its score is NaN or infinite, so a non-empty list
        // yields a valid index.
        if (nearest == kNoEntry || squared < best) {
            nearest = i;
            best = squared;
        }
    }
    return nearest;
}

void CustomDropDownMenu::setValue(float newValue)
{
    // The value is passed on as it came, not snapped to the entry's: 0.3 with entries 0 and 1
    // shows entry 0 but is still handed over as 0.3.
    AbstractVectorBox::setValue(newValue);
    const std::int32_t nearest = nearestEntry(newValue);
    // With no entries, the current index and the text stay as they were.
    if (nearest == kNoEntry)
        return;
    current = nearest;
    setText(entries.getEntry(static_cast<std::size_t>(nearest)));
}

std::string CustomDropDownMenu::getEntry(std::int32_t index) const
{
    return isEntry(index) ? entries.getEntry(static_cast<std::size_t>(index)) : std::string();
}

float CustomDropDownMenu::getCurrentValue()
{
    // The index can be out of range, because setCurrent stores it unchecked and scripts can clear
    // the entries without resetting it.
    if (! isEntry(current) || ! entries.hasValue(static_cast<std::size_t>(current)))
        return 0.0f;
    return entries.getValue(static_cast<std::size_t>(current));
}

void CustomDropDownMenu::setCurrent(std::int32_t index)
{
    // Changes only the index and the text: the control value stays, and neither the listener nor
    // the script is told.
    current = index;
    if (isEntry(index))
        setText(entries.getEntryWithoutFlags(static_cast<std::size_t>(index)));
}

void CustomDropDownMenu::setPrefix(const std::string& text)
{
    // The prefix is put in front by transformDisplayText and is never part of the stored text, so
    // a redraw is enough.
    prefix = text;
    invalid();
}

// The menu mask is tested before the edit mask, so a button in both opens the menu. With the
// default masks, any pressed button does so and editing is never reached.
VSTGUI::CMouseEventResult CustomDropDownMenu::onMouseDown(VSTGUI::CPoint& where, const VSTGUI::CButtonState& buttons)
{
    PanelDispatchScope scope;
    // The menu is modal: whatever the scripts or the presenter do meanwhile, the box stays whole.
    VSTGUI::CBaseObjectHold self(this);
    const std::int32_t pressed = buttons.getButtonState();
    if ((pressed & menuButton) != 0) {
        notifyScript(kWhenShowing);
        VSTGUI::CFrame* frame = getFrame();
        // Tested after the "whenShowing" callback, since the script may have removed the box from
        // its frame or begun destroying it.
        if (frame == nullptr || isDestroying())
            return VSTGUI::kMouseEventHandled;
        // A copy is converted, so the caller's point keeps its local coordinates.
        VSTGUI::CPoint point = where;
        localToFrame(point);
        std::int32_t chosen = kNoEntry;
        {
            // The inner block destroys the menu before any callback below runs.
            Menu menu;
            menu.itemsPerColumn = numItemsPerColumn;
            chosen = menu.popup(frame, buttons, point, entries, current);
        }
        // The index is checked against the entries again, because they may have changed while the
        // menu was open.
        if (chosen < 0 || ! isEntry(chosen) || pluginUI == nullptr)
            return VSTGUI::kMouseEventHandled;
        // Picking the current entry again changes no value, so the script gets "onMenuClosed" and
        // the listener hears nothing.
        if (chosen == current) {
            notifyScript(kOnMenuClosed);
            return VSTGUI::kMouseEventHandled;
        }
        current = chosen;
        setText(entries.getEntry(static_cast<std::size_t>(chosen)));
        const float chosenValue = entries.getValue(static_cast<std::size_t>(chosen));
        // The base setter is called directly because this class's setValue would search for the
        // nearest entry again. With values 0, 0.5 and 0.5, choosing index 2 would fall back to
        // index 1.
        AbstractVectorBox::setValue(chosenValue);
        if (VSTGUI::CControlListener* listener = getListener())
            listener->valueChanged(this);
        if (wantChangesNotifications)
            notifyScript(kWhenChanged, chosenValue);
        return VSTGUI::kMouseDownEventHandledButDontNeedMovedOrUpEvents;
    }
    if ((pressed & editButton) != 0) {
        notifyMouseDown(buttons, where);
        // The script has just been told of the press and may have detached the view.
        if (getView() != nullptr)
            editText();
        return VSTGUI::kMouseEventHandled;
    }
    notifyScript(kOnMenuClosed);
    return VSTGUI::kMouseEventHandled;
}

void CustomDropDownMenu::registerScriptClass(duk_context* ctx)
{
    using DropDown = CustomDropDownMenu;
    Script::registerConstructor<DropDown, std::string, std::int32_t>(ctx, "DropDown");
    Script::setBaseClass<DropDown, CustomEditableVectorBox>(ctx);
    Script::registerMethod<DropDown>(ctx, "addEntry", &scriptAddEntry);
    Script::registerMethod<DropDown>(ctx, "getEntry", &scriptGetEntry);
    Script::registerMethod<DropDown>(ctx, "clearEntries", &scriptClearEntries);
    Script::registerProperty<DropDown>(ctx, "prefix", &scriptGetPrefix, &scriptSetPrefix);
    // Registered with a getter only, like "numEntries" below, as both are derived from the
    // entries.
    Script::registerProperty<DropDown>(ctx, "currentValue", &scriptGetCurrentValue);
    Script::registerProperty<DropDown>(ctx, "numEntries", &scriptGetNumEntries);
    Script::registerProperty<DropDown>(ctx, "current", &scriptGetCurrent, &scriptSetCurrent);
    Script::registerProperty<DropDown>(ctx, "menuButton", &scriptGetMenuButton, &scriptSetMenuButton);
    Script::registerProperty<DropDown>(ctx, "numItemsPerColumn", &scriptGetItemsPerColumn, &scriptSetItemsPerColumn);
    Script::registerProperty<DropDown>(ctx, "editButton", &scriptGetEditButton, &scriptSetEditButton);
    Script::registerProperty<DropDown>(ctx, "separators", &scriptGetSeparators, &scriptSetSeparators);
}

} // namespace Vudarar
