/*
 * Drives the plug-in editor window over a fake effect on a virtual X display, checking the editor
 * opcodes it sends, the size it takes and how it stays tied to its instance. A test creates an
 * instance, obtains the window from it and, where an open editor is needed, puts the window on the
 * desktop. Sizes then reach the window from the effect's rectangle, the host callback or the
 * instance, and pass through the scale factors. Windows have to go before their instances, and
 * instances before the effect they run on, which is why tests with a local effect clear both lists
 * themselves.
 */
#include "shell/VSTPluginWindow.h"
#include "shell/platform/X11Setup.h"
#include "tests/analytics/AnalyticsTestKit.h"
#include "tests/shell/ShellFixture.h"
#include "tests/support/XvfbDisplay.h"

#include <gtest/gtest.h>

#include <limits>

namespace Felu::Test {
namespace {

class VSTPluginWindowTest : public ShellTest {
protected:
    static void SetUpTestSuite()
    {
        // X11 is prepared once for the suite, before a window exists, and just when a display
        // could be had.
        if (XvfbDisplay::ensure())
            Platform::prepareX11ForHostProcess();
    }

    void SetUp() override
    {
        FELU_REQUIRE_X_DISPLAY();
        // Without the editor flag the instance offers no editor, and `makeWindow` would have
        // nothing to return.
        fake.setFlags(effFlagsCanReplacing | effFlagsHasEditor);
        fake.setProductString("FELU Viruz");
    }

    void TearDown() override
    {
        // A window detaches from its instance when destroyed, so the instance must still be alive
        // at that point.
        windows.clear();
        instances.clear();
        // The scale belongs to the process-wide desktop object; a 2.0 left behind would halve the
        // sizes seen by later tests.
        juce::Desktop::getInstance().setGlobalScaleFactor(1.0f);
    }

    // An instance over `effect` and its editor window, not yet on screen.
    juce::VSTPluginWindow& makeWindow(FakeVstEffect& effect)
    {
        instances.push_back(create(effect));
        auto* editor = instances.back()->createEditorIfNeeded();
        auto* window = dynamic_cast<juce::VSTPluginWindow*>(editor);
        // The list takes ownership of the editor, so the returned reference holds until `windows`
        // is cleared.
        windows.emplace_back(editor);
        EXPECT_NE(window, nullptr);
        return *window;
    }

    // Puts the window on the (virtual) desktop, which opens the effect's editor.
    static void show(juce::VSTPluginWindow& window)
    {
        // The desktop peer comes first, so the window has a native parent to open the editor in by
        // the time it becomes visible.
        window.addToDesktop(juce::ComponentPeer::windowIsTemporary);
        window.setVisible(true);
    }

    juce::VSTPluginWindow& shownWindow()
    {
        auto& window = makeWindow(fake);
        // Cleared between creation and showing, so the recorded opcodes begin with the opening
        // sequence.
        fake.clearCalls();
        show(window);
        return window;
    }

