#include "dsp/effects/dynamics/Dyn3Compressor.h"

#include "tests/dsp/effects/dynamics/DynamicsRig.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace Felu::Test;
using Ysk::Z5M::Dyn3Compressor;
using Ysk::Z5M::fourCharCode;
namespace Flags = Ysk::Z5M::ProcessFlags;

namespace {

constexpr std::size_t kDyn3Text = 64;

// Threshold -12 dB, the given knee and ratio, 0 dB output, fastest attack.
void setUp(Dyn3Compressor& c, DynamicsRig& rig, float knee, float ratio)
{
    c.setParameter(Dyn3Compressor::kThreshold, 0.8f);
    c.setParameter(Dyn3Compressor::kKnee, knee);
    c.setParameter(Dyn3Compressor::kRatio, ratio);
    c.setParameter(Dyn3Compressor::kOutput, 0.0f);
    c.setParameter(Dyn3Compressor::kAttack, 0.0f);
    c.prepare(&rig.info);
}

} // namespace

TEST(Dyn3Compressor, RatioShowsTheDisplayedLawAndParsesAsTheCompressor)
{
    char text[kDyn3Text];
    Dyn3Compressor::typeRatio()->formatValue(text, sizeof text, 0.75f);
    EXPECT_STREQ(text, "3.9:1");
    Dyn3Compressor::typeRatio()->formatValue(text, sizeof text, 1.0f);
    EXPECT_STREQ(text, "100.0:1");
    EXPECT_NEAR(Dyn3Compressor::typeRatio()->parseValue("4", 0.0f), 0.757576f, 1e-6f);
}

TEST(Dyn3Compressor, KneeZeroIsAHardKneeAtTheThreshold)
{
    struct Case {
        double inputDb;
        double expectedDb;
    };
    // Ratio 1 shows 100:1: above -12 dB the output rises 1 dB per 100.
    const Case cases[] = { { -20.0, -20.0 }, { -13.0, -13.0 }, { -11.0, -11.99 }, { -6.0, -11.94 }, { 0.0, -11.88 } };
    DynamicsRig rig;
    for (const Case& k : cases) {
        Dyn3Compressor c(nullptr, nullptr);
        setUp(c, rig, 0.0f, 1.0f);
        EXPECT_NEAR(rig.settledDb(c, k.inputDb, 0.5), k.expectedDb, 0.05) << k.inputDb;
    }
}

TEST(Dyn3Compressor, ASoftKneeStartsHalfItsWidthBelowTheThreshold)
{
    DynamicsRig rig;
    Dyn3Compressor c(nullptr, nullptr);
    setUp(c, rig, 1.0f, 1.0f); // a 30 dB knee from -27 dB to +3 dB
    EXPECT_NEAR(rig.settledDb(c, -28.0, 0.5), -28.0, 0.05);
    Dyn3Compressor inside(nullptr, nullptr);
    setUp(inside, rig, 1.0f, 1.0f);
    // Inside the knee the reduction is s K/2 x ((x - A) / K)^2 in octaves.
    const double s = 1.0 - 1.0 / 100.0;
    const double expectedReductionDb = s * 15.0 * std::pow(15.0 / 30.0, 2.0);
    EXPECT_NEAR(rig.settledDb(inside, -12.0, 0.5), -12.0 - expectedReductionDb, 0.1);
}

TEST(Dyn3Compressor, RatioZeroGivesTheInputTimesTheOutputGain)
{
    DynamicsRig rig;
    Dyn3Compressor c(nullptr, nullptr);
    c.setParameter(Dyn3Compressor::kRatio, 0.0f);
    c.prepare(&rig.info);
    const float outputGain = std::pow(10.0f, 0.75f); // the default +15 dB
    EXPECT_NEAR(c.getOutputGain(), outputGain, 1e-4f);
    const StereoSignal in = DynamicsRig::noise(0.9f, 0.2);
    const StereoSignal out = rig.render(c, in);
    for (std::size_t i = 0; i < in.left.size(); i += 89)
        EXPECT_NEAR(out.left[i], in.left[i] * outputGain, 1e-5f) << i;
}

TEST(Dyn3Compressor, MixZeroPassesTheExactInput)
{
    DynamicsRig rig;
    Dyn3Compressor c(nullptr, nullptr);
    c.setParameter(Dyn3Compressor::kMix, 0.0f);
    c.prepare(&rig.info);
    const StereoSignal in = DynamicsRig::noise(1.0f, 0.2);
    const StereoSignal out = rig.render(c, in);
    EXPECT_EQ(out.left, in.left);
    EXPECT_EQ(out.right, in.right);
}

