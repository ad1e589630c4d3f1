#include "dsp/instruments/modernanalog/RandomModulator.h"

#include "dsp/base/math/RandomGenerators.h"
#include "dsp/base/parameters/vqContinuousTypes.h"
#include "dsp/base/parameters/vqSpecialTypes.h"
#include "dsp/base/parameters/vqSteppedTypes.h"
#include "dsp/base/vqStreamInfo.h"
#include "dsp/instruments/modernanalog/ModulatorRates.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <set>

using namespace Ysk::Z5M;

namespace {

constexpr float kRandomControlPeriod = 32.0f;
constexpr float kRandomSampleRates[] = { 44100.0f, 48000.0f };

float randomStepValue(int step, int count) { return static_cast<float>(step) / static_cast<float>(count - 1); }

// Settings with all seven values set: `mode`, bipolar, the rate value, no drift, no decay,
// no fade and no smoothing unless the caller changes them.
RandomModulator randomWith(int mode, float rate)
{
    RandomModulator r;
    r.setParameter(RandomModulator::kMode, randomStepValue(mode, 4));
    r.setParameter(RandomModulator::kPolarity, 0.0f);
    r.setParameter(RandomModulator::kRate, rate);
    r.setParameter(RandomModulator::kDrift, 0.0f);
    r.setParameter(RandomModulator::kDecay, 1.0f);
    r.setParameter(RandomModulator::kFade, 0.5f);
    r.setParameter(RandomModulator::kSmooth, 0.0f);
    return r;
}

// The random time value whose period is `ms`.
float randomTimeValue(float ms)
{
    return std::log(ms / RandomModulator::kSlowestMs) / std::log(RandomModulator::kFastestMs / RandomModulator::kSlowestMs);
}

// Seeds this thread's generator and restores a fresh seed afterwards.
class RandomModulatorTest : public ::testing::Test {
protected:
    void SetUp() override { RandomTesting::seedThisThread(12345); }
    void TearDown() override { RandomTesting::seedThisThread(54321); }
};

} // namespace

TEST_F(RandomModulatorTest, DecayAndSmoothMapToTheirRatesAndCoefficients)
{
    for (float rate : kRandomSampleRates) {
        const float tickRate = rate / kRandomControlPeriod;
        const float period = 1.0f / tickRate;
        struct Case {
            float decay;
            float smooth;
            float decayHz;
            float decayMul;
            float smoothHz;
            float smoothCoef;
        };
        const Case cases[] = {
            { 1.0f, 0.0f, 0.0f, 1.0f, 50.0f, 1.0f },
            { 0.0f, 1.0f, 50.0f, 1.0f - ModulatorRates::smootherCoefficient(50.0f * period), 0.0f,
              ModulatorRates::smootherCoefficient(0.1f * period) },
            { 1.0f, 0.1f, 0.0f, 1.0f, 36.45f, ModulatorRates::smootherCoefficient(36.55f * period) },
        };
        for (const Case& c : cases) {
            RandomModulator r = randomWith(RandomModulator::kTime, 0.5f);
            r.setParameter(RandomModulator::kDecay, c.decay);
            r.setParameter(RandomModulator::kSmooth, c.smooth);
            RandomModulatorState state;
            state.start(&r, false, tickRate, 120.0f);
            EXPECT_NEAR(r.decayHz, c.decayHz, 1e-4);
            EXPECT_NEAR(r.smoothHz, c.smoothHz, 1e-3);
            EXPECT_FLOAT_EQ(state.decayMul, c.decayMul);
            EXPECT_NEAR(state.smoothCoef, c.smoothCoef, 1e-6);
        }
    }
    // The smoother coefficient uses 6.28, not 2π.
    EXPECT_FLOAT_EQ(ModulatorRates::smootherCoefficient(0.01f), ((0.0001f - 0.01f) * 17.7f + 6.28f) * 0.01f);
}

TEST_F(RandomModulatorTest, WithoutSmoothingTheOutputStepsBetweenDrawnValues)
{
    RandomModulator r = randomWith(RandomModulator::kTime, randomTimeValue(20.0f));
    RandomModulatorState state;
    state.start(&r, false, 44100.0f / kRandomControlPeriod, 120.0f);
    std::set<float> seen;
    for (int i = 0; i < 5000; ++i) {
        // The value a tick outputs is the one drawn up to the tick before.
        const float drawn = state.lastRandom;
        const float out = state.tick(0.0, 120.0f);
        ASSERT_EQ(out, drawn);
        seen.insert(out);
    }
    // 5000 ticks of 0.726 ms with a step every 20 ms: about 181 values.
    EXPECT_NEAR(static_cast<double>(seen.size()), 5000.0 * (32.0 / 44100.0) / 0.020, 3.0);
}

