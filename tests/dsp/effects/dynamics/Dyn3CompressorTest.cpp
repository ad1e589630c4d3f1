/*
 * Checks the compressor's level curve, dry path, logarithm table, silence tail and meters against
 * numbers worked out by hand. The curve tests configure and prepare a module through setUp, feed
 * it a steady level until the gain settles, and compare the result in dB. The tail test calls
 * process directly because it has to look at the flags after each call. The meter test depends on
 * the order of its reads, since reading a meter changes what the next read returns.
 */
#include "dsp/effects/dynamics/Dyn3Compressor.h"

#include "tests/dsp/effects/dynamics/DynamicsSignals.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace Felu::Test;
using Ysk::Z5M::Dyn3Compressor;
using Ysk::Z5M::fourCharCode;
namespace Flags = Ysk::Z5M::ProcessFlags;

namespace {

// Threshold -12 dB, the given knee and ratio, 0 dB output, fastest attack.
void setUp(Dyn3Compressor& c, DspBlockRig& rig, float knee, float ratio)
{
    c.setParameter(Dyn3Compressor::kThreshold, 0.8f);
    c.setParameter(Dyn3Compressor::kKnee, knee);
    c.setParameter(Dyn3Compressor::kRatio, ratio);
    c.setParameter(Dyn3Compressor::kOutput, 0.0f);
    c.setParameter(Dyn3Compressor::kAttack, 0.0f);
    c.prepare(&rig.info);
}

} // namespace

TEST(Dyn3Compressor, KneeZeroIsAHardKneeAtTheThreshold)
{
    // With a threshold of -12 dB and a ratio of 100, the output above the threshold is -12 +
    // (input + 12) / 100. An input of -6 dB gives -12 + 0.06 = -11.94, and 0 dB gives -11.88. The
    // two rows under the threshold must come out unchanged.
    struct Case {
        double inputDb;
        double expectedDb;
    };
    // Ratio 1 shows 100:1: above -12 dB the output rises 1 dB per 100.
    const Case cases[] = { { -20.0, -20.0 }, { -13.0, -13.0 }, { -11.0, -11.99 }, { -6.0, -11.94 }, { 0.0, -11.88 } };
    DspBlockRig rig;
    for (const Case& k : cases) {
        // A new module for each level, so that the gain reached at one level can't carry over into
        // the next measurement.
        Dyn3Compressor c(nullptr, nullptr);
        setUp(c, rig, 0.0f, 1.0f);
        EXPECT_NEAR(DynamicsSignals::settledDb(rig, c, k.inputDb, 0.5), k.expectedDb, 0.05) << k.inputDb;
    }
}

TEST(Dyn3Compressor, ASoftKneeStartsHalfItsWidthBelowTheThreshold)
{
    DspBlockRig rig;
    Dyn3Compressor c(nullptr, nullptr);
    setUp(c, rig, 1.0f, 1.0f); // a 30 dB knee from -27 dB to +3 dB
    EXPECT_NEAR(DynamicsSignals::settledDb(rig, c, -28.0, 0.5), -28.0, 0.05);
    Dyn3Compressor inside(nullptr, nullptr);
    setUp(inside, rig, 1.0f, 1.0f);
    // Inside the knee the reduction is s K/2 x ((x - A) / K)^2 in octaves.
    const double s = 1.0 - 1.0 / 100.0;
    // 0.99 x 15 x 0.25 = 3.71 dB, so -12 dB in should settle near -15.71 dB. A hard knee would
    // leave this input untouched, as it sits right at the threshold.
    const double expectedReductionDb = s * 15.0 * std::pow(15.0 / 30.0, 2.0);
    EXPECT_NEAR(DynamicsSignals::settledDb(rig, inside, -12.0, 0.5), -12.0 - expectedReductionDb, 0.1);
}

TEST(Dyn3Compressor, MixZeroPassesTheExactInput)
{
    DspBlockRig rig;
    Dyn3Compressor c(nullptr, nullptr);
    c.setParameter(Dyn3Compressor::kMix, 0.0f);
    c.prepare(&rig.info);
    const DspChannels in = DynamicsSignals::noise(1.0f, 0.2);
    const DspChannels out = rig.rendered(c, in);
    // Compared for equality, without a tolerance: even a rounding error from blending dry and wet
    // would fail here.
    EXPECT_EQ(out[0], in[0]);
    EXPECT_EQ(out[1], in[1]);
}

