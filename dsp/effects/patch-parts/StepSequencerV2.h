#pragma once
// The patch host's MIDI step sequencer: up to 16 steps of notes, chords, velocities, gates and
// two controller lanes, played at a grid of the song's beat or of its own clock from the keys
// held on the patch, sent to the parts below it, with a control stream to a target synth and
// real-time recording. process, handleMidi, setParameter, tempoChanged and the data calls run
// on the patch's audio thread; idle (the editing thread) only reads and writes pattern files
// and looks for the target, handing results over without locks.

#include "dsp/blocks/notes/HeldNotes.h"
#include "dsp/blocks/notes/NotePriorityList.h"
#include "dsp/effects/patch-parts/Z5MidiPart.h"

#include <atomic>
#include <cstdint>

namespace Ysk::Z5M {

class vqParameterTypeExp;

class StepSequencerV2 : public Z5MidiPart {
public:
    static constexpr int kNumParameters = 229;
    static constexpr int kSteps = 16;
    enum Parameter {
        kOn = 0, kNotesOn, kCtrl1On, kCtrl2On, kGrid, kGate, kSwing, kSyncMode, kVeloMode, kLoop,
        kRestartKey, kScaleCorr, kScale, kRoot, kCtrl1Smooth, kCtrl2Smooth, kPlay, kRecord, kEraseKey,
        kAutoJoin, kClick, kClickVol, kModWheel, kPoly, kNumSteps,
        kStepOnBase = 25, kNoteABase = 41, kNoteBBase = 57, kNoteCBase = 73, kNoteDBase = 89,
        kVeloBase = 105, kJoinBase = 121, kCtrl1Base = 137, kCtrl2Base = 153, kNoteModeBase = 169,
        kNoteGateBase = 185, kPreset = 201, kSaveToFactory = 202,
    };
    // Pattern values: parameters kPatternFirst .. kPatternFirst + kPatternValues − 1.
    static constexpr int kPatternFirst = 23;
    static constexpr int kPatternValues = 178;
    static constexpr int kGridNoteOn = 15;
    enum PolyMode { kMono = 0, kPolySeq = 1, kPolyPlay = 2 };
    enum VeloMode { kVeloConst = 0, kVeloSeq = 1, kVeloNote = 2, kVeloSeqNote = 3 };
    static constexpr int kSyncOffRetrigger = 1;
    static constexpr int kNoNote = -25;
    static constexpr int kMaxInterval = 24;
    static constexpr int kChordSlots = 4;
    static constexpr std::int32_t kStoppedCountdown = 99999999;
    static constexpr int kMaxFolderBytes = 1024;
    static constexpr int kMaxSubfolderBytes = 128;
    static constexpr int kMaxNameBytes = 32;

    // Data ids.
    static constexpr std::uint32_t kFolderId = 1000;
    static constexpr std::uint32_t kSaveId = 1001;
    static constexpr std::uint32_t kResetLaneId = 1002;
    static constexpr std::uint32_t kSubfolderId = 1003;
    static constexpr std::uint32_t kDisplayStepId = 1101;
    static constexpr std::uint32_t kLoadingOffId = fourCharCode("uprp");
    static constexpr std::uint32_t kLoadingOnId = fourCharCode("prpr");
    static constexpr std::uint32_t kAcceptsId = fourCharCode("acct");
    static constexpr std::uint32_t kSequencerId = fourCharCode("pSeq");
    static constexpr std::uint32_t kCtrl1Id = fourCharCode("SqC1");
    static constexpr std::uint32_t kCtrl2Id = fourCharCode("SqC2");
    static constexpr std::uint32_t kGateId = fourCharCode("SqGt");
    static constexpr std::uint32_t kNoteId = fourCharCode("SqNt");
    static constexpr std::uint32_t kVelocityId = fourCharCode("SqVl");
    static constexpr std::uint32_t kLegatoId = fourCharCode("SqLg");
    static constexpr std::uint32_t kSmooth1Id = fourCharCode("SC1s");
    static constexpr std::uint32_t kSmooth2Id = fourCharCode("SC2s");
    static constexpr std::uint32_t kClickId = fourCharCode("Clck");
    static constexpr const char* kPatternFolder = "Step Sequencer";
    static constexpr const char* kPatternExtension = ".stsq";

