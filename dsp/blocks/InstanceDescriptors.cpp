/*
 * Holds a few descriptor variants per switched parameter index and answers which one applies.
 * addVariant fills the fixed slots during construction; afterwards select changes only the atomic
 * variant number, so find can hand out pointers to copies that no longer change.
 */
#include "dsp/blocks/InstanceDescriptors.h"

namespace Ysk::Z5M {

// The first variant for an index claims a slot and later ones reuse it. The returned numbers run
// 0, 1, 2 and are what select expects.
int InstanceDescriptors::addVariant(int index, const vqParameterInfo& info)
{
    if (index < 0)
        return -1;
    Slot* slot = slotOf(index);
    if (slot == nullptr) {
        if (numSlots >= kMaxSwitched)
            return -1;
        slot = &slots[numSlots++];
        slot->index = index;
    }
    if (slot->count >= kMaxVariants)
        return -1;
    slot->variants[slot->count] = info;
    return slot->count++;
}

void InstanceDescriptors::select(int index, int variant) noexcept
{
    Slot* slot = slotOf(index);
    // Refusing numbers outside 0 to count - 1 keeps the array access in find within the filled
    // variants.
    if (slot == nullptr || variant < 0 || variant >= slot->count)
        return;
    slot->selected.store(variant, std::memory_order_release);
}

int InstanceDescriptors::selected(int index) const noexcept
{
    const Slot* slot = slotOf(index);
    return slot != nullptr ? slot->selected.load(std::memory_order_acquire) : -1;
}

const vqParameterInfo* InstanceDescriptors::find(int index) const noexcept
{
    const Slot* slot = slotOf(index);
    if (slot == nullptr || slot->count == 0)
        return nullptr;
    return &slot->variants[slot->selected.load(std::memory_order_acquire)];
}

int InstanceDescriptors::variantCount(int index) const noexcept
{
    const Slot* slot = slotOf(index);
    return slot != nullptr ? slot->count : 0;
}

const InstanceDescriptors::Slot* InstanceDescriptors::slotOf(int index) const noexcept
{
    for (int i = 0; i < numSlots; ++i)
        if (slots[i].index == index)
            return &slots[i];
    return nullptr;
}

InstanceDescriptors::Slot* InstanceDescriptors::slotOf(int index) noexcept
{
    for (int i = 0; i < numSlots; ++i)
        if (slots[i].index == index)
            return &slots[i];
    return nullptr;
}

} // namespace Ysk::Z5M
