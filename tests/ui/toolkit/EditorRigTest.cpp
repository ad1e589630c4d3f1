// The editor harness itself: scripts and their log lines, a script error as one
// alert, automation seen by the host, one advance firing the main timer, a view
// timer and the animator together, the editor opened through the dispatcher, and
// input and drops reaching a frame through its platform entries.

#include "tests/support/RecordingEditor.h"
#include "tests/support/ui/DataPackages.h"
#include "tests/support/ui/EditorRig.h"
#include "tests/support/ui/TestViews.h"
#include "ui/toolkit/Animator.h"
#include "ui/toolkit/CVSTGUITimer.h"

#include <juce_graphics/juce_graphics.h>

#include <gtest/gtest.h>

using namespace VSTGUI;

namespace Felu::Test {
namespace {

// Tests the EditorRig fixture through its own helpers: scripts and their log, recorded host calls,
// fake modules, simulated time, the editor factory and platform input. A test that needs views
// hands a CFrame to useFrame(), and input, drops and render() then act on that frame. The frame
// stays the test's to release, so it is detached with useFrame(nullptr) before forget(). Time
// moves here through advance(), which makes tick counts exact.
class EditorRigSelf : public EditorRig {};

TEST_F(EditorRigSelf, LogJoinsItsArgumentsAndAScriptErrorIsOneAlert)
{
    eval("log('a', 1)");
    eval("log('whenChanged', 0.25)");
    EXPECT_EQ(logLines(), (std::vector<std::string> { "a:1", "whenChanged:0.25" }));
    clearLog();
    EXPECT_TRUE(logLines().empty());

    // Drops whatever was raised earlier, so the count of one below belongs to the failing script
    // alone.
    alerts->clear();
    EXPECT_EQ(eval("undefinedFunction()"), "");
    ASSERT_EQ(alerts->count(), 1u);
    EXPECT_EQ(alerts->requests()[0].title, DukglueContextOwner::kScriptErrorTitle);
}

TEST_F(EditorRigSelf, AutomationIsRecordedByTheHost)
{
    engine().setParameterAutomated(0, 0.25f);
    const auto calls = hostCalls(audioMasterAutomate);
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_EQ(calls[0].index, 0);
    EXPECT_FLOAT_EQ(calls[0].opt, 0.25f);
}

TEST_F(EditorRigSelf, AFakeModuleIsFoundByItsUidWithTheLevelsSet)
{
    FakeLevelModule& module = addFakeLevelModule("Meter", 2);
    module.setLevels({ 0.5f, 0.25f });
    auto* found = dynamic_cast<FakeLevelModule*>(engine().findPluginByUid("Meter"));
    ASSERT_EQ(found, &module);
    EXPECT_FLOAT_EQ(found->getLevel(0), 0.5f);
    EXPECT_FLOAT_EQ(found->getLevel(1), 0.25f);
    EXPECT_EQ(engine().findPluginByUid("Missing"), nullptr);
}

TEST_F(EditorRigSelf, OneAdvanceFiresTheMainTimerAViewTimerAndTheAnimatorTogether)
{
    int mainTicks = 0;
    // The callback holds mainTicks by reference, so the call is cancelled before the test returns.
    auto call = engine().getMainTimer().scheduleCall([&](void*&) { ++mainTicks; return true; }, 50);
    auto* frame = new CFrame(CRect(0, 0, 100, 100), nullptr);
    useFrame(frame);
    auto* view = new CView(CRect(0, 0, 10, 10));
    frame->addView(view);
    int viewTicks = 0;
    auto* timer = new CVSTGUITimer([&](CVSTGUITimer*) { ++viewTicks; }, 16);
    struct Target : Animation::IAnimationTarget {
        std::vector<float> positions;
        void animationStart(CView*, IdStringPtr) override {}
        void animationTick(CView*, IdStringPtr, float position) override { positions.push_back(position); }
        void animationFinished(CView*, IdStringPtr, bool) override {}
    } target;
    frame->getAnimator()->addAnimation(view, "fade", &target, new Animation::LinearTimingFunction(300));

    // A timer fires once per advance, not once per period gone by: 100 ms holds two periods of 50
    // ms and six of 16 ms, yet both counters reach 1. The linear 300 ms animation gets a single
    // tick at 100 / 300.
    advance(100);
    EXPECT_EQ(mainTicks, 1);
    EXPECT_EQ(viewTicks, 1);
    EXPECT_EQ(target.positions, (std::vector<float> { 100.0f / 300.0f }));

    engine().getMainTimer().cancelCall(call);
    // The target lives on the stack, so its animation has to be removed before the test ends.
    frame->getAnimator()->removeAnimations(view);
    timer->forget();
    useFrame(nullptr);
    frame->forget();
}

TEST_F(EditorRigSelf, OpeningAnEditorThroughTheDispatcherLeavesNoAlert)
{
    RecordingEditor* editor = nullptr;
    setEditorFactory([&](EditorEngine& engine) { return editor = new RecordingEditor(&engine); });
    // Called before the alerts are cleared, so that anything it raises is not counted against
    // openEditor().
    engine();
    alerts->clear();
    EXPECT_TRUE(openEditor());
    EXPECT_EQ(alerts->count(), 0u);
    EXPECT_EQ(frame(), nullptr); // an editor without a frame
    ASSERT_NE(editor, nullptr);
    EXPECT_EQ(editor->countCalls("open"), 1);
    closeEditor();
}

TEST_F(EditorRigSelf, InputAndDropsReachTheFrameThroughItsPlatformEntries)
{
    std::vector<std::string> log;
    auto* frame = new CFrame(CRect(0, 0, 100, 100), nullptr);
    frame->addView(new LoggingView(CRect(0, 0, 50, 100), "A", log));
    auto* b = new LoggingView(CRect(50, 0, 100, 100), "B", log);
    frame->addView(b);
    // Keys go to the focus view and not to the one last clicked, so B logs the key although the
    // mouse was pressed on A.
    frame->setFocusView(b);
    useFrame(frame);

    mouseDown(CPoint(10, 10));
    mouseUp(CPoint(10, 10));
    EXPECT_TRUE(wheel(CPoint(60, 10), 1.0f));
    EXPECT_EQ(keyDown(VstKeyCode { 'k', 0, 0 }), 1);
    PackageHolder files(makeFilePathPackage({ "/tmp/a.wav" }));
    EXPECT_TRUE(drop(files.get(), CPoint(70, 20)));
    // Wheel and drop are routed by position: x 60 and x 70 both fall in B, which spans 50 to 100.
    // The key 'k' is logged as its character code, 107.
    const std::vector<std::string> expected = {
        "A down (10,10) 2", "A up (10,10) 2", "A entered (10,10) 0", "B wheel 1", "B key 107",
        "B drag enter (70,20) 0", "B drop /tmp/a.wav",
    };
    EXPECT_EQ(log, expected);
    EXPECT_EQ(render().getWidth(), 100);

    useFrame(nullptr);
    frame->forget();
}

} // namespace
} // namespace Felu::Test
