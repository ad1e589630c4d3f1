#pragma once
// A run of mouse-wheel notches on a value control, held as one edit gesture: the
// first notch begins it, every notch moves the end a fixed time further, and it
// ends then or earlier when the owner ends it (pointer left, press, removal).
// Owned by the knob and fader items; UI thread only.

#include "framework/threading/MainTimer.h"
#include "ui/toolkit/views/CButtonState.h"

namespace VSTGUI { class CControl; }

namespace Vudarar {

class WheelGesture {
public:
    // The gesture ends this long after its last notch (on the panel's main timer).
    static constexpr unsigned kEndDelayMs = 300;
    // Share of the control's range one notch moves, and with Shift held.
    static constexpr float kNotchFraction = 0.01f;
    static constexpr float kFineNotchFraction = 0.001f;

    WheelGesture() = default;
    ~WheelGesture();
    WheelGesture(const WheelGesture&) = delete;
    WheelGesture& operator=(const WheelGesture&) = delete;

    // The value `notches` (signed, up is positive) move `current` to inside
    // [minimum, maximum]; a current value outside the range starts from its nearer end.
    static float step(float current, float minimum, float maximum, float notches, const VSTGUI::CButtonState& buttons);

    // Begins the gesture on `control` unless it is open, and (re)arms its end on
    // `timer`; without a timer the gesture stays open until end().
    void notch(VSTGUI::CControl& control, MainTimer* timer);
    // Ends an open gesture through the control's endEdit; nothing when none is open.
    void end();
    bool isOpen() const { return control != nullptr; }

private:
    VSTGUI::CControl* control = nullptr;
    MainTimer::CallID endCall;
};

} // namespace Vudarar
