/*
 * Checks an effects bus: senders add samples into its input buffer, and a render runs that input
 * through the chain and adds the result to the outputs. The buffer's length for each channel says
 * how many samples are valid, and it drops to zero after a render so that the next span starts
 * empty. The rig has to be run before the input is used, since starting is what sizes the buffer.
 */
#include "engine/modules/effects/routing/EffectsBus.h"

#include "tests/engine/modules/effects/ChainRig.h"
#include "tests/support/SingletonFixture.h"

#include <gtest/gtest.h>

#include <algorithm>

using namespace Felu::Test;

namespace {

// The singleton base is constructed before the rig and destroyed after it, so the rig can rely on
// the singletons for its whole life.
class EffectsBusTest : public SingletonFixture {
protected:
    // Adds `value` into the first `frames` samples of the bus input, as a bus send does.
    void send(int frames, float value)
    {
        EffectsBus::InputBuffer& input = rig.chain->getInput();
        for (int c = 0; c < 2; ++c) {
            // Samples past the valid length are stale, so a channel that is too short is zeroed
            // before adding. After a render the length is 0, and a send of 0.5 then lands as
            // exactly 0.5. `frames` must not exceed the buffer's block size.
            if (input.getLength(c) < static_cast<std::uint32_t>(frames)) {
                std::fill_n(input.getChannel(c), frames, 0.0f);
                input.setLength(c, static_cast<std::uint32_t>(frames));
            }
            for (int i = 0; i < frames; ++i)
                input.getChannel(c)[i] += value;
        }
    }

    ChainRig<EffectsBus> rig;
};

} // namespace

TEST_F(EffectsBusTest, IsAnEffectBusWithTheChainParameters)
{
    EffectsBus& bus = *rig.chain;
    EXPECT_EQ(std::string(bus.getPluginInfo()->key), "@FxBus");
    EXPECT_TRUE(bus.getPluginInfo()->hasFlag(VorPluginFlags::kEffectBus));
    EXPECT_EQ(bus.getNumParameters(), 12);
    EXPECT_EQ(bus.getParameterName(11), "Silent Out");
    EXPECT_TRUE(bus.usesBypassFade());
}

// A per-voice level is raised to the global one, while a higher level is kept. Even a run that
// asks for per-voice ends up with a pool of one voice.
TEST_F(EffectsBusTest, RunsOneVoiceAtALevelOfAtLeastOne)
{
    rig.chain->assignProcessingLevel(VorPlugin::kPerVoiceLevel);
    EXPECT_EQ(rig.chain->getProcessingLevel(), VorPlugin::kGlobalLevel);
    rig.chain->assignProcessingLevel(VorPlugin::kSecondGlobalLevel);
    EXPECT_EQ(rig.chain->getProcessingLevel(), VorPlugin::kSecondGlobalLevel);
    rig.run(VorPlugin::kPerVoiceLevel);
    Vudarar::VoiceManagerLease lease(rig.chain.get());
    ASSERT_TRUE(lease);
    EXPECT_EQ(lease->getPoolSize(), 1u);
    EXPECT_EQ(lease->getNumActiveVoices(), 1u);
}

TEST_F(EffectsBusTest, ModeIsSerialWhateverItsValue)
{
    rig.add(1.0f);
    rig.add(1.0f);
    rig.run();
    // The values span the whole range of the mode parameter, and none of them may move the routing
    // away from serial.
    for (const float mode : { 0.0f, 0.33f, 0.67f, 1.0f }) {
        rig.set(ParallelEffectChain::kModeParameter, mode);
        EXPECT_EQ(rig.voice()->getRoutingMode(), ParallelChainRouting::kSerial) << mode;
    }
}

TEST_F(EffectsBusTest, StartSizesTheInputAndMarksItClear)
{
    rig.run();
    EffectsBus::InputBuffer& input = rig.chain->getInput();
    EXPECT_EQ(input.getBlockSize(), rig.chain->getScratchFrames());
    EXPECT_GE(input.getBlockSize(), ParallelEffectChain::kMinScratchFrames);
    for (int c = 0; c < 2; ++c) {
        // A fresh start counts as a full block of silence, not as an empty buffer.
        EXPECT_EQ(input.getLength(c), static_cast<std::uint32_t>(input.getBlockSize()));
        EXPECT_EQ(input.getChannel(c)[0], 0.0f);
    }
}

