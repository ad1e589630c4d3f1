/*
 * Renders effect chains and the effects bus with awkward span lengths, and takes children out of a
 * chain that is still playing. ChainRig builds the chain, add() puts gain effects into it and
 * run() starts it before anything is rendered. The checks look at finite output, at the input
 * length the bus reports, and at the effect and link counts left after children are destroyed.
 */
#include "engine/modules/effects/routing/EffectsBus.h"
#include "engine/modules/effects/routing/ParallelEffectChain.h"

#include "tests/engine/modules/effects/ChainRig.h"
#include "tests/support/SingletonFixture.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace Felu::Test;

namespace {

class SoundPathSanitizedTest : public SingletonFixture {};

} // namespace

TEST_F(SoundPathSanitizedTest, ChainsOfAnySizeRenderSpansOfAnyLengthInsideTheirBuffers)
{
    for (int effects = 0; effects <= 3; ++effects) {
        for (const float mode : { 0.0f, 0.33f, 0.67f, 1.0f }) {
            ChainRig<ParallelEffectChain> rig;
            for (int i = 0; i < effects; ++i)
                rig.add(0.9f);
            rig.run();
            rig.set(ParallelEffectChain::kModeParameter, mode);
            // Both feedbacks stay at 1.0 for each of the 16 combinations of effect count and mode,
            // so a value that grows without bound would reach the finite check.
            rig.set(ParallelEffectChain::kFeedback1Parameter, 1.0f);
            rig.set(ParallelEffectChain::kFeedback2Parameter, 1.0f);
            const int scratch = rig.chain->getScratchFrames();
            StereoBuffer buffer(scratch * 6, 1.0f, -1.0f);
            float** io = buffer.channels();
            int start = 0;
            // The spans follow one another and straddle the scratch size. They add up to 5 *
            // scratch + 2 frames, which fits the buffer of 6 * scratch once scratch is at least 2.
            for (const int length : { 1, scratch - 1, scratch, scratch + 1, scratch * 2 + 1 }) {
                rig.chain->renderSubBlock(io, io, start, length);
                start += length;
            }
            for (int i = 0; i < start; ++i)
                ASSERT_TRUE(std::isfinite(buffer.at(0, i))) << effects << " " << mode << " " << i;
        }
    }
}

TEST_F(SoundPathSanitizedTest, TheBusNeverWritesPastItsInput)
{
    ChainRig<EffectsBus> rig;
    rig.add(1.0f);
    rig.run();
    const int frames = rig.chain->getInputFrames();
    StereoBuffer outputs(frames * 3, 0.0f, 0.0f);
    for (const int length : { 0, 1, frames, frames + 1, frames * 3 }) {
        rig.chain->clearInput(length);
        rig.chain->renderSubBlock(nullptr, outputs.channels(), 0, length);
    }
    rig.chain->clearInput(frames * 100);
    // A request for 100 times the capacity must leave the reported length at the capacity.
    EXPECT_EQ(rig.chain->getInput().getLength(0), static_cast<std::uint32_t>(frames));
}

TEST_F(SoundPathSanitizedTest, ChildrenLeavingAPlayingChainLeaveNoVoiceBehind)
{
    registerTestEffectKinds();
    for (const int level : { VorPlugin::kPerVoiceLevel, VorPlugin::kGlobalLevel }) {
        ChainRig<ParallelEffectChain> rig;
        GainEffect* kept = rig.add(0.5f);
        rig.run(level);
        StereoBuffer buffer(128, 0.5f, -0.5f);
        for (int round = 0; round < 4; ++round) {
            VorEffect* effect = rig.chain->addEffect(kGainEffectInfo.key, "");
            auto* modulator = static_cast<ConstantModulator*>(rig.chain->addModulator(kConstantModulatorInfo.key, ""));
            ASSERT_TRUE(effect != nullptr && modulator != nullptr);
            modulator->linkTo(effect, VorEffect::kDryWetParameter);
            // This link's target outlives the modulator, so destroying the modulator has to
            // release a link into an effect that stays.
            modulator->linkTo(kept, VorEffect::kDryWetParameter);
            rig.chain->restartVoices(false, true);
            for (int note = 60; note < 63; ++note)
                rig.chain->noteOn(0, note, 100);
            rig.chain->processControlRate();
            rig.render(buffer);
            // Detached and destroyed while the chain's voices hold their voices and links.
            for (VorPlugin* child : { static_cast<VorPlugin*>(modulator), static_cast<VorPlugin*>(effect) })
                rig.chain->detachChild(child->getUid())->destroy();
            rig.chain->processControlRate();
            rig.render(buffer);
            // Of the notes 60, 61 and 62 just one is released, so the other two are still held
            // when stopAllVoices runs.
            rig.chain->noteOff(0, 61, 0);
            rig.chain->stopAllVoices(true);
        }
        EXPECT_EQ(rig.chain->getEffects().getNumPlugins(), 1u) << level;
        // A link leaked in one of the four rounds would leave the pool short of its full count
        // here.
        EXPECT_EQ(rig.instrument.pool.getNumFree(), ChainInstrument::kLinks) << "every link went back " << level;
    }
}
