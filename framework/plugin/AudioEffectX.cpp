/*
 * Adds the extended opcodes and host calls on top of the base effect. The dispatcher decodes an
 * opcode's index, value, ptr and opt into a typed virtual call, turns most bool answers into 1 or
 * 0, and hands what it does not know to the base dispatcher. In the other direction, the host
 * calls pack their arguments into the same four slots and go through callHost, so they work
 * without a host callback. Key, wheel and content scale messages are passed on to the installed
 * editor.
 */
#include "framework/plugin/AudioEffectX.h"

namespace {

// Any nonzero answer counts as yes, a negative one included.
bool answered(VstIntPtr answer)
{
    return answer != 0;
}

} // namespace

AudioEffectX::AudioEffectX(audioMasterCallback audioMaster, VstInt32 numPrograms, VstInt32 numParams)
    : AudioEffect(audioMaster, numPrograms, numParams)
{
}

VstIntPtr AudioEffectX::dispatcher(VstInt32 opcode, VstInt32 index, VstIntPtr value, void* ptr, float opt)
{
    char* text = static_cast<char*>(ptr);
    switch (opcode) {
    case effProcessEvents:
        return ptr != nullptr ? processEvents(static_cast<VstEvents*>(ptr)) : 0;
    case effCanBeAutomated:
        return canParameterBeAutomated(index) ? 1 : 0;
    case effString2Parameter:
        // The text is passed on even when it is null, so an override has to cope with a null
        // pointer.
        return string2parameter(index, text) ? 1 : 0;
    case effGetProgramNameIndexed:
        // The category travels in value and the program number in index, the reverse of the usual
        // reading order.
        return text != nullptr && getProgramNameIndexed(static_cast<VstInt32>(value), index, text) ? 1 : 0;
    case effGetInputProperties:
        return ptr != nullptr && getInputProperties(index, static_cast<VstPinProperties*>(ptr)) ? 1 : 0;
    case effGetOutputProperties:
        return ptr != nullptr && getOutputProperties(index, static_cast<VstPinProperties*>(ptr)) ? 1 : 0;
    case effGetPlugCategory:
        return getPlugCategory();
    case effSetSpeakerArrangement:
        // Only one slot is a pointer, so the input arrangement arrives as an integer in value and
        // the output one in ptr. Either may be null when it reaches the override.
        return setSpeakerArrangement(reinterpret_cast<VstSpeakerArrangement*>(value),
                                     static_cast<VstSpeakerArrangement*>(ptr))
            ? 1
            : 0;
    case effSetBypass:
        return setBypass(value != 0) ? 1 : 0;
    case effGetEffectName:
        return text != nullptr && getEffectName(text) ? 1 : 0;
    case effGetVendorString:
        return text != nullptr && getVendorString(text) ? 1 : 0;
    case effGetProductString:
        return text != nullptr && getProductString(text) ? 1 : 0;
    case effGetVendorVersion:
        return getVendorVersion();
    case effVendorSpecific:
        return vendorSpecific(index, value, ptr, opt);
    case effCanDo:
        // The answer is not folded to 1 or 0, because -1 has its own meaning and must reach the
        // host.
        return text != nullptr ? canDo(text) : 0;
    case effGetTailSize:
        return getGetTailSize();
    case effGetParameterProperties:
        return ptr != nullptr && getParameterProperties(index, static_cast<VstParameterProperties*>(ptr)) ? 1 : 0;
    case effGetVstVersion:
        return getVstVersion();
    case effEditKeyDown:
    case effEditKeyUp: {
        if (editor == nullptr)
            return 0;
        VstKeyCode key {};
        key.character = index;
        key.virt = static_cast<unsigned char>(value);
        // The modifier bits arrive as a float. Going through VstInt32 first keeps a value above
        // 255 from being converted straight to unsigned char, which is undefined. An opt of 5.0
        // becomes 5, which is MODIFIER_SHIFT plus MODIFIER_COMMAND.
        key.modifier = static_cast<unsigned char>(static_cast<VstInt32>(opt));
        const bool taken = opcode == effEditKeyDown ? editor->onKeyDown(key) : editor->onKeyUp(key);
        return taken ? 1 : 0;
    }
    case effKeysRequired:
        return editor != nullptr && ! editor->wantsKeyboard() ? 1 : 0;
    case effSetEditKnobMode:
        return editor != nullptr && editor->setKnobMode(static_cast<VstInt32>(value)) ? 1 : 0;
    case effGetSpeakerArrangement:
        return getSpeakerArrangement(reinterpret_cast<VstSpeakerArrangement**>(value),
                                     static_cast<VstSpeakerArrangement**>(ptr))
            ? 1
            : 0;
    case effStartProcess:
        return startProcess();
    case effStopProcess:
        return stopProcess();
    case effSetProcessPrecision:
        return setProcessPrecision(static_cast<VstInt32>(value)) ? 1 : 0;
    case effGetNumMidiInputChannels:
        return getNumMidiInputChannels();
    case effGetNumMidiOutputChannels:
        return getNumMidiOutputChannels();
    default:
        // Opcodes not listed above must reach the base, or programs, parameter texts, chunks and
        // editor opening would stop working.
        return AudioEffect::dispatcher(opcode, index, value, ptr, opt);
    }
}

