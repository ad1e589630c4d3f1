#pragma once
// The patch host's top module: a tree of parts (modules created by type name), the
// assignments that drive their parameters and the patch-wide voice chain. The owner edits
// parts and assignments on its editing thread (recorded at construction); process,
// handleMidi and tempoChanged run on the audio thread and only take published part arrays;
// idle frees what the audio thread retired.

#include "dsp/base/vqDSP.h"
#include "dsp/blocks/notes/HeldNotes.h"
#include "dsp/blocks/notes/KeyRange.h"
#include "dsp/blocks/modulation/ModulatorParams.h"
#include "dsp/host/Z5Assignment.h"
#include "dsp/host/Z5MidiEvent.h"
#include "dsp/host/Z5PartSlot.h"
#include "dsp/host/Z5PatchControls.h"
#include "dsp/host/Z5PatchTypes.h"
#include "dsp/host/Z5SendAndOutput.h"
#include "dsp/host/Z5VoiceRegistry.h"

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <string>
#include <thread>
#include <vector>

namespace Ysk::Z5M {

class content;
class XmlNode;
class Z5StreamManager;
class Z5Voice;
class Z5VoiceManager;

namespace SourceKind {
constexpr int kController = 0;
constexpr int kSmartKnob = 1;
constexpr int kKeyswitch = 2;
constexpr int kDrumPad = 3;
constexpr int kAutomationLane = 4;
constexpr int kCount = 5;
} // namespace SourceKind

class Z5Patch : public vqDSP, public Z5VoiceRegistry {
public:
    static constexpr std::uint32_t kPatchDataId = fourCharCode("Z5pp");
    static constexpr std::uint32_t kControlsDataId = fourCharCode("Z5ps");
    static constexpr int kPartEntryBytes = 16;
    static constexpr int kExclusiveGroups = 8;
    static constexpr int kDefaultGroupLimit = 1;
    // Sources per kind: controllers, Smart Knobs, keyswitches, drum pads, automation lanes.
    static constexpr int kSourceCounts[SourceKind::kCount] = {132, 6, 32, 16, 12};
    static constexpr int kSourceTotal = 132 + 6 + 32 + 16 + 12;
    static constexpr int kLifetimeLogLevel = 1;
    // Observer events of the patch.
    static constexpr int kPartRenamedEvent = 131;
    static constexpr int kAssignmentEventBase = 133;
    static constexpr int kMidiChannels = 16;
    static constexpr int kDefaultMpeBendRange = 48;
    static constexpr std::uint8_t kDefaultBendRange = 2;
    // Sources with a name: controllers, Smart Knobs and keyswitches.
    static constexpr int kNamedSources = 132 + 6 + 32;
    // Note-on gains below this drop the note.
    static constexpr float kMinimumNoteGain = 0.001f;
    static constexpr int kTimbreController = 74;
    // Meters: two level readings, then the left, right and centre peaks.
    static constexpr int kMeters = 5;
    static constexpr int kLeftPeak = 2;
    static constexpr int kRightPeak = 3;
    static constexpr int kCentrePeak = 4;
    // The longest ramp, in seconds, unless the block is shorter.
    static constexpr float kRampsPerSecond = 32.0f;
    // Flag a part leaves set to have channel 2 added into channels 0 and 1.
    static constexpr std::uint64_t kFoldCentreFlag = 0x40;
    static constexpr std::uint64_t kBlockStartFlags = 7;
    // Data ids answered besides the four-character ones.
    static constexpr std::uint32_t kSampleOffsetTableId = 128;
    static constexpr std::uint32_t kMidiEventCountId = 130;
    static constexpr std::uint32_t kMonoLevelId = 131;
    // Meter level of a peak: 0 below the floor, else 1 + slope × ln(peak).
    static constexpr float kSilentPeak = 1e-6f;
    static constexpr float kLevelSlope = 0.14f;
    static float levelOfPeak(float peak);
    static constexpr std::uint32_t kHeldNotesId = 133;
    static constexpr std::uint32_t kVoiceCountsId = 134;
    static constexpr std::uint32_t kLastControllerId = 135;
    static constexpr std::uint32_t kSoloActiveId = 136;
    // The sample-offset table: version 1, the part count, then this many values per part.
    static constexpr std::uint32_t kSampleOffsetVersion = 1;
    static constexpr int kSampleOffsetValues = 15;
    // Observer events of a completed learn.
    static constexpr int kLearnCompletedEvent = 129;
    static constexpr std::size_t kSampleOffsetHeaderBytes = 8;
    static constexpr std::size_t kSampleOffsetRowBytes = kSampleOffsetValues * sizeof(float);

