#pragma once
// The fixture of front-end tests: the editor rig's engine with its real editor,
// whose frame gets the front-end editor at each open; a content folder with
// twelve parameters (index 7 is "Cutoff") and "ui" files written by the test;
// the panel core's test control and a gesture control ("GestureControl": a
// press begins an edit, the release ends it); the engine processing blocks at the
// rig's rate with the editor open. Header only: only suites that link the panel
// library include it. Test thread, which is the UI thread.

#include "engine/host/EngineVst.h"
#include "tests/support/ui/EditorRig.h"
#include "tests/support/ui/PanelRig.h"
#include "ui/panel/editor/EngineEditor.h"
#include "ui/panel/frontend/FrontEndEditor.h"
#include "ui/panel/scripting/PanelScriptClasses.h"
#include "ui/panel/frontend/VorFrontEndPluginUI.h"
#include "ui/toolkit/frame/CFrame.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <string>
#include <vector>

namespace Felu::Test {

class GestureTestControl : public TestPanelControl {
public:
    static constexpr const char* kScriptName = "GestureControl";
    using TestPanelControl::TestPanelControl;

    VSTGUI::CMouseEventResult onMouseDown(VSTGUI::CPoint& where, const VSTGUI::CButtonState& buttons) override
    {
        beginEdit();
        return TestPanelControl::onMouseDown(where, buttons);
    }
    VSTGUI::CMouseEventResult onMouseUp(VSTGUI::CPoint& where, const VSTGUI::CButtonState& buttons) override
    {
        const VSTGUI::CMouseEventResult result = TestPanelControl::onMouseUp(where, buttons);
        endEdit();
        return result;
    }

    static void registerScriptClass(duk_context* ctx)
    {
        Vudarar::Script::registerConstructor<GestureTestControl, std::string, std::int32_t>(ctx, kScriptName);
        Vudarar::Script::setBaseClass<GestureTestControl, Vudarar::CustomPanelItem>(ctx);
    }
};

class FrontEndRig : public EditorRig {
public:
    static constexpr const char* kControlsStep = "front end test controls";
    static constexpr int kNumParameters = 12;
    static constexpr int kCutoffIndex = 7;
    static constexpr int kBlockFrames = static_cast<int>(kHostBlockSize);

    FrontEndRig()
    {
        std::string parameters = R"({"p":[)";
        for (int i = 0; i < kNumParameters; ++i) {
            const std::string id = i == kCutoffIndex ? "Cutoff" : "p" + std::to_string(i);
            parameters += (i > 0 ? "," : "") + std::string(R"({"id":")") + id + R"(","n":")" + id + R"("})";
        }
        content.write("parameters.json", parameters + "]}");
        Vudarar::PanelScriptSteps::add(Vudarar::PanelScriptSteps::kFader, kControlsStep, [](duk_context* ctx) {
            TestPanelControl::registerScriptClass(ctx);
            GestureTestControl::registerScriptClass(ctx);
        });
        setEditorFactory([](EditorEngine& engine) { return new Vor::EngineEditor(&engine); });
        Vor::EngineEditor::setFrontEndFactory(&Vudarar::FrontEndEditor::makeForPlugin);
    }
    ~FrontEndRig() override
    {
        closeEditor();
        Vor::EngineEditor::setFrontEndFactory({});
        Vudarar::FrontEndEditor::setSettingsButtonFactory(nullptr);
        Vudarar::PanelScriptSteps::remove(kControlsStep);
    }

    // A file of the main content's "ui" folder ("scripts/a.js", "main.properties").
    void writeUi(const std::string& relative, const std::string& bytes) { content.write("ui/" + relative, bytes); }
    // The same in the user expansion (the data folder).
    void writeUserUi(const std::string& relative, const std::string& bytes) { userFolder.write("ui/" + relative, bytes); }
    void setJavascriptSupport(bool on)
    {
        content.write("pluginDescription.json",
                      R"({"name":"Editor Rig","vendorName":"Felu Vendor","vstid":"TEDR","isSynth":true,)"
                      R"("numOutputs":2,"numInputs":0,"hasJavascriptSupport":)"
                          + std::string(on ? "true" : "false") + R"(,"editorWidth":400,"editorHeight":300})");
    }

    // The front-end editor in the open frame, or null.
    Vudarar::FrontEndEditor* frontEnd()
    {
        VSTGUI::CFrame* open = frame();
        if (open == nullptr)
            return nullptr;
        for (std::size_t index = 0; index < open->getNbViews(); ++index)
            if (auto* editor = dynamic_cast<Vudarar::FrontEndEditor*>(open->getView(index)))
                return editor;
        return nullptr;
    }
    Vudarar::VorFrontEndPluginUI* root()
    {
        Vudarar::FrontEndEditor* editor = frontEnd();
        return editor != nullptr ? editor->getPluginUI() : nullptr;
    }

    // Opens the editor and starts the engine's processing at the rig's rate and block size.
    void openAndResume()
    {
        ASSERT_TRUE(openEditor());
        ASSERT_NE(root(), nullptr);
        engine().dispatcher(effSetSampleRate, 0, 0, nullptr, static_cast<float>(kHostSampleRate));
        engine().dispatcher(effSetBlockSize, 0, kBlockFrames, nullptr, 0.0f);
        engine().dispatcher(effMainsChanged, 0, 1, nullptr, 0.0f);
    }

    // Renders `blocks` blocks of kBlockFrames; answers the peak of what came out.
    float renderBlocks(int blocks)
    {
        float peak = 0.0f;
        for (int b = 0; b < blocks; ++b) {
            float* outs[2] = { outLeft.data(), outRight.data() };
            float* ins[2] = { nullptr, nullptr };
            engine().processReplacing(ins, outs, kBlockFrames);
            for (std::size_t i = 0; i < outLeft.size(); ++i)
                peak = std::max({ peak, std::fabs(outLeft[i]), std::fabs(outRight[i]) });
        }
        return peak;
    }

    // A failure per alert shown so far.
    void expectNoAlert()
    {
        for (const auto& request : alerts->requests())
            ADD_FAILURE() << request.title << ": " << request.message;
    }

private:
    std::vector<float> outLeft = std::vector<float>(kBlockFrames);
    std::vector<float> outRight = std::vector<float>(kBlockFrames);
};

} // namespace Felu::Test
