/*
 * Checks how the send and output stage turns level, pan, routing and send settings into gains, and
 * mixes its input through them into a stream manager's buses. The rig's input is held at 1.0, so
 * an output sample reads directly as the gain applied, or as a sum of gains where slots share a
 * host channel. Parameters move target gains; processing blocks then moves the current gains
 * towards them. Other tests cover locking, parameter text, the peak estimate and heap use.
 */
#include "dsp/host/Z5SendAndOutput.h"
#include "dsp/host/Z5StreamManager.h"

#include "tests/support/CountingAllocator.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

using Ysk::Z5M::vqParameterTypeLin_dB;
using Ysk::Z5M::Z5SendAndOutput;
using Ysk::Z5M::Z5StreamManager;
namespace Slot = Ysk::Z5M::SurroundSlot;

namespace {
namespace Z5SendAndOutputTestHelpers {
constexpr int kFrames = 32;
} // namespace Z5SendAndOutputTestHelpers
constexpr float kTolerance = 1e-4f;

using S = Z5SendAndOutput;

// The normalised routing value of a step.
float routing(int step) { return static_cast<float>(step) / S::kRoutingSteps; }

// A stereo host with extra pairs, a stream manager and an input of constant channels.
struct StreamHost {
    // The pointer lists lead into buffers owned by the vectors, so resizing a channel or copying
    // the rig would leave them aimed at the wrong storage.
    explicit StreamHost(int hostChannels = 2, int inputChannels = 2)
        : outputs(static_cast<std::size_t>(hostChannels), std::vector<float>(Z5SendAndOutputTestHelpers::kFrames, 0.0f)),
          input(static_cast<std::size_t>(inputChannels), std::vector<float>(Z5SendAndOutputTestHelpers::kFrames, 1.0f))
    {
        for (auto& channel : outputs)
            outputPointers.push_back(channel.data());
        for (auto& channel : input)
            inputPointers.push_back(channel.data());
        // The manager is prepared for a two-channel main host whatever hostChannels is; channels
        // from 2 up are switched on as extra pairs, so 8 channels enable ports 1 to 3.
        streams.prepare(Z5SendAndOutputTestHelpers::kFrames, 2);
        for (int channel = 2; channel < hostChannels; ++channel)
            streams.setHostChannelActive(channel, true);
    }
    void run(S& stage, int frames = Z5SendAndOutputTestHelpers::kFrames)
    {
        // beginBlock comes first because it clears the host buffers and passes on their pointers.
        // It gets the full length even when the stage processes fewer frames.
        streams.beginBlock(nullptr, outputPointers.data(), Z5SendAndOutputTestHelpers::kFrames, 0);
        stage.process(inputPointers.data(), frames, 0, static_cast<int>(input.size()));
    }
    float out(int channel, int frame) const
    {
        return outputs[static_cast<std::size_t>(channel)][static_cast<std::size_t>(frame)];
    }

    Z5StreamManager streams;
    std::vector<std::vector<float>> outputs;
    std::vector<float*> outputPointers;
    std::vector<std::vector<float>> input;
    std::vector<float*> inputPointers;
};

} // namespace

TEST(Z5SendAndOutput, OutputGainsFollowLevelPanAndTheAuxRule)
{
    struct Case { bool auxOutput; float pan; float left; float right; };
    const float g = 0.5f * 0.8f; // globalGain × outputScale
    // Centre pan gives both sides unity; either end gives √2 on one side and 0 on the other. Hard
    // left is thus 1.4142 × 0.4 = 0.5657, while the aux output leaves out both the global gain and
    // the output scale.
    const Case cases[] = {
        { false, 0.5f, g, g },
        { true, 0.5f, 1.0f, 1.0f },
        { false, 0.0f, 1.4142137f * g, 0.0f },
        { false, 1.0f, 0.0f, 1.4142137f * g },
    };
    for (const auto& c : cases) {
        StreamHost rig;
        rig.streams.setAuxOutput(c.auxOutput);
        S stage;
        stage.setParameter(S::kGlobalGain, 0.5f);
        stage.setParameter(S::kOutputScale, 0.8f);
        stage.prepare(&rig.streams, 1.0f / Z5SendAndOutputTestHelpers::kFrames);
        stage.setParameter(S::kPan, c.pan);
        // Setting the routing after the pan brings the current gains to their targets at once, so
        // frame 7 below has the final gain and not a point on a ramp.
        stage.setParameter(S::kOutput, routing(1));
        EXPECT_NEAR(stage.getTarget(S::kLeftGain), c.left, kTolerance) << c.auxOutput << " " << c.pan;
        EXPECT_NEAR(stage.getTarget(S::kRightGain), c.right, kTolerance) << c.auxOutput << " " << c.pan;
        EXPECT_EQ(stage.getCurrent(S::kLeftGain), stage.getTarget(S::kLeftGain)); // routing jumps
        rig.run(stage);
        if (!c.auxOutput) {
            EXPECT_NEAR(rig.out(0, 7), c.left, kTolerance);
            EXPECT_NEAR(rig.out(1, 7), c.right, kTolerance);
        } else {
            EXPECT_NEAR(rig.streams.getAux(2)->channel[Slot::kLeft][7], c.left, kTolerance);
            EXPECT_EQ(rig.out(0, 7), 0.0f);
        }
    }
}

