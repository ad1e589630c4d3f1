#pragma once
// The VST 2 event list a host hands to an effect with effProcessEvents: a block of
// pointers to preallocated, reused event records. Filled on the audio thread;
// it allocates only when a block carries more events than ever before, or sysex.

#include "framework/platform/Vst2Interface.h"

#include <cstddef>

namespace juce {

class VstEventList {
public:
    // Every slot's record has the size of the largest event kind.
    static constexpr std::size_t kRecordBytes = sizeof(VstMidiSysexEvent);
    static constexpr int kGrowthStep = 32;
    static constexpr int kShortMessageBytes = 4; // longer messages travel as sysex

    VstEventList() = default;
    ~VstEventList();
    VstEventList(const VstEventList&) = delete;
    VstEventList& operator=(const VstEventList&) = delete;

    // Empties the list and keeps every record.
    void clear() noexcept;
    // Makes room for `numEvents`: capacity grows to (numEvents + 32) rounded down to a multiple of 32.
    void ensureSize(int numEvents);
    // Appends a message of `numBytes` at `frameOffset`, growing by one slot when full.
    void addEvent(const void* data, int numBytes, int frameOffset);
    // Releases every record and copy, then the block.
    void freeEvents() noexcept;

    VstEvents* events() const noexcept { return list; }
    int size() const noexcept { return numUsed; }
    int capacity() const noexcept { return numAllocated; }

private:
    static std::size_t blockBytes(int capacity) noexcept;
    VstEvent*& slot(int index) const noexcept { return list->events[index]; }

    VstEvents* list = nullptr;
    int numUsed = 0;
    int numAllocated = 0;
};

} // namespace juce
