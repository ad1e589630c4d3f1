#pragma once
// The ModernAnalogV2 instrument's frame: its 578 parameters with per-instance dynamic
// descriptors, preparation (an internal 44.1 or 48 kHz for 88.2, 96 and 176.4 kHz streams,
// converted back by a Catmull-Rom interpolator), the block's order of work (voices into the
// outputs or the internal buffers, conversion, the metronome click on the third output) and its
// voices from the patch's pool (ModernAnalogV2Voice), started, stolen and released by the MIDI
// front end. process and handleMidi on the patch's audio thread without allocation or locks;
// setParameter and the descriptor queries on the owner's thread.

#include "dsp/base/vqDSP.h"
#include "dsp/host/Z5VoiceUser.h"
#include "dsp/instruments/base/voice-managed/PooledVoiceState.h"
#include "dsp/blocks/modulation/EnvelopeParams.h"
#include "dsp/blocks/notes/NotePriorityList.h"
#include "dsp/host/Z5VoiceManager.h"
#include "dsp/instruments/modernanalog/models/ModernAnalogOscillator.h"
#include "dsp/instruments/modernanalog/instrument/ModernAnalogV2Voice.h"
#include "dsp/instruments/modernanalog/instrument/ModernAnalogV2Descriptors.h"
#include "dsp/instruments/modernanalog/LfoModulator.h"
#include "dsp/instruments/modernanalog/instrument/ModernAnalogV2Parameters.h"
#include "dsp/instruments/modernanalog/instrument/ModernAnalogV2Settings.h"
#include "dsp/instruments/modernanalog/RandomModulator.h"
#include "dsp/instruments/modernanalog/StepModulator.h"
#include "dsp/instruments/modernanalog/instrument/ModernAnalogV2StepPresets.h"

#include <atomic>
#include <cstdint>
#include <memory>

