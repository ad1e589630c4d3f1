#pragma once
// The fixture of the value-control item tests (knobs, faders, buttons): the panel
// rig with a root that answers chosen parameter defaults, an outer listener that
// records gestures and values in order before passing values to the engine, skin
// lines merged into the skin store, solid-colour bitmap files, and the UI scale
// restored afterwards. Header only (suites that link the panel library). Test thread.

#include "tests/support/TempDir.h"
#include "tests/support/ui/PanelRig.h"
#include "tests/support/ui/SkinFixtures.h"
#include "ui/panel/items/CustomPluginUI.h"
#include "ui/skin/GuiProperties.h"
#include "ui/skin/PropertiesLoader.h"

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

namespace Felu::Test {

// A root whose parameters have the defaults a test gives.
class DefaultAnsweringRoot : public Vudarar::CustomPluginUI {
public:
    using CustomPluginUI::CustomPluginUI;
    float getParameterDefaultValue(std::int32_t tag) override
    {
        const auto found = defaults.find(tag);
        return found != defaults.end() ? found->second : CustomPluginUI::getParameterDefaultValue(tag);
    }
    std::map<std::int32_t, float> defaults;
};

// The root's outer listener: "begin <tag>", "value <tag> <v>", "end <tag>" in order;
// values also reach the engine as automated changes.
class RecordingOuterListener : public VSTGUI::CControlListener {
public:
    explicit RecordingOuterListener(EngineVst& engine) : engine(engine) {}
    void valueChanged(VSTGUI::CControl* control) override
    {
        std::ostringstream line;
        line << "value " << control->getTag() << ' ' << control->getValue();
        events.push_back(line.str());
        engine.setParameterAutomated(control->getTag(), control->getValue());
    }
    void controlBeginEdit(VSTGUI::CControl* control) override
    {
        events.push_back("begin " + std::to_string(control->getTag()));
    }
    void controlEndEdit(VSTGUI::CControl* control) override
    {
        events.push_back("end " + std::to_string(control->getTag()));
        if (onEndEdit)
            onEndEdit();
    }

    std::vector<std::string> take()
    {
        std::vector<std::string> taken;
        taken.swap(events);
        return taken;
    }

    std::vector<std::string> events;
    // Runs after an end of gesture is recorded (tests note what happened before it).
    std::function<void()> onEndEdit;

private:
    EngineVst& engine;
};

class ValueControlRig : public PanelRig {
public:
    // Starts at the unscaled skin whatever an earlier test left, and leaves it so.
    ValueControlRig() { Vudarar::GuiProperties::setUiScale({}, 1.0f); }
    ~ValueControlRig() override
    {
        closePanel();
        Vudarar::GuiProperties::setUiScale({}, 1.0f);
    }

    // Builds the root as the panel rig does, with the answering root and the recording listener.
    DefaultAnsweringRoot& answeringRoot()
    {
        if (panelRoot == nullptr) {
            EditorEngine& current = engine();
            current.installLog();
            outer = std::make_unique<RecordingOuterListener>(current);
            panelFrame = new VSTGUI::CFrame(VSTGUI::CRect(0, 0, kEditorWidth, kEditorHeight), nullptr);
            useFrame(panelFrame);
            auto* created = new DefaultAnsweringRoot(outer.get(), &current, &current.getMainTimer());
            created->VSTGUI::CView::setViewSize(VSTGUI::CRect(0, 0, kEditorWidth, kEditorHeight), false);
            created->setMouseableArea(created->getViewSize());
            created->setDukContext(current.getContext());
            Vudarar::Script::setGlobal(current.getContext(), "window", static_cast<Vudarar::CustomPluginUI*>(created));
            panelFrame->addView(created);
            panelRoot = created;
        }
        return *static_cast<DefaultAnsweringRoot*>(panelRoot);
    }

    // Runs `text` with the answering root in place.
    std::string script(const std::string& text)
    {
        answeringRoot();
        return run(text);
    }

    // Skin lines ("Class.key = value") merged into the store.
    void skin(const std::string& lines)
    {
        answeringRoot();
        Vudarar::PropertiesLoader loader;
        loader.loadText(lines);
        Vudarar::GuiProperties::get()->merge(loader);
    }

    // A solid bitmap file; answers its absolute path for skin lines.
    std::string bitmap(const std::string& name, int width, int height, juce::Colour colour = juce::Colours::red)
    {
        return images.write(name, pngBytes(width, height, colour)).string();
    }

    // Binds every registered control by its tag (as a loaded skin does).
    void bind() { answeringRoot().bindControls({}, picojson::value()); }

    // The first item of a class, as `Item`.
    template <class Item>
    Item* item(const std::string& className)
    {
        const auto items = answeringRoot().getControls(className);
        return items.empty() ? nullptr : dynamic_cast<Item*>(items.front());
    }

    std::vector<std::string> outerEvents() { return outer->take(); }

    std::unique_ptr<RecordingOuterListener> outer;
    TempDir images;
};

} // namespace Felu::Test
