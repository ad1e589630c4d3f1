// A knob in the panel root of the open engine editor: its drag reaches the
// engine's edit calls, the host's begin, automate and end records in order, and
// the panel script's "beginEdit" call.

#include "framework/platform/Vst2Interface.h"
#include "tests/support/ui/PanelRig.h"
#include "ui/panel/CustomKnob.h"
#include "ui/panel/EngineEditor.h"
#include "ui/skin/GuiProperties.h"
#include "ui/skin/PropertiesLoader.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace Felu::Test {
namespace {

using Lines = std::vector<std::string>;

constexpr std::int32_t kTag = PanelRig::kNumParameters - 1;

class KnobInTheEditor : public PanelRig {
protected:
    ~KnobInTheEditor() override
    {
        closeEditor();
        Vor::EngineEditor::setFrontEndFactory({});
    }
};

TEST_F(KnobInTheEditor, ADragReachesTheHostInOneGestureAndCallsTheScriptsBeginEdit)
{
    setEditorFactory([](EditorEngine& engine) { return new Vor::EngineEditor(&engine); });
    EditorEngine& current = engine();
    current.installLog();
    EngineParameterListener outer(current);
    Vudarar::CustomPluginUI* editorRoot = nullptr;
    Vor::EngineEditor::setFrontEndFactory([&](Vudarar::VstPlugin&, VSTGUI::CFrame& frame) -> VSTGUI::CView* {
        editorRoot = new Vudarar::CustomPluginUI(&outer, &current, &current.getMainTimer());
        editorRoot->VSTGUI::CView::setViewSize(frame.getViewSize(), false);
        editorRoot->setMouseableArea(frame.getViewSize());
        editorRoot->setDukContext(current.getContext());
        Vudarar::Script::setGlobal(current.getContext(), "window", editorRoot);
        return editorRoot;
    });
    ASSERT_TRUE(openEditor());
    ASSERT_NE(editorRoot, nullptr);
    Vudarar::PropertiesLoader skin;
    skin.loadText("EditorKnob.size = 40x40\n");
    Vudarar::GuiProperties::get()->merge(skin);
    eval("function beginEdit(i) { log('beginEdit', i); }"
         "var k = new Knob('EditorKnob', " + std::to_string(kTag) + "); window.addView(k); k.x = 0; k.y = 0;"
         "k.whenChanged = function(v) { log('whenChanged'); };");
    editorRoot->bindControls({}, picojson::value());
    eval("k.value = 0;");
    clearLog();
    const std::size_t before = host.calls().size();

    mouseDown({ 20, 30 });
    mouseMove({ 20, 20 });
    mouseMove({ 20, 10 });
    mouseUp({ 20, 10 });

    Lines order;
    const auto calls = host.calls();
    for (std::size_t i = before; i < calls.size(); ++i) {
        const auto& call = calls[i];
        if (call.index != kTag)
            continue;
        if (call.opcode == audioMasterBeginEdit)
            order.push_back("begin");
        else if (call.opcode == audioMasterAutomate)
            order.push_back("automate");
        else if (call.opcode == audioMasterEndEdit)
            order.push_back("end");
    }
    EXPECT_EQ(order, (Lines { "begin", "automate", "automate", "end" }));
    ASSERT_GE(automated(kTag).size(), 2u);
    EXPECT_NEAR(automated(kTag).back(), 0.1, 1e-6);
    EXPECT_EQ(logLines(), (Lines { "beginEdit:" + std::to_string(kTag), "whenChanged", "whenChanged" }));

    clearLog();
    editorRoot->updateControlsForParameter(kTag, 0.8f);
    auto* knob = dynamic_cast<Vudarar::CustomKnob*>(editorRoot->getControls("EditorKnob").front());
    ASSERT_NE(knob, nullptr);
    EXPECT_FLOAT_EQ(knob->getValue(), 0.8f);
    EXPECT_TRUE(logLines().empty()) << "an engine change calls no whenChanged";
}

} // namespace
} // namespace Felu::Test
