/*
 * Tests the ten-band graphic equaliser and the three-band kill equaliser, partly through their
 * inner values and partly through measured impulse responses. In both, setParameter() changes a
 * target at once while the value in use follows during rendering. The tests therefore check
 * targets straight after a change, and weights or gains only after blocks have run.
 */
#include "dsp/effects/eq/GraphicEQ.h"
#include "dsp/effects/eq/KillEQ.h"

#include "tests/dsp/effects/eq/EqTestKit.h"
#include "tests/support/DspBlockRig.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>

using namespace Felu::Test::Eq;
using Ysk::Z5M::GraphicEQ;
using Ysk::Z5M::KillEQ;
namespace ProcessFlags = Ysk::Z5M::ProcessFlags;

TEST(GraphicEQ, NeutralBandsWeighByTheirNormalisers)
{
    DspBlockRig rig;
    GraphicEQ eq(nullptr, &rig.info);
    eq.prepare(&rig.info);
    for (int c = 0; c < 2; ++c) {
        const GraphicEQ::Bank& bank = eq.getBank(c);
        for (int b = 0; b < GraphicEQ::kWeights; ++b) {
            // A neutral knob contributes exp(0) = 1, so the target is the normaliser itself. The
            // weights equal it too, since prepare() leaves nothing to glide.
            EXPECT_FLOAT_EQ(bank.targets[b], bank.normalisers[b]) << b;
            EXPECT_FLOAT_EQ(bank.weights[b], bank.normalisers[b]) << b;
        }
        EXPECT_FLOAT_EQ(bank.lowInput, -4.0f);
        EXPECT_FLOAT_EQ(bank.weights[GraphicEQ::kOutput], 0.318f);
    }
    EXPECT_TRUE(eq.isSettled());
}

TEST(GraphicEQ, CutNeighbourDeepensABandAndChangesReachThreeWeights)
{
    DspBlockRig rig;
    GraphicEQ eq(nullptr, &rig.info);
    eq.prepare(&rig.info);
    eq.setParameter(2, 0.0f);
    const GraphicEQ::Bank& bank = eq.getBank(0);
    // Band 2 at 0 lies 0.5 below its centre and reaches its neighbour at 0.7 of its strength:
    // exp(3.7 × 0.7 × -0.5) is about 0.27.
    EXPECT_NEAR(bank.targets[3], bank.normalisers[3] * std::exp(3.7f * 0.7f * -0.5f), 1e-9f);

    // A copy, not a reference, because getBank() refers to the live bank and the change below
    // would alter both sides of the comparison.
    const GraphicEQ::Bank before = eq.getBank(1);
    eq.setParameter(6, 0.2f);
    const GraphicEQ::Bank& after = eq.getBank(1);
    for (int b = 0; b < GraphicEQ::kWeights; ++b) {
        if (b >= 5 && b <= 7)
            EXPECT_NE(after.targets[b], before.targets[b]) << b;
        else
            EXPECT_EQ(after.targets[b], before.targets[b]) << b;
    }
    const GraphicEQ::Bank beforeOutput = eq.getBank(0);
    eq.setParameter(GraphicEQ::kOutput, 1.0f);
    // Full output is 0.5 above the centre, and exp(4.605 × 0.5) is about 10, so 0.318 becomes
    // about 3.18, a rise of 20 dB.
    EXPECT_NEAR(eq.getBank(0).targets[GraphicEQ::kOutput], 0.318f * std::exp(4.605f * 0.5f), 1e-5f);
    EXPECT_EQ(eq.getBank(0).targets[7], beforeOutput.targets[7]);
}

TEST(GraphicEQ, RateClassesFollowTheHalvedRate)
{
    struct Case {
        float rate;
        int rateClass;
    };
    const Case cases[] = {{44100.0f, 0}, {48000.0f, 1}, {88200.0f, 2}, {96000.0f, 3}, {176400.0f, 4}, {192000.0f, 5}};
    for (const Case& c : cases)
        EXPECT_EQ(GraphicEQ::rateClass(c.rate), c.rateClass) << c.rate;
}

TEST(GraphicEQ, WeightsGlideOneAtATimeFromTheOutputDown)
{
    DspBlockRig rig;
    GraphicEQ eq(nullptr, &rig.info);
    eq.prepare(&rig.info);
    eq.setParameter(5, 0.0f); // a cut: targets 4, 5 and 6 change
    const GraphicEQ::Bank before = eq.getBank(0);
    std::vector<std::vector<float>> buffers(2, std::vector<float>(6, 0.0f));
    rig.render(eq, buffers, nullptr, 0, 6); // updates weights 10 down to 5
    const GraphicEQ::Bank& after = eq.getBank(0);
    EXPECT_NE(after.weights[5], before.weights[5]);
    EXPECT_NE(after.weights[6], before.weights[6]);
    // Weight 4 has a new target as well, but six frames from 10 end at 5, so its turn has not come
    // yet.
    EXPECT_EQ(after.weights[4], before.weights[4]);
    rig.render(eq, buffers, nullptr, 0, 6); // the rotation runs on: 4 down to 0, then 10
    EXPECT_NE(eq.getBank(0).weights[4], before.weights[4]);
}