namespace Ysk::Z5M {

class Z5Patch;
struct Z5MidiEvent;

class ModernAnalogV2 : public vqDSP, public Z5VoiceUser {
public:
    static constexpr int kBufferSamples = 12000;
    // The converter keeps this many internal samples from one block for the next.
    static constexpr int kKeptSamples = 5;
    // The longest run of host frames converted at once: at a ratio of 1/2 it needs at most
    // 4097 internal samples, well inside the buffers.
    static constexpr int kResampleChunk = 8192;
    static constexpr float kClickHz = 1000.0f;
    static constexpr float kClickSeconds = 0.05f;
    static constexpr float kClickScale = 0.25f; // a request of level 1 sounds at ±0.25
    static constexpr float kClickGlide = 0.01f;
    static constexpr float kClickStopShare = 0.005f;
    static constexpr int kClickChannel = 2;
    static constexpr float kControllerGlide = 0.1f;
    static constexpr float kControllerSnap = 0.01f;
    // Data blocks.
    static constexpr std::uint32_t kContentFolderId = 579;
    static constexpr std::uint32_t kStoreUserPreset1Id = 580;
    static constexpr std::uint32_t kStoreUserPreset2Id = 581;
    static constexpr std::uint32_t kBank1Id = 582;
    static constexpr std::uint32_t kBank2Id = 583;
    static constexpr std::uint32_t kTrace1Id = 1102;
    static constexpr std::uint32_t kTrace2Id = 1103;
    static constexpr std::uint32_t kStep1Id = 1104;
    static constexpr std::uint32_t kStep2Id = 1105;
    static constexpr std::uint32_t kFirstDisplayId = 1106;
    static constexpr std::uint32_t kLastDisplayId = 1174;
    static constexpr std::uint32_t kVoiceCountId = fourCharCode("crVc");
    static constexpr std::uint32_t kAcceptsId = fourCharCode("acct");
    static constexpr std::uint32_t kSequencerId = fourCharCode("pSeq");
    static constexpr std::uint32_t kPartEntryId = fourCharCode("Z5pc");
    static constexpr std::uint32_t kCutVoiceId = fourCharCode("klVc");
    static constexpr std::uint32_t kClickId = fourCharCode("Clck");
    static constexpr std::uint32_t kPresetLoadingId = fourCharCode("prpr");
    static constexpr std::uint32_t kPresetLoadedId = fourCharCode("uprp");
    static constexpr std::uint32_t kSeqControl1Id = fourCharCode("SqC1");
    static constexpr std::uint32_t kSeqControl2Id = fourCharCode("SqC2");
    static constexpr std::uint32_t kSeqNoteId = fourCharCode("SqNt");
    static constexpr std::uint32_t kSeqVelocityId = fourCharCode("SqVl");
    static constexpr std::uint32_t kSeqGateId = fourCharCode("SqGt");
    static constexpr std::uint32_t kSeqLegatoId = fourCharCode("SqLg");
    static constexpr std::uint32_t kSeqSmooth1Id = fourCharCode("SC1s");
    static constexpr std::uint32_t kSeqSmooth2Id = fourCharCode("SC2s");
    static constexpr int kFolderSize = 1024;
    static constexpr int kBankSize = 128;
    static constexpr int kTraceValues = 400;
    static constexpr int kDisplayValues = static_cast<int>(kLastDisplayId - kFirstDisplayId + 1);
    static_assert(kDisplayValues == ModernAnalogV2Voice::kDisplayValues, "the voice publishes every display value");
    static_assert(kTraceValues == ModernAnalogV2Trace::kPoints, "a trace copy holds one buffer");
    // The step modulators' NumSteps parameters: a preset's offset 0.
    static constexpr int kPresetBase[2] = { 149, 193 };
    // One de-click tail per pool voice, then four of the voice cuts' own.
    static constexpr int kCutTails = 4;
    static constexpr int kFirstCutTail = Z5VoiceManager::kMaxVoices;
    static constexpr int kTails = kFirstCutTail + kCutTails;
    static constexpr float kTailDecay = 0.99f;
    static constexpr float kTailSilent = 1e-8f;
    static constexpr float kSmoothLimit = 0.49f;
    static constexpr int kControlPeriod = 32;
    static constexpr int kKeys = 128;
    // A voice's state while its key is held (sustained, released and stopped are below).
    static constexpr std::int32_t kDisplayHeldState = 4;

    using Voice = ModernAnalogV2Voice;
    using VoiceState = PooledVoiceState<Voice>;

    ModernAnalogV2(vqDSP_Parent* parent, vqStreamInfo* info);
    ~ModernAnalogV2() override;

    bool prepare(vqStreamInfo* info) override;
    void process(float** in, float** out, std::int64_t numFrames, std::uint64_t* flags,
                 std::int64_t offset) override;
    bool handleMidi(const std::uint8_t* message) override;
    void setParameter(int index, float value) override;
    float getParameter(int index) override;
    bool isParameterInfoDynamic(int index) override { return ModernAnalogV2Parameters::isDynamic(index); }
    const vqParameterInfo* getParameterInfo(int index) override;
    // Owner's thread (the sequencer's words and 'Z5pc' also from the audio thread: atomic).
    bool setData(std::uint32_t id, const void* data, std::int64_t size) override;
    void* getData(std::uint32_t id, std::int64_t* size) override;
    // Owner's idle thread: reads a requested step preset and hands its values to process.
    void idle() override;

