#pragma once
// Shared set-up of the level widget tests: the panel rig with solid-colour frame
// strips registered as skin bitmaps (dark grey, green, blue) and a fake module
// offering its meter. Test thread (the UI thread).

#include "tests/support/ui/FakeModules.h"
#include "tests/support/ui/PanelRig.h"
#include "tests/support/ui/SkinFixtures.h"
#include "ui/skin/GuiProperties.h"
#include "ui/toolkit/drawing/CColor.h"

#include <juce_graphics/juce_graphics.h>

#include <string>
#include <vector>

namespace Felu::Test {

inline const VSTGUI::CColor kStripGrey { 64, 64, 64, 255 };
inline const VSTGUI::CColor kStripGreen { 0, 255, 0, 255 };
inline const VSTGUI::CColor kStripBlue { 0, 0, 255, 255 };

class VuWidgetRig : public PanelRig {
public:
    // Registers `name` as a strip of `frames` frames of width × frameHeight (grey, green, blue).
    void addStrip(const std::string& name, int width, int frameHeight, int frames)
    {
        const juce::Colour colours[] = { juce::Colour(64, 64, 64), juce::Colour(0, 255, 0), juce::Colour(0, 0, 255) };
        std::vector<juce::Colour> frameColours;
        for (int f = 0; f < frames; ++f)
            frameColours.push_back(colours[f % 3]);
        const std::string png = pngStripBytes(width, frameHeight, frameColours);
        Vudarar::GuiProperties::get()->getBitmapFromMemory(name, png.data(), png.size());
    }

    // The root's child view at `index`, as an item class.
    template <class Item>
    Item* child(std::size_t index)
    {
        return dynamic_cast<Item*>(root().VSTGUI::CViewContainer::getView(index));
    }

    // Runs the meter updater once (with every other manual timer).
    void tick() { advance(33); }

    double number(const std::string& expression) { return std::stod(run(expression)); }
};

} // namespace Felu::Test