    struct Step {
        std::uint32_t on = 1;
        std::uint32_t join = 0;
        std::int32_t noteA = 0;
        std::int32_t noteB = kNoNote;
        std::int32_t noteC = kNoNote;
        std::int32_t noteD = kNoNote;
        std::int32_t velocity = 63;
        std::int32_t noteMode = 0;
        float ctrl1 = 0.5f;
        float ctrl2 = 0.5f;
        float noteGate = 0.0f;
    };

    StepSequencerV2(vqDSP_Parent* parent, vqStreamInfo* info);
    ~StepSequencerV2() override;

    bool prepare(vqStreamInfo* info) override;
    void tempoChanged(std::uint32_t changes, double positionJump) override;
    void process(float** in, float** out, std::int64_t numFrames, std::uint64_t* flags,
                 std::int64_t offset) override;
    bool handleMidi(const std::uint8_t* message) override;
    void idle() override;
    void setParameter(int index, float value) override;
    bool setData(std::uint32_t id, const void* data, std::int64_t size) override;
    void* getData(std::uint32_t id, std::int64_t* size) override;
    // Null and 0 outside the table.
    const vqParameterInfo* getParameterInfo(int index) override;
    float getParameter(int index) override;
    bool isParameterInfoDynamic(int index) override { return index >= kPatternFirst && index <= kPreset; }

    bool isRunning() const { return state == 1; }
    float getPosition() const { return static_cast<float>(ownPosition); }
    // The own position at frame `offset` of the block it last ran: exact both for the parts it
    // runs inside its block and for a part that runs after it.
    double getPositionAt(std::int64_t offset) const
    {
        return blockPosition + static_cast<double>(offset - blockOffset) * beatsPerSample;
    }

    // Reads for tests and owners.
    const Step& getStep(int i) const { return steps[i]; }
    int getNumSteps() const { return numSteps; }
    double getGridBeats() const { return gridBeats; }
    float getGate() const { return gate; }
    int getRestartNote() const { return restartNote; }
    int getState() const { return state; }
    int getCurrentStep() const { return step; }
    bool isLoading() const { return loading; }
    vqDSP* getTarget() const { return target; }
    const char* getFolder() const { return folder; }
    const char* getSubfolder() const { return subfolder; }
    double getSamplesPerBeat() const { return samplesPerBeat; }
    std::int32_t getSamplesToEvent() const { return samplesToEvent; }
    // Builds folder/"Step Sequencer"/subfolder/name".stsq" into out; false when it does not fit.
    static bool buildPatternPath(char* out, int capacity, const char* folder, const char* subfolder,
                                 const char* name);
    // A subfolder is one plain path component: no separators, no "..", not absolute.
    static bool isPlainComponent(const char* text);
    static const vqParameterTypeExp* typeSmoothing();

private:
    // A file job handed from the audio thread to idle and its answer back.
    struct FileJob {
        enum Kind : int { kLoad = 1, kSave = 2 };
        int kind = 0;
        char folder[kMaxFolderBytes] = {};
        char subfolder[kMaxSubfolderBytes] = {};
        char name[kMaxNameBytes] = {};
        float values[kPatternValues] = {};
        std::uint8_t present[kPatternValues] = {};
        bool found = false;
    };
    enum JobState : int { kJobFree = 0, kJobReady = 1, kJobDone = 2 };