    // The patch's own parameters.
    static constexpr int kParameterCount = 129;
    static constexpr int kVisibleParameters = 73;
    enum ParameterIndex {
        kMute = 0,
        kSolo = 1,
        kLevelTrim = 2,
        kLevel = 3,
        kPan = 4,
        kOutputBus = 5,
        kFirstSendSetting = 4, // Pan to Send4Level go to the send-and-output stage at index − 3
        kSend1Level = 8,
        kLastSendSetting = 17,
        kSendSettingOffset = 3,
        kPartSends = 18,
        kPartOutputs = 19,
        kMidiChannelParameter = 20,
        kMidiBusParameter = 21,
        kOctave = 22,
        kTranspose = 23,
        kLiveTranspose = 24,
        kFineTune = 25,
        kBendRangeUp = 26,
        kBendRangeDown = 27,
        kKeyLow = 28,
        kKeyLowFade = 29,
        kKeyHigh = 30,
        kKeyHighFade = 31,
        kVelLow = 32,
        kVelLowFade = 33,
        kVelHigh = 34,
        kVelHighFade = 35,
        kMonoMode = 36,
        kGlideMode = 37,
        kGlideTime = 38,
        kMaxPoly = 39,
        kPriority = 40,
        kFirstSmartKnob = 41,
        kFirstLfo1 = 47,
        kLfo1Source = 57,
        kLfo1Destination = 58,
        kLfo1Depth = 59,
        kFirstLfo2 = 60,
        kLfo2Source = 70,
        kLfo2Destination = 71,
        kLfo2Depth = 72,
        kMasterVolume = 73,
        kMasterTranspose = 74,
        kMasterFineTune = 75,
        kAutomationChannel = 76,
        kSendAllCCs = 77,
        kKeyswitchStartNote = 78,
        kKeyswitchMidiEnable = 79,
        kCurrentKeyswitch = 80,
        kSoloSafe = 81,
        kAuxEffectPatch = 82,
        kAuxMasterSend = 83,
        kBypassAllFX = 84,
        kDisabled = 85,
        kSoloActive = 86,
        kFirstKnobDisplay = 87,
        kFirstGroupPolyphony = 93,
        kFirstTextParameter = 101,
        kLfo1Data = 102,
        kLfo2Data = 104,
        kLastTextParameter = 111,
        kFirstSampleOffset = 113,
        kLastAppliedParameter = 127,
    };
    // Smart Knob display modes.
    static constexpr int kKnobValue = 0;
    static constexpr int kKnobPercent = 1;
    static constexpr int kKnobBipolar = 2;
    static constexpr std::uint32_t kAuxMaster = 1;
    // Control requests of parts (data id 137).
    static constexpr std::uint32_t kStereoLevelsId = 132;
    static constexpr std::uint32_t kRequestId = 137;

    Z5Patch(vqDSP_Parent* parent, vqStreamInfo* info, content* cache, Z5VoiceManager* voiceManager,
            Z5StreamManager* streamManager);
    ~Z5Patch() override;

    // The patch when parent is one, else null.
    static Z5Patch* fromParent(vqDSP_Parent* parent);

    bool setData(std::uint32_t id, const void* data, std::int64_t size) override;
    void* getData(std::uint32_t id, std::int64_t* size) override;

