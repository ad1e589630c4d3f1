#pragma once
// Read-only handle over a file on the local disk, through a standard file stream.
// For samples the user chose outside any content; one thread at a time.

#include "engine/content/FileSystem.h"

#include <fstream>
#include <memory>
#include <string>

namespace Vor {

class LocalFileHandle : public FileSystem::Handle {
public:
    // An open handle on `path`, or null when it is no regular file or cannot be read.
    static std::unique_ptr<FileSystem::Handle> openForReading(const std::string& path);

    bool open(const std::string& path, int mode) override;
    void close() override;
    bool seek(std::int64_t offset, int whence) override;
    std::size_t read(void* buffer, std::size_t elementSize, std::size_t count) override;
    // Read-only: writes nothing.
    std::size_t write(const void* buffer, std::size_t elementSize, std::size_t count) override;
    std::int64_t tell() override;
    bool eof() override;

private:
    std::ifstream stream;
    std::int64_t length = 0;
};

} // namespace Vor
