#pragma once
// The fixture of settings panel tests: a fresh skin store over a written skin, an
// engine plug-in object whose recording host answers the settings requests as a
// test scripts them, the scripted menu presenter, and an engine editor opened
// without a window (its frame keeps the modal stack). Header only; test thread.

#include "engine/host/VorVendorCodes.h"
#include "tests/support/VstPluginRig.h"
#include "tests/support/ui/ScriptedMenuPresenter.h"
#include "tests/support/ui/SkinFixtures.h"
#include "ui/panel/editor/VstEditor.h"

#include <string>
#include <vector>

namespace Felu::Test {

class SettingsPanelRig : public SkinFixture {
public:
    // The strips and rectangles of the default skin.
    static constexpr int kButtonWidth = 10;
    static constexpr int kButtonFrameHeight = 8;
    static constexpr int kCloseWidth = 12;
    static constexpr int kCloseFrameHeight = 10;

    // Button at (0, 0), a 60 × 40 panel with its close button at (4, 5), no hover strips.
    static constexpr const char* kDefaultSkin =
        "ioPopupButton.backgroundBitmap = button.png\nioPopupButton.hasHover = false\n"
        "ioConfigPanel.size = 60x40\nioConfigPanel.backgroundColor = #204060\n"
        "ioConfigPanel.closeButton.backgroundBitmap = close.png\nioConfigPanel.closeButton.position = 4x5\n"
        "ioConfigPanel.closeButton.hasHover = false\n";

protected:
    void SetUp() override
    {
        SkinFixture::SetUp();
        root.write("button.png", pngStripBytes(kButtonWidth, kButtonFrameHeight,
                                               { juce::Colours::white, juce::Colours::black }));
        root.write("close.png", pngStripBytes(kCloseWidth, kCloseFrameHeight,
                                              { juce::Colours::white, juce::Colours::black }));
        skin(kDefaultSkin);
        plugin.host.sentTextValues.insert(VorVendorCodes::kSetConfiguration);
        plugin.create();
    }

    void TearDown() override
    {
        closeEditor();
        SkinFixture::TearDown();
    }

    void skin(const std::string& text)
    {
        root.write("settings.properties", text);
        rebuildStore();
    }

    // The host serves `text` for every configuration request.
    void serveConfiguration(const std::string& text)
    {
        plugin.host.answerVendor(VorVendorCodes::kGetConfiguration, VorVendorCodes::kServed, text);
    }

    Vudarar::VstEditor::VstEditorFrame* openEditor()
    {
        if (editor == nullptr) {
            editor = new Vudarar::VstEditor(nullptr);
            editor->open(nullptr);
        }
        return editor->getEditorFrame();
    }
    void closeEditor()
    {
        if (editor == nullptr)
            return;
        editor->close();
        delete editor;
        editor = nullptr;
    }
    Vudarar::VstEditor::VstEditorFrame* frame() { return editor != nullptr ? editor->getEditorFrame() : nullptr; }

    VSTGUI::CMouseEventResult mouseDown(VSTGUI::CPoint where, VSTGUI::CButtonState buttons = VSTGUI::kLButton)
    {
        return frame()->platformOnMouseDown(where, buttons);
    }
    VSTGUI::CMouseEventResult mouseMove(VSTGUI::CPoint where, VSTGUI::CButtonState buttons = VSTGUI::kLButton)
    {
        return frame()->platformOnMouseMoved(where, buttons);
    }
    VSTGUI::CMouseEventResult mouseUp(VSTGUI::CPoint where, VSTGUI::CButtonState buttons = VSTGUI::kLButton)
    {
        return frame()->platformOnMouseUp(where, buttons);
    }

    std::vector<VstIntPtr> requests() const { return plugin.host.vendorValues(); }

    VstPluginRig plugin;
    ScriptedMenuPresenter menus;
    Vudarar::VstEditor* editor = nullptr;
};

} // namespace Felu::Test
