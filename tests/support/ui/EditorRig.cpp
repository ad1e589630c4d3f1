/*
 * Runs a plug-in engine and its editor inside a test, with a recording host on one side and a
 * recording frame platform on the other. The constructor only writes the content files; the engine
 * is built by the first call that needs it, so content, editor factory and host choice must be
 * settled before then. Input helpers go through the current frame's platform entries, and scripts
 * go through eval. The destructor takes everything down in the reverse direction, editor before
 * engine.
 */
#include "tests/support/ui/EditorRig.h"

#include "engine/host/DukglueContextOwner.h"
#include "framework/midi/MidiEventsGenerator.h"
#include "framework/platform/DataFolder.h"
#include "framework/threading/Executionner.h"
#include "tests/support/FactoryContentCopy.h"
#include "tests/support/ui/ToolkitRender.h"
#include "ui/toolkit/frame/AEffGUIEditor.h"

#include <juce_graphics/juce_graphics.h>

namespace Felu::Test {
namespace {

// A static slot, because answeringHost is a plain function pointer with no rig to refer to. The
// rig constructed last sets it.
audioMasterCallback& recordingCallback()
{
    static audioMasterCallback callback = nullptr;
    return callback;
}

std::string descriptionJson()
{
    return R"({"name":"Editor Rig","vendorName":"Felu Vendor","vstid":"TEDR","isSynth":true,"numOutputs":2,)"
           R"("numInputs":0,"hasJavascriptSupport":true,"editorWidth":)"
        + std::to_string(EditorRig::kEditorWidth) + R"(,"editorHeight":)" + std::to_string(EditorRig::kEditorHeight)
        + "}";
}

constexpr const char* kParametersJson =
    R"({"p":[{"id":"level","n":"Level"},{"id":"tone","n":"Tone"},{"id":"hit","n":"Hit","fl":1,"tr":true}]})";
constexpr int kMidiBytesPerEvent = 3;
constexpr const char* kInitialPreset = R"({"path":"@VorInstrument","uid":"@VorInstrument","tags":["init"]})";

} // namespace

// userFolder is declared before userFolderOverride and so exists when its path is read here. The
// override is in place before any engine is built.
EditorRig::EditorRig() : userFolderOverride(Vudarar::DataFolder::kOverrideVariable, userFolder.str())
{
    recordingCallback() = host.callback();
    content.write("pluginDescription.json", descriptionJson());
    content.write("parameters.json", kParametersJson);
    content.write("presets/Init.mvcp", kInitialPreset);
    userFolder.write("config.json", "{}");
}

// The fake modules go first, since they were built from the owner and uid registry of the engine's
// instrument. The editor is closed next, then the engine gets effClose, and only then is it
// deleted.
EditorRig::~EditorRig()
{
    fakeModules.clear();
    if (editorEngine != nullptr) {
        closeEditor();
        editorEngine->dispatcher(effClose, 0, 0, nullptr, 0.0f);
        editorEngine.reset();
    }
    // The title is set through a static call and would outlast this rig, so the default is put
    // back for the next test.
    DukglueContextOwner::setAlertTitle(DukglueContextOwner::kDefaultAlertTitle);
    Vudarar::destroyExecutionners(nullptr);
}

// Every call is passed to the recorder first, so hostCalls sees the two replaced opcodes as well.
// Only their answers change: 48000 for the sample rate and 256 for the block size.
VstIntPtr EditorRig::answeringHost(AEffect* effect, VstInt32 opcode, VstInt32 index, VstIntPtr value, void* ptr,
                                   float opt)
{
    const VstIntPtr answer = recordingCallback()(effect, opcode, index, value, ptr, opt);
    if (opcode == audioMasterGetSampleRate)
        return kHostSampleRate;
    if (opcode == audioMasterGetBlockSize)
        return kHostBlockSize;
    return answer;
}

EditorEngine& EditorRig::engine()
{
    if (editorEngine != nullptr)
        return *editorEngine;
    const std::filesystem::path folder = contentPath.empty() ? content.path() : contentPath;
    description = std::make_unique<MervicPluginDescription>(folder.string());
    parameters.setState(readFileBytes(folder / "parameters.json"));
    // The engine receives pointers to description and parameters. Both members are declared before
    // editorEngine, so they are destroyed after it.
    editorEngine =
        std::make_unique<EditorEngine>(hostCallback ? &answeringHost : nullptr, description.get(), &parameters, folder.string(), counts);
    // The editor is attached before effOpen, so the engine already has it while opening.
    if (editorFactory)
        editorEngine->setEditor(editorFactory(*editorEngine));
    editorEngine->dispatcher(effOpen, 0, 0, nullptr, 0.0f);
    // The result is not checked here, because eval installs the function again before each script.
    editorEngine->installLog();
    return *editorEngine;
}

std::filesystem::path EditorRig::useFactoryContent()
{
    // A late call is reported as a failure but does not stop the copy. An engine that is already
    // built keeps the folder it was given.
    EXPECT_EQ(editorEngine, nullptr) << "the engine is built already";
    copyFactoryContent(userFolder.path());
    contentPath = userFolder / Vudarar::DataFolder::kDataFileName;
    return contentPath;
}

std::string EditorRig::eval(const std::string& text)
{
    EditorEngine& current = engine();
    current.installLog();
    return current.evalScript(text);
}

// Does not build an engine just to read its log. The member noLines gives the returned reference
// something to refer to until one exists.
const std::vector<std::string>& EditorRig::logLines()
{
    return editorEngine != nullptr ? editorEngine->logLines : noLines;
}

void EditorRig::clearLog()
{
    if (editorEngine != nullptr)
        editorEngine->logLines.clear();
}

void EditorRig::advance(int ms) { time.advanceAndTick(std::chrono::milliseconds(ms)); }

bool EditorRig::openEditor()
{
    // The frame is looked up after effEditOpen, so one made during opening is found. A frame given
    // to useFrame gets the platform here too.
    const bool opened = engine().dispatcher(effEditOpen, 0, 0, nullptr, 0.0f) != 0;
    if (VSTGUI::CFrame* editorFrame = frame())
        editorFrame->setPlatformFrame(&platform);
    return opened;
}

void EditorRig::closeEditor()
{
    if (editorEngine == nullptr)
        return;
    // Detaches only the rig's own platform and leaves a different one alone. This comes before
    // effEditClose, while the frame can still be reached.
    if (VSTGUI::CFrame* editorFrame = frame(); editorFrame != nullptr && editorFrame->getPlatformFrame() == &platform)
        editorFrame->setPlatformFrame(nullptr);
    editorEngine->dispatcher(effEditClose, 0, 0, nullptr, 0.0f);
}

// A frame given to useFrame wins over the editor's own, and passing null there returns to the
// editor's. The answer is null without an engine, or with an editor that is not an AEffGUIEditor.
VSTGUI::CFrame* EditorRig::frame()
{
    if (usedFrame != nullptr)
        return usedFrame;
    if (editorEngine == nullptr)
        return nullptr;
    auto* editor = dynamic_cast<AEffGUIEditor*>(editorEngine->getEditor());
    return editor != nullptr ? editor->getFrame() : nullptr;
}

void EditorRig::useFrame(VSTGUI::CFrame* newFrame)
{
    usedFrame = newFrame;
    if (newFrame != nullptr)
        newFrame->setPlatformFrame(&platform);
}

// The expectation records a failure but lets the test go on, so callers must still handle null.
// They answer as if nothing took the input, for example -1 from keyDown.
VSTGUI::CFrame* EditorRig::requireFrame()
{
    VSTGUI::CFrame* current = frame();
    EXPECT_NE(current, nullptr) << "the editor has no frame";
    return current;
}

VSTGUI::CMouseEventResult EditorRig::mouseDown(VSTGUI::CPoint where, VSTGUI::CButtonState buttons)
{
    VSTGUI::CFrame* current = requireFrame();
    return current != nullptr ? current->platformOnMouseDown(where, buttons) : VSTGUI::kMouseEventNotHandled;
}

VSTGUI::CMouseEventResult EditorRig::mouseMove(VSTGUI::CPoint where, VSTGUI::CButtonState buttons)
{
    VSTGUI::CFrame* current = requireFrame();
    return current != nullptr ? current->platformOnMouseMoved(where, buttons) : VSTGUI::kMouseEventNotHandled;
}

VSTGUI::CMouseEventResult EditorRig::mouseUp(VSTGUI::CPoint where, VSTGUI::CButtonState buttons)
{
    VSTGUI::CFrame* current = requireFrame();
    return current != nullptr ? current->platformOnMouseUp(where, buttons) : VSTGUI::kMouseEventNotHandled;
}

bool EditorRig::wheel(VSTGUI::CPoint where, float distance, VSTGUI::CMouseWheelAxis axis)
{
    VSTGUI::CFrame* current = requireFrame();
    return current != nullptr && current->platformOnMouseWheel(where, axis, distance, VSTGUI::CButtonState());
}

std::int32_t EditorRig::keyDown(VstKeyCode key)
{
    VSTGUI::CFrame* current = requireFrame();
    return current != nullptr ? current->platformOnKeyDown(key) : -1;
}

bool EditorRig::drop(VSTGUI::IDataPackage* package, VSTGUI::CPoint where)
{
    VSTGUI::CFrame* current = requireFrame();
    if (current == nullptr)
        return false;
    current->platformOnDragEnter(package, where);
    return current->platformOnDrop(package, where);
}

juce::Image EditorRig::render()
{
    VSTGUI::CFrame* current = requireFrame();
    return current != nullptr ? renderFrame(*current) : juce::Image();
}

std::vector<std::uint8_t> EditorRig::uiMidi(int queue)
{
    EditorEngine& current = engine();
    // Any other queue number selects no generator and gives an empty result, just as a queue the
    // engine does not have.
    Vudarar::MidiEventsGenerator* generator = queue == kHostMidiQueue ? current.getHostMidiOut()
        : queue == kPlainMidiQueue                                   ? current.getInternalMidiOut()
                                                                     : nullptr;
    std::vector<std::uint8_t> bytes;
    if (generator == nullptr)
        return bytes;
    const VstEvents* events = generator->swapLists();
    for (VstInt32 i = 0; i < events->numEvents; ++i) {
        const auto* event = reinterpret_cast<const VstMidiEvent*>(events->events[i]);
        // midiData holds plain chars, so a status byte of 0x90 may read as -112. The cast brings
        // it back to 144. Two waiting events give six bytes.
        for (int b = 0; b < kMidiBytesPerEvent; ++b)
            bytes.push_back(static_cast<std::uint8_t>(event->midiData[b]));
    }
    return bytes;
}

std::vector<RecordingVstHost::Call> EditorRig::hostCalls(VstInt32 opcode) const
{
    // Copies the matching calls in recorded order, so the result does not change when the host
    // records more.
    std::vector<RecordingVstHost::Call> found;
    for (const auto& call : host.calls())
        if (call.opcode == opcode)
            found.push_back(call);
    return found;
}

} // namespace Felu::Test
