/*
 * Implements the operations that folder, zip and container file systems share, on top of the
 * handles, listing and removal each of them supplies. Reading cleans the path, opens a handle,
 * takes the size from the end of the file, reads from the start and inflates zlib data on request.
 * Saving checks the path for confinement before a handle is opened, and copying streams blocks
 * from one handle to another. The reader limits are process-wide atomics shared by all file
 * systems.
 */
#include "engine/content/FileSystem.h"

#include "engine/content/ContentConfig.h"
#include "engine/content/PhysicalFileSystem.h"
#include "engine/content/VirtualFileSystem.h"
#include "engine/content/ZipFileSystem.h"
#include "framework/platform/ContainedPath.h"
#include "framework/state/ZlibCodec.h"

#include <algorithm>
#include <atomic>
#include <system_error>

namespace {

constexpr const char* kZipExtension = ".zip";
constexpr const char* kAnyExtensionPattern = "*";

// Each limit is atomic by itself, not the three as a group: a limits() call that overlaps
// setLimits may mix old and new values.
std::atomic<std::size_t> wholeFileReadLimit { ContentConfig::kMaxWholeFileRead };
std::atomic<std::size_t> inflatedSizeLimit { ContentConfig::kMaxInflatedSize };
std::atomic<std::size_t> zipEntrySizeLimit { ContentConfig::kMaxZipEntrySize };

// Size of an open handle's file, or -1 when it cannot be told.
std::int64_t handleSize(FileSystem::Handle& handle)
{
    // This leaves the cursor at the end, so whoever reads next has to seek back, as readBytes
    // does.
    handle.seek(0, FileSystem::kSeekEnd); // a zip handle answers false at the end; the size is still right
    return handle.tell();
}

// Reads `size` bytes from the start of the handle; fewer when the handle runs dry.
std::string readBytes(FileSystem::Handle& handle, std::int64_t size)
{
    std::string bytes;
    // The sign is tested first, because -1 cast to unsigned would become a huge size. A file above
    // the limit gives an empty text, not a shortened one.
    if (size <= 0 || static_cast<std::uint64_t>(size) > FileSystem::limits().wholeFileRead)
        return bytes;
    if (!handle.seek(0, FileSystem::kSeekStart))
        return bytes;
    bytes.resize(static_cast<std::size_t>(size));
    const std::size_t got = handle.read(bytes.data(), 1, bytes.size());
    // Cuts the text to what arrived, so a short read leaves no zero bytes at its end.
    bytes.resize(got);
    return bytes;
}

// The suffix includes its dot and case counts. Only the last extension is compared: "a.tar.gz" has
// ".gz".
bool hasExtension(const std::string& path, const std::string& suffix)
{
    return std::filesystem::path(path).extension().string() == suffix;
}

} // namespace

// A pure virtual destructor still needs a body, since the destructor of each derived class calls
// it.
FileSystem::~FileSystem() = default;

FileSystem::Limits FileSystem::limits()
{
    return { wholeFileReadLimit.load(), inflatedSizeLimit.load(), zipEntrySizeLimit.load() };
}

void FileSystem::setLimits(const Limits& limits)
{
    wholeFileReadLimit.store(limits.wholeFileRead);
    inflatedSizeLimit.store(limits.inflatedSize);
    zipEntrySizeLimit.store(limits.zipEntrySize);
}

FileSystem::Limits FileSystem::defaultLimits()
{
    return { ContentConfig::kMaxWholeFileRead, ContentConfig::kMaxInflatedSize, ContentConfig::kMaxZipEntrySize };
}

// The qualified name matters: unqualified, the call would find this member and recurse.
bool FileSystem::isContainedPath(const std::string& path) { return Vudarar::isContainedPath(path); }

void FileSystem::normalizePath(std::string& path)
{
    std::string clean;
    clean.reserve(path.size());
    for (char c : path) {
        if (c == '\\')
            c = '/';
        // Collapses separators after the backslash has been turned, so mixed runs shrink too:
        // "a\\/b//c" becomes "a/b/c", and a leading "//" becomes "/".
        if (c == '/' && !clean.empty() && clean.back() == '/')
            continue;
        clean.push_back(c);
    }
    path = std::move(clean);
}

