#pragma once
// The view the engine's editor puts into its frame: a scroll view of skin class
// "frontEndEditor" that, once attached, builds the scripted front end (panel
// root, skin of every content folder, panel scripts, "main();") and shows it,
// plus the settings button inside the product's own host; dropped again when
// removed. Owned by the editor's frame; UI thread only.

#include "ui/panel/frontend/CustomPluginUiListener.h"
#include "ui/widgets/containers/ScrollingContainer.h"

#include <string>

class EngineVst;

namespace VSTGUI {
class CFrame;
}

namespace Vudarar {

class VstPlugin;
class VorFrontEndPluginUI;

extern const std::string frontEndEditorClassName;

class FrontEndEditor : public ScrollingContainer<&frontEndEditorClassName> {
public:
    static constexpr const char* kStartScript = "main();";
    static constexpr const char* kWindowGlobal = "window";
    static constexpr const char* kUiFolder = "ui";
    // Only the product's own host answers this.
    static constexpr const char* kOwnHostCanDo = "isVorHost";

    // Makes the button that opens the audio and MIDI settings; null: no button.
    using SettingsButtonFactory = VSTGUI::CView* (*)(EngineVst& engine);
    // Process-wide; none until the settings panel exists. Null restores none.
    static void setSettingsButtonFactory(SettingsButtonFactory factory);

    explicit FrontEndEditor(EngineVst* engine);
    // The engine editor's front end for `plugin`: a new editor when it is an engine, else null.
    static VSTGUI::CView* makeForPlugin(VstPlugin& plugin, VSTGUI::CFrame& frame);
    ~FrontEndEditor() override;

    bool attached(VSTGUI::CView* parent) override;
    bool removed(VSTGUI::CView* parent) override;

    // Builds the root: skin of the user expansion and every expansion, scripts, bound
    // controls; added to `editor` when given. Null without an engine project.
    static VorFrontEndPluginUI* loadPluginUI(EngineVst* engine, VSTGUI::CViewContainer* editor,
                                             VSTGUI::CControlListener* listener, const std::string& startScript);

    VorFrontEndPluginUI* getPluginUI() const { return pluginUI; }
    VSTGUI::CView* getSettingsButton() const { return settingsButton; }

    CustomPluginUiListener listener;
    VorFrontEndPluginUI* pluginUI = nullptr;
    EngineVst* engine;

private:
    void addSettingsButton();

    VSTGUI::CView* settingsButton = nullptr;
};

} // namespace Vudarar
