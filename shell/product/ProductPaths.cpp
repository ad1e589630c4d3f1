#include "shell/product/ProductPaths.h"

#include "framework/platform/DataFolder.h"

namespace Vor {
namespace {

bool endsWithSeparator(const std::string& path) { return !path.empty() && (path.back() == '/' || path.back() == '\\'); }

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
    return endsWithSeparator(folder) ? folder : folder + "/";
}

std::string contentPathOf(const std::string& dataFolder, const std::string& dataFileName)
{
    return folderWithSeparator(dataFolder) + dataFileName;
}

} // namespace Vor
