#pragma once
// Extended VST 2 effect: events, pins, names, capabilities, key and wheel input and
// the extended host calls. The dispatcher runs on the host's UI thread, except
// effProcessEvents, which comes on the audio thread before each processed block.

#include "framework/plugin/AudioEffect.h"

class AudioEffectX : public AudioEffect {
public:
    AudioEffectX(audioMasterCallback audioMaster, VstInt32 numPrograms, VstInt32 numParams);

    VstIntPtr dispatcher(VstInt32 opcode, VstInt32 index, VstIntPtr value, void* ptr, float opt) override;

    // Asks for MIDI again when the effect is a synth or can receive MIDI events.
    void resume() override;

    // Events for the next processed block; the list stays valid until that block ends.
    virtual VstInt32 processEvents(VstEvents* events) { return 0; }

    // Parameters and programs.
    virtual bool canParameterBeAutomated(VstInt32 index) { return false; }
    virtual bool string2parameter(VstInt32 index, char* text) { return false; }
    virtual bool getParameterProperties(VstInt32 index, VstParameterProperties* properties) { return false; }
    virtual bool getProgramNameIndexed(VstInt32 category, VstInt32 index, char* text) { return false; }
    // Tell the host that the user starts or ends changing a parameter; the host's answer.
    virtual bool beginEdit(VstInt32 index);
    virtual bool endEdit(VstInt32 index);

    // Pins and speakers.
    virtual bool getInputProperties(VstInt32 index, VstPinProperties* properties) { return false; }
    virtual bool getOutputProperties(VstInt32 index, VstPinProperties* properties) { return false; }
    virtual bool setSpeakerArrangement(VstSpeakerArrangement* input, VstSpeakerArrangement* output)
    {
        return false;
    }
    // Points both at the effect's arrangements; false when it has none.
    virtual bool getSpeakerArrangement(VstSpeakerArrangement** input, VstSpeakerArrangement** output);

    // Identity. Name buffers hold kVstNameTextCapacity bytes.
    virtual VstPlugCategory getPlugCategory() { return kPlugCategUnknown; }
    virtual bool getEffectName(char* name) { return false; }
    virtual bool getVendorString(char* text) { return false; }
    virtual bool getProductString(char* text) { return false; }
    virtual VstInt32 getVendorVersion() { return 0; }
    virtual VstInt32 getVstVersion() { return kVstVersion; }
    // 1 when the effect can do the named thing, -1 when it cannot, 0 when it does not know.
    virtual VstInt32 canDo(const char* text) { return 0; }
    // The mouse-wheel message goes to the editor's onWheel, the content scale to its
    // setContentScale; anything else answers 0.
    virtual VstIntPtr vendorSpecific(VstInt32 index, VstIntPtr value, void* ptr, float opt);

    // Processing set-up.
    virtual bool setBypass(bool onOff) { return false; }
    virtual VstInt32 getGetTailSize() { return 0; }
    virtual VstInt32 startProcess() { return 0; }
    virtual VstInt32 stopProcess() { return 0; }
    virtual bool setProcessPrecision(VstInt32 precision) { return false; }
    virtual VstInt32 getNumMidiInputChannels() { return 0; }
    virtual VstInt32 getNumMidiOutputChannels() { return 0; }

    // Record set-up.
    void isSynth(bool state = true) { setFlag(effFlagsIsSynth, state); }
    void noTail(bool state = true) { setFlag(effFlagsNoSoundInStop, state); }

    // Host calls; each answers 0 (or null) without a host callback.
    bool wantEvents(VstInt32 filter = 1);
    VstTimeInfo* getTimeInfo(VstInt32 filter);
    bool sendVstEventsToHost(VstEvents* events);
    bool ioChanged();
    bool sizeWindow(VstInt32 width, VstInt32 height);
    bool needIdle();
    bool updateDisplay();
    // The host's sample rate or block size, stored when the host gives one.
    float updateSampleRate();
    VstInt32 updateBlockSize();
    VstInt32 getCurrentProcessLevel();
    VstInt32 getAutomationState();
    bool isInputConnected(VstInt32 input);
    bool isOutputConnected(VstInt32 output);
    // The buffer holds kVstNameTextCapacity bytes.
    bool getHostVendorString(char* text);
    bool getHostProductString(char* text);
    VstInt32 getHostVendorVersion();
    VstInt32 canHostDo(const char* text);
    void* getDirectory();
    VstIntPtr hostVendorSpecific(VstInt32 index, VstIntPtr value, void* ptr, float opt);
};