// Each direction has its own update bit, and the other one is ignored. kModeRead (16+2+1) lacks
// OpenWrite and OpenReadUpdate, so it gives "rb" although OpenWriteUpdate is set; kModeAddFile
// (8+2+1) gives "w+b".
std::string FileSystem::modeString(int mode)
{
    std::string text;
    const bool writing = (mode & OpenWrite) != 0;
    text.push_back(writing ? 'w' : 'r');
    if (writing ? (mode & OpenWriteUpdate) != 0 : (mode & OpenReadUpdate) != 0)
        text.push_back('+');
    if ((mode & OpenRaw) != 0)
        text.push_back('b');
    return text;
}

std::unique_ptr<FileSystem> FileSystem::open(const std::filesystem::path& path, bool mustExist)
{
    (void)mustExist; // a missing path gives null either way
    std::error_code ec;
    const auto status = std::filesystem::status(path, ec);
    if (ec)
        return nullptr;
    if (status.type() == std::filesystem::file_type::directory)
        return std::make_unique<PhysicalFileSystem>(path, Access::Confined);
    if (status.type() == std::filesystem::file_type::regular) {
        // The comparison is case-sensitive, so "A.ZIP" is opened as a container.
        if (path.extension().string() == kZipExtension)
            return std::make_unique<ZipFileSystem>(path.string(), false);
        return std::make_unique<VirtualFileSystem>(path.string());
    }
    return nullptr;
}

std::unique_ptr<FileSystem::Handle> FileSystem::openHandle(const std::string& path, int mode) const
{
    auto handle = createHandle();
    if (handle == nullptr || !handle->open(path, mode))
        return nullptr;
    return handle;
}

// Inflation is tried only when the first byte is the zlib marker. If it fails, the stored bytes
// are returned unchanged, so plain data that merely begins with that byte stays readable.
std::string FileSystem::readAll(Handle& handle, bool inflate)
{
    std::string bytes = readBytes(handle, handleSize(handle));
    if (!inflate || bytes.empty() || bytes.front() != Vudarar::ZlibCodec::kZlibMarker)
        return bytes;
    auto inflated = Vudarar::ZlibCodec::inflate(bytes, limits().inflatedSize);
    if (!inflated.ok())
        return bytes;
    // The move is explicit because a member of a local is not moved by a plain return.
    return std::move(inflated.data);
}

std::string FileSystem::readFile(const std::string& path) const { return readFile(path, true); }

// An empty result stands for a missing file as well as an empty one; the overload that fills a
// byte vector tells them apart.
std::string FileSystem::readFile(const std::string& path, bool inflate) const
{
    std::string clean = path;
    normalizePath(clean);
    auto handle = openHandle(clean, kModeRead);
    if (handle == nullptr)
        return {};
    return readAll(*handle, inflate);
}

std::string FileSystem::readFile(const std::string& folder, const std::string& name, bool inflate) const
{
    return readFile(folder + "/" + name, inflate);
}

std::string FileSystem::readFile(const char* path, bool inflate) const
{
    return readFile(std::string(path != nullptr ? path : ""), inflate);
}

bool FileSystem::readFile(const std::string& path, std::vector<std::uint8_t>& bytes) const
{
    bytes.clear();
    std::string clean = path;
    normalizePath(clean);
    auto handle = openHandle(clean, kModeRead);
    if (handle == nullptr)
        return false;
    const std::int64_t size = handleSize(*handle);
    // Tested here because readBytes answers an oversized file with an empty text, which would look
    // like an empty file. A size of 0 passes and gives true with no bytes.
    if (size < 0 || static_cast<std::uint64_t>(size) > limits().wholeFileRead)
        return false;
    const std::string data = readBytes(*handle, size);
    bytes.assign(data.begin(), data.end());
    return true;
}

bool FileSystem::readFile(const std::string& folder, const std::string& name, std::vector<std::uint8_t>& bytes) const
{
    return readFile(folder + "/" + name, bytes);
}

// Does not check confinement itself; writeFile and saveFile do so before calling it.
bool FileSystem::replaceFile(const std::string& path, const std::string& data)
{
    auto handle = openHandle(path, kModeCreate);
    if (handle == nullptr)
        return false;
    return handle->write(data.data(), 1, data.size()) == data.size();
}

void FileSystem::writeFile(const std::string& path, const std::string& data)
{
    if (!refusesPath(path))
        replaceFile(path, data);
}

