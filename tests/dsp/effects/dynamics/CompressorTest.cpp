#include "dsp/effects/dynamics/Compressor.h"

#include "tests/dsp/effects/dynamics/DynamicsRig.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <memory>

using namespace Felu::Test;
using Ysk::Z5M::Compressor;
using Ysk::Z5M::fourCharCode;

namespace {

constexpr std::size_t kCompressorText = 64;

// Attack instant and the adaptive floor following the full average power, so that a constant
// input holds the detector still and the gain settles on the curve.
void holdDetectorStill(Compressor& c)
{
    c.setParameter(Compressor::kAttack, 0.0f);
    c.setParameter(Compressor::kAdapt, 1.0f);
}

} // namespace

TEST(Compressor, RatioTextsFollowTheDisplayedLaw)
{
    const auto* type = Compressor::typeRatio();
    char text[kCompressorText];
    type->formatValue(text, sizeof text, 0.505f);
    EXPECT_STREQ(text, "2.0:1");
    type->formatValue(text, sizeof text, 1.0f);
    EXPECT_STREQ(text, "100:1");
    struct Case {
        const char* text;
        float expected;
    };
    const Case cases[] = { { "4", 0.757576f }, { "0.5", 0.0f }, { "200", 1.0f }, { "2.0:1", 0.5050505f } };
    for (const Case& c : cases)
        EXPECT_NEAR(type->parseValue(c.text, 0.3f), c.expected, 1e-6f) << c.text;
}

TEST(Compressor, QuietDetectorLevelsLeaveTheSignalExactlyAlone)
{
    DynamicsRig rig;
    Compressor c(nullptr, nullptr);
    c.prepare(&rig.info);
    // At the default threshold the detector value stays below 2 for amplitudes under about 0.0126.
    const StereoSignal in = DynamicsRig::noise(0.012f, 0.5);
    const StereoSignal out = rig.render(c, in);
    EXPECT_EQ(out.left, in.left);
    EXPECT_EQ(out.right, in.right);
    EXPECT_EQ(c.getGain(), 1.0f);

    const StereoSignal loud = rig.render(c, DynamicsRig::noise(0.5f, 0.5));
    EXPECT_LT(c.getGain(), 0.9f) << "well above the threshold the gain falls";
}

TEST(Compressor, HardKneeAtFullRatioLimitsAtTheZeroDecibelPoint)
{
    DynamicsRig rig;
    Compressor c(nullptr, nullptr);
    c.setParameter(Compressor::kKnee, 0.5f); // 0 %: the hard-knee row
    c.setParameter(Compressor::kRatio, 1.0f);
    c.setParameter(Compressor::kThreshold, 1.0f);
    c.prepare(&rig.info);
    holdDetectorStill(c);
    for (int i = 6; i < Compressor::kKneePoints; ++i)
        EXPECT_NEAR(c.getKneeCurve()[i], 0.0f, 0.01f) << "input point " << i;

    // The 0 dB point sits where the detector value is 2^7.
    const double zeroPointDb = DynamicsRig::decibels(std::sqrt(128.0 / c.getThresholdFactor()));
    for (const double aboveDb : { 3.0, 9.0, 15.0 }) {
        Compressor fresh(nullptr, nullptr);
        fresh.setParameter(Compressor::kKnee, 0.5f);
        fresh.setParameter(Compressor::kRatio, 1.0f);
        fresh.setParameter(Compressor::kThreshold, 1.0f);
        fresh.prepare(&rig.info);
        holdDetectorStill(fresh);
        EXPECT_NEAR(rig.settledDb(fresh, zeroPointDb + aboveDb, 1.0), zeroPointDb, 0.25) << aboveDb << " dB above";
    }
}

TEST(Compressor, RatioZeroOnlyAppliesTheOutputGain)
{
    DynamicsRig rig;
    Compressor c(nullptr, nullptr);
    c.setParameter(Compressor::kRatio, 0.0f);
    c.setParameter(Compressor::kOutput, 0.75f); // +10 dB
    c.prepare(&rig.info);
    for (int i = 0; i < Compressor::kGainTableSize; ++i)
        ASSERT_FLOAT_EQ(c.getGainTable()[i], 1.0f) << i;
    const StereoSignal in = DynamicsRig::noise(1.0f, 0.25);
    const StereoSignal out = rig.render(c, in);
    const float factor = std::exp(0.25f * 4.60517f);
    for (std::size_t i = 0; i < in.left.size(); i += 97) {
        EXPECT_FLOAT_EQ(out.left[i], in.left[i] * factor) << i;
        EXPECT_FLOAT_EQ(out.right[i], in.right[i] * factor) << i;
    }
}

