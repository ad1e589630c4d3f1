#pragma once
// Where failing tests leave files for a person to look at (images, screenshots):
// $FELU_TEST_ARTEFACTS, else "test-artefacts" in the working folder. Test thread.

#include <filesystem>
#include <string>

namespace Felu::Test {

constexpr const char* kArtefactsFolderVariable = "FELU_TEST_ARTEFACTS";
constexpr const char* kDefaultArtefactsFolder = "test-artefacts";

// The folder, created when missing; empty when it cannot be made.
std::filesystem::path artefactsFolder();

// Copies `file` into the folder as `name` and prints where; the copy's path, or empty.
std::filesystem::path keepArtefact(const std::filesystem::path& file, const std::string& name);

} // namespace Felu::Test
