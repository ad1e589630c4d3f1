// A knob in the panel root of the open engine editor: its drag reaches the
// engine's edit calls, the host's begin, automate and end records in order, and
// the panel script's "beginEdit" call.

#include "framework/platform/Vst2Interface.h"
#include "tests/support/ui/PanelRig.h"
#include "ui/panel/CustomKnob.h"
#include "ui/panel/CustomPluginUiListener.h"
#include "ui/panel/WheelGesture.h"
#include "ui/panel/EngineEditor.h"
#include "ui/skin/GuiProperties.h"
#include "ui/skin/PropertiesLoader.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace Felu::Test {
namespace {

using Lines = std::vector<std::string>;

// The last of the rig's parameter indices. The knob's tag, the filters on host records and the
// expected log text all use it, so they change together.
constexpr std::int32_t kTag = PanelRig::kNumParameters - 1;

// Drives a real engine editor whose front end is replaced by a bare panel root, so a knob press
// travels from the frame through the root's outer listener to the engine and the recorded host.
class KnobInTheEditor : public PanelRig {
protected:
    KnobInTheEditor()
    {
        // Set before any test opens the editor, because openEditor() builds its editor from this
        // factory.
        setEditorFactory([](EditorEngine& engine) { return new Vor::EngineEditor(&engine); });
    }
    ~KnobInTheEditor() override
    {
        closeEditor();
        // The front-end factory is static and outlives the test. It also captures locals by
        // reference, so it is emptied here before a later editor could call it.
        Vor::EngineEditor::setFrontEndFactory({});
    }

    // Opens the engine editor with a panel root whose outer listener is `outer`, runs
    // `script` and puts knob "k" (tag kTag, 40 px, at the origin, value 0) in it, bound.
    Vudarar::CustomPluginUI* openWithKnob(VSTGUI::CControlListener& outer, const std::string& script)
    {
        EditorEngine& current = engine();
        current.installLog();
        Vudarar::CustomPluginUI* editorRoot = nullptr;
        // The captures are references to this function's arguments and locals. That holds because
        // openEditor() below runs the factory before the function returns.
        Vor::EngineEditor::setFrontEndFactory([&](Vudarar::VstPlugin&, VSTGUI::CFrame& frame) -> VSTGUI::CView* {
            editorRoot = new Vudarar::CustomPluginUI(&outer, &current, &current.getMainTimer());
            // The qualified call skips any override of setViewSize in the panel root. The
            // mouseable area is therefore given separately on the next line.
            editorRoot->VSTGUI::CView::setViewSize(frame.getViewSize(), false);
            editorRoot->setMouseableArea(frame.getViewSize());
            editorRoot->setDukContext(current.getContext());
            // Scripts find the root as `window`, which the knob script below needs for addView.
            Vudarar::Script::setGlobal(current.getContext(), "window", editorRoot);
            return editorRoot;
        });
        // A null root after a successful open means the factory was not run. Callers get nullptr
        // in both cases and must check it before sending mouse events.
        if (!openEditor() || editorRoot == nullptr)
            return nullptr;
        Vudarar::PropertiesLoader skin;
        // Merged before the knob is created, so the class already has its 40 px size and points
        // such as (20, 30) fall inside it.
        skin.loadText("EditorKnob.size = 40x40\n");
        Vudarar::GuiProperties::get()->merge(skin);
        // The caller's script goes in front, so its beginEdit and endEdit functions exist before
        // the knob can start a gesture.
        eval(script + "var k = new Knob('EditorKnob', " + std::to_string(kTag) + "); window.addView(k); k.x = 0; k.y = 0;");
        // Binding works on the controls already registered with the root, so it follows addView.
        editorRoot->bindControls({}, picojson::value());
        // Puts the knob at 0 whatever value the binding left, so that drags start from a known
        // place. Clearing the log afterwards leaves just the lines of the gesture.
        eval("k.value = 0;");
        clearLog();
        return editorRoot;
    }

    // The host's begin and end records of kTag since call `from`, in order.
    Lines gestureEdges(std::size_t from) const
    {
        // Automate records of kTag match neither opcode and are dropped, so a drag with one begin,
        // five values and one end gives "begin", "end". A repeated or missing edge shows up
        // directly in the list.
        Lines edges;
        const auto calls = host.calls();
        for (std::size_t i = from; i < calls.size(); ++i) {
            if (calls[i].index != kTag)
                continue;
            if (calls[i].opcode == audioMasterBeginEdit)
                edges.push_back("begin");
            else if (calls[i].opcode == audioMasterEndEdit)
                edges.push_back("end");
        }
        return edges;
    }
};

// Sets up its own root because its script also logs whenChanged. The drag goes from y 30 to 20 to
// 10, so two moves must give two automate records between one begin and one end.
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
    // The host's list keeps growing, so records made while opening and binding are skipped by
    // starting at this index.
    const std::size_t before = host.calls().size();

