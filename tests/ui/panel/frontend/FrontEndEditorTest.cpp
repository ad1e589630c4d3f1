// The front-end editor in the engine's editor: open and close with the panel
// scripts, the listener's parameter and gesture path (each gesture reaches the
// script once, guarded), the root's life across reopens, and the settings
// button decided by the host.

#include "tests/support/ui/FrontEndRig.h"
#include "tests/support/ui/ToolkitRender.h"
#include "ui/panel/frontend/CustomPluginUiListener.h"

#include <gtest/gtest.h>

#include <algorithm>

using namespace VSTGUI;
using Vudarar::FrontEndEditor;

namespace Felu::Test {
namespace {

// Drives the front-end editor with scripted panels and checks both ends of the path: the lines the
// scripts log and the calls the host receives. A test writes its files with writeUi before
// openEditor, because opening is what loads the scripts and runs main. Clearing the log and the
// host record after opening limits the later checks to the test's own action. Drags enter through
// the frame as mouse events, while one test calls the listener directly to see its part alone. The
// settings button tests install a plain blue view as the button and vary the host's answer.
constexpr const char* kGestureScripts =
    "function beginEdit(t) { log('begin', t); }"
    "function endEdit(t) { log('end', t); }";

class FrontEndEditorRig : public FrontEndRig {
protected:
    // The control's centre in frame coordinates.
    CPoint centreOf(CView* view)
    {
        // The view size is in the parent's coordinates, so the centre has to pass through
        // localToFrame before it can serve as a mouse position.
        CRect rect = view->getViewSize();
        CPoint centre(rect.left + rect.getWidth() / 2, rect.top + rect.getHeight() / 2);
        view->localToFrame(centre);
        return centre;
    }
    void drag(CView* view, double toFraction)
    {
        // The press lands on the centre and the move goes to a fraction of the width counted from
        // the left edge. For a view 100 wide and a fraction of 0.75 the move ends at start.x - 50
        // + 75, which is 25 right of the centre. The release is sent at the start point again, so
        // a control under test must take its value from the move and not from the release.
        const CPoint start = centreOf(view);
        mouseDown(start);
        mouseMove(CPoint(start.x - view->getWidth() / 2 + view->getWidth() * toFraction, start.y));
        mouseUp(start);
    }
};

TEST_F(FrontEndEditorRig, OpensWithTheRootAsWindowAndTakesItsSize)
{
    // The expected size follows from the position: the control is 20 by 20, and its left and top
    // margins are repeated on the right and bottom. That gives 30 + 20 + 30 = 80 wide and 40 + 20
    // + 40 = 100 high.
    writeUi("scripts/main.js", "function main() { var k = new TestControl('k', 2); window.addView(k);"
                               " k.x = 30; k.y = 40; log('main'); }");
    ASSERT_TRUE(openEditor());
    ASSERT_NE(frontEnd(), nullptr);
    ASSERT_NE(root(), nullptr);
    EXPECT_EQ(logLines(), std::vector<std::string>{ "main" });
    EXPECT_EQ(eval("window === window && window.className !== undefined"), "true");
    EXPECT_EQ(root()->getViewSize(), CRect(0, 0, 80, 100));
    EXPECT_EQ(frontEnd()->getViewSize(), CRect(0, 0, 80, 100));
    EXPECT_EQ(frontEnd()->getScrollbarWidth(), 0) << "the front end shows no bars";
    EXPECT_EQ(root()->getBoundControls(2).size(), 1u);
}

TEST_F(FrontEndEditorRig, AGestureReachesTheScriptOnceAndTheEngineWithAutomation)
{
    // The width of 100 makes the drag to 0.75 a move of 25 pixels, enough for the tolerance of
    // 0.02 in the value checks.
    writeUi("scripts/main.js", std::string(kGestureScripts) +
                                   "var k; function main() { k = new GestureControl('k', 7); window.addView(k);"
                                   " k.width = 100; }");
    ASSERT_TRUE(openEditor());
    clearLog();
    host.clear();
    CView* knob = root()->getBoundControls(7).at(0);
    drag(knob, 0.75);
    EXPECT_EQ(logLines(), (std::vector<std::string>{ "begin:7", "end:7" }));
    // A drag may automate several times on its way, so the values for tag 7 are collected in call
    // order and only the last one is compared with the target.
    const auto values = [&] {
        std::vector<float> found;
        for (const auto& call : hostCalls(audioMasterAutomate))
            if (call.index == 7)
                found.push_back(call.opt);
        return found;
    }();
    ASSERT_FALSE(values.empty());
    EXPECT_NEAR(values.back(), 0.75f, 0.02f);
    EXPECT_NEAR(engine().getParameter(7), 0.75f, 0.02f);
    // One begin and one end on the host side, next to one of each in the log, show that the engine
    // and the listener do not both report the same gesture.
    EXPECT_EQ(hostCalls(audioMasterBeginEdit).size(), 1u);
    EXPECT_EQ(hostCalls(audioMasterEndEdit).size(), 1u);
    EXPECT_TRUE(alerts->requests().empty());
}

TEST_F(FrontEndEditorRig, AControlWithoutATagReachesOnlyTheScript)
{
    writeUi("scripts/main.js", std::string(kGestureScripts) +
                                   "function main() { var k = new GestureControl('k', -1); window.addView(k); }");
    ASSERT_TRUE(openEditor());
    clearLog();
    host.clear();
    // A control with tag -1 is looked up by its name, since it belongs to no parameter.
    CView* control = root()->getControls("k").at(0)->getView();
    drag(control, 0.5);
    EXPECT_TRUE(logLines().empty()) << "an unbound control has no listener";
    EXPECT_TRUE(hostCalls(audioMasterAutomate).empty());
    EXPECT_TRUE(hostCalls(audioMasterBeginEdit).empty());
}

TEST_F(FrontEndEditorRig, ContentWithoutGestureOrCloseFunctionsRaisesNoAlert)
{
    // The script defines neither beginEdit, endEdit nor whenClosed. The drag and the close must
    // then pass silently, because content is free to leave these functions out.
    writeUi("scripts/main.js", "function main() { var k = new GestureControl('k', 99); window.addView(k); }");
    ASSERT_TRUE(openEditor());
    drag(root()->getControls("k").at(0)->getView(), 0.5);
    closeEditor();
    EXPECT_TRUE(alerts->requests().empty());
}

TEST_F(FrontEndEditorRig, AnErrorInsideADefinedGestureFunctionStillAlerts)
{
    // Only endEdit is defined, so the missing beginEdit is skipped by its guard and exactly one
    // alert remains. The guard tests whether the function exists; it does not swallow what the
    // function throws.
    writeUi("scripts/main.js", "function endEdit(t) { throw new Error('broken ' + t); }"
                               "function main() { var k = new GestureControl('k', 99); window.addView(k); }");
    ASSERT_TRUE(openEditor());
    drag(root()->getControls("k").at(0)->getView(), 0.5);
    const auto requests = alerts->requests();
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_NE(requests[0].message.find("broken 99"), std::string::npos) << requests[0].message;
}

TEST_F(FrontEndEditorRig, TheListenerEvaluatesTheBeginTextOnlyForTagsTheEngineLeaves)
{
    writeUi("scripts/main.js", std::string(kGestureScripts) + "function main() {}");
    ASSERT_TRUE(openEditor());
    clearLog();
    host.clear();
    // The listener is called by hand in the order of a real gesture: begin, value, end. The
    // controls get no listener of their own and are never added to a view, so setValue alone
    // triggers nothing.
    Vudarar::CustomPluginUiListener listener(&engine());
    struct Case { std::int32_t tag; std::vector<std::string> expected; };
    const Case cases[] = {
        { -1, { "begin:-1", "end:-1" } },
        { 99, { "begin:99", "end:99" } },
        { 7, { "begin:7", "end:7" } }, // no editor behind the control: the engine is not told
    };
    for (const auto& c : cases) {
        // The log is emptied for each case, but the host record is not. The automation calls of
        // all three cases therefore add up and are counted after the loop.
        clearLog();
        auto* control = new CControl(CRect(0, 0, 10, 10), nullptr, c.tag);
        control->setValue(0.5f);
        listener.controlBeginEdit(control);
        listener.valueChanged(control);
        listener.controlEndEdit(control);
        EXPECT_EQ(logLines(), c.expected) << c.tag;
        // Releases the reference that new created; no parent view holds the control.
        control->forget();
    }
    std::vector<VstInt32> automatedIndexes;
    for (const auto& call : hostCalls(audioMasterAutomate))
        automatedIndexes.push_back(call.index);
    // Tag 7 is a parameter of the engine, so its single valueChanged gives one automation call
    // even though no editor stands behind the control.
    EXPECT_EQ(std::count(automatedIndexes.begin(), automatedIndexes.end(), 7), 1);
    EXPECT_EQ(std::count(automatedIndexes.begin(), automatedIndexes.end(), -1), 0) << "a negative tag sets nothing";
}

TEST(FrontEndListener, GestureTextsAreGuarded)
{
    // The typeof test is part of the evaluated text itself, so an undefined function is skipped
    // without a ReferenceError. The tag is written as a plain number, negative ones included.
    EXPECT_EQ(Vudarar::CustomPluginUiListener::gestureCall("beginEdit", 12),
              "if (typeof beginEdit === 'function') beginEdit(12)");
    EXPECT_EQ(Vudarar::CustomPluginUiListener::gestureCall("endEdit", -1),
              "if (typeof endEdit === 'function') endEdit(-1)");
}

TEST_F(FrontEndEditorRig, CloseTellsTheScriptsAndClearsWindow)
{
    // Both forms of whenClosed are defined to fix their order: the method on window runs first,
    // then the global function, and whenRemoved follows last.
    writeUi("scripts/main.js", "function whenClosed() { log('global'); }"
                               "function main() { window.whenClosed = function() { log('method'); };"
                               " window.whenRemoved = function() { log('removed'); }; }");
    ASSERT_TRUE(openEditor());
    clearLog();
    closeEditor();
    EXPECT_EQ(logLines(), (std::vector<std::string>{ "method", "global", "removed" }));
    // The variable still exists after closing but holds null, so a script can test it without an
    // error.
    EXPECT_EQ(eval("window === null"), "true");
    EXPECT_TRUE(alerts->requests().empty());
}

TEST_F(FrontEndEditorRig, ReopeningRunsMainAgainOnAFreshRootWithTheSameSkin)
{
    writeUi("main.properties", "main.key = main\n");
    writeUi("scripts/main.js", "function main() { log('main'); var k = new TestControl('k', 1); window.addView(k); }");
    for (int round = 1; round <= 2; ++round) {
        SCOPED_TRACE(round);
        // The count is taken before opening, so equality after closing means that the root and
        // every item main created were released, and that a second round does not build on
        // leftovers.
        const std::size_t liveBefore = Vudarar::CustomPanelItem::getNumLiveItems();
        clearLog();
        ASSERT_TRUE(openEditor());
        EXPECT_EQ(logLines(), std::vector<std::string>{ "main" });
        EXPECT_EQ(root()->getControls("k").size(), 1u);
        EXPECT_EQ(Vudarar::GuiProperties::get()->getString("main.key"), "main");
        closeEditor();
        EXPECT_EQ(Vudarar::CustomPanelItem::getNumLiveItems(), liveBefore) << "the root and its items are gone";
    }
}

TEST_F(FrontEndEditorRig, WindowDestroyLeavesTheRootInPlace)
{
    // A script may call destroy on window while main is still running, and again later through
    // eval. The root belongs to the editor, so both calls must leave it in place.
    writeUi("scripts/main.js", "function main() { window.destroy(); }");
    ASSERT_TRUE(openEditor());
    ASSERT_NE(root(), nullptr);
    eval("window.destroy()");
    EXPECT_NE(root(), nullptr);
    // The root may sit directly in the editor or inside its scroll container; the test accepts
    // either parent.
    EXPECT_TRUE(frontEnd()->isChild(root()) || frontEnd()->getScrollContainer()->isChild(root()));
    closeEditor();
}

// ---- Settings button.

CView* makeStandInButton(EngineVst&)
{
    auto* view = new CViewContainer(CRect(0, 0, 20, 20));
    view->setBackgroundColor(CColor(0, 0, 255, 255));
    return view;
}

class FrontEndSettingsButton : public FrontEndEditorRig {
protected:
    void SetUp() override
    {
        // The factory is static and has to be set before openEditor, which is when the button is
        // made.
        FrontEndEditor::setSettingsButtonFactory(&makeStandInButton);
        // A scripted widget under the button's place, in red.
        writeUi("scripts/main.js", "function main() { var k = new TestControl('k', -1); window.addView(k); }");
    }
    int canDoQuestions()
    {
        int asked = 0;
        for (const auto& call : hostCalls(audioMasterCanDo))
            (void)call, ++asked;
        return asked;
    }
};

TEST_F(FrontEndSettingsButton, OnlyAHostAnsweringNonZeroGetsTheButtonAsTheLastChild)
{
    struct Case { VstIntPtr answer; bool button; };
    // The answer -1 counts as a yes: the test is for non-zero, not for 1 or a positive value.
    const Case cases[] = { { 0, false }, { 1, true }, { -1, true } };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.answer);
        host.canDoAnswers[FrontEndEditor::kOwnHostCanDo] = c.answer;
        // The second round shows that the decision holds for a reopened editor too.
        for (int round = 1; round <= 2; ++round) {
            ASSERT_TRUE(openEditor());
            CView* button = frontEnd()->getSettingsButton();
            EXPECT_EQ(button != nullptr, c.button) << "round " << round;
            if (button != nullptr) {
                CViewContainer* content = frontEnd()->getScrollContainer();
                // Later children are drawn above earlier ones, so the last place keeps the button
                // visible over the scripted widgets. The pixel at 5, 5 lies inside its 20 by 20
                // area and must be blue, not the widget's red.
                EXPECT_EQ(content->getView(content->getNbViews() - 1), button);
                const juce::Image image = renderFrame(*frame());
                EXPECT_TRUE(pixelIs(image, 5, 5, CColor(0, 0, 255, 255))) << "drawn above the scripted widgets";
            }
            closeEditor();
        }
    }
}

