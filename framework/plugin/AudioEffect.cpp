/*
 * Connects the C record the host holds to a C++ effect object. The constructor fills the record
 * with free entry functions and the object's own address; an entry recovers the object from the
 * record and forwards to a virtual method, so a subclass changes behaviour by overriding and never
 * touches the function pointers. The dispatcher unpacks the basic opcodes into typed calls, while
 * callHost carries requests the other way with the same record as the sender's identity.
 */
#include "framework/plugin/AudioEffect.h"

#include <cstring>
#include <memory>

namespace {

// The cast back from void* is exact only because the constructor stores its this pointer as an
// AudioEffect*. Storing a derived pointer in AEffect::object could give a wrong address here.
AudioEffect* effectOf(AEffect* e)
{
    return e != nullptr ? static_cast<AudioEffect*>(e->object) : nullptr;
}

VstIntPtr dispatchEntry(AEffect* e, VstInt32 opcode, VstInt32 index, VstIntPtr value, void* ptr, float opt)
{
    AudioEffect* self = effectOf(e);
    if (self == nullptr)
        return 0;
    // Destruction belongs here and not in the virtual dispatcher, which is still running on the
    // object. The effect must have been created with new, since the unique_ptr deletes it.
    if (opcode == effClose) {
        // The host gives up the effect: close it, then destroy it even if closing throws.
        std::unique_ptr<AudioEffect> owned(self);
        owned->dispatcher(opcode, index, value, ptr, opt);
        return 1;
    }
    return self->dispatcher(opcode, index, value, ptr, opt);
}

// Accumulating processing is not offered; hosts use processReplacing.
void accumulatingProcessEntry(AEffect*, float**, float**, VstInt32) {}

void processReplacingEntry(AEffect* e, float** inputs, float** outputs, VstInt32 sampleFrames)
{
    if (AudioEffect* self = effectOf(e))
        self->processReplacing(inputs, outputs, sampleFrames);
}

void processDoubleReplacingEntry(AEffect* e, double** inputs, double** outputs, VstInt32 sampleFrames)
{
    if (AudioEffect* self = effectOf(e))
        self->processDoubleReplacing(inputs, outputs, sampleFrames);
}

void setParameterEntry(AEffect* e, VstInt32 index, float value)
{
    if (AudioEffect* self = effectOf(e))
        self->setParameter(index, value);
}

float getParameterEntry(AEffect* e, VstInt32 index)
{
    AudioEffect* self = effectOf(e);
    return self != nullptr ? self->getParameter(index) : 0.0f;
}

} // namespace

bool AEffEditor::getRect(ERect** rect)
{
    // Clearing the pointer keeps a caller that ignores the false answer from reading a stale
    // rectangle.
    if (rect != nullptr)
        *rect = nullptr;
    return false;
}

bool AEffEditor::open(void* parentWindow)
{
    // The parent is recorded although the answer is false, so isOpen() reports true from here
    // until close().
    systemWindow = parentWindow;
    return false;
}

AudioEffect::AudioEffect(audioMasterCallback audioMaster, VstInt32 numPrograms, VstInt32 numParams)
    : audioMaster(audioMaster), numPrograms(numPrograms), numParams(numParams)
{
    // Zeroing must come before the assignments; uniqueID and initialDelay, which get no value
    // below, start at 0 through it.
    std::memset(&cEffect, 0, sizeof(cEffect));
    cEffect.magic = kEffectMagic;
    cEffect.dispatcher = dispatchEntry;
    cEffect.process = accumulatingProcessEntry;
    cEffect.setParameter = setParameterEntry;
    cEffect.getParameter = getParameterEntry;
    cEffect.processReplacing = processReplacingEntry;
    cEffect.processDoubleReplacing = processDoubleReplacingEntry;
    // The program count is held twice: the record's copy is for the host, the member bounds
    // effSetProgram. A change to one needs the same change to the other.
    cEffect.numPrograms = numPrograms;
    cEffect.numParams = numParams;
    cEffect.numInputs = kDefaultNumInputs;
    cEffect.numOutputs = kDefaultNumOutputs;
    cEffect.flags = effFlagsCanReplacing;
    cEffect.object = this;
}

