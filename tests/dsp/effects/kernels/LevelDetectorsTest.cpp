/*
 * Checks the decay coefficient, the envelope follower, the RMS estimator and the static gain law
 * against values worked out by hand. Times in milliseconds become whole sample counts and the
 * counts become smoothing coefficients, so the first test underlies the later ones. The detectors
 * keep state between calls: a test builds a fresh object where an earlier signal must not show,
 * and reuses one where the carried state is the point. Where a settled level is expected, a
 * constant signal runs long enough for the smoothing to die out.
 */
#include "dsp/effects/kernels/EnvelopeFollower.h"
#include "dsp/effects/kernels/RmsEstimator.h"
#include "dsp/effects/kernels/SeriesDecayCoefficient.h"
#include "dsp/effects/kernels/SidechainGainComputer.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

using Vudarar::Dsp::EnvelopeFollower;
using Vudarar::Dsp::RmsEstimator;
using Vudarar::Dsp::SeriesDecayCoefficient;
using Vudarar::Dsp::SidechainGainComputer;

namespace {

constexpr float kRate = 44100.0f;

// The fourth-order series written out: 1 + u + u²/2 + u³/6 + u⁴/24.
double series(double n)
{
    // Worked in double so that the reference rounds less than the float result. For n = 1, u is -1
    // and the sum is 1 - 1 + 0.5 - 0.1667 + 0.0417 = 0.375.
    const double u = -1.0 / n;
    return 1.0 + u + u * u / 2.0 + u * u * u / 6.0 + u * u * u * u / 24.0;
}

} // namespace

TEST(SeriesDecayCoefficient, CountsWholeSamplesAndGivesOneSampleBelowOne)
{
    struct Case {
        float ms;
        float rate;
        std::uint32_t count;
    };
    const float inf = std::numeric_limits<float>::infinity();
    // 1 ms at 44100 Hz is 44.1 samples and counts as 44; 0.01 ms is 0.441 and is raised to 1.
    // Zero, negative and NaN times also give 1, so the division by the count stays defined, while
    // an infinite time stops at the largest 32-bit value.
    const Case cases[] = { { 1.0f, 44100.0f, 44 },      { 10.0f, 44100.0f, 441 }, { 0.0f, 44100.0f, 1 },
                           { 0.0f, 96000.0f, 1 },       { 0.01f, 44100.0f, 1 },   { -5.0f, 44100.0f, 1 },
                           { std::nanf(""), 44100.0f, 1 }, { -inf, 44100.0f, 1 }, { inf, 44100.0f, 4294967295u } };
    for (const auto& c : cases)
        EXPECT_EQ(SeriesDecayCoefficient::sampleCount(c.ms, c.rate), c.count) << c.ms << " ms at " << c.rate;
    EXPECT_FLOAT_EQ(SeriesDecayCoefficient::forCount(1), 0.375f);
    // Short counts tell the series from the true exponential: at 2 the series gives 0.60677 and
    // exp(-0.5) is 0.60653, far outside the tolerance. By 44 the two agree to within float
    // rounding.
    for (std::uint32_t n : { 2u, 44u, 441u, 6615u })
        EXPECT_NEAR(SeriesDecayCoefficient::forCount(n), series(n), 1e-6) << n;
    EXPECT_NEAR(SeriesDecayCoefficient::forCount(44), std::exp(-1.0 / 44.0), 1e-6);
}

