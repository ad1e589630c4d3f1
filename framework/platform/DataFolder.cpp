/*
 * Builds the data folder path from the environment: an override is used as it stands, otherwise
 * the vendor and product folders are appended to the platform's base folder.
 */
#include "framework/platform/DataFolder.h"

#include <cstdlib>

namespace Vudarar {
namespace {

std::string env(const char* name)
{
    const char* value = std::getenv(name);
    // getenv gives null for an unset variable, so callers see unset and empty alike.
    return value ? std::string(value) : std::string();
}

std::string productSuffix()
{
    return std::string("/") + DataFolder::kVendorFolder + "/" + DataFolder::kProductFolder;
}

} // namespace

std::string DataFolder::path()
{
    const std::string overridden = env(kOverrideVariable);
    if (!overridden.empty())
        return overridden;
    return baseFolder() + productSuffix();
}

std::string DataFolder::baseFolder()
{
#ifdef __APPLE__
    return "/Library/Application Support";
#else
    const std::string xdg = env("XDG_DATA_HOME");
    if (!xdg.empty() && xdg.front() == '/')
        return xdg;
    return env("HOME") + "/.local/share";
#endif
}

} // namespace Vudarar
