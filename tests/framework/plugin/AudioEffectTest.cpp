/*
 * Checks both directions of traffic between a VST 2 host and an effect built on AudioEffectX. In
 * one direction a test sends an opcode through the record's dispatcher, the base class turns it
 * into a virtual call, and ProbeEffect or ProbeEditor logs the call and returns a fixed answer
 * that the test compares. In the other direction a test sends a vendor message that makes the
 * probe call its host, and RecordingHost stores the arguments and plays back a scripted answer.
 * Probe and RecordingHost are declared before the effect in each test that uses them, because the
 * effect still logs to the probe while it is being closed.
 */
#include "framework/plugin/AudioEffectX.h"

#include <gtest/gtest.h>

#include <fmt/format.h>

#include <cstring>
#include <map>
#include <string>
#include <vector>

// The effect under test is reached only through its AEffect record, as a host
// reaches it; the host side is a recording callback with scripted answers.

namespace {

// One call as the host received it. The pointer is stored as given and not followed, so a test can
// compare its address but must keep the target alive itself if it wants to read it.
struct HostCall {
    VstInt32 opcode;
    VstInt32 index;
    VstIntPtr value;
    void* ptr;
    float opt;
    float parameterAtCall; // the effect's value of `index` when the host was called
};

// Stands in for the host. The callback is a plain function with no user data argument, so the
// instance that receives the calls is found through one static pointer. That allows one live
// recorder at a time: a second one would take over the calls, and destroying either would clear
// the pointer for both.
class RecordingHost {
public:
    RecordingHost() { current = this; }
    ~RecordingHost() { current = nullptr; }

    static VstIntPtr callback(AEffect* effect, VstInt32 opcode, VstInt32 index, VstIntPtr value, void* ptr,
                              float opt)
    {
        RecordingHost* self = current;
        // With no recorder alive the call is answered with 0 and leaves no trace, so a late call
        // from an effect does not touch a destroyed recorder.
        if (self == nullptr)
            return 0;
        float parameter = 0.0f;
        // The value is read back through the record while the effect is still inside its own call.
        // This captures the order of events: if the effect told the host first and stored the
        // value afterwards, the old value would be recorded here. Other opcodes leave 0, because
        // their index need not be a parameter number.
        if (effect != nullptr && opcode == audioMasterAutomate)
            parameter = effect->getParameter(effect, index);
        self->calls.push_back({ opcode, index, value, ptr, opt, parameter });
        // Opcodes without a scripted answer get 0. A test therefore lists just the answers it
        // depends on, and has to set them before the effect makes the call.
        const auto answer = self->answers.find(opcode);
        return answer != self->answers.end() ? answer->second : 0;
    }

    std::vector<VstInt32> opcodes() const
    {
        // Reduces the calls to their opcodes in order of arrival, so that a test can compare a
        // whole sequence in one expectation before it looks at single arguments.
        std::vector<VstInt32> result;
        for (const auto& c : calls)
            result.push_back(c.opcode);
        return result;
    }

    std::vector<HostCall> calls;
    std::map<VstInt32, VstIntPtr> answers;

private:
    static RecordingHost* current;
};

// Starts null, so the callback answers 0 until a recorder is constructed.
RecordingHost* RecordingHost::current = nullptr;

// What the probe saw, kept outside it so that it survives the effect's destruction.
struct Probe {
    // Entries are in call order, and tests compare the whole vector, so an extra or a missing call
    // fails as well as a wrong one. A test that sends several opcodes and wants to judge them
    // separately has to clear it in between.
    std::vector<std::string> log;
    int effectsDestroyed = 0;
    int editorsDestroyed = 0;
    // Returned by ProbeEffect::canDo for "receiveVstMidiEvent". It must be set before the effect
    // is resumed, since the base class may ask for it at that moment.
    VstInt32 canDoReceiveMidi = 0;
};

// An editor that logs its calls and answers true where an answer is expected, so a result of 1 at
// the dispatcher shows that the editor was reached. It is created with new and handed to
// setEditor, which takes ownership. Its destructor counts instead of logging, which keeps editor
// deletions out of the compared logs.
class ProbeEditor : public AEffEditor {
public:
    ProbeEditor(AudioEffect* effect, Probe& probe) : AEffEditor(effect), probe(probe) {}
    ~ProbeEditor() override { ++probe.editorsDestroyed; }

    bool getRect(ERect** rect) override
    {
        probe.log.push_back("getRect");
        *rect = &bounds;
        return true;
    }
    bool open(void* parent) override
    {
        // The base version runs first and the log entry follows. The override adds the entry
        // without replacing what the base does with the parent.
        AEffEditor::open(parent);
        probe.log.push_back("editor open");
        return true;
    }
    void close() override
    {
        AEffEditor::close();
        probe.log.push_back("editor close");
    }
    void idle() override { probe.log.push_back("idle"); }
    bool onWheel(float distance) override
    {
        probe.log.push_back(fmt::format("onWheel {}", distance));
        return true;
    }
    bool setKnobMode(VstInt32 mode) override
    {
        probe.log.push_back(fmt::format("setKnobMode {}", mode));
        return true;
    }

    // A key press is the user grabbing parameter `character` and moving it to virt / 100;
    // the release ends the gesture.
    bool onKeyDown(VstKeyCode& key) override
    {
        // The three fields are logged separately so that a swapped index, value or opt shows up.
        // Index 2, value 64 and opt 3.0 from the dispatcher are expected here as "onKeyDown 2 64
        // 3".
        probe.log.push_back(fmt::format("onKeyDown {} {} {}", key.character, key.virt, key.modifier));
        auto* fx = static_cast<AudioEffectX*>(effect);
        // Begin, change and end must reach the host in that order. The press does the first two
        // steps and onKeyUp does the last, so one key down and one key up make a complete gesture.
        // The returned bool is logged as "true" or "false", which lets a test read the host's
        // answer from the log.
        probe.log.push_back(fmt::format("beginEdit -> {}", fx->beginEdit(key.character)));
        // The key code serves as a value in hundredths: a virt of 42 gives 42 / 100.0f = 0.42. The
        // float divisor matters, since an integer division would turn values below 100 into 0.
        fx->setParameterAutomated(key.character, key.virt / 100.0f);
        return true;
    }
    bool onKeyUp(VstKeyCode& key) override
    {
        probe.log.push_back(fmt::format("onKeyUp {} {} {}", key.character, key.virt, key.modifier));
        auto* fx = static_cast<AudioEffectX*>(effect);
        probe.log.push_back(fmt::format("endEdit -> {}", fx->endEdit(key.character)));
        return true;
    }

