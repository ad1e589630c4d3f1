#pragma once
// Base of the library's older voice-managed instruments: a time-ordered ring of MIDI
// messages the block is rendered around, a ring of voice events the instrument works off
// in its renderVoices, voice ids and tags reported to the observer, a stealing rule and a declick
// pair. Everything runs on the thread that processes the module, without allocation.

#include "dsp/base/vqDSP.h"
#include "dsp/host/Z5Voice.h"
#include "dsp/host/Z5VoiceUser.h"

#include <cstdint>

namespace Ysk::Z5M {

// A voice event as the instrument queues it: id, voice, then bytes whose meaning is the instrument's.
struct DAXVoiceEvent {
    static constexpr int kDataBytes = 56;
    std::uint32_t id = 0;
    Z5Voice* voice = nullptr;
    std::uint8_t data[kDataBytes] = {};
};

// A MIDI message waiting for its frame; bytes 4 to 7 of the event hold its frame offset.
struct DAXQueuedMidi {
    static constexpr int kEventBytes = 20;
    std::int32_t time = 0;
    std::uint8_t event[kEventBytes] = {};
};

// The operations a voice-managed instrument adds to the module interface.
class Z5DAXVoiceManagedInterface : public vqDSP {
public:
    using vqDSP::vqDSP;

    virtual void stealVoice(int urgency, bool force) = 0;
    virtual void processQueuedEvents() = 0;
    virtual void removeVoiceWithEvents(Z5Voice* voice, Z5DeclickPair* declick) = 0;
    virtual void removeVoice(Z5Voice* voice, Z5DeclickPair* declick) = 0;
    virtual void renderVoices(float** in, float** out, std::int64_t frames, std::uint64_t* flags,
                              std::int64_t offset) = 0;
    virtual void handleQueuedEvent(DAXVoiceEvent* event) {}
};

class DAXVoiceManagedDSP : public Z5DAXVoiceManagedInterface, public Z5VoiceUser {
public:
    static constexpr int kEventCapacity = 64;
    static constexpr int kMidiCapacity = 100;
    static constexpr int kVoiceIdCount = 64;
    static constexpr int kMaxMidiBytes = DAXQueuedMidi::kEventBytes;
    static constexpr int kNoMidiTime = 99999999;
    static constexpr float kDefaultDeclickDecay = 0.9f;
    static constexpr float kDeclickFloor = 1e-6f;
    static constexpr float kNoVoiceLevel = 100000.0f;
    // Highest steal level accepted at urgency 0, 1 and 2; any other urgency takes every level.
    static constexpr float kUrgencyLevels[3] = {0.01f, 0.1f, 0.5f};
    // The code of a note-off event as the instruments queue it.
    static constexpr std::uint8_t kNoteOffCode = 0x20;

    DAXVoiceManagedDSP(vqDSP_Parent* parent, vqStreamInfo* info);
    ~DAXVoiceManagedDSP() override = default;

    void process(float** in, float** out, std::int64_t frames, std::uint64_t* flags,
                 std::int64_t offset) override;

    void stealVoice(int urgency, bool force) override;
    void processQueuedEvents() override;
    void removeVoiceWithEvents(Z5Voice* voice, Z5DeclickPair* declick) override;
    void removeVoice(Z5Voice* voice, Z5DeclickPair* declick) override;

    // A voice from the patch's pool with the next id, steal level 1 and the tag; null when none.
    Z5Voice* startVoice(int tag);
    int nextVoiceId();
    bool hasEventSpace() const { return eventCount < kEventCapacity; }
    // Copies the event into the ring; false (ring unchanged) when it is full.
    bool queueEvent(DAXVoiceEvent* event, bool sameEvent);

    // Appends; dropped when the ring is full. At most kMaxMidiBytes bytes are kept.
    void queueMidi(int time, const void* message, int length);
    // Before the first queued message due later than time; dropped when the ring is full.
    void insertMidiSorted(int time, const void* message, int length);
    int nextMidiTime() const;
    void handleNextMidi();
    void shiftMidiTimes(int frames);
    // True when a queued note-off for key is due at or before time.
    bool findQueuedNoteEvent(int time, int key) const;

    Z5Voice* findQuietestVoice(float* level) const;
    Z5Voice* findVoiceById(int id) const;
    // Adds the declick pair into both channels while it decays; a half below the floor becomes 0.
    void applyDeclick(float* left, float* right, std::int64_t frames, float decay);

    int getEventCount() const { return eventCount; }
    int getMidiCount() const { return midiCount; }
    const DAXQueuedMidi& queuedMidi(int position) const { return midi[(midiRead + position) % kMidiCapacity]; }
    bool isHandlingQueuedMidi() const { return inQueuedMidi; }
    bool areEventsPending() const { return eventsPending; }

    Z5DeclickPair declick;
    float declickDecay = kDefaultDeclickDecay;
    std::int32_t voiceTag = 1;

private:
    void takeNextMidi();

    DAXVoiceEvent events[kEventCapacity];
    std::int32_t eventCount = 0;
    std::int32_t eventRead = 0;
    bool inQueuedMidi = false;
    std::uint32_t eventIdCounter = 0;
    bool eventsPending = false;
    std::int32_t voiceIdCounter = -1;
    DAXQueuedMidi midi[kMidiCapacity];
    std::int32_t midiCount = 0;
    std::int32_t midiRead = 0;
};

} // namespace Ysk::Z5M
