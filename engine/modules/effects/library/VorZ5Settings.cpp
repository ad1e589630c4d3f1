/*
 * Keeps the two transport flags in one table that drives writing, reading and resetting, so a flag
 * added there takes part in all three.
 */
#include "engine/modules/effects/library/VorZ5Settings.h"

#include "framework/state/SettingsTable.h"

namespace {

using Z5SettingsTable = Vudarar::SettingsTable<VorZ5Settings>;

const Z5SettingsTable& z5SettingsTable()
{
    // Built on the first call and shared by all instances.
    static const Z5SettingsTable table = {
        Z5SettingsTable::flag(VorZ5Settings::kClearOnStopKey, &VorZ5Settings::clearOnTransportStop, false),
        Z5SettingsTable::flag(VorZ5Settings::kClearOnStartKey, &VorZ5Settings::clearOnTransportStart, false),
    };
    return table;
}

} // namespace

void VorZ5Settings::getState(picojson::value& object) { z5SettingsTable().write(*this, object); }

bool VorZ5Settings::setState(const picojson::value& value)
{
    // Without this, a key absent from the value would keep its previous flag.
    resetToDefaults();
    z5SettingsTable().read(*this, value);
    return true;
}

void VorZ5Settings::resetToDefaults() { z5SettingsTable().reset(*this); }
