#include "engine/model/registry/SkippedModules.h"

#include "engine/model/IVorInstrument.h"

#include <algorithm>
#include <cstring>
#include <utility>

namespace SkippedModuleText {

namespace {

constexpr const char* kPathKey = "path";
constexpr const char* kUidKey = "uid";

bool holdsStoredModules(const picojson::value& list)
{
    if (!list.is<picojson::array>())
        return false;
    const picojson::array& entries = list.get<picojson::array>();
    return std::any_of(entries.begin(), entries.end(), [](const picojson::value& entry) {
        return entry.is<picojson::object>() && entry.contains(kPathKey) && entry.get(kPathKey).is<std::string>();
    });
}

std::string textMember(const picojson::value& entry, const char* key)
{
    return entry.is<picojson::object>() && entry.contains(key) && entry.get(key).is<std::string>()
        ? entry.get(key).get<std::string>()
        : std::string();
}

} // namespace

std::string describe(const SkippedModules& skipped)
{
    std::string text = kAlertPrefix;
    for (std::size_t i = 0; i < skipped.size(); ++i) {
        const SkippedModule& module = skipped[i];
        if (i > 0)
            text += "; ";
        text += "\"" + module.path + "\" (uid \"" + module.uid + "\"): " + module.reason;
    }
    return text;
}

void collectUnreadLists(const picojson::object& members, std::initializer_list<const char*> readKeys,
                        SkippedModules& out)
{
    for (const auto& [key, value] : members) {
        const bool read = std::any_of(readKeys.begin(), readKeys.end(),
                                      [&key](const char* known) { return key == known; });
        if (read || !holdsStoredModules(value))
            continue;
        for (const picojson::value& entry : value.get<picojson::array>()) {
            if (entry.is<picojson::object>())
                out.push_back({ textMember(entry, kPathKey), textMember(entry, kUidKey),
                                kUnreadKeyPrefix + key + kQuoteEnd });
        }
    }
}

void report(IVorInstrument* instrument, SkippedModules skipped)
{
    if (instrument != nullptr && !skipped.empty())
        instrument->reportSkippedModules(skipped);
}

} // namespace SkippedModuleText
