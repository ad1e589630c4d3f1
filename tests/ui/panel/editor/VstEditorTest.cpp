/*
 * Tests the editor and its frame over a real engine: size and scaling, resize requests, idle
 * reports, modal views, mouse input, the busy cursor and frame lifetime. A size change is first
 * noted as pending, and the next idle asks the host and resizes the frame. Idle calls come from
 * the host and from a timer, so several tests check that a change is handled once however the two
 * mix. Views passed to the modal stack return to the caller when popped, which is why the tests
 * release them by hand.
 */
#include "ui/panel/editor/EngineEditor.h"

#include "framework/events/LocalEvents.h"
#include "framework/platform/PlatformUtilities.h"
#include "tests/support/ui/EditorRig.h"
#include "tests/support/ui/TestViews.h"
#include "ui/skin/GuiProperties.h"
#include "ui/widgets/containers/ModalObscurer.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <thread>
#include <vector>

namespace {

using Felu::Test::EditorRig;
using Felu::Test::LoggingView;
using Vudarar::VstEditor;

constexpr VstInt32 kSizeWindow = audioMasterSizeWindow;

// The engine editor over the editor rig's engine, with its events recorded.
class VstEditorRig : public EditorRig {
public:
    VstEditorRig()
    {
        // Lets the host accept size requests by default; the test of a host that cannot do so
        // overrides it before opening.
        host.canDoAnswers["sizeWindow"] = 1;
        // The factory runs when the engine installs its editor, so `editor` stays null until then.
        setEditorFactory([this](Felu::Test::EditorEngine& engine) {
            editor = new Vor::EngineEditor(&engine);
            return editor;
        });
    }
    // An opened editor sets the process-wide skin scale from its configuration; the tests after
    // this one start unscaled.
    ~VstEditorRig() override { Vudarar::GuiProperties::setUiScale({}, 1.0f); }

    // The tests call this before engine() or openEditor(), so that the engine made there reads the
    // description.
    void useDescription(const std::string& json) { content.write("pluginDescription.json", json); }
    // Writes the same scale to both folders, so the result does not depend on which of the two
    // files is read.
    void useScale(const std::string& scale)
    {
        content.write("config.json", R"({"scaling":)" + scale + "}");
        userFolder.write("config.json", R"({"scaling":)" + scale + "}");
    }

    // Asks through the dispatcher as a host does, which also makes the engine if there is none
    // yet.
    ERect rect()
    {
        ERect* out = nullptr;
        EXPECT_EQ(engine().dispatcher(effEditGetRect, 0, 0, &out, 0.0f), 1);
        return out != nullptr ? *out : ERect {};
    }
    void idle() { engine().dispatcher(effEditIdle, 0, 0, nullptr, 0.0f); }
    VstEditor::VstEditorFrame* editorFrame() { return editor->getEditorFrame(); }
    // The host receives the width as the call's index and the height as its value; each pair keeps
    // that order.
    std::vector<std::pair<VstIntPtr, VstIntPtr>> sizeRequests() const
    {
        std::vector<std::pair<VstIntPtr, VstIntPtr>> sizes;
        for (const auto& call : hostCalls(kSizeWindow))
            sizes.emplace_back(call.index, call.value);
        return sizes;
    }
    // Records the wheel and keyboard events of the engine.
    void recordEvents()
    {
        Vudarar::LocalEvents* events = engine().getEvents();
        holder.subscribe(events->modWheelChanged, [this](float v) { fired.push_back("mod " + std::to_string(v)); });
        holder.subscribe(events->pitchBendChanged, [this](float v) {
            // The text of a not-a-number float differs between platforms, sometimes with a sign,
            // so a fixed one is used.
            fired.push_back(std::isnan(v) ? std::string("bend nan") : "bend " + std::to_string(v));
        });
        holder.subscribe(events->keyboardStateChanged, [this](const Vudarar::MidiKeyboardState*) {
            fired.push_back("keyboard");
        });
    }

