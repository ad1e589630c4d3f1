/*
 * Checks an effect that splits stereo into mid and side, runs each through its own group of
 * effects and joins them again. With empty groups the round trip has to give the input back; the
 * other tests silence or scale one group and predict the output from the remaining part. Gains on
 * inner effects are set directly, so each is followed by a control-rate step before rendering.
 * Rendering works in place, which is why tests that need the input afterwards keep a copy.
 */
#include "engine/modules/effects/routing/MidSideProcessorEffect.h"

#include "engine/modules/effects/builtin/levels/GainEffect.h"
#include "framework/state/JsonHelpers.h"
#include "tests/support/EffectRig.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <random>
#include <string>
#include <vector>

using Felu::Test::EffectRig;
using Vor::MidSideProcessorEffect;

namespace {
namespace MidSideProcessorEffectTestHelpers {
constexpr unsigned kNoiseSeed = 7103;
constexpr int kFrames = 4096;
} // namespace MidSideProcessorEffectTestHelpers

struct Stereo {
    std::vector<float> left, right;
    // Copying a Stereo copies these pointers too, and they would still aim at the source's
    // samples. Calling pointers() on the copy before each render aims them at its own vectors.
    float* channels[2] = { nullptr, nullptr };
    float** pointers()
    {
        channels[0] = left.data();
        channels[1] = right.data();
        return channels;
    }
};

// Left and right are drawn in turn from one generator, so they differ and the side signal is not
// silent. The fixed seed makes runs repeatable.
Stereo stereoNoise(std::size_t frames)
{
    std::printf("mid/side noise seed %u\n", MidSideProcessorEffectTestHelpers::kNoiseSeed);
    std::mt19937 generator(MidSideProcessorEffectTestHelpers::kNoiseSeed);
    std::uniform_real_distribution<float> uniform(-0.5f, 0.5f);
    Stereo s { std::vector<float>(frames), std::vector<float>(frames) };
    for (std::size_t i = 0; i < frames; ++i) {
        s.left[i] = uniform(generator);
        s.right[i] = uniform(generator);
    }
    return s;
}

MidSideProcessorEffect* midSideOf(EffectRig& rig) { return dynamic_cast<MidSideProcessorEffect*>(rig.effect.get()); }

} // namespace

TEST(MidSideProcessorEffect, WithEmptyGroupsGivesTheInputBackAtAnyMix)
{
    for (float w : { 0.0f, 0.5f, 1.0f }) {
        EffectRig rig(MidSideProcessorEffect::kTag);
        ASSERT_NE(midSideOf(rig), nullptr);
        rig.start();
        rig.set(VorEffect::kDryWetParameter, w);
        const Stereo input = stereoNoise(MidSideProcessorEffectTestHelpers::kFrames);
        Stereo output = input;
        rig.render(output.pointers(), MidSideProcessorEffectTestHelpers::kFrames);
        for (std::size_t i = 0; i < input.left.size(); ++i) {
            // A fully dry mix must return the input bit for bit. Any wet share goes through the
            // split and join, where rounding allows a tiny difference.
            if (w == 0.0f) {
                ASSERT_EQ(output.left[i], input.left[i]);
                ASSERT_EQ(output.right[i], input.right[i]);
            } else {
                ASSERT_NEAR(output.left[i], input.left[i], 1e-6f) << w;
                ASSERT_NEAR(output.right[i], input.right[i], 1e-6f) << w;
            }
        }
    }
    EXPECT_EQ(EffectRig(MidSideProcessorEffect::kTag).effect->getNumParameters(), 5);
    // There is no settings object, which matches the saved state having no "pluginSettings"
    // member.
    EXPECT_EQ(EffectRig(MidSideProcessorEffect::kTag).effect->getSettings(), nullptr);
}

TEST(MidSideProcessorEffect, AMonoInputLeavesTheSideSilent)
{
    EffectRig rig(MidSideProcessorEffect::kTag);
    rig.start();
    Stereo mono = stereoNoise(512);
    // With equal channels the difference is exactly zero, so the side band can be compared without
    // a tolerance.
    mono.right = mono.left;
    rig.render(mono.pointers(), 512);
    float** side = midSideOf(rig)->getBandPair(MidSideProcessorEffect::kSideBand);
    for (int i = 0; i < 512; ++i)
        ASSERT_EQ(side[0][i], 0.0f);
}

TEST(MidSideProcessorEffect, ASilencedSideGivesTheMidOnBothSides)
{
    EffectRig rig(MidSideProcessorEffect::kTag);
    rig.start();
    VorEffect* gain = midSideOf(rig)->getBand(MidSideProcessorEffect::kSideBand)->addEffect(Vor::GainEffect::kTag, "");
    ASSERT_NE(gain, nullptr);
    gain->setParameter(Vor::GainEffect::kGain, 0.0f);
    gain->processControlRate();
    // Mid is (0.6 - 0.2) / 2 = 0.2 and side is (0.6 + 0.2) / 2 = 0.4. Without the side both
    // channels become 0.2. The last sample is checked so that the gain has had time to settle.
    Stereo input { std::vector<float>(MidSideProcessorEffectTestHelpers::kFrames, 0.6f), std::vector<float>(MidSideProcessorEffectTestHelpers::kFrames, -0.2f) };
    rig.render(input.pointers(), MidSideProcessorEffectTestHelpers::kFrames);
    EXPECT_NEAR(input.left.back(), 0.2f, 1e-5f);
    EXPECT_NEAR(input.right.back(), 0.2f, 1e-5f);
}

