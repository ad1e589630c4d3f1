#pragma once
// Plug-in side of the VST 2 interface: an effect object that owns its AEffect record
// and turns the host's dispatcher, processing and parameter calls into virtual
// operations. The dispatcher runs on the host's UI thread, processing on its audio thread.

#include "framework/platform/Vst2Interface.h"

class AudioEffect;

// Editor of an effect. Owned by its effect once installed with AudioEffect::setEditor;
// every operation runs on the UI thread. The base opens nothing and answers 0.
class AEffEditor {
public:
    explicit AEffEditor(AudioEffect* effect = nullptr) : effect(effect) {}
    virtual ~AEffEditor() = default;

    AEffEditor(const AEffEditor&) = delete;
    AEffEditor& operator=(const AEffEditor&) = delete;

    // Points *rect at the editor's rectangle; false when it has none.
    virtual bool getRect(ERect** rect);
    // Records the parent window; true when an editor view was opened in it.
    virtual bool open(void* parentWindow);
    virtual void close() { systemWindow = nullptr; }
    virtual bool isOpen() { return systemWindow != nullptr; }
    virtual void idle() {}
    virtual bool onKeyDown(VstKeyCode& keyCode) { return false; }
    virtual bool onKeyUp(VstKeyCode& keyCode) { return false; }
    virtual bool onWheel(float distance) { return false; }
    // The host's content scale (1 = the editor rectangle's own size); true when applied.
    virtual bool setContentScale(float scale) { return false; }
    // Whether the editor takes the keyboard now; effKeysRequired answers 1 (keys go to
    // the host) when it does not.
    virtual bool wantsKeyboard() { return true; }
    virtual bool setKnobMode(VstInt32 mode) { return false; }

    AudioEffect* getEffect() const { return effect; }

protected:
    AudioEffect* effect;
    void* systemWindow = nullptr;
};

// Base effect: basic opcodes (programs, parameter texts, rate, block size, mains,
// editor, chunks), parameter entries and the first host calls.
class AudioEffect {
public:
    static constexpr float kDefaultSampleRate = 44100.0f;
    static constexpr VstInt32 kDefaultBlockSize = 1024;
    static constexpr VstInt32 kDefaultNumInputs = 0;
    static constexpr VstInt32 kDefaultNumOutputs = 2;

    AudioEffect(audioMasterCallback audioMaster, VstInt32 numPrograms, VstInt32 numParams);
    // Deletes the installed editor.
    virtual ~AudioEffect();

    AudioEffect(const AudioEffect&) = delete;
    AudioEffect& operator=(const AudioEffect&) = delete;

    // The record the host drives; AEffect::object points back to this object.
    AEffect* getAeffect() { return &cEffect; }

    // Handles one host opcode. effClose sent through the AEffect entry also destroys
    // the object afterwards and answers 1. Unknown opcodes answer 0.
    virtual VstIntPtr dispatcher(VstInt32 opcode, VstInt32 index, VstIntPtr value, void* ptr, float opt);

    virtual void open() {}
    virtual void close() {}
    virtual void suspend() {}
    virtual void resume() {}

    virtual void setSampleRate(float newSampleRate) { sampleRate = newSampleRate; }
    virtual void setBlockSize(VstInt32 newBlockSize) { blockSize = newBlockSize; }
    float getSampleRate() const { return sampleRate; }
    VstInt32 getBlockSize() const { return blockSize; }

    // Programs.
    virtual void setProgram(VstInt32 program) { curProgram = program; }
    virtual VstInt32 getProgram() { return curProgram; }
    virtual void setProgramName(const char* name) {}
    virtual void getProgramName(char* name) { name[0] = 0; }

    // Parameters. Text buffers hold kVstParameterTextCapacity bytes.
    virtual void setParameter(VstInt32 index, float value) {}
    virtual float getParameter(VstInt32 index) { return 0.0f; }
    // Sets the parameter, then tells the host (audioMasterAutomate).
    virtual void setParameterAutomated(VstInt32 index, float value);
    virtual void getParameterLabel(VstInt32 index, char* label) { label[0] = 0; }
    virtual void getParameterDisplay(VstInt32 index, char* text) { text[0] = 0; }
    virtual void getParameterName(VstInt32 index, char* text) { text[0] = 0; }

    // State as one block of bytes; *data stays valid until the next getChunk.
    virtual VstInt32 getChunk(void** data, bool isPreset) { return 0; }
    virtual VstInt32 setChunk(void* data, VstInt32 byteSize, bool isPreset) { return 0; }

    // Processing, on the audio thread.
    virtual void processReplacing(float** inputs, float** outputs, VstInt32 sampleFrames) = 0;
    virtual void processDoubleReplacing(double** inputs, double** outputs, VstInt32 sampleFrames) {}

    // Installs the editor and takes ownership of it (a different previous editor is
    // deleted); sets or clears effFlagsHasEditor.
    virtual void setEditor(AEffEditor* newEditor);
    AEffEditor* getEditor() const { return editor; }

    // Record set-up.
    void setUniqueID(VstInt32 id) { cEffect.uniqueID = id; }
    void setNumInputs(VstInt32 inputs) { cEffect.numInputs = inputs; }
    void setNumOutputs(VstInt32 outputs) { cEffect.numOutputs = outputs; }
    // The record's delay: the host reads it on whichever thread it likes, so it is stored
    // and read as one atomic word.
    void setInitialDelay(VstInt32 delay) { __atomic_store_n(&cEffect.initialDelay, delay, __ATOMIC_RELAXED); }
    VstInt32 getInitialDelay() const { return __atomic_load_n(&cEffect.initialDelay, __ATOMIC_RELAXED); }
    void canProcessReplacing(bool state = true) { setFlag(effFlagsCanReplacing, state); }
    void canDoubleReplacing(bool state = true) { setFlag(effFlagsCanDoubleReplacing, state); }
    void programsAreChunks(bool state = true) { setFlag(effFlagsProgramChunks, state); }

    // Host calls; each answers 0 without a host callback.
    VstInt32 getMasterVersion();
    VstInt32 getCurrentUniqueId();
    void masterIdle();

protected:
    // Sends one opcode to the host; 0 without a host callback.
    VstIntPtr callHost(VstInt32 opcode, VstInt32 index = 0, VstIntPtr value = 0, void* ptr = nullptr,
                       float opt = 0.0f);
    void setFlag(VstInt32 flag, bool state);

    audioMasterCallback audioMaster;
    AEffEditor* editor = nullptr;
    float sampleRate = kDefaultSampleRate;
    VstInt32 blockSize = kDefaultBlockSize;
    VstInt32 numPrograms;
    VstInt32 numParams;
    VstInt32 curProgram = 0;
    AEffect cEffect;
};
