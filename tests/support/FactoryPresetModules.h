#pragma once
// What a factory preset holds, read from its parsed file, against the engine parameters of
// the factory table: its modules by uid, and whether a parameter finds a module it drives.
// Header-only; test thread.

#include <picojson.h>

#include <map>
#include <string>

namespace Felu::Test {

// Every module in a preset (an object with a "uid" and a "path"), by uid.
inline void collectPresetModules(const picojson::value& value, std::map<std::string, picojson::value>& modules)
{
    if (value.is<picojson::array>()) {
        for (const auto& item : value.get<picojson::array>())
            collectPresetModules(item, modules);
    } else if (value.is<picojson::object>()) {
        if (value.get("uid").is<std::string>() && value.get("path").is<std::string>())
            modules[value.get("uid").get<std::string>()] = value;
        for (const auto& [key, member] : value.get<picojson::object>())
            collectPresetModules(member, modules);
    }
}

// The targets ("m") of a parameter of the table: one object or a list of them.
inline picojson::array parameterTargetsOf(const picojson::value& parameter)
{
    const picojson::value& m = parameter.get("m");
    return m.is<picojson::array>() ? m.get<picojson::array>() : picojson::array {m};
}

// Whether one of the parameter's targets finds its uid among `modules`, of the kind ("k")
// the target names, if it names one.
inline bool presetHasTargetOf(const picojson::value& parameter, const std::map<std::string, picojson::value>& modules)
{
    for (const auto& target : parameterTargetsOf(parameter)) {
        const auto found = modules.find(target.get("t").to_str());
        if (found != modules.end()
            && (! target.get("k").is<std::string>() || target.get("k").to_str() == found->second.get("path").to_str()))
            return true;
    }
    return false;
}

} // namespace Felu::Test
