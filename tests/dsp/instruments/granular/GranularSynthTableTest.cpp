/*
 * Checks the granular synth's parameter table: row numbers, ids, names, hints, defaults and the
 * list of modulation targets. Ids come from row numbers and are what a lookup accepts, while names
 * are for display and may repeat. Row records belong to one instrument, since sync can switch a
 * row's type, whereas the type objects they point to, such as the target list, are shared. The
 * last test builds a second instrument on another thread to show that split.
 */
#include "dsp/instruments/granular/GranularSynth.h"

#include "tests/support/SynthPartRig.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <thread>

using namespace Felu::Test;
using namespace Ysk::Z5M;
using namespace Ysk::Z5M::Granular;

namespace {

std::string granularValueText(vqDSP& m, int row, float v)
{
    char text[64] = {};
    m.getParameterInfo(row)->type->formatValue(text, sizeof(text), v);
    return text;
}

} // namespace

TEST(GranularSynthTable, HasItsRowsWithIdsFromTheirNumbersAndTheTargetListOfTheFirst72Names)
{
    GranularSynth synth(nullptr, nullptr);
    EXPECT_EQ(synth.getNumParameters(1), kParameterCount);
    for (int row = 0; row < kParameterCount; ++row) {
        const vqParameterInfo* info = synth.getParameterInfo(row);
        ASSERT_NE(info, nullptr) << row;
        EXPECT_EQ(info->index, static_cast<std::uint32_t>(row));
        EXPECT_NE(info->type, nullptr) << row;
        // Looking up a row's own id must lead back to the same row, so a duplicate id would fail
        // here for one of its rows.
        EXPECT_EQ(synth.findParameter(info->id, 0), row) << info->id;
    }
    EXPECT_EQ(synth.findParameter("20", 0), 20);
    EXPECT_STREQ(synth.getParameterInfo(20)->name, "Mode1");
    EXPECT_EQ(synth.findParameter("Delay1", 0), -1) << "display names are not ids";
    // Rows 22 and 52 carry the same name, so a lookup by name could not tell them apart.
    EXPECT_STREQ(synth.getParameterInfo(22)->name, "Delay1");
    EXPECT_STREQ(synth.getParameterInfo(52)->name, "Delay1");
    EXPECT_TRUE(synth.isParameterHidden(22));
    EXPECT_FALSE(synth.isParameterHidden(32));
    int count = 0;
    const char* const* targets = targetList().getValueNames(&count);
    ASSERT_EQ(count, kTargetCount);
    // The first and last entries, 0 and 71, pin both ends of the 72 names; a name added or dropped
    // in between would shift the last.
    EXPECT_STREQ(targets[0], "Glide Time");
    EXPECT_STREQ(targets[71], "Modulation Amount8");
    struct Name {
        int row;
        const char* name;
        std::uint32_t hint;
    };
    const Name names[] = {
        {60, "Random1 Skew", 11},   {96, "Lfo1 Step2", 9},        {128, "Lfo2 Step16", 10},
        {129, "Random1 Boolean Mode", 11}, {136, "Random4 Note-on Mode", 14}, {137, "Scale1", 16},
        {192, "Type8", 23},         {193, "Grain Sync", 2},       {111, "Sync2", 10},
        {49, "Release Curve3", 8},
    };
    for (const Name& n : names) {
        EXPECT_STREQ(synth.getParameterInfo(n.row)->name, n.name) << n.row;
        EXPECT_EQ(synth.getParameterInfo(n.row)->hint, n.hint) << n.row;
    }
    // These are the rows whose type a sync switch exchanges, so their info has to be read again
    // after a change. Row 2 stands for the fixed ones.
    for (const int row : {1, 51, 56})
        EXPECT_TRUE(synth.isParameterInfoDynamic(row)) << row;
    EXPECT_FALSE(synth.isParameterInfoDynamic(2));
}

TEST(GranularSynthTable, DefaultsReadAsTheirValues)
{
    GranularSynth synth(nullptr, nullptr);
    const GranularTypes& t = GranularTypes::get();
    EXPECT_EQ(granularValueText(synth, kPolyphony, synth.getParameter(kPolyphony)), "4");
    // The range rows are compared by step, so a default of 2 means two semitones whatever
    // normalised value stores it.
    EXPECT_EQ(t.bendRange.toStep(synth.getParameter(kBendUpRange)), 2);
    EXPECT_EQ(t.bendRange.toStep(synth.getParameter(kBendDownRange)), 2);
    EXPECT_NEAR(t.envAttack.toPlain(synth.getParameter(envelopeRow(0, kEnvAttack))), 0.054f, 0.001f);
    EXPECT_NEAR(t.envDecay.toPlain(synth.getParameter(envelopeRow(0, kEnvDecay))), 0.91f, 0.01f);
    EXPECT_EQ(t.stepValue.toStep(synth.getParameter(lfoSwitchRow(0, kLfoStepValue))), 0);
}

TEST(GranularSynthTable, ASecondInstrumentOnAnotherThreadLeavesTheFirstsRowsAndSwitchedTypesAlone)
{
    SynthUnit first(new GranularSynth(nullptr, nullptr));
    const vqParameterInfo* before = first.module().getParameterInfo(51);
    // The name is copied as text, so the later comparison does not depend on the record keeping
    // its old contents.
    const std::string name = before->name;
    const vqParameterType* rateType = before->type;
    const vqParameterType* targets = first.module().getParameterInfo(slotRow(0, kSlotTarget))->type;
    std::unique_ptr<SynthUnit> second;
    std::thread maker([&] { second = std::make_unique<SynthUnit>(new GranularSynth(nullptr, nullptr)); });
    // Joining first means the two instruments are never used at the same time. The test is about
    // state left behind by construction on another thread, not about races.
    maker.join();
    second->module().setParameter(lfoSwitchRow(0, kLfoSync), 1.0f);
    second->block(64);
    EXPECT_EQ(second->module().getParameterInfo(51)->type, &GranularTypes::get().division);
    // Comparing type pointers shows that the switch in the second instrument did not reach the
    // first one's row 51.
    EXPECT_EQ(first.module().getParameterInfo(51)->type, rateType);
    EXPECT_EQ(first.module().getParameterInfo(51)->name, name);
    EXPECT_EQ(second->module().getParameterInfo(slotRow(0, kSlotTarget))->type, targets) << "one target list";
}
