/*
 * Routes mouse events for both bitmap buttons through the panel's script notifications and then
 * the underlying widget. The three handlers of each class share one order: open a dispatch scope,
 * notify, then return what the widget answers.
 */
#include "ui/panel/CustomButton.h"

#include "ui/panel/PanelDispatchScope.h"

namespace Vudarar {

// Explicit instantiation emits the template's members here for the two widget types that the
// classes below derive from.
template class GenericCustomButton<BitmapButton<&CustomClassName>>;
template class GenericCustomButton<BitmapKickButton<&CustomClassName>>;

CustomButton::CustomButton(const std::string& className, std::int32_t tag)
    : GenericCustomButton(className, tag, nullptr, 0)
{
}

VSTGUI::CMouseEventResult CustomButton::onMouseDown(VSTGUI::CPoint& where, const VSTGUI::CButtonState& buttons)
{
    // Declared first so that the scope stays open until the widget has finished handling the
    // event.
    PanelDispatchScope scope;
    notifyMouseDown(buttons, where);
    // The widget acts on the press whatever the notification did, and its result alone reaches the
    // caller.
    return Widget::onMouseDown(where, buttons);
}

VSTGUI::CMouseEventResult CustomButton::onMouseMoved(VSTGUI::CPoint& where, const VSTGUI::CButtonState& buttons)
{
    PanelDispatchScope scope;
    notifyMouseMoved(buttons, where);
    return Widget::onMouseMoved(where, buttons);
}

VSTGUI::CMouseEventResult CustomButton::onMouseUp(VSTGUI::CPoint& where, const VSTGUI::CButtonState& buttons)
{
    PanelDispatchScope scope;
    notifyMouseUp(buttons, where);
    return Widget::onMouseUp(where, buttons);
}

CustomKickButton::CustomKickButton(const std::string& className, std::int32_t tag)
    : GenericCustomButton(className, tag, nullptr, 0)
{
}

VSTGUI::CMouseEventResult CustomKickButton::onMouseDown(VSTGUI::CPoint& where, const VSTGUI::CButtonState& buttons)
{
    // The notification comes before the widget's own handling, so it runs before this press can
    // change the frame.
    PanelDispatchScope scope;
    notifyMouseDown(buttons, where);
    return Widget::onMouseDown(where, buttons);
}

VSTGUI::CMouseEventResult CustomKickButton::onMouseMoved(VSTGUI::CPoint& where, const VSTGUI::CButtonState& buttons)
{
    PanelDispatchScope scope;
    notifyMouseMoved(buttons, where);
    return Widget::onMouseMoved(where, buttons);
}

VSTGUI::CMouseEventResult CustomKickButton::onMouseUp(VSTGUI::CPoint& where, const VSTGUI::CButtonState& buttons)
{
    PanelDispatchScope scope;
    notifyMouseUp(buttons, where);
    return Widget::onMouseUp(where, buttons);
}

} // namespace Vudarar