TEST(Z5SendAndOutput, SendsArePostOrPreFaderAndFadeWhenDisabled)
{
    using Z5SendAndOutputTestHelpers::kFrames;
    StreamHost rig;
    S stage;
    stage.prepare(&rig.streams, 1.0f / kFrames);
    stage.setParameter(S::kLevel, 0.5f);
    const int send = 2;
    // Within a send's settings, +0 is on, +1 is pre-fader and +2 is level. Post-fader multiplies
    // by the stage level, 0.5 × 0.5 = 0.25; pre-fader uses 0.5 alone.
    const int base = S::kFirstSend + send * S::kSettingsPerSend;
    stage.setParameter(base, 1.0f);        // on
    stage.setParameter(base + 2, 0.5f);    // level
    EXPECT_FLOAT_EQ(stage.getTarget(S::kFirstSendGain + send), 0.25f);
    stage.setParameter(base + 1, 1.0f);    // pre-fader
    EXPECT_FLOAT_EQ(stage.getTarget(S::kFirstSendGain + send), 0.5f);
    stage.setParameter(S::kLevel, 0.1f);   // the level does not move a pre-fader send
    EXPECT_FLOAT_EQ(stage.getTarget(S::kFirstSendGain + send), 0.5f);
    // Preparing again starts the current gains at their targets, so frame 5 carries the full 0.5
    // instead of a partly ramped value.
    stage.prepare(&rig.streams, 1.0f / kFrames);
    rig.run(stage);
    EXPECT_FLOAT_EQ(rig.streams.getSend(send, 2)->channel[0][5], 0.5f);
    EXPECT_EQ(rig.streams.getSendChannels(send), 2);

    stage.setParameter(S::kSendsEnabled, 0.0f);
    for (int k = 0; k < S::kSends; ++k)
        EXPECT_EQ(stage.getTarget(S::kFirstSendGain + k), 0.0f) << k;
    EXPECT_FLOAT_EQ(stage.getCurrent(S::kFirstSendGain + send), 0.5f);
    // Preparing at the same size clears the send buffers, so the bus holds the fading block alone.
    // The gain starts at 0.5, is about 0.0156 at the last frame and ends at 0.
    rig.streams.prepare(kFrames, 2);
    rig.run(stage);
    const float* bus = rig.streams.getSend(send, 2)->channel[0];
    EXPECT_FLOAT_EQ(bus[0], 0.5f);
    EXPECT_LT(bus[kFrames - 1], bus[0]);
    EXPECT_EQ(stage.getCurrent(S::kFirstSendGain + send), 0.0f);
}

TEST(Z5SendAndOutput, LevelRampsReachTheirTargetExactly)
{
    using Z5SendAndOutputTestHelpers::kFrames;
    {
        StreamHost rig;
        S stage;
        stage.prepare(&rig.streams, 1.0f / kFrames);
        stage.setParameter(S::kOutput, routing(1));
        stage.setParameter(S::kLevel, 0.0f);
        rig.run(stage);
        EXPECT_EQ(stage.getCurrent(S::kLeftGain), 0.0f);
        EXPECT_NEAR(rig.out(0, 0), 1.0f, kTolerance);
        // The gain falls by 1/32 per frame, so frame 31 is near 0.031; the bound of 2/32 leaves
        // room for rounding.
        EXPECT_LT(rig.out(0, kFrames - 1), 2.0f / kFrames);
    }
    {
        constexpr int kShortBlock = 8;
        StreamHost rig;
        S stage;
        stage.prepare(&rig.streams, 1.0f / kFrames);
        stage.setParameter(S::kOutput, routing(1));
        stage.setParameter(S::kLevel, 0.0f);
        float previous = stage.getCurrent(S::kCentreGain);
        int blocks = 0;
        while (stage.getCurrent(S::kCentreGain) != 0.0f && blocks < 1000) {
            rig.run(stage, kShortBlock);
            const float now = stage.getCurrent(S::kCentreGain);
            // A block of 8 frames covers 8/32 of the remaining distance, giving 1, 0.75, 0.5625
            // and so on. Such a series only approaches 0, so the stage snaps to the target once
            // the distance is below kSettleDistance.
            const float expected = previous * (1.0f - kShortBlock / static_cast<float>(kFrames));
            if (now == 0.0f)
                EXPECT_LT(expected, S::kSettleDistance); // snapped once within reach
            else
                EXPECT_NEAR(now, expected, 1e-6f);
            previous = now;
            ++blocks;
        }
        EXPECT_EQ(stage.getCurrent(S::kCentreGain), 0.0f);
        EXPECT_LT(blocks, 1000);
        rig.run(stage, kShortBlock);
        EXPECT_EQ(stage.getCurrent(S::kCentreGain), 0.0f);
    }
}

