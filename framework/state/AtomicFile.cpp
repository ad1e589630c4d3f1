/*
 * Writes a whole file so that readers see either the old content or the new. The replacing path
 * fills a temporary file beside the target, syncs and closes it, and only then renames it over the
 * target; the exclusive path creates the target directly and refuses if the name is taken. Both
 * remove their own file on failure.
 */
#include "framework/state/AtomicFile.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

namespace Vudarar {
namespace {

constexpr mode_t kNewFileMode = 0644;

bool writeAllTo(int fd, const char* data, std::size_t size)
{
    while (size > 0) {
        // A write may accept only part of the data: of 10 bytes, 4 may go first, and the loop then
        // continues with the remaining 6.
        const ssize_t written = ::write(fd, data, size);
        if (written < 0) {
            if (errno == EINTR)
                continue;
            return false;
        }
        data += written;
        size -= static_cast<std::size_t>(written);
    }
    return true;
}

} // namespace

bool AtomicFile::write(const std::string& path, const std::string& bytes)
{
    return write(path, bytes.data(), bytes.size());
}

bool AtomicFile::write(const std::string& path, const void* data, std::size_t size)
{
    if (path.empty())
        return false;
    std::string temporary = path + ".tmpXXXXXX";
    // mkstemp() replaces the six X characters in place, so it needs a writable string, and the
    // final name is read from it later.
    const int fd = ::mkstemp(temporary.data());
    if (fd < 0)
        return false;

    bool ok = writeAllTo(fd, static_cast<const char*>(data), size);
    // The call stands left of && so that it runs even after a failed write; close() below follows
    // the same pattern, so the descriptor is not leaked.
    ok = (::fsync(fd) == 0) && ok;
    // Keep the replaced file's permissions; a new file gets the usual 0644, not mkstemp's 0600.
    struct stat existing {};
    ::fchmod(fd, ::stat(path.c_str(), &existing) == 0 ? (existing.st_mode & 07777) : kNewFileMode);
    ok = (::close(fd) == 0) && ok;
    if (ok)
        ok = std::rename(temporary.c_str(), path.c_str()) == 0;
    if (!ok)
        ::unlink(temporary.c_str());
    return ok;
}

bool AtomicFile::createExclusive(const std::string& path, const std::string& bytes)
{
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, kNewFileMode);
    if (fd < 0)
        return false;
    bool ok = writeAllTo(fd, bytes.data(), bytes.size());
    ok = (::close(fd) == 0) && ok;
    if (!ok)
        ::unlink(path.c_str()); // ours alone: created exclusively just now
    return ok;
}

} // namespace Vudarar
