#pragma once
// The fixture of editor tests: the UI thread, manual time, a recording alert sink,
// a recording host, the scripted menu and file presenters, and an EditorEngine
// opened over a small content folder (or a copy of the factory content). Drives
// the editor (open, close, mouse, wheel, keys, drops through the frame's platform
// entries), time (advance fires every manual timer: main timer, script and item
// timers, view timers, the animator) and scripts (eval, the log(...) lines).
// Test thread, which is the UI thread.

#include "engine/content/MervicPluginDescription.h"
#include "framework/state/JsonParametersDescription.h"
#include "tests/support/ManualClock.h"
#include "tests/support/RecordingAlertSink.h"
#include "tests/support/RecordingVstHost.h"
#include "tests/support/ScopedUiThread.h"
#include "tests/support/TempDir.h"
#include "tests/support/ui/EditorEngine.h"
#include "tests/support/ui/FakeModules.h"
#include "tests/support/ui/RecordingFramePlatform.h"
#include "tests/support/ui/ScriptedFileSelectorPresenter.h"
#include "tests/support/ui/ScriptedMenuPresenter.h"
#include "ui/toolkit/CFrame.h"

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace juce { class Image; }

namespace Felu::Test {

class EditorRig : public testing::Test {
public:
    static constexpr VstIntPtr kHostSampleRate = 48000;
    static constexpr VstIntPtr kHostBlockSize = 256;
    static constexpr int kEditorWidth = 400;
    static constexpr int kEditorHeight = 300;

    // Builds the editor an opened engine uses (none by default).
    using EditorFactory = std::function<AEffEditor*(EditorEngine&)>;

    EditorRig();
    ~EditorRig() override;

    // The content folder the engine reads; write into it before the engine is built.
    TempDir& contentFolder() { return content; }
    // Builds and opens the engine (effOpen) over contentFolder(); again: answers the open one.
    EditorEngine& engine();
    void setEditorFactory(EditorFactory factory) { editorFactory = std::move(factory); }

    // Scripts: the engine's global scope; log(...) lines since the last clearLog.
    std::string eval(const std::string& text);
    const std::vector<std::string>& logLines();
    void clearLog();

    // Moves the manual clock by `ms` and fires every running manual timer once.
    void advance(int ms);

    // effEditOpen with a null window / effEditClose. The frame, when the editor has one,
    // gets a RecordingFramePlatform.
    bool openEditor();
    void closeEditor();
    VSTGUI::CFrame* frame();
    RecordingFramePlatform& framePlatform() { return platform; }
    // Uses `frame` (not owned) as the editor's frame, for toolkit-level cases.
    void useFrame(VSTGUI::CFrame* frame);

    // Input through the frame's platform entries (frame coordinates).
    VSTGUI::CMouseEventResult mouseDown(VSTGUI::CPoint where, VSTGUI::CButtonState buttons = VSTGUI::kLButton);
    VSTGUI::CMouseEventResult mouseMove(VSTGUI::CPoint where, VSTGUI::CButtonState buttons = VSTGUI::kLButton);
    VSTGUI::CMouseEventResult mouseUp(VSTGUI::CPoint where, VSTGUI::CButtonState buttons = VSTGUI::kLButton);
    bool wheel(VSTGUI::CPoint where, float distance, VSTGUI::CMouseWheelAxis axis = VSTGUI::kMouseWheelAxisY);
    std::int32_t keyDown(VstKeyCode key);
    // Enter at `where`, then the drop; answers whether a view took it.
    bool drop(VSTGUI::IDataPackage* package, VSTGUI::CPoint where);
    juce::Image render();

    // A FakeLevelModule registered under `uid` in the engine's instrument (owned by the rig,
    // released before the engine); found by EngineVst::findPluginByUid.
    FakeLevelModule& addFakeLevelModule(const std::string& uid, std::uint32_t channels = 2);

    // The host calls of one opcode.
    std::vector<RecordingVstHost::Call> hostCalls(VstInt32 opcode) const;

    ScopedManualTime time;
    ScopedUiThread uiThread;
    ScopedAlertSink alerts;
    ScriptedMenuPresenter menus;
    ScriptedFileSelectorPresenter files;
    RecordingVstHost host;

protected:
    TempDir content;
    TempDir userFolder;

private:
    static VstIntPtr answeringHost(AEffect* effect, VstInt32 opcode, VstInt32 index, VstIntPtr value, void* ptr,
                                   float opt);
    VSTGUI::CFrame* requireFrame();

    ScopedEnv userFolderOverride;
    InstrumentCounts counts;
    std::unique_ptr<MervicPluginDescription> description;
    Vudarar::JsonParametersDescription parameters;
    std::unique_ptr<EditorEngine> editorEngine;
    EditorFactory editorFactory;
    std::vector<std::unique_ptr<Vudarar::InternalPlugin>> fakeModules;
    RecordingFramePlatform platform;
    VSTGUI::CFrame* usedFrame = nullptr;
    std::vector<std::string> noLines;
};

} // namespace Felu::Test