TEST(Compressor, KneeCurveIdsAnswerTheBlendedRows)
{
    // Rows 0, 3 and 4 of the knee shapes, written out here as the reference.
    const float row0[17] = { -18, -15.5f, -13.1f, -11.1f, -9, -7.3f, -5.6f, -4.2f, -3, -2, -1.3f, -0.7f, -0.4f,
                             -0.2f, 0, 0, 0 };
    const float row3[17] = { -18, -15, -12, -9, -6, -3, 0, 2.2f, 3.2f, 3, 2.1f, 1.2f, 0.7f, 0.3f, 0.2f, 0, 0 };
    const float row4[17] = { -18, -15, -12, -9, -6, -3, 0, 1.8f, 2.5f, 2.5f, 2.2f, 2.8f, 4.1f, 6.3f, 9, 12, 15 };
    Compressor c(nullptr, nullptr);
    c.setParameter(Compressor::kRatio, 1.0f);
    std::int64_t size = 0;
    std::int64_t tagSize = 0;
    c.setParameter(Compressor::kKnee, 1.0f);
    const auto* byNumber = static_cast<const float*>(c.getData(13, &size));
    const auto* byTag = static_cast<const float*>(c.getData(fourCharCode("KNEE"), &tagSize));
    ASSERT_NE(byNumber, nullptr);
    EXPECT_EQ(byNumber, byTag);
    EXPECT_EQ(size, 68);
    EXPECT_EQ(tagSize, 68);
    for (int i = 0; i < 17; ++i)
        EXPECT_NEAR(byNumber[i], row3[i] + (row4[i] - row3[i]) * 0.999f, 1e-4f) << i;

    c.setParameter(Compressor::kKnee, 0.0f);
    for (int i = 0; i < 17; ++i)
        EXPECT_NEAR(byNumber[i], row0[i], 1e-5f) << i;

    // Ratio scales the distance from the diagonal.
    c.setParameter(Compressor::kRatio, 0.5f);
    for (int i = 0; i < 17; ++i) {
        const float input = -18.0f + 3.0f * static_cast<float>(i);
        EXPECT_NEAR(byNumber[i], (row0[i] - input) * 0.5f + input, 1e-5f) << i;
    }
}

TEST(Compressor, ModesWriteTheirPunchAndAdaptPresets)
{
    struct Case {
        float mode;
        float punch;
        float adapt;
    };
    const Case cases[] = { { 0.0f, 0.0f, 0.75f }, { 0.5f, 0.4f, 0.0f }, { 1.0f, 0.1f, 0.25f } };
    DynamicsRig rig;
    for (const Case& m : cases) {
        Compressor c(nullptr, nullptr);
        c.setParameter(Compressor::kMode, m.mode);
        EXPECT_FLOAT_EQ(c.getParameter(Compressor::kPunch), m.punch) << m.mode;
        EXPECT_FLOAT_EQ(c.getParameter(Compressor::kAdapt), m.adapt) << m.mode;
        c.setParameter(Compressor::kPunch, 0.9f);
        c.setParameter(Compressor::kAdapt, 0.9f);
        c.setParameter(Compressor::kAdaptRate, 0.9f);
        c.prepare(&rig.info);
        EXPECT_FLOAT_EQ(c.getParameter(Compressor::kPunch), m.punch) << "prepare re-applies the mode";
        EXPECT_FLOAT_EQ(c.getParameter(Compressor::kAdapt), m.adapt);
        EXPECT_FLOAT_EQ(c.getParameter(Compressor::kAdaptRate), 0.9f) << "the mode never touches AdaptRate";
    }
}

TEST(Compressor, OwnerCallsMatchProcess)
{
    DynamicsRig rig;
    const StereoSignal in = DynamicsRig::steppedSine(0.05f, 0.9f, 0.05, 0.4);
    auto prepared = [&] {
        auto c = std::make_unique<Compressor>(nullptr, nullptr);
        c->setParameter(Compressor::kThreshold, 0.3f);
        c->setParameter(Compressor::kRatio, 0.8f);
        c->prepare(&rig.info);
        return c;
    };

    // Without an output change the smoothed and the plain output gain agree.
    auto byProcess = prepared();
    const StereoSignal reference = rig.render(*byProcess, in);
    auto byPair = prepared();
    auto byMono = prepared();
    for (std::size_t i = 0; i < in.left.size(); ++i) {
        float l = in.left[i];
        float r = in.right[i];
        byPair->processStereoSample(&l, &r);
        ASSERT_EQ(l, reference.left[i]) << i;
        ASSERT_EQ(r, reference.right[i]) << i;
    }
    // Mono: the detector sees the sample squared, as process does with two equal channels.
    const StereoSignal monoIn{ in.left, in.left };
    auto monoProcess = prepared();
    const StereoSignal monoReference = rig.render(*monoProcess, monoIn);
    for (std::size_t i = 0; i < in.left.size(); ++i)
        ASSERT_EQ(byMono->processSample(in.left[i]), monoReference.left[i]) << i;

    // After an Output change only process and the keyed call smooth it.
    auto smoothedProcess = prepared();
    auto keyed = prepared();
    smoothedProcess->setParameter(Compressor::kOutput, 0.8f);
    keyed->setParameter(Compressor::kOutput, 0.8f);
    const StereoSignal smoothed = rig.render(*smoothedProcess, in);
    for (std::size_t i = 0; i < in.left.size(); ++i) {
        float l = in.left[i];
        float r = in.right[i];
        keyed->processStereoSampleKeyed(&l, &r, in.left[i], in.right[i]);
        ASSERT_EQ(l, smoothed.left[i]) << i;
        ASSERT_EQ(r, smoothed.right[i]) << i;
    }
}

