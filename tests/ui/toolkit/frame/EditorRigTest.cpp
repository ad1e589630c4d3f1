// The editor harness itself: scripts and their log lines, a script error as one
// alert, automation seen by the host, fake modules found by uid, sent notes in the
// UI MIDI queues, the factory content copy, one advance firing the main timer, a
// view timer and the animator together, the editor opened through the dispatcher,
// and input and drops reaching a frame through its platform entries.

#include "tests/support/RecordingEditor.h"
#include "tests/support/ui/DataPackages.h"
#include "tests/support/ui/EditorRig.h"
#include "tests/support/ui/TestViews.h"
#include "ui/toolkit/views/Animator.h"
#include "ui/toolkit/views/CVSTGUITimer.h"

#include <juce_graphics/juce_graphics.h>

#include <gtest/gtest.h>

#include <filesystem>

using namespace VSTGUI;

namespace Felu::Test {
namespace {

// Adds nothing to the rig; it gives these tests a suite name of their own.
class EditorRigSelf : public EditorRig {};

TEST_F(EditorRigSelf, LogJoinsItsArgumentsAndAScriptErrorIsOneAlert)
{
    eval("log('a', 1)");
    eval("log('whenChanged', 0.25)");
    EXPECT_EQ(logLines(), (std::vector<std::string> { "a:1", "whenChanged:0.25" }));
    clearLog();
    EXPECT_TRUE(logLines().empty());

    // Alerts from starting up are dropped, so the count of 1 belongs to the script error alone.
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
    // The host receives the parameter number as the index and the value in opt.
    EXPECT_EQ(calls[0].index, 0);
    EXPECT_FLOAT_EQ(calls[0].opt, 0.25f);
}

TEST_F(EditorRigSelf, AFakeModuleIsFoundByItsUidWithTheLevelsSet)
{
    FakeLevelModule& module = addFakeModule<FakeLevelModule>("Meter", 2u);
    module.setLevels({ 0.5f, 0.25f });
    auto* found = dynamic_cast<FakeLevelModule*>(engine().findPluginByUid("Meter"));
    // Comparing addresses shows that the engine hands back the very module added above, not
    // another with the same uid.
    ASSERT_EQ(found, &module);
    EXPECT_FLOAT_EQ(found->getLevel(0), 0.5f);
    EXPECT_FLOAT_EQ(found->getLevel(1), 0.25f);
    EXPECT_EQ(engine().findPluginByUid("Missing"), nullptr);
}

TEST_F(EditorRigSelf, AFakeCurveModuleIsFoundByItsUidAndServesTheWaveformsSet)
{
    FakeCurveModule& module = addFakeModule<FakeCurveModule>("Curve");
    auto* found = dynamic_cast<Vudarar::ISampleDataProviderInterface*>(engine().findPluginByUid("Curve"));
    ASSERT_EQ(found, &module);
    EXPECT_EQ(found->getNumWaveforms(), 0);
    EXPECT_EQ(found->getWaveformProvider(0, 4, 1.0f), nullptr);

    // Taken beforehand so the test needs no fixed starting number; one setWaveforms call raises
    // the version by 1, however many waveforms it brings.
    const std::uint32_t before = found->getWaveformVersion();
    module.setWaveforms({ { "ramp", { 0.0f, 1.0f, 2.0f, 3.0f } }, { "empty", {} } });
    EXPECT_EQ(found->getWaveformVersion(), before + 1);
    ASSERT_EQ(found->getNumWaveforms(), 2);
    EXPECT_EQ(found->getName(0), "ramp");
    EXPECT_EQ(found->getName(2), "");

    struct Case {
        std::size_t points;
        float cycles;
        std::vector<float> expected;
    };
    // The step between points is 4 * cycles / points. With 8 points it is 0.5, so the last one
    // reads position 3.5, halfway between 3 and the first value 0: 1.5. With 4 points and 2 cycles
    // it is 2, so positions 4 and 6 wrap to 0 and 2.
    const Case cases[] = {
        { 4, 1.0f, { 0.0f, 1.0f, 2.0f, 3.0f } },
        { 8, 1.0f, { 0.0f, 0.5f, 1.0f, 1.5f, 2.0f, 2.5f, 3.0f, 1.5f } }, // the last point reads back to the start
        { 4, 2.0f, { 0.0f, 2.0f, 0.0f, 2.0f } },
    };
    for (const auto& c : cases) {
        auto provider = found->getWaveformProvider(0, c.points, c.cycles);
        ASSERT_NE(provider, nullptr);
        std::vector<float> points;
        for (std::size_t i = 0; i < provider->getNumSamples(); ++i)
            points.push_back(provider->getSample(i));
        EXPECT_EQ(points, c.expected) << c.points << " points, " << c.cycles << " cycles";
    }
    // Waveform 1 exists but holds no points, so it gets no provider, just like an index out of
    // range.
    EXPECT_EQ(found->getWaveformProvider(1, 4, 1.0f), nullptr);
    EXPECT_EQ(found->getWaveformProvider(-1, 4, 1.0f), nullptr);
    // Refused requests are recorded too: one before any waveform was set, three from the cases and
    // two just above. Entry 4 is therefore the one for waveform 1.
    ASSERT_EQ(module.requests.size(), 6u);
    EXPECT_EQ(module.requests[4].index, 1);

    module.setWaveformVersion(40);
    EXPECT_EQ(found->getWaveformVersion(), 40u);
}

TEST_F(EditorRigSelf, ASentNoteWaitsInTheUiMidiQueueOfItsDestination)
{
    struct Case {
        bool toHost;
        int queue;
        int otherQueue;
    };
    for (const Case c : { Case { true, kHostMidiQueue, kPlainMidiQueue }, Case { false, kPlainMidiQueue, kHostMidiQueue } }) {
        // Channel 255 stands for the plug-in's own MIDI channel, 0.
        engine().getPluginEvents()->sendNoteOn.fire(60, 100, 255, c.toHost);
        // The other queue is read first to show that the note went to one destination only;
        // reading a queue also empties it.
        EXPECT_EQ(uiMidi(c.otherQueue), std::vector<std::uint8_t>()) << "to host " << c.toHost;
        EXPECT_EQ(uiMidi(c.queue), (std::vector<std::uint8_t> { 0x90, 60, 100 })) << "to host " << c.toHost;
        EXPECT_EQ(uiMidi(c.queue), std::vector<std::uint8_t>()) << "taken once";
    }
    engine().getPluginEvents()->sendNoteOn.fire(61, 90, 3, true);
    engine().getPluginEvents()->sendNoteOn.fire(62, 80, 255, true);
    // Notes wait in sending order within one queue. The channel is the low half of the status
    // byte, so channel 3 gives 0x93 and 255 gives 0x90.
    EXPECT_EQ(uiMidi(kHostMidiQueue), (std::vector<std::uint8_t> { 0x93, 61, 90, 0x90, 62, 80 }));
    EXPECT_EQ(uiMidi(0), std::vector<std::uint8_t>());
}

TEST_F(EditorRigSelf, TheFactoryContentCopyRunsTheRealEngineWithoutAnAlert)
{
    const std::filesystem::path copy = useFactoryContent();
    EXPECT_EQ(copy.parent_path(), dataFolder().path());
    EXPECT_TRUE(std::filesystem::exists(copy / "presets" / "Init.mvcp"));
    // Comes after useFactoryContent so that the engine runs on the copy, and before the alerts are
    // counted.
    engine();
    EXPECT_EQ(alerts->count(), 0u);
    EXPECT_EQ(engine().getDescription()->getName(), "FELU Viruz");

    // The factory description asks for the UI MIDI queues (the panel's keyboard plays through them).
    engine().getPluginEvents()->sendNoteOn.fire(60, 100, 255, true);
    EXPECT_EQ(uiMidi(kHostMidiQueue), (std::vector<std::uint8_t> { 0x90, 60, 100 }));
    eval("log('factory', 2)");
    EXPECT_EQ(logLines(), (std::vector<std::string> { "factory:2" }));
    EXPECT_EQ(alerts->count(), 0u);
}

TEST_F(EditorRigSelf, OneAdvanceFiresTheMainTimerAViewTimerAndTheAnimatorTogether)
{
    int mainTicks = 0;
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
    // The target is a local passed by address, so the animation must be removed before the test
    // returns.
    frame->getAnimator()->addAnimation(view, "fade", &target, new Animation::LinearTimingFunction(300));

    advance(100);
    // The 100 ms cover two periods of the main timer and six of the view timer, yet each fires
    // once: one advance is one step, and missed periods are not made up.
    EXPECT_EQ(mainTicks, 1);
    EXPECT_EQ(viewTicks, 1);
    // The animation lasts 300 ms, so after 100 ms it stands at one third.
    EXPECT_EQ(target.positions, (std::vector<float> { 100.0f / 300.0f }));

    // The scheduled call and the timer write to locals of this test, so both are stopped before it
    // ends.
    engine().getMainTimer().cancelCall(call);
    frame->getAnimator()->removeAnimations(view);
    timer->forget();
    // The rig lets go of the frame before it is released, so it keeps no pointer to a destroyed
    // one.
    useFrame(nullptr);
    frame->forget();
}

TEST_F(EditorRigSelf, OpeningAnEditorThroughTheDispatcherLeavesNoAlert)
{
    RecordingEditor* editor = nullptr;
    // The factory also stores the editor in a local, which stays null, and fails the later
    // assertion, if opening never calls it.
    setEditorFactory([&](EditorEngine& engine) { return editor = new RecordingEditor(&engine); });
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
    // B gets the focus although the mouse is pressed over A, which shows that keys follow the
    // focus while the wheel follows the point, here (60, 10).
    frame->setFocusView(b);
    useFrame(frame);

    mouseDown(CPoint(10, 10));
    mouseUp(CPoint(10, 10));
    EXPECT_TRUE(wheel(CPoint(60, 10), 1.0f));
    EXPECT_EQ(keyDown(VstKeyCode { 'k', 0, 0 }), 1);
    PackageHolder files(makeFilePathPackage({ "/tmp/a.wav" }));
    EXPECT_TRUE(drop(files.get(), CPoint(70, 20)));
    // The press is logged before the enter, which arrives only after the release. The drop helper
    // sends the drag enter itself, so one call gives two lines for B.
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