void AudioEffectX::resume()
{
    // The comparison is with 1 and not just nonzero, since canDo answers -1 for a thing the effect
    // cannot do. A subclass that overrides resume() must call this one to keep the MIDI request.
    if ((cEffect.flags & effFlagsIsSynth) != 0 || canDo("receiveVstMidiEvent") == 1)
        wantEvents();
}

bool AudioEffectX::beginEdit(VstInt32 index)
{
    return answered(callHost(audioMasterBeginEdit, index));
}

bool AudioEffectX::endEdit(VstInt32 index)
{
    return answered(callHost(audioMasterEndEdit, index));
}

bool AudioEffectX::getSpeakerArrangement(VstSpeakerArrangement** input, VstSpeakerArrangement** output)
{
    if (input != nullptr)
        *input = nullptr;
    if (output != nullptr)
        *output = nullptr;
    return false;
}

VstIntPtr AudioEffectX::vendorSpecific(VstInt32 index, VstIntPtr value, void* ptr, float opt)
{
    // Both index and value must match before opt is taken as the wheel distance. Without an editor
    // the message falls through to 0.
    if (index == kVstWheelVendorIndex && value == kVstWheelVendorValue && editor != nullptr)
        return editor->onWheel(opt) ? 1 : 0;
    if (index == kVstContentScaleVendorIndex && value == kVstContentScaleVendorValue && editor != nullptr)
        return editor->setContentScale(opt) ? 1 : 0;
    return 0;
}

bool AudioEffectX::wantEvents(VstInt32 filter)
{
    return answered(callHost(audioMasterWantMidi, 0, filter));
}

VstTimeInfo* AudioEffectX::getTimeInfo(VstInt32 filter)
{
    // The host returns the address as an integer, so an answer of 0 becomes a null pointer that
    // callers must check. The filter is only a request; info->flags tells which fields are valid.
    return reinterpret_cast<VstTimeInfo*>(callHost(audioMasterGetTime, 0, filter));
}

bool AudioEffectX::sendVstEventsToHost(VstEvents* events)
{
    return answered(callHost(audioMasterProcessEvents, 0, 0, events));
}

bool AudioEffectX::ioChanged()
{
    return answered(callHost(audioMasterIOChanged));
}

bool AudioEffectX::sizeWindow(VstInt32 width, VstInt32 height)
{
    // Width travels in index and height in value.
    return answered(callHost(audioMasterSizeWindow, width, height));
}

bool AudioEffectX::needIdle()
{
    return answered(callHost(audioMasterNeedIdle));
}

bool AudioEffectX::updateDisplay()
{
    return answered(callHost(audioMasterUpdateDisplay));
}

float AudioEffectX::updateSampleRate()
{
    // The rate comes back as an integer, so a fraction cannot be carried. An answer of 0 or less
    // keeps the stored rate, and the field is written directly, so an overridden setSampleRate
    // does not run.
    const VstIntPtr rate = callHost(audioMasterGetSampleRate);
    if (rate > 0)
        sampleRate = static_cast<float>(rate);
    return sampleRate;
}

VstInt32 AudioEffectX::updateBlockSize()
{
    // As with the rate, setBlockSize is not called, so buffers sized by an override of it are not
    // resized here.
    const VstIntPtr size = callHost(audioMasterGetBlockSize);
    if (size > 0)
        blockSize = static_cast<VstInt32>(size);
    return blockSize;
}

VstInt32 AudioEffectX::getCurrentProcessLevel()
{
    return static_cast<VstInt32>(callHost(audioMasterGetCurrentProcessLevel));
}

VstInt32 AudioEffectX::getAutomationState()
{
    return static_cast<VstInt32>(callHost(audioMasterGetAutomationState));
}

// The callback is tested first because callHost also answers 0 without one, which would read as
// connected.
bool AudioEffectX::isInputConnected(VstInt32 input)
{
    // The host answers 0 for a connected pin.
    return audioMaster != nullptr && callHost(audioMasterPinConnected, input, 0) == 0;
}

bool AudioEffectX::isOutputConnected(VstInt32 output)
{
    // The 1 in value selects the output pins; inputs use 0.
    return audioMaster != nullptr && callHost(audioMasterPinConnected, output, 1) == 0;
}

bool AudioEffectX::getHostVendorString(char* text)
{
    if (text == nullptr)
        return false;
    // The buffer is emptied first so that it holds a valid string even when the host writes
    // nothing.
    text[0] = 0;
    return answered(callHost(audioMasterGetVendorString, 0, 0, text));
}

bool AudioEffectX::getHostProductString(char* text)
{
    if (text == nullptr)
        return false;
    text[0] = 0;
    return answered(callHost(audioMasterGetProductString, 0, 0, text));
}

VstInt32 AudioEffectX::getHostVendorVersion()
{
    return static_cast<VstInt32>(callHost(audioMasterGetVendorVersion));
}

VstInt32 AudioEffectX::canHostDo(const char* text)
{
    // The const_cast is needed because the callback takes a plain void*. The host's number is
    // returned as it is, so a negative answer survives.
    return text != nullptr ? static_cast<VstInt32>(callHost(audioMasterCanDo, 0, 0, const_cast<char*>(text))) : 0;
}

void* AudioEffectX::getDirectory()
{
    return reinterpret_cast<void*>(callHost(audioMasterGetDirectory));
}

VstIntPtr AudioEffectX::hostVendorSpecific(VstInt32 index, VstIntPtr value, void* ptr, float opt)
{
    return callHost(audioMasterVendorSpecific, index, value, ptr, opt);
}
