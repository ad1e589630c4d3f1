/*
 * Checks the table of effect kinds against an expected copy written out by hand, then against the
 * modules themselves. The first test compares names and modulated parameters, the second which
 * kinds can be built at all. The last one builds a module for every kind but Off and asks it for
 * the parameter at the table's index, so an index that has drifted from its id shows up even when
 * both copies of the table agree.
 */
#include "dsp/instruments/fm6/Fm6EffectKinds.h"

#include "dsp/base/math/RandomGenerators.h"
#include "tests/support/SynthPartRig.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <memory>
#include <vector>

using namespace Felu::Test;
using namespace Ysk::Z5M;
using namespace Ysk::Z5M::FM6;

namespace {

struct Fm6KindRow {
    const char* name;
    int modulatedIndex;
    const char* modulatedId;
};

// The position in the array is the kind number, so the order matters. Surplus rows do not compile.
// Missing rows are zero-filled, and their null name then fails the name comparison.
const Fm6KindRow kFm6ExpectedKinds[Fm6EffectKinds::kCount] = {
    {"Off", -1, nullptr},           {"Chorus", 1, "Depth"},         {"MultiChorus", 1, "Depth"},
    {"Ensemble", 1, "Depth"},       {"Tremolo", 0, "Depth"},        {"Delay", 8, "Mix"},
    {"Tape Delay", 12, "Mix"},      {"Multitap Delay", 7, "Mix"},   {"Highpass", 0, "Cutoff"},
    {"EQ (Parametric)", 8, "LowMidFreq"}, {"EQ (3 bands)", 3, "MidFreq"}, {"Phaser", 2, "Depth"},
    {"Phase (vintage)", 1, "Depth"}, {"Flanger", 3, "Depth"},       {"Flanger (vintage)", 1, "Depth"},
    {"Amp Sim", 0, "Drive"},        {"TalkBox", 0, "Vowel"},        {"FuzzWah", 9, "Pedal"},
    {"Tube Drive", 0, "Drive"},     {"Overdrive", 2, "Drive"},      {"Decimator", 15, "Mix"},
    {"Compressor", 3, "Ratio"},     {"Maximizer", 0, "Threshold"},  {"Expander", 1, "Ratio"},
    {"Enhancer", 2, "HighGain"},    {"Reverb", 3, "Mix"},           {"Spring Reverb", 5, "Mix"},
    {"Gated Reverb", 8, "Mix"},
};

} // namespace

TEST(Fm6EffectKinds, TheTableNamesEveryKindWithItsModulatedParameter)
{
    for (int kind = 0; kind < Fm6EffectKinds::kCount; ++kind) {
        const Fm6EffectKind* row = Fm6EffectKinds::find(kind);
        ASSERT_NE(row, nullptr);
        EXPECT_STREQ(row->name, kFm6ExpectedKinds[kind].name) << kind;
        EXPECT_EQ(row->modulatedIndex, kFm6ExpectedKinds[kind].modulatedIndex) << kind;
        if (kFm6ExpectedKinds[kind].modulatedId == nullptr)
            EXPECT_EQ(row->modulatedId, nullptr);
        else
            EXPECT_STREQ(row->modulatedId, kFm6ExpectedKinds[kind].modulatedId) << kind;
    }
}

TEST(Fm6EffectKinds, OnlyOffAndStepsOutsideTheTableBuildNothing)
{
    // Off lies inside the table, so find returns a row for it, but that row has a null create. The
    // values -1 and kCount are the nearest steps outside either end.
    EXPECT_FALSE(Fm6EffectKinds::isAvailable(Fm6EffectKinds::kOff));
    EXPECT_FALSE(Fm6EffectKinds::isAvailable(-1));
    EXPECT_FALSE(Fm6EffectKinds::isAvailable(Fm6EffectKinds::kCount));
    EXPECT_EQ(Fm6EffectKinds::find(Fm6EffectKinds::kOff)->create, nullptr);
    for (int kind = 1; kind < Fm6EffectKinds::kCount; ++kind)
        EXPECT_TRUE(Fm6EffectKinds::isAvailable(kind)) << kind;
}

TEST(Fm6EffectKinds, EveryKindDrivesAVisibleParameterWithItsId)
{
    vqStreamInfo info;
    SynthStream::fill(info, SynthStream::Settings{});
    for (int kind = 1; kind < Fm6EffectKinds::kCount; ++kind) {
        const Fm6EffectKind& row = *Fm6EffectKinds::find(kind);
        std::unique_ptr<vqDSP> module(row.create(nullptr, &info));
        ASSERT_NE(module, nullptr) << row.name;
        module->prepare(&info);
        // The index is checked against the module's own parameter count first, because the next
        // lines look that index up and read the id through the result.
        ASSERT_LT(row.modulatedIndex, module->getNumParameters(0)) << row.name;
        const vqParameterInfo* driven = module->getParameterInfo(row.modulatedIndex);
        ASSERT_NE(driven, nullptr) << row.name;
        EXPECT_STREQ(driven->id, row.modulatedId) << row.name;
    }
}
