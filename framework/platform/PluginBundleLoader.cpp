#include "framework/platform/PluginBundleLoader.h"

#include "framework/platform/ServiceSlot.h"

namespace Vudarar {

namespace {

ServiceSlot<PluginBundleLoader>& loaderSlot()
{
    // No bundle loader on this platform until one is installed.
    static ServiceSlot<PluginBundleLoader> slot{nullptr};
    return slot;
}

} // namespace

std::shared_ptr<PluginBundleLoader> PluginBundleLoader::get()
{
    return loaderSlot().get();
}

void PluginBundleLoader::install(std::shared_ptr<PluginBundleLoader> loader)
{
    loaderSlot().install(std::move(loader));
}

} // namespace Vudarar