AudioEffect::~AudioEffect()
{
    // The derived part of the effect is already destroyed at this point, so an editor's destructor
    // must not rely on it through getEffect().
    delete editor;
    editor = nullptr;
    // A host that still holds the record sees that it no longer describes an effect.
    cEffect.magic = 0;
    cEffect.object = nullptr;
}

VstIntPtr AudioEffect::dispatcher(VstInt32 opcode, VstInt32 index, VstIntPtr value, void* ptr, float opt)
{
    char* text = static_cast<char*>(ptr);
    switch (opcode) {
    case effOpen:
        open();
        return 0;
    case effClose:
        close();
        return 0;
    case effSetProgram:
        // The range is tested on the wide value before narrowing. With 8 programs, 7 is accepted
        // and 8 ignored; on a 64-bit build 4294967296 is ignored too, where casting first would
        // turn it into program 0.
        if (value >= 0 && value < numPrograms)
            setProgram(static_cast<VstInt32>(value));
        return 0;
    case effGetProgram:
        return getProgram();
    case effSetProgramName:
        if (text != nullptr)
            setProgramName(text);
        return 0;
    case effGetProgramName:
        if (text != nullptr)
            getProgramName(text);
        return 0;
    case effGetParamLabel:
        if (text != nullptr)
            getParameterLabel(index, text);
        return 0;
    case effGetParamDisplay:
        if (text != nullptr)
            getParameterDisplay(index, text);
        return 0;
    case effGetParamName:
        if (text != nullptr)
            getParameterName(index, text);
        return 0;
    case effSetSampleRate:
        setSampleRate(opt);
        return 0;
    case effSetBlockSize:
        setBlockSize(static_cast<VstInt32>(value));
        return 0;
    case effMainsChanged:
        if (value == 0)
            suspend();
        else
            resume();
        return 0;
    case effEditGetRect:
        return editor != nullptr && ptr != nullptr && editor->getRect(static_cast<ERect**>(ptr)) ? 1 : 0;
    case effEditOpen:
        return editor != nullptr && editor->open(ptr) ? 1 : 0;
    case effEditClose:
        if (editor != nullptr)
            editor->close();
        return 0;
    case effEditIdle:
        if (editor != nullptr)
            editor->idle();
        return 0;
    case effIdentify:
        return kVstIdentifyAnswer;
    case effGetChunk:
        // The byte count is the return value and the block's address goes out through ptr; a
        // nonzero index asks for a preset.
        return ptr != nullptr ? getChunk(static_cast<void**>(ptr), index != 0) : 0;
    case effSetChunk:
        return setChunk(ptr, static_cast<VstInt32>(value), index != 0);
    default:
        return 0;
    }
}

void AudioEffect::setParameterAutomated(VstInt32 index, float value)
{
    // The value is stored before the host is told, so a host that reads the parameter back during
    // the call gets the new one.
    setParameter(index, value);
    callHost(audioMasterAutomate, index, 0, nullptr, value);
}

void AudioEffect::setEditor(AEffEditor* newEditor)
{
    // Installing the same editor again must not delete it. Passing null removes the editor and
    // clears the flag.
    if (newEditor != editor)
        delete editor;
    editor = newEditor;
    setFlag(effFlagsHasEditor, editor != nullptr);
}

VstInt32 AudioEffect::getMasterVersion()
{
    return static_cast<VstInt32>(callHost(audioMasterVersion));
}

VstInt32 AudioEffect::getCurrentUniqueId()
{
    return static_cast<VstInt32>(callHost(audioMasterCurrentId));
}

void AudioEffect::masterIdle()
{
    callHost(audioMasterIdle);
}

VstIntPtr AudioEffect::callHost(VstInt32 opcode, VstInt32 index, VstIntPtr value, void* ptr, float opt)
{
    // A 0 can mean either no callback or a host that answered 0; callers that must tell them apart
    // test audioMaster themselves.
    return audioMaster != nullptr ? audioMaster(&cEffect, opcode, index, value, ptr, opt) : 0;
}

void AudioEffect::setFlag(VstInt32 flag, bool state)
{
    if (state)
        cEffect.flags |= flag;
    else
        cEffect.flags &= ~flag;
}
