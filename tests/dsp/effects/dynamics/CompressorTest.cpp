#include "dsp/effects/dynamics/Compressor.h"

#include "tests/dsp/effects/dynamics/DynamicsSignals.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <memory>

using namespace Felu::Test;
using Ysk::Z5M::Compressor;
using Ysk::Z5M::fourCharCode;

namespace {

// Attack instant and the adaptive floor following the full average power, so that a constant
// input holds the detector still and the gain settles on the curve.
void holdDetectorStill(Compressor& c)
{
    c.setParameter(Compressor::kAttack, 0.0f);
    c.setParameter(Compressor::kAdapt, 1.0f);
}

} // namespace

TEST(Compressor, QuietDetectorLevelsLeaveTheSignalExactlyAlone)
{
    DspBlockRig rig;
    Compressor c(nullptr, nullptr);
    c.prepare(&rig.info);
    // At the default threshold the detector value stays below 2 for amplitudes under about 0.0126.
    const DspChannels in = DynamicsSignals::noise(0.012f, 0.5);
    const DspChannels out = rig.rendered(c, in);
    EXPECT_EQ(out[0], in[0]);
    EXPECT_EQ(out[1], in[1]);
    EXPECT_EQ(c.getGain(), 1.0f);

    const DspChannels loud = rig.rendered(c, DynamicsSignals::noise(0.5f, 0.5));
    EXPECT_LT(c.getGain(), 0.9f) << "well above the threshold the gain falls";
}

TEST(Compressor, HardKneeAtFullRatioLimitsAtTheZeroDecibelPoint)
{
    DspBlockRig rig;
    Compressor c(nullptr, nullptr);
    c.setParameter(Compressor::kKnee, 0.5f); // 0 %: the hard-knee row
    c.setParameter(Compressor::kRatio, 1.0f);
    c.setParameter(Compressor::kThreshold, 1.0f);
    c.prepare(&rig.info);
    holdDetectorStill(c);
    for (int i = 6; i < Compressor::kKneePoints; ++i)
        EXPECT_NEAR(c.getKneeCurve()[i], 0.0f, 0.01f) << "input point " << i;

    // The 0 dB point sits where the detector value is 2^7.
    const double zeroPointDb = DynamicsSignals::decibels(std::sqrt(128.0 / c.getThresholdFactor()));
    for (const double aboveDb : { 3.0, 9.0, 15.0 }) {
        Compressor fresh(nullptr, nullptr);
        fresh.setParameter(Compressor::kKnee, 0.5f);
        fresh.setParameter(Compressor::kRatio, 1.0f);
        fresh.setParameter(Compressor::kThreshold, 1.0f);
        fresh.prepare(&rig.info);
        holdDetectorStill(fresh);
        EXPECT_NEAR(DynamicsSignals::settledDb(rig, fresh, zeroPointDb + aboveDb, 1.0), zeroPointDb, 0.25) << aboveDb << " dB above";
    }
}

TEST(Compressor, RatioZeroLeavesLoudLevelsUntouched)
{
    DspBlockRig rig;
    for (const double inputDb : { -12.0, 0.0, 12.0, 24.0 }) {
        Compressor c(nullptr, nullptr);
        c.setParameter(Compressor::kRatio, 0.0f);
        c.setParameter(Compressor::kThreshold, 1.0f);
        c.prepare(&rig.info);
        holdDetectorStill(c);
        EXPECT_NEAR(DynamicsSignals::settledDb(rig, c, inputDb, 0.25), inputDb, 1e-4) << inputDb << " dB in";
    }
}