    // getRect hands out the address of this member, so the rectangle is valid for as long as the
    // editor lives, and the routing test compares that address.
    ERect bounds { 0, 0, 300, 400 };

private:
    Probe& probe;
};

// Index of effVendorSpecific on which the probe runs one of its host calls.
constexpr VstInt32 kHostCallHook = vstFourCharCode("prbe");

// Selects the host call that runHostCall makes; it travels as the value argument of the vendor
// message. The values run without gaps from 1, and the test without a host callback loops from
// actGetTimeInfo to actMasterIdle. New host calls belong inside that range, while the two editor
// actions stay behind it because they call setEditor and not the host.
enum HostAction : VstIntPtr {
    actGetTimeInfo = 1,
    actSizeWindow,
    actIoChanged,
    actUpdateDisplay,
    actWantEvents,
    actSendEvents,
    actCanHostDo,
    actHostVendorString,
    actHostProductString,
    actHostVendorVersion,
    actHostVendorSpecific,
    actNeedIdle,
    actUpdateSampleRate,
    actUpdateBlockSize,
    actProcessLevel,
    actAutomationState,
    actInputConnected,
    actOutputConnected,
    actDirectory,
    actMasterVersion,
    actCurrentUniqueId,
    actMasterIdle,
    actReplaceEditor,
    actRemoveEditor,
};

// Valid program numbers are 0 to 3 and valid parameter numbers 0 to 7. The tests use literals such
// as program 3 and parameter 5 that depend on these sizes.
constexpr VstInt32 kProbePrograms = 4;
constexpr VstInt32 kProbeParams = 8;

// An effect whose overrides log their name and arguments and then return fixed, mostly distinct
// answers, so a wrongly routed opcode shows in the log, the result or both. Most overrides leave
// out the base version; resume, setSampleRate, setBlockSize and vendorSpecific call it because
// tests depend on what it does. The parameter setter and getter do not log, which keeps the logs
// of automation tests short.
class ProbeEffect : public AudioEffectX {
public:
    ProbeEffect(audioMasterCallback host, Probe& probe, bool synth, bool withEditor)
        : AudioEffectX(host, kProbePrograms, kProbeParams), probe(probe)
    {
        isSynth(synth);
        if (withEditor)
            setEditor(new ProbeEditor(this, probe));
    }
    ~ProbeEffect() override
    {
        // Works because the probe lives outside the effect. The entry lets a test see that close
        // ran before destruction.
        probe.log.push_back("~ProbeEffect");
        ++probe.effectsDestroyed;
    }

    void open() override { note("open"); }
    void close() override { note("close"); }
    void suspend() override { note("suspend"); }
    void resume() override
    {
        // Logged before the base version runs, because that one may call canDo, which logs too.
        // The resume test expects "resume" as the first entry.
        note("resume");
        AudioEffectX::resume();
    }
    void setSampleRate(float rate) override
    {
        note(fmt::format("setSampleRate {}", rate));
        // The base stores the rate, and the sample rate test reads it back with getSampleRate.
        // Without this call the log entry would be right but the stored rate would stay unchanged.
        AudioEffectX::setSampleRate(rate);
    }
    void setBlockSize(VstInt32 size) override
    {
        note(fmt::format("setBlockSize {}", size));
        AudioEffectX::setBlockSize(size);
    }
    void setProgram(VstInt32 program) override { note(fmt::format("setProgram {}", program)); }
    VstInt32 getProgram() override
    {
        note("getProgram");
        return 3;
    }
    void setProgramName(const char* name) override { note(fmt::format("setProgramName {}", name)); }
    void getProgramName(char* name) override
    {
        note("getProgramName");
        // Copies five bytes including the terminator, so the caller's buffer must have room for
        // them. The tests pass buffers of kVstNameTextCapacity or 1024 bytes.
        std::strcpy(name, "Init");
    }
    void getParameterLabel(VstInt32 index, char* label) override
    {
        note(fmt::format("getParameterLabel {}", index));
        std::strcpy(label, "dB");
    }
    void getParameterDisplay(VstInt32 index, char* text) override
    {
        note(fmt::format("getParameterDisplay {}", index));
        std::strcpy(text, "050");
    }
    void getParameterName(VstInt32 index, char* text) override
    {
        note(fmt::format("getParameterName {}", index));
        std::strcpy(text, "Cutoff");
    }
    void setParameter(VstInt32 index, float value) override
    {
        // Indices outside 0 to 7 are dropped here and read as 0 in getParameter. The check
        // protects the array, because key presses and the recording host pass on whatever index
        // they were given.
        if (index >= 0 && index < kProbeParams)
            parameters[index] = value;
    }
    float getParameter(VstInt32 index) override
    {
        return index >= 0 && index < kProbeParams ? parameters[index] : 0.0f;
    }
    VstInt32 getChunk(void** data, bool isPreset) override
    {
        // Hands out a pointer into the effect and gives up no ownership, so it becomes invalid
        // when the effect is closed. The size is 5, the letters of "state" without the terminator.
        note(fmt::format("getChunk {}", isPreset ? "preset" : "bank"));
        *data = chunk;
        return 5;
    }
    VstInt32 setChunk(void* data, VstInt32 byteSize, bool isPreset) override
    {
        // The data is logged as a C string, so the caller must terminate it even though a size is
        // passed along. The routing test sends "abcdefg" with size 7, and the array's terminator
        // follows as the eighth byte.
        note(fmt::format("setChunk {} {} {}", static_cast<const char*>(data), byteSize, isPreset ? "preset" : "bank"));
        return 1;
    }
    void processReplacing(float** inputs, float** outputs, VstInt32 frames) override
    {
        note(fmt::format("processReplacing {}", frames));
        // Touches just the first sample of the first channel, whatever the frame count says. The
        // tests can therefore pass 64 frames with a buffer of one float. The factor is 2 here and
        // 3 in the double version, so the output tells which of the two ran.
        outputs[0][0] = inputs[0][0] * 2.0f;
    }
    void processDoubleReplacing(double** inputs, double** outputs, VstInt32 frames) override
    {
        note(fmt::format("processDoubleReplacing {}", frames));
        outputs[0][0] = inputs[0][0] * 3.0;
    }
    VstInt32 processEvents(VstEvents* events) override
    {
        note(fmt::format("processEvents {}", events->numEvents));
        return 1;
    }
    bool canParameterBeAutomated(VstInt32 index) override
    {
        note(fmt::format("canParameterBeAutomated {}", index));
        // Parameter 2 is the one that can be automated, which gives the routing table a yes for
        // index 2 and a no for index 3.
        return index == 2;
    }
    bool string2parameter(VstInt32 index, char* text) override
    {
        note(fmt::format("string2parameter {} {}", index, text));
        return true;
    }
    bool getParameterProperties(VstInt32 index, VstParameterProperties* properties) override
    {
        note(fmt::format("getParameterProperties {}", index));
        // Logs and leaves the record unwritten. The routing test passes its pin record as the
        // buffer for this query and checks that record's contents at the end, so writing here
        // would disturb that check.
        return true;
    }
    bool getProgramNameIndexed(VstInt32 category, VstInt32 index, char* text) override
    {
        note(fmt::format("getProgramNameIndexed {} {}", category, index));
        std::strcpy(text, "Init");
        // The text is written for any index, but success is reported for index 0 alone. The
        // routing test uses index 1 to show that a false return arrives as 0.
        return index == 0;
    }
    bool getInputProperties(VstInt32 index, VstPinProperties* properties) override
    {
        note(fmt::format("getInputProperties {}", index));
        std::strcpy(properties->label, "In1");
        properties->flags = kVstPinIsActive;
        return true;
    }
    bool getOutputProperties(VstInt32 index, VstPinProperties* properties) override
    {
        note(fmt::format("getOutputProperties {}", index));
        std::strcpy(properties->label, "Out2");
        properties->flags = kVstPinIsActive | kVstPinIsStereo;
        return true;
    }
    bool setSpeakerArrangement(VstSpeakerArrangement* input, VstSpeakerArrangement* output) override
    {
        note(fmt::format("setSpeakerArrangement {} {}", input->type, output->type));
        return true;
    }
    bool getSpeakerArrangement(VstSpeakerArrangement** input, VstSpeakerArrangement** output) override
    {
        note("getSpeakerArrangement");
        *input = &arrangement;
        *output = &arrangement;
        return true;
    }
    VstPlugCategory getPlugCategory() override
    {
        note("getPlugCategory");
        return kPlugCategSynth;
    }
    bool getEffectName(char* name) override
    {
        note("getEffectName");
        std::strcpy(name, "Probe");
        return true;
    }
    bool getVendorString(char* text) override
    {
        note("getVendorString");
        std::strcpy(text, "kelvarnaudio");
        return true;
    }
    bool getProductString(char* text) override
    {
        note("getProductString");
        std::strcpy(text, "Probe Product");
        return true;
    }
    VstInt32 getVendorVersion() override
    {
        note("getVendorVersion");
        return 1105;
    }
    VstInt32 canDo(const char* text) override
    {
        note(fmt::format("canDo {}", text));
        // The scripted value applies to this one question, and other questions get 0. The value is
        // passed on unchanged, so a test can also script -1.
        return std::strcmp(text, "receiveVstMidiEvent") == 0 ? probe.canDoReceiveMidi : 0;
    }
    VstIntPtr vendorSpecific(VstInt32 index, VstIntPtr value, void* ptr, float opt) override
    {
        // The hook is caught before anything is logged, so a test that triggers a host call finds
        // no "vendorSpecific" entry of its own making. Other messages are logged and then go to
        // the base version, which passes the wheel message on to the editor.
        if (index == kHostCallHook)
            return runHostCall(value, ptr, opt);
        note("vendorSpecific");
        return AudioEffectX::vendorSpecific(index, value, ptr, opt);
    }
    bool setBypass(bool onOff) override
    {
        note(fmt::format("setBypass {}", onOff));
        return true;
    }
    VstInt32 getGetTailSize() override
    {
        note("getGetTailSize");
        return 4800;
    }
    VstInt32 startProcess() override
    {
        note("startProcess");
        return 1;
    }
    VstInt32 stopProcess() override
    {
        note("stopProcess");
        return 1;
    }
    bool setProcessPrecision(VstInt32 precision) override
    {
        note(fmt::format("setProcessPrecision {}", precision));
        return true;
    }
    VstInt32 getNumMidiInputChannels() override
    {
        note("getNumMidiInputChannels");
        return 16;
    }
    VstInt32 getNumMidiOutputChannels() override
    {
        note("getNumMidiOutputChannels");
        return 15;
    }