    Vor::EngineEditor* editor = nullptr;
    // Wheels and keyboard share one list, so the tests can check their order as well as their
    // number.
    std::vector<std::string> fired;
    // Holds the subscriptions made by recordEvents(), whose callbacks capture this fixture.
    picoevents::ScopedCallbacksHolder holder;
};

using EngineEditorSize = VstEditorRig;
using EngineEditorResize = VstEditorRig;
using EngineEditorIdle = VstEditorRig;
using EngineEditorModal = VstEditorRig;
using EngineEditorInput = VstEditorRig;
// Run repeatedly under the address and leak sanitizers.
using EngineEditorSanitized = VstEditorRig;

TEST_F(EngineEditorSize, ComesFromTheDescriptionTimesTheScaleWithAnUnscaledMinimum)
{
    useDescription(R"({"name":"Sized","vstid":"TSZE","isSynth":true,"numOutputs":2,"numInputs":0,)"
                   R"("editorWidth":801,"editorHeight":400,"editorMinWidth":600})");
    useScale("1.5");
    engine();
    ASSERT_FLOAT_EQ(engine().getEditorScale(), 1.5f);
    const ERect size = rect();
    EXPECT_EQ(size.left, 0);
    EXPECT_EQ(size.top, 0);
    // 801 × 1.5 is 1201.5, and the fraction is dropped. The height is exactly 400 × 1.5.
    EXPECT_EQ(size.right, 1201);
    EXPECT_EQ(size.bottom, 600);
    // The minimum is not multiplied by the scale. The width has a key of its own, while the height
    // has none and takes the described 400.
    EXPECT_EQ(editor->getMinWidth(), 600);
    EXPECT_EQ(editor->getMinHeight(), 400);
}

TEST_F(EngineEditorSize, IsOneHundredSquareWithoutEditorKeys)
{
    useDescription(R"({"name":"Plain","vstid":"TPLN","isSynth":true,"numOutputs":2,"numInputs":0})");
    const ERect size = rect();
    EXPECT_EQ(size.right, 100);
    EXPECT_EQ(size.bottom, 100);
    EXPECT_EQ(editor->getMinWidth(), 100);
    EXPECT_EQ(editor->getMinHeight(), 100);
}

TEST_F(EngineEditorSize, OpensAFrameOfThatSizeWithoutAWindowAndDropsItAtClose)
{
    ASSERT_TRUE(openEditor());
    ASSERT_NE(editorFrame(), nullptr);
    EXPECT_EQ(editorFrame()->getViewSize(), VSTGUI::CRect(0, 0, kEditorWidth, kEditorHeight));
    // The frame exists without a platform window, so it has its size but does not count as open.
    EXPECT_FALSE(editorFrame()->isOpen());
    closeEditor();
    EXPECT_EQ(frame(), nullptr);
    EXPECT_FALSE(editor->isOpen());
}

TEST_F(EngineEditorResize, RaisesARequestToTheMinimumAndAsksTheHostAtTheNextIdleOnly)
{
    useDescription(R"({"name":"Plain","vstid":"TPLN","isSynth":true,"numOutputs":2,"numInputs":0,)"
                   R"("editorWidth":300,"editorHeight":200,"editorMinWidth":100,"editorMinHeight":100})");
    ASSERT_TRUE(openEditor());
    // Drops the calls made while opening, so that the size requests below belong to the resize.
    host.clear();
    // 50 × 50 lies below the minimum and is raised to 100 × 100. The rectangle and the obscurer
    // take that at once, while the frame itself stays 300 wide until the next idle.
    editorFrame()->setViewSize(VSTGUI::CRect(0, 0, 50, 50));
    EXPECT_EQ(rect().right, 100);
    EXPECT_EQ(rect().bottom, 100);
    EXPECT_TRUE(editor->isSizeChangePending());
    EXPECT_TRUE(sizeRequests().empty());
    EXPECT_EQ(editorFrame()->getViewSize().getWidth(), 300);
    EXPECT_EQ(editorFrame()->getObscurer()->getViewSize(), VSTGUI::CRect(0, 0, 100, 100));

    idle();
    EXPECT_EQ(sizeRequests(), (std::vector<std::pair<VstIntPtr, VstIntPtr>> { { 100, 100 } }));
    EXPECT_EQ(editorFrame()->getViewSize(), VSTGUI::CRect(0, 0, 100, 100));
    EXPECT_FALSE(editor->isSizeChangePending());
    idle();
    // Lets the editor timer run too. The pending flag was cleared by the first idle, so neither
    // source finds anything left to request.
    advance(100);
    EXPECT_EQ(sizeRequests().size(), 1u) << "a second idle source must not ask again";
}

TEST_F(EngineEditorResize, AHostThatCannotSizeIsNotAskedButTheFrameTakesTheSize)
{
    // Replaces the fixture's answer before the editor opens. The host is then left out, and the
    // frame still has to follow the requested size.
    host.canDoAnswers["sizeWindow"] = -1;
    ASSERT_TRUE(openEditor());
    editorFrame()->setViewSize(VSTGUI::CRect(0, 0, 500, 450));
    idle();
    EXPECT_TRUE(sizeRequests().empty());
    EXPECT_EQ(editorFrame()->getViewSize(), VSTGUI::CRect(0, 0, 500, 450));
}

TEST_F(EngineEditorResize, KeepsTheUsersSizeFromCloseToTheNextOpenAndAppliesItAtTheFirstIdle)
{
    ASSERT_TRUE(openEditor());
    editorFrame()->setViewSize(VSTGUI::CRect(0, 0, 900, 600));
    // The size has to be applied by an idle before the close for this test to save a settled 900 ×
    // 600.
    idle();
    closeEditor();
    const picojson::value& saved = editor->getSavedEditorState();
    ASSERT_TRUE(saved.is<picojson::object>());
    EXPECT_EQ(saved.get("editorWidth").get<std::int64_t>(), 900);
    EXPECT_EQ(saved.get("editorHeight").get<std::int64_t>(), 600);
    // The saved size does not leak into the closed editor's rectangle, which is what a host may
    // ask for before opening.
    EXPECT_EQ(rect().right, kEditorWidth) << "closed: the description's size again";

    host.clear();
    ASSERT_TRUE(openEditor());
    // The reopened frame starts at the size the host was told, and the saved one becomes an
    // ordinary pending change. The first idle then makes one request for it.
    EXPECT_EQ(editorFrame()->getViewSize(), VSTGUI::CRect(0, 0, kEditorWidth, kEditorHeight));
    idle();
    EXPECT_EQ(editorFrame()->getViewSize(), VSTGUI::CRect(0, 0, 900, 600));
    EXPECT_EQ(sizeRequests(), (std::vector<std::pair<VstIntPtr, VstIntPtr>> { { 900, 600 } }));
}

TEST_F(EngineEditorResize, AStateWithoutWidthOnlyFiresTheEventAndListenersAddTheirKeys)
{
    int setFired = 0;
    picoevents::ScopedCallbacksHolder listeners;
    listeners.subscribe(engine().getEvents()->setEditorState, [&](const picojson::value&) { ++setFired; });
    // The state arrives by reference, so a listener can add its own keys. The width of 1 is there
    // to show that the editor's own value is written after the listeners have run.
    listeners.subscribe(engine().getEvents()->getEditorState, [&](picojson::value& state) {
        state.get<picojson::object>()["panel"] = picojson::value("kept");
        state.get<picojson::object>()["editorWidth"] = picojson::value(std::int64_t { 1 });
    });
    ASSERT_TRUE(openEditor());
    EXPECT_EQ(setFired, 1) << "the open restores the (empty) state";
    picojson::object partial;
    // A height without a width is not taken as a size: the event fires for the second time, but
    // nothing becomes pending and 700 is ignored.
    partial["editorHeight"] = picojson::value(std::int64_t { 700 });
    editor->setEditorState(picojson::value(partial));
    EXPECT_EQ(setFired, 2);
    EXPECT_FALSE(editor->isSizeChangePending());
    idle();
    EXPECT_EQ(editorFrame()->getViewSize(), VSTGUI::CRect(0, 0, kEditorWidth, kEditorHeight));

    // Has to be an object from the start, because the listener above reads it as one to add its
    // keys.
    picojson::value state(picojson::object {});
    editor->getEditorState(state);
    EXPECT_EQ(state.get("panel").get<std::string>(), "kept");
    EXPECT_EQ(state.get("editorWidth").get<std::int64_t>(), kEditorWidth) << "the rectangle replaces a listener's";
}

TEST_F(EngineEditorIdle, FiresBothWheelsFirstThenOnlyChanges)
{
    recordEvents();
    // Clears the keyboard's changed flag, which would otherwise put a keyboard line into the
    // expected list.
    engine().keyboard.takeChanged();
    engine().modWheel = 0.25f;
    idle();
    // The first idle has nothing to compare with and reports both wheels, even the bend that still
    // rests at its middle of 0.5.
    EXPECT_EQ(fired, (std::vector<std::string> { "mod 0.250000", "bend 0.500000" }));
    fired.clear();
    idle();
    EXPECT_TRUE(fired.empty());
    engine().modWheel = 0.75f;
    idle();
    EXPECT_EQ(fired, (std::vector<std::string> { "mod 0.750000" }));
}

TEST_F(EngineEditorIdle, CountsANotANumberPitchBendAsAChangeEveryTime)
{
    recordEvents();
    engine().keyboard.takeChanged();
    // Not-a-number is unequal even to itself, so comparing it with the last reported value finds a
    // change at each idle. The mod wheel, a plain 0, is reported just the first time.
    engine().pitchBend = std::numeric_limits<float>::quiet_NaN();
    idle();
    idle();
    EXPECT_EQ(fired, (std::vector<std::string> { "mod 0.000000", "bend nan", "bend nan" }));
}

TEST_F(EngineEditorIdle, ReportsTheKeyboardOnlyWhileItsFlagIsSetAndClearsIt)
{
    recordEvents();
    engine().keyboard.noteOn(60, 100);
    idle();
    // The keyboard is reported ahead of the wheels, which also fire at this first idle.
    EXPECT_EQ(fired.front(), "keyboard");
    EXPECT_FALSE(engine().keyboard.hasChanged());
    fired.clear();
    idle();
    EXPECT_TRUE(fired.empty());
}

TEST_F(EngineEditorIdle, TwoIdleSourcesInterleavedReportEachChangeOnce)
{
    recordEvents();
    ASSERT_TRUE(openEditor());
    fired.clear();
    // Uses up the first idle's report of both wheels, so that the list below holds real changes
    // only.
    idle();
    fired.clear();
    host.clear();
    engine().modWheel = 0.5f;
    engine().keyboard.noteOn(64, 90);
    editorFrame()->setViewSize(VSTGUI::CRect(0, 0, 640, 480));
    // Each round runs a host idle and then one timer interval. The host idle of the first round
    // handles all three changes, and the seven calls after it must find nothing to do.
    for (int round = 0; round < 4; ++round) {
        idle();
        advance(static_cast<int>(Vudarar::VstPlugin::kEditorTimerIntervalMs));
    }
    EXPECT_EQ(fired, (std::vector<std::string> { "keyboard", "mod 0.500000" }));
    EXPECT_EQ(sizeRequests(), (std::vector<std::pair<VstIntPtr, VstIntPtr>> { { 640, 480 } }));
}

TEST_F(EngineEditorIdle, LogsTheOpenAndTheFirstIdle)
{
    testing::internal::CaptureStderr();
    ASSERT_TRUE(openEditor());
    idle();
    // The second idle is there to show that the line for the first one is not repeated.
    idle();
    closeEditor();
    EXPECT_EQ(testing::internal::GetCapturedStderr(),
              std::string(Vor::EngineEditor::kOpenLogLine) + "\n" + Vor::EngineEditor::kFirstIdleLogLine + "\n");
}

TEST_F(EngineEditorModal, StacksViewsOverTheObscurerAndCentresTheTop)
{
    ASSERT_TRUE(openEditor());
    std::vector<std::string> log;
    VSTGUI::CView* a = new LoggingView(VSTGUI::CRect(0, 0, 100, 50), "a", log);
    VSTGUI::CView* b = new LoggingView(VSTGUI::CRect(0, 0, 40, 20), "b", log);
    // An extra reference for the test, beside the one from construction, so that both views can
    // still be inspected after they are popped.
    a->remember();
    b->remember();
    auto* f = editorFrame();
    Vudarar::ModalObscurer* obscurer = f->getObscurer();

    ASSERT_TRUE(f->setModalView(a));
    EXPECT_TRUE(obscurer->isAttached());
    EXPECT_EQ(f->getModalView(), a);
    ASSERT_TRUE(f->setModalView(b));
    EXPECT_EQ(f->getModalView(), b);
    EXPECT_TRUE(a->isAttached()) << "the first stays behind the second";
    EXPECT_EQ(f->getModalViews(), (std::vector<VSTGUI::CView*> { a, b }));
    // Centred in the frame, whose middle is (200, 150): a 40 × 20 view runs from 180 to 220 and
    // from 140 to 160.
    EXPECT_EQ(b->getViewSize(), VSTGUI::CRect(180, 140, 220, 160));
    // Views with a higher index lie further to the front. The top view has to come after both the
    // obscurer and the view it covers.
    std::size_t aIndex = 0, bIndex = 0, obscurerIndex = 0;
    for (std::size_t i = 0; i < f->getNbViews(); ++i) {
        if (f->getView(i) == a) aIndex = i;
        if (f->getView(i) == b) bIndex = i;
        if (f->getView(i) == obscurer) obscurerIndex = i;
    }
    EXPECT_LT(obscurerIndex, bIndex);
    EXPECT_LT(aIndex, bIndex);

    // Passing null pops the top view. The one below becomes the modal view again and is centred,
    // while the obscurer stays until the stack is empty.
    ASSERT_TRUE(f->setModalView(nullptr));
    EXPECT_EQ(f->getModalView(), a);
    EXPECT_FALSE(b->isAttached());
    EXPECT_TRUE(obscurer->isAttached());
    EXPECT_EQ(a->getViewSize(), VSTGUI::CRect(150, 125, 250, 175));
    ASSERT_TRUE(f->setModalView(nullptr));
    EXPECT_EQ(f->getModalView(), nullptr);
    EXPECT_FALSE(obscurer->isAttached());
    EXPECT_TRUE(f->getModalViews().empty());
    EXPECT_TRUE(f->setModalView(nullptr)) << "nothing to pop: true, no change";
    EXPECT_EQ(a->getNbReference(), 2) << "popped views are removed, not released";
    EXPECT_EQ(b->getNbReference(), 2);
    // Two releases for each view: one for the remember() above and one for the construction
    // reference, which the frame handed back when it popped the view.
    a->forget();
    a->forget();
    b->forget();
    b->forget();
}

TEST_F(EngineEditorModal, RefusesAViewThatAlreadyHasAParent)
{
    ASSERT_TRUE(openEditor());
    std::vector<std::string> log;
    VSTGUI::CView* shown = new LoggingView(VSTGUI::CRect(0, 0, 10, 10), "shown", log);
    // The view now belongs to the frame as an ordinary child. The refusal has to leave the stack
    // and the obscurer untouched, and the view stays the frame's to release.
    editorFrame()->addView(shown);
    EXPECT_FALSE(editorFrame()->setModalView(shown));
    EXPECT_TRUE(editorFrame()->getModalViews().empty());
    EXPECT_EQ(editorFrame()->getModalView(), nullptr);
    EXPECT_FALSE(editorFrame()->getObscurer()->isAttached());
}

TEST_F(EngineEditorSanitized, AStackedViewRemovedByAnyPathLeavesTheStack)
{
    ASSERT_TRUE(openEditor());
    std::vector<std::string> log;
    // Each path removes stacked views without a plain pop. The stack has to forget them, or a
    // later pop would touch a destroyed view.
    for (int path = 0; path < 3; ++path) {
        SCOPED_TRACE(path);
        auto* f = editorFrame();
        VSTGUI::CView* a = new LoggingView(VSTGUI::CRect(0, 0, 10, 10), "a", log);
        VSTGUI::CView* b = new LoggingView(VSTGUI::CRect(0, 0, 10, 10), "b", log);
        ASSERT_TRUE(f->setModalView(a));
        ASSERT_TRUE(f->setModalView(b));
        if (path == 0) {
            f->removeView(a);  // the covered one, destroyed
            EXPECT_EQ(f->getModalViews(), (std::vector<VSTGUI::CView*> { b }));
            // The remaining view is popped, not destroyed, so its reference returns to the test
            // and is released on the next line. The removed one must not be released again.
            EXPECT_TRUE(f->setModalView(nullptr));
            b->forget();
        } else if (path == 1) {
            f->removeView(b);  // the top one, destroyed: the one below takes over
            EXPECT_EQ(f->getModalView(), a);
            EXPECT_TRUE(f->setModalView(nullptr));
            a->forget();
        } else {
            // Destroys both views at once, so this path has nothing to release.
            f->removeAll();
            EXPECT_EQ(f->getModalView(), nullptr);
        }
        EXPECT_TRUE(f->getModalViews().empty());
        // Popping an empty stack succeeds and changes nothing, whichever path emptied it.
        EXPECT_TRUE(f->setModalView(nullptr));
        EXPECT_FALSE(f->getObscurer()->isAttached());
    }
}

TEST_F(EngineEditorModal, ClosingPopsEveryModalView)
{
    ASSERT_TRUE(openEditor());
    std::vector<std::string> log;
    VSTGUI::CView* a = new LoggingView(VSTGUI::CRect(0, 0, 10, 10), "a", log);
    ASSERT_TRUE(editorFrame()->setModalView(a));
    closeEditor();
    // Reading the view after the close is valid because closing pops it and gives the reference
    // back. The count of 1 is the test's, released below.
    EXPECT_FALSE(a->isAttached());
    EXPECT_EQ(a->getNbReference(), 1);
    a->forget();
}

TEST_F(EngineEditorInput, AControlLeftClickReachesTheViewsAsARightClick)
{
    ASSERT_TRUE(openEditor());
    std::vector<std::string> log;
    editorFrame()->addView(new LoggingView(VSTGUI::CRect(0, 0, 50, 50), "child", log));
    // The view sees 8, the right button alone: both the left button and the modifier are gone.
    mouseDown(VSTGUI::CPoint(10, 10), VSTGUI::CButtonState(VSTGUI::kLButton | VSTGUI::kApple));
    // Ends the press. While a view holds the mouse, the frame would refuse the next one.
    mouseUp(VSTGUI::CPoint(10, 10), VSTGUI::CButtonState(VSTGUI::kRButton));
    ASSERT_FALSE(log.empty());
    EXPECT_EQ(log.front(), "child down (10,10) 8");
    log.clear();
    mouseDown(VSTGUI::CPoint(10, 10), VSTGUI::CButtonState(VSTGUI::kLButton | VSTGUI::kShift));
    ASSERT_FALSE(log.empty());
    // 18 is the left button (2) plus shift (16), so other modifiers pass through unchanged.
    EXPECT_EQ(log.front(), "child down (10,10) 18");
}

TEST_F(EngineEditorInput, ASecondPressWhileAViewHoldsTheMouseGoesNowhere)
{
    ASSERT_TRUE(openEditor());
    std::vector<std::string> log;
    editorFrame()->addView(new LoggingView(VSTGUI::CRect(0, 0, 50, 50), "child", log));
    // No release follows, so the child still holds the mouse when the second press arrives. That
    // press goes to the frame directly and is reported as handled, without reaching the child.
    mouseDown(VSTGUI::CPoint(10, 10));
    log.clear();
    VSTGUI::CPoint where(20, 20);
    EXPECT_EQ(editorFrame()->onMouseDown(where, VSTGUI::kLButton), VSTGUI::kMouseDownEventHandledButDontNeedMovedOrUpEvents);
    EXPECT_TRUE(log.empty());
}

TEST_F(EngineEditorInput, ShowsTheWaitCursorWhileBusy)
{
    ASSERT_TRUE(openEditor());
    engine().getEvents()->stateBusy.fire(true);
    EXPECT_EQ(frame()->getCursor(), VSTGUI::kCursorWait);
    engine().getEvents()->stateBusy.fire(false);
    EXPECT_EQ(frame()->getCursor(), VSTGUI::kCursorDefault);
}

TEST_F(EngineEditorInput, ABusyReportFromAnotherThreadChangesTheCursorOnlyOnTheUiThread)
{
    ASSERT_TRUE(openEditor());
    bool onUiThread = true;
    std::thread worker([&] {
        // Checks that the worker really counts as another thread; the test would prove nothing
        // otherwise. The join makes the result readable here.
        onUiThread = Vudarar::isUiThread();
        engine().getEvents()->stateBusy.fire(true);
    });
    worker.join();
    EXPECT_FALSE(onUiThread);
    EXPECT_EQ(frame()->getCursor(), VSTGUI::kCursorDefault) << "nothing done on the other thread";
    // The busy report was queued for the UI thread. Draining the queue runs it there, and only
    // then does the cursor change.
    engine().getRunnableQueue().drain();
    EXPECT_EQ(frame()->getCursor(), VSTGUI::kCursorWait);
}

TEST_F(EngineEditorInput, SendsControlValuesToTheHostButNeverANegativeTag)
{
    ASSERT_TRUE(openEditor());
    struct Case {
        std::int32_t tag;
        int automations;
    };
    // A tag of -1 marks a control without a parameter, so its value must not reach the host as an
    // automation.
    for (const Case c : { Case { 1, 1 }, Case { -1, 0 } }) {
        SCOPED_TRACE(c.tag);
        host.clear();
        // Lives on the stack and is never added to the frame, so valueChanged() is called by hand
        // in place of a user's action.
        VSTGUI::CControl control(VSTGUI::CRect(0, 0, 10, 10), editor, c.tag);
        control.setValue(0.25f);
        editor->valueChanged(&control);
        const auto calls = hostCalls(audioMasterAutomate);
        ASSERT_EQ(static_cast<int>(calls.size()), c.automations);
        if (!calls.empty()) {
            EXPECT_EQ(calls.front().index, c.tag);
            EXPECT_FLOAT_EQ(calls.front().opt, 0.25f);
        }
    }
}

// A frame that tells when it goes.
class CountedFrame : public Vudarar::VstEditor::VstEditorFrame {
public:
    // Keeps a reference to the counter, which has to outlive the frame because the destructor
    // writes to it.
    CountedFrame(const VSTGUI::CRect& size, Vudarar::VstEditor& owner, int& destroyed)
        : VstEditorFrame(size, owner), destroyed(destroyed) {}
    ~CountedFrame() override { ++destroyed; }

private:
    int& destroyed;
};

// Replaces the frame that the base editor would create, so that a test can count when the base
// class lets it go.
class CountingEditor : public Vudarar::VstEditor {
public:
    CountingEditor(Vudarar::VstPlugin* plugin, int& destroyed) : VstEditor(plugin), destroyed(destroyed) {}
    VSTGUI::CFrame* createFrame(const VSTGUI::CRect& size, Vudarar::VstPlugin*) override
    {
        return new CountedFrame(size, *this, destroyed);
    }

private:
    int& destroyed;
};

TEST_F(EngineEditorSanitized, EachOpenMakesAFrameThatTheCloseDestroys)
{
    int destroyed = 0;
    // Takes the place of the fixture's factory, so the `editor` member is not set here and the
    // frame is reached through frame().
    setEditorFactory([&](Felu::Test::EditorEngine& engine) { return new CountingEditor(&engine, destroyed); });
    for (int round = 1; round <= 3; ++round) {
        ASSERT_TRUE(openEditor());
        EXPECT_NE(frame(), nullptr);
        // Opening destroys nothing: before the close of round 3, for example, the count is still
        // 2.
        EXPECT_EQ(destroyed, round - 1);
        closeEditor();
        EXPECT_EQ(frame(), nullptr);
        EXPECT_EQ(destroyed, round);
    }
}

TEST_F(EngineEditorSanitized, ASecondOpenWithoutACloseReleasesTheFirstFrame)
{
    int destroyed = 0;
    setEditorFactory([&](Felu::Test::EditorEngine& engine) { return new CountingEditor(&engine, destroyed); });
    ASSERT_TRUE(openEditor());
    ASSERT_NE(frame(), nullptr);
    // The host opens again without closing. The editor has to release the first frame itself,
    // since its pointer is about to be replaced.
    ASSERT_TRUE(openEditor());
    EXPECT_NE(frame(), nullptr);
    EXPECT_EQ(destroyed, 1) << "the first frame went";
    closeEditor();
    // Two frames made and two destroyed, so the first one was neither leaked nor released twice.
    EXPECT_EQ(destroyed, 2);
}

} // namespace
