/*
 * Gives each dynamic parameter row a private slot of descriptor copies, one per candidate type,
 * and lets callers switch between them. The constructor fills the slots and slotOf, which maps a
 * table index to its slot or to -1. After that only each slot's atomic index changes, so pointers
 * already handed out keep their contents.
 */
#include "dsp/instruments/modernanalog/instrument/ModernAnalogV2Descriptors.h"

namespace Ysk::Z5M {

ModernAnalogV2Descriptors::ModernAnalogV2Descriptors()
{
    const vqParameterInfo* table = ModernAnalogV2Parameters::table();
    for (int i = 0; i < ModernAnalogV2Parameters::kCount; ++i) {
        slotOf[i] = -1;
        // A dynamic row found after all 128 slots are taken keeps -1 and is served from the shared
        // table like a fixed one.
        if (!ModernAnalogV2Parameters::isDynamic(i) || count >= kMaxDynamic)
            continue;
        Slot& slot = slots[count];
        const vqParameterType* types[kMaxVariants] = {};
        slot.variantCount = ModernAnalogV2Parameters::candidateTypes(i, types, kMaxVariants);
        for (int v = 0; v < slot.variantCount; ++v) {
            slot.variants[v] = table[i];
            slot.variants[v].type = types[v];
        }
        slotOf[i] = static_cast<std::int16_t>(count++);
    }
}

const vqParameterInfo* ModernAnalogV2Descriptors::select(int index, const vqParameterType* type) noexcept
{
    if (index < 0 || index >= ModernAnalogV2Parameters::kCount)
        return nullptr;
    if (slotOf[index] < 0)
        return ModernAnalogV2Parameters::table() + index;
    Slot& slot = slots[slotOf[index]];
    // Variant 0 stands unless a candidate matches, so a null or unlisted type selects the first
    // candidate.
    int chosen = 0;
    for (int v = 0; v < slot.variantCount; ++v) {
        if (slot.variants[v].type == type) {
            chosen = v;
            break;
        }
    }
    slot.current.store(chosen, std::memory_order_release);
    return &slot.variants[chosen];
}

const vqParameterInfo* ModernAnalogV2Descriptors::selected(int index) const noexcept
{
    if (index < 0 || index >= ModernAnalogV2Parameters::kCount)
        return nullptr;
    if (slotOf[index] < 0)
        return ModernAnalogV2Parameters::table() + index;
    const Slot& slot = slots[slotOf[index]];
    return &slot.variants[slot.current.load(std::memory_order_acquire)];
}

} // namespace Ysk::Z5M
