/*
 * Provides a module whose second parameter changes its descriptor with the value of the first. The
 * constructor copies the static row into two variants, setParameter selects one of them, and
 * getParameterInfo prefers the selected variant over the static row. The static table is shared by
 * all instances, while the holder belongs to one.
 */
#pragma once
// A small module whose parameter 1 switches between a percent and a decibel descriptor,
// each with its own default, through an InstanceDescriptors holder.

#include "dsp/base/Z5Effect.h"
#include "dsp/blocks/InstanceDescriptors.h"

namespace Felu::Test {

class SwitchingDescriptorModule : public Ysk::Z5M::Z5Effect {
public:
    static constexpr int kSwitched = 1;
    static constexpr int kPercentVariant = 0;
    static constexpr int kDecibelVariant = 1;
    static constexpr float kPercentDefault = 0.25f;
    static constexpr float kDecibelDefault = 0.75f;

    static const Ysk::Z5M::vqParameterInfo* table()
    {
        static const Ysk::Z5M::vqParameterInfo rows[] = {
            { "Unit", "Unit", Ysk::Z5M::Z5Effect::typeOnOff(), nullptr, 0, 0, 0.0f, 0 },
            { "Amount", "Amount", Ysk::Z5M::Z5Effect::typePercent(), nullptr, 1, 0, kPercentDefault, 0 },
        };
        return rows;
    }

    SwitchingDescriptorModule() : Z5Effect(nullptr, nullptr)
    {
        // A copy of the row, so the changes to type and default below do not reach the shared
        // table.
        Ysk::Z5M::vqParameterInfo info = table()[kSwitched];
        // Variants are numbered in the order they are added: this one becomes 0 and the next 1,
        // matching kPercentVariant and kDecibelVariant.
        descriptors.addVariant(kSwitched, info);
        info.type = Ysk::Z5M::Z5Effect::typeFloat();
        info.defaultValue = kDecibelDefault;
        descriptors.addVariant(kSwitched, info);
        declareParameters(table(), 2, 2);
    }

    void setParameter(int index, float value) override
    {
        Z5Effect::setParameter(index, value);
        // Exactly 0.5 still selects percent.
        if (index == 0)
            descriptors.select(kSwitched, value > 0.5f ? kDecibelVariant : kPercentVariant);
    }

    const Ysk::Z5M::vqParameterInfo* getParameterInfo(int index) override
    {
        const Ysk::Z5M::vqParameterInfo* own = descriptors.find(index);
        // The holder answers null for an index without variants, such as 0, which then gets its
        // static row.
        return own != nullptr ? own : Z5Effect::getParameterInfo(index);
    }

    bool isParameterInfoDynamic(int index) override { return index == kSwitched; }

    Ysk::Z5M::InstanceDescriptors descriptors;
};

} // namespace Felu::Test