TEST(Z5SendAndOutput, RoutingStepsChooseTheStreamOutput)
{
    struct StepCase { float v; int step; };
    // Values round to the nearest of 32 steps: 1/64 × 32 = 0.5 goes up to 1, and 0.999 × 32 =
    // 31.97 becomes 32. Values outside 0 to 1 are clamped.
    const StepCase steps[] = { { 0.0f, 0 }, { 1.0f / 64.0f, 1 }, { 0.999f, 32 }, { 1.5f, 32 }, { -0.5f, 0 } };
    for (const auto& c : steps)
        EXPECT_EQ(S::routingStep(c.v), c.step) << c.v;

    StreamHost rig(2 + 2 * 3);
    S stage;
    stage.prepare(&rig.streams, 1.0f / Z5SendAndOutputTestHelpers::kFrames);
    // A step is one above its stream output, and output 2 owns the pair that starts at host
    // channel 2 + 2 × (2 − 1) = 4.
    stage.setParameter(S::kOutput, routing(3)); // "Out 3": stream output 2
    EXPECT_EQ(stage.getOutputIndex(), 3);
    rig.run(stage);
    EXPECT_NEAR(rig.out(2 + 2, 4), 1.0f, kTolerance);
    EXPECT_NEAR(rig.out(2 + 3, 4), 1.0f, kTolerance);
    EXPECT_EQ(rig.out(0, 4), 0.0f);
    EXPECT_EQ(rig.out(2, 4), 0.0f);

    stage.setParameter(S::kOutput, routing(0)); // "Patch": no output of this stage
    rig.run(stage);
    EXPECT_EQ(rig.out(2 + 2, 4), 0.0f);
}

TEST(Z5SendAndOutput, SixChannelInputLandsItsCentreAndLfeInThePortScratch)
{
    StreamHost rig(2 + 2 * 2, 6);
    S stage;
    stage.prepare(&rig.streams, 1.0f / Z5SendAndOutputTestHelpers::kFrames);
    stage.setParameter(S::kOutput, routing(2)); // stream output 1, host channels 2 and 3
    rig.run(stage);
    EXPECT_NEAR(rig.streams.getOutputCentreScratch(1)[3], 1.0f, kTolerance);
    EXPECT_NEAR(rig.streams.getOutputLfeScratch(1)[3], 1.0f, kTolerance);
    EXPECT_NEAR(rig.out(2, 3), 2.0f, kTolerance); // L + Ls
    // The fold adds 0.7071 of the centre, for 2.7071. The expected sum for an extra pair has no
    // LFE share; the 0.1 a stereo main output gets would exceed the tolerance.
    rig.streams.foldOutputs(Z5SendAndOutputTestHelpers::kFrames, 0);
    EXPECT_NEAR(rig.out(2, 3), 2.0f + Z5StreamManager::kCentreFoldGain, kTolerance);
}

TEST(Z5SendAndOutput, ALockedStageWritesTheMainPortAndIgnoresRouting)
{
    StreamHost rig;
    rig.streams.setAuxOutput(true);
    S stage;
    stage.setParameter(S::kGlobalGain, 0.5f);
    stage.prepare(&rig.streams, 1.0f / Z5SendAndOutputTestHelpers::kFrames);
    // Once locked, the stage drops later routing values and writes the main port even with the aux
    // output on. The global gain of 0.5 applies, where the aux rule would give 1.0.
    stage.lockOutput();
    stage.setParameter(S::kOutput, routing(5));
    EXPECT_EQ(stage.getOutputIndex(), S::kLocked);
    stage.prepare(&rig.streams, 1.0f / Z5SendAndOutputTestHelpers::kFrames);
    rig.run(stage);
    EXPECT_NEAR(rig.out(0, 1), 0.5f, kTolerance); // the gain rule of extra outputs
    EXPECT_EQ(rig.streams.getAux(2)->channel[0][1], 0.0f);
    EXPECT_EQ(rig.streams.getAuxChannels(), 0);
}

