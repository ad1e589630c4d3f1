#pragma once
// The default Z5File: a C stdio stream on a regular file ("rb" or "wb"), so no
// reader blocks on a FIFO or a device. Used by one thread at a time.

#include "dsp/base/files/Z5File.h"
#include "framework/platform/StdioFile.h"

namespace Ysk::Z5M {

class Z5File_stdio : public Z5File {
public:
    // The default opener: null when the path is no regular file or cannot be opened.
    static Z5File* open(const char* path, bool forWrite);

    std::int64_t getSize() override { return size; }
    std::int64_t getPosition() override { return position; }
    bool seek(std::int64_t newPosition) override;
    std::int64_t read(void* buffer, std::int64_t count) override;
    bool write(const void* buffer, std::int64_t count) override;

private:
    explicit Z5File_stdio(ContentIo::StdioFile openStream, std::int64_t openSize);

    std::int64_t position = 0;
    std::int64_t size = 0;
    ContentIo::StdioFile stream;
};

} // namespace Ysk::Z5M
