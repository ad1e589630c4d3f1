/*
 * Ties the scripted panel's life to this view being attached: attaching builds the root through
 * loadPluginUI, takes over its size and may add a settings button, and removal takes these down in
 * reverse order. loadPluginUI publishes the root to scripts, then loads the skins, then binds,
 * because binding is what runs the scripts. The script context is the engine's, not the view's, so
 * removal also clears the window global.
 */
#include "ui/panel/frontend/FrontEndEditor.h"

#include "engine/content/VorExpansion.h"
#include "engine/content/VorProject.h"
#include "engine/host/EngineVst.h"
#include "framework/plugin/PluginDescription.h"
#include "framework/script/ScriptBinding.h"
#include "ui/panel/frontend/VorFrontEndPluginUI.h"

#include <picojson.h>

namespace Vudarar {

const std::string frontEndEditorClassName = "frontEndEditor";

namespace {

// Returns a reference so the setter can assign through it. The local static is null from its first
// use, whatever the order of static initialisation.
FrontEndEditor::SettingsButtonFactory& settingsButtonFactory()
{
    static FrontEndEditor::SettingsButtonFactory factory = nullptr;
    return factory;
}

void loadExpansionSkin(VorFrontEndPluginUI& root, VorExpansion* expansion)
{
    if (expansion == nullptr)
        return;
    // The local shared pointer keeps the file system alive while the root reads from it.
    if (const std::shared_ptr<FileSystem> fileSystem = expansion->getFileSystem())
        root.loadFromFileSystem(fileSystem.get(), FrontEndEditor::kUiFolder);
}

} // namespace

void FrontEndEditor::setSettingsButtonFactory(SettingsButtonFactory factory) { settingsButtonFactory() = factory; }

FrontEndEditor::FrontEndEditor(EngineVst* engine) : listener(engine), engine(engine)
{
    // The front end shows no scroll bars whatever the skin's width says.
    setScrollbarWidth(0);
}

VSTGUI::CView* FrontEndEditor::makeForPlugin(VstPlugin& plugin, VSTGUI::CFrame&)
{
    auto* engine = dynamic_cast<EngineVst*>(&plugin);
    return engine != nullptr ? new FrontEndEditor(engine) : nullptr;
}

FrontEndEditor::~FrontEndEditor()
{
    if (engine != nullptr)
        Script::invalidate(engine->getContext(), this);
}

VorFrontEndPluginUI* FrontEndEditor::loadPluginUI(EngineVst* engine, VSTGUI::CViewContainer* editor,
                                                 VSTGUI::CControlListener* listener, const std::string& startScript)
{
    VorProject* project = engine != nullptr ? engine->getProject() : nullptr;
    if (project == nullptr)
        return nullptr;
    auto* root = new VorFrontEndPluginUI(listener, engine, startScript);
    const PluginDescription* description = project->getPluginDescription();
    if (description != nullptr && description->hasJavascriptSupport() && engine->getContext() != nullptr) {
        engine->collectGarbage();
        // Has to come before bindControls, which runs the panel scripts and the start text; both
        // may use the window global.
        Script::setGlobal(engine->getContext(), kWindowGlobal, static_cast<CustomPluginUI*>(root));
    }
    loadExpansionSkin(*root, project->getUserExpansion());
    for (int index = 0; index < project->getNumExpansions(); ++index)
        loadExpansionSkin(*root, project->getExpansion(index));
    root->bindControls(kUiFolder, picojson::value());
    if (editor != nullptr)
        editor->addView(root);
    return root;
}

bool FrontEndEditor::attached(VSTGUI::CView* parent)
{
    const bool result = ScrollingContainer::attached(parent);
    pluginUI = loadPluginUI(engine, this, &listener, kStartScript);
    // Without an engine project the view stays empty and keeps its size. Past this point engine is
    // not null, which addSettingsButton relies on.
    if (pluginUI == nullptr)
        return result;
    const VSTGUI::CRect rootSize = pluginUI->getViewSize();
    setViewSize(rootSize);
    setMouseableArea(rootSize);
    addSettingsButton();
    return result;
}

void FrontEndEditor::addSettingsButton()
{
    if (settingsButtonFactory() == nullptr || engine->canHostDo(kOwnHostCanDo) == 0)
        return;
    settingsButton = settingsButtonFactory()(*engine);
    if (settingsButton != nullptr)
        addView(settingsButton);
}

bool FrontEndEditor::removed(VSTGUI::CView* parent)
{
    if (settingsButton != nullptr) {
        removeView(settingsButton, true);
        settingsButton = nullptr;
    }
    if (pluginUI != nullptr) {
        VorFrontEndPluginUI* root = pluginUI;
        // Cleared before removeView, since the root's removed() runs closing scripts and
        // getPluginUI must not hand out a root that is going away.
        pluginUI = nullptr;
        removeView(root, true);
    }
    const bool result = ScrollingContainer::removed(parent);
    if (engine != nullptr && engine->getContext() != nullptr) {
        engine->collectGarbage();
        // Comes after the root's removal, whose closing scripts may still use window.
        Script::setGlobal(engine->getContext(), kWindowGlobal, nullptr);
    }
    return result;
}

} // namespace Vudarar
