#pragma once
// The FM6 instrument's engine: its own 702-row table, parameter mapping with the version
// conversions of a restore, the data ids, engine-level MIDI and controllers, and the block
// structure of 64-sample control ticks with the fade-out while a restore is in progress.
// Created by the patch host's part factory inside a patch on the owner thread; process,
// handleMidi and the voice operations run on the audio thread; setParameter on any thread;
// 'opas'/'opbs' (which leave the voices to the audio thread's next call), id 703 and idle on
// non-audio threads.

#include "dsp/blocks/InstanceDescriptors.h"
#include "dsp/blocks/notes/NotePriorityList.h"
#include "dsp/host/DAXVoiceManagedDSP.h"
#include "dsp/host/Z5MidiEvent.h"
#include "dsp/instruments/fm6/Fm6AttackLists.h"
#include "dsp/instruments/fm6/Fm6EffectKinds.h"
#include "dsp/instruments/fm6/Fm6Modulation.h"
#include "dsp/instruments/fm6/Fm6ParameterTable.h"
#include "dsp/instruments/fm6/Fm6Voice.h"

#include <atomic>
#include <cstdint>
#include <string>
#include <thread>

namespace Ysk::Z5M {
class Sample;
class content;
} // namespace Ysk::Z5M

namespace Ysk::Z5M::FM6 {

class FM6 : public DAXVoiceManagedDSP {
public:
    // One effect slot: the module in place (published by exchange, used between busy + 1 and − 1),
    // the kind asked for and the kind built, and the module's rows as the instrument shows them.
    struct Fm6EffectSlot {
        std::atomic<vqDSP*> module{nullptr};
        std::atomic<std::uint64_t> busy{0};
        std::atomic<bool> enabled{true};
        // A slot switched off is rebuilt from a cleared state by the owner before it runs again.
        std::atomic<bool> rebuild{false};
        std::atomic<std::int32_t> requestedKind{0};
        std::int32_t currentKind = 0;
        std::atomic<std::int64_t> modulatedIndex{-1};
        std::atomic<std::int32_t> parameterCount{0};
        // Rows set since the audio thread last passed them to the module, one bit per row: the
        // module hears its parameters only on the audio thread, at the next control tick or block.
        std::atomic<std::uint64_t> changedRows{0};
        vqParameterInfo rows[Fm6Row::kEffectSlotRows] = {};
    };
    static_assert(Fm6Row::kEffectSlotRows <= 64, "a slot's changed rows fit one 64-bit word");
    // The changed settings' bits: one a matrix slot, then one each for the other rows the audio
    // thread plays from a copy of its own.
    enum ChangedSetting : int {
        kChangedPolyphony = kFm6MatrixSlots,
        kChangedFilter1Type,
        kChangedFilter2Type,
        kChangedCounterRange,                           // 2 bits, one a note counter
        kChangedCounterMode = kChangedCounterRange + 2, // 2 bits
        kChangedEnvelopeStretch = kChangedCounterMode + 2,
        kChangedSettingCount
    };
    static_assert(kChangedSettingCount <= 64, "the changed settings fit one 64-bit word");

    static constexpr std::uint32_t kFolderId = 703;
    static constexpr std::uint32_t kSuspendId = fourCharCode("opas");
    static constexpr std::uint32_t kResumeId = fourCharCode("opbs");
    static constexpr std::uint32_t kChannelNameId = fourCharCode("chna");
    static constexpr std::uint32_t kChannelKeyId = fourCharCode("chnk");
    static constexpr std::uint32_t kSourceMeterId = fourCharCode("imo0");
    static constexpr std::uint32_t kTargetMeterId = fourCharCode("omo0");
    // A content folder path, terminator included, longer than this is refused.
    static constexpr std::int64_t kMaxFolderBytes = 1024;
    static constexpr std::int64_t kControlPeriod = 64;
    static constexpr float kSuspendFade = 0.89f;
    static constexpr int kPolyVoices = 64;
    static constexpr int kPolyStep = 8;      // "Poly"
    static constexpr int kRetriggerStep = 1; // "Retrigger"
    // Voice tag: 8 per operator and filter in use, 8 for the voice itself, 4 for an attack sample.
    static constexpr std::int32_t kTagUnit = 8;
    static constexpr std::int32_t kTagAttack = 4;
    static constexpr float kFullVolume = 6.0f;
    static constexpr float kVolumeScale = 0.00037200074f; // 6 / 127²
    static constexpr float kControllerScale = 1.0f / 127.0f;
    // Voice events: a full start, and a mono start or legato retune.
    static constexpr std::int32_t kStartEvent = 16;
    static constexpr std::int32_t kMonoEvent = 1001;
    static constexpr float kKillMilliseconds = 10.0f;

    // parent must be the enclosing patch for the instrument to play.
    FM6(vqDSP_Parent* parent, vqStreamInfo* info);
    ~FM6() override;

