#pragma once
// Scoped helpers for tests: a temporary folder removed at scope end, and an
// environment variable set (or unset) for the scope and restored after.

#include <filesystem>
#include <optional>
#include <string>

namespace Felu::Test {

class TempDir {
public:
    TempDir();
    ~TempDir();
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;

    const std::filesystem::path& path() const { return root; }
    std::string str() const { return root.string(); }
    std::filesystem::path operator/(const std::string& relative) const { return root / relative; }

    // Writes `bytes` to a file below the folder, creating parent folders.
    std::filesystem::path write(const std::string& relative, const std::string& bytes) const;
    std::string read(const std::string& relative) const;

private:
    std::filesystem::path root;
};

class ScopedEnv {
public:
    ScopedEnv(const char* name, const std::optional<std::string>& value);
    ~ScopedEnv();
    ScopedEnv(const ScopedEnv&) = delete;
    ScopedEnv& operator=(const ScopedEnv&) = delete;

private:
    std::string name;
    std::optional<std::string> previous;
};

std::string readFileBytes(const std::filesystem::path& path);

} // namespace Felu::Test
