// A knob in the panel root of the open engine editor: its drag reaches the
// engine's edit calls, the host's begin, automate and end records in order, and
// the panel script's "beginEdit" call.

#include "framework/platform/Vst2Interface.h"
#include "tests/support/ui/PanelRig.h"
#include "ui/panel/controls/CustomKnob.h"
#include "ui/panel/frontend/CustomPluginUiListener.h"
#include "ui/panel/controls/WheelGesture.h"
#include "ui/panel/editor/EngineEditor.h"
#include "ui/skin/GuiProperties.h"
#include "ui/skin/PropertiesLoader.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace Felu::Test {
namespace {

using Lines = std::vector<std::string>;

namespace KnobInTheEditorTestHelpers {
// One below the rig's parameter count, so the highest zero-based index. Script text, host records
// and log lines all carry this number.
constexpr std::int32_t kTag = PanelRig::kNumParameters - 1;
} // namespace KnobInTheEditorTestHelpers
// Gives the bare bool argument of gestureEdges() a readable name at the call.
constexpr bool kWithAutomate = true;

class KnobInTheEditor : public PanelRig {
protected:
    KnobInTheEditor()
    {
        setEditorFactory([](EditorEngine& engine) { return new Vor::EngineEditor(&engine); });
    }
    // The front-end factory is process-wide and its lambda captures this fixture, so it has to go
    // before the fixture does. The editor closes first, while the root's engine is still there.
    ~KnobInTheEditor() override
    {
        closeEditor();
        Vor::EngineEditor::setFrontEndFactory({});
    }

    // Opens the engine editor with a panel root whose outer listener is `outer`, runs
    // `script` and puts knob "k" (tag KnobInTheEditorTestHelpers::kTag, 40 px, at the origin, value 0) in it, bound.
    Vudarar::CustomPluginUI* openWithKnob(VSTGUI::CControlListener& outer, const std::string& script)
    {
        // The log has to be installed before the test's script runs, because its functions call
        // log().
        EditorEngine& current = engine();
        current.installLog();
        // A test may open more than once. Resetting the pointer keeps a failed open from returning
        // the root of the previous one.
        shownRoot = nullptr;
        // The lambda keeps references to `outer` and the engine and runs during openEditor(), so
        // both have to live for as long as the editor is open.
        Vor::EngineEditor::setFrontEndFactory([this, &outer, &current](Vudarar::VstPlugin&, VSTGUI::CFrame& frame)
                                                  -> VSTGUI::CView* {
            shownRoot = new Vudarar::CustomPluginUI(&outer, &current, &current.getMainTimer());
            // The qualified name calls the base version directly and bypasses any override in the
            // root's own class. The mouseable area is therefore set separately on the next line.
            shownRoot->VSTGUI::CView::setViewSize(frame.getViewSize(), false);
            shownRoot->setMouseableArea(frame.getViewSize());
            shownRoot->setDukContext(current.getContext());
            // The global has to exist before the script further down calls window.addView().
            Vudarar::Script::setGlobal(current.getContext(), "window", shownRoot);
            return shownRoot;
        });
        if (!openEditor() || shownRoot == nullptr)
            return nullptr;
        Vudarar::PropertiesLoader skin;
        // The size is merged into the skin before the knob is constructed, so that the
        // constructor's class name finds it. The knob then covers the points (0, 0) to (40, 40)
        // that the tests press.
        skin.loadText("EditorKnob.size = 40x40\n");
        Vudarar::GuiProperties::get()->merge(skin);
        eval(script + "var k = new Knob('EditorKnob', " + std::to_string(KnobInTheEditorTestHelpers::kTag) + "); window.addView(k); k.x = 0; k.y = 0;");
        // Binding needs the knob to be in the root already. The value is set after it, so the
        // start is 0 whatever binding put there, and the log is emptied last so that a test sees
        // its own lines alone.
        shownRoot->bindControls({}, picojson::value());
        eval("k.value = 0;");
        clearLog();
        return shownRoot;
    }

    // The host's begin and end records of KnobInTheEditorTestHelpers::kTag since call `from`, in order, with its
    // automate records between them when `withAutomate`.
    Lines gestureEdges(std::size_t from, bool withAutomate = false) const
    {
        // Works on a snapshot of the host's calls. `from` is a call count taken earlier, which is
        // also the index of the first call made after it.
        Lines edges;
        const auto calls = host.calls();
        for (std::size_t i = from; i < calls.size(); ++i) {
            // Records of other parameters are skipped, so the result describes one gesture even
            // when the host heard about others.
            if (calls[i].index != KnobInTheEditorTestHelpers::kTag)
                continue;
            if (calls[i].opcode == audioMasterBeginEdit)
                edges.push_back("begin");
            else if (withAutomate && calls[i].opcode == audioMasterAutomate)
                edges.push_back("automate");
            else if (calls[i].opcode == audioMasterEndEdit)
                edges.push_back("end");
        }
        return edges;
    }