    char chunk[6] = "state";
    VstSpeakerArrangement arrangement {};

private:
    // Takes the text by value and moves it into the log, so the temporary strings built by the
    // callers are not copied again.
    void note(std::string entry) { probe.log.push_back(std::move(entry)); }

    // Makes one host call from inside the effect and returns its answer as a VstIntPtr, so it
    // travels back through the dispatcher to the test. Pointers are cast to fit, and ptr must
    // match the action: a VstEvents for actSendEvents, a C string for actCanHostDo, a writable
    // buffer for the two host strings.
    VstIntPtr runHostCall(VstIntPtr action, void* ptr, float opt)
    {
        switch (action) {
        case actGetTimeInfo:
            // The requested flags arrive in opt, since value already holds the action. A float
            // holds integers exactly up to 2 to the power of 24, so small flag values survive the
            // trip.
            return reinterpret_cast<VstIntPtr>(getTimeInfo(static_cast<VstInt32>(opt)));
        case actSizeWindow:
            // The fixed arguments differ from each other so that swapped ones are noticed: 640
            // must arrive at the host as index and 480 as value. The numbers 7 and 9 in the vendor
            // call serve the same purpose.
            return sizeWindow(640, 480);
        case actIoChanged:
            return ioChanged();
        case actUpdateDisplay:
            return updateDisplay();
        case actWantEvents:
            return wantEvents();
        case actSendEvents:
            return sendVstEventsToHost(static_cast<VstEvents*>(ptr));
        case actCanHostDo:
            return canHostDo(static_cast<const char*>(ptr));
        case actHostVendorString:
            return getHostVendorString(static_cast<char*>(ptr));
        case actHostProductString:
            return getHostProductString(static_cast<char*>(ptr));
        case actHostVendorVersion:
            return getHostVendorVersion();
        case actHostVendorSpecific:
            return hostVendorSpecific(7, 9, ptr, opt);
        case actNeedIdle:
            return needIdle();
        case actUpdateSampleRate:
            return static_cast<VstIntPtr>(updateSampleRate());
        case actUpdateBlockSize:
            return updateBlockSize();
        case actProcessLevel:
            return getCurrentProcessLevel();
        case actAutomationState:
            return getAutomationState();
        case actInputConnected:
            return isInputConnected(1);
        case actOutputConnected:
            return isOutputConnected(0);
        case actDirectory:
            return reinterpret_cast<VstIntPtr>(getDirectory());
        case actMasterVersion:
            return getMasterVersion();
        case actCurrentUniqueId:
            return getCurrentUniqueId();
        case actMasterIdle:
            masterIdle();
            return 0;
        case actReplaceEditor:
            // The new editor belongs to the effect once it is passed on, and the previous one is
            // deleted, which the test sees as one more destroyed editor. Passing null removes the
            // editor without a successor.
            setEditor(new ProbeEditor(this, probe));
            return 0;
        case actRemoveEditor:
            setEditor(nullptr);
            return 0;
        default:
            return 0;
        }
    }

