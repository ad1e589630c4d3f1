#pragma once
// Base of the patch host's MIDI parts: the parts that follow one in the patch tree are its
// children; it forwards MIDI to them by their mute, solo and kind and processes them through the
// patch. The patch's audio thread.

#include "dsp/base/vqDSP.h"
#include "dsp/host/Z5MidiEvent.h"

#include <cstdint>

namespace Ysk::Z5M {

class Z5Patch;
struct Z5PartEntry;

class Z5MidiPart : public vqDSP {
public:
    Z5MidiPart(vqDSP_Parent* parent, vqStreamInfo* info);

    // Takes the part's entry ("Z5pc"); false for every other id.
    bool setData(std::uint32_t id, const void* data, std::int64_t size) override;
    // Hands every direct child to the patch's part processing; nothing without an entry.
    void process(float** in, float** out, std::int64_t numFrames, std::uint64_t* flags,
                 std::int64_t offset) override;
    // Forwards the message to the direct children; false without an entry.
    bool handleMidi(const std::uint8_t* message) override;

    Z5Patch* getPatch() const { return patch; }
    const Z5PartEntry* getPartEntry() const { return partEntry; }

protected:
    // True when the entry was taken.
    bool takePartEntry(std::uint32_t id, const void* data, std::int64_t size);
    void sendToChildren(const Z5MidiEvent& event) { Z5MidiPart::handleMidi(reinterpret_cast<const std::uint8_t*>(&event)); }

    Z5Patch* patch = nullptr;
    Z5PartEntry* partEntry = nullptr;
};

} // namespace Ysk::Z5M
