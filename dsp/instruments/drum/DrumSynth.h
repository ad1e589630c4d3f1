#pragma once
// The drum instrument: one kit of one of eight instruments, mixed from up to ten sections (two
// kick engines, two membranes, two grain noises, three sample players and a metal engine).
// Sixteen visible parameters (kit, output, velocity, One-Shot, glide, Chromatic, eight macro
// knobs that drive hidden kit rows) and 266 hidden ones; kit files and noise samples from the folder its owner sends. A hit is rendered
// live and recorded into a ten-second 16-bit cache; the same hit again plays the cache.
//
// Threads: setParameter, handleMidi and rendering run on the audio thread without allocation,
// locks or files. setData and idle run on the owner's non-audio thread: a kit is read there into
// a staged record that the audio thread installs at its next block; a noise set is published by
// one atomic pointer and released on the idle thread once nothing plays from it. The pitch text
// and the macro names the audio thread writes reach the owner's thread through three-copy
// snapshot hand-overs.

#include "dsp/blocks/InstanceDescriptors.h"
#include "dsp/blocks/SnapshotHandOver.h"
#include "dsp/content/Z5ContentQueue.h"
#include "dsp/host/DAXVoiceManagedDSP.h"
#include "dsp/host/Z5MidiEvent.h"
#include "dsp/instruments/base/voice-managed/PooledVoiceState.h"
#include "dsp/instruments/drum/DrumGrainSection.h"
#include "dsp/instruments/drum/DrumKickSections.h"
#include "dsp/instruments/drum/DrumKitFile.h"
#include "dsp/instruments/drum/DrumMembraneSection.h"
#include "dsp/instruments/drum/DrumMetalSection.h"
#include "dsp/instruments/drum/DrumSampleSection.h"
#include "dsp/instruments/drum/DrumNoiseSet.h"
#include "dsp/instruments/drum/DrumSynthParameters.h"

#include <atomic>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace Ysk::Z5M {

class Z5Patch;

class DrumSynth : public DAXVoiceManagedDSP {
public:
    static constexpr int kMaxVoices = 2;
    static constexpr std::int32_t kCacheVoiceIndex = 8;
    static constexpr std::uint32_t kParametersChangedId = 283;
    static constexpr std::uint32_t kFolderId = 284;
    static constexpr std::uint32_t kRestoringId = 285;
    static constexpr std::uint32_t kForceReloadId = 286;
    static constexpr std::uint32_t kMacroNameId = 1040; // .. 1047
    static constexpr std::uint32_t kPitchTextId = 1050;
    static constexpr std::uint32_t kChunkId = fourCharCode("chnk");
    static constexpr std::uint32_t kChunkAltId = fourCharCode("chna");
    static constexpr std::uint32_t kChunkValue = 1089;
    static constexpr int kFolderCapacity = 1024;
    static constexpr const char* kNoiseFolderSuffix = "/Noises/";
    static constexpr float kCacheScale = 27306.666f;
    static constexpr float kCacheSeconds = 10.0f;
    static constexpr std::uint8_t kChokeMarker = 0x70;
    static constexpr int kPitchTextCapacity = 64;
    static constexpr int kPitchTextEvent = 8;

    enum Mode : std::int32_t { kLiveRecord = 0, kLive = 1, kRecordOnly = 2, kPlayback = 3 };

    // What a hit holds, in its pool block after the voice header (or in the module for the
    // background copy). Every field is set when the voice starts.
    struct Voice {
        std::int32_t startDelay = 0;
        std::int32_t glideCountdown = 0;
        std::int32_t key = 0;
        float gain = 0.0f;
        std::uint8_t active[DrumSection::kCount] = {};
        std::uint8_t fastFade[DrumSection::kCount] = {};
        float level[DrumSection::kCount] = {};
        float multiplier[DrumSection::kCount] = {};
        float hold[DrumSection::kCount] = {};
        float sectionTime = 0.0f;
        std::int32_t mode = kLive;
        std::int32_t playbackPosition = 0;
        std::int32_t playbackEnd = 0;
        float playbackGain = 1.0f;
        float playbackMultiplier = 1.0f;
        std::int32_t glideKey = -1;
        std::uint8_t held = 0;
        std::uint8_t sequence = 0;
        std::uint8_t sounding = 0;
        float pendingGlideFactor = 1.0f;
        std::int32_t pendingGlideKey = -1;
        DrumNoiseSet* noise = nullptr;
        DrumKickState kick;
        DrumK9State k9;
        DrumMembraneState membrane[2];
        DrumMetalState metal;
        DrumSampleState sample[3];
        DrumGrainState grain[2];
        float metalEnvelope = 1.0f;
        float metalStep = 0.0f;
    };
    using VoiceState = PooledVoiceState<Voice>;

