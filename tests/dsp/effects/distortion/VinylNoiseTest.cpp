/*
 * Renders a noise generator that adds its sound to the input, and measures mainly the difference
 * between output and input. A gate driven by the input decides whether noise is heard: silence
 * keeps it shut, so tests that want noise feed a signal. What remains with the gate shut is a tiny
 * guard offset, covered by one shared tolerance. The last two tests draw random numbers from
 * seeded states, which a scope object makes current for as long as it lives.
 */
#include "dsp/effects/distortion/VinylNoise.h"
#include "framework/voices/InstanceRandom.h"
#include "tests/dsp/effects/distortion/DriveTestKit.h"
#include "tests/support/CountingAllocator.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

using namespace Felu::Test;
using Ysk::Z5M::VinylNoise;

namespace {

constexpr float kNoiseRate = 44100.0f;
constexpr int kNoiseBlock = 128;
// The output carries the denormal guards: the input plus a few times 1e-8.
constexpr float kGuardTolerance = 1e-6f;

// The buffers' beginnings are passed for each block, and start goes to process as the position, so
// a caller walking through a long buffer must not advance the pointers itself.
void renderSpan(VinylNoise& module, DspChannels& in, DspChannels& out, std::size_t start, int n)
{
    float* ins[2] = { in[0].data(), in[1].data() };
    float* outs[2] = { out[0].data(), out[1].data() };
    std::uint64_t flags = 0;
    module.process(ins, outs, n, &flags, static_cast<std::int64_t>(start));
}

// The largest |out − in| over the rendering.
float added(const DspChannels& in, const DspChannels& out, std::size_t from = 0)
{
    float most = 0.0f;
    for (int c = 0; c < 2; ++c)
        for (std::size_t i = from; i < in[0].size(); ++i)
            most = std::max(most, std::fabs(out[c][i] - in[c][i]));
    return most;
}

} // namespace

TEST(VinylNoise, DepthZeroAddsOnlyTheGuards)
{
    DspBlockRig rig(kNoiseRate, kNoiseBlock);
    VinylNoise module(nullptr, nullptr);
    // The crackle rate is at its maximum so that a leak past the zero depth would show.
    module.setParameter(VinylNoise::kCrackleRate, 1.0f);
    module.prepare(&rig.info);
    const DspChannels in = Drive::stereo(Drive::noise(0.5f, 88200, 1), Drive::noise(0.5f, 88200, 2));
    const DspChannels out = rig.rendered(module, in);
    EXPECT_LT(added(in, out), kGuardTolerance);
    EXPECT_GT(added(in, out), 0.0f) << "the guards stay in the output";
}

TEST(VinylNoise, AnAllZeroInputNeverOpensTheGate)
{
    DspBlockRig rig(kNoiseRate, kNoiseBlock);
    VinylNoise module(nullptr, nullptr);
    module.setParameter(VinylNoise::kDepth, 1.0f);
    // The longest release gives a gate that had opened by mistake no chance to close unnoticed.
    module.setParameter(VinylNoise::kRelease, 1.0f);
    module.prepare(&rig.info);
    DspChannels in = Drive::stereo(std::vector<float>(kNoiseBlock, 0.0f), std::vector<float>(kNoiseBlock, 0.0f));
    DspChannels out = in;
    float lateAdded = 0.0f;
    // 5 s make 1722 whole blocks; the remainder is dropped.
    const int blocks = static_cast<int>(5.0f * kNoiseRate / kNoiseBlock);
    for (int b = 0; b < blocks; ++b) {
        renderSpan(module, in, out, 0, kNoiseBlock);
        ASSERT_EQ(module.getGate(), 0.0f) << "block " << b;
        // The added signal is judged over the second half only, while the gate is checked in each
        // block.
        if (b > blocks / 2)
            lateAdded = std::max(lateAdded, added(in, out));
    }
    // Without the gate the hiss, pops and hum stay silent.
    EXPECT_LT(lateAdded, kGuardTolerance);
}

