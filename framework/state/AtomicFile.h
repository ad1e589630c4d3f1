#pragma once
// Whole-file writes that replace the target only once the new bytes are safely
// on disk: a temporary file in the same folder is written, closed and renamed.

#include <string>

namespace Vudarar {

class AtomicFile {
public:
    // True only after a full write, close and rename. On failure the previous
    // file (if any) is untouched and no temporary file is left behind.
    static bool write(const std::string& path, const std::string& bytes);
    static bool write(const std::string& path, const void* data, std::size_t size);

    // Creates `path` with `bytes` only when nothing exists there (exclusive
    // creation never replaces a file); a half-written new file is removed.
    static bool createExclusive(const std::string& path, const std::string& bytes);
};

} // namespace Vudarar