TEST(Z5SendAndOutput, ZeroChannelsSettleEveryGain)
{
    StreamHost rig;
    S stage;
    stage.prepare(&rig.streams, 1.0f / Z5SendAndOutputTestHelpers::kFrames);
    stage.setParameter(S::kLevel, 0.25f);
    stage.setParameter(S::kFirstSend, 1.0f);
    stage.setParameter(S::kFirstSend + 2, 1.0f);
    // With zero channels there is no signal to ramp, so each gain goes straight to its target.
    stage.process(rig.inputPointers.data(), Z5SendAndOutputTestHelpers::kFrames, 0, 0);
    for (int gain = 0; gain < S::kGains; ++gain)
        EXPECT_EQ(stage.getCurrent(gain), stage.getTarget(gain)) << gain;
    stage.setParameter(S::kOutputEnabled, 0.0f);
    for (int gain = S::kLeftGain; gain <= S::kRightGain; ++gain)
        EXPECT_EQ(stage.getTarget(gain), 0.0f) << gain;
}

TEST(Z5SendAndOutput, LinearDecibelTypeAndRoughPeak)
{
    const vqParameterTypeLin_dB* type = vqParameterTypeLin_dB::sendLevel();
    EXPECT_NEAR(type->toPlain(0.5f), -6.0206f, 1e-3f);
    char text[32];
    type->formatValue(text, sizeof text, 0.5f);
    EXPECT_STREQ(text, "-6.0");
    type->formatValue(text, sizeof text, 0.0f);
    EXPECT_STREQ(text, "-Inf");
    // Parsing clamps at both ends: −120 dB would be a gain of 0.000001 but gives exactly 0, and +3
    // dB, a gain of 1.41, stops at 1.
    EXPECT_EQ(type->parseValue("-120", 0.5f), 0.0f);
    EXPECT_FLOAT_EQ(type->parseValue("+3", 0.5f), 1.0f);
    EXPECT_NEAR(type->parseValue("-6.0206", 0.0f), 0.5f, 1e-4f);
    EXPECT_EQ(type->getKind(), Ysk::Z5M::ParameterKind::kDecibels);

    char name[32];
    S::typeRouting()->formatValue(name, sizeof name, routing(3));
    EXPECT_STREQ(name, "Out 3");
    S::typeOutputDisplay()->formatValue(name, sizeof name, 0.0f);
    EXPECT_STREQ(name, "None");

    std::vector<float> samples(40, 0.0f);
    // The 9.0 values sit where the sparse scan must not look, so reading one would spoil the
    // result. The peak is the largest absolute value, so −0.75 counts as 0.75 and beats the
    // starting 0.1.
    for (int i : { 1, 3, 5, 31, 33 })
        samples[static_cast<std::size_t>(i)] = 9.0f; // never read
    samples[16] = -0.75f;
    samples[32] = 0.5f;
    float peak = 0.1f;
    S::roughPeak(samples.data(), 40, &peak);
    EXPECT_FLOAT_EQ(peak, 0.75f);
    peak = 0.0f;
    S::roughPeak(samples.data(), 32, &peak);
    EXPECT_FLOAT_EQ(peak, 0.75f);
    peak = 0.0f;
    S::roughPeak(samples.data(), 2, &peak);
    EXPECT_EQ(peak, 0.0f);
}

TEST(Z5SendAndOutput, TheSendStageAllocatesNothing)
{
    StreamHost rig(2 + 2 * 2);
    S stage;
    stage.prepare(&rig.streams, 1.0f / Z5SendAndOutputTestHelpers::kFrames);
    stage.setParameter(S::kOutput, routing(2));
    for (int k = 0; k < S::kSends; ++k)
        stage.setParameter(S::kFirstSend + k * S::kSettingsPerSend, 1.0f);
    // Counting starts after the setup, whose vectors allocate. The level then changes before each
    // block, so the ramp path is counted too.
    Felu::Test::CountingAllocator::Scope scope;
    for (int block = 0; block < 4; ++block) {
        stage.setParameter(S::kLevel, block % 2 == 0 ? 0.2f : 0.9f);
        stage.setParameter(S::kFirstSend + 2, 0.5f);
        rig.run(stage);
        rig.streams.foldOutputs(Z5SendAndOutputTestHelpers::kFrames, 0);
    }
    EXPECT_EQ(scope.allocations(), 0u);
}
