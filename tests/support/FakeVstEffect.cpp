/*
 * Plays the plug-in side of the VST 2 interface. The host calls entryPoint, which asks the
 * installed provider for a fake, stores the host callback in it and returns its record; the
 * record's function pointers then lead back to the fake through its object field. A dispatcher
 * call is copied into the log first, then answered by the opcode's handler if there is one, else
 * by builtInAnswer. Handlers run with the mutex released, so they may use the fake's own methods;
 * code that holds the mutex must not call methods that lock it.
 */
#include "tests/support/FakeVstEffect.h"

#include <algorithm>
#include <cstring>

namespace Felu::Test {

namespace {

// Process-wide, because a VST 2 main function receives nothing but the host callback and so cannot
// be told which fake to use.
std::mutex providerMutex;
FakeVstEffect::ScopedEntryPoint::Provider installedProvider;

// Copies `text` into a host buffer of `capacity` bytes, always terminated.
void copyText(void* destination, const std::string& text, std::size_t capacity)
{
    if (destination == nullptr || capacity == 0)
        return;

    // Keeps one byte for the terminator: with a capacity of 8, "Parameter 10" becomes "Paramet"
    // and a zero.
    const auto length = std::min(text.size(), capacity - 1);
    std::memcpy(destination, text.data(), length);
    static_cast<char*>(destination)[length] = '\0';
}

// Copies the record into plain values, since the host may free it once the call returns. A null
// pointer gives nullopt, which a test can tell from an arrangement with no channels.
std::optional<FakeVstEffect::ArrangementSummary> summarise(const VstSpeakerArrangement* arrangement)
{
    if (arrangement == nullptr)
        return std::nullopt;

    FakeVstEffect::ArrangementSummary summary;
    summary.type = arrangement->type;
    summary.numChannels = arrangement->numChannels;

    // Reads every speaker the record claims, so a record allocated too small shows up under AddressSanitizer.
    const VstSpeakerProperties* speakers = arrangement->speakers;
    for (VstInt32 i = 0; i < arrangement->numChannels; ++i)
        summary.speakerTypes.push_back(speakers[i].type);

    return summary;
}

// Null for a negative index or one past the end. The pointer is good until the vector changes, so
// use it while holding the mutex. It does not work for vector<bool>, whose elements have no
// address.
template <typename T>
const T* at(const std::vector<T>& values, VstInt32 index)
{
    return index >= 0 && static_cast<std::size_t>(index) < values.size() ? &values[static_cast<std::size_t>(index)]
                                                                          : nullptr;
}

} // namespace

FakeVstEffect::FakeVstEffect()
{
    record.magic = kEffectMagic;
    record.dispatcher = &dispatcherProc;
    record.process = &processProc;
    record.setParameter = &setParameterProc;
    record.getParameter = &getParameterProc;
    record.numPrograms = 1;
    record.numParams = 0;
    record.numInputs = 0;
    record.numOutputs = 2;
    record.flags = effFlagsCanReplacing;
    // The static entry points receive only the AEffect and find the fake through this pointer, so
    // the object must stay at one address.
    record.object = this;
    record.processReplacing = &processReplacingProc;
    record.processDoubleReplacing = &processDoubleProc;
    programNames = {"Program 0"};

    // Up to these sizes, recording does not reallocate the logs, which keeps growth out of calls
    // on the audio thread. Texts and chunk bytes inside a Call still allocate on their own.
    recordedCalls.reserve(kReservedCalls);
    recordedParameterSets.reserve(kReservedCalls);
    recordedProcessCalls.reserve(kReservedProcessCalls);
}

FakeVstEffect::~FakeVstEffect() = default;

// ---------------------------------------------------------------------------
// Settings

void FakeVstEffect::setChannels(VstInt32 numInputs, VstInt32 numOutputs)
{
    record.numInputs = numInputs;
    record.numOutputs = numOutputs;
}

void FakeVstEffect::setNumParams(VstInt32 count)
{
    std::lock_guard<std::mutex> lock(mutex);
    record.numParams = count;
    // A negative count reaches the record as given, but the lists treat it as zero.
    const auto size = static_cast<std::size_t>(std::max<VstInt32>(count, 0));
    // Only new entries get default names, so names set earlier survive: growing from 2 to 4 adds
    // "Param 2" and "Param 3". Shrinking drops the entries at the end.
    const auto previous = parameterNames.size();
    parameterNames.resize(size);
    for (auto i = previous; i < size; ++i)
        parameterNames[i] = "Param " + std::to_string(i);
    parameterLabels.resize(size);
    parameterAutomatable.resize(size, true);
    parameterValues.resize(size, 0.0f);
}

// Grows and shrinks the names as setNumParams does. The current program is left as it is and may
// then lie past the end, where effGetProgramName answers an empty text.
void FakeVstEffect::setNumPrograms(VstInt32 count)
{
    std::lock_guard<std::mutex> lock(mutex);
    record.numPrograms = count;
    const auto size = static_cast<std::size_t>(std::max<VstInt32>(count, 0));
    const auto previous = programNames.size();
    programNames.resize(size);
    for (auto i = previous; i < size; ++i)
        programNames[i] = "Program " + std::to_string(i);
}

// Ignored for an index outside the current count, so call setNumParams first; the other parameter
// setters follow the same rule.
void FakeVstEffect::setParameterName(VstInt32 index, std::string name)
{
    std::lock_guard<std::mutex> lock(mutex);
    if (at(parameterNames, index) != nullptr)
        parameterNames[static_cast<std::size_t>(index)] = std::move(name);
}

void FakeVstEffect::setParameterLabel(VstInt32 index, std::string label)
{
    std::lock_guard<std::mutex> lock(mutex);
    if (at(parameterLabels, index) != nullptr)
        parameterLabels[static_cast<std::size_t>(index)] = std::move(label);
}

void FakeVstEffect::setParameterAutomatable(VstInt32 index, bool automatable)
{
    std::lock_guard<std::mutex> lock(mutex);
    if (index >= 0 && static_cast<std::size_t>(index) < parameterAutomatable.size())
        parameterAutomatable[static_cast<std::size_t>(index)] = automatable;
}

void FakeVstEffect::setParameterValue(VstInt32 index, float value)
{
    std::lock_guard<std::mutex> lock(mutex);
    if (at(parameterValues, index) != nullptr)
        parameterValues[static_cast<std::size_t>(index)] = value;
}

// Answers 0 for an unknown index, for tests and for the host's getParameter alike.
float FakeVstEffect::parameterValue(VstInt32 index) const
{
    std::lock_guard<std::mutex> lock(mutex);
    const auto* value = at(parameterValues, index);
    return value != nullptr ? *value : 0.0f;
}

void FakeVstEffect::setProgramName(VstInt32 index, std::string name)
{
    std::lock_guard<std::mutex> lock(mutex);
    if (at(programNames, index) != nullptr)
        programNames[static_cast<std::size_t>(index)] = std::move(name);
}

void FakeVstEffect::setCanDo(const std::string& capability, VstIntPtr answerValue)
{
    std::lock_guard<std::mutex> lock(mutex);
    canDoAnswers[capability] = answerValue;
}

// Stored by index without regard to the channel counts; setting the same pin again replaces it.
void FakeVstEffect::setPin(bool isInput, VstInt32 index, VstInt32 flags, const std::string& label,
                           VstInt32 arrangementType)
{
    std::lock_guard<std::mutex> lock(mutex);
    (isInput ? inputPins : outputPins)[index] = Pin{flags, label, arrangementType};
}

void FakeVstEffect::setSpeakerArrangements(VstInt32 inputType, VstInt32 inputChannels, VstInt32 outputType,
                                           VstInt32 outputChannels)
{
    auto make = [](VstInt32 type, VstInt32 channels) {
        auto arrangement = std::make_unique<VstSpeakerArrangement>();
        *arrangement = {};
        arrangement->type = type;
        // The record has room for eight speakers, so 12 channels become 8 and a host reading
        // numChannels speakers stays inside it.
        arrangement->numChannels = std::clamp<VstInt32>(channels, 0, 8);
        return arrangement;
    };

    std::lock_guard<std::mutex> lock(mutex);
    // Frees the previous records, so pointers the host got from an earlier
    // effGetSpeakerArrangement are no longer valid.
    inputArrangement = make(inputType, inputChannels);
    outputArrangement = make(outputType, outputChannels);
}

void FakeVstEffect::setChunk(std::vector<unsigned char> bytes)
{
    std::lock_guard<std::mutex> lock(mutex);
    chunk = std::move(bytes);
}

std::vector<unsigned char> FakeVstEffect::getChunk() const
{
    std::lock_guard<std::mutex> lock(mutex);
    return chunk;
}

void FakeVstEffect::setEditorRect(VstInt16 width, VstInt16 height)
{
    std::lock_guard<std::mutex> lock(mutex);
    // ERect runs top, left, bottom, right, so height comes before width: 400 by 300 is stored as
    // {0, 0, 300, 400}.
    editorRect = ERect{0, 0, height, width};
}

// ---------------------------------------------------------------------------
// Script

void FakeVstEffect::answer(VstInt32 opcode, VstIntPtr value)
{
    // Shares the handler slot of the opcode, so the latest of answer and handle wins.
    handle(opcode, [value](const Call&) { return value; });
}

void FakeVstEffect::handle(VstInt32 opcode, Handler handler)
{
    std::lock_guard<std::mutex> lock(mutex);
    // Shared ownership keeps a handler alive while dispatch runs it, even if another thread, or
    // the handler itself, replaces or clears it meanwhile.
    handlers[opcode] = std::make_shared<Handler>(std::move(handler));
}

void FakeVstEffect::clearScript(VstInt32 opcode)
{
    std::lock_guard<std::mutex> lock(mutex);
    handlers.erase(opcode);
}

void FakeVstEffect::onProcess(FloatProcessHandler handler)
{
    std::lock_guard<std::mutex> lock(mutex);
    // Serves both the accumulating and the replacing call; the recorded ProcessKind tells them
    // apart.
    floatProcess = std::make_shared<FloatProcessHandler>(std::move(handler));
}

void FakeVstEffect::onProcessDouble(DoubleProcessHandler handler)
{
    std::lock_guard<std::mutex> lock(mutex);
    doubleProcess = std::make_shared<DoubleProcessHandler>(std::move(handler));
}

// ---------------------------------------------------------------------------
// Records

std::vector<FakeVstEffect::Call> FakeVstEffect::calls() const
{
    std::lock_guard<std::mutex> lock(mutex);
    // A snapshot. The ptr and value in it are what the host passed and may point to memory since
    // freed: compare them, but read contents from text, data and the arrangements.
    return recordedCalls;
}

std::vector<VstInt32> FakeVstEffect::opcodes() const
{
    std::lock_guard<std::mutex> lock(mutex);
    std::vector<VstInt32> result;
    for (const auto& call : recordedCalls)
        result.push_back(call.opcode);
    return result;
}

std::vector<FakeVstEffect::Call> FakeVstEffect::callsOf(VstInt32 opcode) const
{
    std::lock_guard<std::mutex> lock(mutex);
    std::vector<Call> result;
    for (const auto& call : recordedCalls)
        if (call.opcode == opcode)
            result.push_back(call);
    return result;
}

std::size_t FakeVstEffect::count(VstInt32 opcode) const
{
    std::lock_guard<std::mutex> lock(mutex);
    return static_cast<std::size_t>(std::count_if(recordedCalls.begin(), recordedCalls.end(),
                                                  [opcode](const Call& call) { return call.opcode == opcode; }));
}

std::vector<FakeVstEffect::ParameterSet> FakeVstEffect::parameterSets() const
{
    std::lock_guard<std::mutex> lock(mutex);
    return recordedParameterSets;
}

std::vector<FakeVstEffect::ProcessCall> FakeVstEffect::processCalls() const
{
    std::lock_guard<std::mutex> lock(mutex);
    return recordedProcessCalls;
}

void FakeVstEffect::clearCalls()
{
    std::lock_guard<std::mutex> lock(mutex);
    // Clears the logs only; handlers, settings and parameter values stay.
    recordedCalls.clear();
    recordedParameterSets.clear();
    recordedProcessCalls.clear();
}

VstIntPtr FakeVstEffect::callHost(VstInt32 opcode, VstInt32 index, VstIntPtr value, void* ptr, float opt)
{
    // Runs without the mutex, because a host may call the effect again from inside its callback.
    // Answers 0 until a callback has been set.
    return host != nullptr ? host(&record, opcode, index, value, ptr, opt) : 0;
}

// ---------------------------------------------------------------------------
// The interface entry points

VstIntPtr FakeVstEffect::dispatcherProc(AEffect* effect, VstInt32 opcode, VstInt32 index, VstIntPtr value, void* ptr,
                                        float opt)
{
    return static_cast<FakeVstEffect*>(effect->object)->dispatch(opcode, index, value, ptr, opt);
}

VstIntPtr FakeVstEffect::dispatch(VstInt32 opcode, VstInt32 index, VstIntPtr value, void* ptr, float opt)
{
    Call call;
    call.opcode = opcode;
    call.index = index;
    call.value = value;
    call.ptr = ptr;
    call.opt = opt;
    call.thread = std::this_thread::get_id();

    // Only for these opcodes is ptr known here to be text from the host; for others it may be an
    // output buffer not yet filled. Copied because it need not outlive the call.
    if ((opcode == effCanDo || opcode == effSetProgramName) && ptr != nullptr)
        call.text = static_cast<const char*>(ptr);
    // The interface passes the input arrangement as an address in value and the output one in ptr.
    if (opcode == effSetSpeakerArrangement) {
        call.inputArrangement = summarise(reinterpret_cast<const VstSpeakerArrangement*>(value));
        call.outputArrangement = summarise(static_cast<const VstSpeakerArrangement*>(ptr));
    }
    // The byte count comes in value. A null pointer or a count of zero or less leaves data empty.
    if (opcode == effSetChunk && ptr != nullptr && value > 0) {
        const auto* bytes = static_cast<const unsigned char*>(ptr);
        call.data.assign(bytes, bytes + value);
    }

    std::shared_ptr<Handler> handler;
    {
        std::lock_guard<std::mutex> lock(mutex);
        // Logged before any answer is worked out, so the call is on record even while a handler
        // blocks or after it throws.
        recordedCalls.push_back(call);
        if (auto found = handlers.find(opcode); found != handlers.end())
            handler = found->second;
    }

    // Replaces the built-in behaviour entirely: a scripted effSetProgram, for example, does not
    // change the current program unless the handler does so.
    if (handler != nullptr)
        return (*handler)(call);

    return builtInAnswer(call);
}

VstIntPtr FakeVstEffect::builtInAnswer(const Call& call)
{
    // Held for the whole switch, so the cases use the fields and at() directly; calling
    // parameterValue or another locking method here would deadlock.
    std::lock_guard<std::mutex> lock(mutex);

    switch (call.opcode) {
    case effIdentify: return kVstIdentifyAnswer;
    case effGetVstVersion: return kVstVersion;
    case effGetVendorVersion: return vendorVersion;
    case effGetPlugCategory: return plugCategory;
    case effGetTailSize: return tailSize;

    case effGetEffectName:
    case effGetVendorString:
    case effGetProductString: {
        const auto& text = call.opcode == effGetEffectName    ? effectName
                           : call.opcode == effGetVendorString ? vendorString
                                                                : productString;
        // An unset name answers 0 and leaves the host's buffer untouched.
        if (text.empty())
            return 0;
        copyText(call.ptr, text, kVstNameTextCapacity);
        return 1;
    }

    case effGetParamName:
    case effGetParamLabel: {
        const auto* text = at(call.opcode == effGetParamName ? parameterNames : parameterLabels, call.index);
        // An unknown index still writes an empty text, so the host does not read stale bytes from
        // its buffer.
        copyText(call.ptr, text != nullptr ? *text : std::string(), kVstParameterTextCapacity);
        return 0;
    }

    case effCanBeAutomated: {
        // Checked by hand because the flags are a vector<bool>, which at() cannot serve.
        const bool automatable = call.index >= 0 && static_cast<std::size_t>(call.index) < parameterAutomatable.size()
                                 && parameterAutomatable[static_cast<std::size_t>(call.index)];
        return automatable ? 1 : 0;
    }

    case effGetProgram: return currentProgram;
    // Accepts any number without a range check; the program name cases deal with one that has no
    // entry.
    case effSetProgram: currentProgram = static_cast<VstInt32>(call.value); return 0;

    case effGetProgramName: {
        const auto* name = at(programNames, currentProgram);
        copyText(call.ptr, name != nullptr ? *name : std::string(), kVstProgramNameLength);
        return 0;
    }

    case effGetProgramNameIndexed: {
        const auto* name = at(programNames, call.index);
        // Unlike effGetProgramName, an unknown index writes nothing and is reported by the 0.
        if (name == nullptr)
            return 0;
        copyText(call.ptr, *name, kVstProgramNameLength);
        return 1;
    }

    case effSetProgramName:
        // A null name pointer left text empty, so the program's name becomes empty.
        if (at(programNames, currentProgram) != nullptr)
            programNames[static_cast<std::size_t>(currentProgram)] = call.text;
        return 0;

    case effCanDo: {
        const auto found = canDoAnswers.find(call.text);
        // By VST convention 0 means "don't know", the answer for a capability no test has set; a
        // plain "no" is -1.
        return found != canDoAnswers.end() ? found->second : 0;
    }

    case effGetInputProperties:
    case effGetOutputProperties: {
        const auto& pins = call.opcode == effGetInputProperties ? inputPins : outputPins;
        const auto found = pins.find(call.index);
        // A pin not set through setPin is reported as absent, even if the channel counts include
        // it.
        if (found == pins.end() || call.ptr == nullptr)
            return 0;

        auto* properties = static_cast<VstPinProperties*>(call.ptr);
        *properties = {};
        copyText(properties->label, found->second.label, sizeof(properties->label));
        properties->flags = found->second.flags;
        properties->arrangementType = found->second.arrangementType;
        return 1;
    }

    case effGetSpeakerArrangement:
        // The host passes the addresses of two pointers, input in value and output in ptr. Both
        // are filled or neither is.
        if (inputArrangement == nullptr || outputArrangement == nullptr || call.ptr == nullptr || call.value == 0)
            return 0;
        *reinterpret_cast<VstSpeakerArrangement**>(call.value) = inputArrangement.get();
        *static_cast<VstSpeakerArrangement**>(call.ptr) = outputArrangement.get();
        return 1;

    case effGetChunk:
        if (chunk.empty() || call.ptr == nullptr)
            return 0;
        *static_cast<void**>(call.ptr) = chunk.data();
        // The host gets a pointer into the stored chunk, with no copy made, so it must copy the
        // bytes before the chunk is next replaced. The index is ignored: bank and program requests
        // get the same bytes.
        return static_cast<VstIntPtr>(chunk.size());

    // A call that brought no bytes empties the chunk and still answers 1.
    case effSetChunk: chunk = call.data; return 1;

    case effEditGetRect:
        if (! editorRect || call.ptr == nullptr)
            return 0;
        *static_cast<ERect**>(call.ptr) = &*editorRect;
        // Points at the stored rectangle, so a later setEditorRect changes what the host sees
        // through it.
        return 1;

    default: return 0;
    }
}

// Takes and releases the mutex itself; the process entry points call it before they lock to fetch
// their handler.
void FakeVstEffect::recordProcess(ProcessKind kind, VstInt32 sampleFrames)
{
    std::lock_guard<std::mutex> lock(mutex);
    recordedProcessCalls.push_back(ProcessCall{kind, sampleFrames, std::this_thread::get_id()});
}

void FakeVstEffect::processProc(AEffect* effect, float** inputs, float** outputs, VstInt32 sampleFrames)
{
    auto* self = static_cast<FakeVstEffect*>(effect->object);
    // The fake mixes nothing on its own: adding to the outputs is up to the handler, and without
    // one they stay as the host passed them.
    self->recordProcess(ProcessKind::Accumulating, sampleFrames);
    std::shared_ptr<FloatProcessHandler> handler;
    {
        std::lock_guard<std::mutex> lock(self->mutex);
        handler = self->floatProcess;
    }
    if (handler != nullptr)
        (*handler)(inputs, outputs, sampleFrames);
}

void FakeVstEffect::processReplacingProc(AEffect* effect, float** inputs, float** outputs, VstInt32 sampleFrames)
{
    auto* self = static_cast<FakeVstEffect*>(effect->object);
    self->recordProcess(ProcessKind::Replacing, sampleFrames);
    std::shared_ptr<FloatProcessHandler> handler;
    {
        std::lock_guard<std::mutex> lock(self->mutex);
        handler = self->floatProcess;
    }
    // With no handler the outputs are not cleared, so a host sees whatever its buffers held
    // before.
    if (handler != nullptr)
        (*handler)(inputs, outputs, sampleFrames);
}

void FakeVstEffect::processDoubleProc(AEffect* effect, double** inputs, double** outputs, VstInt32 sampleFrames)
{
    auto* self = static_cast<FakeVstEffect*>(effect->object);
    self->recordProcess(ProcessKind::DoubleReplacing, sampleFrames);
    std::shared_ptr<DoubleProcessHandler> handler;
    {
        std::lock_guard<std::mutex> lock(self->mutex);
        handler = self->doubleProcess;
    }
    if (handler != nullptr)
        (*handler)(inputs, outputs, sampleFrames);
}

void FakeVstEffect::setParameterProc(AEffect* effect, VstInt32 index, float value)
{
    auto* self = static_cast<FakeVstEffect*>(effect->object);
    std::lock_guard<std::mutex> lock(self->mutex);
    // Logged even when the index is out of range. The value is stored as given, without clamping,
    // under the same lock, so log and value agree.
    self->recordedParameterSets.push_back(ParameterSet{index, value, std::this_thread::get_id()});
    if (at(self->parameterValues, index) != nullptr)
        self->parameterValues[static_cast<std::size_t>(index)] = value;
}

float FakeVstEffect::getParameterProc(AEffect* effect, VstInt32 index)
{
    return static_cast<FakeVstEffect*>(effect->object)->parameterValue(index);
}

// ---------------------------------------------------------------------------
// Entry point

AEffect* FakeVstEffect::entryPoint(audioMasterCallback callback)
{
    ScopedEntryPoint::Provider provider;
    {
        std::lock_guard<std::mutex> lock(providerMutex);
        // Copied so that the provider runs unlocked and may itself install another one or take its
        // time.
        provider = installedProvider;
    }

    if (! provider)
        return nullptr;

    auto* fake = provider(callback);
    // A provider may return null to act out a plug-in that fails to load.
    if (fake == nullptr)
        return nullptr;

    // Happens after the provider returns, so a provider that needs the host earlier must use its
    // argument; callHost does not have this callback yet.
    fake->setHostCallback(callback);
    return fake->effect();
}

// Captures by reference: the fake must outlive the scope. Each entryPoint call hands out this same
// fake.
FakeVstEffect::ScopedEntryPoint::ScopedEntryPoint(FakeVstEffect& fake)
    : ScopedEntryPoint(Provider([&fake](audioMasterCallback) { return &fake; }))
{
}

FakeVstEffect::ScopedEntryPoint::ScopedEntryPoint(Provider provider)
{
    std::lock_guard<std::mutex> lock(providerMutex);
    // Replaces whatever was installed, without keeping it.
    installedProvider = std::move(provider);
}

FakeVstEffect::ScopedEntryPoint::~ScopedEntryPoint()
{
    std::lock_guard<std::mutex> lock(providerMutex);
    // Clears the provider and does not bring back an earlier one, so use one scope at a time:
    // after an inner scope ends, entryPoint returns null even while an outer one lives.
    installedProvider = nullptr;
}

} // namespace Felu::Test
