#include "dsp/base/files/Z5File.h"

#include "dsp/base/files/Z5FileStdio.h"

#include <atomic>
#include <new>

namespace Ysk::Z5M {
namespace {

constexpr std::int64_t kCurrentPosition = -1;

std::atomic<Z5File::Opener> fileOpener { &Z5File_stdio::open };

std::uint8_t* noBlock(std::int64_t* size)
{
    if (size != nullptr)
        *size = 0;
    return nullptr;
}

} // namespace

Z5File* Z5File::open(const char* path, bool forWrite)
{
    if (path == nullptr)
        return nullptr;
    return fileOpener.load(std::memory_order_acquire)(path, forWrite);
}

void Z5File::setOpener(Opener opener)
{
    fileOpener.store(opener != nullptr ? opener : &Z5File_stdio::open, std::memory_order_release);
}

Z5File::Opener Z5File::getOpener() { return fileOpener.load(std::memory_order_acquire); }

std::uint8_t* Z5File::readBlock(Z5File* file, std::int64_t* size, std::int64_t offset)
{
    if (file == nullptr || size == nullptr || offset < kCurrentPosition)
        return noBlock(size);
    if (offset >= 0 && file->getPosition() != offset && !file->seek(offset))
        return noBlock(size);
    const std::int64_t start = file->getPosition();
    const std::int64_t fileSize = file->getSize();
    std::int64_t wanted = *size;
    if (wanted <= 0)
        wanted = fileSize - start;
    if (wanted <= 0)
        return noBlock(size);
    // A size field from a damaged file must not decide how much is allocated.
    if (fileSize > 0 && wanted > fileSize - start)
        return noBlock(size);
    auto* block = new (std::nothrow) std::uint8_t[static_cast<std::size_t>(wanted)];
    if (block == nullptr)
        return noBlock(size);
    if (file->read(block, wanted) < wanted) {
        delete[] block;
        return noBlock(size);
    }
    *size = wanted;
    return block;
}

} // namespace Ysk::Z5M
