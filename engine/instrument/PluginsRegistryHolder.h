#pragma once
// Holds the uid registry of an instrument: every module and the instrument itself under
// a unique uid. A holder built with a renamer makes taken uids unique. UI thread only.

#include "framework/plugin/InternalPlugin.h"
#include "framework/events/Registry.h"

#include <string>

class PluginsRegistryHolder {
public:
    using UidRegistry = Vudarar::Registry<Vudarar::InternalPlugin*, std::string>;

    explicit PluginsRegistryHolder(UidRegistry::Renamer renamer = UidRegistry::Renamer()) : registry(std::move(renamer))
    {
    }
    virtual ~PluginsRegistryHolder() = default;
    PluginsRegistryHolder(const PluginsRegistryHolder&) = delete;
    PluginsRegistryHolder& operator=(const PluginsRegistryHolder&) = delete;

    UidRegistry registry;
};
