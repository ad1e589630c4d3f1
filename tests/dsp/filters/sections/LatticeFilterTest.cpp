/*
 * Tests linear prediction and the lattice filter that uses its reflection coefficients. The first
 * tests compare the coefficients with values worked out by hand, and check the answers for silence
 * and for too high an order. The lattice tests then run noise or impulses through the all-pole and
 * all-zero passes. A LatticeFilter keeps its memory between calls, so the tests use separate
 * objects wherever two results must not influence one another.
 */
#include "dsp/filters/sections/LatticeFilter.h"

#include "tests/support/BlockTestSignals.h"

#include <gtest/gtest.h>

#include <random>
#include <vector>

using namespace Ysk::Z5M;
using Felu::Test::Blocks::kNoiseSeed;
using Felu::Test::Blocks::noise;

TEST(LinearPrediction, ZeroFrameReturnsZeroAndKeepsLaterCoefficients)
{
    const std::vector<float> frame(256, 0.0f);
    // The preset of 7 shows whether the output was touched. A silent frame has no energy to divide
    // by, so the answer is 0 and the first coefficient stays as it was.
    float reflection[4] = {7.0f, 7.0f, 7.0f, 7.0f};
    EXPECT_EQ(lpcFromSignal(reflection, 4, frame.data(), 256), 0.0f);
    EXPECT_EQ(reflection[0], 7.0f);
}

TEST(LinearPrediction, ConstantFrameGivesTheNoiseCorrectedFirstCoefficient)
{
    for (const int n : {16, 100, 720}) {
        const std::vector<float> frame(static_cast<std::size_t>(n), 1.0f);
        float k = 0.0f;
        lpcFromSignal(&k, 1, frame.data(), n);
        // For n ones the autocorrelation is n at lag 0 and n - 1 at lag 1. Lag 0 is raised by a
        // factor of 1.001 before the division, so n = 16 gives -15 / 16.016, about -0.9366.
        EXPECT_NEAR(k, -(n - 1.0) / (1.001 * n), 1e-6) << n;
    }
}

TEST(LinearPrediction, RecoversTheReflectionCoefficientsOfAKnownAllPoleFilter)
{
    // y[n] = x[n] - a1 y[n-1] - a2 y[n-2] with A(z) = 1 + a1 z^-1 + a2 z^-2.
    const double a1 = -0.9, a2 = 0.5;
    // Steps the direct-form coefficients down to reflection form: k2 = 0.5 and k1 = -0.9 / 1.5 =
    // -0.6.
    const double k2 = a2;
    const double k1 = a1 / (1.0 + a2);
    SCOPED_TRACE(testing::Message() << "seed " << kNoiseSeed);
    // An estimate from random input only approaches the true coefficients, hence the long signal
    // and the wide tolerance of 0.05.
    const auto input = noise(48000);
    std::vector<float> y(input.size());
    double y1 = 0.0, y2 = 0.0;
    for (std::size_t i = 0; i < input.size(); ++i) {
        const double out = input[i] - a1 * y1 - a2 * y2;
        y2 = y1;
        y1 = out;
        y[i] = static_cast<float>(out);
    }
    float reflection[2] = {};
    EXPECT_GT(lpcFromSignal(reflection, 2, y.data(), static_cast<std::int64_t>(y.size())), 0.0f);
    EXPECT_NEAR(reflection[0], k1, 0.05);
    EXPECT_NEAR(reflection[1], k2, 0.05);

    // The same recursion from the autocorrelation gives the same coefficients.
    float r[3] = {};
    // The inner bound shrinks with the lag so that the product does not read past the end of the
    // signal.
    for (int lag = 0; lag < 3; ++lag)
        for (std::size_t i = 0; i + static_cast<std::size_t>(lag) < y.size(); ++i)
            r[lag] += y[i] * y[i + static_cast<std::size_t>(lag)];
    float fromR[2] = {};
    lpcFromAutocorrelation(fromR, 2, r);
    EXPECT_NEAR(fromR[0], reflection[0], 1e-3);
    EXPECT_NEAR(fromR[1], reflection[1], 1e-3);
}

TEST(LinearPrediction, OrderAboveTheStackLimitAnswersZeroAndLeavesTheOutput)
{
    const auto frame = noise(720);
    // One entry more than the limit, all preset to 5, so a partial write by the refused call would
    // show.
    std::vector<float> reflection(kMaxPredictionOrder + 1, 5.0f);
    EXPECT_EQ(lpcFromSignal(reflection.data(), kMaxPredictionOrder + 1, frame.data(), 720), 0.0f);
    for (const float k : reflection)
        EXPECT_EQ(k, 5.0f);
    // The limit itself is still a valid order.
    EXPECT_GT(lpcFromSignal(reflection.data(), kMaxPredictionOrder, frame.data(), 720), 0.0f);
}

