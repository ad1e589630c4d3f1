/*
 * Checks the oversampling stages and the decimator inside them. A stage ramps in a straight line
 * from the previous input to the new one, passes each high-rate sample through the caller's
 * shaper, and filters the results back to one output. Stages and decimators therefore carry
 * history, and comparisons need a separate object for each channel. Neutral shapers expose the
 * filters and the ramp on their own; the vector tests then hold each lane to its scalar
 * counterpart.
 */
#include "dsp/effects/kernels/OversamplingStages.h"

#include <gtest/gtest.h>

#include <cstddef>
#include <cstdio>
#include <random>
#include <vector>

using namespace Vudarar;
using Vudarar::Dsp::Decimator5;
using Vudarar::Dsp::Float2;
using Vudarar::Dsp::Float4;
using Vudarar::Dsp::HalfBandTaps;

namespace {

// Leaves the samples alone so that only the interpolation and filtering remain; the template lets
// it serve float and vector stages alike.
struct Identity {
    template <typename T>
    T operator()(T x) const
    {
        return x;
    }
};

// Remembers every value it is called with and returns it unchanged.
struct Recorder {
    // Borrowed from the caller, so the list must outlive the call; copies of the recorder still
    // append to the same list.
    std::vector<float>* seen;
    float operator()(float x) const
    {
        seen->push_back(x);
        return x;
    }
};

// Builds a fresh stage for each call and returns only its last output, so `samples` must cover the
// filters' fill time.
template <typename Stage>
float settledConstant(float value, int samples)
{
    Stage stage;
    float out = 0.0f;
    for (int i = 0; i < samples; ++i)
        out = stage.process(value, Identity {});
    return out;
}

} // namespace

TEST(OversamplingStages, ConstantInputComesOutUnchangedOnceFilledAtEveryFactor)
{
    constexpr float kValue = 0.6f;
    constexpr int kFill = 64;
    EXPECT_EQ(settledConstant<OversampleNone<float>>(kValue, 1), kValue);
    EXPECT_NEAR(settledConstant<Oversample2X<float>>(kValue, kFill), kValue, 1e-6f);
    EXPECT_NEAR(settledConstant<Oversample4X<float>>(kValue, kFill), kValue, 1e-6f);
    EXPECT_NEAR(settledConstant<Oversample8X<float>>(kValue, kFill), kValue, 1e-6f);
    EXPECT_EQ(Oversample8X<float>::kFactor, 8);
}

TEST(OversamplingStages, FirstTwoTimesOutputAfterResetIsTheOuterTapOfTheHalfInput)
{
    Oversample2X<float> stage;
    // Leaves history for reset to clear. If 0.9 survived as the previous input, the first ramp
    // point would be 0.85 instead of 0.4.
    stage.process(0.9f, Identity {});
    stage.reset();
    const float x = 0.8f;
    EXPECT_FLOAT_EQ(stage.process(x, Identity {}), HalfBandTaps<float>::kC3 * (x / 2.0f));
}

TEST(OversamplingStages, DecimatorIsTheHalfBandFilterOnTheInterleavedStream)
{
    // The direct form of the 11 taps on a, b, a, b, ... keeping the output at each b.
    const float taps[11] = { HalfBandTaps<float>::kC3, 0.0f, HalfBandTaps<float>::kC2, 0.0f, HalfBandTaps<float>::kC1,
                             0.5f, HalfBandTaps<float>::kC1, 0.0f, HalfBandTaps<float>::kC2, 0.0f,
                             HalfBandTaps<float>::kC3 };
    constexpr unsigned kSeed = 60150;
    // The generator's sequence is fixed by the standard, but the distribution's mapping may differ
    // between libraries, so the seed repeats a failure only with the same library.
    std::printf("seed %u\n", kSeed);
    std::mt19937 random(kSeed);
    std::uniform_real_distribution<float> value(-1.0f, 1.0f);
    std::vector<float> stream;
    Decimator5<float> decimator;
    for (int pair = 0; pair < 40; ++pair) {
        const float a = value(random);
        const float b = value(random);
        stream.push_back(a);
        stream.push_back(b);
        const float out = decimator.process(a, b);
        // The transposed form's output lags the pair by one high-rate sample: it ends at a.
        double expected = 0.0;
        // Indexes a of the latest pair; b is held back until the next call. Stopping at the start
        // of the stream stands for a zero history: the first pair expects just the outer tap times
        // a.
        const std::size_t end = stream.size() - 2;
        for (std::size_t k = 0; k < 11 && k <= end; ++k)
            expected += taps[k] * stream[end - k];
        EXPECT_NEAR(out, expected, 1e-5) << "pair " << pair;
    }
}

TEST(OversamplingStages, StepAtEightTimesReachesTheShaperInEighthsInOrder)
{
    Oversample8X<float> stage;
    std::vector<float> seen;
    // Makes 0 the previous input, so the next call ramps over the whole step: 0.125, 0.25 and so
    // on up to 1.
    stage.process(0.0f, Recorder { &seen });
    seen.clear();
    stage.process(1.0f, Recorder { &seen });
    ASSERT_EQ(seen.size(), 8u);
    for (int j = 0; j < 8; ++j)
        EXPECT_FLOAT_EQ(seen[j], (j + 1) / 8.0f) << j;

    std::vector<float> twice;
    Oversample2X<float> two;
    two.process(0.5f, Recorder { &twice });
    EXPECT_EQ(twice, (std::vector<float> { 0.25f, 0.5f }));
}

TEST(OversamplingStages, VectorFormsMatchTheFloatFormLaneByLane)
{
    constexpr unsigned kSeed = 60151;
    std::printf("seed %u\n", kSeed);
    std::mt19937 random(kSeed);
    std::uniform_real_distribution<float> value(-1.5f, 1.5f);
    // Generic, so one formula runs on floats and on vectors. Being nonlinear, it also exposes any
    // difference in the samples that reach it.
    const auto curve = [](auto x) { return x * 0.5f - x * x * x * 0.1f; };

    Oversample8X<float> left, right;
    Oversample8X<Float2> both;
    Oversample4X<float> four[4];
    Oversample4X<Float4> quad;
    for (int i = 0; i < 512; ++i) {
        // Braced initialisers are evaluated left to right, which fixes the lane each random value
        // goes to.
        const Float2 x { value(random), value(random) };
        const Float2 y = both.process(x, curve);
        // Exact equality requires the vector form to do the same operations in the same order as
        // the scalar one.
        EXPECT_EQ(y[0], left.process(x[0], curve)) << i;
        EXPECT_EQ(y[1], right.process(x[1], curve)) << i;

        const Float4 q { value(random), value(random), value(random), value(random) };
        const Float4 z = quad.process(q, curve);
        for (int lane = 0; lane < 4; ++lane)
            EXPECT_EQ(z[lane], four[lane].process(q[lane], curve)) << i << " lane " << lane;
    }
}

TEST(OversamplingStages, FourLaneDecimatorMatchesFourSingleOnes)
{
    Decimator5<Float4> quad;
    Decimator5<float> single[4];
    for (int i = 0; i < 32; ++i) {
        // A ramp, a constant, a decay and a sign pattern: the lanes differ, so a value crossing
        // from one to another would show.
        const Float4 a { 0.1f * i, -0.2f, 1.0f / (i + 1), i % 3 == 0 ? 1.0f : -1.0f };
        const Float4 b = a * 0.5f + 0.25f;
        const Float4 out = quad.process(a, b);
        for (int lane = 0; lane < 4; ++lane)
            EXPECT_EQ(out[lane], single[lane].process(a[lane], b[lane])) << i << " lane " << lane;
    }
}
