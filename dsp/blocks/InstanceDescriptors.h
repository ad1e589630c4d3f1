#pragma once
// Per-instance copies of the descriptors a module switches at run time (a type or a default
// that follows another setting), so the static table stays shared and read-only. Filled in
// the module's constructor; select runs on the audio thread, find on any thread.

#include "dsp/base/parameters/vqParameterType.h"

#include <atomic>

namespace Ysk::Z5M {

class InstanceDescriptors {
public:
    static constexpr int kMaxSwitched = 20; // switched indices per module
    static constexpr int kMaxVariants = 8; // descriptor variants per index

    InstanceDescriptors() = default;
    InstanceDescriptors(const InstanceDescriptors&) = delete;
    InstanceDescriptors& operator=(const InstanceDescriptors&) = delete;

    // Construction time only (not thread-safe, no allocation: fixed arrays).
    // Adds a variant for parameter `index`, a full copy of `info`; returns its variant
    // number, or -1 when full (or for a negative index). The first variant is selected.
    int addVariant(int index, const vqParameterInfo& info);
    // Any thread; lock-free, never allocates. Out-of-range variant numbers are ignored.
    void select(int index, int variant) noexcept;
    int selected(int index) const noexcept; // -1 when the index is not switched
    // The selected copy for a switched index, or nullptr when `index` is not switched here.
    const vqParameterInfo* find(int index) const noexcept;
    // The number of variants of a switched index, 0 when it is not switched.
    int variantCount(int index) const noexcept;

private:
    struct Slot {
        int index = -1;
        int count = 0;
        vqParameterInfo variants[kMaxVariants] = {};
        std::atomic<int> selected{0};
    };

    const Slot* slotOf(int index) const noexcept;
    Slot* slotOf(int index) noexcept;

    Slot slots[kMaxSwitched];
    int numSlots = 0;
};

// A Mix row whose default 'PTCC' turns fully wet for this instance only: variant 0 is the row as
// it is, kFullyWetVariant a copy that defaults to 1. Construction time, as addVariant.
constexpr int kFullyWetVariant = 1;
inline void addFullyWetMixVariants(InstanceDescriptors& descriptors, int index, const vqParameterInfo& row)
{
    descriptors.addVariant(index, row);
    vqParameterInfo fullyWet = row;
    fullyWet.defaultValue = 1.0f;
    descriptors.addVariant(index, fullyWet);
}

} // namespace Ysk::Z5M