    // Library-wide switch for sample-part offsets; a patch copies it when it is built.
    static void setSampleOffsetsEnabled(bool on);
    static bool areSampleOffsetsEnabled();
    // Turns sample-part offsets on for patches built afterwards and marks the send levels.
    static const vqParameterInfo* enableSampleOffsets();
    static bool sampleOffsetsEnabled() { return areSampleOffsetsEnabled(); }
    // The shared descriptor of index; null outside 0..128.
    static const vqParameterInfo* getDescriptor(int index);

    // Own parameters: 0..72 keep a base value that assignments add to (editing or audio thread,
    // one at a time, as every vqDSP parameter call).
    void setParameter(int index, float value) override;
    float getParameter(int index) override;
    // The patch's own copy of the descriptor; Smart Knob, LFO rate and depth types follow the
    // patch's settings.
    const vqParameterInfo* getParameterInfo(int index) override;
    void renotifyParameter(int index);
    void requestParameter(int index, float value);
    void setKeyswitchStartNote(int note);
    // The owner's keyswitch start notes for factory patches of kind 1 and 2 (the "FactoryPatch"
    // setting of a state); −1 leaves the start note as the state has it.
    static constexpr int kFactoryPatchKinds = 2;
    void setFactoryKeyswitchStartNote(int kind, int note)
    {
        if (kind >= 1 && kind <= kFactoryPatchKinds)
            factoryKeyswitchNotes[kind - 1] = note;
    }
    // Recomputes the pan offset and amplitude modes and hands the controls to every part.
    void updateLfoControls();
    void applySampleOffset(int k, float value);
    void buildSampleOffsetTable();
    Z5PatchControls& getControls() { return controls; }
    const ModulatorParams& getLfo(int which) const { return which == 0 ? lfo1 : lfo2; }
    // The parts' voices run their LFO 1 and 2 over these (audio thread).
    ModulatorParams& getLfo(int which) { return which == 0 ? lfo1 : lfo2; }
    bool areParametersLive() const { return parametersLive; }
    bool isSoloSafe() const { return soloSafe; }
    bool isEffectivelyMuted() const { return effectiveMute; }
    bool isMidiDisabled() const { return midiDisabled; }
    int getNoteTranspose() const { return noteTranspose; }
    float getFineTranspose() const { return fineTranspose; }
    int getVoiceLimit() const { return voiceLimit; }
    std::uint32_t getVoicePriority() const { return priority; }
    int getKnobDisplayMode(int knob) const { return knobDisplayModes[knob]; }
    int getKeyswitchStartNote() const { return keyswitchStartNote; }
    HeldNotes* getHeldNotes() { return &heldNotes; }
    void setChildParameter(vqDSP* child, int index, float value) override;
    bool prepare(vqStreamInfo* info) override;
    // Renders into out from offset on; in and the caller's flags are not used.
    void process(float** in, float** out, std::int64_t numFrames, std::uint64_t* flags,
                 std::int64_t offset) override;
    // One part entry of a block; MIDI parts call it for their children.
    void processPart(float** buffers, std::int64_t numFrames, std::uint64_t* flags, std::int64_t offset,
                     Z5PartEntry* entry);
    // Channels a flags word's layout bits stand for, and the bits for a channel count.
    static int channelsOfFlags(std::uint64_t flags);
    static std::uint64_t layoutBitsFor(int channels);

    void setBypassAllEffects(bool on) { bypassEffects = on; }
    const bool* getEffectsBypassFlag() const { return &bypassEffectsNow; }
    void setAuxMode(std::uint32_t mode) { auxMode = mode; }
    void setAuxTarget(float gain) { auxTarget = gain; }
    void setStereoOnlySend(int send) { stereoOnlySend = send; }
    void setEffectiveMute(bool on) { effectiveMute = on; }
    float getRampStep() const { return rampStep; }
    float getMeter(int which) const { return meterValue(which); }
    Z5SendAndOutput& getSendAndOutput() { return sendAndOutput; }
    bool handleMidi(const std::uint8_t* message) override;
    // False when bus is not the patch's MIDI bus.
    bool handleMidiOnBus(const std::uint8_t* message, int bus) override;
    void tempoChanged(std::uint32_t changes, double positionJump) override;
    void idle() override;

