#include "dsp/effects/kernels/FloatStepRun.h"
#include "dsp/effects/kernels/TriangleLfo.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <random>
#include <vector>

namespace FloatStepRun = Vudarar::Dsp::FloatStepRun;
using Vudarar::Dsp::TriangleLfo;

namespace {

// Steps of the rates the sleeping effects run at (0.01 Hz to 20 Hz at 44.1, 48 and 96 kHz),
// and steps picked to sit on the rounding edges: powers of two (ties in one binade), a step
// below half a unit of every binade above it (the sum never moves), and negative ones.
std::vector<float> stepsToTry()
{
    std::vector<float> steps;
    for (float rate : { 44100.0f, 48000.0f, 96000.0f })
        for (float hz : { 0.01f, 0.07f, 0.5f, 0.67f, 1.3f, 5.7f, 9.99f, 20.0f })
            steps.push_back(2.0f * hz / rate);
    for (int e : { 3, 9, 17, 23, 26 })
        steps.push_back(std::ldexp(1.0f, -e));
    steps.push_back(std::nextafter(std::ldexp(1.0f, -12), 1.0f));
    steps.push_back(1.0e-9f);
    steps.push_back(0.0f);
    const std::size_t positive = steps.size();
    for (std::size_t k = 0; k < positive; ++k)
        steps.push_back(-steps[k]);
    return steps;
}

std::vector<float> startsToTry()
{
    std::vector<float> starts = { 0.5f, 0.25f, std::ldexp(1.0f, -20), std::nextafter(0.5f, 0.0f),
                                  std::nextafter(1.0f, 0.0f), 0.3f, 0.71f, 0.9f, 1.0e-30f, 0.0f, 1.0f };
    std::mt19937 random(7);
    std::uniform_real_distribution<float> anywhere(0.0f, 1.0f);
    for (int k = 0; k < 8; ++k)
        starts.push_back(anywhere(random));
    return starts;
}

// An LFO at `start` stepping by `step` (a negative step: falling).
TriangleLfo lfoAt(float start, float step)
{
    TriangleLfo lfo;
    lfo.setRate(0.5f, 1.0f); // a step of 1
    if (step < 0.0f || std::signbit(step)) {
        lfo.setPosition(1.0f);
        lfo.advance(); // reflected at the top: falling from here on
    }
    lfo.setRate(0.5f * std::fabs(step), 1.0f);
    lfo.setPosition(start);
    return lfo;
}

} // namespace

TEST(FloatStepRun, ARunLandsWhereAsManySingleStepsDoAndNeverLeavesTheBinade)
{
    for (const float step : stepsToTry())
        for (const float start : startsToTry()) {
            float run = start;
            const std::int64_t taken = FloatStepRun::take(run, step, 200000);
            float single = start;
            for (std::int64_t k = 0; k < taken; ++k) {
                single += step;
                ASSERT_GT(single, 0.0f) << start << " " << step << " " << k;
                ASSERT_LE(single, 1.0f) << start << " " << step << " " << k;
            }
            EXPECT_EQ(run, single) << start << " " << step << " after " << taken;
            if (taken == 0) {
                EXPECT_EQ(run, start);
            }
        }
}

TEST(FloatStepRun, RefusesWhatItCannotStepExactly)
{
    struct Case {
        float x;
        float step;
        std::int64_t limit;
    };
    const Case cases[] = {
        { 0.0f, 0.001f, 10 },                   // zero: no binade
        { 1.0e-40f, 0.001f, 10 },               // subnormal
        { 1.0f, -0.001f, 10 },                  // at the top, where a reflection or wrap may follow
        { 1.5f, 0.001f, 10 },                   // outside 0..1
        { 0.3f, std::nanf(""), 10 },            // not a step
        { 0.3f, 0.2f, 10 },                     // as large as the binade
        { 0.5f, -0.001f, 10 },                  // the first sum leaves the binade downwards
        { 0.3f, 0.001f, 0 },                    // nothing asked
        { 0.75f, std::ldexp(1.0f, -25), 10 },   // half a unit: every sum a tie
    };
    for (const auto& c : cases) {
        float x = c.x;
        EXPECT_EQ(FloatStepRun::take(x, c.step, c.limit), 0) << c.x << " " << c.step;
        EXPECT_TRUE(x == c.x || (std::isnan(x) && std::isnan(c.x))) << c.x << " " << c.step;
    }
}

TEST(TriangleLfo, AdvanceByLandsWhereAdvancingFrameByFrameDoes)
{
    std::mt19937 random(11);
    std::uniform_int_distribution<int> span(1, 30000);
    for (const float step : stepsToTry())
        for (const float start : startsToTry()) {
            TriangleLfo byFrames = lfoAt(start, step);
            TriangleLfo bySpans = lfoAt(start, step);
            // Spans as a sleeping effect skips them, over a few seconds of a 48 kHz stream.
            for (int piece = 0; piece < 12; ++piece) {
                const int frames = span(random);
                for (int k = 0; k < frames; ++k)
                    byFrames.advance();
                bySpans.advanceBy(frames);
                ASSERT_EQ(bySpans.getPosition(), byFrames.getPosition()) << start << " " << step << " " << piece;
                ASSERT_EQ(bySpans.getStep(), byFrames.getStep()) << start << " " << step << " " << piece;
            }
        }
}
