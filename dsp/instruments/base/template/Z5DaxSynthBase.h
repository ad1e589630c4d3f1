#pragma once
// The template instruments' engine without their voice counts: five time-stamped queues fed by
// handleMidi and drained inside process at each event's sample, the voice rules (mono, legato,
// return to held note, polyphony, repeated notes, sustain, stealing with a declick), the voice
// accounting reported to the observer and the parameter batch. Z5DaxSynth<N, U> adds the pools.
// handleMidi, process, serviceVoices and stealVoice run on the audio thread, one at a time;
// setParameter and the batch ids may come from another thread (values reach the voices at the
// next process); nothing on the audio thread allocates.

#include "dsp/blocks/notes/NotePriorityList.h"
#include "dsp/host/DAXVoiceManagedDSP.h"
#include "dsp/host/Z5MidiEvent.h"
#include "dsp/instruments/base/template/TimeStampedQueue.h"
#include "dsp/instruments/base/template/VoiceManager.h"

#include <atomic>
#include <cstdint>
#include <memory>
#include <utility>
#include <vector>

namespace Ysk::Z5M {

class Z5DaxSynthBase : public Z5DAXVoiceManagedInterface {
public:
    static constexpr int kQueueSize = 128;
    using EventQueue = TimeStampedQueue<Z5MidiEvent, kQueueSize>;
    static constexpr std::uint32_t kBatchBeginId = fourCharCode("opbs");
    static constexpr std::uint32_t kBatchApplyId = fourCharCode("opas");
    static constexpr float kSuspendedFade = 0.89f;
    static constexpr float kAudibleEnergy = 1e-10f;
    static constexpr float kInitialDeclickFactor = 0.9f;
    static constexpr float kDeclickRate = 4000.0f;
    static constexpr float kDeclickFloor = 1e-6f;
    static constexpr int kUrgencies = 5;
    // Highest |lastLeft| + |lastRight| a voice may have to be killed at urgency 0..4.
    static constexpr float kKillThresholds[kUrgencies] = {0.01f, 0.1f, 0.5f, 1000.0f, 1000.0f};
    static constexpr int kSecondPassUrgency = 3;
    enum RepeatedNoteMode : std::int32_t { kPileUp = 0, kSteal = 1, kRetrigger = 2 };
    // Controllers the synth handles itself.
    static constexpr int kSustainController = 64;
    static constexpr int kSustainThreshold = 63;
    static constexpr int kAllSoundOff = 120;
    static constexpr int kResetControllers = 121;
    static constexpr int kAllNotesOff = 123;
    // Raw status bytes taken besides the patch's codes.
    static constexpr std::uint8_t kRawNoteOff = 0x80;
    static constexpr std::uint8_t kRawNoteOn = 0x90;
    static constexpr std::uint8_t kRawController = 0xB0;
    // A raw MIDI data byte has seven bits; the highest velocity.
    static constexpr std::uint8_t kRawDataMask = 0x7F;
    static constexpr int kTopVelocity = 127;
    static constexpr std::uint8_t kNoteQueue = 0, kControllerQueue = 1, kKeyPressureQueue = 2,
                                  kChannelPressureQueue = 3, kPitchBendQueue = 4;
    static constexpr int kQueueCount = 5;

    Z5DaxSynthBase(vqDSP_Parent* parent, vqStreamInfo* info, std::int32_t voiceTag);
    ~Z5DaxSynthBase() override;

    // vqDSP. 'opbs' opens a parameter batch, 'opas' applies it and prepares the synth again; both
    // wait until no audio-thread call runs, so they never come from the audio thread.
    bool setData(std::uint32_t id, const void* data, std::int64_t size) override;
    bool prepare(vqStreamInfo* info) override;
    void tempoChanged(std::uint32_t changes, double positionJump) override;
    void process(float** in, float** out, std::int64_t numFrames, std::uint64_t* flags,
                 std::int64_t offset) override;
    // A patch event (a code below 0x80, read whole), or a raw message of three bytes of any
    // status, of which 0x80, 0x90 and 0xB0 are taken.
    bool handleMidi(const std::uint8_t* message) override;
    // Any thread. Outside a batch: stores, tells the observer, lets switchDescriptors follow it
    // and marks the index for applyParameter at the next process; inside one: only the batch's
    // copy. Indexes outside the table are ignored.
    void setParameter(int index, float value) override;
    float getParameter(int index) override;
    // The declared defaults, applied at the next process like any other change.
    void resetToDefaults() override;