TEST_F(EffectsBusTest, ClearInputZeroesTheSpanAndMarksItFilled)
{
    rig.run();
    EffectsBus::InputBuffer& input = rig.chain->getInput();
    send(input.getBlockSize(), 0.5f);
    // Clearing sets the length as well as the samples. Sample 40 keeps its 0.5 but is no longer
    // valid; requests are clamped, so four blocks become one and -3 becomes 0.
    rig.chain->clearInput(40);
    for (int c = 0; c < 2; ++c) {
        EXPECT_EQ(input.getLength(c), 40u);
        EXPECT_EQ(input.getChannel(c)[39], 0.0f);
        EXPECT_EQ(input.getChannel(c)[40], 0.5f) << "past the span it is left alone";
    }
    rig.chain->clearInput(input.getBlockSize() * 4);
    EXPECT_EQ(input.getLength(0), static_cast<std::uint32_t>(input.getBlockSize())) << "never past the buffer";
    rig.chain->clearInput(-3);
    EXPECT_EQ(input.getLength(1), 0u);
}

TEST_F(EffectsBusTest, AddsItsProcessedInputToTheOutputsAndStartsTheNextSpanEmpty)
{
    rig.add(2.0f);
    rig.add(1.5f);
    rig.run();
    rig.chain->clearInput(64);
    send(64, 0.25f);
    StereoBuffer outputs(100, 1.0f, -1.0f);
    // The input is read from its start but written from output frame 10, so frames 10 to 73
    // change. The chain gives 0.25 * 2 * 1.5 = 0.75, which is added: 1 becomes 1.75 and -1 becomes
    // -0.25.
    rig.chain->renderSubBlock(nullptr, outputs.channels(), 10, 64);
    for (int i = 0; i < 100; ++i) {
        const bool inSpan = i >= 10 && i < 74;
        EXPECT_FLOAT_EQ(outputs.at(0, i), inSpan ? 1.75f : 1.0f) << i;
        EXPECT_FLOAT_EQ(outputs.at(1, i), inSpan ? -0.25f : -1.0f) << i;
    }
    EXPECT_EQ(rig.chain->getInput().getLength(0), 0u);
    EXPECT_EQ(rig.chain->getInput().getLength(1), 0u);

    send(64, 0.5f);
    StereoBuffer next(64, 0.0f, 0.0f);
    rig.chain->renderSubBlock(nullptr, next.channels(), 0, 64);
    // 0.5 * 3 = 1.5; had the earlier 0.25 remained in the buffer, the result would be 2.25.
    EXPECT_FLOAT_EQ(next.at(0, 0), 1.5f) << "the next span holds only what was sent into it";
}

TEST_F(EffectsBusTest, ASpanLongerThanTheInputAddsOnlyWhatTheInputHolds)
{
    rig.run();
    const int frames = rig.chain->getInputFrames();
    // With no effects added the input passes unchanged, so the last valid frame gives 1 and the 50
    // frames beyond it add nothing.
    send(frames, 1.0f);
    StereoBuffer outputs(frames + 50, 0.0f, 0.0f);
    rig.chain->renderSubBlock(nullptr, outputs.channels(), 0, frames + 50);
    EXPECT_FLOAT_EQ(outputs.at(0, frames - 1), 1.0f);
    EXPECT_FLOAT_EQ(outputs.at(0, frames), 0.0f);
}

// The list holds one empty object, which is enough to be accepted. The name comes from the second
// argument.
TEST_F(EffectsBusTest, ALegacyListEntryIsAppliedAsTheBusState)
{
    picojson::array effects;
    effects.push_back(picojson::value(picojson::object()));
    EXPECT_TRUE(rig.chain->setStateFromLegacyList(picojson::value(effects), "Bus1"));
    EXPECT_EQ(rig.chain->getInstanceName(), "Bus1");
    EXPECT_EQ(rig.chain->getProcessingLevel(), VorPlugin::kGlobalLevel) << "a stored level-less state takes the bus's";
}
