#pragma once
// A stream of VST 2 MIDI events walked once per block, and its plain form over
// an array of event pointers. Audio thread; reading never allocates.

#include "framework/platform/Vst2Interface.h"

#include <cstdint>

namespace Vudarar {

class IMidiEventsSource {
public:
    virtual ~IMidiEventsSource() = default;
    // Rewinds to the first event.
    virtual void reset() = 0;
    // The next event (consumed), or null once every event was read.
    virtual VstMidiEvent* next() = 0;
    virtual std::int64_t getCount() const = 0;
};

class MidiEventsSource : public IMidiEventsSource {
public:
    MidiEventsSource() = default;
    MidiEventsSource(VstEvent** events, std::int64_t count);
    explicit MidiEventsSource(const VstEvents* list);
    MidiEventsSource(MidiEventsSource&& other) noexcept;
    MidiEventsSource& operator=(MidiEventsSource&& other) noexcept;
    MidiEventsSource(const MidiEventsSource&) = delete;
    MidiEventsSource& operator=(const MidiEventsSource&) = delete;
    ~MidiEventsSource() override;

    // Points at an array it does not own (releasing one it owned) and rewinds.
    void setEvents(VstEvent** events, std::int64_t count);
    // Points at a VST 2 event list without copying; null gives an empty source.
    void setEvents(const VstEvents* list);
    // Replaces the array with an owned one of `count` null pointers for the
    // caller to fill, and rewinds. Allocates: not for the audio thread.
    VstEvent** allocateOwnedEvents(std::int64_t count);

    void reset() override { readIndex = 0; }
    VstMidiEvent* next() override
    {
        if (readIndex >= count)
            return nullptr;
        return reinterpret_cast<VstMidiEvent*>(events[readIndex++]);
    }
    std::int64_t getCount() const override { return count; }

    VstEvent** getEvents() const { return events; }
    bool ownsEvents() const { return owns; }

private:
    void release();

    bool owns = false;
    std::int64_t count = 0;
    std::int64_t readIndex = 0;
    VstEvent** events = nullptr;
};

} // namespace Vudarar
