/*
 * Finds or creates the artefact folder and copies files into it, reporting file system failures as
 * empty paths.
 */
#include "tests/support/TestArtefacts.h"

#include <cstdio>
#include <cstdlib>
#include <system_error>

namespace Felu::Test {

std::filesystem::path artefactsFolder()
{
    const char* configured = std::getenv(kArtefactsFolderVariable);
    // A variable set to an empty string counts as unset.
    const std::filesystem::path folder = std::filesystem::absolute(
        configured != nullptr && *configured != 0 ? configured : kDefaultArtefactsFolder);
    std::error_code error;
    std::filesystem::create_directories(folder, error);
    // create_directories also returns false for a folder that already exists, so the outcome is
    // judged by what is there now.
    return std::filesystem::is_directory(folder, error) ? folder : std::filesystem::path();
}

std::filesystem::path keepArtefact(const std::filesystem::path& file, const std::string& name)
{
    const std::filesystem::path folder = artefactsFolder();
    if (folder.empty())
        return {};
    const std::filesystem::path kept = folder / name;
    std::error_code error;
    // An earlier artefact of the same name is replaced.
    if (! std::filesystem::copy_file(file, kept, std::filesystem::copy_options::overwrite_existing, error))
        return {};
    std::printf("kept for a look: %s\n", kept.c_str());
    return kept;
}

} // namespace Felu::Test
