#pragma once
// The front end's settings button for a host that owns the devices: a left click
// opens a new settings panel as the frame's modal view; a right click offers
// "Reset Audio Engine", which sends the host's configuration back to it. UI thread only.

#include "ui/settings/IoSettingsClassNames.h"
#include "ui/settings/WidgetWithMenu.h"
#include "ui/widgets/controls/BitmapKickButton.h"

#include <picojson.h>

#include <cstdint>
#include <string>

namespace Vudarar { class VstPlugin; }

namespace Vor {

class IoPopupButton
    : public Vudarar::WidgetWithMenu<Vudarar::BitmapKickButton<&ioPopupButtonClassName>, int> {
public:
    using Base = Vudarar::WidgetWithMenu<Vudarar::BitmapKickButton<&ioPopupButtonClassName>, int>;
    using Tree = Vudarar::TreeStructureWithData<int>;

    static constexpr std::int32_t kNoTag = -1;
    static constexpr const char* kResetEntry = "Reset Audio Engine";
    static constexpr int kResetData = 0;

    explicit IoPopupButton(Vudarar::VstPlugin* engine);

    // The release (kReleased) opens a panel; the press only shows its frame.
    void setState(std::int32_t state) override;

    // The right button alone, whatever the modifiers.
    bool acceptsMenuClick(const VSTGUI::CButtonState& buttons) override;
    void fillMenu(Tree& tree) override;
    // "Reset Audio Engine": the host's configuration (or {}) sent back to it.
    void onChoice(const int& data, const std::string& label) override;

    // The host's configuration, or an empty object when it serves none.
    picojson::value getConfiguration();

private:
    void openPanel();

    Vudarar::VstPlugin* engine;
};

} // namespace Vor
