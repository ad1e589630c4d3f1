#pragma once
// The one-time registration of every built-in module kind into the factory of its
// family, and the panel-version table derived from the registered records. Held
// by Executionner<PluginFactory>; UI thread.

#include "engine/model/VorPluginInfo.h"

#include <picojson.h>

#include <string>
#include <vector>

class IVorInstrument;
class VorPlugin;

namespace Vor {

class PluginFactory {
public:
    // Registers the built-in kinds (once per set of singletons).
    PluginFactory();

    // Registers, in the order of the built-in table, every built-in kind whose class
    // exists, into the factory of its family. A tag already registered keeps its entry.
    static void registerPluginCreators();
    // Kinds of libraries above the model join the built-in creators here, at static
    // initialisation; registration takes them in the table's order like the others.
    static void addBuiltInCreator(const char* tag, VorPlugin* (*create)(IVorInstrument*, const std::string&));

    // Registered tag to panel version, over the five families (oscillators,
    // effects, modulators, MIDI players, utilities); version 0 only when asked.
    static picojson::value getPanelVersions(bool includeUnversioned);
    // True when every member names a registered tag whose version is at least the
    // member's; an empty object answers true, anything but an object false.
    static bool arePanelVersionsSupported(const picojson::value& required);
    // Every registered tag of the five families, family by family, each in key order.
    static std::vector<std::string> getRegisteredTags();
    // The registered record of `tag` in the factory of `kind`, or null.
    static const VorPluginInfo* findRegisteredInfo(VorPluginKind kind, const std::string& tag);
};

} // namespace Vor
