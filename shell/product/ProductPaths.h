#pragma once
// Where the product keeps its content: the data folder of this machine and the
// data file inside it. Plain functions, any thread.

#include <string>

namespace Vor {

namespace Product {
// The data folder on macOS; elsewhere the platform's data-folder lookup decides.
constexpr const char* kMacDataFolder = "/Library/Application Support/kelvarnaudio/FELU Viruz";
constexpr const char* kDataFileName = "data.mvcz";
} // namespace Product

// The product's data folder, without a trailing separator.
std::string productDataFolder();
// `folder` followed by one "/" unless it already ends in a separator.
std::string folderWithSeparator(const std::string& folder);
// The content path: the data folder, one "/" and the data file name.
std::string contentPathOf(const std::string& dataFolder, const std::string& dataFileName);

} // namespace Vor
