/*
 * Unpacks a zip skin into a fresh temporary folder and remembers that folder by the zip's
 * canonical path, so links to one zip share it. A later call reuses the folder while the zip's
 * size and modification time are the same; otherwise it deletes the folder and unpacks again, so
 * paths returned earlier for that zip stop being valid. One byte budget runs through all entries
 * of an unpacking, and exceeding it discards the whole folder.
 */
#include "ui/skin/SkinArchive.h"

#include <zip.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <vector>

namespace Vudarar {
namespace {

namespace fs = std::filesystem;

constexpr const char* kFolderPattern = "felu-skin-XXXXXX";
constexpr std::size_t kCopyChunk = 64 * 1024;
// Applied to every unpacked file, whatever mode the zip records for it.
constexpr mode_t kFileMode = 0600;

// Whether an entry name stays inside the folder it is unpacked to.
bool isSafeName(const std::string& name)
{
    if (name.empty() || name[0] == '/' || name[0] == '\\' || name.find('\\') != std::string::npos)
        return false;
    std::size_t start = 0;
    while (start <= name.size()) {
        // Whole path segments are compared: "a/../b" is refused, while "a..b" passes. A missing
        // "/" makes the name's end the segment's end, and start then moves past it to finish the
        // loop.
        const std::size_t end = std::min(name.find('/', start), name.size());
        if (name.compare(start, end - start, "..") == 0 && end - start == 2)
            return false;
        start = end + 1;
    }
    return true;
}

bool isLinkOrFolder(zip_t* zip, zip_uint64_t index, const std::string& name)
{
    if (! name.empty() && name.back() == '/')
        return true;
    zip_uint8_t system = 0;
    zip_uint32_t attributes = 0;
    // An entry whose attributes cannot be read is treated as a link and skipped.
    if (zip_file_get_external_attributes(zip, index, 0, &system, &attributes) != 0)
        return true;
    if (system != ZIP_OPSYS_UNIX)
        return false;
    // Unix zips keep the file mode in the upper 16 bits: 0xA1FF0000 gives 0xA1FF, octal 120777, a
    // symbolic link.
    const mode_t type = static_cast<mode_t>(attributes >> 16) & S_IFMT;
    return type == S_IFLNK || type == S_IFDIR;
}

// Copies one entry into a new file, spending from `budget`; false when the
// budget runs out (the whole unpacking then fails).
bool extract(zip_t* zip, zip_uint64_t index, const fs::path& target, std::uint64_t& budget)
{
    std::error_code ec;
    fs::create_directories(target.parent_path(), ec);
    if (ec)
        return true; // this entry is skipped
    // O_EXCL refuses an existing path, so of two entries with the same name the first one is kept
    // and the second skipped.
    const int fd = ::open(target.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, kFileMode);
    if (fd < 0)
        return true;
    zip_file_t* file = zip_fopen_index(zip, index, 0);
    bool withinBudget = true;
    if (file != nullptr) {
        std::vector<char> chunk(kCopyChunk);
        for (;;) {
            const zip_int64_t got = zip_fread(file, chunk.data(), chunk.size());
            if (got <= 0)
                break;
            // Counts the bytes really unpacked, since the declared size may be absent or differ.
            // The test precedes the subtraction because the unsigned budget would wrap below zero.
            if (static_cast<std::uint64_t>(got) > budget) {
                withinBudget = false;
                break;
            }
            budget -= static_cast<std::uint64_t>(got);
            if (::write(fd, chunk.data(), static_cast<std::size_t>(got)) != got)
                break;
        }
        zip_fclose(file);
    }
    ::close(fd);
    return withinBudget;
}

std::int64_t modificationTime(const fs::path& path)
{
    struct stat status {};
    if (::stat(path.c_str(), &status) != 0)
        return 0;
    // In nanoseconds, so 2 s and 5 ns give 2000000005 and two writes within one second can still
    // differ.
    return static_cast<std::int64_t>(status.st_mtim.tv_sec) * 1000000000 + status.st_mtim.tv_nsec;
}

} // namespace

// One object for the whole process: a changed bound applies to every later unpacking until it is
// set back.
SkinArchive::Limits& SkinArchive::limits()
{
    static Limits instance;
    return instance;
}

SkinArchive::~SkinArchive()
{
    for (const auto& entry : byCanonicalPath) {
        // The error code overloads keep a failed removal from throwing out of the destructor.
        std::error_code ec;
        fs::remove_all(entry.second.folder, ec);
    }
}

std::string SkinArchive::unpack(const std::string& zipPath)
{
    std::error_code ec;
    const fs::path canonical = fs::canonical(zipPath, ec);
    if (ec || ! fs::is_regular_file(canonical, ec))
        return {};
    const std::uintmax_t size = fs::file_size(canonical, ec);
    if (ec)
        return {};
    // Taken before the zip is opened, so a change made during unpacking shows as a different stamp
    // on the next call.
    const std::int64_t modified = modificationTime(canonical);
    const auto known = byCanonicalPath.find(canonical.string());
    if (known != byCanonicalPath.end()) {
        if (known->second.size == size && known->second.modified == modified && fs::is_directory(known->second.folder, ec))
            return known->second.folder;
        fs::remove_all(known->second.folder, ec);
        byCanonicalPath.erase(known);
    }

    int error = 0;
    zip_t* zip = zip_open(canonical.c_str(), ZIP_RDONLY, &error);
    if (zip == nullptr)
        return {};
    const zip_int64_t count = zip_get_num_entries(zip, 0);
    if (count < 0 || static_cast<std::uint64_t>(count) > limits().maxEntries) {
        zip_discard(zip);
        return {};
    }
    // mkdtemp replaces the X characters in place, so the string must be writable and holds the
    // real folder name afterwards.
    std::string pattern = (fs::temp_directory_path(ec) / kFolderPattern).string();
    if (ec || ::mkdtemp(pattern.data()) == nullptr) {
        zip_discard(zip);
        return {};
    }
    const fs::path folder = pattern;
    std::uint64_t budget = limits().maxTotalBytes;
    bool ok = true;
    for (zip_int64_t i = 0; i < count && ok; ++i) {
        const auto index = static_cast<zip_uint64_t>(i);
        const char* rawName = zip_get_name(zip, index, 0);
        if (rawName == nullptr)
            continue;
        const std::string name = rawName;
        if (! isSafeName(name) || isLinkOrFolder(zip, index, name))
            continue;
        zip_stat_t stat;
        zip_stat_init(&stat);
        if (zip_stat_index(zip, index, 0, &stat) != 0)
            continue;
        // Refuses early on the declared size: with 56 MiB left, an entry declaring 60 MiB fails
        // the unpacking before any of it is written.
        if ((stat.valid & ZIP_STAT_SIZE) != 0 && stat.size > budget) {
            ok = false;
            break;
        }
        ok = extract(zip, index, folder / name, budget);
    }
    zip_discard(zip);
    if (! ok) {
        fs::remove_all(folder, ec);
        return {};
    }
    // Recorded only after success, so a failed zip is tried again on the next call.
    byCanonicalPath[canonical.string()] = Unpacked { size, modified, folder.string() };
    return folder.string();
}

} // namespace Vudarar