bool FileSystem::saveFile(const std::string& path, const std::string& data, bool create)
{
    if (refusesPath(path))
        return false;
    if (create)
        return replaceFile(path, data);
    // Update mode requires an existing file and does not truncate it: in stdio terms, 4 bytes
    // saved over a 10-byte file leave the last 6 in place.
    auto handle = openHandle(path, kModeUpdate);
    if (handle == nullptr)
        return false;
    return handle->write(data.data(), 1, data.size()) == data.size();
}

bool FileSystem::addFile(Handle& source, const std::string& path, unsigned char flags, Handle* target)
{
    (void)flags;
    if (refusesPath(path))
        return false;
    std::unique_ptr<Handle> made;
    // Without a caller's handle a new one is made, and `made` keeps it alive until the return.
    if (target == nullptr) {
        made = createHandle();
        if (made == nullptr)
            return false;
        target = made.get();
    }
    if (!target->open(path, kModeAddFile))
        return false;

    // Copies from the start wherever the caller left the cursor.
    source.seek(0, kSeekStart);
    char buffer[ContentConfig::kCopyBlockSize];
    bool complete = true;
    std::size_t got;
    // A block that is not full ends the loop. A source of exactly two blocks takes a third read,
    // which returns 0 and writes nothing.
    do {
        got = source.read(buffer, 1, sizeof(buffer));
        if (got > 0 && target->write(buffer, 1, got) != got) {
            complete = false;
            break;
        }
    } while (got == sizeof(buffer));
    // Closed before the removal below, so that the partial file is no longer held open. This also
    // closes a handle passed in by the caller.
    target->close();
    if (!complete)
        remove(path);
    return complete;
}

bool FileSystem::copyFile(const FileSystem& source, const std::string& sourcePath, const std::string& targetPath,
                          int flags)
{
    auto handle = source.openHandle(sourcePath, kModeRead);
    if (handle == nullptr)
        return false;
    // Only the low byte of the flags reaches addFile: 0x101 arrives as 1.
    return addFile(*handle, targetPath, static_cast<unsigned char>(flags & 0xFF), nullptr);
}

bool FileSystem::copyAllFilesFrom(const FileSystem& source, const CopyFilter& filter)
{
    bool allCopied = true;
    source.enumerate(
        [&](const std::string& path) {
            // Starts at 0 for each path, so flags set by the filter do not carry over to the next
            // file.
            unsigned char flags = 0;
            if (filter && !filter(path, flags))
                return;
            if (!source.fileExists(path)) {
                createDirectories(path);
                return;
            }
            // One failed file is remembered in the result, but the remaining files are still
            // copied.
            auto handle = source.openHandle(path, kModeCopySource);
            if (handle == nullptr || !addFile(*handle, path, flags, nullptr))
                allCopied = false;
        },
        "", -1);
    return allCopied;
}

int FileSystem::countFiles(const FileFilter& filter, const std::string& folder, int depth) const
{
    int count = 0;
    enumerate(
        [&](const std::string& path) {
            // The filter is called untested, so it must not be empty, unlike the one of
            // copyAllFilesFrom.
            if (filter(path))
                ++count;
        },
        folder, depth);
    return count;
}

std::vector<std::string> FileSystem::collectFilesOfType(const std::string& extension, const std::string& folder,
                                                        int depth) const
{
    const std::string suffix = "." + extension;
    std::vector<std::string> paths;
    enumerate(
        [&](const std::string& path) {
            if (hasExtension(path, suffix))
                paths.push_back(path);
        },
        folder, depth);
    // Sorting makes the result independent of the listing order.
    std::sort(paths.begin(), paths.end());
    return paths;
}

std::vector<std::string> FileSystem::scriptEnumerate(const std::string& pattern) const
{
    // A lone "*" is the one wildcard. Other patterns are plain extensions without a dot, so "json"
    // works while "*.json" matches nothing.
    const bool everything = pattern == kAnyExtensionPattern;
    const std::string suffix = "." + pattern;
    std::vector<std::string> paths;
    enumerate(
        [&](const std::string& path) {
            if (everything || hasExtension(path, suffix)) {
                std::string clean = path;
                std::replace(clean.begin(), clean.end(), '\\', '/');
                paths.push_back(std::move(clean));
            }
        },
        "", -1);
    return paths;
}