    Probe& probe;
    float parameters[kProbeParams] = {};
};

// The entry a host calls to create the effect; the host keeps only the record.
AEffect* createProbe(audioMasterCallback host, Probe& probe, bool synth = false, bool withEditor = true)
{
    // Nothing here keeps the effect's address except the record itself. The caller has to send
    // effClose exactly once, directly or through ScopedEffect, because that call deletes the
    // effect.
    return (new ProbeEffect(host, probe, synth, withEditor))->getAeffect();
}

// An effect that overrides nothing but its processing.
class PlainEffect : public AudioEffectX {
public:
    using AudioEffectX::AudioEffectX;
    // Does nothing, so the answers seen in the tests of this class come from the base classes
    // alone.
    void processReplacing(float**, float**, VstInt32) override {}
};

VstIntPtr dispatch(AEffect* e, VstInt32 opcode, VstInt32 index = 0, VstIntPtr value = 0, void* ptr = nullptr,
                   float opt = 0.0f)
{
    // The record is passed twice: once to find the function and once as its first argument, since
    // the entry is a plain function pointer without a this.
    return e->dispatcher(e, opcode, index, value, ptr, opt);
}

// Owns an effect for one test and closes it through the record at the end.
class ScopedEffect {
public:
    explicit ScopedEffect(AEffect* e) : e(e) {}
    ~ScopedEffect()
    {
        // After this the record must not be used any more. Locals are destroyed in reverse order,
        // so an effect declared after its probe and host is closed while both still exist. Tests
        // that send effClose themselves hold the bare record instead, as a second close would
        // reach a deleted effect.
        if (e != nullptr)
            dispatch(e, effClose);
    }
    AEffect* get() const { return e; }

private:
    AEffect* e;
};

} // namespace

// Checks the record right after construction. It asks for a synth without an editor, so the flags
// must equal exactly the replacing and synth bits; with an editor the comparison would fail on the
// extra bit.
TEST(AudioEffectX, NewRecordCarriesMagicCountsAndEntries)
{
    Probe probe;
    RecordingHost host;
    ScopedEffect fx(createProbe(RecordingHost::callback, probe, true, false));
    AEffect* e = fx.get();
    EXPECT_EQ(e->magic, kEffectMagic);
    EXPECT_NE(e->object, nullptr);
    EXPECT_EQ(e->numPrograms, kProbePrograms);
    EXPECT_EQ(e->numParams, kProbeParams);
    EXPECT_EQ(e->numInputs, AudioEffect::kDefaultNumInputs);
    EXPECT_EQ(e->numOutputs, AudioEffect::kDefaultNumOutputs);
    EXPECT_EQ(e->flags, effFlagsCanReplacing | effFlagsIsSynth);
    EXPECT_NE(e->process, nullptr);
    EXPECT_NE(e->processReplacing, nullptr);
    EXPECT_NE(e->processDoubleReplacing, nullptr);
    EXPECT_NE(e->setParameter, nullptr);
    EXPECT_NE(e->getParameter, nullptr);
    EXPECT_TRUE(host.calls.empty()) << "construction calls nothing on the host";
}

