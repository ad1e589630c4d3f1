#pragma once
// The panel's two bitmap buttons: "Button" steps to its next frame on every left
// press (a toggle with two frames, a switch with more), "KickButton" shows frame 1
// only while the left button alone holds it. Both tell the item's mouse
// notifications first. Created by panel scripts; UI thread only.

#include "ui/panel/GenericCustomButton.h"
#include "ui/widgets/BitmapButton.h"
#include "ui/widgets/BitmapKickButton.h"

#include <cstdint>
#include <string>

namespace Vudarar {

class CustomButton : public GenericCustomButton<BitmapButton<&CustomClassName>> {
public:
    static constexpr const char* kScriptName = "Button";

    CustomButton(const std::string& className, std::int32_t tag);

    VSTGUI::CMouseEventResult onMouseDown(VSTGUI::CPoint& where, const VSTGUI::CButtonState& buttons) override;
    VSTGUI::CMouseEventResult onMouseMoved(VSTGUI::CPoint& where, const VSTGUI::CButtonState& buttons) override;
    VSTGUI::CMouseEventResult onMouseUp(VSTGUI::CPoint& where, const VSTGUI::CButtonState& buttons) override;
};

class CustomKickButton : public GenericCustomButton<BitmapKickButton<&CustomClassName>> {
public:
    static constexpr const char* kScriptName = "KickButton";

    CustomKickButton(const std::string& className, std::int32_t tag);

    VSTGUI::CMouseEventResult onMouseDown(VSTGUI::CPoint& where, const VSTGUI::CButtonState& buttons) override;
    VSTGUI::CMouseEventResult onMouseMoved(VSTGUI::CPoint& where, const VSTGUI::CButtonState& buttons) override;
    VSTGUI::CMouseEventResult onMouseUp(VSTGUI::CPoint& where, const VSTGUI::CButtonState& buttons) override;
};

} // namespace Vudarar