TEST(Dyn3Compressor, TheLogTableStartsBelowItsFirstStep)
{
    Dyn3Compressor c(nullptr, nullptr);
    EXPECT_EQ(c.getLog2Entry(0), -10.0f);
    EXPECT_FLOAT_EQ(c.getLog2Entry(1), -12.0f);
    EXPECT_FLOAT_EQ(c.getLog2Entry(2048), -1.0f);
    EXPECT_EQ(c.getLog2Entry(Dyn3Compressor::kLog2TableSize - 1), 0.0f);
}

TEST(Dyn3Compressor, SilentInputKeepsItProcessingForItsHistory)
{
    DynamicsRig rig;
    Dyn3Compressor c(nullptr, nullptr);
    c.prepare(&rig.info);
    EXPECT_EQ(c.getHistoryLength(), 33600);
    rig.render(c, DynamicsRig::noise(0.5f, 0.1));
    const StereoSignal silence = DynamicsRig::constant(0.0f, 0.0);
    std::vector<float> zeros(DynamicsRig::kBlock, 0.0f);
    float* in[2] = { zeros.data(), zeros.data() };
    std::vector<float> outL(DynamicsRig::kBlock);
    std::vector<float> outR(DynamicsRig::kBlock);
    float* out[2] = { outL.data(), outR.data() };
    std::int64_t frames = 0;
    for (; frames < 48000 * 2; frames += DynamicsRig::kBlock) {
        std::uint64_t flags = Flags::kInputSilent;
        c.process(in, out, DynamicsRig::kBlock, &flags, 0);
        if ((flags & Flags::kOutputSilent) != 0)
            break;
    }
    EXPECT_GE(frames, 33600);
    EXPECT_LT(frames, 33600 + 2 * DynamicsRig::kBlock);
}

TEST(Dyn3Compressor, MetersReadPeaksRmsAndReduction)
{
    DynamicsRig rig;
    Dyn3Compressor c(nullptr, nullptr);
    c.setParameter(Dyn3Compressor::kOutput, 0.0f);
    c.prepare(&rig.info);
    rig.render(c, DynamicsRig::constant(0.5f, 1.0));
    auto read = [&](std::uint32_t id) {
        std::int64_t size = 0;
        const auto* value = static_cast<const float*>(c.getData(id, &size));
        EXPECT_EQ(size, 4) << id;
        return value != nullptr ? *value : -99.0f;
    };
    const float inputPeak = read(fourCharCode("imtl"));
    EXPECT_NEAR(inputPeak, static_cast<float>(DynamicsRig::decibels(0.5) * 0.01 + 1.0), 1e-4f);
    EXPECT_NEAR(read(fourCharCode("imtl")), static_cast<float>(DynamicsRig::decibels(0.25) * 0.01 + 1.0), 1e-4f) << "halved";
    // The mean square of a constant 0.5 over the whole window is 0.25: RMS 0.5.
    EXPECT_NEAR(read(fourCharCode("iRMt")), inputPeak, 2e-3f);
    EXPECT_EQ(read(fourCharCode("iRMt")), 0.0f) << "the read cleared the maximum";
    EXPECT_LT(read(fourCharCode("rmet")), -0.02f);
    EXPECT_GT(read(fourCharCode("RMmt")), 0.5f);
    // Once the held output peak has been read down, it follows the settled, reduced output.
    for (int i = 0; i < 4; ++i)
        read(fourCharCode("omtl"));
    const StereoSignal settled = rig.render(c, DynamicsRig::constant(0.5f, 0.1));
    const float outputPeak = read(fourCharCode("omtl"));
    EXPECT_NEAR(outputPeak, static_cast<float>(DynamicsRig::decibels(settled.left.back()) * 0.01 + 1.0), 1e-3f);
    EXPECT_LT(outputPeak, inputPeak - 0.03f);
}

TEST(Dyn3Compressor, FastInverseSquareRootIsCloseAfterOneNewtonStep)
{
    for (const float x : { 0.25f, 1.0f, 2.0f, 1e-4f, 1000.0f })
        EXPECT_NEAR(Dyn3Compressor::fastInverseSqrt(x) * std::sqrt(x), 1.0f, 2e-3f) << x;
}