    vqDSP_Parent* getParent() const { return parent; }
    content* getContent() const { return cache; }
    Z5VoiceManager* getVoiceManager() override { return voiceManager; }
    Z5StreamManager* getStreamManager() const { return streamManager; }

    // Part list; part i is entry i of the pending array when there is one, else of the current.
    virtual int getNumParts() { return partCount; }
    virtual const char* getPartTypeName(int i);
    virtual const char* getPartName(int i);
    virtual void setPartName(int i, const char* name);
    virtual int getPartDescendants(int i);
    virtual void setPartDescendants(int i, int n);
    virtual vqDSP* getPartModule(int i);
    virtual int findPart(vqDSP* module);
    virtual float getPartParameter(int i, int index);
    virtual void setPartParameter(int i, int index, float value);
    // Stores the base value and applies it with the relative assignments aimed at it.
    virtual void setSlotParameter(Z5PartSlot* slot, int index, float value);
    virtual const vqParameterInfo* getPartParameterInfo(int i, int index);
    // Each answers false and leaves the list unchanged for a bad index or unusable text.
    virtual bool insertPart(int index, const char* text, int size, bool keepAssignmentsActive);
    virtual bool replacePart(int index, const char* text, int size, bool keepAssignmentsActive);
    virtual bool removePart(int index);

    // State as XML text (editing thread).
    // The patch's text, owned by the patch until the next call; size receives its length.
    const char* writeState(int* size);
    // A full load needs a patch without parts; false (nothing changed) for unusable text.
    bool readState(const char* text, int size, bool parametersOnly, bool skipAssignments);
    // The single-part text of part i; the caller owns it (array delete).
    virtual char* getPartState(int i, int* size, bool writeAll);
    virtual bool setPartState(int i, const char* text, int size, bool takeName, int reserved, bool withAssignments);
    virtual bool loadPartParameters(int i, const char* text, int size);
    static int findPartParameter(vqDSP* module, const char* id);
    // Number text of the state: "%.8f" with trailing zeros cut, keeping the first three characters.
    static void formatNumber(char* out, std::size_t capacity, float value);

    vqDSP* findPartByName(const char* name);
    Z5PartSlot* getOwnSlot() { return &ownSlot; }
    Z5PartSlot* getPartSlot(int i);

    // MIDI to parts; MIDI parts call forwardMidiToChildren for the parts below them.
    void forwardMidiToChildren(const Z5PartEntry* entry, const Z5MidiEvent* event);
    void sendNoteExpression(int kind, int note, int frame, float value);
    void sendNotePitchBend(int note, int rangeUp, int rangeDown, int frame, float value);
    void sendPitchBend(int frame);
    bool isMpeZoneChannel(int channel) const;
    bool isMpeMemberChannel(int channel) const;
    bool isMpeMasterChannel(int channel) const;
    void setMpeZone(bool upper, std::uint32_t members);
    void setMpeBendRange(std::uint32_t semitones) { mpeBendRange = static_cast<int>(semitones); }
    // The pitch-bend value of a bend message's two data bytes, -1..1.
    static float bendFromBytes(int low, int high);

