/*
 * Opens a descriptor first, checks the type of that same descriptor, and only then wraps it in a
 * stdio stream, so the path cannot come to mean another file between check and use.
 */
#include "framework/platform/StdioFile.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace ContentIo {
namespace {

constexpr mode_t kNewFileMode = 0666; // narrowed by the umask

// Only the first letter and a '+' count: "r+b" gives O_RDWR without O_CREAT, so a missing file
// fails.
int openFlagsFor(const std::string& mode)
{
    const bool update = mode.find('+') != std::string::npos;
    switch (mode.empty() ? 'r' : mode[0]) {
    case 'w':
        return (update ? O_RDWR : O_WRONLY) | O_CREAT | O_TRUNC;
    case 'a':
        return (update ? O_RDWR : O_WRONLY) | O_CREAT | O_APPEND;
    default:
        return update ? O_RDWR : O_RDONLY;
    }
}

} // namespace

StdioFile openRegularFile(const std::string& path, const std::string& mode)
{
    // c_str() would end at an embedded NUL and open a different, shorter path.
    if (path.empty() || path.find('\0') != std::string::npos)
        return nullptr;
    // Non-blocking, so that opening a FIFO returns at once; checked before any use.
    int fd;
    do {
        fd = ::open(path.c_str(), openFlagsFor(mode) | O_NONBLOCK | O_CLOEXEC, kNewFileMode);
    } while (fd < 0 && errno == EINTR);
    if (fd < 0)
        return nullptr;
    struct stat info {};
    if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
        ::close(fd);
        return nullptr;
    }
    const int flags = ::fcntl(fd, F_GETFL);
    if (flags >= 0)
        ::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK);
    std::FILE* file = ::fdopen(fd, mode.c_str());
    // A failed fdopen leaves the descriptor ours to close; after success fclose does it.
    if (file == nullptr) {
        ::close(fd);
        return nullptr;
    }
    return StdioFile(file);
}

// Bytes still in the stream's write buffer are not counted.
long long fileSize(std::FILE* file)
{
    struct stat info {};
    if (file == nullptr || ::fstat(::fileno(file), &info) != 0)
        return -1;
    return static_cast<long long>(info.st_size);
}

} // namespace ContentIo
