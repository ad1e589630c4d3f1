#pragma once
// Drag packages for tests, as the editor host builds them from a drop. Each
// answer holds one reference the caller forgets. Test thread.

#include "ui/toolkit/views/CBaseObjectHold.h"
#include "ui/toolkit/frame/IDataPackage.h"

#include <string>
#include <vector>

namespace Felu::Test {

using PackageHolder = VSTGUI::CBaseObjectOwned<VSTGUI::DataPackage>;

inline VSTGUI::DataPackage* makePackage(VSTGUI::IDataPackage::Type type, const std::vector<std::string>& entries)
{
    auto* package = new VSTGUI::DataPackage();
    for (const auto& entry : entries)
        package->add(type, entry);
    return package;
}

inline VSTGUI::DataPackage* makeFilePathPackage(const std::vector<std::string>& paths)
{
    return makePackage(VSTGUI::IDataPackage::kFilePath, paths);
}

inline VSTGUI::DataPackage* makeTextPackage(const std::string& text)
{
    return makePackage(VSTGUI::IDataPackage::kText, { text });
}

inline VSTGUI::DataPackage* makeBinaryPackage(const std::string& bytes)
{
    return makePackage(VSTGUI::IDataPackage::kBinary, { bytes });
}

// The entry's bytes as text ("" for an index outside the package).
inline std::string packageEntry(const VSTGUI::IDataPackage& package, std::uint32_t index)
{
    const void* buffer = nullptr;
    VSTGUI::IDataPackage::Type type = VSTGUI::IDataPackage::kError;
    const std::uint32_t size = package.getData(index, buffer, type);
    return size == 0 || buffer == nullptr ? std::string() : std::string(static_cast<const char*>(buffer), size);
}

} // namespace Felu::Test