TEST(LatticeFilter, ZeroCoefficientsMultiplyByTheGain)
{
    // With zero reflection coefficients the stages neither feed back nor delay the signal into the
    // output, so only the gain remains.
    const float reflection[3] = {};
    const float gain = 0.25f;
    LatticeFilter lattice;
    lattice.configure(reflection, 3, &gain, 1);
    auto x = noise(64);
    const auto original = x;
    lattice.processAllPole(x.data(), 64, 1);
    for (std::size_t i = 0; i < x.size(); ++i)
        EXPECT_FLOAT_EQ(x[i], 0.25f * original[i]);
}

TEST(LatticeFilter, AllZeroPassUndoesTheAllPolePass)
{
    const auto frame = noise(720);
    float reflection[20] = {};
    // Coefficients computed from a real frame stay below 1 in size, which keeps the all-pole pass
    // stable.
    lpcFromSignal(reflection, 20, frame.data(), 720);
    const float gain = 1.0f;
    // Two objects, because the passes must each start from empty memory. With a gain of 1 the
    // second pass has no scaling to undo.
    LatticeFilter synthesis, analysis;
    synthesis.configure(reflection, 20, &gain, 1);
    analysis.configure(reflection, 20, &gain, 1);
    auto x = noise(2048, kNoiseSeed + 1);
    const auto original = x;
    synthesis.processAllPole(x.data(), 2048, 1);
    analysis.processAllZero(x.data(), 2048, 1);
    for (std::size_t i = 0; i < x.size(); ++i)
        ASSERT_NEAR(x[i], original[i], 1e-5) << i;
}

TEST(LatticeFilter, SetupKeepsTheStateUnlessTheOrderOrRowsChange)
{
    const float reflection[2] = {0.5f, -0.3f};
    const float gain = 1.0f;
    // Sends an impulse through and answers the fourth sample. What matters later is the memory it
    // leaves behind in the filter.
    auto run = [&](LatticeFilter& lattice) {
        float x[4] = {1.0f, 0.0f, 0.0f, 0.0f};
        lattice.processAllPole(x, 4, 1);
        return x[3];
    };
    LatticeFilter fresh, kept, reordered;
    fresh.configure(reflection, 2, &gain, 1);
    kept.configure(reflection, 2, &gain, 1);
    reordered.configure(reflection, 2, &gain, 1);
    const float first = run(fresh);
    EXPECT_EQ(run(kept), first);
    EXPECT_EQ(run(reordered), first);

    // Same order and rows: the memory from the impulse must survive a new configure call.
    kept.configure(reflection, 2, &gain, 1);
    // Going to order 1 and back ends with the same settings as before, so only the change of order
    // on the way can have cleared the memory.
    reordered.configure(reflection, 1, &gain, 1);
    reordered.configure(reflection, 2, &gain, 1);
    // With a zero input sample, anything that comes out stems from the filter's memory.
    float silence[1] = {0.0f};
    kept.processAllPole(silence, 1, 1);
    EXPECT_NE(silence[0], 0.0f) << "state kept";
    silence[0] = 0.0f;
    reordered.processAllPole(silence, 1, 1);
    EXPECT_EQ(silence[0], 0.0f) << "state cleared by a new order";

    kept.clear();
    silence[0] = 0.0f;
    kept.processAllPole(silence, 1, 1);
    EXPECT_EQ(silence[0], 0.0f);
}

TEST(LatticeFilter, TwoRowsOverInterleavedStereoMatchTwoSingleRowFilters)
{
    const auto frame = noise(720);
    float reflection[8] = {};
    lpcFromSignal(reflection, 8, frame.data(), 720);
    const float gain = 0.5f;
    const auto left = noise(512, kNoiseSeed + 2);
    const auto right = noise(512, kNoiseSeed + 3);
    // The filters are created inside the loop, so the all-zero round does not inherit memory from
    // the all-pole round.
    for (const bool allPole : {true, false}) {
        std::vector<float> interleaved(1024);
        for (std::size_t i = 0; i < 512; ++i) {
            interleaved[2 * i] = left[i];
            interleaved[2 * i + 1] = right[i];
        }
        auto l = left;
        auto r = right;
        LatticeFilter shared, leftOnly, rightOnly;
        // Two rows share one set of coefficients and one gain, but keep separate memory: samples
        // at even places belong to the left channel, those at odd places to the right.
        shared.configure(reflection, 8, &gain, 2);
        leftOnly.configure(reflection, 8, &gain, 1);
        rightOnly.configure(reflection, 8, &gain, 1);
        if (allPole) {
            // The length counts all samples, not frames: 1024 for two rows of 512.
            shared.processAllPole(interleaved.data(), 1024, 1);
            leftOnly.processAllPole(l.data(), 512, 1);
            rightOnly.processAllPole(r.data(), 512, 1);
        } else {
            shared.processAllZero(interleaved.data(), 1024, 1);
            leftOnly.processAllZero(l.data(), 512, 1);
            rightOnly.processAllZero(r.data(), 512, 1);
        }
        for (std::size_t i = 0; i < 512; ++i) {
            ASSERT_FLOAT_EQ(interleaved[2 * i], l[i]) << i << (allPole ? " all-pole" : " all-zero");
            ASSERT_FLOAT_EQ(interleaved[2 * i + 1], r[i]) << i << (allPole ? " all-pole" : " all-zero");
        }
    }
}
