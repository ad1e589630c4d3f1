#pragma once
// Unpacks ".zip" skins into private temporary folders (mkdtemp, mode 0700) within
// fixed bounds, reuses the folder of an unchanged zip and removes every folder it
// made when destroyed. Owned by the skin store; UI thread.

#include <cstdint>
#include <ctime>
#include <string>
#include <unordered_map>

namespace Vudarar {

class SkinArchive {
public:
    struct Limits {
        std::uint64_t maxTotalBytes = 256ull * 1024ull * 1024ull;
        std::uint64_t maxEntries = 10000;
    };
    // The bounds every unpacking obeys; tests may lower them.
    static Limits& limits();

    SkinArchive() = default;
    ~SkinArchive();
    SkinArchive(const SkinArchive&) = delete;
    SkinArchive& operator=(const SkinArchive&) = delete;

    // The folder holding the zip's regular files (absolute, symlink, directory and
    // ".." entries skipped); "" when the zip cannot be read or breaks a bound, in
    // which case no folder is left behind.
    std::string unpack(const std::string& zipPath);

private:
    struct Unpacked {
        std::uintmax_t size = 0;
        std::int64_t modified = 0;
        std::string folder;
    };
    std::unordered_map<std::string, Unpacked> byCanonicalPath;
};

} // namespace Vudarar