TEST(EnvelopeFollower, FollowsTheSelectedSourceAndStaysWithinOne)
{
    EnvelopeFollower follower;
    follower.setAttack(0.0f, kRate);
    follower.setRelease(10.0f, kRate);
    EXPECT_FLOAT_EQ(follower.getAttack(), 0.375f);
    EXPECT_NEAR(follower.getRelease(), series(441), 1e-6);

    std::vector<float> half(512, 0.5f);
    std::vector<float> minusHalf(512, -0.5f);
    std::vector<float> zero(512, 0.0f);
    struct Case {
        const float* left;
        const float* right;
        long long source;
        float expected;
    };
    // Source 0 reads the left channel and 1 the right. Source 2 uses opposite signs on purpose: a
    // signed sum would cancel to 0 and a sum of magnitudes would give 1, so 0.5 rules out both.
    // The last row puts the signal on the channel that source 0 must ignore.
    const Case cases[] = { { half.data(), zero.data(), 0, 0.5f },
                           { zero.data(), minusHalf.data(), 1, 0.5f },
                           { half.data(), minusHalf.data(), 2, 0.5f },
                           { zero.data(), half.data(), 0, 0.0f } };
    for (const auto& c : cases) {
        EnvelopeFollower f;
        f.setAttack(0.0f, kRate);
        f.setRelease(10.0f, kRate);
        f.process(c.left, c.right, 512, c.source);
        EXPECT_NEAR(f.output(), c.expected, 1e-6f) << "source " << c.source;
    }

    // 24 dB of pre-gain saturates above about 0.063.
    EnvelopeFollower loud;
    loud.setAttack(0.0f, kRate);
    loud.setGain(std::exp(24.0f * SidechainGainComputer::kNeperPerDb));
    EXPECT_NEAR(loud.getGain(), 15.85f, 0.01f);
    // 0.07 × 15.85 is about 1.11, just past full scale, so an output of exactly 1 shows the limit
    // at work.
    std::vector<float> small(512, 0.07f);
    loud.process(small.data(), zero.data(), 512, 0);
    EXPECT_FLOAT_EQ(loud.output(), 1.0f);
    // Silence decays towards 0 and never below.
    loud.setRelease(0.0f, kRate);
    // Runs on the same object, so the decay starts from the envelope of 1 left by the loud block.
    loud.process(zero.data(), zero.data(), 512, 0);
    EXPECT_GE(loud.output(), 0.0f);
    EXPECT_LT(loud.output(), 1e-6f);
}

TEST(EnvelopeFollower, UnknownSourceFreezesTheEnvelope)
{
    EnvelopeFollower follower;
    std::vector<float> half(64, 0.5f);
    follower.process(half.data(), half.data(), 64, 2);
    const float before = follower.output();
    std::vector<float> zero(64, 0.0f);
    // Values on both sides of the valid 0 to 2. The silent input would pull a raised envelope down
    // if either were processed.
    for (long long source : { 3LL, -1LL }) {
        follower.process(zero.data(), zero.data(), 64, source);
        EXPECT_FLOAT_EQ(follower.output(), before) << source;
    }
}

TEST(RmsEstimator, LevelsOfSilenceFullScaleAndSingleChannels)
{
    std::vector<float> one(4096, 1.0f);
    std::vector<float> zero(4096, 0.0f);
    RmsEstimator silence;
    // Silence gives a tiny positive level, about 3.2e-13, rather than 0, so a logarithm taken of
    // it stays finite.
    EXPECT_NEAR(silence.process(zero.data(), zero.data(), 4096, 2), std::sqrt(1e-25f), 1e-15f);

    for (long long source : { 0LL, 1LL, 2LL }) {
        RmsEstimator rms;
        rms.setWindow(1.0f, kRate);
        EXPECT_FLOAT_EQ(rms.process(one.data(), one.data(), 4096, source), 1.0f) << source;
        // The mean square sums both channels whatever the source: 1² + 1² = 2. The level of 1
        // returned above is therefore not simply the root of this value, which would be 1.414.
        EXPECT_NEAR(rms.getMeanSquare(), 2.0f, 1e-5f) << source;
    }
    RmsEstimator rms;
    rms.setWindow(1.0f, kRate);
    EXPECT_NEAR(rms.getCoefficient(), std::exp(-1.0 / 44.0), 1e-6);
    rms.process(one.data(), one.data(), 64, 2);
    const float kept = rms.getMeanSquare();
    // An unknown source and an empty block both answer 0 and must leave the running mean square
    // alone. The 64 frames before them are too few to settle a 44-sample window, so further
    // smoothing would show as a change.
    EXPECT_FLOAT_EQ(rms.process(one.data(), one.data(), 64, 3), 0.0f);
    EXPECT_FLOAT_EQ(rms.process(one.data(), one.data(), 0, 2), 0.0f);
    EXPECT_FLOAT_EQ(rms.getMeanSquare(), kept);
}