TEST(Compressor, KeyedCallDetectsTheKeyNotTheSamples)
{
    DynamicsRig rig;
    Compressor c(nullptr, nullptr);
    c.setParameter(Compressor::kAttack, 0.0f);
    c.prepare(&rig.info);
    float l = 0.001f;
    float r = 0.001f;
    for (int i = 0; i < 4800; ++i) {
        l = r = 0.001f;
        c.processStereoSampleKeyed(&l, &r, 1.0f, -1.0f);
    }
    EXPECT_LT(c.getGain(), 0.5f);
    EXPECT_FLOAT_EQ(l, 0.001f * c.getGain());
}

TEST(Compressor, AFixedOutputGainIgnoresTheOutputParameter)
{
    DynamicsRig rig;
    Compressor c(nullptr, nullptr);
    c.setParameter(Compressor::kRatio, 0.0f);
    c.prepare(&rig.info);
    c.setFixedOutputGain(0.5f);
    c.setParameter(Compressor::kOutput, 1.0f);
    c.prepare(&rig.info);
    c.setParameter(Compressor::kOutput, 0.0f);
    EXPECT_EQ(c.getOutputGain(), 0.5f);
    const StereoSignal in = DynamicsRig::noise(0.8f, 0.1);
    const StereoSignal out = rig.render(c, in);
    EXPECT_FLOAT_EQ(out.left.back(), in.left.back() * 0.5f);
    float l = 0.25f;
    float r = 0.25f;
    c.processStereoSample(&l, &r);
    EXPECT_FLOAT_EQ(l, 0.125f);
}

TEST(Compressor, EachReductionMeterReadHalvesTheHeldReduction)
{
    DynamicsRig rig;
    Compressor c(nullptr, nullptr);
    c.prepare(&rig.info);
    rig.render(c, DynamicsRig::noise(1.0f, 0.3));
    const float held = std::min(c.getGain(), 1.0f);
    ASSERT_LT(held, 0.9f);
    std::int64_t size = 0;
    const float first = *static_cast<const float*>(c.getData(fourCharCode("rmet"), &size));
    EXPECT_EQ(size, 4);
    const float second = *static_cast<const float*>(c.getData(fourCharCode("rmet"), &size));
    EXPECT_LT(first, 0.0f);
    EXPECT_LE(first, 0.2f * std::log10(held) + 1e-3f) << "at least the last gain's reduction was held";
    // The second read shows the hold moved halfway back to 1, in linear terms.
    const float firstGain = std::pow(10.0f, first * 5.0f);
    EXPECT_NEAR(std::pow(10.0f, second * 5.0f), (firstGain - 1.0f) * 0.5f + 1.0f, 1e-4f);
    EXPECT_EQ(c.getData(fourCharCode("xxxx"), &size), nullptr);
    EXPECT_EQ(size, 0);
}

TEST(Compressor, SidechainTiltChangesOnlyTheDetector)
{
    DynamicsRig rig;
    // A 60 Hz tone: a low-band boost in the side chain makes the compressor work harder.
    StereoSignal low = DynamicsRig::steppedSine(0.3f, 0.3f, 1.0, 0.5, 60.0);
    Compressor flat(nullptr, nullptr);
    Compressor boosted(nullptr, nullptr);
    boosted.setParameter(Compressor::kLowSens, 1.0f);
    flat.prepare(&rig.info);
    boosted.prepare(&rig.info);
    rig.render(flat, low);
    rig.render(boosted, low);
    EXPECT_LT(boosted.getGain(), flat.getGain() * 0.9f);

    // The same signal with the tilt turned up and back to its default runs no side chain at all.
    Compressor neutral(nullptr, nullptr);
    neutral.setParameter(Compressor::kLowSens, 1.0f);
    neutral.setParameter(Compressor::kLowSens, 0.5f);
    neutral.prepare(&rig.info);
    rig.render(neutral, low);
    EXPECT_EQ(neutral.getGain(), flat.getGain());
}
