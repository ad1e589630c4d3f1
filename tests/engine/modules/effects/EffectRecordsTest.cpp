/*
 * Pins the registered records of the built-in effect kinds to a table of literal values, and
 * checks that effects created by tag report those same records. The first test only looks records
 * up, so it needs no fixture, while the second builds a rig per tag. A changed name, category,
 * flag set, panel version or weight fails with the tag in the message.
 */
#include "engine/model/registry/BuiltInPluginRecords.h"
#include "engine/modules/effects/builtin/levels/GainEffect.h"
#include "engine/modules/effects/builtin/distortion/NonLinearLimiterEffect.h"
#include "engine/modules/effects/builtin/distortion/RectifierEffect.h"
#include "tests/support/EffectRig.h"
#include "tests/support/SingletonFixture.h"

#include <gtest/gtest.h>

#include <cstdint>

using namespace Felu::Test;

// The records of the built-in effect kinds as later effect kinds rely on them.
TEST(EffectRecords, EveryBuiltInEffectKindHasItsRecord)
{
    struct Record {
        const char* tag;
        const char* name;
        const char* category;
        std::uint64_t flags;
        std::uint64_t panelVersion;
        float weight;
    };
    // The check runs from this table to the registry only: a kind registered without a row here
    // goes unnoticed, so a new kind needs its row added by hand.
    const Record records[] = {
        { "@Gain", "Gain", "Utility", 0x3e, 0, 0.1f },
        { "@ParallelChain", "FX Group", "Routing", 0x45e, 0, 0.1f },
        { "@MSPR", "Mid-Side Processor", "Routing", 0x5e, 0, 0.1f },
        { "@BusSend", "Bus Send", "Routing", 0x3a, 0, 0.1f },
        { "@Convolver", "Convolver", "Reverb", 0x101e, 0, 1.5f },
        { "@GranularShifter", "GranularShifter", "Utility", 0x3e, 0, 0.1f },
        { "@NLLimiter", "Non-Linear Limiter", "Dynamics", 0x3e, 0, 0.1f },
        { "@Crossover2", "Crossover (2 bands)", "Routing", 0x5e, 0, 0.1f },
        { "@Crossover", "Crossover (3 bands)", "Routing", 0x5e, 0, 0.1f },
        { "@Crossover4", "Crossover (4 bands)", "Routing", 0x5e, 0, 0.1f },
        { "@Delay", "Stereo Delay", "Effects", 0x111e, 258, 0.1f },
        { "@NMDVB", "NomadReverb", "Reverb", 0x1036, 0, 0.5f },
        { "@Bitcrush", "Bit Crusher", "Effects", 0x3e, 0, 0.1f },
        { "@Decimator", "Decimator", "Effects", 0x3e, 0, 0.1f },
        { "@DiodeClipper", "Diode Drive", "Distortion", 0x3e, 0, 0.15f },
        { "@ENVFL", "Envelope Follower", "Analysis", 0x236, 0, 0.1f },
        { "@VLDRV", "Ruvaze Drive", "Distortion", 0x3e, 0, 0.2f },
        { "@VLLMT", "Ruvaze Limiter", "Dynamics", 0x3e, 0, 0.2f },
        { "@Rectifier", "Rectifier", "Distortion", 0x3e, 0, 0.1f },
        { "@RotarySpeaker", "RotarySpeaker", "Effects", 0x1e, 0, 0.1f },
        { "@SampleAndHoldFX", "Sample And Hold", "Effects", 0x7e, 0, 0.1f },
        { "@Slowdown", "Slowdown", "Effects", 0x3e, 0, 0.1f },
        { "@RMSEST", "RMS Estimation", "Analysis", 0x236, 0, 0.1f },
        { "@ZCEXT", "Zero Crossing Extractor", "Analysis", 0x236, 0, 0.1f },
        { "@SidechainCompressor", "Sidechain Compressor", "Dynamics", 0x16, 0, 0.1f },
        { "@SidechainGain", "Sidechain Gain", "Dynamics", 0x16, 0, 0.1f },
        { "@3BEQ", "3-band EQ", "EQ", 0x1e, 0, 0.1f },
    };
    for (const auto& r : records) {
        const VorPluginInfo* info = Vor::findBuiltInPluginInfo(r.tag);
        // Ends the test at a missing record, since the lines below read through the pointer.
        ASSERT_NE(info, nullptr) << r.tag;
        // Compares the characters; EXPECT_EQ on two C strings would compare their addresses.
        EXPECT_STREQ(info->displayName, r.name) << r.tag;
        EXPECT_STREQ(info->category, r.category) << r.tag;
        EXPECT_EQ(info->flags, r.flags) << r.tag;
        EXPECT_EQ(info->panelVersion, r.panelVersion) << r.tag;
        // The comparison has no tolerance, so a weight that differs from the table's float even in
        // the last bit fails.
        EXPECT_EQ(info->loadWeight, r.weight) << r.tag;
    }
}

class EffectRegistrationTest : public SingletonFixture {};

TEST_F(EffectRegistrationTest, TheFactoryCreatesEachBuiltInEffectByTagWithItsRecord)
{
    const char* tags[] = { Vor::GainEffect::kTag, Vor::NonLinearLimiterEffect::kTag, Vor::RectifierEffect::kTag };
    for (const char* tag : tags) {
        EffectRig rig(tag);
        ASSERT_NE(rig.effect.get(), nullptr) << tag;
        // Compares pointers: the effect must hand out the very record that the lookup returns, and
        // a copy with equal contents would fail.
        EXPECT_EQ(rig.effect->getPluginInfo(), Vor::findBuiltInPluginInfo(tag)) << tag;
        EXPECT_EQ(rig.effect->getPath(), tag);
        // Starts at the dry/wet index, leaving parameters with lower indices unchecked. Each one
        // from there up must report 0 steps.
        for (int i = VorEffect::kDryWetParameter; i < rig.effect->getNumParameters(); ++i)
            EXPECT_EQ(rig.effect->getParameterNumSteps(i), 0) << tag << " " << i;
    }
}