    // A voice taken at the part's limit: its last output goes to the de-click tail of its pool
    // index, then it is given back. Also the pool's removal at the part's limit.
    void stealVoice(Z5Voice* voice, Z5DeclickPair* declick);
    void removeVoice(Z5Voice* voice, Z5DeclickPair* declick) override { stealVoice(voice, declick); }
    void removeVoiceWithEvents(Z5Voice* voice, Z5DeclickPair* declick) override { stealVoice(voice, declick); }
    // The held-key priority ("Last", "First", "Lowest", "Highest").
    void setNotePriority(int mode) { heldKeys.setMode(mode); }
    // Controller values the voices read.
    float getModWheel() const { return modWheel; }
    float getExpression() const { return expression; }
    float getBendPitch() const { return bendPitch; }
    // The gliding controllers' smoothed copies the voices read: each block moves them a tenth of
    // the way to their targets until the five distances sum to at most kControllerSnap.
    enum SmoothedController { kSmoothWheel, kSmoothPressure, kSmoothExpression, kSmoothSoftPedal, kSmoothBend, kSmoothedControllers };
    float getSmoothedController(int k) const { return k >= 0 && k < kSmoothedControllers ? smoothed[k] : 0.0f; }
    float getSmoothedBendPitch() const { return smoothedBendPitch; }
    bool areControllersMoving() const { return controllersMoving != 0; }
    bool isSustainDown() const { return sustainDown != 0; }
    const void* getDisplayVoice() const { return displayVoice; }
    // The key's pressure (0..1) as the last key-pressure message set it.
    float getPolyPressure(int key) const { return key >= 0 && key < kKeys ? polyPressure[key] : 0.0f; }
    std::int32_t getNoteCounter() const { return noteCounter; }

    // The label of parameter p (0..5) for oscillator 0 or 1's current shape; null otherwise.
    const char* getOscillatorParameterLabel(int oscillator, int p) const;
    // Any thread: a click of `level` (0..1; ±0.25 × level²) at the next block, accented an octave up.
    void requestClick(float level, bool accent);

    // The internal rate for a stream rate: 44100 near 88200 and 176400, 48000 near 96000.
    static float normaliseRate(float rate);
    // Voice k's unison delay, drawn (k 2 draws the scale; 3/5, 4/6, 7/9 and 8/10 mirror about a
    // common centre) or fixed.
    float randomUnisonDelayFactor(int k);
    static float unisonDelayFactor(int k);

    const ModernAnalogV2Settings& getSettings() const { return settings; }
    // Control ticks of the instrument-wide modulators since prepare.
    std::uint64_t getControlTicks() const { return controlTicks; }
    double getModulatorPosition() const { return modulatorPosition; }
    // Rand1 (0) or Rand2 (1) at a sample of the current block, or its present output.
    float globalRandomValue(int which, int sample) const;
    bool isResetPending() const { return voicesResetPending.load() != 0; }
    bool isReclassifyRequested() const { return reclassifyRequest.load() != 0; }

