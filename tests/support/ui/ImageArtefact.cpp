/*
 * Writes the kept image as a PNG at destruction if the current test has failed by then, so an
 * instance has to live until after the checks it illustrates.
 */
#include "tests/support/ui/ImageArtefact.h"

#include <gtest/gtest.h>

namespace Felu::Test {

ImageArtefact::ImageArtefact(const juce::Image& image, std::string name) : image(image), name(std::move(name)) {}

ImageArtefact::~ImageArtefact()
{
    if (testing::Test::HasFailure()) {
        const std::string path = write();
        if (! path.empty())
            std::printf("image artefact: %s\n", path.c_str());
    }
}

std::string ImageArtefact::write() const
{
    // An invalid image or an empty folder path ends in an empty result, and the destructor then
    // prints nothing.
    if (! image.isValid())
        return {};
    const std::filesystem::path folderPath = artefactsFolder();
    if (folderPath.empty())
        return {};
    const juce::File folder(folderPath.string());
    const juce::File file = folder.getChildFile(juce::String(name) + ".png");
    // JUCE's FileOutputStream appends to an existing file, so an earlier PNG must go first.
    file.deleteFile();
    juce::FileOutputStream stream(file);
    juce::PNGImageFormat png;
    if (! stream.openedOk() || ! png.writeImageToStream(image, stream))
        return {};
    return file.getFullPathName().toStdString();
}

} // namespace Felu::Test