// Sends one opcode per table row and compares three things: the answer, the complete log and,
// where given, the text buffer. The rows share one effect and one set of buffers, and the checks
// after the loop look at what the rows left behind in them.
TEST(AudioEffectX, RoutesEveryHostOpcodeToItsOperation)
{
    Probe probe;
    RecordingHost host;
    ScopedEffect fx(createProbe(RecordingHost::callback, probe));
    AEffect* e = fx.get();

    char text[kVstNameTextCapacity];
    VstPinProperties pin {};
    ERect* rect = nullptr;
    void* chunk = nullptr;
    // Eight bytes with the terminator, while the row passes 7 as the size. The probe logs the data
    // as a C string and needs that last byte.
    char stateBytes[] = "abcdefg";
    VstEvents events {};
    events.numEvents = 2;
    VstSpeakerArrangement mono {};
    mono.type = kSpeakerArrMono;
    VstSpeakerArrangement stereo {};
    stereo.type = kSpeakerArrStereo;
    // Both pointers of the speaker query are outputs. The address of the first slot travels in
    // value and that of the second in ptr, so the effect can fill the two independently.
    VstSpeakerArrangement* arrangements[2] = {};
    int parentView = 0;
    char lead[] = "Lead";
    char receive[] = "receiveVstMidiEvent";
    char number[] = "0.5";

    struct Case {
        const char* what;
        VstInt32 opcode;
        VstInt32 index;
        VstIntPtr value;
        void* ptr;
        float opt;
        std::vector<std::string> log;
        VstIntPtr answer;
        const char* textAfter; // nullptr: the text buffer is not checked
    };
    // Order matters in places: the output pin row follows the input pin row and overwrites the
    // shared record, which is why the final check expects "Out2". The host has no scripted answers
    // here, so the two key rows expect "false" from beginEdit and endEdit, while the editor's own
    // true still gives the answer 1.
    const Case cases[] = {
        { "open", effOpen, 0, 0, nullptr, 0, { "open" }, 0, nullptr },
        { "program", effSetProgram, 0, 2, nullptr, 0, { "setProgram 2" }, 0, nullptr },
        { "current program", effGetProgram, 0, 0, nullptr, 0, { "getProgram" }, 3, nullptr },
        { "program name in", effSetProgramName, 0, 0, lead, 0, { "setProgramName Lead" }, 0, nullptr },
        { "program name out", effGetProgramName, 0, 0, text, 0, { "getProgramName" }, 0, "Init" },
        { "label", effGetParamLabel, 1, 0, text, 0, { "getParameterLabel 1" }, 0, "dB" },
        { "display", effGetParamDisplay, 1, 0, text, 0, { "getParameterDisplay 1" }, 0, "050" },
        { "name", effGetParamName, 1, 0, text, 0, { "getParameterName 1" }, 0, "Cutoff" },
        { "sample rate", effSetSampleRate, 0, 0, nullptr, 48000.0f, { "setSampleRate 48000" }, 0, nullptr },
        { "block size", effSetBlockSize, 0, 256, nullptr, 0, { "setBlockSize 256" }, 0, nullptr },
        { "mains off", effMainsChanged, 0, 0, nullptr, 0, { "suspend" }, 0, nullptr },
        { "rect", effEditGetRect, 0, 0, &rect, 0, { "getRect" }, 1, nullptr },
        { "editor open", effEditOpen, 0, 0, &parentView, 0, { "editor open" }, 1, nullptr },
        { "editor idle", effEditIdle, 0, 0, nullptr, 0, { "idle" }, 0, nullptr },
        { "editor close", effEditClose, 0, 0, nullptr, 0, { "editor close" }, 0, nullptr },
        { "identify", effIdentify, 0, 0, nullptr, 0, {}, kVstIdentifyAnswer, nullptr },
        { "chunk out", effGetChunk, 1, 0, &chunk, 0, { "getChunk preset" }, 5, nullptr },
        { "chunk in", effSetChunk, 0, 7, stateBytes, 0, { "setChunk abcdefg 7 bank" }, 1, nullptr },
        { "events", effProcessEvents, 0, 0, &events, 0, { "processEvents 2" }, 1, nullptr },
        { "automatable", effCanBeAutomated, 2, 0, nullptr, 0, { "canParameterBeAutomated 2" }, 1, nullptr },
        { "not automatable", effCanBeAutomated, 3, 0, nullptr, 0, { "canParameterBeAutomated 3" }, 0, nullptr },
        { "text to value", effString2Parameter, 4, 0, number, 0, { "string2parameter 4 0.5" }, 1, nullptr },
        { "indexed name", effGetProgramNameIndexed, 0, -1, text, 0, { "getProgramNameIndexed -1 0" }, 1, "Init" },
        { "indexed other", effGetProgramNameIndexed, 1, -1, text, 0, { "getProgramNameIndexed -1 1" }, 0, nullptr },
        { "input pin", effGetInputProperties, 0, 0, &pin, 0, { "getInputProperties 0" }, 1, nullptr },
        { "output pin", effGetOutputProperties, 1, 0, &pin, 0, { "getOutputProperties 1" }, 1, nullptr },
        { "category", effGetPlugCategory, 0, 0, nullptr, 0, { "getPlugCategory" }, kPlugCategSynth, nullptr },
        { "speakers in", effSetSpeakerArrangement, 0, reinterpret_cast<VstIntPtr>(&mono), &stereo, 0,
          { "setSpeakerArrangement 0 1" }, 1, nullptr },
        { "bypass", effSetBypass, 0, 1, nullptr, 0, { "setBypass true" }, 1, nullptr },
        { "effect name", effGetEffectName, 0, 0, text, 0, { "getEffectName" }, 1, "Probe" },
        { "vendor", effGetVendorString, 0, 0, text, 0, { "getVendorString" }, 1, "kelvarnaudio" },
        { "product", effGetProductString, 0, 0, text, 0, { "getProductString" }, 1, "Probe Product" },
        { "vendor version", effGetVendorVersion, 0, 0, nullptr, 0, { "getVendorVersion" }, 1105, nullptr },
        { "wheel", effVendorSpecific, kVstWheelVendorIndex, kVstWheelVendorValue, nullptr, 1.5f,
          { "vendorSpecific", "onWheel 1.5" }, 1, nullptr },
        { "other vendor message", effVendorSpecific, kVstWheelVendorIndex, 0, nullptr, 1.5f, { "vendorSpecific" },
          0, nullptr },
        { "can do", effCanDo, 0, 0, receive, 0, { "canDo receiveVstMidiEvent" }, 0, nullptr },
        { "tail", effGetTailSize, 0, 0, nullptr, 0, { "getGetTailSize" }, 4800, nullptr },
        { "parameter properties", effGetParameterProperties, 5, 0, &pin, 0, { "getParameterProperties 5" }, 1,
          nullptr },
        { "interface version", effGetVstVersion, 0, 0, nullptr, 0, {}, kVstVersion, nullptr },
        { "key down", effEditKeyDown, 2, 64, nullptr, 3.0f,
          { "onKeyDown 2 64 3", "beginEdit -> false" }, 1, nullptr },
        { "key up", effEditKeyUp, 2, 64, nullptr, 3.0f, { "onKeyUp 2 64 3", "endEdit -> false" }, 1, nullptr },
        { "knob mode", effSetEditKnobMode, 0, 2, nullptr, 0, { "setKnobMode 2" }, 1, nullptr },
        { "speakers out", effGetSpeakerArrangement, 0, reinterpret_cast<VstIntPtr>(&arrangements[0]),
          &arrangements[1], 0, { "getSpeakerArrangement" }, 1, nullptr },
        { "start", effStartProcess, 0, 0, nullptr, 0, { "startProcess" }, 1, nullptr },
        { "stop", effStopProcess, 0, 0, nullptr, 0, { "stopProcess" }, 1, nullptr },
        { "precision", effSetProcessPrecision, 0, kVstProcessPrecision64, nullptr, 0, { "setProcessPrecision 1" },
          1, nullptr },
        { "midi in", effGetNumMidiInputChannels, 0, 0, nullptr, 0, { "getNumMidiInputChannels" }, 16, nullptr },
        { "midi out", effGetNumMidiOutputChannels, 0, 0, nullptr, 0, { "getNumMidiOutputChannels" }, 15, nullptr },
    };
    for (const auto& c : cases) {
        probe.log.clear();
        // Each row starts with a buffer full of 'x', terminated in the last byte. Text left by an
        // earlier row cannot satisfy the check, and a comparison with an unwritten buffer still
        // ends inside it.
        std::memset(text, 'x', sizeof(text));
        text[sizeof(text) - 1] = 0;
        EXPECT_EQ(dispatch(e, c.opcode, c.index, c.value, c.ptr, c.opt), c.answer) << c.what;
        EXPECT_EQ(probe.log, c.log) << c.what;
        if (c.textAfter != nullptr) {
            EXPECT_STREQ(text, c.textAfter) << c.what;
        }
    }

    // The record's object pointer leads back to the effect, which gives the addresses that the
    // pointer queries should have returned. Comparing addresses shows that the effect's own data
    // was handed out, not a copy.
    auto* effect = static_cast<ProbeEffect*>(e->object);
    EXPECT_EQ(rect, &static_cast<ProbeEditor*>(effect->getEditor())->bounds);
    EXPECT_EQ(chunk, effect->chunk);
    EXPECT_EQ(arrangements[0], &effect->arrangement);
    EXPECT_EQ(arrangements[1], &effect->arrangement);
    // The pin now holds the result of the later output row. Both flags must be present, whereas
    // the input row set the active flag alone.
    EXPECT_STREQ(pin.label, "Out2");
    EXPECT_EQ(pin.flags, kVstPinIsActive | kVstPinIsStereo);
}