    // The root the front-end factory made at the last open (owned by the frame).
    Vudarar::CustomPluginUI* shownRoot = nullptr;
};

TEST_F(KnobInTheEditor, ADragReachesTheHostInOneGestureAndCallsTheScriptsBeginEdit)
{
    EngineParameterListener outer(engine());
    Vudarar::CustomPluginUI* editorRoot = openWithKnob(outer, "function beginEdit(i) { log('beginEdit', i); }");
    ASSERT_NE(editorRoot, nullptr);
    eval("k.whenChanged = function(v) { log('whenChanged'); };");
    // Marks where the drag's host records will start; those from opening are left out.
    const std::size_t before = host.calls().size();

    // The pointer goes up 20 px in two moves. Each pixel is worth 0.005, so the value runs 0,
    // 0.05, 0.1.
    mouseDown({ 20, 30 });
    mouseMove({ 20, 20 });
    mouseMove({ 20, 10 });
    mouseUp({ 20, 10 });

    // One automate record for each move, all of them between a single begin and a single end.
    EXPECT_EQ(gestureEdges(before, kWithAutomate), (Lines { "begin", "automate", "automate", "end" }));
    // Stops the test before back() is called on a list that is too short.
    ASSERT_GE(automated(KnobInTheEditorTestHelpers::kTag).size(), 2u);
    EXPECT_NEAR(automated(KnobInTheEditorTestHelpers::kTag).back(), 0.1, 1e-6);
    // The script's beginEdit comes once and ahead of the first change, then whenChanged follows
    // once for each move.
    EXPECT_EQ(logLines(), (Lines { "beginEdit:" + std::to_string(KnobInTheEditorTestHelpers::kTag), "whenChanged", "whenChanged" }));

    clearLog();
    // Takes the path of a change coming from the engine: the knob shows 0.8, but the script is not
    // told as if the user had moved it.
    editorRoot->updateControlsForParameter(KnobInTheEditorTestHelpers::kTag, 0.8f);
    auto* knob = dynamic_cast<Vudarar::CustomKnob*>(editorRoot->getControls("EditorKnob").front());
    ASSERT_NE(knob, nullptr);
    EXPECT_FLOAT_EQ(knob->getValue(), 0.8f);
    EXPECT_TRUE(logLines().empty()) << "an engine change calls no whenChanged";
}

TEST_F(KnobInTheEditor, APanelScriptThatForwardsItsGestureCallsToThePluginGivesTheHostOneBeginAndOneEnd)
{
    // Each gesture text calls back into the engine's own gesture entries: once, not again and again.
    Vudarar::CustomPluginUiListener listener(&engine());
    // The counters show how often the panel calls the script, and the plugin calls forward the
    // gesture again. A gesture entry that called the script back for a forwarded call would push
    // the counters past 1.
    ASSERT_NE(openWithKnob(listener, "var begins = 0, ends = 0;"
                                     "function beginEdit(i) { begins++; plugin.beginEdit(i); }"
                                     "function endEdit(i) { ends++; plugin.endEdit(i); }"),
              nullptr);
    const std::size_t before = host.calls().size();
    // Drops alerts raised while opening, so the loop at the end reports those of the gesture.
    alerts->clear();

    mouseDown({ 20, 30 });
    mouseMove({ 20, 20 });
    mouseUp({ 20, 20 });

    EXPECT_EQ(gestureEdges(before), (Lines { "begin", "end" }));
    EXPECT_EQ(eval("begins + ',' + ends"), "1,1");
    // Each alert becomes a failure of its own with its text, which says more than a wrong count.
    for (const auto& alert : alerts->requests())
        ADD_FAILURE() << alert.title << ": " << alert.message;
}

TEST_F(KnobInTheEditor, ClosingDuringADragOrWheelRunSendsTheHostTheGesturesEnd)
{
    struct Case { const char* name; bool wheel; };
    // The two gestures end differently in normal use: a drag at the mouse release, a wheel run
    // after a pause. Closing has to end both without waiting for either.
    const Case cases[] = { { "drag", false }, { "wheel run", true } };
    for (const Case& c : cases) {
        EngineParameterListener outer(engine());
        ASSERT_NE(openWithKnob(outer, ""), nullptr) << c.name;
        const std::size_t before = host.calls().size();
        if (c.wheel) {
            wheel({ 20, 20 }, 1.0f);
            wheel({ 20, 20 }, 1.0f);
        } else {
            // The button is left down on purpose, so the drag is still running when the editor
            // closes.
            mouseDown({ 20, 30 });
            mouseMove({ 20, 20 });
        }
        // Proves that the gesture is open before the close; otherwise the end found later could
        // have come from somewhere else.
        ASSERT_EQ(gestureEdges(before), (Lines { "begin" })) << c.name;

        closeEditor();

        EXPECT_EQ(gestureEdges(before), (Lines { "begin", "end" })) << c.name;
        // Twice the wheel's end delay is enough for a timer left running to fire and show up as a
        // second end.
        advance(static_cast<int>(Vudarar::WheelGesture::kEndDelayMs) * 2);
        EXPECT_EQ(gestureEdges(before), (Lines { "begin", "end" })) << c.name << ": nothing more after the close";
    }
}

} // namespace
} // namespace Felu::Test