namespace {

// Output levels in dB of the knee shapes at the input points -18, -15 .. +30 dB around the
// 0 dB point, written out here as the reference: soft, the hard knee, the two that rise back
// above it, and the soft one at half the ratio (half the distance from the diagonal).
struct KneeShape {
    float knee;
    float ratio;
    float curve[Compressor::kKneePoints];
};
constexpr double kKneeShapeFirstPoint = -18.0;
constexpr double kKneeShapeStep = 3.0;
constexpr KneeShape kKneeShapes[] = {
    { 0.0f, 1.0f, { -18, -15.5f, -13.1f, -11.1f, -9, -7.3f, -5.6f, -4.2f, -3, -2, -1.3f, -0.7f, -0.4f, -0.2f, 0, 0, 0 } },
    { 0.5f, 1.0f, { -18, -15, -12, -9, -6, -3, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0 } },
    { 0.75f, 1.0f, { -18, -15, -12, -9, -6, -3, 0, 2.2f, 3.2f, 3, 2.1f, 1.2f, 0.7f, 0.3f, 0.2f, 0, 0 } },
    { 1.0f, 1.0f, { -18, -15, -12, -9, -6, -3, 0, 1.8f, 2.5f, 2.5f, 2.2f, 2.8f, 4.1f, 6.3f, 9, 12, 15 } },
    { 0.0f, 0.5f,
      { -18, -15.25f, -12.55f, -10.05f, -7.5f, -5.15f, -2.8f, -0.6f, 1.5f, 3.5f, 5.35f, 7.15f, 8.8f, 10.4f, 12, 13.5f, 15 } },
};
// The measured curve keeps within 0.07 dB of the written one.
constexpr double kKneeShapeToleranceDb = 0.08;

// The settled output in dB above the 0 dB point for a constant input `aboveZeroPointDb` above
// it, through a compressor with the detector held still and Knee and Ratio from `shape`.
double settledKneeOutputDb(DspBlockRig& rig, const KneeShape& shape, double aboveZeroPointDb)
{
    Compressor c(nullptr, nullptr);
    c.setParameter(Compressor::kKnee, shape.knee);
    c.setParameter(Compressor::kRatio, shape.ratio);
    c.setParameter(Compressor::kThreshold, 1.0f);
    c.prepare(&rig.info);
    holdDetectorStill(c);
    // The 0 dB point sits where the detector value is 2^7.
    const double zeroPointDb = DynamicsSignals::decibels(std::sqrt(128.0 / c.getThresholdFactor()));
    return DynamicsSignals::settledDb(rig, c, zeroPointDb + aboveZeroPointDb, 0.25) - zeroPointDb;
}

} // namespace

// The settled output level against a constant input at each point around the knee.
TEST(Compressor, TheStaticCurveFollowsEachKneeShape)
{
    DspBlockRig rig;
    for (const KneeShape& shape : kKneeShapes)
        for (int i = 0; i < Compressor::kKneePoints; ++i) {
            const double inputDb = kKneeShapeFirstPoint + kKneeShapeStep * i;
            EXPECT_NEAR(settledKneeOutputDb(rig, shape, inputDb), shape.curve[i], kKneeShapeToleranceDb)
                << "knee " << shape.knee << ", ratio " << shape.ratio << ", " << inputDb << " dB in";
        }
}