    FakeVstEffect other; // a second effect, outliving the windows and instances below
    std::vector<std::unique_ptr<juce::AudioProcessorEditor>> windows; // before `instances`: destroyed first
    std::vector<std::unique_ptr<juce::MVCVSTPluginInstance>> instances;
};

TEST_F(VSTPluginWindowTest, TakesTheEditorRectangleWithEachSideAtLeast32AndFallsBackWithoutOne)
{
    struct Case {
        const char* name;
        bool hasRect;
        VstInt16 width, height;
        int expectedWidth, expectedHeight;
    };
    // A side below 32 is raised on its own, so 20 x 10 becomes 32 x 32. A side of zero instead
    // discards the whole rectangle: 0 x 300 gives 250 x 150, the same as having none, not 32 x
    // 300.
    const Case cases[] = {
        {"20 x 10", true, 20, 10, 32, 32},
        {"0 x 300", true, 0, 300, 250, 150},
        {"300 x 0", true, 300, 0, 250, 150},
        {"no rectangle", false, 0, 0, 250, 150},
        {"640 x 480", true, 640, 480, 640, 480},
    };

    for (const auto& c : cases) {
        FakeVstEffect effect;
        effect.setFlags(effFlagsCanReplacing | effFlagsHasEditor);
        if (c.hasRect)
            effect.setEditorRect(c.width, c.height);
        auto& window = makeWindow(effect);
        show(window);

        EXPECT_TRUE(window.isPluginWindowOpen()) << c.name;
        EXPECT_EQ(window.getWidth(), c.expectedWidth) << c.name;
        EXPECT_EQ(window.getHeight(), c.expectedHeight) << c.name;
        // `effect` ends with this pass of the loop, so the window and then the instance built on
        // it must go first.
        windows.clear();
        instances.clear();
    }
}

TEST_F(VSTPluginWindowTest, DividesTheEditorSizeByTheDesktopScaleRoundingUp)
{
    auto& window = makeWindow(fake);
    juce::Desktop::getInstance().setGlobalScaleFactor(2.0f);
    // With a scale of 2, 801 becomes 400.5 and rounds up to 401, while 400 divides evenly to 200.
    window.updateSizeFromEditor(801, 400);
    EXPECT_EQ(window.getWidth(), 401);
    EXPECT_EQ(window.getHeight(), 200);
}

TEST_F(VSTPluginWindowTest, OpensWithTheSequenceOfEditorQueriesOnce)
{
    fake.setEditorRect(400, 300);
    auto& window = shownWindow();
    // The editor is already open, so neither this nor the hierarchy change may send effEditOpen
    // again.
    window.openPluginWindow(window.getNativeParent());
    window.parentHierarchyChanged();

    const std::vector<VstInt32> sequence = {effEditGetRect, effVendorSpecific, effEditOpen, effEditGetRect,
                                            effGetProgram};
    // Position 0 means nothing precedes the run. The rectangle is asked for on both sides of
    // effEditOpen.
    EXPECT_EQ(findRun(fake.opcodes(), sequence), 0);
    EXPECT_EQ(fake.count(effEditOpen), 1u);
    ASSERT_EQ(fake.callsOf(effEditOpen).size(), 1u);
    EXPECT_EQ(fake.callsOf(effEditOpen)[0].ptr, window.getNativeParent());
    EXPECT_NE(window.getNativeParent(), nullptr);
}

TEST_F(VSTPluginWindowTest, HidingClosesTheEditorAndShowingOpensItAgain)
{
    auto& window = shownWindow();
    window.setVisible(false);
    window.setVisible(true);

    const auto opcodes = fake.opcodes();
    const auto firstOpen = findRun(opcodes, {effEditOpen});
    const auto close = findRun(opcodes, {effEditClose});
    // The search starts at the close, otherwise it would find the first opening again.
    const auto secondOpen = findRun(opcodes, {effEditOpen}, close);
    EXPECT_GE(firstOpen, 0);
    EXPECT_GT(close, firstOpen);
    EXPECT_GT(secondOpen, close);
    EXPECT_EQ(fake.count(effEditClose), 1u);
    EXPECT_GE(logger.indexOf("Closing VST UI: FELU Viruz"), 0);
    // The count covers windows with an open editor, so hiding and showing again leaves 1, not 2.
    EXPECT_EQ(juce::VSTPluginWindow::getNumOpenWindows(), 1);
    window.setVisible(false);
    EXPECT_EQ(juce::VSTPluginWindow::getNumOpenWindows(), 0);
}

TEST_F(VSTPluginWindowTest, ClosingNamesTheModuleWhenTheEffectHasNoProductString)
{
    // Emptied before the instance is created, so the product name is never available to it.
    fake.setProductString("");
    auto& window = shownWindow();
    window.closePluginWindow();
    // The second close finds the editor already closed and sends nothing, so the count below stays
    // at 1.
    window.closePluginWindow();

    EXPECT_EQ(fake.count(effEditClose), 1u);
    const auto expected = juce::String("Closing VST UI: ") + instances.back()->getModule()->pluginName;
    EXPECT_GE(logger.indexOf(expected), 0) << logger.lines().joinIntoString("\n");
}

TEST_F(VSTPluginWindowTest, TakesTheKeysOnlyWhenTheEffectAnswersZeroToKeysRequired)
{
    struct Case {
        VstIntPtr answer;
        bool consumed;
    };
    // The answer works in reverse: 0 means the effect wants the keys, so the window consumes them,
    // while 1 lets them pass on to others.
    for (const auto& c : {Case{0, true}, Case{1, false}}) {
        FakeVstEffect effect;
        effect.setFlags(effFlagsCanReplacing | effFlagsHasEditor);
        effect.answer(effKeysRequired, c.answer);
        auto& window = makeWindow(effect);
        show(window);

        EXPECT_EQ(window.keyPressed(juce::KeyPress('a')), c.consumed) << c.answer;
        EXPECT_EQ(window.keyStateChanged(true), c.consumed) << c.answer;
        windows.clear();
        instances.clear();
    }
}

TEST_F(VSTPluginWindowTest, TheHostsContentScaleReachesTheEffectAndScalesTheWindow)
{
    fake.setEditorRect(400, 300);
    auto& window = makeWindow(fake);
    // Leaves just the messages caused by the scale change, so exactly one vendor call can be
    // expected.
    fake.clearCalls();
    window.setScaleFactor(1.5f);

    EXPECT_FLOAT_EQ(window.getRecordedScaleFactor(), 1.5f);
    const auto told = fake.callsOf(effVendorSpecific);
    ASSERT_EQ(told.size(), 1u);
    EXPECT_EQ(told[0].index, kVstContentScaleVendorIndex);
    EXPECT_EQ(told[0].value, kVstContentScaleVendorValue);
    EXPECT_FLOAT_EQ(told[0].opt, 1.5f);
    // The editor's 400 x 300 times 1.5 gives 600 x 450, even though the window is not on screen
    // yet.
    EXPECT_EQ(window.getWidth(), 600);
    EXPECT_EQ(window.getHeight(), 450);

    // The effect's own resize keeps the scale; a scale that is not a size is ignored.
    EXPECT_TRUE(instances.back()->resizeEditorWindow(200, 100));
    // The effect asks in its own unscaled units: 200 x 100 times 1.5 is 300 x 150.
    EXPECT_EQ(window.getWidth(), 300);
    EXPECT_EQ(window.getHeight(), 150);
    // NaN is tried as well because it compares false with every number, so a plain "not above
    // zero" test written as `scale <= 0` would let it through.
    for (float refused : {0.0f, -1.0f, std::numeric_limits<float>::quiet_NaN()})
        window.setScaleFactor(refused);
    EXPECT_FLOAT_EQ(window.getRecordedScaleFactor(), 1.5f);
    // Still the one message from the first change: neither the resize nor the refused scales told
    // the effect anything.
    EXPECT_EQ(fake.callsOf(effVendorSpecific).size(), 1u);
}

TEST_F(VSTPluginWindowTest, ResizeRequestsNeedAWindowButNotAnOpenEditor)
{
    instances.push_back(create(fake));
    EXPECT_FALSE(instances.back()->resizeEditorWindow(300, 200));

    // This adds a second instance over the same effect, so `back()` now means the one that has a
    // window. The first, without a window, had to refuse.
    auto& window = makeWindow(fake);
    fake.clearCalls();
    EXPECT_FALSE(window.isPluginWindowOpen());
    EXPECT_TRUE(instances.back()->resizeEditorWindow(300, 200));
    EXPECT_EQ(window.getWidth(), 300);
    EXPECT_EQ(window.getHeight(), 200);
    EXPECT_EQ(fake.count(effEditOpen), 0u);
}

TEST_F(VSTPluginWindowTest, FollowsTheSizeTheEffectAsksForThroughTheHostCallback)
{
    auto& window = shownWindow();
    // Plays the effect calling its host, with the width as index and the height as value.
    fake.callHost(audioMasterSizeWindow, 500, 260);
    EXPECT_EQ(window.getWidth(), 500);
    EXPECT_EQ(window.getHeight(), 260);
}

TEST_F(VSTPluginWindowTest, SendsNoNestedIdleWhenAnIdleHandlerTicksAnotherWindow)
{
    // `SetUp` configures just `fake`, so the second effect needs its own editor flag before
    // `makeWindow`.
    other.setFlags(effFlagsCanReplacing | effFlagsHasEditor);
    auto& first = shownWindow();
    auto& second = makeWindow(other);
    show(second);
    other.clearCalls();

    // Runs while the first window's idle call is still in progress. Ticking the second window must
    // send nothing, so the guard spans windows instead of belonging to one; ticking the first
    // again would otherwise recurse without end.
    fake.handle(effEditIdle, [&](const FakeVstEffect::Call&) -> VstIntPtr {
        second.timerCallback();
        first.timerCallback();
        return 0;
    });
    first.timerCallback();
    EXPECT_EQ(fake.count(effEditIdle), 1u);
    EXPECT_EQ(other.count(effEditIdle), 0u);

    // Once the outer idle call has returned, the guard is lifted and the same tick gets through.
    second.timerCallback();
    EXPECT_EQ(other.count(effEditIdle), 1u);
}

TEST_F(VSTPluginWindowTest, SendsNoIdleWhileHidden)
{
    auto& window = makeWindow(fake);
    window.timerCallback();
    EXPECT_EQ(fake.count(effEditIdle), 0u);
}

TEST_F(VSTPluginWindowTest, BringingToFrontSendsEditTop)
{
    auto& window = shownWindow();
    window.broughtToFront();
    EXPECT_EQ(fake.count(effEditTop), 1u);
}

TEST_F(VSTPluginWindowTest, DestroyingAnOpenWindowClosesTheEditorAndDetachesFromTheInstance)
{
    auto& window = shownWindow();
    ASSERT_TRUE(window.isPluginWindowOpen());
    // Destroys the window without closing it first, while the instance lives on. The instance must
    // then forget its editor and refuse resizes, as it does when it never had a window.
    windows.clear();

    EXPECT_EQ(fake.count(effEditClose), 1u);
    EXPECT_EQ(instances.back()->getActiveEditor(), nullptr);
    EXPECT_FALSE(instances.back()->resizeEditorWindow(100, 100));
}

TEST_F(VSTPluginWindowTest, ShowingTheEditorStartsUsageReporting)
{
    auto recorder = std::make_shared<RecordingHttpSession>();
    auto override = std::make_shared<Analytics::CreationOverride>();
    override->settings = analyticsTestSettings("http://127.0.0.1:9/capture/");
    override->dependencies = analyticsTestDependencies(recorder);
    // The override has to be in place while `makeWindow` creates the instance and its analytics.
    // It is removed right after, so it cannot affect instances created later.
    Analytics::setCreationOverride(override);
    auto& window = makeWindow(fake);
    Analytics::setCreationOverride(nullptr);
    const auto* session = instances.back()->getAnalytics()->getReportingSession();
    ASSERT_NE(session, nullptr);
    // Creating the window sets up the session but does not start it; that waits until the editor
    // is shown.
    EXPECT_FALSE(session->hasStarted());

    show(window);
    EXPECT_TRUE(session->hasStarted());
    EXPECT_TRUE(recorder->waitForBodies(3));
}

TEST_F(VSTPluginWindowTest, GivesNoEditorForAnEffectWithoutOne)
{
    // Replaces the flags from `SetUp`, and must come before `create` so the instance is built over
    // an effect without an editor.
    fake.setFlags(effFlagsCanReplacing);
    instances.push_back(create(fake));
    EXPECT_FALSE(instances.back()->hasEditor());
    EXPECT_EQ(instances.back()->createEditor(), nullptr);
}

TEST_F(VSTPluginWindowTest, AnOpenEditorsWindowFollowsTheHostScale)
{
    fake.setEditorRect(400, 300);
    auto& window = shownWindow();
    window.setScaleFactor(1.5f);
    // Passing the same unscaled size again must give 600 x 450 once more. Scaling the current
    // window size instead would grow it to 900 x 675.
    window.updateSizeFromEditor(400, 300);
    EXPECT_FLOAT_EQ(window.getRecordedScaleFactor(), 1.5f);
    EXPECT_EQ(window.getWidth(), 600);
    EXPECT_EQ(window.getHeight(), 450);
}

} // namespace
} // namespace Felu::Test
