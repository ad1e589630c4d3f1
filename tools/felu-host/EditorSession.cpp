/*
 * Drives one plug-in's editor through a number of openings on a real X display and turns what it
 * sees into records and checks. run() tests that a display and an editor exist, then loops over
 * open(), which creates the editor, waits for its paint, sends the input, measures processor time,
 * takes the screenshot and closes the view again. Nothing in the editor moves unless serve() runs
 * the message loop, so the waits between these steps go through it. Input and captures both place
 * the editor with screenAreaOf, so they address the same physical pixels.
 */
#include "tools/felu-host/EditorSession.h"

#include "tools/felu-host/ParameterRecorder.h"
#include "tools/felu-host/XDisplayProbe.h"
#include "tools/felu-host/XTestInput.h"

#include <juce_gui_extra/juce_gui_extra.h>

#include <cmath>
#include <memory>
#include <string>

// JUCE's blocking dispatch of one event or message (defined by juce_events, not
// declared in its headers; runDispatchLoopUntil calls it).
namespace juce {
bool dispatchNextMessageOnSystemQueue(bool returnIfNoPendingMessages);
} // namespace juce

namespace FeluHost {

namespace {

constexpr int kMinimumEditorSide = 32;
constexpr int kCpuDecimals = 3;

// The editor window's area on the screen, in the X server's pixels.
juce::Rectangle<int> screenAreaOf(juce::Component& editor)
{
    // Component bounds are logical while the X server counts physical pixels: on a display scaled
    // by 2, an editor 400 wide covers 800. Without the conversion, clicks and captures would miss
    // the window there.
    return juce::Desktop::getInstance().getDisplays().logicalToPhysical(editor.getScreenBounds());
}

std::optional<ScreenCapture> capture(juce::Component& editor)
{
    const auto area = screenAreaOf(editor);
    // The reason of a failed capture is dropped because waitForPaint simply tries again; a failure
    // that lasts shows as an empty result.
    std::string ignored;
    return captureScreenArea(area.getX(), area.getY(), area.getWidth(), area.getHeight(), ignored);
}

// The window's top-left on the screen: the screen's top-left, moved right and down just
// enough that every drag stays on the screen, where the X server stops the pointer.
juce::Point<int> windowPositionFor(const std::vector<EditorAction>& actions)
{
    juce::Point<int> position;
    for (const auto& action : actions) {
        if (action.kind != EditorAction::Kind::Drag)
            continue;
        // A drag from x = 10 by dx = -50 ends at -40, so the window moves right to 40 and the drag
        // ends at the screen's edge. The position starts at 0 and only grows, so the furthest drag
        // decides.
        position.x = juce::jmax(position.x, -(action.x + action.dx));
        position.y = juce::jmax(position.y, -(action.y + action.dy));
    }
    return position;
}

bool writePng(const ScreenCapture& shot, const juce::File& file)
{
    juce::Image image(juce::Image::RGB, shot.width, shot.height, false);
    {
        // The inner braces end this access before the image is encoded. Each pixel is written
        // once, which is why the image above may start uncleared; the OR gives every colour a full
        // alpha byte.
        juce::Image::BitmapData data(image, juce::Image::BitmapData::writeOnly);
        for (int y = 0; y < shot.height; ++y)
            for (int x = 0; x < shot.width; ++x)
                data.setPixelColour(x, y, juce::Colour(0xff000000u | shot.pixels[(std::size_t) (y * shot.width + x)]));
    }
    file.getParentDirectory().createDirectory();
    // JUCE's FileOutputStream appends to a file that exists, so an old screenshot has to go first
    // or the new PNG would follow its bytes.
    file.deleteFile();
    juce::FileOutputStream stream(file);
    juce::PNGImageFormat png;
    return stream.openedOk() && png.writeImageToStream(image, stream);
}

} // namespace

EditorSession::EditorSession(juce::AudioPluginInstance& instance, Report& out) : plugin(instance), report(out) {}

void EditorSession::run(const EditorPlan& plan)
{
    if (! report.check("display", juce::Desktop::getInstance().getDisplays().getPrimaryDisplay() != nullptr,
                       "an X display (set DISPLAY, or run under Xvfb)"))
        return;
    if (! report.check("has-editor", plugin.hasEditor()))
        return;
    CycleProbe warm, last;
    for (int i = 0; i < plan.openings; ++i) {
        if (! open(plan, i))
            return;
        // With 5 openings the process is read after openings 0 and 4. The first reading comes
        // after one full open and close, so what the plug-in loads once is already in it and
        // growth between the two belongs to the repeats.
        if (plan.reportCycles && (i == 0 || i + 1 == plan.openings))
            (i == 0 ? warm : last) = probe();
    }
    if (! plan.reportCycles)
        return;
    // A single opening fills only the warm reading; the copy keeps the last one from being printed
    // with its unset defaults.
    if (plan.openings == 1)
        last = warm;
    report.line("editor-cycles", {{"cycles", juce::String(plan.openings)},
                                  {"fds-warm", juce::String(warm.process.fileDescriptors)},
                                  {"fds-last", juce::String(last.process.fileDescriptors)},
                                  {"threads-warm", juce::String(warm.process.threads)},
                                  {"threads-last", juce::String(last.process.threads)},
                                  {"x-windows-warm", juce::String(warm.xWindows)},
                                  {"x-windows-last", juce::String(last.xWindows)},
                                  {"rss-kb-warm", juce::String((juce::int64) warm.process.residentKb)},
                                  {"rss-kb-last", juce::String((juce::int64) last.process.residentKb)}});
}

// Returns false only when no editor could be created, which ends the cycles. A wrong size or a
// blank screenshot is reported and the next opening still runs.
bool EditorSession::open(const EditorPlan& plan, int index)
{
    const bool first = index == 0;
    // createEditorIfNeeded hands back an editor that is already active, so the one from the
    // opening before must be gone by now; the reset further down sees to that. The pointer owns
    // the editor.
    std::unique_ptr<juce::AudioProcessorEditor> editor(plugin.createEditorIfNeeded());
    if (! report.check("editor-created", editor != nullptr))
        return false;
    // Gestures and changes are recorded while the editor is open, from its first opening's actions.
    std::optional<ParameterRecorder> recorder;
    if (first)
        recorder.emplace(plugin, report);
    editor->addToDesktop(juce::ComponentPeer::windowAppearsOnTaskbar);
    editor->setTopLeftPosition(windowPositionFor(plan.actions));
    editor->setVisible(true);
    bool painted = false;
    // Running out of time here is no failure: the flag goes into the "editor" record and the
    // opening carries on.
    waitForPaint(*editor, painted);
    if (first)
        perform(*editor, plan.actions);

    // Read after the actions, so that the difference covers only the time in which the editor is
    // left alone.
    const double cpuBefore = ProcessStatus::cpuSeconds();
    serve((int) std::lround(plan.seconds * 1000.0));
    const double cpu = ProcessStatus::cpuSeconds() - cpuBefore;

    if (first && plan.screenshotFile.isNotEmpty())
        screenshot(*editor, plan.screenshotFile);
    const int width = editor->getWidth(), height = editor->getHeight();
    report.line("editor", {{"width", juce::String(width)},
                           {"height", juce::String(height)},
                           {"seconds", juce::String(plan.seconds)},
                           {"painted", painted ? "1" : "0"},
                           {"cpu-seconds", juce::String(cpu, kCpuDecimals)}});
    report.check("editor-size", width >= kMinimumEditorSide && height >= kMinimumEditorSide,
                 juce::String(width) + " x " + juce::String(height));
    editor.reset();
    // Lets the plug-in finish what closing the view queued.
    serve(EditorTiming::kCloseServeMs);
    return true;
}

// Takes more than one colour on the screen as proof of a paint. At least one poll runs; at the
// timeout the last capture is returned even if blank, and it is empty when that capture failed.
std::optional<ScreenCapture> EditorSession::waitForPaint(juce::Component& editor, bool& painted)
{
    const auto until = juce::Time::getMillisecondCounterHiRes() + EditorTiming::kFirstPaintTimeoutSeconds * 1000.0;
    for (;;) {
        serve(EditorTiming::kPaintPollMs);
        auto shot = capture(editor);
        painted = shot && shot->countColours() > 1;
        if (painted || juce::Time::getMillisecondCounterHiRes() >= until)
            return shot;
    }
}

void EditorSession::perform(juce::Component& editor, const std::vector<EditorAction>& actions)
{
    if (actions.empty())
        return;
    XTestInput input;
    if (! report.check("x-input", input.available(), input.unavailableReason()))
        return;
    // Read once for all actions, so their positions hold only while the window stays where it is.
    const auto origin = screenAreaOf(editor).getPosition();
    const auto moveTo = [&](int x, int y) {
        input.moveTo(origin.x + x, origin.y + y);
        serve(EditorTiming::kStepServeMs);
    };
    const auto click = [&](int button) {
        input.button(button, true);
        serve(EditorTiming::kStepServeMs);
        input.button(button, false);
        serve(EditorTiming::kStepServeMs);
    };
    for (const auto& action : actions) {
        report.line("input", {{"action", juce::String(EditorAction::optionOf(action.kind)).fromFirstOccurrenceOf("--", false, false)},
                              {"at", action.describe()}});
        moveTo(action.x, action.y);
        switch (action.kind) {
        case EditorAction::Kind::Drag: {
            input.button(XTestInput::kLeftButton, true);
            serve(EditorTiming::kStepServeMs);
            // Division rounded up, with at least one step: dx = 10 and dy = -3 give (10 + 3) / 4 =
            // 3 steps, and a drag of no distance still sends one move between press and release.
            const int steps = juce::jmax(1, (juce::jmax(std::abs(action.dx), std::abs(action.dy))
                                             + EditorTiming::kDragStepPixels - 1) / EditorTiming::kDragStepPixels);
            // Each point is worked out from the start, so rounding errors do not add up and the
            // last step lands exactly on the target: dx = 10 in 3 steps visits 3, 7 and 10.
            for (int step = 1; step <= steps; ++step)
                moveTo(action.x + (int) std::lround((double) action.dx * step / steps),
                       action.y + (int) std::lround((double) action.dy * step / steps));
            input.button(XTestInput::kLeftButton, false);
            break;
        }
        // X delivers a wheel turn as presses of a button, one per notch, so -3 becomes three
        // clicks of the wheel-down button.
        case EditorAction::Kind::Wheel:
            for (int notch = 0; notch < std::abs(action.notches); ++notch)
                click(action.notches > 0 ? XTestInput::kWheelUpButton : XTestInput::kWheelDownButton);
            break;
        case EditorAction::Kind::DoubleClick:
            click(XTestInput::kLeftButton);
            click(XTestInput::kLeftButton);
            break;
        // Control goes down before the press and comes up after the release, so the editor sees it
        // held for the whole click.
        case EditorAction::Kind::ControlClick:
            input.control(true);
            serve(EditorTiming::kStepServeMs);
            click(XTestInput::kLeftButton);
            input.control(false);
            break;
        }
        serve(EditorTiming::kActionSettleMs);
    }
}

// Waits for a paint once more, since the view may have changed during the seconds. A blank capture
// is still written, so that it can be looked at, and then fails its own check.
void EditorSession::screenshot(juce::Component& editor, const juce::String& fileName)
{
    bool painted = false;
    const auto shot = waitForPaint(editor, painted);
    const auto file = juce::File::getCurrentWorkingDirectory().getChildFile(fileName);
    if (! report.check("screenshot-captured", shot.has_value(), "XGetImage of the editor's area"))
        return;
    const int colours = shot->countColours();
    const bool written = writePng(*shot, file);
    report.line("screenshot", {{"file", file.getFullPathName()},
                               {"width", juce::String(shot->width)},
                               {"height", juce::String(shot->height)},
                               {"colours", juce::String(colours)},
                               {"blank", colours <= 1 ? "1" : "0"}});
    report.check("screenshot-written", written, file.getFullPathName());
    report.check("screenshot-not-blank", colours > 1, juce::String(colours) + " colours");
}

EditorSession::CycleProbe EditorSession::probe()
{
    return {ProcessStatus::read(), countOwnWindows()};
}

void EditorSession::serve(int milliseconds)
{
    // Sleeps until an event or message comes rather than polling each millisecond as
    // runDispatchLoopUntil does, so that the editor's own work is what the processor
    // time of an idle editor measures; a timer ends the wait at the deadline.
    struct Deadline : juce::Timer {
        void timerCallback() override { stopTimer(); }
    } deadline;
    const auto until = juce::Time::getMillisecondCounterHiRes() + milliseconds;
    // The time left is worked out anew after each dispatch, as a message may take any part of it.
    // With 0 milliseconds the loop body never runs and no message is served.
    for (auto left = (double) milliseconds; left > 0.0; left = until - juce::Time::getMillisecondCounterHiRes()) {
        // Rounded up to at least 1 ms: with 0.4 ms left the blocking call below still needs a
        // timer to wake it.
        deadline.startTimer(juce::jmax(1, (int) std::ceil(left)));
        juce::dispatchNextMessageOnSystemQueue(false);
    }
    deadline.stopTimer();
}

} // namespace FeluHost