// The routing table proves that the override is called; this test proves that the rate also ends
// up in the base class, where getSampleRate finds it.
TEST(AudioEffectX, SetSampleRateOpcodeStoresTheRateTheHostGave)
{
    Probe probe;
    RecordingHost host;
    ScopedEffect fx(createProbe(RecordingHost::callback, probe));
    dispatch(fx.get(), effSetSampleRate, 0, 0, nullptr, 48000.0f);
    EXPECT_EQ(probe.log, std::vector<std::string> { "setSampleRate 48000" });
    EXPECT_EQ(static_cast<AudioEffect*>(fx.get()->object)->getSampleRate(), 48000.0f);
}

// Resuming asks the host for MIDI if the effect is a synth or answers 1 to "receiveVstMidiEvent".
// The row with -1 matters: a test for any nonzero answer would take that refusal for a yes.
TEST(AudioEffectX, ResumeAsksForMidiWhenTheEffectIsASynthOrTakesMidi)
{
    struct Case {
        bool synth;
        VstInt32 canDoReceiveMidi;
        bool asksForMidi;
    };
    const Case cases[] = {
        { true, 0, true },
        { false, 0, false },
        { false, 1, true },
        { false, -1, false },
    };
    for (const auto& c : cases) {
        Probe probe;
        probe.canDoReceiveMidi = c.canDoReceiveMidi;
        RecordingHost host;
        ScopedEffect fx(createProbe(RecordingHost::callback, probe, c.synth));
        // Value 1 selects resume; value 0 selects suspend, as the routing table shows. The
        // dispatcher answers 0 in either case.
        EXPECT_EQ(dispatch(fx.get(), effMainsChanged, 0, 1), 0);
        // Stops the test if the log is empty, since front() on an empty vector is undefined. The
        // opcode comparison below protects calls[0] in the same way.
        ASSERT_FALSE(probe.log.empty());
        EXPECT_EQ(probe.log.front(), "resume");
        if (c.asksForMidi) {
            ASSERT_EQ(host.opcodes(), std::vector<VstInt32> { audioMasterWantMidi }) << c.synth << c.canDoReceiveMidi;
            EXPECT_EQ(host.calls[0].value, 1);
        } else {
            EXPECT_TRUE(host.calls.empty()) << c.synth << c.canDoReceiveMidi;
        }
    }
}

// The opcodes are sent with nonzero index, value and opt and a real buffer, so a 0 cannot be put
// down to missing arguments. Neither the effect nor the host may be called.
TEST(AudioEffectX, AnswersZeroToOpcodesItDoesNotHandle)
{
    Probe probe;
    RecordingHost host;
    ScopedEffect fx(createProbe(RecordingHost::callback, probe));
    char buffer[kVstNameTextCapacity] = {};
    const VstInt32 opcodes[] = { 999, -1, 9, effEditTop, effConnectInput, effConnectOutput, effIdle,
                                 effKeysRequired, effShellGetNextPlugin, 80, 1000000 };
    for (VstInt32 opcode : opcodes) {
        EXPECT_EQ(dispatch(fx.get(), opcode, 1, 1, buffer, 1.0f), 0) << opcode;
        EXPECT_TRUE(probe.log.empty()) << opcode;
    }
    EXPECT_TRUE(host.calls.empty());
}

// Walks through the opcodes 0 to 100 on an effect without overrides of its own. Apart from the two
// fixed answers for identity and interface version, each must give 0, and the host must not be
// called.
TEST(AudioEffectX, BaseAnswersZeroByDefault)
{
    RecordingHost host;
    AEffect* e = (new PlainEffect(RecordingHost::callback, 2, 3))->getAeffect();
    ScopedEffect fx(e);
    // Room for any record a query may fill; zero so that pointer-valued slots read as null.
    alignas(8) char buffer[1024] = {};
    for (VstInt32 opcode = 0; opcode <= 100; ++opcode) {
        // Closing would delete the effect in the middle of the loop, and ScopedEffect still has to
        // close it at the end.
        if (opcode == effClose)
            continue;
        std::memset(buffer, 0, sizeof(buffer));
        // A nonzero first byte makes the text check meaningful: a getter that left the buffer
        // alone would leave the 'x', while one that writes an empty string turns it into 0.
        // Clearing the rest first removes what the previous opcode wrote.
        buffer[0] = 'x';
        VstIntPtr expected = 0;
        if (opcode == effIdentify)
            expected = kVstIdentifyAnswer;
        if (opcode == effGetVstVersion)
            expected = kVstVersion;
        EXPECT_EQ(dispatch(e, opcode, 0, 0, buffer, 0.0f), expected) << opcode;
        const bool writesText = opcode == effGetProgramName || opcode == effGetParamLabel
            || opcode == effGetParamDisplay || opcode == effGetParamName;
        if (writesText) {
            EXPECT_EQ(buffer[0], 0) << "empty text for opcode " << opcode;
        }
    }
    EXPECT_EQ(e->getParameter(e, 0), 0.0f);
    EXPECT_EQ(e->flags & effFlagsHasEditor, 0);
    EXPECT_TRUE(host.calls.empty());
}

// With 4 programs, the numbers 4, 11 and -1 must be stopped before they reach the effect, and 3
// must pass. Testing the last valid number next to the first invalid one fixes the limit exactly.
TEST(AudioEffectX, ProgramChangesOutsideTheProgramsAreIgnored)
{
    Probe probe;
    RecordingHost host;
    ScopedEffect fx(createProbe(RecordingHost::callback, probe));
    for (VstIntPtr program : { VstIntPtr(kProbePrograms), VstIntPtr(kProbePrograms + 7), VstIntPtr(-1) })
        EXPECT_EQ(dispatch(fx.get(), effSetProgram, 0, program), 0) << program;
    EXPECT_TRUE(probe.log.empty());
    dispatch(fx.get(), effSetProgram, 0, kProbePrograms - 1);
    EXPECT_EQ(probe.log, std::vector<std::string> { "setProgram 3" });
}

// Each of these opcodes needs a pointer to read from or write to. With null the dispatcher must
// answer 0 before it calls the effect or the editor; the probe's overrides would otherwise follow
// the null pointer.
TEST(AudioEffectX, QueriesWithoutABufferAnswerZeroAndCallNothing)
{
    Probe probe;
    RecordingHost host;
    ScopedEffect fx(createProbe(RecordingHost::callback, probe));
    const VstInt32 opcodes[] = { effSetProgramName, effGetProgramName, effGetParamLabel, effGetParamDisplay,
                                 effGetParamName, effEditGetRect, effGetChunk, effProcessEvents,
                                 effGetProgramNameIndexed, effGetInputProperties, effGetOutputProperties,
                                 effGetEffectName, effGetVendorString, effGetProductString, effCanDo,
                                 effGetParameterProperties };
    for (VstInt32 opcode : opcodes) {
        EXPECT_EQ(dispatch(fx.get(), opcode, 0, 0, nullptr), 0) << opcode;
        EXPECT_TRUE(probe.log.empty()) << opcode;
    }
}

