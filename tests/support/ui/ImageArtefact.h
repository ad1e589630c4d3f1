#pragma once
// Keeps a rendered image and writes it as "<name>.png" to $FELU_TEST_ARTEFACTS
// (default "test-artefacts/") when the running test has failed. Test thread.

#include "tests/support/TestArtefacts.h"

#include <juce_graphics/juce_graphics.h>

#include <string>

namespace Felu::Test {

class ImageArtefact {
public:
    static constexpr const char* kFolderVariable = kArtefactsFolderVariable;
    static constexpr const char* kDefaultFolder = kDefaultArtefactsFolder;

    ImageArtefact(const juce::Image& image, std::string name);
    ~ImageArtefact();
    ImageArtefact(const ImageArtefact&) = delete;
    ImageArtefact& operator=(const ImageArtefact&) = delete;

    // Writes the PNG now; its path, or empty when it could not be written.
    std::string write() const;

private:
    juce::Image image;
    std::string name;
};

} // namespace Felu::Test