TEST(SidechainGainComputer, StaticLawDownwardUpwardKneeAndFloor)
{
    SidechainGainComputer::Law law;
    law.threshold = -18.0f;
    law.slope = 0.625f;
    law.range = -100.0f;
    struct Case {
        bool downward;
        float knee;
        float range;
        float level;
        float gain;
    };
    // Beyond the threshold the gain is (1 - 0.625) = 0.375 dB per dB. Downward at -6 is 12 dB
    // over, giving -4.5; upward at -150 is 132 dB under, giving 49.5. With a range of -3, the
    // -6.75 due at 0 dB stops at -3. A 10 dB knee spans -23 to -13: at its centre the gain is
    // -0.375 × 5² / 20 = -0.46875, and at its top -1.875, where it meets the straight line.
    const Case cases[] = {
        { true, 0.0f, -100.0f, -6.0f, -4.5f },   { true, 0.0f, -100.0f, -30.0f, 0.0f },
        { false, 0.0f, -100.0f, -30.0f, 4.5f },  { false, 0.0f, -100.0f, -150.0f, 49.5f },
        { false, 0.0f, -100.0f, -6.0f, 0.0f },   { true, 0.0f, -3.0f, 0.0f, -3.0f },
        { true, 10.0f, -100.0f, -18.0f, -0.46875f }, { true, 10.0f, -100.0f, -23.0f, 0.0f },
        { true, 10.0f, -100.0f, -13.0f, -1.875f },
    };
    for (const auto& c : cases) {
        SidechainGainComputer computer;
        computer.setThreshold(-18.0f);
        computer.setSlope(0.625f);
        computer.setRange(c.range);
        computer.setDownward(c.downward);
        computer.setKnee(c.knee);
        bool changes = false;
        EXPECT_NEAR(SidechainGainComputer::staticGain(computer.getLaw(), c.level, changes), c.gain, 1e-4f)
            << (c.downward ? "down " : "up ") << c.knee << " dB knee at " << c.level;
    }
    SidechainGainComputer narrow;
    narrow.setKnee(0.03f);
    // So narrow a knee is stored as none at all, and its inverse as 1 instead of a reciprocal that
    // would grow without bound.
    EXPECT_FLOAT_EQ(narrow.getLaw().knee, 0.0f);
    EXPECT_FLOAT_EQ(narrow.getLaw().inverseKnee, 1.0f);
}

TEST(SidechainGainComputer, SteadyInputSettlesOnTheStaticLaw)
{
    // Amplitude a on both channels gives an rms of a√2.
    SidechainGainComputer computer;
    computer.setAttack(0.0f, kRate);
    computer.setRelease(0.0f, kRate);
    computer.setWindow(1.0f, kRate);
    computer.setThreshold(-18.0f);
    computer.setSlope(0.25f);
    computer.setRange(-100.0f);
    computer.setEnvelope(0.0f);
    const float a = 0.25f;
    float g = 0.0f;
    for (int i = 0; i < 20000; ++i)
        g = computer.computeGain(a, a);
    EXPECT_NEAR(computer.getRms(), a * std::sqrt(2.0f), 1e-4f);
    const float level = 20.0f * std::log10(a * std::sqrt(2.0f));
    // With a = 0.25 the level is about -9.03 dB, 8.97 dB over the threshold. A slope of 0.25 keeps
    // 2.24 dB of that, so the gain is about -6.73 dB. The direction is not set here, so the test
    // also relies on downward being the default.
    EXPECT_NEAR(g, (level + 18.0f) * 0.25f - 18.0f - level, 1e-3f);

    SidechainGainComputer quiet;
    quiet.setAttack(0.0f, kRate);
    quiet.setRelease(0.0f, kRate);
    for (int i = 0; i < 2000; ++i)
        quiet.computeGain(0.0f, 0.0f);
    // Zero input has no finite level in decibels; the envelope must settle on the floor constant
    // instead of running off to minus infinity.
    EXPECT_FLOAT_EQ(quiet.getEnvelope(), SidechainGainComputer::kFloorLevelDb);
}