TEST(Dyn3Compressor, TheLogTableStartsBelowItsFirstStep)
{
    Dyn3Compressor c(nullptr, nullptr);
    // The entries checked below fit log2(i / 4096): 1 gives -12, 2048 gives -1 and the last gives
    // 0. Index 0 has no finite logarithm and holds -10, which is higher than entry 1, so the table
    // does not rise steadily from its start.
    EXPECT_EQ(c.getLog2Entry(0), -10.0f);
    EXPECT_FLOAT_EQ(c.getLog2Entry(1), -12.0f);
    EXPECT_FLOAT_EQ(c.getLog2Entry(2048), -1.0f);
    EXPECT_EQ(c.getLog2Entry(Dyn3Compressor::kLog2TableSize - 1), 0.0f);
}

TEST(Dyn3Compressor, SilentInputKeepsItProcessingForItsHistory)
{
    DspBlockRig rig;
    Dyn3Compressor c(nullptr, nullptr);
    c.prepare(&rig.info);
    // 33600 frames are 0.7 s at 48 kHz.
    EXPECT_EQ(c.getHistoryLength(), 33600);
    rig.rendered(c, DynamicsSignals::noise(0.5f, 0.1));
    const DspChannels silence = DynamicsSignals::constant(0.0f, 0.0);
    std::vector<float> zeros(DspBlockRig::kDefaultBlock, 0.0f);
    float* in[2] = { zeros.data(), zeros.data() };
    std::vector<float> outL(DspBlockRig::kDefaultBlock);
    std::vector<float> outR(DspBlockRig::kDefaultBlock);
    float* out[2] = { outL.data(), outR.data() };
    std::int64_t frames = 0;
    // The two-second cap ends the loop even if silence is never reported.
    for (; frames < 48000 * 2; frames += DspBlockRig::kDefaultBlock) {
        // Set again for each call, because process reports the output state through the same
        // variable.
        std::uint64_t flags = Flags::kInputSilent;
        c.process(in, out, DspBlockRig::kDefaultBlock, &flags, 0);
        if ((flags & Flags::kOutputSilent) != 0)
            break;
    }
    // The break skips the increment, so `frames` is the start of the first block reported silent.
    // The upper bound leaves two blocks of slack for block rounding.
    EXPECT_GE(frames, 33600);
    EXPECT_LT(frames, 33600 + 2 * DspBlockRig::kDefaultBlock);
}

TEST(Dyn3Compressor, MetersReadPeaksRmsAndReduction)
{
    DspBlockRig rig;
    Dyn3Compressor c(nullptr, nullptr);
    c.setParameter(Dyn3Compressor::kOutput, 0.0f);
    c.prepare(&rig.info);
    rig.rendered(c, DynamicsSignals::constant(0.5f, 1.0));
    auto read = [&](std::uint32_t id) {
        std::int64_t size = 0;
        const auto* value = static_cast<const float*>(c.getData(id, &size));
        EXPECT_EQ(size, 4) << id;
        return value != nullptr ? *value : -99.0f;
    };
    const float inputPeak = read(fourCharCode("imtl"));
    // The meter shows dB / 100 + 1: a peak of 0.5 is -6.02 dB and reads 0.9398.
    EXPECT_NEAR(inputPeak, static_cast<float>(DynamicsSignals::decibels(0.5) * 0.01 + 1.0), 1e-4f);
    // The read above halved the held peak to 0.25, which is -12.04 dB and reads 0.8796.
    EXPECT_NEAR(read(fourCharCode("imtl")), static_cast<float>(DynamicsSignals::decibels(0.25) * 0.01 + 1.0), 1e-4f) << "halved";
    // The mean square of a constant 0.5 over the whole window is 0.25: RMS 0.5.
    EXPECT_NEAR(read(fourCharCode("iRMt")), inputPeak, 2e-3f);
    EXPECT_EQ(read(fourCharCode("iRMt")), 0.0f) << "the read cleared the maximum";
    EXPECT_LT(read(fourCharCode("rmet")), -0.02f);
    EXPECT_GT(read(fourCharCode("RMmt")), 0.5f);
    // Once the held output peak has been read down, it follows the settled, reduced output.
    for (int i = 0; i < 4; ++i)
        read(fourCharCode("omtl"));
    const DspChannels settled = rig.rendered(c, DynamicsSignals::constant(0.5f, 0.1));
    const float outputPeak = read(fourCharCode("omtl"));
    EXPECT_NEAR(outputPeak, static_cast<float>(DynamicsSignals::decibels(settled[0].back()) * 0.01 + 1.0), 1e-3f);
    // 0.03 on this scale is 3 dB, the least reduction accepted here.
    EXPECT_LT(outputPeak, inputPeak - 0.03f);
}
