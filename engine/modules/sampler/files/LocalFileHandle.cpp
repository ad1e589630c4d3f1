/*
 * Serves a disk file through the FileSystem::Handle interface for reading only. open measures the
 * length once, and read, seek and eof work against that stored value. Stream error flags are
 * cleared after each read and before each seek, so reaching the end does not block later calls.
 */
#include "engine/modules/sampler/files/LocalFileHandle.h"

#include <filesystem>
#include <system_error>

namespace Vor {

std::unique_ptr<FileSystem::Handle> LocalFileHandle::openForReading(const std::string& path)
{
    auto handle = std::make_unique<LocalFileHandle>();
    if (!handle->open(path, FileSystem::kModeRead))
        return nullptr;
    return handle;
}

bool LocalFileHandle::open(const std::string& path, int mode)
{
    close();
    std::error_code error;
    // The error_code overload makes a failed lookup count as "not a regular file" instead of
    // throwing.
    if ((mode & (FileSystem::OpenWrite | FileSystem::OpenReadUpdate)) != 0
        || !std::filesystem::is_regular_file(path, error))
        return false;
    stream.open(path, std::ios::in | std::ios::binary);
    if (!stream.is_open())
        return false;
    stream.seekg(0, std::ios::end);
    length = static_cast<std::int64_t>(stream.tellg());
    stream.seekg(0, std::ios::beg);
    if (!stream || length < 0) {
        close();
        return false;
    }
    return true;
}

void LocalFileHandle::close()
{
    if (stream.is_open())
        stream.close();
    stream.clear();
    length = 0;
}

bool LocalFileHandle::seek(std::int64_t offset, int whence)
{
    if (!stream.is_open())
        return false;
    // Any whence other than start or current counts from the end, so an offset of -10 lands ten
    // bytes before it. A target beyond the length is accepted; read then returns 0.
    const std::int64_t base = whence == FileSystem::kSeekStart ? 0
        : whence == FileSystem::kSeekCurrent                   ? tell()
                                                               : length;
    const std::int64_t target = base + offset;
    if (base < 0 || target < 0)
        return false;
    stream.clear();
    stream.seekg(static_cast<std::streamoff>(target), std::ios::beg);
    return static_cast<bool>(stream);
}

std::size_t LocalFileHandle::read(void* buffer, std::size_t elementSize, std::size_t count)
{
    if (!stream.is_open() || elementSize == 0 || count == 0)
        return 0;
    const std::int64_t position = tell();
    if (position < 0 || position >= length)
        return 0;
    // Only whole elements are read: with 10 bytes left and elements of 4 bytes, 2 elements are
    // available and the last 2 bytes stay unread.
    const auto available = static_cast<std::size_t>(length - position) / elementSize;
    const std::size_t wanted = count < available ? count : available;
    stream.read(static_cast<char*>(buffer), static_cast<std::streamsize>(wanted * elementSize));
    const auto got = static_cast<std::size_t>(stream.gcount()) / elementSize;
    stream.clear();
    return got;
}

std::size_t LocalFileHandle::write(const void*, std::size_t, std::size_t)
{
    return 0;
}

std::int64_t LocalFileHandle::tell()
{
    if (!stream.is_open())
        return -1;
    return static_cast<std::int64_t>(stream.tellg());
}

bool LocalFileHandle::eof()
{
    return !stream.is_open() || tell() >= length;
}

} // namespace Vor
