#include "shell/VstEventList.h"

#include <algorithm>
#include <cstring>
#include <new>

namespace juce {

namespace {

static_assert(VstEventList::kRecordBytes == 48, "an event record holds a sysex event on 64-bit builds");
static_assert(sizeof(VstMidiEvent) == 32, "the MIDI event record of the interface");

constexpr VstInt32 kMidiEventBytes = static_cast<VstInt32>(sizeof(VstMidiEvent));
constexpr VstInt32 kSysexEventBytes = static_cast<VstInt32>(sizeof(VstMidiSysexEvent));

VstEvent* newMidiRecord()
{
    auto* record = new VstMidiSysexEvent{}; // zeroed, and large enough for either kind
    record->type = kVstMidiType;
    record->byteSize = kMidiEventBytes;
    return reinterpret_cast<VstEvent*>(record);
}

void releaseSysexCopy(VstEvent* event) noexcept
{
    auto* sysex = reinterpret_cast<VstMidiSysexEvent*>(event);
    delete[] sysex->sysexDump;
    sysex->sysexDump = nullptr;
}

} // namespace

VstEventList::~VstEventList()
{
    freeEvents();
}

std::size_t VstEventList::blockBytes(int capacity) noexcept
{
    const auto needed = offsetof(VstEvents, events) + (std::size_t) capacity * sizeof(VstEvent*);
    return std::max(sizeof(VstEvents), needed);
}

void VstEventList::clear() noexcept
{
    numUsed = 0;
    if (list != nullptr)
        list->numEvents = 0;
}

void VstEventList::ensureSize(int numEvents)
{
    if (numEvents <= numAllocated)
        return;

    const auto newCapacity = (numEvents + kGrowthStep) & ~(kGrowthStep - 1);
    auto* grown = static_cast<VstEvents*>(::operator new(blockBytes(newCapacity)));
    std::memset(grown, 0, blockBytes(newCapacity));

    if (list != nullptr) {
        grown->numEvents = list->numEvents;
        std::copy(list->events, list->events + numAllocated, grown->events);
        ::operator delete(list);
    }

    list = grown;
    for (int i = numAllocated; i < newCapacity; ++i)
        slot(i) = newMidiRecord();

    numAllocated = newCapacity;
}

void VstEventList::addEvent(const void* data, int numBytes, int frameOffset)
{
    if (numUsed >= numAllocated)
        ensureSize(numUsed + 1);

    auto* event = slot(numUsed++);
    list->numEvents = numUsed;

    if (numBytes <= kShortMessageBytes) {
        auto* midi = reinterpret_cast<VstMidiEvent*>(event);
        if (event->type == kVstSysExType) {
            releaseSysexCopy(event);
            std::memset(event, 0, kRecordBytes);
            midi->type = kVstMidiType;
            midi->byteSize = kMidiEventBytes;
        }

        midi->deltaFrames = frameOffset;
        // Bytes past the message are zero, never left over from an earlier one.
        std::memset(midi->midiData, 0, sizeof(midi->midiData));
        std::memcpy(midi->midiData, data, (std::size_t) std::max(0, numBytes));
        return;
    }

    auto* sysex = reinterpret_cast<VstMidiSysexEvent*>(event);
    if (event->type == kVstSysExType)
        releaseSysexCopy(event);

    auto* copy = new char[(std::size_t) numBytes];
    std::memcpy(copy, data, (std::size_t) numBytes);

    std::memset(sysex, 0, kRecordBytes);
    sysex->type = kVstSysExType;
    sysex->byteSize = kSysexEventBytes;
    sysex->deltaFrames = frameOffset;
    sysex->flags = 0;
    sysex->dumpBytes = numBytes;
    sysex->resvd1 = 0;
    sysex->sysexDump = copy;
    sysex->resvd2 = 0;
}

void VstEventList::freeEvents() noexcept
{
    if (list != nullptr) {
        for (int i = numAllocated; --i >= 0;) {
            auto* event = slot(i);
            if (event->type == kVstSysExType)
                releaseSysexCopy(event);
            delete reinterpret_cast<VstMidiSysexEvent*>(event);
        }

        ::operator delete(list);
        list = nullptr;
    }

    numUsed = 0;
    numAllocated = 0;
}

} // namespace juce
