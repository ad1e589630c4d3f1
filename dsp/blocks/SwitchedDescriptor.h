#pragma once
// A parameter whose value type follows another setting (a rate in Hz or as a note division):
// its two per-instance descriptor copies on the module's holder, and the switch between them
// that tells the module's observer. Set up in the constructor; switched on the module's thread.

#include "dsp/base/vqDSP.h"
#include "dsp/blocks/InstanceDescriptors.h"

namespace Ysk::Z5M::SwitchedDescriptor {

constexpr int kFirst = 0;  // the table's own type
constexpr int kSecond = 1; // the other type

// Adds the table's row as the first variant of its index and a copy with `secondType` as the second.
inline void addVariants(InstanceDescriptors& holder, const vqParameterInfo& row, const vqParameterType* secondType)
{
    holder.addVariant(static_cast<int>(row.index), row);
    vqParameterInfo other = row;
    other.type = secondType;
    holder.addVariant(static_cast<int>(row.index), other);
}

// Selects the second variant of `index` or the first; when that changes what the index shows,
// tells `observer` (the module's own, may be null) with the descriptor event.
inline void select(InstanceDescriptors& holder, vqDSP* module, vqObserver* observer, int index, bool second)
{
    const int variant = second ? kSecond : kFirst;
    const bool changed = holder.selected(index) != variant;
    holder.select(index, variant);
    if (changed && observer != nullptr)
        observer->notify(module, ObserverEvent::kDescriptorChanged, index, nullptr, 0, 0.0f);
}

} // namespace Ysk::Z5M::SwitchedDescriptor
