#pragma once
// Content fixtures for tests: an in-memory handle (counting, or failing on
// purpose), writers of folders, zip archives and containers, and a raw record
// writer for crafted containers. Header-only: suites that include it link vor_content.

#include "engine/content/ContentConfig.h"
#include "engine/content/FileSystem.h"
#include "engine/content/VirtualFileSystem.h"
#include "engine/content/ZipFileSystem.h"

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <limits>
#include <optional>
#include <string>
#include <vector>

namespace Felu::Test {

// A handle over bytes in memory. Records every read; writes stop once
// `writeCapacity` bytes were taken; reads stop after `deliverLimit` bytes even
// though the size still says more (a source that runs dry).
class MemoryHandle : public FileSystem::Handle {
public:
    explicit MemoryHandle(std::string bytes = {}) : data(std::move(bytes)) {}

    bool open(const std::string& path, int mode) override
    {
        openedPath = path;
        openedMode = mode;
        isOpen = opensSuccessfully;
        if (isOpen && (mode & FileSystem::OpenWrite) != 0)
            data.clear();
        position = 0;
        return isOpen;
    }
    void close() override { isOpen = false; ++closeCalls; }
    bool seek(std::int64_t offset, int whence) override
    {
        const auto size = static_cast<std::int64_t>(statedSize());
        const std::int64_t base = whence == FileSystem::kSeekStart ? 0
            : whence == FileSystem::kSeekCurrent                   ? static_cast<std::int64_t>(position)
                                                                   : size;
        const std::int64_t target = base + (whence == FileSystem::kSeekEnd ? -offset : offset);
        if (target < 0)
            return false;
        position = static_cast<std::size_t>(target);
        return true;
    }
    std::size_t read(void* buffer, std::size_t elementSize, std::size_t count) override
    {
        std::size_t got = 0;
        if (elementSize != 0 && position < data.size() && delivered < deliverLimit) {
            const std::size_t available = std::min(data.size() - position, deliverLimit - delivered);
            got = std::min(count, available / elementSize);
            std::copy_n(data.data() + position, got * elementSize, static_cast<char*>(buffer));
            position += got * elementSize;
            delivered += got * elementSize;
        }
        readCounts.push_back(got);
        return got;
    }
    std::size_t write(const void* buffer, std::size_t elementSize, std::size_t count) override
    {
        ++writeCalls;
        if (elementSize == 0)
            return 0;
        const std::size_t room = writeCapacity - std::min(writeCapacity, written);
        const std::size_t n = std::min(count, room / elementSize);
        const auto* bytes = static_cast<const char*>(buffer);
        if (position > data.size())
            data.resize(position);
        data.replace(position, std::min(n * elementSize, data.size() - position), bytes, n * elementSize);
        position += n * elementSize;
        written += n * elementSize;
        return n;
    }
    std::int64_t tell() override { return static_cast<std::int64_t>(position); }
    bool eof() override { return position >= data.size(); }

    std::size_t statedSize() const { return reportedSize ? *reportedSize : data.size(); }

    std::string data;
    std::size_t position = 0;
    bool isOpen = true;
    bool opensSuccessfully = true;
    std::string openedPath;
    int openedMode = -1;
    std::vector<std::size_t> readCounts;
    std::size_t writeCalls = 0;
    std::size_t closeCalls = 0;
    std::size_t written = 0;
    std::size_t writeCapacity = std::numeric_limits<std::size_t>::max();
    std::size_t delivered = 0;
    std::size_t deliverLimit = std::numeric_limits<std::size_t>::max();
    std::optional<std::size_t> reportedSize; // the size a seek to the end reports
};

struct ContentFile {
    std::string path;
    std::string bytes;
    unsigned char flags = 0; // how a container stores it
};

inline void writeFolderTree(const std::filesystem::path& root, const std::vector<ContentFile>& files)
{
    for (const auto& file : files) {
        const auto target = root / file.path;
        std::filesystem::create_directories(target.parent_path());
        std::ofstream out(target, std::ios::binary | std::ios::trunc);
        out.write(file.bytes.data(), static_cast<std::streamsize>(file.bytes.size()));
    }
}

// Writes an archive with the zip file system's writer. Empty files cannot be
// stored in an archive and are left out.
inline bool writeZipArchive(const std::string& path, const std::vector<ContentFile>& files)
{
    ZipFileSystem writer(path, true);
    for (const auto& file : files) {
        if (file.bytes.empty())
            continue;
        MemoryHandle source(file.bytes);
        if (!writer.addFile(source, file.path, file.flags, nullptr))
            return false;
    }
    return writer.finish();
}

// Writes a new container with createEmpty and addFile.
inline bool writeContainer(const std::string& path, const std::vector<ContentFile>& files)
{
    VirtualFileSystem container(path);
    if (!container.createEmpty())
        return false;
    for (const auto& file : files) {
        MemoryHandle source(file.bytes);
        if (!container.addFile(source, file.path, file.flags, nullptr))
            return false;
    }
    return true;
}

inline void appendWord(std::string& out, std::uint32_t value)
{
    for (int i = 0; i < 4; ++i)
        out.push_back(static_cast<char>((value >> (8 * i)) & 0xFFu));
}

inline std::uint32_t wordAt(const std::string& bytes, std::size_t offset)
{
    std::uint32_t value = 0;
    for (int i = 3; i >= 0; --i)
        value = (value << 8) | static_cast<std::uint8_t>(bytes.at(offset + static_cast<std::size_t>(i)));
    return value;
}

// The 48-byte container header.
inline std::string containerHeaderBytes()
{
    std::string header(ContentConfig::kContainerMagic, sizeof(ContentConfig::kContainerMagic));
    appendWord(header, ContentConfig::kContainerFormatWord);
    appendWord(header, ContentConfig::kContainerSecondWord);
    header.append(ContentConfig::kContainerReservedBytes, '\0');
    return header;
}

// One record written independently of the container's writer. The data is stored
// as given (the caller transforms it); `statedSize` replaces the true size.
inline std::string containerRecordBytes(const std::string& name, const std::string& data, std::uint8_t flags,
                                        std::uint32_t key, std::optional<std::uint32_t> statedSize = std::nullopt)
{
    std::string record;
    appendWord(record, key);
    appendWord(record, 0);
    appendWord(record, key ^ ContentConfig::kContainerCheck);
    record.push_back(static_cast<char>(name.size() & 0xFFu));
    record.push_back(static_cast<char>(name.size() >> 8));
    for (std::size_t i = 0; i < name.size(); ++i)
        record.push_back(static_cast<char>(static_cast<std::uint8_t>(name[i]) ^ ((key >> (8 * (i % 4))) & 0xFFu)));
    record.push_back(static_cast<char>(flags));
    appendWord(record, statedSize ? *statedSize : static_cast<std::uint32_t>(data.size()));
    record += data;
    return record;
}

// Lowers the reader limits for one test and restores the defaults after.
class ScopedContentLimits {
public:
    explicit ScopedContentLimits(const FileSystem::Limits& limits) { FileSystem::setLimits(limits); }
    ~ScopedContentLimits() { FileSystem::setLimits(FileSystem::defaultLimits()); }
    ScopedContentLimits(const ScopedContentLimits&) = delete;
    ScopedContentLimits& operator=(const ScopedContentLimits&) = delete;
};

} // namespace Felu::Test