TEST(AudioEffectX, ProcessingAndParameterEntriesReachTheEffect)
{
    Probe probe;
    RecordingHost host;
    ScopedEffect fx(createProbe(RecordingHost::callback, probe));
    AEffect* e = fx.get();

    float in = 0.25f, out = 0.0f;
    float* inputs[] = { &in };
    float* outputs[] = { &out };
    e->processReplacing(e, inputs, outputs, 64);
    EXPECT_EQ(out, 0.5f);

    double inD = 0.5, outD = 0.0;
    double* inputsD[] = { &inD };
    double* outputsD[] = { &outD };
    e->processDoubleReplacing(e, inputsD, outputsD, 32);
    EXPECT_EQ(outD, 1.5);

    e->setParameter(e, 3, 0.75f);
    EXPECT_EQ(e->getParameter(e, 3), 0.75f);
    EXPECT_EQ(probe.log, (std::vector<std::string> { "processReplacing 64", "processDoubleReplacing 32" }));
    EXPECT_TRUE(host.calls.empty()) << "the parameter entry does not automate";
}

// Plays a full gesture on parameter 5 and checks the order begin, automate, end at the host. The
// value recorded during the automate call must already be 42 / 100 = 0.42, so a host that reads
// the parameter back at that moment gets the new one.
TEST(AudioEffectX, AutomatedChangeSetsTheParameterBeforeTellingTheHost)
{
    Probe probe;
    RecordingHost host;
    ScopedEffect fx(createProbe(RecordingHost::callback, probe));
    AEffect* e = fx.get();

    host.answers[audioMasterBeginEdit] = 1;
    host.answers[audioMasterEndEdit] = 1;
    // The user grabs parameter 5, moves it to 0.42 and lets go.
    dispatch(e, effEditKeyDown, 5, 42);
    dispatch(e, effEditKeyUp, 5, 42);

    // An ASSERT, because the lines below index the first three calls and must not run if fewer
    // arrived.
    ASSERT_EQ(host.opcodes(), (std::vector<VstInt32> { audioMasterBeginEdit, audioMasterAutomate, audioMasterEndEdit }));
    EXPECT_EQ(host.calls[0].index, 5);
    EXPECT_EQ(host.calls[1].index, 5);
    EXPECT_FLOAT_EQ(host.calls[1].opt, 0.42f);
    EXPECT_FLOAT_EQ(host.calls[1].parameterAtCall, 0.42f) << "the value is set before the host hears of it";
    EXPECT_EQ(host.calls[2].index, 5);
    EXPECT_FLOAT_EQ(e->getParameter(e, 5), 0.42f);
}

// Runs the gesture once with the host answering 0 and once with 1, and expects the effect to see
// false and true. The key down and key up each log two entries, so the edit results are at
// positions 1 and 3.
TEST(AudioEffectX, BeginAndEndEditReturnTheHostsAnswer)
{
    for (VstIntPtr answer : { VstIntPtr(0), VstIntPtr(1) }) {
        Probe probe;
        RecordingHost host;
        host.answers[audioMasterBeginEdit] = answer;
        host.answers[audioMasterEndEdit] = answer;
        ScopedEffect fx(createProbe(RecordingHost::callback, probe));
        dispatch(fx.get(), effEditKeyDown, 1, 10);
        dispatch(fx.get(), effEditKeyUp, 1, 10);
        const std::string expected = answer != 0 ? "true" : "false";
        EXPECT_EQ(probe.log[1], "beginEdit -> " + expected);
        EXPECT_EQ(probe.log[3], "endEdit -> " + expected);
    }
}

// The opposite direction of the routing test: each row names an action, the host's scripted
// answer, the arguments the host should see and the result the effect should get. Answers are
// mostly passed through unchanged, including the -1 of canHostDo.
TEST(AudioEffectX, HostCallsSendTheirOpcodesAndReturnTheHostsAnswer)
{
    VstTimeInfo timeInfo {};
    VstEvents events {};
    char text[kVstNameTextCapacity] = {};
    char sendTimeInfo[] = "sendVstTimeInfo";
    int directory = 0;

    struct Case {
        HostAction action;
        void* ptr;
        float opt;
        VstIntPtr hostAnswer;
        VstInt32 opcode;
        VstInt32 index;
        VstIntPtr value;
        VstIntPtr result;
    };
    // The pin rows are the exception to passing answers through: a host answer of 0 means
    // connected, so 0 becomes 1 and 1 becomes 0. For the same opcode the value tells the
    // direction, 0 for inputs and 1 for outputs.
    const Case cases[] = {
        { actGetTimeInfo, nullptr, float(kVstTempoValid), reinterpret_cast<VstIntPtr>(&timeInfo), audioMasterGetTime,
          0, kVstTempoValid, reinterpret_cast<VstIntPtr>(&timeInfo) },
        { actSizeWindow, nullptr, 0, 1, audioMasterSizeWindow, 640, 480, 1 },
        { actIoChanged, nullptr, 0, 1, audioMasterIOChanged, 0, 0, 1 },
        { actUpdateDisplay, nullptr, 0, 1, audioMasterUpdateDisplay, 0, 0, 1 },
        { actWantEvents, nullptr, 0, 0, audioMasterWantMidi, 0, 1, 0 },
        { actSendEvents, &events, 0, 1, audioMasterProcessEvents, 0, 0, 1 },
        { actCanHostDo, sendTimeInfo, 0, 1, audioMasterCanDo, 0, 0, 1 },
        { actCanHostDo, sendTimeInfo, 0, -1, audioMasterCanDo, 0, 0, -1 },
        { actHostVendorString, text, 0, 1, audioMasterGetVendorString, 0, 0, 1 },
        { actHostProductString, text, 0, 1, audioMasterGetProductString, 0, 0, 1 },
        { actHostVendorVersion, nullptr, 0, 257, audioMasterGetVendorVersion, 0, 0, 257 },
        { actHostVendorSpecific, text, 0.25f, 77, audioMasterVendorSpecific, 7, 9, 77 },
        { actNeedIdle, nullptr, 0, 1, audioMasterNeedIdle, 0, 0, 1 },
        { actUpdateSampleRate, nullptr, 0, 96000, audioMasterGetSampleRate, 0, 0, 96000 },
        { actUpdateBlockSize, nullptr, 0, 128, audioMasterGetBlockSize, 0, 0, 128 },
        { actProcessLevel, nullptr, 0, 4, audioMasterGetCurrentProcessLevel, 0, 0, 4 },
        { actAutomationState, nullptr, 0, 1, audioMasterGetAutomationState, 0, 0, 1 },
        { actInputConnected, nullptr, 0, 0, audioMasterPinConnected, 1, 0, 1 },
        { actInputConnected, nullptr, 0, 1, audioMasterPinConnected, 1, 0, 0 },
        { actOutputConnected, nullptr, 0, 0, audioMasterPinConnected, 0, 1, 1 },
        { actDirectory, nullptr, 0, reinterpret_cast<VstIntPtr>(&directory), audioMasterGetDirectory, 0, 0,
          reinterpret_cast<VstIntPtr>(&directory) },
        { actMasterVersion, nullptr, 0, 2400, audioMasterVersion, 0, 0, 2400 },
        { actCurrentUniqueId, nullptr, 0, 0x41424344, audioMasterCurrentId, 0, 0, 0x41424344 },
        { actMasterIdle, nullptr, 0, 0, audioMasterIdle, 0, 0, 0 },
    };
    for (const auto& c : cases) {
        // A fresh probe, host and effect for each row keeps the rows independent, so the count of
        // one call below covers exactly the action under test and would also reveal a call made
        // during construction.
        Probe probe;
        RecordingHost host;
        host.answers[c.opcode] = c.hostAnswer;
        ScopedEffect fx(createProbe(RecordingHost::callback, probe));
        EXPECT_EQ(dispatch(fx.get(), effVendorSpecific, kHostCallHook, c.action, c.ptr, c.opt), c.result) << c.action;
        ASSERT_EQ(host.calls.size(), 1u) << c.action;
        const HostCall& call = host.calls[0];
        EXPECT_EQ(call.opcode, c.opcode) << c.action;
        EXPECT_EQ(call.index, c.index) << c.action;
        EXPECT_EQ(call.value, c.value) << c.action;
        // The pointer is compared only if the row supplies one. For the other rows the table makes
        // no statement about what the host receives.
        if (c.ptr != nullptr) {
            EXPECT_EQ(call.ptr, c.ptr) << c.action;
        }
        if (c.action == actHostVendorSpecific) {
            EXPECT_EQ(call.opt, 0.25f);
        }
    }
}