    bool setData(std::uint32_t id, const void* data, std::int64_t size) override;
    void* getData(std::uint32_t id, std::int64_t* size) override;
    void tempoChanged(std::uint32_t changes, double positionJump) override;
    bool prepare(vqStreamInfo* info) override;
    // Loads a requested attack sample (owner or editing thread), then the base's idle.
    void idle() override;
    const vqParameterInfo* getParameterInfo(int index) override;
    // Patch events, or raw 0x80, 0x90, 0xA0, 0xB0 and 0xD0 messages of three bytes.
    bool handleMidi(const std::uint8_t* message) override;
    void setParameter(int index, float value) override;
    // The declared defaults (a slot's rows: its module's), with everything derived from them.
    void resetToDefaults() override;
    bool isParameterInfoDynamic(int index) override;
    bool isParameterHidden(int index) override;
    void renderVoices(float** in, float** out, std::int64_t frames, std::uint64_t* flags, std::int64_t offset) override;
    void handleQueuedEvent(DAXVoiceEvent* event) override;
    // Stealing only kills: the voice fades out over 10 ms and the render frees it.
    void removeVoice(Z5Voice* voice, Z5DeclickPair* declick) override;
    // Frees at once.
    void removeVoiceWithEvents(Z5Voice* voice, Z5DeclickPair* declick) override;

    // What tests and the owner read of the engine.
    // The voice limit, the retrigger switch and the envelope stretch as their rows set them, on
    // any thread.
    int getVoiceLimit() const;
    bool isRetrigger() const;
    float getEnvelopeStretch() const;
    // The same and the filter types (0 off) as the audio thread last took them over.
    int getPlayedVoiceLimit() const { return voiceLimit; }
    bool isPlayedRetrigger() const { return retrigger; }
    float getPlayedEnvelopeStretch() const { return envelopeStretch; }
    std::int32_t getPlayedFilterType(int lane) const { return lane == 0 ? filter1Type : filter2Type; }
    bool isSuspended() const { return suspended.load(); }
    bool isAllSoundOff() const { return allSoundOff; }
    bool isSustainHeld() const { return sustainHeld; }
    float getBendFactor() const { return bendFactor; }
    float getVolumeFactor() const { return volumeFactor; }
    float getSource(int source) const { return modulation.source[source]; }
    // A matrix slot as its rows set it, on any thread.
    Fm6ModSlot getModSlot(int slot) const;
    // The slot the matrix runs: its rows as the audio thread last took them over.
    const Fm6ModSlot& getPlayedModSlot(int slot) const { return matrix[slot]; }
    const Fm6ModArrays& getModulation() const { return modulation; }
    const Fm6Lfo& getGlobalLfo(int j) const { return globalLfos[j]; }
    const Fm6Ramp& getGlobalRamp(int r) const { return globalRamps[r]; }
    // A note counter as the audio thread runs it.
    const Fm6NoteCounter& getNoteCounter(int c) const { return noteCounters[c]; }
    const std::string& getContentFolder() const { return contentFolder; }
    std::uint32_t getChangeCounter() const { return changeCounter; }
    std::int64_t getControlTicks() const { return controlTicks; }
    vqDSP* getEffect(int slot) const { return effects[slot].module.load(); }
    int getEffectKind(int slot) const { return effects[slot].currentKind; }
    // A module's descriptor of p changed: its row is mirrored and the observer told.
    void effectDescriptorChanged(int slot, int p);
    Sample* getAttackSample() const { return attackSample.load(); }
    int getLoadedAttack() const { return loadedAttack; }
    const vqParameterType* getAttackList() const { return attackList.get(); }
    bool playsNotes() const { return poolFits; }
    const NotePriorityList& getHeldNotes() const { return heldNotes; }
    float getLastFrequency() const { return lastFrequency; }
    bool isOwnerThread() const { return std::this_thread::get_id() == ownerThread; }

private:
    class RenderScope;

    // The stream taken, every row re-applied and the slots' modules prepared.
    void prepareSettings(vqStreamInfo* info);
    // Every voice back to the patch's pool, the voice limit applied, the note state and the global
    // modulators cleared, one control tick. The audio thread, or the owner while nothing renders.
    void restartVoices();
    // Audio thread: a voice limit taken over since the pool last changed empties the pool (the
    // voices and their queued starts) and becomes its limit.
    void applyPolyphonyChange();
    // Any thread: what a row set changes, or marks for the audio thread to take over.
    void applyRow(int row, float& v);
    // A stepped row's step, its list's offset taken off.
    int rowStep(int row) const;
    void updateVoiceTag();
    void switchType(int row, bool second, bool mirrored);
    void handleController(int number, int value);
    void resetControllers();
    void controlTick();
    void updateLfoSettings(Fm6Lfo* lfos, const Fm6ModArrays& arrays);
    float sampleRate() const;
    void renderBlock(float* left, float* right, std::int64_t n, std::uint64_t* flags);
    void waitForRenders() const;
    void loadAttackSample();
    void createEffect(int slot);
    void processEffect(int slot, float* left, float* right, std::int64_t n, std::uint64_t* flags, bool silentSoFar,
                       bool& sounded);
    void modulateEffects();
    // Audio thread, under the slot's busy count: the rows set since the last call reach module.
    void applyChangedRows(int slot, vqDSP& module);
    void publishAttackList(Fm6AttackLists::List list);
    // Audio thread, or the owner while nothing renders: the matrix slots whose rows were set
    // since the last call are rebuilt whole from their rows, and the other settings marked are
    // taken over from theirs.
    void takeChangedSettings();
    // Frees every voice, each releasing its attack sample.
    void releaseVoices();
    void attackStart(Fm6Voice& v);
    void attackRelease(Fm6Voice& v);
    void attackKill(Fm6Voice& v);
    void attackPitch(Fm6Voice& v, float rateScale);
    float attackSemitones(const Fm6Voice& v, const Sample* sample) const;

