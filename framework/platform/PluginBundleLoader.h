#pragma once
// Loading of VST 2 plug-in bundles from disk, behind a platform service. macOS
// installs a bundle loader; Linux has none, so no bundle ever loads there.
// Used on the message thread only.

#include "framework/platform/Vst2Interface.h"

#include <memory>
#include <string>
#include <vector>

namespace Vudarar {

// A loaded bundle. Destroying it unloads the executable and releases the bundle.
class PluginBundle {
public:
    using MainFunction = AEffect* (*)(audioMasterCallback);

    virtual ~PluginBundle() = default;

    // The plug-in's main function ("main_macho", else "VSTPluginMain"); null when it has none.
    virtual MainFunction findMainFunction() = 0;
    // The bundle's own display name; empty when it declares none.
    virtual std::string displayName() = 0;
    // Opens the bundle's resource map; 0 when it has none.
    virtual int openResourceMap() = 0;
    virtual void closeResourceMap(int resourceMap) = 0;
};

class PluginBundleLoader {
public:
    virtual ~PluginBundleLoader() = default;

    // Loads the bundle at `path`; null when it is not a loadable plug-in bundle.
    virtual std::unique_ptr<PluginBundle> load(const std::string& path) = 0;
    // The platform's file-system record of a folder, handed to plug-ins that ask
    // for their directory; empty when there is none.
    virtual std::vector<char> folderRecord(const std::string& folder) = 0;
    // The process-wide current resource map, and switching it.
    virtual int currentResourceMap() = 0;
    virtual void useResourceMap(int resourceMap) = 0;

    // The installed loader; null where plug-in bundles are not supported.
    static std::shared_ptr<PluginBundleLoader> get();
    static void install(std::shared_ptr<PluginBundleLoader> loader); // null: no loader
};

} // namespace Vudarar