// An effect created with a null callback must survive each host call. The expected result is 0
// except for sample rate and block size, which fall back to the defaults of the base class. The
// effect is a synth so that resuming it at the end also takes the path that asks the host for
// MIDI.
TEST(AudioEffectX, HostCallsAnswerZeroWithoutAHostCallback)
{
    Probe probe;
    ScopedEffect fx(createProbe(nullptr, probe, true));
    char text[kVstNameTextCapacity] = "stale";
    VstEvents events {};
    for (VstIntPtr action = actGetTimeInfo; action <= actMasterIdle; ++action) {
        // The pointer is cast according to the action, so sending events needs a real, empty
        // VstEvents record. The remaining actions can share the text buffer.
        void* ptr = action == actSendEvents ? static_cast<void*>(&events) : static_cast<void*>(text);
        const VstIntPtr result = dispatch(fx.get(), effVendorSpecific, kHostCallHook, action, ptr, 1.0f);
        VstIntPtr expected = 0;
        if (action == actUpdateSampleRate)
            expected = static_cast<VstIntPtr>(AudioEffect::kDefaultSampleRate);
        if (action == actUpdateBlockSize)
            expected = AudioEffect::kDefaultBlockSize;
        EXPECT_EQ(result, expected) << action;
    }
    EXPECT_EQ(dispatch(fx.get(), effMainsChanged, 0, 1), 0);
    // The buffer began as "stale". An empty string here shows that the string queries clear their
    // output even when there is no host to fill it, so a caller does not read old text.
    EXPECT_EQ(text[0], 0) << "host strings start empty";
}

// Follows the editor flag and the count of destroyed editors through replace, remove and close: 1
// after the replacement, 2 after the removal and 3 after the effect is closed with another editor
// installed. The flag must be off between the removal and the next installation.
TEST(AudioEffectX, SetEditorSetsTheEditorFlagAndTheEditorDiesWithTheEffect)
{
    Probe probe;
    RecordingHost host;
    AEffect* e = createProbe(RecordingHost::callback, probe, false, true);
    EXPECT_NE(e->flags & effFlagsHasEditor, 0);

    dispatch(e, effVendorSpecific, kHostCallHook, actReplaceEditor);
    EXPECT_EQ(probe.editorsDestroyed, 1) << "a replaced editor is deleted";
    EXPECT_NE(e->flags & effFlagsHasEditor, 0);

    dispatch(e, effVendorSpecific, kHostCallHook, actRemoveEditor);
    EXPECT_EQ(probe.editorsDestroyed, 2);
    EXPECT_EQ(e->flags & effFlagsHasEditor, 0);
    ERect* rect = nullptr;
    // Without an editor the editor opcodes answer 0. Valid pointers are passed so that the 0 comes
    // from the missing editor and not from a null argument.
    EXPECT_EQ(dispatch(e, effEditGetRect, 0, 0, &rect), 0);
    EXPECT_EQ(dispatch(e, effEditOpen, 0, 0, &rect), 0);
    EXPECT_EQ(dispatch(e, effEditKeyDown, 1, 1), 0);

    dispatch(e, effVendorSpecific, kHostCallHook, actReplaceEditor);
    EXPECT_NE(e->flags & effFlagsHasEditor, 0);
    EXPECT_EQ(dispatch(e, effClose), 1);
    EXPECT_EQ(probe.editorsDestroyed, 3) << "the installed editor dies with the effect";
}

// The order is visible in the log: close runs on the complete object, then the destructor. The
// probe is read after the effect is gone, which works because it belongs to the test. The record
// is not wrapped in ScopedEffect, since the close is sent here.
TEST(AudioEffectX, CloseRunsCloseThenDestroysTheEffectAndAnswersOne)
{
    Probe probe;
    RecordingHost host;
    AEffect* e = createProbe(RecordingHost::callback, probe);
    EXPECT_EQ(dispatch(e, effClose), 1);
    EXPECT_EQ(probe.log, (std::vector<std::string> { "close", "~ProbeEffect" }));
    EXPECT_EQ(probe.effectsDestroyed, 1);
    EXPECT_EQ(probe.editorsDestroyed, 1);
}