    // parent must be the enclosing patch for the drum to play.
    DrumSynth(vqDSP_Parent* parent, vqStreamInfo* info);
    ~DrumSynth() override;

    bool setData(std::uint32_t id, const void* data, std::int64_t size) override;
    void* getData(std::uint32_t id, std::int64_t* size) override;
    bool prepare(vqStreamInfo* info) override;
    // A patch event, a raw 0x80, 0x90 or 0xB0 message, or the drum's own choke marker.
    bool handleMidi(const std::uint8_t* message) override;
    void idle() override;
    void setParameter(int index, float value) override;
    bool isParameterInfoDynamic(int index) override;
    const vqParameterInfo* getParameterInfo(int index) override;
    void process(float** in, float** out, std::int64_t frames, std::uint64_t* flags, std::int64_t offset) override;
    void renderVoices(float** in, float** out, std::int64_t frames, std::uint64_t* flags, std::int64_t offset) override;
    void handleQueuedEvent(DAXVoiceEvent* event) override;
    // Taken by the pool for another hit: the voice fades (it is freed when it falls silent).
    void removeVoice(Z5Voice* voice, Z5DeclickPair* declick) override;
    // A voice with a start still queued goes at once.
    void removeVoiceWithEvents(Z5Voice* voice, Z5DeclickPair* declick) override;
    void voiceEnded(Z5Voice* voice, Z5DeclickPair* declick) override;

    // What tests read of the engine.
    bool playsNotes() const { return poolFits; }
    bool isKitReady() const { return kitReady.load(); }
    bool isCacheValid() const { return cacheValid; }
    bool isCacheDirty() const { return cacheDirty; }
    std::int32_t getRecordedLength() const { return recordedLength; }
    std::int32_t getCacheCapacity() const { return capacity; }
    bool isBackgroundRunning() const { return backgroundRunning; }
    bool areNoiseSamplesLoaded() const;
    float getOutputGain() const { return outputGain; }
    float getVelocity2Amount() const { return velocity2Amount; }
    bool isSectionOn(int section) const { return sectionOn[section] != 0; }
    bool isK9HoldUntilRelease() const { return k9.holdUntilRelease != 0; }
    // The audio thread's own macros and pitch row (the owner's thread reads the names through getData).
    const DrumMacro& getMacro(int m) const { return macros[m]; }
    std::int32_t getPitchIndex() const { return pitchIndex; }
    // Owner's thread: the newest pitch text the audio thread finished (empty when none).
    const char* getPitchText();
    std::int32_t getCurrentInstrument() const { return currentInstrument.load(); }
    std::int32_t getCurrentModel() const { return currentModel.load(); }
    const DrumKickBlock& getKickBlock() const { return kick; }
    const DrumK9Block& getK9Block() const { return k9; }
    const DrumMembraneBlock& getMembraneBlock(int m) const { return membrane[m]; }
    const DrumSampleBlock& getSampleBlock(int k) const { return sample[k]; }
    const DrumGrainBlock& getGrainBlock(int g) const { return grain[g]; }
    // The voice of a key, in the chain (null when none).
    Voice* voiceOfKey(int key) const;
    static int pitchOffset(int key);

private:
    struct NoiseRetired {
        DrumNoiseSet* set = nullptr;
        std::uint32_t retiredAt = 0;
    };
    enum StageState : int { kStageFree = 0, kStageWriting = 1, kStageReady = 2, kStageInstalling = 3 };
    // The pitch text with the row it names (0: none, so no text is answered).
    struct PitchTextSnapshot {
        std::int32_t index = 0;
        char text[kPitchTextCapacity] = {};
    };
    // The names of the installed kit's macros (empty for a macro it does not name).
    struct MacroNamesSnapshot {
        char name[DrumRow::kMacroCount][DrumMacro::kNameCapacity] = {};
    };
    static constexpr int kMaxRetired = 8;

    void applyRow(int index, float v);
    void applyModel(float v);
    void applyInstrument(float v);
    void applyMacro(int m, float v);
    void updateVoiceTag();
    // Writes the text of the pitch row into the spare snapshot and publishes it.
    void updatePitchText();
    void writePitchText(char* out, std::size_t capacity);
    // Owner's thread: the newest published snapshot.
    const PitchTextSnapshot& adoptPitchText();
    // Copies the macros' names into the spare snapshot and publishes it.
    void publishMacroNames();
    bool loadNoiseSamples();
    void releaseRetiredNoise(bool all);
    void takeNoiseSet();
    // Idle, when a kit load is pending: reads the kit files of the current instrument and model
    // into the staged record (retried at the next idle while the audio thread installs the last).
    void loadKit();
    // Audio thread, at a block's start: applies a staged kit to the parameters and macros.
    void installStagedKit();
    void installKit(const DrumKit& kit);
    void applyVelocity2(int velocity);