    double position() const;
    int noteOfSlot(int interval, int mode);
    int correctScale(int note) const;
    int velocityFor(int stepVelocity) const;
    std::int32_t samplesToNextEvent(bool atStart);
    int syncedStep() const;
    void startClock();
    void advanceEvent();
    void triggerStep();
    void recordingWrite();
    void releaseStepNotes(bool force);
    void releaseSounding(bool sendGate);
    void stopAndReset();
    void recordKey(bool down, int note, int velocity);
    void writeModWheel(int at);
    void sortStepChord(int at);
    void matchJoinedChords(int p);
    void resetLane(std::int64_t k);
    void setStepParameter(int index, float value) { setParameter(index, value); }
    void requestLoad(const char* name);
    void requestSave(int slot);
    void submitFileJob();
    void takeFileAnswer();
    void takeTarget();
    void forgetTarget();
    void runFileJob();
    void loadPattern(FileJob& job);
    void savePattern(FileJob& job);

    void sendNoteOn(int note, int velocity);
    void sendNoteOff(int note);
    void sendAllNotesOff();
    void sendTargetFloat(std::uint32_t id, float value);
    void sendTargetByte(std::uint32_t id, std::uint8_t value);

    Step steps[kSteps];
    NotePriorityList priority;
    HeldNotes_withSustain heldKeys;
    HeldNotes soundingNotes;
    HeldNotes recordedKeys;

    // Settings.
    bool on = false;
    bool notesOn = true;
    bool ctrl1On = true;
    bool ctrl2On = true;
    bool gridIsNoteOn = false;
    double gridBeats = 0.25;
    float gate = 0.505f;
    float swing = 0.0f;
    int syncMode = 0;
    double syncBeats = 0.0;
    int veloMode = 0;
    bool loop = true;
    int restartNote = 24;
    bool scaleCorrection = false;
    int scale = 0;
    int root = 0;
    float smoothing[2] = {1000.0f, 1000.0f};
    bool smoothingChanged[2] = {false, false};
    bool play = false;
    bool record = false;
    int eraseNote = -12;
    bool autoJoin = true;
    bool click = false;
    float clickVolume = 0.5f;
    int modWheelMode = 0;
    int polyMode = 0;
    int numSteps = kSteps;
    bool saveToFactory = false;
    bool loading = false;

    // Playing state.
    int state = 0;
    int step = 0;
    int displayStep = 0;
    bool sounding = false;
    std::int32_t samplesToEvent = kStoppedCountdown;
    double ownPosition = 0.0;
    double blockPosition = 0.0; // ownPosition at the start of the last block
    std::int64_t blockOffset = 0;
    bool transportRunning = false;
    int latchedSyncMode = 0;
    double samplesPerBeat = 0.0;
    double beatsPerSample = 0.0;
    int keyNote = 48;
    int keyVelocity = 100;
    int baseNote = 48;
    int baseVelocity = 100;
    int transposeDelta = 0;
    int lastSentNote = -1;
    bool notesOut = false;
    bool sustain = false;
    bool restartPending = false;
    bool recordLatched = false;
    bool playLatched = false;
    bool eraseHeld = false;
    int lastRecordedStep = -1;
    float lastRecordVelocity = 1.0f;
    float modWheelValue = 0.5f;
    int modWheelCountdown = 0;
    int lastModWheelStep = -1;
    bool firstModWheel = true;
    float swingLatched = 0.0f;
    int lastInterval = 0;
    int triggeredVelocity = 0;
    bool resetRequest = false;
    bool presetLoadedRequest = false;
    std::int32_t displayAnswer = -1;

    // Pattern files: the folders, the job waiting for the hand-over slot, and the slot.
    char folder[kMaxFolderBytes] = {};
    char subfolder[kMaxSubfolderBytes] = {};
    int waitingKind = 0;
    char waitingName[kMaxNameBytes] = {};
    float waitingValues[kPatternValues] = {};
    FileJob job;
    std::atomic<int> jobState{kJobFree};

    // The target: found by idle, taken by process.
    vqDSP* target = nullptr;
    std::atomic<bool> targetWanted{true};
    std::atomic<vqDSP*> foundTarget{nullptr};
    std::atomic<std::uint32_t> foundGeneration{0};
    std::atomic<std::uint32_t> entryGeneration{0};
};

} // namespace Ysk::Z5M