TEST(MidSideProcessorEffect, ADryWetChangeAppliesAtTheNextBlockWithoutARamp)
{
    EffectRig rig(MidSideProcessorEffect::kTag);
    rig.start();
    VorEffect* gain = midSideOf(rig)->getBand(MidSideProcessorEffect::kMidBand)->addEffect(Vor::GainEffect::kTag, "");
    gain->setParameter(Vor::GainEffect::kGain, 0.0f);
    gain->processControlRate();
    Stereo warm { std::vector<float>(MidSideProcessorEffectTestHelpers::kFrames, 0.5f), std::vector<float>(MidSideProcessorEffectTestHelpers::kFrames, 0.5f) };
    // This long block lets the mid gain settle at 0 first; otherwise a gain still moving could be
    // mistaken for a ramp of the mix.
    rig.render(warm.pointers(), MidSideProcessorEffectTestHelpers::kFrames);
    rig.set(VorEffect::kDryWetParameter, 0.5f);
    Stereo block { std::vector<float>(128, 0.5f), std::vector<float>(128, 0.5f) };
    rig.render(block.pointers(), 128);
    // Equal channels have no side and the mid is silenced, so the wet part is 0 and the mix is 0.5
    // * 0.5 = 0.25. The first sample has to be there already, which rules out a ramp.
    EXPECT_NEAR(block.left.front(), 0.25f, 1e-5f);
    EXPECT_NEAR(block.left.back(), 0.25f, 1e-5f);
}

TEST(MidSideProcessorEffect, SaveAndLoadRestoreBothGroupsAndTheirNames)
{
    EffectRig source(MidSideProcessorEffect::kTag);
    source.start();
    MidSideProcessorEffect* from = midSideOf(source);
    // The side group gets an effect and the mid group a changed setting, so swapped groups would
    // be noticed after loading.
    from->getBand(MidSideProcessorEffect::kSideBand)->addEffect(Vor::GainEffect::kTag, "");
    from->getBand(MidSideProcessorEffect::kMidBand)->getChainSettings().dryWetDezipperTime = 12.0f;
    picojson::value state(picojson::object {});
    from->getProgramState(state, false);
    EXPECT_EQ(Vudarar::jsonMember(state, "pluginSettings"), nullptr);

    EffectRig target(MidSideProcessorEffect::kTag);
    target.start();
    MidSideProcessorEffect* into = midSideOf(target);
    EXPECT_TRUE(into->setProgramStateFromJson(state, false));
    EXPECT_EQ(into->getBand(MidSideProcessorEffect::kMidBand)->getInstanceName(), "Mid Processor");
    EXPECT_EQ(into->getBand(MidSideProcessorEffect::kSideBand)->getInstanceName(), "Side Processor");
    EXPECT_EQ(into->getBand(MidSideProcessorEffect::kSideBand)->getEffects().getNumPlugins(), 1u);
    EXPECT_EQ(into->getBand(MidSideProcessorEffect::kMidBand)->getEffects().getNumPlugins(), 0u);
    EXPECT_FLOAT_EQ(into->getBand(MidSideProcessorEffect::kMidBand)->getChainSettings().dryWetDezipperTime, 12.0f);
}

TEST(MidSideProcessorEffect, ASpanLongerThanTheScratchIsProcessedInPieces)
{
    EffectRig whole(MidSideProcessorEffect::kTag);
    EffectRig pieces(MidSideProcessorEffect::kTag);
    whole.start();
    pieces.start();
    // Both rigs need the same side gain. Since the results are compared exactly, any smoothing of
    // that gain must not depend on the block size either.
    for (EffectRig* rig : { &whole, &pieces }) {
        VorEffect* gain = midSideOf(*rig)->getBand(MidSideProcessorEffect::kSideBand)->addEffect(Vor::GainEffect::kTag, "");
        gain->setParameter(Vor::GainEffect::kGain, 0.7f);
        gain->processControlRate();
    }
    const int scratch = midSideOf(whole)->getScratchFrames();
    ASSERT_GT(scratch, 0);
    Stereo a = stereoNoise(static_cast<std::size_t>(4 * scratch));
    Stereo b = a;
    // The last argument is the block size: two blocks of twice the scratch here, against eight
    // blocks of half the scratch for the other rig.
    whole.render(a.pointers(), 4 * scratch, 2 * scratch);
    pieces.render(b.pointers(), 4 * scratch, scratch / 2);
    EXPECT_EQ(a.left, b.left);
    EXPECT_EQ(a.right, b.right);
}