    // Settings the patch's own parameters drive.
    void setMidiChannel(int step) { midiChannel = step; }
    void setMidiBus(int step) { midiBus = step; }
    void setNoteTranspose(int semitones) { noteTranspose = semitones; }
    void setFineTranspose(float semitones) { fineTranspose = semitones; }
    void setSendAllControllers(bool on) { sendAllControllers = on; }
    KeyRange& getKeyRange() { return keyRange; }
    KeyRange& getVelocityRange() { return velocityRange; }
    bool isSoloActive() const { return soloActive; }
    float getLastBend() const { return lastBend; }
    std::uint32_t getMidiEventCount() const { return midiEventCount; }
    int getLastController() const { return lastController; }
    float getLastControllerValue() const { return lastControllerValue; }
    std::uint32_t getControllerCount() const { return controllerCount; }
    int getChangedSource() const { return changedSource; }

    // Assignments.
    // True when the patch consumed the controller.
    bool handleController(int controller, float value);
    void startLearn(int part, int index, bool replace, bool unique, float min, float max);
    bool learnPending(bool keep);
    void applySource(Z5Assignment* head, float value);
    void setAssignmentMode(Z5Assignment* assignment, int mode);
    Z5Assignment** getSourceList(int kind, int* count);
    const char* getSourceName(int kind, int source) const;
    void setSourceName(int kind, int source, const char* text);
    void addAssignment(int kind, int source, int part, int index, int mode, Z5Assignment* replaced, float min,
                       float max);
    void removeAssignment(int kind, int source, Z5Assignment* assignment);
    Z5Assignment* getSourceAssignments(int kind, int source);
    Z5Assignment* nextAssignment(Z5Assignment* assignment) const
    {
        return assignment != nullptr ? assignment->getNextFromSource() : nullptr;
    }
    void removePartAssignments(int index);

    // Voice chain of the patch's instruments.
    int registerVoice(Z5Voice* voice, int group) override;
    void unregisterVoice(Z5Voice* voice) override;
    void setGroupLimit(int group, int limit);
    int getGroupLimit(int group) const;
    void setVoiceLimit(int limit) { voiceLimit = limit; }
    void setVoicePriority(std::uint32_t value) { priority = value; }
    int getVoiceCount() const { return voiceCount; }
    Z5Voice* getVoiceChain() const { return voiceChain; }

    // The thread that edits parts and assignments; the constructing thread until changed.
    void setEditingThread(std::thread::id id) { editingThread = id; }
    bool isEditingThread() const { return std::this_thread::get_id() == editingThread; }

