#pragma once
// An owned stdio file that is only ever opened on a regular file, so no
// content reader blocks on a FIFO or a device. Used by the content file
// systems and by the DSP library's stdio files.

#include <cstdio>
#include <memory>
#include <string>

namespace ContentIo {

struct FileCloser {
    void operator()(std::FILE* file) const
    {
        if (file != nullptr)
            std::fclose(file);
    }
};
using StdioFile = std::unique_ptr<std::FILE, FileCloser>;

// Opens `path` with a stdio mode text ("rb", "r+b", "wb", "w+b", ...). Null when
// the path is not a regular file (after following links) or cannot be opened.
StdioFile openRegularFile(const std::string& path, const std::string& mode);

// Size of an open file in bytes, or -1.
long long fileSize(std::FILE* file);

} // namespace ContentIo