// Until the gate first opens nothing but the guards reaches the output, from the first block on:
// no rumble or crackle rides on the level a prepare leaves.
TEST(VinylNoise, BeforeTheGateOpensTheOutputIsTheInputFromTheFirstBlock)
{
    DspBlockRig rig(kNoiseRate, kNoiseBlock);
    VinylNoise module(nullptr, nullptr);
    // With depth, three noise volumes and the crackle rate at full, only the closed gate keeps the
    // output quiet.
    for (const int row : { VinylNoise::kDepth, VinylNoise::kCrackleVolume, VinylNoise::kRumbleVolume, VinylNoise::kWhiteVolume,
                           VinylNoise::kCrackleRate })
        module.setParameter(row, 1.0f);
    module.prepare(&rig.info);
    DspChannels in = Drive::stereo(std::vector<float>(kNoiseBlock, 0.0f), std::vector<float>(kNoiseBlock, 0.0f));
    DspChannels out = in;
    const int blocks = static_cast<int>(0.5f * kNoiseRate / kNoiseBlock);
    for (int b = 0; b < blocks; ++b) {
        renderSpan(module, in, out, 0, kNoiseBlock);
        // Checked from block 0, without time to settle, because a level left over from prepare
        // would show up right there.
        ASSERT_LT(added(in, out), kGuardTolerance) << "block " << b;
    }
    // A signal opens the gate and the noise sounds.
    const DspChannels loud = Drive::stereo(Drive::noise(0.5f, 44100, 3), Drive::noise(0.5f, 44100, 4));
    const DspChannels opened = rig.rendered(module, loud);
    // Without this part a module that adds no noise at all would pass.
    EXPECT_GT(added(loud, opened), 1e-3f);
}

TEST(VinylNoise, LowRatesStopPopsCracklesAndClicks)
{
    struct Case { float rate; bool enabled; };
    // The limit lies between 0.005 and 0.02, and 0.005 shows that small rates above zero are off
    // as well.
    const Case cases[] = { { 0.0f, false }, { 0.005f, false }, { 0.02f, true }, { 0.7f, true } };
    for (const Case& c : cases) {
        DspBlockRig rig(kNoiseRate, kNoiseBlock);
        VinylNoise module(nullptr, nullptr);
        module.setParameter(VinylNoise::kDepth, 1.0f);
        module.setParameter(VinylNoise::kCrackleRate, c.rate);
        // Rumble, white noise and hum are muted, so whatever is added comes from the pops,
        // crackles and clicks under test.
        for (int quiet : { VinylNoise::kRumbleVolume, VinylNoise::kWhiteVolume, VinylNoise::kHumVolume })
            module.setParameter(quiet, 0.0f);
        module.setParameter(VinylNoise::kCrackleVolume, 1.0f);
        module.setParameter(VinylNoise::kClickVolume, 1.0f);
        module.setParameter(VinylNoise::kPopsVolume, 1.0f);
        module.prepare(&rig.info);
        // The tone opens the gate, and 4 s give the random events time to occur even at the low
        // rate of 0.02.
        const DspChannels in = Drive::stereo(Drive::sine(300.0, 0.5f, 176400, kNoiseRate), Drive::sine(300.0, 0.5f, 176400, kNoiseRate));
        const DspChannels out = rig.rendered(module, in);
        EXPECT_EQ(module.getCrackleEnabled(), c.enabled) << c.rate;
        if (c.enabled)
            EXPECT_GT(added(in, out), 1e-3f) << c.rate;
        else
            EXPECT_LT(added(in, out), kGuardTolerance) << c.rate;
    }
}

TEST(VinylNoise, CrackleSettingsFollowTheRate)
{
    DspBlockRig rig(kNoiseRate, kNoiseBlock);
    VinylNoise module(nullptr, nullptr);
    module.setParameter(VinylNoise::kCrackleRate, 0.0f);
    module.prepare(&rig.info);
    DspChannels in = Drive::stereo(Drive::noise(0.3f, kNoiseBlock, 1), Drive::noise(0.3f, kNoiseBlock, 2));
    DspChannels out = in;
    // The crackle values are read after a rendered block. They remain defined at rate 0, although
    // crackling is disabled there.
    renderSpan(module, in, out, 0, kNoiseBlock);
    EXPECT_NEAR(module.getCrackleProbability(), 0.003f, 1e-7f);
    EXPECT_NEAR(module.getLongestClickInterval(), 5.42f, 0.01f);
}