    // The voice-managed interface; the template keeps its voices itself, so these do nothing.
    void processQueuedEvents() override {}
    void removeVoiceWithEvents(Z5Voice*, Z5DeclickPair*) override {}
    void removeVoice(Z5Voice*, Z5DeclickPair*) override {}
    void renderVoices(float**, float**, std::int64_t, std::uint64_t*, std::int64_t) override {}

    // Owner's duties, on the audio thread outside process.
    void stealVoice(int urgency, bool immediate) override;
    virtual void serviceVoices(std::int64_t numFrames);

    virtual void batchBegun() {}
    virtual void batchApplied() {}
    virtual void batchApplying(std::vector<float>& batch) {}
    virtual void postProcess(float** out, std::int64_t numFrames, std::uint64_t* flags, std::int64_t offset) {}
    // Audio thread (or prepare): acts on a parameter value.
    virtual void applyParameter(int index, float value) = 0;
    // The caller's thread, once setParameter or resetToDefaults stored a value outside a batch:
    // an instrument whose row switches another row's descriptor (a rate shown as a note division
    // while its Sync row is on) selects it here, so that the descriptor follows the stored value
    // at once, as a state reader needs; it selects it again in applyParameter for a batch.
    // Lock-free and without allocation.
    virtual void switchDescriptors(int index, float value) {}
    virtual bool renderVoices(float** in, float** out, std::int64_t numFrames, std::int64_t offset);
    virtual void noteOn(const Z5MidiEvent& note);
    virtual void noteOff(const Z5MidiEvent& note);
    virtual bool isSustainOn() { return sustainOn; }
    virtual void setSustain(bool on);
    virtual void controller(const Z5MidiEvent& message) = 0;
    virtual void allSoundOff() {}
    virtual void allNotesOff() {}
    virtual void resetControllers() {}
    virtual void keyPressure(const Z5MidiEvent& message) {}
    virtual void channelPressure(const Z5MidiEvent& message) {}
    virtual void pitchBend(const Z5MidiEvent& message) = 0;
    virtual void onTempoChange() {}

    // The rule's pieces, for instruments that override single operations.
    std::pair<float, float> killQuietestVoice(int urgency);
    void releaseFinishedVoices();
    // Quietest playing voice: key-up voices only, or (second pass) every playing voice.
    Z5DaxSynthVoiceBase* findQuietestVoice(bool keyUpOnly) const;

    std::int32_t getVoiceTag() const { return voiceTag; }
    VoicePool* getActiveManager() const { return activeManager; }
    std::size_t getActiveVoiceCount() const { return activeManager != nullptr ? activeManager->getActiveCount() : 0; }
    const vqStreamInfo& getStreamSnapshot() const { return snapshot; }
    EventQueue& getQueue(int which) { return queues[which]; }
    const NotePriorityList& getHeldNotes() const { return heldNotes; }
    std::uint64_t getPolyphony() const { return polyphony; }
    std::int32_t getRepeatedNoteMode() const { return repeatedNoteMode; }
    bool isBatchOpen() const { return buffering.load(std::memory_order_acquire); }
    float getDeclickFactor() const { return declickFactor; }
    bool wasVoiceStolen() const { return voiceStolen; }
    std::int64_t getSamplesSinceNoteOn() const { return samplesSinceNoteOn; }

protected:
    // A note-on or note-off as handleMidi takes it: a raw 0x8n or 0x9n message (three bytes) or
    // the patch's note event (read whole). The key is the byte as sent; the velocity is a raw
    // message's data byte without its top bit (0x80 is velocity 0), or the event's byte held to
    // 127. A raw message has frame 0.
    struct NoteMessage {
        int key = 0;
        int velocity = 0;
        std::int32_t frame = 0;
        bool on = false; // a note-on whose velocity is not 0
    };
    // For an instrument that looks at notes before the template takes them (its arpeggiator):
    // false, leaving note alone, for any other message. Any thread; reads nothing else.
    static bool readNoteMessage(const std::uint8_t* message, NoteMessage& note);

