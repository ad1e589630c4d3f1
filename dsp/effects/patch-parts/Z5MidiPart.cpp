/*
 * Walks the direct children of one entry in the patch's part tree, both to render them and to pass
 * MIDI on. The tree is a flat array in which an entry is followed by its descendants, so 1 +
 * descendants leads to the next sibling. setData must supply the entry first; until then process
 * does nothing and handleMidi returns false.
 */
#include "dsp/effects/patch-parts/Z5MidiPart.h"

#include "dsp/host/Z5ModuleFactory.h"
#include "dsp/host/Z5PartSlot.h"
#include "dsp/host/Z5Patch.h"

namespace Ysk::Z5M {

Z5MidiPart::Z5MidiPart(vqDSP_Parent* parent, vqStreamInfo* info)
    : vqDSP(parent, info), patch(Z5Patch::fromParent(parent))
{
}

// Keeps the pointer, not a copy, so the array must outlive its use here. Null data with the right
// id clears the entry, whatever the size.
bool Z5MidiPart::takePartEntry(std::uint32_t id, const void* data, std::int64_t size)
{
    if (id != Z5PartEntry::kDataId || (data != nullptr && size != Z5Patch::kPartEntryBytes))
        return false;
    partEntry = static_cast<Z5PartEntry*>(const_cast<void*>(data));
    return true;
}

bool Z5MidiPart::setData(std::uint32_t id, const void* data, std::int64_t size)
{
    return takePartEntry(id, data, size);
}

void Z5MidiPart::process(float** in, float** out, std::int64_t numFrames, std::uint64_t* flags, std::int64_t offset)
{
    (void)in;
    if (partEntry == nullptr || patch == nullptr || flags == nullptr)
        return;
    Z5PartEntry* end = partEntry + 1 + partEntry->descendants;
    // With 3 descendants, where the first child has one of its own, this visits +1 and +3 and
    // stops at +4; the grandchild is left to its parent. A null slot ends the walk early.
    for (Z5PartEntry* child = partEntry + 1; child < end && child->slot != nullptr; child += 1 + child->descendants)
        patch->processPart(out, numFrames, flags, offset, child);
}

bool Z5MidiPart::handleMidi(const std::uint8_t* message)
{
    if (partEntry == nullptr)
        return false;
    if (message == nullptr)
        return true;
    const auto* event = reinterpret_cast<const Z5MidiEvent*>(message);
    // The patch refreshes its solo state as parts change; read it at each message.
    const bool soloActive = patch != nullptr && patch->isSoloActive();
    const Z5PartEntry* end = partEntry + 1 + partEntry->descendants;
    for (const Z5PartEntry* child = partEntry + 1; child < end && child->slot != nullptr;
         child += 1 + child->descendants) {
        const Z5PartSlot* slot = child->slot;
        if (slot->module == nullptr || !slot->receivesMidi)
            continue;
        // A child that the patch's idle is resetting takes nothing, as if it were off.
        const Z5PartSlot::AudioCall call(*slot);
        if (slot->mute || call.partIsBeingReset()) {
            // Muting a MIDI part bypasses only its own module; its children still get the event.
            if (slot->kind == ModuleKind::kMidiPart && patch != nullptr)
                patch->forwardMidiToChildren(child, event);
            continue;
        }
        // While a solo is active, only soloed children and those of kind 0 receive the message.
        if (!soloActive || slot->solo || slot->kind == 0)
            slot->module->handleMidi(message);
    }
    return true;
}

} // namespace Ysk::Z5M