TEST(VinylNoise, ARaisedThresholdRelaxesTowardsOneAndPrepareSetsTen)
{
    DspBlockRig rig(kNoiseRate, kNoiseBlock);
    VinylNoise module(nullptr, nullptr);
    module.prepare(&rig.info);
    EXPECT_EQ(module.getThresholdMultiplier(), 10.0f);
    EXPECT_TRUE(module.setData(Ysk::Z5M::fourCharCode("redu"), nullptr, 0));
    // Data goes in as a bare command: the id alone sets the multiplier, with no bytes attached.
    EXPECT_EQ(module.getThresholdMultiplier(), 20.0f);
    DspChannels in = Drive::stereo(Drive::noise(0.3f, kNoiseBlock, 1), Drive::noise(0.3f, kNoiseBlock, 2));
    DspChannels out = in;
    float previous = module.getThresholdMultiplier();
    // 4 s are 1378 blocks. The multiplier may stand still from one block to the next, but must not
    // rise or arrive at 1.
    for (int b = 0; b < static_cast<int>(4.0f * kNoiseRate / kNoiseBlock); ++b) {
        renderSpan(module, in, out, 0, kNoiseBlock);
        ASSERT_LE(module.getThresholdMultiplier(), previous);
        ASSERT_GT(module.getThresholdMultiplier(), 1.0f);
        previous = module.getThresholdMultiplier();
    }
    // 0.5 Hz one-pole: after 4 s about e^(−2π·0.5·4) of the distance remains.
    EXPECT_LT(previous, 1.0f + 19.0f * 0.01f);
    EXPECT_TRUE(module.setData(Ysk::Z5M::fourCharCode("red2"), nullptr, 0));
    EXPECT_EQ(module.getThresholdMultiplier(), 50.0f);
    // An unknown id is refused with false.
    EXPECT_FALSE(module.setData(Ysk::Z5M::fourCharCode("redx"), nullptr, 0));
    // A prepare without a record also resets the multiplier, here from 50.
    module.prepare(nullptr);
    EXPECT_EQ(module.getThresholdMultiplier(), 10.0f);
}

TEST(VinylNoise, TheReleaseShowsInfAboveNinetyNinePercent)
{
    char text[32];
    // The limit is tested on the normalised value 0.995, just above 99 percent.
    VinylNoise::typeRelease()->formatValue(text, sizeof text, 0.995f);
    EXPECT_STREQ(text, "Inf");
    VinylNoise::typeRelease()->formatValue(text, sizeof text, 0.0f);
    EXPECT_STRNE(text, "Inf");
}

TEST(VinylNoise, AudioCallsAllocateNothing)
{
    DspBlockRig rig(kNoiseRate, kNoiseBlock);
    VinylNoise module(nullptr, nullptr);
    module.setParameter(VinylNoise::kDepth, 1.0f);
    module.setParameter(VinylNoise::kVary, 1.0f);
    module.prepare(&rig.info);
    DspChannels in = Drive::stereo(Drive::noise(0.3f, kNoiseBlock, 1), Drive::noise(0.3f, kNoiseBlock, 2));
    DspChannels out = in;
    // Opened after the buffers and the first prepare, so that only the calls below are counted.
    CountingAllocator::Scope scope;
    for (int b = 0; b < 1000; ++b)
        renderSpan(module, in, out, 0, kNoiseBlock);
    // Each parameter is written with its own value, which runs the setter without altering the
    // setup.
    for (int i = 0; i < VinylNoise::kNumParameters; ++i)
        module.setParameter(i, module.getParameter(i));
    module.setData(VinylNoise::kRaiseThreshold, nullptr, 0);
    // The blocks that follow show that the module runs on after a prepare without a record.
    module.prepare(nullptr);
    for (int b = 0; b < 100; ++b)
        renderSpan(module, in, out, 0, kNoiseBlock);
    EXPECT_EQ(scope.allocations(), 0u);
    EXPECT_TRUE(Drive::finite(out));
}

