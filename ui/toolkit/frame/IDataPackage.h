#pragma once
// Data carried by a drag into the frame: a list of typed entries (file paths,
// text or bytes). DataPackage is the one the editor host and tests fill. UI thread.

#include "ui/toolkit/views/CBaseObject.h"

#include <cstdint>
#include <string>
#include <vector>

namespace VSTGUI {

class IDataPackage : public CBaseObject {
public:
    enum Type : std::int32_t { kFilePath = 0, kText = 1, kBinary = 2, kError = -1 };

    virtual std::uint32_t getCount() const = 0;
    // 0 and kError for an index outside the count.
    virtual std::uint32_t getDataSize(std::uint32_t index) const = 0;
    virtual Type getDataType(std::uint32_t index) const = 0;
    // Points `buffer` at the entry's bytes (valid while the package lives) and
    // answers their size; 0, null and kError for an index outside the count.
    virtual std::uint32_t getData(std::uint32_t index, const void*& buffer, Type& type) const = 0;
};

class DataPackage : public IDataPackage {
public:
    // Paths and text are kept without a terminating zero.
    void add(Type type, std::string bytes);

    std::uint32_t getCount() const override { return static_cast<std::uint32_t>(entries.size()); }
    std::uint32_t getDataSize(std::uint32_t index) const override;
    Type getDataType(std::uint32_t index) const override;
    std::uint32_t getData(std::uint32_t index, const void*& buffer, Type& type) const override;

private:
    struct Entry {
        Type type;
        std::string bytes;
    };
    std::vector<Entry> entries;
};

} // namespace VSTGUI