// A host calling with blocks shorter than the rotation still moves every weight: in blocks of
// one frame a cut of band 5 reaches its three targets.
TEST(GraphicEQ, EveryWeightGlidesInBlocksOfOneFrame)
{
    DspBlockRig rig;
    GraphicEQ eq(nullptr, &rig.info);
    eq.prepare(&rig.info);
    eq.setParameter(5, 0.0f);
    // One second of frames. With eleven weights taking turns, each gets over 4000 updates at 48
    // kHz, enough to come within 0.01 % of its target.
    std::vector<std::vector<float>> buffers(2, std::vector<float>(static_cast<std::size_t>(rig.rate()), 0.0f));
    rig.render(eq, buffers, nullptr, 0, 1);
    const GraphicEQ::Bank& bank = eq.getBank(0);
    for (int b : { 4, 5, 6 })
        EXPECT_NEAR(bank.weights[b], bank.targets[b], 1e-4f * std::fabs(bank.targets[b])) << b;
}

TEST(GraphicEQ, BoostedBandRaisesItsOctave)
{
    DspBlockRig rig;
    GraphicEQ flat(nullptr, &rig.info);
    GraphicEQ boosted(nullptr, &rig.info);
    boosted.setParameter(5, 1.0f);
    flat.prepare(&rig.info);
    boosted.prepare(&rig.info);
    const auto flatIr = rig.impulseResponse(flat, 1 << 16);
    const auto boostedIr = rig.impulseResponse(boosted, 1 << 16);
    EXPECT_TRUE(Felu::Test::allFiniteAndNormal(flatIr));
    // Measured against a flat equaliser, so the bank's own ripple drops out. The boost has to show
    // at 1 kHz and stay within 1 dB of nothing at 30 Hz.
    EXPECT_GT(levelDbAt(boostedIr, 1000.0, 48000.0) - levelDbAt(flatIr, 1000.0, 48000.0), 6.0);
    EXPECT_NEAR(levelDbAt(boostedIr, 30.0, 48000.0) - levelDbAt(flatIr, 30.0, 48000.0), 0.0, 1.0);
}

TEST(GraphicEQ, SilenceSnapsTheWeightsOnce)
{
    DspBlockRig rig;
    GraphicEQ eq(nullptr, &rig.info);
    eq.prepare(&rig.info);
    std::vector<std::vector<float>> buffers(2, std::vector<float>(kBlock, 0.0f));
    rig.render(eq, buffers, nullptr);
    EXPECT_FALSE(eq.isSettled());
    // Gives weight 0 a target away from its present value, so the equality at the end proves that
    // silence moved it.
    eq.setParameter(0, 0.0f);
    std::vector<std::vector<float>> out(2, std::vector<float>(kBlock, 4.0f));
    std::vector<float*> ins = {buffers[0].data(), buffers[1].data()}, outs = {out[0].data(), out[1].data()};
    std::uint64_t flags = ProcessFlags::kInputSilent;
    // The flags carry the input state in and the output state out, so they are set again before
    // each call. The limit of 200 blocks lets a module that never reports silence fail instead of
    // hanging.
    for (int i = 0; i < 200 && (flags & ProcessFlags::kOutputSilent) == 0; ++i) {
        flags = ProcessFlags::kInputSilent;
        eq.process(ins.data(), outs.data(), kBlock, &flags, 0);
        std::fill(out[0].begin(), out[0].end(), 4.0f);
    }
    ASSERT_NE(flags & ProcessFlags::kOutputSilent, 0u);
    EXPECT_TRUE(eq.isSettled());
    EXPECT_EQ(eq.getBank(0).weights[0], eq.getBank(0).targets[0]);
    EXPECT_EQ(out[0][0], 4.0f);
}

TEST(KillEQ, DefaultOutputGivesBandsJustAboveUnity)
{
    DspBlockRig rig;
    KillEQ eq(nullptr, &rig.info);
    eq.prepare(&rig.info);
    // The band gains are a quarter of this factor: 4.0018 / 4 is about 1.0005, or 0.004 dB, the
    // level the flatness test below expects.
    EXPECT_NEAR(eq.getOutputFactor(), 4.0018f, 1e-4f);
    for (int b = 0; b < KillEQ::kBands; ++b)
        EXPECT_NEAR(eq.getCurrentGain(static_cast<KillEQ::Band>(b)), 1.00046f, 1e-5f);
}

