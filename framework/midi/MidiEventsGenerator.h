#pragma once
// Collects MIDI events from any thread into VST 2 event lists for the audio
// thread. addEvent is lock-free; the audio thread takes one list per block.

#include "framework/midi/IMidiEventsGenerator.h"
#include "framework/threading/LockFreePool.h"
#include "framework/threading/LockFreeQueue.h"
#include "framework/platform/Vst2Interface.h"

#include <cstdint>
#include <memory>

namespace Vudarar {

class MidiEventsGenerator : public IMidiEventsGenerator {
public:
    static constexpr std::uint32_t kDefaultCapacity = 256;

    // At most `capacity` events per block; all storage is allocated here.
    explicit MidiEventsGenerator(std::uint32_t capacity = kDefaultCapacity);
    ~MidiEventsGenerator() override;
    MidiEventsGenerator(const MidiEventsGenerator&) = delete;
    MidiEventsGenerator& operator=(const MidiEventsGenerator&) = delete;

    // Any thread, the audio thread included. Answers false (and counts the
    // refusal) when `capacity` events already wait for the next block.
    bool addEvent(std::uint8_t status, std::uint8_t data1, std::uint8_t data2, std::uint8_t data3,
                  std::uint32_t deltaFrames) override;
    bool hasEvents() const override;

    // Audio thread, once per block: moves the waiting events into the next of
    // the two lists and hands it out. The list stays intact until the swap
    // after next, so the host may read it during the following block too.
    VstEvents* swapLists();
    // The list handed out by the latest swap (empty before the first).
    VstEvents* getBlockList() const;

    std::uint32_t getCapacity() const { return capacity; }
    std::uint64_t getRefusedCount() const { return pending.getRefusedCount(); }

private:
    struct PendingEvent {
        std::uint8_t bytes[4] = { 0, 0, 0, 0 };
        std::uint32_t deltaFrames = 0;
    };

    struct EventList {
        explicit EventList(std::uint32_t capacity);
        std::unique_ptr<unsigned char[]> storage;
        VstEvents* events = nullptr;
        VstEvent** slots = nullptr; // the list's pointer array, `capacity` long
        LockFreePool<VstMidiEvent> records;
    };

    const std::uint32_t capacity;
    LockFreeQueue<PendingEvent> pending;
    std::uint32_t currentList = 0;
    std::unique_ptr<EventList> lists[2];
};

} // namespace Vudarar
