/*
 * Checks the linear and decibel peak detectors and the small low-pass that smooths their level.
 * Each process call updates the envelope but feeds the smoother its value from before the update,
 * so the level lags by one call. Tests that need a nonzero level therefore process twice.
 */
#include "dsp/effects/kernels/RuvazePeakDetectors.h"

#include <gtest/gtest.h>

#include <cmath>

using Ruvaze::LinPeakDetector;
using Ruvaze::LogPeakDetector;
using Ruvaze::SimpleLPF;

TEST(RuvazePeakDetectors, CoefficientsAt44100FollowTheTimes)
{
    const float period = 1.0f / 44100.0f;
    EXPECT_NEAR(Ruvaze::peakDetectorCoefficient(period, 10.0f), 0.004976f, 2e-6f);
    EXPECT_NEAR(Ruvaze::peakDetectorCoefficient(period, 100.0f), 0.000499f, 1e-6f);
}

TEST(RuvazePeakDetectors, StepRisesByTheIncrementAndSmoothsTheOldEnvelope)
{
    LinPeakDetector<float> detector;
    detector.reset(48000.0f);
    EXPECT_FLOAT_EQ(detector.samplePeriod(), 1.0f / 48000.0f);
    detector.ka = 0.25f;
    detector.kr = 0.5f;
    detector.process(1.0f);
    EXPECT_FLOAT_EQ(detector.envelope(), 0.25f);
    EXPECT_FLOAT_EQ(detector.level(), 0.0f); // fed the envelope from before the step
    detector.process(1.0f);
    // The second step adds the full 0.25 again, not a quarter of the remaining 0.75, and releases
    // half of the old 0.25, giving 0.375.
    EXPECT_FLOAT_EQ(detector.envelope(), 0.25f + 0.25f - 0.125f);
    EXPECT_FLOAT_EQ(detector.level(), 0.2f * 0.25f);
    // Below the envelope only the release acts.
    const float before = detector.envelope();
    detector.process(0.0f);
    EXPECT_FLOAT_EQ(detector.envelope(), before * 0.5f);
}

TEST(RuvazePeakDetectors, DenormalEnvelopeIsTreatedAsZeroAndResetClears)
{
    LinPeakDetector<float> detector;
    detector.kr = 0.5f;
    detector.process(0.0f);
    EXPECT_EQ(detector.envelope(), 0.0f);
    detector.ka = 1.0f;
    detector.process(2.0f);
    detector.process(2.0f);
    EXPECT_GT(detector.level(), 0.0f);
    detector.reset(44100.0f);
    EXPECT_EQ(detector.envelope(), 0.0f);
    EXPECT_EQ(detector.level(), 0.0f);
}

TEST(RuvazePeakDetectors, LogDetectorAnswersDecibelsOrTheFloor)
{
    LogPeakDetector<float> detector;
    detector.reset(44100.0f);
    // The logarithm of 0 has no finite value, so silence answers the floor.
    EXPECT_EQ(detector.process(0.0f), -96.0f);
    detector.ka = 0.5f;
    detector.process(1.0f);
    // The smoother now sees the earlier envelope of 0.5: 0.2 × 0.5 = 0.1, or -20 dB.
    const float db = detector.process(1.0f);
    EXPECT_NEAR(db, 20.0f * std::log10(0.2f * 0.5f), 1e-4f);
}

TEST(RuvazePeakDetectors, SimpleLowpassMovesByItsCoefficient)
{
    SimpleLPF<float> lpf(0.8f);
    EXPECT_FLOAT_EQ(lpf.process(1.0f), 0.2f);
    // Keeps 0.8 of the old value and adds 0.2 of the input: 0.16 + 0.2 = 0.36.
    EXPECT_FLOAT_EQ(lpf.process(1.0f), 0.36f);
    EXPECT_TRUE(lpf.reset());
    EXPECT_EQ(lpf.y, 0.0f);
}
