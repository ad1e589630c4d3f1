/*
 * Holds two transport flags as atomics and carries them to and from JSON; each load starts with
 * both flags off.
 */
#include "engine/modules/effects/VorZ5Settings.h"

namespace {

// The type is tested first because picojson's get throws on a mismatch by default; a missing key,
// the number 1 and the string "true" all read as false.
bool readFlag(const picojson::object& object, const char* key)
{
    const auto found = object.find(key);
    return found != object.end() && found->second.is<bool>() && found->second.get<bool>();
}

} // namespace

void VorZ5Settings::getState(picojson::value& object)
{
    // An object passed in keeps its other keys; any other value is replaced.
    if (!object.is<picojson::object>())
        object = picojson::value(picojson::object());
    auto& fields = object.get<picojson::object>();
    fields[kClearOnStopKey] = picojson::value(clearsOnTransportStop());
    fields[kClearOnStartKey] = picojson::value(clearsOnTransportStart());
}

bool VorZ5Settings::setState(const picojson::value& value)
{
    resetToDefaults();
    if (!value.is<picojson::object>())
        return true;
    const auto& fields = value.get<picojson::object>();
    clearOnTransportStop.store(readFlag(fields, kClearOnStopKey), std::memory_order_relaxed);
    clearOnTransportStart.store(readFlag(fields, kClearOnStartKey), std::memory_order_relaxed);
    return true;
}

void VorZ5Settings::resetToDefaults()
{
    clearOnTransportStop.store(false, std::memory_order_relaxed);
    clearOnTransportStart.store(false, std::memory_order_relaxed);
}
