#pragma once
// What a factory preset holds, read from its parsed file, against the engine parameters of
// the factory table: its modules by uid or by kind, and whether a parameter finds a module it
// drives; and the presets of a folder, parsed. Header-only; test thread.

#include <gtest/gtest.h>
#include <picojson.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <set>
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

// The kinds (the "path" of every object that has one) a preset holds.
inline void collectPresetModuleKinds(const picojson::value& value, std::set<std::string>& kinds)
{
    if (value.is<picojson::array>()) {
        for (const auto& item : value.get<picojson::array>())
            collectPresetModuleKinds(item, kinds);
    } else if (value.is<picojson::object>()) {
        if (value.get("path").is<std::string>())
            kinds.insert(value.get("path").get<std::string>());
        for (const auto& [key, member] : value.get<picojson::object>())
            collectPresetModuleKinds(member, kinds);
    }
}

// The presets (".mvcp" files) of `folder`, parsed, by name (the file's stem) in name order. A
// file that does not parse fails the test and is left out.
inline std::map<std::string, picojson::value> readPresetFiles(const std::filesystem::path& folder)
{
    std::map<std::string, picojson::value> presets;
    for (const auto& entry : std::filesystem::directory_iterator(folder)) {
        if (entry.path().extension() != ".mvcp")
            continue;
        std::ifstream file(entry.path(), std::ios::binary);
        const std::string text((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
        picojson::value preset;
        const std::string error = picojson::parse(preset, text);
        if (! error.empty()) {
            ADD_FAILURE() << entry.path() << ": " << error;
            continue;
        }
        presets[entry.path().stem().string()] = preset;
    }
    return presets;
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