    // What tests and the owner may inspect about the hand-over of part arrays.
    bool hasPendingParts() const { return pendingParts.load(std::memory_order_acquire) != nullptr; }
    bool hasRetiredParts() const { return retiredParts.load(std::memory_order_acquire) != nullptr; }
    // Test seam: seam(context) runs inside the next installs of a published part array, after the
    // array is taken and before it is made current; nullptr removes it. Set it while no audio
    // thread runs.
    void setInstallSeam(void (*seam)(void*), void* context)
    {
        installSeam = seam;
        installSeamContext = context;
    }

protected:
    // Builds the part's slot and module from Z5Part text; null when the text or type is unusable.
    Z5PartSlot* createPartSlot(const char* text, int size, const char** name, XmlNode** document);
    // Resets the part's module, then reads the part's elements after its type.
    void readPartElements(XmlNode* node, Z5PartSlot* slot, bool keepActive, bool withAssignments);
    void writeParameters(Z5PartSlot* slot, XmlNode* element, bool writeAll, bool withAssignments);
    void writeAssignments(vqDSP* module, XmlNode* element);
    // A part's row read with the value type its descriptor had then.
    struct ReadRow {
        XmlNode* node;
        int index;
        const vqParameterType* type;
    };
    // Reads one stored row; a typed part row read is added to rows when it is not null.
    bool readParameter(Z5PartSlot* slot, XmlNode* node, int* hint, std::vector<ReadRow>* rows = nullptr);
    // Parses again, with the type each has now, the rows whose type another row switched while
    // the part was read (a rate shown as a note division once its Sync row is on).
    void rereadSwitchedRows(Z5PartSlot* slot, std::vector<ReadRow>& rows);
    void readAssignment(XmlNode* node, Z5PartSlot* slot, bool deactivate);
    // Checks an assignment's destination: false when it must be dropped; a relative one without
    // an entry to add to becomes direct.
    bool admitAssignment(Z5Assignment* assignment);
    // The array the editing thread last published; it builds the next one from it.
    Z5PartEntry* editedArray() const;
    // Frees the retired array and takes back a pending one (into takenBack, for the caller to
    // free after publishing); answers the last published array. Every publish follows one.
    Z5PartEntry* takeEditingBase(Z5PartEntry** takenBack);
    // A part dropped from a taken-back array stays owned by the array the audio thread holds.
    void keepSlotForHeldArray(Z5PartEntry& dropped);
    void publishParts(Z5PartEntry* array);
    // Audio thread, at the start of process, handleMidi and tempoChanged: takes a published
    // array and gives each part its entry, or the entries still owed to parts idle was resetting.
    void installPendingParts();
    // Gives the part its entry under the audio thread's hold; false (and owed) while idle resets it.
    bool handEntryToPart(Z5PartEntry& entry);
    // The newest array handed to the audio thread: the pending one, else the current one.
    Z5PartEntry* newestSharedParts() const;
    static void destroyArray(Z5PartEntry* array);
    // MIDI parts own the rest of their enclosing range; other counts are clamped into it.
    static void normaliseTree(Z5PartEntry* entries, int count, bool extendMidiParts = true);
    void checkEditingThread() const;
    // Copies the shared descriptor table and seeds the own slot's base values.
    void declareOwnParameters();
    void applyParameter(int index, float value);
    void applyAllParameters();
    void applyMute();
    void applyLevels();
    void applyLfoSourceMix(int lfo, float v);
    int stepOf(int index) const;
    float baseValue(int index) const;
    const vqParameterType* smartKnobType(int knob);
    // Clears every Smart Knob display aimed at module.
    void forgetDisplayedModule(const vqDSP* module);
    static float lfoDepthAmount(std::uint32_t destination, float v);
    static bool isSampleBased(vqDSP* module);
    // The keyswitch in force (0 to 31) when it has neither a name nor assignments: back to 0.
    void clearUnusedKeyswitch();

    content* cache;
    Z5VoiceManager* voiceManager;
    Z5StreamManager* streamManager;

    std::atomic<Z5PartEntry*> currentParts{nullptr};
    std::atomic<Z5PartEntry*> pendingParts{nullptr};
    std::atomic<Z5PartEntry*> retiredParts{nullptr};
    // Audio thread only: some part of the current array still waits for its entry.
    bool entriesOwed = false;
    // Editing thread only: the newest published array, whichever of pending or current holds it.
    Z5PartEntry* latestParts = nullptr;
    // Editing thread only: the newest array the audio thread has taken (made current, or being
    // made current by an install that is under way); it stays held until a newer one is taken.
    Z5PartEntry* audioHeldParts = nullptr;
    // Test seam, set before the audio thread starts: called by an install between taking the
    // published array and making it current.
    void (*installSeam)(void*) = nullptr;
    void* installSeamContext = nullptr;
    int partCount = 0;
    Z5PartSlot ownSlot;

    Z5Assignment* sourceLists[kSourceTotal] = {};

    std::uint32_t priority = 0;
    int voiceCount = 0;
    int voiceLimit = 0;
    Z5Voice* voiceChain = nullptr;
    int groupLimits[kExclusiveGroups] = {};

    std::thread::id editingThread;

    // MIDI.
    int midiChannel = 0;
    int midiBus = 0;
    std::uint32_t midiEventCount = 0;
    int lastController = -1;
    float lastControllerValue = 0.0f;
    std::uint32_t controllerCount = 0;
    int mpeLowerMembers = 0;
    int mpeUpperMembers = 0;
    int mpeBendRange = kDefaultMpeBendRange;
    int lastMpeNote[kMidiChannels] = {};
    int noteTranspose = 0;
    float fineTranspose = 0.0f;
    std::uint8_t bendRangeUp = kDefaultBendRange;
    std::uint8_t bendRangeDown = kDefaultBendRange;
    float lastBend = 0.0f;
    KeyRange keyRange;
    KeyRange velocityRange;
    bool sendAllControllers = false;
    // Set by process once per block; also read by the owner's other thread (data id 136).
    std::atomic<bool> soloActive{false};
    bool soloSeen = false;

