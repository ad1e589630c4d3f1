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
#include "ui/toolkit/frame/CFrame.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <utility>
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
    // Builds the engine over a temporary copy of the factory content (content/, copied into the
    // data folder) instead of contentFolder(): what an editor case "with the real engine" uses.
    // Call before engine(); answers the copy's content folder (its data.mvcz), to edit before.
    std::filesystem::path useFactoryContent();
    // The data folder (FELU_VIRUZ_DATA_DIR for the rig's life): config.json, and the factory copy.
    const TempDir& dataFolder() const { return userFolder; }
    // Builds and opens the engine (effOpen) over contentFolder(); again: answers the open one.
    EditorEngine& engine();
    void setEditorFactory(EditorFactory factory) { editorFactory = std::move(factory); }
    // Builds the engine with no host callback at all (a host that answers nothing); before engine().
    void useNoHostCallback() { hostCallback = false; }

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

    // A fake module (FakeLevelModule, FakeCurveModule, or any module built from the instrument's
    // owner and uid registry, `uid` and `args`) registered under `uid` in the engine's instrument;
    // found by EngineVst::findPluginByUid; owned by the rig and released before the engine.
    template <class Module, class... Args>
    Module& addFakeModule(const std::string& uid, Args&&... args)
    {
        VorInstrument* instrument = engine().getInstrument();
        auto module = std::make_unique<Module>(instrument->getOwner(), instrument->getUidRegistry(), uid,
                                               std::forward<Args>(args)...);
        Module& added = *module;
        fakeModules.push_back(std::move(module));
        return added;
    }

    // The plug-in's two UI MIDI queues: the first also goes to the host, the second only to the instrument.
    static constexpr int kHostMidiQueue = 1;
    static constexpr int kPlainMidiQueue = 2;
    // The bytes waiting in UI MIDI queue `queue` (kHostMidiQueue or kPlainMidiQueue), three per
    // event, taken as the next block takes them; empty without that queue (no "hasMidiOut").
    std::vector<std::uint8_t> uiMidi(int queue);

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
    bool hostCallback = true;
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
    std::filesystem::path contentPath;
};

} // namespace Felu::Test
