#pragma once
// A scriptable VST 2 effect for host-side tests: it records every dispatcher,
// parameter and processing call with its arguments and calling thread, and
// answers from settable fields, fixed answers or handlers. Any thread.

#include "framework/platform/Vst2Interface.h"

#include <atomic>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace Felu::Test {

class FakeVstEffect {
public:
    struct ArrangementSummary {
        VstInt32 type = 0;
        VstInt32 numChannels = 0;
        std::vector<VstInt32> speakerTypes; // every speaker of the record, read back
    };

    // One dispatcher call, as received.
    struct Call {
        VstInt32 opcode = 0;
        VstInt32 index = 0;
        VstIntPtr value = 0;
        void* ptr = nullptr;
        float opt = 0.0f;
        std::thread::id thread;
        std::string text; // the question of effCanDo, the name of effSetProgramName
        std::optional<ArrangementSummary> inputArrangement, outputArrangement; // effSetSpeakerArrangement
        std::vector<unsigned char> data; // the bytes of effSetChunk
    };

    struct ParameterSet {
        VstInt32 index = 0;
        float value = 0.0f;
        std::thread::id thread;
    };

    enum class ProcessKind { Accumulating, Replacing, DoubleReplacing };
    struct ProcessCall {
        ProcessKind kind = ProcessKind::Replacing;
        VstInt32 sampleFrames = 0;
        std::thread::id thread;
    };

    // Answers one opcode instead of the built-in behaviour; may throw, block or call the host.
    using Handler = std::function<VstIntPtr(const Call&)>;
    using FloatProcessHandler = std::function<void(float** inputs, float** outputs, VstInt32 sampleFrames)>;
    using DoubleProcessHandler = std::function<void(double** inputs, double** outputs, VstInt32 sampleFrames)>;

    static constexpr std::size_t kReservedCalls = 16384;
    static constexpr std::size_t kReservedProcessCalls = 4096;

    FakeVstEffect();
    ~FakeVstEffect();
    FakeVstEffect(const FakeVstEffect&) = delete;
    FakeVstEffect& operator=(const FakeVstEffect&) = delete;

    // The record handed to the host: magic 'VstP', effFlagsCanReplacing, no
    // inputs, 2 outputs, no parameters, one program.
    AEffect* effect() { return &record; }

    // Settings of the record and of the built-in answers.
    void setFlags(VstInt32 flags) { record.flags = flags; }
    void setChannels(VstInt32 numInputs, VstInt32 numOutputs);
    void setNumParams(VstInt32 count); // values 0, names "Param <i>", automatable
    void setNumPrograms(VstInt32 count); // names "Program <i>"
    void setUniqueId(VstInt32 id) { record.uniqueID = id; }
    void setVersion(VstInt32 version) { record.version = version; }
    void setInitialDelay(VstInt32 samples) { record.initialDelay = samples; }
    void setVendorVersion(VstIntPtr version) { vendorVersion = version; }
    void setCategory(VstInt32 category) { plugCategory = category; }
    void setTailSize(VstIntPtr samples) { tailSize = samples; }
    void setEffectName(std::string text) { effectName = std::move(text); }
    void setVendorString(std::string text) { vendorString = std::move(text); }
    void setProductString(std::string text) { productString = std::move(text); }
    void setParameterName(VstInt32 index, std::string name);
    void setParameterLabel(VstInt32 index, std::string label);
    void setParameterAutomatable(VstInt32 index, bool automatable);
    void setParameterValue(VstInt32 index, float value);
    float parameterValue(VstInt32 index) const;
    void setProgramName(VstInt32 index, std::string name);
    void setCurrentProgram(VstInt32 program) { currentProgram = program; }
    VstInt32 getCurrentProgram() const { return currentProgram; }
    void setCanDo(const std::string& capability, VstIntPtr answer);
    void setPin(bool isInput, VstInt32 index, VstInt32 flags, const std::string& label,
                VstInt32 arrangementType = kSpeakerArrEmpty);
    // The arrangements effGetSpeakerArrangement hands out (at most 8 channels each).
    void setSpeakerArrangements(VstInt32 inputType, VstInt32 inputChannels, VstInt32 outputType,
                                VstInt32 outputChannels);
    void setChunk(std::vector<unsigned char> bytes); // effGetChunk answers it; effSetChunk replaces it
    std::vector<unsigned char> getChunk() const;
    void setEditorRect(VstInt16 width, VstInt16 height); // effEditGetRect answers it