    mouseDown({ 20, 30 });
    mouseMove({ 20, 20 });
    mouseMove({ 20, 10 });
    mouseUp({ 20, 10 });

    Lines order;
    const auto calls = host.calls();
    for (std::size_t i = before; i < calls.size(); ++i) {
        const auto& call = calls[i];
        // The host is also called for other indices. Those records are left out so that they
        // cannot disturb the expected order.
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
    // Moving up 20 px from value 0 ends at 0.1, which is 0.005 per pixel here.
    EXPECT_NEAR(automated(kTag).back(), 0.1, 1e-6);
    // beginEdit comes before both whenChanged lines. The script defines no endEdit, and the end of
    // the gesture adds no line.
    EXPECT_EQ(logLines(), (Lines { "beginEdit:" + std::to_string(kTag), "whenChanged", "whenChanged" }));

    clearLog();
    // Plays a change coming from the engine: the bound knob must follow it to 0.8 without
    // reporting it back to the script as a user's edit.
    editorRoot->updateControlsForParameter(kTag, 0.8f);
    auto* knob = dynamic_cast<Vudarar::CustomKnob*>(editorRoot->getControls("EditorKnob").front());
    ASSERT_NE(knob, nullptr);
    EXPECT_FLOAT_EQ(knob->getValue(), 0.8f);
    EXPECT_TRUE(logLines().empty()) << "an engine change calls no whenChanged";
}

// The script answers each gesture call by calling the plugin's entry of the same name. If that
// entry called the script again, the counters would pass 1 and the host would get extra edges.
TEST_F(KnobInTheEditor, APanelScriptThatForwardsItsGestureCallsToThePluginGivesTheHostOneBeginAndOneEnd)
{
    // Each gesture text calls back into the engine's own gesture entries: once, not again and again.
    Vudarar::CustomPluginUiListener listener(&engine());
    ASSERT_NE(openWithKnob(listener, "var begins = 0, ends = 0;"
                                     "function beginEdit(i) { begins++; plugin.beginEdit(i); }"
                                     "function endEdit(i) { ends++; plugin.endEdit(i); }"),
              nullptr);
    const std::size_t before = host.calls().size();
    // Cleared after opening, so any alert listed at the end was raised during the gesture.
    alerts->clear();

    mouseDown({ 20, 30 });
    mouseMove({ 20, 20 });
    mouseUp({ 20, 20 });

    EXPECT_EQ(gestureEdges(before), (Lines { "begin", "end" }));
    EXPECT_EQ(eval("begins + ',' + ends"), "1,1");
    for (const auto& alert : alerts->requests())
        ADD_FAILURE() << alert.title << ": " << alert.message;
}

// Both cases run on one fixture, so the second also opens a new editor after the first has closed.
// The gesture is left unfinished on purpose: the drag gets no mouseUp and the wheel run gets no
// time to end.
TEST_F(KnobInTheEditor, ClosingDuringADragOrWheelRunSendsTheHostTheGesturesEnd)
{
    struct Case { const char* name; bool wheel; };
    const Case cases[] = { { "drag", false }, { "wheel run", true } };
    for (const Case& c : cases) {
        EngineParameterListener outer(engine());
        ASSERT_NE(openWithKnob(outer, ""), nullptr) << c.name;
        const std::size_t before = host.calls().size();
        if (c.wheel) {
            // Two steps with no time between them belong to one run, so the host sees a single
            // begin.
            wheel({ 20, 20 }, 1.0f);
            wheel({ 20, 20 }, 1.0f);
        } else {
            mouseDown({ 20, 30 });
            mouseMove({ 20, 20 });
        }
        // Shows that the gesture is still open. Without this check, an end sent too early would
        // look like one sent by the close.
        ASSERT_EQ(gestureEdges(before), (Lines { "begin" })) << c.name;

        closeEditor();

        EXPECT_EQ(gestureEdges(before), (Lines { "begin", "end" })) << c.name;
        // Waits twice the wheel's end delay, so an end timer that survived the close would fire
        // and add a second "end".
        advance(static_cast<int>(Vudarar::WheelGesture::kEndDelayMs) * 2);
        EXPECT_EQ(gestureEdges(before), (Lines { "begin", "end" })) << c.name << ": nothing more after the close";
    }
}

} // namespace
} // namespace Felu::Test
