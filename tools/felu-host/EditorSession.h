#pragma once
// Opens a hosted plug-in's editor the way a user's host does and checks what
// shows: the window at the screen's top-left (moved in as far as a drag beyond that
// corner needs), a wait for its first paint, real X input (drags, wheel turns,
// double and Control clicks), a screenshot of the window with its child windows,
// parameter gestures and changes as the host receives them, and the process's
// descriptors, threads, X windows and memory over repeated openings. Records go
// to the report. Main (message) thread.

#include "tools/felu-host/EditorAction.h"
#include "tools/felu-host/ProcessStatus.h"
#include "tools/felu-host/Report.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <optional>
#include <vector>

namespace FeluHost {

struct ScreenCapture;

namespace EditorTiming {
constexpr double kFirstPaintTimeoutSeconds = 5.0;
constexpr int kPaintPollMs = 50;
constexpr int kDragStepPixels = 4;
constexpr int kStepServeMs = 10;     // the message loop served between input events
constexpr int kActionSettleMs = 500; // after each action: longer than a wheel run's end delay
constexpr int kCloseServeMs = 1;
} // namespace EditorTiming

// What one editor run does; the actions and the screenshot belong to the first opening.
struct EditorPlan {
    double seconds = 0.0;    // kept open this long after the first paint and the actions
    int openings = 1;
    bool reportCycles = false; // print the "editor-cycles" record
    juce::String screenshotFile;
    std::vector<EditorAction> actions;
};

class EditorSession {
public:
    EditorSession(juce::AudioPluginInstance& plugin, Report& report);

    void run(const EditorPlan& plan);

private:
    struct CycleProbe {
        ProcessStatus process;
        int xWindows = -1;
    };

    bool open(const EditorPlan& plan, int index);
    std::optional<ScreenCapture> waitForPaint(juce::Component& editor, bool& painted);
    void perform(juce::Component& editor, const std::vector<EditorAction>& actions);
    void screenshot(juce::Component& editor, const juce::String& file);
    static CycleProbe probe();
    static void serve(int milliseconds);

    juce::AudioPluginInstance& plugin;
    Report& report;
};

} // namespace FeluHost
