#include "dsp/base/files/Z5FileStdio.h"

#include <algorithm>
#include <utility>

namespace Ysk::Z5M {
namespace {

constexpr const char* kReadMode = "rb";
constexpr const char* kWriteMode = "wb";

} // namespace

Z5File_stdio::Z5File_stdio(ContentIo::StdioFile openStream, std::int64_t openSize)
    : size(openSize)
    , stream(std::move(openStream))
{
}

Z5File* Z5File_stdio::open(const char* path, bool forWrite)
{
    if (path == nullptr)
        return nullptr;
    ContentIo::StdioFile stream = ContentIo::openRegularFile(path, forWrite ? kWriteMode : kReadMode);
    if (!stream)
        return nullptr;
    std::int64_t size = 0;
    if (!forWrite) {
        size = ContentIo::fileSize(stream.get());
        if (size < 0)
            return nullptr;
    }
    return new Z5File_stdio(std::move(stream), size);
}

bool Z5File_stdio::seek(std::int64_t newPosition)
{
    if (newPosition < 0)
        return false;
    position = newPosition;
    return stream && ::fseeko(stream.get(), static_cast<off_t>(newPosition), SEEK_SET) == 0;
}

std::int64_t Z5File_stdio::read(void* buffer, std::int64_t count)
{
    // After a seek past the end nothing remains: never a negative count.
    const std::int64_t wanted = std::max<std::int64_t>(0, std::min(size - position, count));
    if (buffer == nullptr || wanted == 0 || !stream)
        return 0;
    const std::size_t delivered = std::fread(buffer, 1, static_cast<std::size_t>(wanted), stream.get());
    position += static_cast<std::int64_t>(delivered);
    return static_cast<std::int64_t>(delivered);
}

bool Z5File_stdio::write(const void* buffer, std::int64_t count)
{
    if (count <= 0)
        return count == 0;
    if (buffer == nullptr || !stream)
        return false;
    const std::size_t written = std::fwrite(buffer, 1, static_cast<std::size_t>(count), stream.get());
    position += count;
    return written == static_cast<std::size_t>(count);
}

} // namespace Ysk::Z5M
