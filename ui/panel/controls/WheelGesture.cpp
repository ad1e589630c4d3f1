/*
 * Turns wheel notches into value steps and holds one beginEdit/endEdit pair around a run of them,
 * which a re-armed timer call or the owner closes through end.
 */
#include "ui/panel/controls/WheelGesture.h"

#include "ui/panel/items/PanelDispatchScope.h"
#include "ui/toolkit/views/CControl.h"

#include <algorithm>
#include <cmath>

namespace Vudarar {

WheelGesture::~WheelGesture() { endCall.cancel(); }

float WheelGesture::step(float current, float minimum, float maximum, float notches,
                         const VSTGUI::CButtonState& buttons)
{
    if (! (maximum >= minimum) || ! std::isfinite(notches))
        return current;
    const float start = std::isfinite(current) ? std::clamp(current, minimum, maximum) : minimum;
    const float fraction = (buttons & VSTGUI::kShift) != 0 ? kFineNotchFraction : kNotchFraction;
    // In a range of 0 to 200 one notch adds 2, or 0.2 with Shift.
    return std::clamp(start + notches * fraction * (maximum - minimum), minimum, maximum);
}

void WheelGesture::notch(VSTGUI::CControl& target, MainTimer* timer)
{
    if (control != &target) {
        end();
        control = &target;
        control->beginEdit();
    }
    if (timer == nullptr) {
        endCall.cancel();
        return;
    }
    endCall = timer->scheduleCall(
        [this](void*&) {
            PanelDispatchScope scope;
            end();
            return false;
        },
        kEndDelayMs);
}

void WheelGesture::end()
{
    endCall.cancel();
    VSTGUI::CControl* open = control;
    // Cleared before endEdit runs, so a call back into end or notch finds no gesture open.
    control = nullptr;
    if (open != nullptr && open->isEditing())
        open->endEdit();
}

} // namespace Vudarar
