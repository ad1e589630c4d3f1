#pragma once
// Skin tests: a fixture that gives each test a fresh skin store over its own
// temporary skin root (scale 1, no scale folder) and destroys the singletons
// after it, and PNG bytes made in memory. Test thread (the UI thread of the test).

#include "tests/support/ScopedUiThread.h"
#include "tests/support/SingletonFixture.h"
#include "tests/support/TempDir.h"
#include "framework/threading/Executionner.h"
#include "ui/skin/GuiProperties.h"

#include <juce_graphics/juce_graphics.h>

#include <string>
#include <vector>

namespace Felu::Test {

// The PNG file bytes of a width × height image of one colour.
inline std::string pngBytes(int width, int height, juce::Colour colour = juce::Colours::red)
{
    juce::Image image(juce::Image::ARGB, width, height, true, juce::SoftwareImageType());
    image.clear(image.getBounds(), colour);
    juce::MemoryOutputStream out;
    juce::PNGImageFormat().writeImageToStream(image, out);
    return std::string(static_cast<const char*>(out.getData()), out.getDataSize());
}

// The PNG file bytes of a vertical strip: one frame of width × frameHeight per colour.
inline std::string pngStripBytes(int width, int frameHeight, const std::vector<juce::Colour>& colours)
{
    const int frames = static_cast<int>(colours.size());
    juce::Image image(juce::Image::ARGB, width, frameHeight * frames, true, juce::SoftwareImageType());
    for (int i = 0; i < frames; ++i)
        image.clear(juce::Rectangle<int>(0, i * frameHeight, width, frameHeight), colours[static_cast<std::size_t>(i)]);
    juce::MemoryOutputStream out;
    juce::PNGImageFormat().writeImageToStream(image, out);
    return std::string(static_cast<const char*>(out.getData()), out.getDataSize());
}

class SkinFixture : public SingletonFixture {
protected:
    void SetUp() override
    {
        Vudarar::GuiProperties::setSkinRoot(root.str());
        Vudarar::GuiProperties::setUiScale({}, 1.0f);
    }

    void TearDown() override
    {
        SingletonFixture::TearDown();
        Vudarar::GuiProperties::skinRoot.clear();
        Vudarar::GuiProperties::setUiScale({}, 1.0f);
    }

    Vudarar::GuiProperties& store() { return *Vudarar::GuiProperties::get(); }
    // Destroys the store, so the next request reads the skin root again.
    void rebuildStore() { Vudarar::destroyExecutionners(nullptr); }

    ScopedUiThread uiThread;
    TempDir root;
};

} // namespace Felu::Test