// With every band at unity the three bands sum to an allpass: flat at the splits too, wherever
// the offset moves them (the splits sit at 200 Hz and 2 kHz at the centre).
TEST(KillEQ, UnityBandsSumFlatThroughBothSplits)
{
    for (const float offset : {0.4f, 0.5f, 0.6f}) {
        DspBlockRig rig;
        KillEQ eq(nullptr, &rig.info);
        eq.setParameter(KillEQ::kFreqOffset, offset);
        eq.prepare(&rig.info);
        const auto ir = rig.impulseResponse(eq, 1 << 15);
        for (double hz : {30.0, 100.0, 200.0, 400.0, 700.0, 1000.0, 1500.0, 2000.0, 3000.0, 4000.0, 9000.0, 15000.0})
            EXPECT_NEAR(levelDbAt(ir, hz, 48000.0), 0.004, 0.1) << hz << " Hz at offset " << offset;
    }
}

TEST(KillEQ, KillSwitchGlidesItsBandToSilence)
{
    DspBlockRig rig;
    KillEQ eq(nullptr, &rig.info);
    eq.prepare(&rig.info);
    eq.setParameter(KillEQ::kLow, 1.0f);
    // The switch sets the target to zero at once; the gain in use still has to glide there, which
    // the next block shows by landing strictly between 0 and 1.
    EXPECT_EQ(eq.getTargetGain(KillEQ::kLowBand), 0.0f);
    std::vector<std::vector<float>> buffers(2, std::vector<float>(kBlock, 0.0f));
    rig.render(eq, buffers, nullptr);
    EXPECT_GT(eq.getCurrentGain(KillEQ::kLowBand), 0.0f);
    EXPECT_LT(eq.getCurrentGain(KillEQ::kLowBand), 1.0f);
    for (int i = 0; i < 400 && eq.isGliding(); ++i)
        rig.render(eq, buffers, nullptr);
    EXPECT_EQ(eq.getCurrentGain(KillEQ::kLowBand), 0.0f);
    // Measured only after the glide is over, since a moving gain would blur the response. The high
    // band has to remain near 0 dB.
    const auto ir = rig.impulseResponse(eq, 1 << 15);
    EXPECT_LT(levelDbAt(ir, 30.0, 48000.0), -30.0);
    EXPECT_NEAR(levelDbAt(ir, 8000.0, 48000.0), 0.0, 0.5);

    eq.setParameter(KillEQ::kLow, 0.0f);
    EXPECT_NEAR(eq.getTargetGain(KillEQ::kLowBand), 1.00046f, 1e-5f);
}

TEST(KillEQ, FrequencyOffsetMovesBothSplitsByEightOctaves)
{
    DspBlockRig rig;
    KillEQ eq(nullptr, &rig.info);
    eq.setParameter(KillEQ::kLowFreq, 0.0f);
    eq.setParameter(KillEQ::kHighFreq, 0.0f);
    eq.prepare(&rig.info);
    // Splits are fractions of Nyquist, hence the factor 2 over the rate: 50 Hz at 48 kHz is about
    // 0.00208.
    EXPECT_NEAR(eq.getLowSplit(), 2.0f * 50.0f / 48000.0f, 1e-6f);
    eq.setParameter(KillEQ::kFreqOffset, 1.0f);
    // Eight octaves are a factor of 256, so 50 Hz becomes 12800 Hz. The high split would go from
    // 500 Hz to 128 kHz, far past Nyquist, and stops at 0.9.
    EXPECT_NEAR(eq.getLowSplit(), 2.0f * 12800.0f / 48000.0f, 1e-4f);
    EXPECT_FLOAT_EQ(eq.getHighSplit(), 0.9f);
    eq.setParameter(KillEQ::kFreqOffset, 0.0f);
    EXPECT_NEAR(eq.getHighSplit(), 2.0f * 500.0f / 256.0f / 48000.0f, 1e-6f);
}

// The weight glide's rotation and the low branch's flush run on across blocks: a smile curve
// renders the same in blocks of 1, 7 and 512 frames, across a change of two bands.
TEST(GraphicEQ, RendersTheSameAtAnyBlockSize)
{
    DspBlockRig rig(48000.0f, 512);
    const DspChannels in = Felu::Test::decayingChord(rig.rate(), 0.5, 0.4);
    const auto make = [] {
        auto eq = std::make_unique<GraphicEQ>(nullptr, nullptr);
        const float smile[GraphicEQ::kBands] = { 0.8f, 0.7f, 0.6f, 0.45f, 0.4f, 0.4f, 0.45f, 0.6f, 0.7f, 0.8f };
        for (int b = 0; b < GraphicEQ::kBands; ++b)
            eq->setParameter(b, smile[b]);
        return eq;
    };
    const auto change = [](Ysk::Z5M::vqDSP& eq) {
        eq.setParameter(0, 0.2f);
        eq.setParameter(5, 0.9f);
    };
    // 3584 is 7 × 512, a whole number of blocks of 1, 7 and 512 frames alike, so no block size has
    // to split a block there.
    for (int block : { 1, 7 })
        EXPECT_LE(rig.largestBlockSizeDifference(make, in, block, 3584, change), 1e-6f) << "blocks of " << block;
}
