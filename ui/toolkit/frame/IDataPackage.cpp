/*
 * Stores drag entries in the order they were added and reads them back by index, with every read
 * checking the index first so that a bad one gives an error value.
 */
#include "ui/toolkit/frame/IDataPackage.h"

namespace VSTGUI {

void DataPackage::add(Type type, std::string bytes) { entries.push_back({ type, std::move(bytes) }); }

std::uint32_t DataPackage::getDataSize(std::uint32_t index) const
{
    return index < entries.size() ? static_cast<std::uint32_t>(entries[index].bytes.size()) : 0;
}

IDataPackage::Type DataPackage::getDataType(std::uint32_t index) const
{
    return index < entries.size() ? entries[index].type : kError;
}

std::uint32_t DataPackage::getData(std::uint32_t index, const void*& buffer, Type& type) const
{
    if (index >= entries.size()) {
        buffer = nullptr;
        type = kError;
        return 0;
    }
    // Points into the stored string without copying; adding another entry may move it.
    buffer = entries[index].bytes.data();
    type = entries[index].type;
    return static_cast<std::uint32_t>(entries[index].bytes.size());
}

} // namespace VSTGUI