    float getInternalRate() const { return sampleRate; }
    bool isResampling() const { return resampling != 0; }
    bool voicesFit() const { return poolFits; }
    // Internal samples rendered by the last block (for the converter's checks).
    int getLastInternalSamples() const { return lastInternal; }
    const char* getContentFolder() const { return contentFolder; }
    const char* getBankName(int which) const { return which == 0 || which == 1 ? bankName[which] : nullptr; }
    bool isFirstBank(int which) const { return (which == 0 || which == 1) && bankIsA[which].load() != 0; }
    // The audio thread's copy of the sequencer inputs: control 1, control 2, note, velocity, gate.
    float getSequencerInput(int k) const { return k >= 0 && k < 5 ? seqInput[k].load(std::memory_order_relaxed) : 0.0f; }
    float getSequencerSmoothing(int k) const
    {
        return k == 0 || k == 1 ? seqSmoothCoef[k].load(std::memory_order_relaxed) : 0.0f;
    }
    const void* getSequencer() const { return sequencer.load(std::memory_order_acquire); }
    // The instrument's envelope records, shared by every voice and written only by setParameter.
    const EnvelopeParams& getEnvelope(int e) const { return envelopes[e < 0 ? 0 : (e > 2 ? 2 : e)]; }
    // The next voice-cut tail (0..3 after the pool's tails) and a tail's level.
    int getCutTailIndex() const { return tailIndex; }
    float getTailLevel(int tail) const;

private:
    // The MIDI front end.
    bool noteOn(const Z5MidiEvent& e);
    void noteOff(int key, int velocityByte, bool fast);
    void controller(int number, float value);
    // One voice for the note; the stolen voice's last output becomes the new slot's tail.
    Z5Voice* startNewVoice(const Z5MidiEvent& e, bool glide, int unisonIndex, int glideKind, int unisonGroup);
    // n voices with indices 1..n, the glide kind on index `glideIndex` only.
    void startUnison(const Z5MidiEvent& e, int n, bool glide, int glideKind, int unisonGroup, int glideIndex);
    // The mono legato move of the chain to `key`: the voices still sounding for a key, or, when
    // every voice was released, all of them (their envelopes restart). serial ≥ 0 renumbers them.
    void retargetChain(int key, bool glide, std::int32_t serial);
    // Env1 normal, Env2 and Env3 fast when fast; the release velocity from the byte unless keep.
    void releaseVoice(Z5Voice* voice, bool fast, int velocityByte, bool keepVelocity = false);
    // The active voice of lowest score (stealLevel, plus 10 when its group equals `group`).
    Z5Voice* findVoiceToRelease(int& group);
    void releaseForUnison(int picks, bool alternate);
    void addTail(int poolIndex, float left, float right);
    // True when the voice has ended.
    bool renderVoice(Z5Voice* voice, float* left, float* right, std::int64_t frames);
    void renderVoices(float* left, float* right, std::int64_t frames, std::uint64_t* flags);
    void processResampled(float** out, std::int64_t frames, std::int64_t offset, std::uint64_t* flags);
    void renderClick(float* out, std::int64_t frames);
    // Keeps the display voice while it is held, else shows the voice of the latest note.
    void chooseDisplayVoice();
    ModernAnalogV2Parameters::TypeContext typeContext() const;
    // The one-pole coefficient of sequencer control k from its frequency at the current rate.
    void updateSequencerSmoothing(int k);
    bool setText(char* field, int capacity, const void* data, std::int64_t size);
    void storeUserPreset(int which, int slot);
    void loadStepPreset(int which);
    void serveRequests();
    void cutQuietestVoice();
    void renderTails(float* left, float* right, std::int64_t frames);
    void countVoices();
    void reclassifyMatrix();
    // The sections of setParameter, each for its block of rows; v is already clamped to 0 .. 1.
    void applyOscillatorParameter(int index, float v);
    void applyShapeParameter(int oscillator, int step);
    void applyMixerParameter(int index, float v);
    void applyFilterParameter(int index, float v);
    void applyOutputParameter(int index, float v, int step);
    void applyEnvelopeParameter(int index, float v);
    void applyModulatorParameter(int index, float v);
    void applyMatrixParameter(int index, float v);
    void applyControllerParameter(int index, float v);
    void applyVoicingParameter(int index, float v);
    int ownStep(int index, float v) const;
    float ownPlain(int index, float v) const;
    void reapplyParameter(int index);
    // One block's step of the controller smoothing.
    void smoothControllers();
    void resetControllers();
    // Steps the instrument-wide modulators over `frames` internal samples.
    void tickModulators(std::int64_t frames);

    ModernAnalogV2VoiceContext voiceContext();

    ModernAnalogV2Descriptors descriptors;
    EnvelopeParams envelopes[3];
    float glideSource[3] = {};
    const void* lastAllocated = nullptr;
    std::int32_t noteCounter = 0;
    float bendPitch = 0.0f;
    float polyPressure[kKeys] = {};
    float modWheel = 0.0f, cc[3] = {}, sustainValue = 0.0f, softPedal = 0.0f, channelPressure = 0.0f;
    float bendValue = 0.0f, cc65 = 0.0f, expression = 1.0f, bendDisplay = 0.0f, bendSemitones = 0.0f;
    std::uint8_t controllersMoving = 0;
    float smoothed[kSmoothedControllers] = { 0.0f, 0.0f, 1.0f, 0.0f, 0.0f };
    float smoothedBendPitch = 0.0f; // glides with the bend
    std::uint8_t sustainDown = 0;
    const void* displayVoice = nullptr;
    NotePriorityList heldKeys;
    std::unique_ptr<float[]> bufferLeft;
    std::unique_ptr<float[]> bufferRight;
    float hostRate = 44100.0f;
    float sampleRate = 44100.0f;
    std::uint8_t resampling = 0;
    double resamplePhase = 0.0;
    std::int32_t pendingCount = 1;
    std::int32_t readIndex = 0;
    std::int32_t lastInternal = 0;
    std::int32_t outputs = 2;
    bool poolFits = false;

