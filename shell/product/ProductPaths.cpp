/*
 * Picks the data folder by platform, a fixed path on macOS and the framework's lookup elsewhere,
 * and joins file names to folders. An empty folder has no separator to find, so
 * folderWithSeparator("") gives "/", the root.
 */
#include "shell/product/ProductPaths.h"

#include "framework/platform/DataFolder.h"

namespace Vor {
namespace {
namespace ProductPathsHelpers {
bool endsWithSeparator(const std::string& path) { return !path.empty() && (path.back() == '/' || path.back() == '\\'); }
} // namespace ProductPathsHelpers

} // namespace

std::string productDataFolder()
{
#ifdef __APPLE__
    return Product::kMacDataFolder;
#else
    return Vudarar::DataFolder::path();
#endif
}

std::string folderWithSeparator(const std::string& folder)
{
    return ProductPathsHelpers::endsWithSeparator(folder) ? folder : folder + "/";
}

std::string contentPathOf(const std::string& dataFolder, const std::string& dataFileName)
{
    return folderWithSeparator(dataFolder) + dataFileName;
}

} // namespace Vor