TEST_F(RandomModulatorTest, TimeAndSyncModesStepAtTheirRates)
{
    struct Case {
        int mode;
        float rate;
        float tempo;
        double stepsPerSecond;
    };
    const int quarter = 10; // "1/4", one beat
    const Case cases[] = {
        { RandomModulator::kTime, randomTimeValue(100.0f), 120.0f, 10.0 },
        { RandomModulator::kTime, 0.5f, 120.0f, 1000.0 / 707.1 },
        { RandomModulator::kSync, randomStepValue(quarter, 23), 120.0f, 2.0 },
        { RandomModulator::kSync, randomStepValue(22, 23), 90.0f, 1.5 / 0.0625 },
    };
    for (float rate : kRandomSampleRates) {
        const float tickRate = rate / kRandomControlPeriod;
        for (const Case& c : cases) {
            RandomModulator r = randomWith(c.mode, c.rate);
            RandomModulatorState state;
            state.start(&r, false, tickRate, c.tempo);
            int steps = 0;
            float last = state.lastRandom;
            const int ticks = static_cast<int>(10.0f * tickRate);
            for (int i = 0; i < ticks; ++i) {
                state.tick(0.0, c.tempo);
                if (state.lastRandom != last)
                    ++steps;
                last = state.lastRandom;
            }
            EXPECT_NEAR(steps, 10.0 * c.stepsPerSecond, 1.5) << c.mode << " " << c.rate;
        }
    }
}

TEST_F(RandomModulatorTest, DivisionsAreHalfTheEighthTable)
{
    struct Case {
        int step;
        float beats;
    };
    // "8/4", "1/4D", "1/2T", "1/4", "1/8T", "1/64".
    const Case cases[] = { { 0, 8.0f }, { 8, 1.5f }, { 9, 4.0f / 3.0f }, { 10, 1.0f }, { 15, 1.0f / 3.0f },
                           { 22, 0.0625f } };
    for (const Case& c : cases) {
        RandomModulator r = randomWith(RandomModulator::kSync, randomStepValue(c.step, 23));
        EXPECT_FLOAT_EQ(r.noteBeats, c.beats) << c.step;
        EXPECT_EQ(r.getParameterType(RandomModulator::kRate), RandomModulator::divisionType());
    }
    // The default rate value shows as 707 ms in Time mode.
    RandomModulator time = randomWith(RandomModulator::kTime, 0.5f);
    EXPECT_NEAR(time.rateMs, 707.1f, 0.1f);
    EXPECT_EQ(time.getParameterType(RandomModulator::kRate), RandomModulator::timeType());
    EXPECT_EQ(time.getParameterType(RandomModulator::kDrift), nullptr);
}

TEST_F(RandomModulatorTest, NoteModeHoldsItsFirstValueWhateverDecayAndSmoothing)
{
    for (float rate : kRandomSampleRates) {
        RandomModulator r = randomWith(RandomModulator::kNote, randomTimeValue(10.0f));
        r.setParameter(RandomModulator::kDecay, 0.0f);
        r.setParameter(RandomModulator::kSmooth, 1.0f);
        EXPECT_TRUE(r.isPerNote());
        RandomModulatorState state;
        const float first = state.start(&r, false, rate / kRandomControlPeriod, 120.0f);
        for (int i = 0; i < 20000; ++i)
            ASSERT_EQ(state.tick(i * 0.01, 120.0f), first);
    }
}

TEST_F(RandomModulatorTest, BeatSyncStepsOnlyWhenThePositionCrossesTheGrid)
{
    RandomModulator r = randomWith(RandomModulator::kBeatSync, randomStepValue(10, 23)); // one beat
    const float tickRate = 48000.0f / kRandomControlPeriod;
    const float beatsPerTick = 120.0f / (60.0f * tickRate);
    RandomModulatorState state;
    const float first = state.start(&r, false, tickRate, 120.0f);
    for (int i = 0; i < 5000; ++i)
        ASSERT_EQ(state.tick(0.5, 120.0f), first) << "a still position takes no step";
    int steps = 0;
    float last = state.lastRandom;
    const int ticks = static_cast<int>(8.0f / beatsPerTick);
    for (int i = 1; i <= ticks; ++i) {
        state.tick(0.5 + i * static_cast<double>(beatsPerTick), 120.0f);
        if (state.lastRandom != last)
            ++steps;
        last = state.lastRandom;
    }
    EXPECT_EQ(steps, 8);
}