    // Settings the frame and the voices read.
    Z5Patch* patchHost = nullptr;
    ModernAnalogV2Settings settings;
    StepModulator stepModulator[2];
    RandomModulator randomModulator[2];
    LfoModulator lfo[3]; // LFO 1, LFO 2, vibrato
    // The instrument-wide running states, ticked every 32 internal samples, and the random
    // states' outputs at every sample of the block (sized to the block in prepare).
    LfoModulatorState lfoState[3];
    StepModulatorState stepState[2];
    RandomModulatorState randomState[2];
    std::unique_ptr<float[]> randomOutput[2];
    std::int64_t randomOutputSize = 0;
    std::int32_t controlCounter = 1;
    std::uint64_t controlTicks = 0;
    double songPosition = 0.0;
    // The voices' modulator position at the block's start: the step sequencer's while it runs.
    double modulatorPosition = 0.0;
    double beatsPerSample = 0.0;
    float tempo = 120.0f;
    // Requests: a voice reset (setParameter) and a matrix re-classification (setParameter while
    // loading asks idle, idle hands it to process).
    std::atomic<std::uint8_t> voicesResetPending{ 0 };
    std::atomic<std::uint8_t> reclassifyRequest{ 0 };
    std::atomic<std::uint8_t> reclassifyPending{ 0 };
    float unisonScale = 1.0f;
    float unisonRandom[4] = {};

    // Data blocks.
    char contentFolder[kFolderSize] = {};
    char bankName[2][kBankSize] = {};
    std::atomic<std::uint8_t> bankIsA[2] = {};
    std::atomic<float> seqInput[5] = {};
    std::atomic<std::uint8_t> seqLegato{ 0 };
    std::atomic<float> seqSmoothHz[2] = {};
    std::atomic<float> seqSmoothCoef[2] = {};
    std::atomic<const void*> sequencer{ nullptr };
    std::uint8_t sequencerRunning = 0;
    std::atomic<std::uint8_t> loading{ 0 };
    std::atomic<int> cutRequests{ 0 };
    std::atomic<int> voiceCount{ 0 };
    std::int32_t voiceAnswer = 0;
    std::int32_t acceptsAnswer = 1;
    std::int32_t stepAnswer = 0;
    // The display voice's current steps of Mod1 and Mod2, published with its display values.
    std::atomic<std::int32_t> displayStep[2] = {};
    float displayAnswer = 0.0f;
    std::atomic<float> display[kDisplayValues] = {};
    ModernAnalogV2Trace trace[2];
    float traceCopy[2][kTraceValues] = {};
    // Step presets: setParameter wants one; idle takes the free slot (0 → 3), reads the file and
    // hands it over (2); process applies it (4) and frees the slot (0).
    std::atomic<std::uint8_t> presetWanted[2] = {};
    std::atomic<int> presetState[2] = {};
    ModernAnalogV2StepPresets::Values presetValues[2];
    // De-click tails: left, right, coefficient, done.
    struct Tail {
        float left = 0.0f;
        float right = 0.0f;
        float coefficient = kTailDecay;
        std::uint8_t done = 1;
    };
    Tail tails[kTails];
    std::int32_t tailIndex = 0;

    // Click: the request from the owner's thread, then the audio thread's state.
    std::atomic<float> clickRequest{ 0.0f }; // 0: none; negative: accented
    float clickTarget = 0.0f;
    float clickGain = 0.0f;
    float clickLevel = 0.0f;
    float clickPhase = 0.0f;
    float clickStep = 0.0f;
    std::int64_t clickCount = 0;
    std::int64_t clickLength = 0;
};

} // namespace Ysk::Z5M