    // Entered by every audio-thread call (process, handleMidi, serviceVoices, stealVoice) for its
    // whole run: a batch on another thread waits until none is inside, and while the batch is
    // open the calls see it suspended and leave the engine alone.
    class AudioCallScope {
    public:
        explicit AudioCallScope(Z5DaxSynthBase& synth) : depth(synth.processDepth)
        {
            depth.fetch_add(1);
            open = !synth.suspended.load();
        }
        ~AudioCallScope() { depth.fetch_sub(1); }
        AudioCallScope(const AudioCallScope&) = delete;
        AudioCallScope& operator=(const AudioCallScope&) = delete;
        // False while a batch holds the synth suspended.
        bool engineFree() const { return open; }

    private:
        std::atomic<std::int64_t>& depth;
        bool open;
    };

    // Declares the table and sizes the batch copy and the pending marks (constructor only).
    void declareSynthParameters(const vqParameterInfo* table, std::int64_t visible, std::int64_t total);
    void setActiveManager(VoicePool* manager) { activeManager = manager; }
    // Applies every parameter marked since the last call (audio thread).
    void applyPendingParameters();
    // A value the instrument changes itself on the audio thread (a step it recorded, the step it
    // shows): stored and told to the observer as setParameter does, but neither handed to
    // switchDescriptors nor marked for applyParameter; inside a batch only the batch's copy.
    // False when the index names nothing or the batch took the value.
    bool storeAndReport(int index, float value);
    // setParameter, then, outside a batch, applyParameter at once: the instrument's own change
    // that acts in the block it is made in.
    void setOwnParameter(int index, float value);

    std::int32_t voiceTag;
    VoicePool* activeManager = nullptr;
    vqStreamInfo snapshot;
    std::atomic<bool> buffering{false};
    std::atomic<bool> suspended{false};
    std::atomic<std::int64_t> processDepth{0};
    std::vector<float> parameterBuffer;
    float lastLeft = 0.0f;
    float lastRight = 0.0f;
    std::uint64_t polyphony = 1;
    bool returnToHeldNote = true;
    bool legato = true;
    std::int32_t voiceOrderCounter = 0;
    std::int32_t eventCounter = 0;
    std::int64_t lastNoteOnPosition = -1;
    std::int64_t samplesSinceNoteOn = -1;
    std::int64_t blockPosition = 0;
    bool noteOnSeen = false;
    bool voiceStolen = false;
    bool declickActive = false;
    float declickFactor = kInitialDeclickFactor;
    float declickLeft = 0.0f;
    float declickRight = 0.0f;
    NotePriorityList heldNotes;
    std::int32_t repeatedNoteMode = kPileUp;
    std::vector<QueueInterface*> queueList;
    EventQueue queues[kQueueCount];
    bool sustainOn = false;

private:
    void takeOver(Z5DaxSynthVoiceBase* voice, const Z5MidiEvent& note, int operation);
    void consumeNote(const Z5MidiEvent& record);
    void consumeController(const Z5MidiEvent& record);
    void killAllVoices();
    void notifyVoice(int event);
    void pushNoteOn(Z5MidiEvent event);
    void pushNoteOff(const Z5MidiEvent& event);
    void copyStreamScalars();

    std::unique_ptr<std::atomic<bool>[]> pending;
    std::int64_t pendingCount = 0;
    std::atomic<bool> anyPending{false};
};

} // namespace Ysk::Z5M