    // Learn and source names (editing thread).
    Z5Assignment* pendingLearn = nullptr;
    bool learnReplace = true;
    bool learnUnique = false;
    int changedSource = 0;
    std::string sourceNames[kNamedSources];
    char* stateText = nullptr;

    // Processing.
    bool bypassEffects = false;
    bool bypassEffectsNow = false;
    bool effectiveMute = false;
    std::uint32_t auxMode = 0;
    float auxTarget = 1.0f;
    float auxGain = 1.0f;
    int stereoOnlySend = -1;
    float rampStep = 0.0f;
    std::atomic<bool> partFadedOut{false};
    // Levels 0 and 1 (written by the thread reading them), then the peaks that process raises and
    // that reading clears: each read and written whole, as a reading may meet a block.
    float meters[kMeters] = {};
    float meterValue(int which) const
    {
        float v = 0.0f;
        __atomic_load(&meters[which], &v, __ATOMIC_RELAXED);
        return v;
    }
    void storeMeter(int which, float v) { __atomic_store(&meters[which], &v, __ATOMIC_RELAXED); }
    void clearPeaks()
    {
        storeMeter(kLeftPeak, 0.0f);
        storeMeter(kRightPeak, 0.0f);
        storeMeter(kCentrePeak, 0.0f);
    }
    Z5SendAndOutput sendAndOutput;

    // Own parameters.
    vqParameterInfo ownDescriptors[kParameterCount] = {};
    vqParameterTypeMacroKnobDisplay knobDisplays[Z5PatchControls::kSmartKnobs];
    int knobDisplayModes[Z5PatchControls::kSmartKnobs] = {kKnobPercent, kKnobPercent, kKnobPercent,
                                                           kKnobPercent, kKnobPercent, kKnobPercent};
    Z5PatchControls controls;
    ModulatorParams lfo1;
    ModulatorParams lfo2;
    int keyswitchStartNote = 0;
    int factoryKeyswitchNotes[kFactoryPatchKinds] = {-1, -1};
    bool keyswitchMidiEnable = true;
    bool soloSafe = false;
    bool midiDisabled = false;
    bool parametersLive = false;
    // Texts and data of parameters 101, 103 and 105 to 111.
    std::vector<std::uint8_t> textValues[kLastTextParameter - kFirstTextParameter + 1];

    // Data exchange.
    HeldNotes heldNotes;
    bool sampleOffsets = false;
    std::vector<std::uint8_t> sampleOffsetTable;
    std::int32_t voiceCounts[2] = {};
    struct ControllerReport {
        std::int32_t controller;
        float value;
        std::uint32_t count;
    } controllerReport = {};
    std::uint8_t soloByte = 0;

private:
    int sourceListIndex(int kind, int source) const;
    Z5Assignment** destinationChain(Z5PartSlot* slot, int index) const;
    void linkToDestination(Z5Assignment* assignment);
    void unlinkFromDestination(Z5Assignment* assignment);
    void reapplyDestination(Z5PartSlot* slot, int index);
    void notifyAssignment(int kind, Z5PartSlot* slot, int index, bool added);
    int sourceNameIndex(int kind, int source) const;
    // removeAssignment without the thread check, for a learn completed while processing.
    void dropAssignment(int kind, int source, Z5Assignment* assignment);
    void sendToParts(const Z5MidiEvent& event, bool receiversOnly);
    void sendNoteOn(const Z5MidiEvent& event);
    void sendNoteOff(const Z5MidiEvent& event);
};

} // namespace Ysk::Z5M
