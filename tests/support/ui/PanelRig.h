#pragma once
// The fixture of scripted-panel tests: the editor rig's engine (its real script
// context, with the panel classes installed by the engine's script installers and
// a native log(...)), a panel root shown in a headless frame as "window", an
// outer listener that sends edits to the engine (recorded by the rig's host as
// audioMasterAutomate), and a plain test control class "TestControl" (class name,
// tag) that other classes' tests may stand in with. Header only: only suites that
// link the panel library include it. Test thread, which is the UI thread.

#include "engine/host/EngineVst.h"
#include "framework/script/ScriptBinding.h"
#include "tests/support/TempDir.h"
#include "tests/support/ui/EditorRig.h"
#include "ui/panel/items/CustomPanelItemControl.h"
#include "ui/panel/items/CustomPluginUI.h"
#include "ui/panel/scripting/PanelScriptClasses.h"
#include "ui/skin/GuiProperties.h"
#include "ui/toolkit/views/CControl.h"
#include "ui/toolkit/frame/CFrame.h"

#include <memory>
#include <string>
#include <vector>

namespace Felu::Test {

// The outer listener of the root: edits set the engine parameter with automation.
class EngineParameterListener : public VSTGUI::CControlListener {
public:
    explicit EngineParameterListener(EngineVst& engine) : engine(engine) {}
    void valueChanged(VSTGUI::CControl* control) override
    {
        engine.setParameterAutomated(control->getTag(), control->getValue());
    }

private:
    EngineVst& engine;
};

// A plain bound control: a press notifies and starts an edit, a left-button move sets
// the value to x / width of its parent's coordinates and tells the listener, the
// release ends the edit.
class TestPanelControl : public Vudarar::CustomPanelItemControl<VSTGUI::CControl> {
public:
    static constexpr double kSide = 20;
    static constexpr const char* kScriptName = "TestControl";

    TestPanelControl(const std::string& className, std::int32_t tag)
        : CustomPanelItemControl<VSTGUI::CControl>(className, tag, VSTGUI::CRect(0, 0, kSide, kSide), nullptr, tag)
    {
    }

    VSTGUI::CView* init(const picojson::value& params, const std::string& basePath, const std::string& className,
                        Vudarar::CustomPluginUI* ui) override
    {
        CustomPanelItem::init(params, basePath, className, ui);
        setTag(CustomPanelItem::tag);
        return this;
    }

    VSTGUI::CMouseEventResult onMouseDown(VSTGUI::CPoint& where, const VSTGUI::CButtonState& buttons) override
    {
        Vudarar::PanelDispatchScope scope;
        notifyMouseDown(buttons, where);
        return VSTGUI::kMouseEventHandled;
    }
    VSTGUI::CMouseEventResult onMouseMoved(VSTGUI::CPoint& where, const VSTGUI::CButtonState& buttons) override
    {
        Vudarar::PanelDispatchScope scope;
        if (buttons.getButtonState() == VSTGUI::kLButton) {
            setValue(static_cast<float>((where.x - getViewSize().left) / getWidth()));
            valueChanged();
        }
        notifyMouseMoved(buttons, where);
        return VSTGUI::kMouseEventHandled;
    }
    VSTGUI::CMouseEventResult onMouseUp(VSTGUI::CPoint& where, const VSTGUI::CButtonState& buttons) override
    {
        Vudarar::PanelDispatchScope scope;
        notifyMouseUp(buttons, where);
        return VSTGUI::kMouseEventHandled;
    }

    void setValue(float newValue) override
    {
        ++valueSets;
        CustomPanelItemControl<VSTGUI::CControl>::setValue(newValue);
    }

    static void registerScriptClass(duk_context* ctx)
    {
        Vudarar::Script::registerConstructor<TestPanelControl, std::string, std::int32_t>(ctx, kScriptName);
        Vudarar::Script::setBaseClass<TestPanelControl, Vudarar::CustomPanelItem>(ctx);
    }

    // How often the value was set (by anyone).
    int valueSets = 0;
};

class PanelRig : public EditorRig {
public:
    static constexpr const char* kTestControlStep = "test control";

    static constexpr int kNumParameters = 12;

    PanelRig()
    {
        std::string parameters = R"({"p":[)";
        for (int i = 0; i < kNumParameters; ++i)
            parameters += (i > 0 ? "," : "") + std::string(R"({"id":"p)") + std::to_string(i) + R"(","n":"P)"
                          + std::to_string(i) + R"("})";
        content.write("parameters.json", parameters + "]}");
        Vudarar::PanelScriptSteps::add(Vudarar::PanelScriptSteps::kFader, kTestControlStep,
                                       &TestPanelControl::registerScriptClass);
    }
    ~PanelRig() override
    {
        closePanel();
        Vudarar::PanelScriptSteps::remove(kTestControlStep);
    }

    // Builds the root (in a frame of the rig's editor size) once; "window" in scripts.
    Vudarar::CustomPluginUI& root()
    {
        if (panelRoot != nullptr)
            return *panelRoot;
        EditorEngine& current = engine();
        current.installLog();
        listener = std::make_unique<EngineParameterListener>(current);
        panelFrame = new VSTGUI::CFrame(VSTGUI::CRect(0, 0, kEditorWidth, kEditorHeight), nullptr);
        useFrame(panelFrame);
        panelRoot = new Vudarar::CustomPluginUI(listener.get(), &current, &current.getMainTimer());
        panelRoot->VSTGUI::CView::setViewSize(VSTGUI::CRect(0, 0, kEditorWidth, kEditorHeight), false);
        panelRoot->setMouseableArea(panelRoot->getViewSize());
        panelRoot->setDukContext(current.getContext());
        Vudarar::Script::setGlobal(current.getContext(), "window", panelRoot);
        panelFrame->addView(panelRoot);
        return *panelRoot;
    }

    // Runs `text` with the root in place; answers the completion value.
    std::string run(const std::string& text)
    {
        root();
        return eval(text);
    }

    // The editor closes: the frame and the root go (the engine and its context stay).
    void closePanel()
    {
        if (panelFrame == nullptr)
            return;
        useFrame(nullptr);
        panelFrame->forget();
        panelFrame = nullptr;
        panelRoot = nullptr;
    }

    // Adds skin lines to the store (a file of the rig's skin folder, merged).
    void useSkin(const std::string& lines)
    {
        const std::string name = "skin" + std::to_string(++skinFiles) + ".properties";
        skin.write(name, lines);
        Vudarar::GuiProperties::get()->mergeProperties((skin.path() / name).string(), false,
                                                       [](const std::string&) { return true; });
    }

    // The values the engine sent to the host as automation, for one parameter.
    std::vector<float> automated(VstInt32 index) const
    {
        std::vector<float> values;
        for (const auto& call : hostCalls(audioMasterAutomate))
            if (call.index == index)
                values.push_back(call.opt);
        return values;
    }

    TempDir skin;
    int skinFiles = 0;
    std::unique_ptr<EngineParameterListener> listener;
    VSTGUI::CFrame* panelFrame = nullptr;
    Vudarar::CustomPluginUI* panelRoot = nullptr;
};

} // namespace Felu::Test