    // Notes and voices.
    void noteOn(const Z5MidiEvent& e, bool raw);
    void monoNoteOn(const Z5MidiEvent& e);
    void noteOff(const Z5MidiEvent& e);
    void queueVoiceEvent(Z5Voice* voice, std::int32_t kind, const Z5MidiEvent& e, std::int32_t delay, float restart);
    void voiceStart(Z5Voice* voice, const Z5MidiEvent& e, std::int32_t delay);
    void voiceSetNote(Z5Voice* voice, int key, int velocity);
    void voiceRelease(Z5Voice* voice);
    void voiceKill(Z5Voice* voice);
    bool voiceRender(Z5Voice* voice, std::int64_t n);
    bool voiceRenderChunk(Z5Voice* voice, std::int64_t offset, std::int64_t n);
    void voiceControlTick(Z5Voice* voice);
    void voiceSetupEnvelopes(Fm6Voice& v, bool trigger);
    void voicePitch(Fm6Voice& v);
    void voiceGlide(Fm6Voice& v, bool legato, bool force, float frequency);
    void voiceFmCore(Fm6Voice& v, std::int64_t offset, std::int64_t n);
    void voiceSnap(Fm6Voice& v);
    void voiceSetupFilters(Fm6Voice& v);
    float velocityCurve(float x, int row) const;
    float voiceRow(const Fm6Voice& v, int row) const { return v.mod.modulated(row, readValue(row)); }

    ParameterNameStore names;
    vqParameterInfo table[Fm6Row::kCount];
    InstanceDescriptors switched;
    std::thread::id ownerThread;
    std::string contentFolder;

    // The audio thread's own slots; any thread sets the rows and marks the slot, one bit a slot,
    // or another of the played settings below (ChangedSetting).
    Fm6ModSlot matrix[kFm6MatrixSlots];
    std::atomic<std::uint64_t> changedSettings{0};
    Fm6ModArrays modulation;
    Fm6Meters meters;
    Fm6Lfo globalLfos[kFm6Lfos];
    Fm6Ramp globalRamps[2];
    // The audio thread's own, as are the voice limit, retrigger, stretch and filter types below.
    Fm6NoteCounter noteCounters[2];
    NotePriorityList heldNotes;
    // The bus frames of a control period, left and right per bus.
    float busLeft[Fm6Voice::kBuses][kControlPeriod] = {};
    float busRight[Fm6Voice::kBuses][kControlPeriod] = {};
    float lastFrequency = 0.0f;
    bool poolFits = false;
    bool effectsSounded = false;

    Fm6EffectSlot effects[kFm6EffectSlots];
    content* cache = nullptr;
    Fm6AttackLists::List attackList;
    // Row 436 as this instance shows it: two records, the one in use named by the index.
    vqParameterInfo attackRows[2] = {};
    std::atomic<int> attackRowInUse{0};
    std::atomic<Sample*> attackSample{nullptr};
    std::atomic<std::uint64_t> attackReaders{0};
    std::int32_t loadedAttack = 0;
    float meterCopy = 0.0f;

    float bendFactor = 1.0f;
    float volumeFactor = kFullVolume;
    float lastLeft = 0.0f;
    float lastRight = 0.0f;
    std::atomic<std::int32_t> requestedAttack{0};
    // The voice tag as the settings give it; the audio thread takes it over at its next block.
    std::atomic<std::int32_t> settledTag{kTagUnit * 2};
    std::int64_t controlCountdown = kControlPeriod;
    std::int64_t controlTicks = 0;
    std::atomic<std::uint32_t> changeCounter{0};
    bool allSoundOff = false;
    bool sustainHeld = false;
    std::atomic<bool> legacyPolyphony{false};
    std::atomic<bool> legacySync{false};
    std::atomic<bool> polyphonyChanged{false};
    // The audio thread's own copies of their rows (the changed settings say when to take them).
    std::int32_t voiceLimit = 6;
    bool retrigger = false;
    float envelopeStretch = 1.0f;
    std::int32_t filter1Type = 0;
    std::int32_t filter2Type = 0;
    // Set by 'opbs' on its thread; the audio thread restarts the voices at its next call.
    std::atomic<bool> restartPending{false};
    std::atomic<bool> suspended{false};
    std::atomic<std::int64_t> rendersRunning{0};
};

} // namespace Ysk::Z5M::FM6