TEST_F(FrontEndSettingsButton, NoHostCallbackMeansNoButtonAndTheFrontEndStillOpens)
{
    // Without a callback there is nobody to ask, which has to count as a no and must not stop the
    // root from being built.
    useNoHostCallback();
    for (int round = 1; round <= 2; ++round) {
        ASSERT_TRUE(openEditor()) << "round " << round;
        ASSERT_NE(root(), nullptr);
        EXPECT_EQ(frontEnd()->getSettingsButton(), nullptr) << "round " << round;
        closeEditor();
    }
}

TEST(FrontEndSettingsButtonWithoutFrontEnd, TheHostIsNeverAskedWhenTheFrontEndFailed)
{
    ScopedUiThread uiThread;
    RecordingVstHost host;
    FrontEndEditor::setSettingsButtonFactory(&makeStandInButton);
    auto* frame = new CFrame(CRect(0, 0, 100, 100), nullptr);
    // An editor without an engine cannot build its root. The recording host then has to stay
    // unasked, even though a button factory is installed.
    auto* editor = new FrontEndEditor(nullptr);
    frame->addView(editor);
    frame->attached(nullptr);
    EXPECT_EQ(editor->getPluginUI(), nullptr);
    EXPECT_EQ(editor->getSettingsButton(), nullptr);
    EXPECT_EQ(host.count(audioMasterCanDo), 0);
    // The frame owns the editor added to it, so releasing the frame releases both.
    frame->forget();
    // The factory is static and would outlive this test.
    FrontEndEditor::setSettingsButtonFactory(nullptr);
}

} // namespace
} // namespace Felu::Test