TEST_F(RandomModulatorTest, PolaritiesKeepTheirRanges)
{
    struct Case {
        int polarity;
        float low;
        float high;
    };
    const Case cases[] = { { RandomModulator::kUp, 0.0f, 1.0f }, { RandomModulator::kDown, -1.0f, 0.0f },
                           { RandomModulator::kBipolar, -1.0f, 1.0f } };
    for (const Case& c : cases) {
        RandomModulator r = randomWith(RandomModulator::kTime, randomTimeValue(10.0f));
        r.setParameter(RandomModulator::kPolarity, randomStepValue(c.polarity, 3));
        RandomModulatorState state;
        state.start(&r, false, 1000.0f, 120.0f);
        float lowest = 2.0f;
        float highest = -2.0f;
        for (int i = 0; i < 200000; ++i) {
            const float v = state.tick(0.0, 120.0f);
            lowest = std::min(lowest, v);
            highest = std::max(highest, v);
            if (c.polarity == RandomModulator::kUp) {
                ASSERT_TRUE(v >= 0.0f && v < 1.0f) << v;
            }
            if (c.polarity == RandomModulator::kDown) {
                ASSERT_TRUE(v > -1.0f && v <= 0.0f) << v;
            }
        }
        EXPECT_LT(lowest, c.low + 0.01f);
        EXPECT_GT(highest, c.high - 0.01f);
    }
}

TEST_F(RandomModulatorTest, FadesFollowTheSharedRules)
{
    struct Case {
        float fade;
        bool noFade;
        bool fading;
        float level;
    };
    const Case cases[] = { { 0.496f, false, false, 1.0f }, { 0.504f, false, false, 1.0f },
                           { 0.9f, false, true, 0.0f },    { 0.9f, true, false, 1.0f },
                           { 0.3f, false, true, 1.0f } };
    for (const Case& c : cases) {
        RandomModulator r = randomWith(RandomModulator::kTime, 0.5f);
        r.setParameter(RandomModulator::kFade, c.fade);
        RandomModulatorState state;
        const float first = state.start(&r, c.noFade, 1000.0f, 120.0f);
        EXPECT_EQ(state.fade.fading != 0, c.fading) << c.fade;
        EXPECT_EQ(state.fade.level, c.level) << c.fade;
        EXPECT_EQ(first, c.level * state.value);
    }
}

TEST_F(RandomModulatorTest, DecayPullsTheHeldValueTowardZero)
{
    RandomModulator r = randomWith(RandomModulator::kNote, 0.5f);
    r.setParameter(RandomModulator::kMode, randomStepValue(RandomModulator::kTime, 4));
    r.setParameter(RandomModulator::kRate, 0.0f); // 50 s: no new value in this test
    r.setParameter(RandomModulator::kDecay, 0.0f);
    r.setParameter(RandomModulator::kPolarity, randomStepValue(RandomModulator::kUp, 3));
    RandomModulatorState state;
    const float tickRate = 44100.0f / kRandomControlPeriod;
    const float first = state.start(&r, false, tickRate, 120.0f);
    float out = first;
    for (int i = 0; i < static_cast<int>(0.1f * tickRate); ++i)
        out = state.tick(0.0, 120.0f);
    // 50 Hz decay: e^(−2π × 50 × 0.1) of the value after a tenth of a second.
    EXPECT_LT(std::fabs(out), std::fabs(first) * 1e-6f + 1e-12f);
}

TEST_F(RandomModulatorTest, BeatSyncKeepsTheLastUsableTempoOfItsStream)
{
    vqStreamInfo stream;
    ASSERT_TRUE(stream.setTempo(90.0));
    stream.setTempo(0.0);
    stream.setTempo(std::numeric_limits<double>::quiet_NaN());
    const float tempo = static_cast<float>(stream.tempo);
    ASSERT_EQ(tempo, 90.0f);
    RandomModulator r = randomWith(RandomModulator::kSync, randomStepValue(10, 23));
    RandomModulatorState state;
    const float tickRate = 44100.0f / kRandomControlPeriod;
    state.start(&r, false, tickRate, tempo);
    int steps = 0;
    float last = state.lastRandom;
    for (int i = 0; i < static_cast<int>(20.0f * tickRate); ++i) {
        ASSERT_TRUE(std::isfinite(state.tick(0.0, tempo)));
        if (state.lastRandom != last)
            ++steps;
        last = state.lastRandom;
    }
    EXPECT_NEAR(steps, 30, 1); // 20 s at 90 BPM: 30 beats
}
