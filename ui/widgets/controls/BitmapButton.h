#pragma once
// A bitmap button of a fixed skin class that steps to its next frame on every
// left click (a toggle with two frames, a switch with more), inside one edit
// gesture. Derived buttons change what a new frame means through setState.
// UI thread only.

#include "ui/toolkit/views/CButtonState.h"
#include "ui/widgets/controls/BitmapBox.h"

#include <cstdint>
#include <string>

namespace Vudarar {

template <const std::string* Name>
class BitmapButton : public BitmapBox<Name> {
public:
    using Box = BitmapBox<Name>;

    // The frame count comes from the class's "numFrames".
    static constexpr std::int32_t kDefaultNumFrames = 1;

    BitmapButton(VSTGUI::CControlListener* listener, std::int32_t tag)
        : Box(Box::Skin::getIntProperty("numFrames", kDefaultNumFrames), listener, tag)
    {
    }

    bool isTypeOf(VSTGUI::IdStringPtr className) const override
    {
        return VSTGUI::CBaseObject::sameName(className, "BitmapButton") || Box::isTypeOf(className);
    }

    // A left press: next frame (wrapping to 0) through setState, the listener told when
    // the shown frame changed, all within one gesture; the press wants no moves or release.
    VSTGUI::CMouseEventResult onMouseDown(VSTGUI::CPoint&, const VSTGUI::CButtonState& buttons) override
    {
        if (! buttons.isLeftButton())
            return VSTGUI::kMouseEventNotHandled;
        this->beginEdit();
        const std::int32_t before = this->getFrame();
        std::int32_t next = before + 1;
        if (next >= this->getFrameCount())
            next = 0;
        setState(next);
        if (this->getFrame() != before && this->getListener() != nullptr)
            this->valueChanged();
        if (this->isEditing())
            this->endEdit();
        return VSTGUI::kMouseDownEventHandledButDontNeedMovedOrUpEvents;
    }

    // Puts the button on `frame`; the plain button shows it.
    virtual void setState(std::int32_t frame) { this->setFrame(frame); }
};

} // namespace Vudarar
