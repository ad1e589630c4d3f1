#pragma once
// What a state or preset load had to leave out: stored modules that could not be restored
// (an unknown kind, unreadable state, an entry without a kind, a list under a key no loader
// reads) and groups restored only in part. Filled by racks and loaders, shown once by the
// instrument as one alert. UI thread.

#include <picojson.h>

#include <initializer_list>
#include <string>
#include <vector>

class IVorInstrument;

struct SkippedModule {
    std::string path;
    std::string uid;
    std::string reason;
};

using SkippedModules = std::vector<SkippedModule>;

namespace SkippedModuleText {

constexpr const char* kAlertTitle = "Preset restored in part";
constexpr const char* kAlertPrefix = "Some stored modules could not be restored: ";
constexpr const char* kUnknownKind = "no module of this kind";
constexpr const char* kUnreadableState = "its stored state could not be read";
constexpr const char* kNoKind = "the entry names no module kind";
constexpr const char* kNotAnEntry = "the entry is not a module";
constexpr const char* kUnreadKeyPrefix = "stored under the unknown key \"";
constexpr const char* kMissingListPrefix = "restored in part, without a readable \"";
constexpr const char* kMissingListSuffix = "\" list";
constexpr const char* kQuoteEnd = "\"";

// One line naming every skipped module: "path" (uid "uid"): reason; ...
std::string describe(const SkippedModules& skipped);

// The entries of every array member of `members` whose key is not in `readKeys` and that
// holds stored modules (objects with a "path"), each as skipped under that unknown key.
void collectUnreadLists(const picojson::object& members, std::initializer_list<const char*> readKeys,
                        SkippedModules& out);

// Hands `skipped` to the instrument (which shows them once the outermost load ends); nothing
// for an empty list or without an instrument.
void report(IVorInstrument* instrument, SkippedModules skipped);

} // namespace SkippedModuleText
