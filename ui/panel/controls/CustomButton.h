#pragma once
// The panel's two bitmap buttons: "Button" steps to its next frame on every left
// press (a toggle with two frames, a switch with more), "KickButton" shows frame 1
// only while the left button alone holds it. Both tell the item's mouse
// notifications first. Created by panel scripts; UI thread only.

#include "ui/panel/controls/GenericCustomButton.h"
#include "ui/panel/items/PanelDispatchScope.h"
#include "ui/widgets/controls/BitmapButton.h"
#include "ui/widgets/controls/BitmapKickButton.h"

#include <cstdint>
#include <string>

namespace Vudarar {

// A panel button over widget T that tells the item's mouse notifications before
// the widget handles the event.
template <class T>
class NotifyingCustomButton : public GenericCustomButton<T> {
public:
    using Widget = T;

    using GenericCustomButton<T>::GenericCustomButton;

    VSTGUI::CMouseEventResult onMouseDown(VSTGUI::CPoint& where, const VSTGUI::CButtonState& buttons) override
    {
        PanelDispatchScope scope;
        this->notifyMouseDown(buttons, where);
        return Widget::onMouseDown(where, buttons);
    }

    VSTGUI::CMouseEventResult onMouseMoved(VSTGUI::CPoint& where, const VSTGUI::CButtonState& buttons) override
    {
        PanelDispatchScope scope;
        this->notifyMouseMoved(buttons, where);
        return Widget::onMouseMoved(where, buttons);
    }

    VSTGUI::CMouseEventResult onMouseUp(VSTGUI::CPoint& where, const VSTGUI::CButtonState& buttons) override
    {
        PanelDispatchScope scope;
        this->notifyMouseUp(buttons, where);
        return Widget::onMouseUp(where, buttons);
    }
};

class CustomButton : public NotifyingCustomButton<BitmapButton<&CustomClassName>> {
public:
    static constexpr const char* kScriptName = "Button";

    CustomButton(const std::string& className, std::int32_t tag);

};

class CustomKickButton : public NotifyingCustomButton<BitmapKickButton<&CustomClassName>> {
public:
    static constexpr const char* kScriptName = "KickButton";

    CustomKickButton(const std::string& className, std::int32_t tag);

};

} // namespace Vudarar
