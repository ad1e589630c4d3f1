#pragma once
// A momentary bitmap button of a fixed skin class: state 1 while the left button
// alone holds it down, 0 at the release, press and release in one edit gesture,
// the listener told at both. Derived buttons change what a state means through
// setState. UI thread only.

#include "ui/toolkit/views/CButtonState.h"
#include "ui/widgets/controls/BitmapBox.h"

#include <cstdint>
#include <string>

namespace Vudarar {

template <const std::string* Name>
class BitmapKickButton : public BitmapBox<Name> {
public:
    using Box = BitmapBox<Name>;

    static constexpr std::int32_t kNumFrames = 2;
    static constexpr std::int32_t kReleased = 0;
    static constexpr std::int32_t kPressed = 1;

    BitmapKickButton(VSTGUI::CControlListener* listener, std::int32_t tag) : Box(kNumFrames, listener, tag) {}

    bool isTypeOf(VSTGUI::IdStringPtr className) const override
    {
        return VSTGUI::CBaseObject::sameName(className, "BitmapKickButton") || Box::isTypeOf(className);
    }

    // Only the left button with no other (a double click counts as a press) opens the gesture.
    VSTGUI::CMouseEventResult onMouseDown(VSTGUI::CPoint&, const VSTGUI::CButtonState& buttons) override
    {
        if (buttons.getButtonState() != VSTGUI::kLButton)
            return VSTGUI::kMouseEventNotHandled;
        this->beginEdit();
        setState(kPressed);
        this->invalid();
        tellListener();
        return VSTGUI::kMouseEventHandled;
    }
    VSTGUI::CMouseEventResult onMouseMoved(VSTGUI::CPoint&, const VSTGUI::CButtonState&) override
    {
        return VSTGUI::kMouseEventHandled;
    }
    VSTGUI::CMouseEventResult onMouseUp(VSTGUI::CPoint&, const VSTGUI::CButtonState&) override
    {
        setState(kReleased);
        this->invalid();
        tellListener();
        if (this->isEditing())
            this->endEdit();
        return VSTGUI::kMouseEventHandled;
    }

    // Puts the button on `state` (kPressed or kReleased); the plain kick button shows that
    // frame, and without a second frame takes the state as its value.
    virtual void setState(std::int32_t state)
    {
        this->setFrame(state);
        if (this->getFrameCount() <= 1)
            this->setValue(state == kPressed ? this->getMax() : this->getMin());
    }

private:
    void tellListener()
    {
        if (this->getListener() != nullptr)
            this->valueChanged();
    }
};

} // namespace Vudarar
