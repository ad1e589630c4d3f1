/*
 * Opens the settings panel on release and resends the host's configuration from the menu. Both
 * paths fetch the configuration anew, with an empty object in its place when the host gives none.
 * A panel the frame has attached releases itself on removal.
 */
#include "ui/settings/IoPopupButton.h"

#include "ui/settings/IoConfigPanel.h"
#include "ui/settings/IoHostExchange.h"
#include "ui/toolkit/frame/CFrame.h"

#include <optional>
#include <utility>

namespace Vor {

IoPopupButton::IoPopupButton(Vudarar::VstPlugin* engine) : Base(nullptr, kNoTag), engine(engine) {}

void IoPopupButton::setState(std::int32_t state)
{
    Base::setState(state);
    if (state == kReleased)
        openPanel();
}

void IoPopupButton::openPanel()
{
    const picojson::value configuration = getConfiguration();
    auto* panel = new IoConfigPanel(engine, configuration);
    VSTGUI::CFrame* frame = VSTGUI::CView::getFrame();
    // A panel that was not attached gets no removed() call to release it, so its reference is
    // dropped here.
    if (frame == nullptr || !frame->setModalView(panel)) {
        if (!panel->isAttached())
            panel->forget();
    }
}

bool IoPopupButton::acceptsMenuClick(const VSTGUI::CButtonState& buttons)
{
    // A left click fails this test and goes on to the button's own mouse handling.
    return buttons.getButtonState() == VSTGUI::kRButton;
}

void IoPopupButton::fillMenu(Tree& tree) { tree.addEntry(kResetEntry, kResetData); }

void IoPopupButton::onChoice(const int&, const std::string&)
{
    IoHostExchange::sendConfiguration(engine, getConfiguration());
}

picojson::value IoPopupButton::getConfiguration()
{
    std::optional<picojson::value> answer = IoHostExchange::getConfiguration(engine);
    return answer ? std::move(*answer) : picojson::value(picojson::object {});
}

} // namespace Vor
