// Out-of-range indices and amounts of the modulators, for the AddressSanitizer and UBSan tree.
#include "dsp/instruments/modernanalog/LfoModulator.h"
#include "dsp/instruments/modernanalog/RandomModulator.h"
#include "dsp/instruments/modernanalog/StepModulator.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

using namespace Ysk::Z5M;

// Amounts beyond ±1 are held to the ends: 1.5 and 100 give the same 32 as 1 does, and NaN gives 1,
// which leaves the rate unmodulated. Without the limit the amount would lead to an index outside
// the table, and converting NaN to an integer is undefined.
TEST(ModernAnalogModulatorsSanitized, SyncedRateModulationBeyondOneHoldsToTheTableEnds)
{
    struct Case {
        float m;
        float multiplier;
    };
    const Case cases[] = { { 1.5f, 32.0f }, { -1.5f, 1.0f / 32.0f }, { 100.0f, 32.0f }, { -100.0f, 1.0f / 32.0f },
                           { std::numeric_limits<float>::quiet_NaN(), 1.0f } };
    for (const Case& c : cases) {
        LfoModulator lfo;
        for (int i = 0; i < LfoModulator::kParameterCount; ++i)
            lfo.setParameter(i, i == LfoModulator::kSync ? 1.0f : 0.5f);
        LfoModulatorState lfoState;
        lfoState.start(&lfo, false, true, 1000.0f, 120.0f, 0.0);
        lfoState.setRateModulation(c.m);
        EXPECT_FLOAT_EQ(lfoState.rateMod, c.multiplier) << c.m;
        EXPECT_TRUE(std::isfinite(lfoState.tick(0.0, 120.0f)));

        RandomModulator random;
        for (int i = 0; i < RandomModulator::kParameterCount; ++i)
            random.setParameter(i, 0.5f);
        // Has to come after the loop, which puts 0.5 into every parameter, this one included.
        random.setParameter(RandomModulator::kMode, 1.0f / 3.0f); // Sync
        RandomModulatorState randomState;
        randomState.start(&random, true, 1000.0f, 120.0f);
        randomState.setRateModulation(c.m);
        EXPECT_FLOAT_EQ(randomState.rateMod, c.multiplier) << c.m;
        EXPECT_TRUE(std::isfinite(randomState.tick(0.01, 120.0f)));
    }
}

// Five parameters make 5 the first index past the LFO's values, and 7 plays that part for the
// random modulator. A write there must leave the values, the derived rate and changeCount alone,
// so a rejected write does not count as a change.
TEST(ModernAnalogModulatorsSanitized, ParameterIndicesOutsideTheValuesChangeNothing)
{
    LfoModulator lfo;
    lfo.setParameter(LfoModulator::kRate, 0.5f);
    // A copy by value, taken after one real write, to compare against once the bad indices have
    // been tried.
    const LfoModulator lfoBefore = lfo;
    for (int index : { 5, 6, -1, 1000 })
        lfo.setParameter(index, 0.9f);
    EXPECT_EQ(lfo.changeCount, lfoBefore.changeCount);
    EXPECT_EQ(lfo.rateHz, lfoBefore.rateHz);
    for (int i = 0; i < LfoModulator::kParameterCount; ++i)
        EXPECT_EQ(lfo.values[i], lfoBefore.values[i]);
    EXPECT_EQ(lfo.getParameterType(5), nullptr);

    RandomModulator random;
    random.setParameter(RandomModulator::kSmooth, 0.3f);
    const RandomModulator randomBefore = random;
    for (int index : { 7, 8, -1 })
        random.setParameter(index, 0.9f);
    EXPECT_EQ(random.changeCount, randomBefore.changeCount);
    for (int i = 0; i < RandomModulator::kParameterCount; ++i)
        EXPECT_EQ(random.values[i], randomBefore.values[i]);
    EXPECT_EQ(random.getParameterType(7), nullptr);

    StepModulator step;
    step.setParameter(StepModulator::kParameterCount - 1, 0.5f);
    const StepModulator stepBefore = step;
    for (int index : { StepModulator::kParameterCount, -1 })
        step.setParameter(index, 0.9f);
    EXPECT_EQ(step.changeCount, stepBefore.changeCount);
    // Looks at the last of the sixteen steps, the one nearest to a write just past the end.
    EXPECT_EQ(step.steps[15].shape, stepBefore.steps[15].shape);
    EXPECT_EQ(step.getParameterType(StepModulator::kParameterCount, true), nullptr);
}

TEST(ModernAnalogModulatorsSanitized, StepLoopsThatPointBeyondTheStepsStayInTheTable)
{
    struct Case {
        float numSteps;
        float loopStart;
        float loopEnd;
    };
    // Loop start after its end, loop end beyond the steps, every corner of 1..16.
    const Case cases[] = { { 1.0f, 1.0f, 0.0f }, { 1.0f, 0.0f, 1.0f }, { 0.0f, 1.0f, 1.0f }, { 1.0f, 0.5f, 0.2f } };
    // Normalised 0 stands for 1 and 1 for 16. The first case thus loops from step 16 back to 1,
    // and the third has a single step with both loop points at 16.
    for (const Case& c : cases) {
        for (bool randomStart : { false, true }) {
            StepModulator m;
            m.setParameter(StepModulator::kLoopMode, 1.0f); // Inf
            m.setParameter(StepModulator::kNumSteps, c.numSteps);
            m.setParameter(StepModulator::kLoopStart, c.loopStart);
            m.setParameter(StepModulator::kLoopEnd, c.loopEnd);
            m.setParameter(StepModulator::kTriggerMode, randomStart ? 0.0f : 1.0f / 3.0f);
            StepModulatorState state;
            state.start(&m, randomStart, false, 1000.0f, 120.0f, 123.4);
            // At 1000 ticks per second this is 20 s, or 40 beats at 120 BPM. The state is checked
            // after each tick, so a step index that leaves its range is caught where it happens.
            for (int i = 0; i < 20000; ++i) {
                ASSERT_TRUE(std::isfinite(state.tick(120.0f)));
                ASSERT_GE(state.currentStep(), 0);
                ASSERT_LE(state.currentStep(), StepModulator::kMaxSteps);
            }
        }
    }
}
