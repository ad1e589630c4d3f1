/*
 * Checks that each holder keeps its own variants and selection, and that it refuses what it cannot
 * store. The first test goes through the fixture module to show two instances disagreeing over one
 * shared table. The others use a bare holder, where addVariant answers the new variant's number or
 * -1, and select ignores a request it cannot meet.
 */
#include "dsp/blocks/InstanceDescriptors.h"

#include "tests/dsp/blocks/InstanceDescriptorsFixture.h"
#include "tests/support/CountingAllocator.h"

#include <gtest/gtest.h>

#include <cstring>

using Felu::Test::CountingAllocator;
using Felu::Test::SwitchingDescriptorModule;
using namespace Ysk::Z5M;

TEST(InstanceDescriptors, TwoInstancesSwitchedDifferentlyAnswerTheirOwnTypeAndDefault)
{
    // Room for both rows of the fixture's table; the size must follow if rows are added.
    unsigned char tableBefore[2 * sizeof(vqParameterInfo)];
    std::memcpy(tableBefore, SwitchingDescriptorModule::table(), sizeof tableBefore);

    SwitchingDescriptorModule percent;
    SwitchingDescriptorModule decibels;
    {
        // Both modules already exist, so only the switching itself is counted.
        CountingAllocator::Scope scope;
        decibels.setParameter(0, 1.0f);
        // Percent is set last on purpose: a selection shared between the instances would now show
        // percent in both.
        percent.setParameter(0, 0.0f);
        EXPECT_EQ(scope.allocations(), 0u);
    }
    const int switched = SwitchingDescriptorModule::kSwitched;
    EXPECT_EQ(percent.getParameterInfo(switched)->type, Z5Effect::typePercent());
    EXPECT_EQ(percent.getParameterInfo(switched)->defaultValue, SwitchingDescriptorModule::kPercentDefault);
    EXPECT_EQ(decibels.getParameterInfo(switched)->type, Z5Effect::typeFloat());
    EXPECT_EQ(decibels.getParameterInfo(switched)->defaultValue, SwitchingDescriptorModule::kDecibelDefault);
    EXPECT_EQ(decibels.getParameterInfo(0), &SwitchingDescriptorModule::table()[0]) << "unswitched: static row";

    // The reset must use the selected variant's 0.75, not the 0.25 of the static row.
    decibels.resetParameterToDefault(switched);
    EXPECT_EQ(decibels.getParameter(switched), SwitchingDescriptorModule::kDecibelDefault);

    EXPECT_EQ(std::memcmp(tableBefore, SwitchingDescriptorModule::table(), sizeof tableBefore), 0)
        << "the static table is never written";
}

TEST(InstanceDescriptors, SelectionIgnoresUnknownIndicesAndVariants)
{
    InstanceDescriptors holder;
    const vqParameterInfo info = { "A", "A", Z5Effect::typePercent(), nullptr, 3, 0, 0.5f, 0 };
    EXPECT_EQ(holder.addVariant(3, info), 0);
    EXPECT_EQ(holder.addVariant(3, info), 1);
    // The first variant added is selected without a call to select, and adding a second does not
    // move the selection.
    EXPECT_EQ(holder.selected(3), 0);
    EXPECT_EQ(holder.selected(4), -1);
    EXPECT_EQ(holder.find(4), nullptr);

    holder.select(3, 1);
    EXPECT_EQ(holder.selected(3), 1);
    // Only variants 0 and 1 exist, so each of these leaves 1 selected.
    for (const int bad : { -1, 2, 99 }) {
        holder.select(3, bad);
        EXPECT_EQ(holder.selected(3), 1) << bad;
    }
    holder.select(4, 0); // not switched: nothing happens
    // A refused select must not create an entry as a side effect.
    EXPECT_EQ(holder.find(4), nullptr);
    EXPECT_EQ(holder.addVariant(-1, info), -1);
}

TEST(InstanceDescriptors, RefusesVariantsAndIndicesBeyondItsCapacity)
{
    InstanceDescriptors holder;
    const vqParameterInfo info = { "A", "A", Z5Effect::typePercent(), nullptr, 0, 0, 0.5f, 0 };
    for (int v = 0; v < InstanceDescriptors::kMaxVariants; ++v)
        EXPECT_EQ(holder.addVariant(0, info), v);
    EXPECT_EQ(holder.addVariant(0, info), -1);
    // Index 0 already uses one place, so starting at 1 fills exactly the remaining kMaxSwitched -
    // 1.
    for (int index = 1; index < InstanceDescriptors::kMaxSwitched; ++index)
        EXPECT_EQ(holder.addVariant(index, info), 0) << index;
    // With all places taken, a new index is refused and find still answers null for it.
    EXPECT_EQ(holder.addVariant(InstanceDescriptors::kMaxSwitched, info), -1);
    EXPECT_EQ(holder.find(InstanceDescriptors::kMaxSwitched), nullptr);
}
