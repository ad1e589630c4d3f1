/*
 * Ties a temporary folder and an environment variable to object lifetimes: constructors set them
 * up, destructors undo it.
 */
#include "tests/support/TempDir.h"

#include <cstdlib>
#include <fstream>
#include <iterator>
#include <stdexcept>
#include <system_error>
#include <sys/stat.h>

namespace Felu::Test {

TempDir::TempDir()
{
    std::string pattern = (std::filesystem::temp_directory_path() / "felu-test-XXXXXX").string();
    // mkdtemp overwrites the six X's in place, so the pattern must be a writable buffer, and it
    // names the folder only after success.
    if (::mkdtemp(pattern.data()) == nullptr)
        throw std::runtime_error("mkdtemp failed");
    root = pattern;
}

TempDir::~TempDir()
{
    std::error_code ec;
    // Restore permissions a test may have removed, so the folder can go.
    for (auto it = std::filesystem::recursive_directory_iterator(
             root, std::filesystem::directory_options::skip_permission_denied, ec);
         !ec && it != std::filesystem::recursive_directory_iterator(); it.increment(ec)) {
        // chmod follows links, so they are skipped to leave targets outside the folder alone. A
        // directory gets its mode back before the increment descends into it.
        if (!it->is_symlink(ec))
            ::chmod(it->path().c_str(), 0700);
    }
    std::filesystem::remove_all(root, ec);
}

std::filesystem::path TempDir::write(const std::string& relative, const std::string& bytes) const
{
    // Pass a relative path: joining an absolute one would discard root.
    const auto target = root / relative;
    std::filesystem::create_directories(target.parent_path());
    std::ofstream out(target, std::ios::binary);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    return target;
}

std::string TempDir::read(const std::string& relative) const { return readFileBytes(root / relative); }

std::string readFileBytes(const std::filesystem::path& path)
{
    // A file that cannot be opened reads as an empty string, just like an empty file.
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

ScopedEnv::ScopedEnv(const char* variable, const std::optional<std::string>& value) : name(variable)
{
    // Copied before the change below, which may invalidate the pointer. An empty optional means
    // the variable was unset, unlike one set to an empty string.
    if (const char* old = std::getenv(variable))
        previous = std::string(old);
    if (value)
        ::setenv(variable, value->c_str(), 1);
    else
        ::unsetenv(variable);
}

ScopedEnv::~ScopedEnv()
{
    if (previous)
        ::setenv(name.c_str(), previous->c_str(), 1);
    else
        ::unsetenv(name.c_str());
}

} // namespace Felu::Test