    bool noteOn(const Z5MidiEvent& e);
    void noteOff(const Z5MidiEvent& e);
    void controller(const Z5MidiEvent& e);
    void chokeMarker(std::uint8_t sequence);
    bool willGlide(const Voice& v) const;
    void choke(Z5Voice* voice, Voice& v, bool request, bool releaseOnlyAboveFading);
    // Step 1 of a choke: a recording voice hands its recording over or is fade-killed; true when killed.
    bool settleRecording(Z5Voice* voice, Voice& v, bool request);
    void fadeKill(Z5Voice* voice, Voice& v);
    void handOver(Voice& v, bool request);
    void fadeAll(Voice& v, float kickMultiplier, float otherMultiplier);
    bool startHit(const Z5MidiEvent& e, int mode, int tag, int requestIndex, float pitchFactor);
    void startDrumVoice(Z5Voice* voice, Voice& v, int mode, const Z5MidiEvent& e, int delay, float pitchFactor);
    bool playbackSounding() const;
    void renderPiece(float* left, float* right, std::int64_t n, std::uint64_t* flags);
    bool renderVoice(Voice& v, float* left, float* right, std::int64_t n, bool hasOwner);

    InstanceDescriptors descriptorCopies;
    bool poolFits = false;
    Z5Patch* enclosingPatch = nullptr;

    DrumMacro macros[DrumRow::kMacroCount];
    std::atomic<std::int32_t> macroTargets[DrumRow::kMacroCount] = {};
    SnapshotHandOver<MacroNamesSnapshot> macroNames; // written by the audio thread, read by the owner's
    bool inMacro = false;
    char kitFolder[kFolderCapacity] = {};
    char noiseFolder[kFolderCapacity] = {};

    float sampleRate = 44100.0f;
    float samplePeriod = 1.0f / 44100.0f;
    std::atomic<bool> parametersChanged{false};
    std::uint8_t sectionOn[DrumSection::kCount] = {};
    float fastFadeMultiplier = 1.0f, chokeMultiplier = 1.0f, releaseMultiplier = 1.0f;
    DrumKickBlock kick;
    DrumK9Block k9;
    DrumMembraneBlock membrane[2];
    DrumMetalBlock metal;
    DrumSampleBlock sample[3];
    DrumGrainBlock grain[2];

    std::int32_t velocity2Target = 0;
    float velocitySensitivity = 1.0f;
    float velocity2Amount = 0.0f;
    float outputGain = 0.441f;
    bool oneShot = true;
    float glideCoefficient = 1.0f;
    bool glideOff = false;
    bool chromatic = true;

    std::int32_t pitchIndex = 0;
    SnapshotHandOver<PitchTextSnapshot> pitchTexts; // written by the audio thread, read by the owner's
    std::atomic<bool> pitchTextChanged{false};
    std::atomic<bool> kitLoadPending{false};
    std::atomic<std::int32_t> currentInstrument{0};
    std::atomic<std::int32_t> currentModel{0};
    bool instrumentChanged = false;
    bool reapplying = false; // prepare is applying the stored values again

    std::atomic<bool> kitReady{false};
    std::atomic<bool> restoring{false};
    std::atomic<bool> forceReload{false};

    // Cache and note state.
    std::vector<std::int16_t> cacheLeft, cacheRight;
    // Spans are rendered in pieces of at most the prepared block (one frame before prepare).
    std::int64_t pieceFrames = 1;
    std::int32_t recordedLength = 0;
    std::int32_t capacity = 0;
    bool cacheDirty = true, cacheValid = false, recordingPending = false, liveRecording = false;
    std::int32_t lastPitchOffset = 0;
    std::int32_t lastVelocity = -1;
    std::int32_t lastHeldKey = -1;
    std::uint8_t sequence = 0;
    std::uint8_t lastSequenceSent = 0;
    Voice background;
    bool backgroundRunning = false;
    std::int32_t backgroundTag = 0;
    std::uint32_t chunkValue = kChunkValue;
    std::uint8_t changedAnswer = 0;

    // Kit staging.
    DrumKit stagedKit;
    std::atomic<int> stageState{kStageFree};

    // Noise sets: the idle thread publishes, the audio thread takes and reports what it uses.
    std::atomic<DrumNoiseSet*> latestNoise{nullptr};
    DrumNoiseSet* activeNoise = nullptr;
    std::atomic<std::uint32_t> audioBlocks{0};
    NoiseRetired retired[kMaxRetired];
    Z5ContentQueue releaseQueue;
};

} // namespace Ysk::Z5M
