#pragma once
// The two-frame kick button of a modal panel whose release pops the frame's modal
// view. The frame holds the button while it dispatches the release, so a panel that
// frees itself when removed does not free the button under its handler. UI thread only.

#include "ui/toolkit/frame/CFrame.h"
#include "ui/widgets/controls/BitmapKickButton.h"

#include <cstdint>
#include <string>

namespace Vudarar {

template <const std::string* Name>
class CloseModalPanelButton : public BitmapKickButton<Name> {
public:
    static constexpr std::int32_t kNoTag = -1;

    CloseModalPanelButton() : BitmapKickButton<Name>(nullptr, kNoTag) {}

    void setState(std::int32_t state) override
    {
        BitmapKickButton<Name>::setState(state);
        if (state != BitmapKickButton<Name>::kReleased)
            return;
        if (VSTGUI::CFrame* frame = VSTGUI::CView::getFrame(); frame != nullptr)
            frame->setModalView(nullptr);
    }
};

} // namespace Vudarar