    // Scripted answers, taking precedence over the built-in ones.
    void answer(VstInt32 opcode, VstIntPtr value);
    void handle(VstInt32 opcode, Handler handler);
    void clearScript(VstInt32 opcode);
    void onProcess(FloatProcessHandler handler);
    void onProcessDouble(DoubleProcessHandler handler);

    // What was received, in order.
    std::vector<Call> calls() const;
    std::vector<VstInt32> opcodes() const;
    std::vector<Call> callsOf(VstInt32 opcode) const;
    std::size_t count(VstInt32 opcode) const;
    std::vector<ParameterSet> parameterSets() const;
    std::vector<ProcessCall> processCalls() const;
    void clearCalls(); // keeps the reserved room

    // The host callback received through the entry point, and a call of it on this effect.
    void setHostCallback(audioMasterCallback callback) { host = callback; }
    audioMasterCallback hostCallback() const { return host; }
    VstIntPtr callHost(VstInt32 opcode, VstInt32 index = 0, VstIntPtr value = 0, void* ptr = nullptr,
                       float opt = 0.0f);

    // A VST 2 main function handing out the effect of the installed provider
    // (null when none is installed); it keeps the host callback in that effect.
    static AEffect* entryPoint(audioMasterCallback callback);

    // Installs what entryPoint hands out, for the lifetime of the scope.
    class ScopedEntryPoint {
    public:
        using Provider = std::function<FakeVstEffect*(audioMasterCallback)>;
        explicit ScopedEntryPoint(FakeVstEffect& fake);
        explicit ScopedEntryPoint(Provider provider);
        ~ScopedEntryPoint();
        ScopedEntryPoint(const ScopedEntryPoint&) = delete;
        ScopedEntryPoint& operator=(const ScopedEntryPoint&) = delete;
    };

private:
    static VstIntPtr dispatcherProc(AEffect* effect, VstInt32 opcode, VstInt32 index, VstIntPtr value, void* ptr,
                                    float opt);
    static void processProc(AEffect* effect, float** inputs, float** outputs, VstInt32 sampleFrames);
    static void processReplacingProc(AEffect* effect, float** inputs, float** outputs, VstInt32 sampleFrames);
    static void processDoubleProc(AEffect* effect, double** inputs, double** outputs, VstInt32 sampleFrames);
    static void setParameterProc(AEffect* effect, VstInt32 index, float value);
    static float getParameterProc(AEffect* effect, VstInt32 index);

    VstIntPtr dispatch(VstInt32 opcode, VstInt32 index, VstIntPtr value, void* ptr, float opt);
    VstIntPtr builtInAnswer(const Call& call);
    void recordProcess(ProcessKind kind, VstInt32 sampleFrames);

    struct Pin {
        VstInt32 flags = 0;
        std::string label;
        VstInt32 arrangementType = kSpeakerArrEmpty;
    };

    AEffect record{};
    audioMasterCallback host = nullptr;

    mutable std::mutex mutex; // guards everything below
    std::vector<Call> recordedCalls;
    std::vector<ParameterSet> recordedParameterSets;
    std::vector<ProcessCall> recordedProcessCalls;
    std::map<VstInt32, std::shared_ptr<Handler>> handlers;
    std::shared_ptr<FloatProcessHandler> floatProcess;
    std::shared_ptr<DoubleProcessHandler> doubleProcess;

    VstIntPtr vendorVersion = 0;
    VstInt32 plugCategory = kPlugCategUnknown;
    VstIntPtr tailSize = 0;
    std::string effectName, vendorString, productString;
    std::vector<std::string> parameterNames, parameterLabels;
    std::vector<bool> parameterAutomatable;
    std::vector<float> parameterValues;
    std::vector<std::string> programNames;
    std::atomic<VstInt32> currentProgram{0};
    std::map<std::string, VstIntPtr> canDoAnswers;
    std::map<VstInt32, Pin> inputPins, outputPins;
    std::unique_ptr<VstSpeakerArrangement> inputArrangement, outputArrangement;
    std::vector<unsigned char> chunk;
    std::optional<ERect> editorRect;
};

} // namespace Felu::Test