// The curve a knee display reads is the one the audio follows.
TEST(Compressor, KneeCurveIdsAnswerTheMeasuredCurve)
{
    DspBlockRig rig;
    for (const KneeShape& shape : { kKneeShapes[0], kKneeShapes[3], kKneeShapes[4] }) {
        Compressor c(nullptr, nullptr);
        c.setParameter(Compressor::kKnee, shape.knee);
        c.setParameter(Compressor::kRatio, shape.ratio);
        std::int64_t size = 0;
        std::int64_t tagSize = 0;
        const auto* byNumber = static_cast<const float*>(c.getData(Compressor::kKneeCurveId, &size));
        const auto* byTag = static_cast<const float*>(c.getData(fourCharCode("KNEE"), &tagSize));
        ASSERT_NE(byNumber, nullptr);
        EXPECT_EQ(byNumber, byTag);
        EXPECT_EQ(size, static_cast<std::int64_t>(Compressor::kKneePoints * sizeof(float)));
        EXPECT_EQ(tagSize, size);
        for (int i = 0; i < Compressor::kKneePoints; ++i) {
            const double inputDb = kKneeShapeFirstPoint + kKneeShapeStep * i;
            EXPECT_NEAR(byNumber[i], settledKneeOutputDb(rig, shape, inputDb), kKneeShapeToleranceDb)
                << "knee " << shape.knee << ", ratio " << shape.ratio << ", " << inputDb << " dB in";
        }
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
    DspBlockRig rig;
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
    DspBlockRig rig;
    const DspChannels in = DynamicsSignals::steppedSine(0.05f, 0.9f, 0.05, 0.4);
    auto prepared = [&] {
        auto c = std::make_unique<Compressor>(nullptr, nullptr);
        c->setParameter(Compressor::kThreshold, 0.3f);
        c->setParameter(Compressor::kRatio, 0.8f);
        c->prepare(&rig.info);
        return c;
    };

    // Without an output change the smoothed and the plain output gain agree.
    auto byProcess = prepared();
    const DspChannels reference = rig.rendered(*byProcess, in);
    auto byPair = prepared();
    auto byMono = prepared();
    for (std::size_t i = 0; i < in[0].size(); ++i) {
        float l = in[0][i];
        float r = in[1][i];
        byPair->processStereoSample(&l, &r);
        ASSERT_EQ(l, reference[0][i]) << i;
        ASSERT_EQ(r, reference[1][i]) << i;
    }
    // Mono: the detector sees the sample squared, as process does with two equal channels.
    const DspChannels monoIn{ in[0], in[0] };
    auto monoProcess = prepared();
    const DspChannels monoReference = rig.rendered(*monoProcess, monoIn);
    for (std::size_t i = 0; i < in[0].size(); ++i)
        ASSERT_EQ(byMono->processSample(in[0][i]), monoReference[0][i]) << i;

    // After an Output change only process and the keyed call smooth it.
    auto smoothedProcess = prepared();
    auto keyed = prepared();
    smoothedProcess->setParameter(Compressor::kOutput, 0.8f);
    keyed->setParameter(Compressor::kOutput, 0.8f);
    const DspChannels smoothed = rig.rendered(*smoothedProcess, in);
    for (std::size_t i = 0; i < in[0].size(); ++i) {
        float l = in[0][i];
        float r = in[1][i];
        keyed->processStereoSampleKeyed(&l, &r, in[0][i], in[1][i]);
        ASSERT_EQ(l, smoothed[0][i]) << i;
        ASSERT_EQ(r, smoothed[1][i]) << i;
    }
}

TEST(Compressor, KeyedCallDetectsTheKeyNotTheSamples)
{
    DspBlockRig rig;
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
    DspBlockRig rig;
    Compressor c(nullptr, nullptr);
    c.setParameter(Compressor::kRatio, 0.0f);
    c.prepare(&rig.info);
    c.setFixedOutputGain(0.5f);
    c.setParameter(Compressor::kOutput, 1.0f);
    c.prepare(&rig.info);
    c.setParameter(Compressor::kOutput, 0.0f);
    EXPECT_EQ(c.getOutputGain(), 0.5f);
    const DspChannels in = DynamicsSignals::noise(0.8f, 0.1);
    const DspChannels out = rig.rendered(c, in);
    EXPECT_FLOAT_EQ(out[0].back(), in[0].back() * 0.5f);
    float l = 0.25f;
    float r = 0.25f;
    c.processStereoSample(&l, &r);
    EXPECT_FLOAT_EQ(l, 0.125f);
}

TEST(Compressor, EachReductionMeterReadHalvesTheHeldReduction)
{
    DspBlockRig rig;
    Compressor c(nullptr, nullptr);
    c.prepare(&rig.info);
    rig.rendered(c, DynamicsSignals::noise(1.0f, 0.3));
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
    DspBlockRig rig;
    // A 60 Hz tone: a low-band boost in the side chain makes the compressor work harder.
    DspChannels low = DynamicsSignals::steppedSine(0.3f, 0.3f, 1.0, 0.5, 60.0);
    Compressor flat(nullptr, nullptr);
    Compressor boosted(nullptr, nullptr);
    boosted.setParameter(Compressor::kLowSens, 1.0f);
    flat.prepare(&rig.info);
    boosted.prepare(&rig.info);
    rig.rendered(flat, low);
    rig.rendered(boosted, low);
    EXPECT_LT(boosted.getGain(), flat.getGain() * 0.9f);

    // The same signal with the tilt turned up and back to its default runs no side chain at all.
    Compressor neutral(nullptr, nullptr);
    neutral.setParameter(Compressor::kLowSens, 1.0f);
    neutral.setParameter(Compressor::kLowSens, 0.5f);
    neutral.prepare(&rig.info);
    rig.rendered(neutral, low);
    EXPECT_EQ(neutral.getGain(), flat.getGain());
}