// The surface noise is the same however the stream is cut into blocks: the drifting crackle rate
// and depth act at their own frames. Each render draws from its own instance states, seeded alike.
TEST(VinylNoise, RendersTheSameInEveryBlockSize)
{
    constexpr std::size_t kFrames = 88200;
    const DspChannels in = Drive::stereo(Drive::sine(300.0, 0.5f, kFrames, kNoiseRate), Drive::sine(450.0, 0.5f, kFrames, kNoiseRate));
    const auto renderIn = [&in](int block) {
        // The states belong to this call, and each call reseeds them alike, so two renderings
        // start from the same random sequence.
        Vudarar::InstanceRandom random;
        random.reseed(7, 0x1234);
        // Opened before the module is built and prepared, so that draws made there come from the
        // seeded states too. It is destroyed after the module and before the states it refers to.
        const Vudarar::InstanceRandom::Scope scope(random);
        DspBlockRig rig(kNoiseRate, kNoiseBlock);
        VinylNoise module(nullptr, nullptr);
        module.setParameter(VinylNoise::kDepth, 1.0f);
        module.setParameter(VinylNoise::kVary, 1.0f);
        module.setParameter(VinylNoise::kCrackleRate, 0.7f);
        module.setParameter(VinylNoise::kCrackleVolume, 1.0f);
        module.setParameter(VinylNoise::kClickVolume, 1.0f);
        module.setParameter(VinylNoise::kPopsVolume, 1.0f);
        module.prepare(&rig.info);
        DspChannels source = in;
        DspChannels out = in;
        // The last block is cut to what is left: with 512 frames a block, 136 remain after 172
        // blocks.
        for (std::size_t start = 0; start < kFrames; start += static_cast<std::size_t>(block))
            renderSpan(module, source, out, start, static_cast<int>(std::min<std::size_t>(block, kFrames - start)));
        return out;
    };
    const DspChannels reference = renderIn(512);
    ASSERT_GT(added(in, reference), 1e-3f) << "the noise is heard";
    // A size of 1 makes each frame a block start, and 100 and 480 put the borders at other places
    // than 512 does, so work tied to a block start would show up as a difference.
    for (const int block : { 1, 64, 100, 480 }) {
        const DspChannels out = renderIn(block);
        float largest = 0.0f;
        for (int c = 0; c < 2; ++c)
            for (std::size_t i = 0; i < kFrames; ++i)
                largest = std::max(largest, std::fabs(out[c][i] - reference[c][i]));
        // No tolerance is given: a single draw taken in another order would change the noise from
        // there on.
        EXPECT_EQ(largest, 0.0f) << "in blocks of " << block;
    }
}

// Two modules fed the same audio, each drawing from its own instance states seeded alike, render
// the same while their blocks interleave: every draw comes from the states of the scope open.
TEST(VinylNoise, TwoModulesWithStatesSeededAlikeRenderTheSameWhileInterleaved)
{
    constexpr std::size_t kFrames = 44100;
    constexpr int kBlock = 100;
    const DspChannels in = Drive::stereo(Drive::sine(300.0, 0.5f, kFrames, kNoiseRate), Drive::sine(450.0, 0.5f, kFrames, kNoiseRate));
    // Couples a module with its own random states and its own output, so that the pair can be
    // handled together in the interleaved loop.
    struct Instance {
        Vudarar::InstanceRandom random;
        VinylNoise module { nullptr, nullptr };
        DspChannels out;
    };
    DspBlockRig rig(kNoiseRate, kNoiseBlock);
    Instance instances[2];
    for (Instance& instance : instances) {
        instance.random.reseed(11, 0x4321);
        // The scope closes at the end of each pass, so the second module is not prepared on the
        // states of the first.
        const Vudarar::InstanceRandom::Scope scope(instance.random);
        instance.module.setParameter(VinylNoise::kDepth, 1.0f);
        instance.module.setParameter(VinylNoise::kVary, 1.0f);
        instance.module.setParameter(VinylNoise::kCrackleRate, 0.7f);
        instance.module.setParameter(VinylNoise::kClickVolume, 1.0f);
        instance.module.prepare(&rig.info);
        // Copying the input gives the output its full size before the first block.
        instance.out = in;
    }
    DspChannels source = in;
    for (std::size_t start = 0; start < kFrames; start += kBlock)
        for (Instance& instance : instances) {
            // Opened again for each block, because the modules take turns. If both drew from one
            // shared sequence, each would get only part of it and the outputs would differ.
            const Vudarar::InstanceRandom::Scope scope(instance.random);
            renderSpan(instance.module, source, instance.out, start, static_cast<int>(std::min<std::size_t>(kBlock, kFrames - start)));
        }
    // Two silent modules would also be equal, so audible noise is required before the comparison.
    ASSERT_GT(added(in, instances[0].out), 1e-3f) << "the noise is heard";
    EXPECT_EQ(instances[0].out, instances[1].out);
}
