#pragma once
// The ModernAnalogV2 instrument's own copies of its dynamic descriptors: for every row whose
// type follows other settings, one immutable copy per type it can take and an atomic choice,
// so one instance's settings never show through another's descriptors and the shared table
// stays read-only. Built in the constructor (allocation-free: fixed arrays); select and
// selected run on any thread, lock-free.

#include "dsp/base/parameters/vqParameterType.h"
#include "dsp/instruments/modernanalog/instrument/ModernAnalogV2Parameters.h"

#include <atomic>
#include <cstdint>

namespace Ysk::Z5M {

class ModernAnalogV2Descriptors {
public:
    static constexpr int kMaxVariants = 4;
    static constexpr int kMaxDynamic = 128;

    ModernAnalogV2Descriptors();
    ModernAnalogV2Descriptors(const ModernAnalogV2Descriptors&) = delete;
    ModernAnalogV2Descriptors& operator=(const ModernAnalogV2Descriptors&) = delete;

    // This instance's row for `index` showing `type` (a type the row cannot take, or null,
    // shows its own); the shared row for a row that is not dynamic; null outside the table.
    const vqParameterInfo* select(int index, const vqParameterType* type) noexcept;
    // The row chosen last (the shared row for one that is not dynamic).
    const vqParameterInfo* selected(int index) const noexcept;
    int dynamicCount() const noexcept { return count; }

private:
    struct Slot {
        vqParameterInfo variants[kMaxVariants] = {};
        int variantCount = 0;
        std::atomic<int> current{ 0 };
    };

    Slot slots[kMaxDynamic];
    std::int16_t slotOf[ModernAnalogV2Parameters::kCount];
    int count = 0;
};

} // namespace Ysk::Z5M
