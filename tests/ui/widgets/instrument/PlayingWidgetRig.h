#pragma once
// Shared set-up of the playing widget tests (keyboard, pads, wheels, XY pad): the
// level widget rig over a plug-in with MIDI out on channel 3, so that what the
// widgets send can be read from its two UI MIDI queues; frame-coordinate helpers
// and a pixel probe. Test thread (the UI thread).

#include "tests/ui/widgets/instrument/VuWidgetRig.h"
#include "ui/toolkit/views/CView.h"

#include <juce_graphics/juce_graphics.h>

#include <cstdint>
#include <string>
#include <vector>

namespace Felu::Test {

class PlayingWidgetRig : public VuWidgetRig {
public:
    static constexpr std::uint8_t kPluginChannel = 3;

    PlayingWidgetRig()
    {
        content.write("pluginDescription.json",
                      R"({"name":"Playing Rig","vendorName":"Felu Vendor","vstid":"TPLR","isSynth":true,)"
                      R"("numOutputs":2,"numInputs":0,"hasMidiOut":true,"hasJavascriptSupport":true,)"
                      R"("editorWidth":)"
                          + std::to_string(kEditorWidth) + R"(,"editorHeight":)" + std::to_string(kEditorHeight)
                          + "}");
    }

    // Registers `name` as a skin bitmap of one colour.
    void addSolid(const std::string& name, int width, int height, juce::Colour colour)
    {
        const std::string png = pngBytes(width, height, colour);
        Vudarar::GuiProperties::get()->getBitmapFromMemory(name, png.data(), png.size());
    }

    // Builds the script item `variable` = new `scriptClass`(`className`), registered with the
    // root and put in it by hand (the root's grid would move it); answers it.
    template <class Item>
    Item* place(const std::string& variable, const std::string& scriptClass, const std::string& className)
    {
        playingEngine();
        run("var " + variable + " = new " + scriptClass + "('" + className + "'); window.registerView(" + variable
            + ");");
        const auto found = root().getControls(className);
        auto* item = found.empty() ? nullptr : dynamic_cast<Item*>(found.back());
        if (item != nullptr)
            root().VSTGUI::CViewContainer::addView(item->getView());
        return item;
    }

    EditorEngine& playingEngine()
    {
        EditorEngine& current = engine();
        current.midiChannel = kPluginChannel;
        return current;
    }

    // The bytes sent towards the host since the last call.
    std::vector<std::uint8_t> sentToHost()
    {
        playingEngine();
        return uiMidi(kHostMidiQueue);
    }

    // The centre of `view` (placed in its parent) in frame coordinates.
    static VSTGUI::CPoint centreOf(const VSTGUI::CView& view)
    {
        VSTGUI::CPoint point = view.getViewSize().getCenter();
        return view.localToFrame(point);
    }
    // A point of `view` at fractions (fx, fy) of its size, in frame coordinates.
    static VSTGUI::CPoint pointOf(const VSTGUI::CView& view, double fx, double fy)
    {
        const VSTGUI::CRect r = view.getViewSize();
        VSTGUI::CPoint point(r.left + r.getWidth() * fx, r.top + r.getHeight() * fy);
        return view.localToFrame(point);
    }

    juce::Colour pixel(const VSTGUI::CPoint& where)
    {
        return render().getPixelAt(static_cast<int>(where.x), static_cast<int>(where.y));
    }
};

} // namespace Felu::Test
