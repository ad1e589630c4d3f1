/*
 * Sets up a StepModulator through normalised 0..1 parameters and checks how a StepModulatorState
 * plays it tick by tick. The modulator holds the settings and the state holds the position; start
 * binds the two and comes before tick, release or resume. The tests that play steps begin with
 * stepDefaults, change the few parameters in question, start a state, then count ticks or read its
 * step, phase and increment. Expected durations follow from tempo and tick rate: at 120 BPM an
 * eighth lasts 0.25 s, which is 375 ticks at 1500 ticks per second.
 */
#include "dsp/instruments/modernanalog/StepModulator.h"

#include "dsp/base/math/RandomGenerators.h"
#include "dsp/base/parameters/vqContinuousTypes.h"
#include "dsp/base/parameters/vqSpecialTypes.h"
#include "dsp/base/parameters/vqSteppedTypes.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace Ysk::Z5M;

namespace {

// Frames per control tick, so the tick rates are 44100 / 32 = 1378.125 and 48000 / 32 = 1500 per
// second.
constexpr float kStepControlPeriod = 32.0f;
constexpr float kStepSampleRates[] = { 44100.0f, 48000.0f };

// Entry `step` of a list of `count` entries, counted from 0: entry 9 of 23 sits at 9 / 22 = 0.409.
// `count` must be at least 2, or the division is by zero.
float stepListValue(int step, int count) { return static_cast<float>(step) / static_cast<float>(count - 1); }
// Normalised value of a step count, loop start or loop end of 1..16.
float stepCountValue(int n) { return static_cast<float>(n - 1) / 15.0f; }

// The owner's defaults: synced, speed ×1 continuous, no drift, Free, no smoothing, no fade,
// four steps of "1/8" ZERO, no loop, loop 1..4.
StepModulator stepDefaults()
{
    StepModulator m;
    // Sized by kFirstStepLength, so if more parameters come before the steps, the extra ones are
    // set to 0 here without a compile error. The values are normalised: 0.2 stands for a count of
    // 4, since (4 - 1) / 15 = 0.2.
    const float defaults[StepModulator::kFirstStepLength] = { 0.04f, 1.0f, 0.5f, 1.0f, 0.0f, 0.0f,
                                                              0.0f,  0.5f, 0.2f, 0.0f, 0.0f, 0.2f };
    for (int i = 0; i < StepModulator::kFirstStepLength; ++i)
        m.setParameter(i, defaults[i]);
    for (int k = 0; k < StepModulator::kMaxSteps; ++k) {
        // 0.41 serves both units of a length: 0.41 × 22 = 9.02 lands on list entry 9, half a beat,
        // and 10 + 0.41 × 990 gives 415.9 ms. Lengths and shapes alternate from kFirstStepLength
        // on, length first.
        m.setParameter(StepModulator::kFirstStepLength + 2 * k, 0.41f);
        m.setParameter(StepModulator::kFirstStepLength + 2 * k + 1, 0.0f);
    }
    return m;
}

// Ticks until the state finishes; -1 when it has not after `limit` ticks.
int stepTicksToFinish(StepModulatorState& state, float tempo, int limit)
{
    // Counts from 1, so a state that finishes on its first tick answers 1. The state stays
    // advanced afterwards, and a second call goes on from there.
    for (int i = 1; i <= limit; ++i) {
        state.tick(tempo);
        if (state.finished)
            return i;
    }
    return -1;
}

} // namespace

TEST(StepModulator, DefaultsOutputZeroAndFinishAfterFourEighths)
{
    for (float rate : kStepSampleRates) {
        const float tickRate = rate / kStepControlPeriod;
        StepModulator m = stepDefaults();
        EXPECT_EQ(m.numSteps, 4);
        EXPECT_EQ(m.loopEnd, 4);
        EXPECT_FLOAT_EQ(m.steps[0].beats, 0.5f);
        EXPECT_FLOAT_EQ(m.speed, 1.0f);
        StepModulatorState state;
        EXPECT_EQ(state.start(&m, false, false, tickRate, 120.0f, 0.0), 0.0f);
        // The limit of 100000 ticks, over a minute at either rate, only keeps a state that never
        // finishes from hanging the test.
        const int ticks = stepTicksToFinish(state, 120.0f, 100000);
        // Four eighths at 120 BPM: one second.
        EXPECT_NEAR(ticks, tickRate, 4.0);
        EXPECT_EQ(state.output(), 0.0f);
    }
}

TEST(StepModulator, LoopModesPlayTheLoopTheirNumberOfTimes)
{
    struct Case {
        int loopMode;
        int numSteps;
        int loopStart;
        int loopEnd;
        double eighths; // until finished; below 0: never
    };
    const Case cases[] = {
        { StepModulator::kLoopOff, 4, 1, 4, 4.0 },
        { 1, 4, 1, 4, 8.0 },   // "2": twice in all
        { 2, 4, 1, 4, 12.0 },  // "3"
        { 1, 4, 3, 4, 6.0 },   // steps 1..4 then 3..4
        { StepModulator::kLoopInf, 4, 1, 4, -1.0 },
        { StepModulator::kLoopInf, 2, 1, 4, 2.0 }, // the loop end lies beyond the steps
    };
    const float tickRate = 48000.0f / kStepControlPeriod;
    const float ticksPerEighth = 0.25f * tickRate; // an eighth at 120 BPM lasts 0.25 s
    for (const Case& c : cases) {
        StepModulator m = stepDefaults();
        // The repeat list has 22 entries. Mode 1 with the loop 3..4 runs the four steps once and
        // the last two once more: 4 + 2 = 6 eighths.
        m.setParameter(StepModulator::kLoopMode, stepListValue(c.loopMode, 22));
        m.setParameter(StepModulator::kNumSteps, stepCountValue(c.numSteps));
        m.setParameter(StepModulator::kLoopStart, stepCountValue(c.loopStart));
        m.setParameter(StepModulator::kLoopEnd, stepCountValue(c.loopEnd));
        StepModulatorState state;
        state.start(&m, false, false, tickRate, 120.0f, 0.0);
        // 200 eighths are 75000 ticks, far beyond the longest finite case of 12 eighths or 4500
        // ticks, so -1 can be read as "never finishes".
        const int ticks = stepTicksToFinish(state, 120.0f, static_cast<int>(200 * ticksPerEighth));
        if (c.eighths < 0.0) {
            EXPECT_EQ(ticks, -1) << c.loopMode;
        } else {
            EXPECT_NEAR(ticks, c.eighths * ticksPerEighth, 4.0) << c.loopMode << " " << c.numSteps;
        }
    }
}

TEST(StepModulator, HeldLoopsUntilReleaseThenEndsAtTheNextLoopEnd)
{
    const float tickRate = 44100.0f / kStepControlPeriod;
    StepModulator m = stepDefaults();
    m.setParameter(StepModulator::kLoopMode, stepListValue(StepModulator::kLoopHeld, 22));
    StepModulatorState state;
    state.start(&m, false, false, tickRate, 120.0f, 0.0);
    // Ten seconds are ten rounds of the one-second loop, none of which may end the state while it
    // is held.
    EXPECT_EQ(stepTicksToFinish(state, 120.0f, static_cast<int>(10 * tickRate)), -1);
    // Read before the release, because the ticks that follow move the position the bound below
    // depends on.
    const int step = state.currentStep();
    state.release();
    const int ticks = stepTicksToFinish(state, 120.0f, static_cast<int>(10 * tickRate));
    // Without this a result of -1, a loop that never ends, would pass the upper bound below.
    ASSERT_GT(ticks, 0);
    // The steps left to the end of the loop, each an eighth (0.25 s).
    EXPECT_LE(ticks, (4 - step) * 0.25 * tickRate + 4.0);
}

// Held again after a release: a Held loop that has not run out loops on, one that ran out
// starts over at its loop's first step and loops again; a one-shot that ran out stays done.
TEST(StepModulator, AResumedHeldLoopLoopsAgain)
{
    const float tickRate = 44100.0f / kStepControlPeriod;
    const int tenSeconds = static_cast<int>(10 * tickRate);
    StepModulator m = stepDefaults();
    m.setParameter(StepModulator::kLoopMode, stepListValue(StepModulator::kLoopHeld, 22));
    {
        // Released and resumed in mid-loop: the pending end must be withdrawn, or the state would
        // finish within a second.
        StepModulatorState state;
        state.start(&m, false, false, tickRate, 120.0f, 0.0);
        state.tick(120.0f);
        state.release();
        state.resume();
        EXPECT_EQ(state.released, 0);
        EXPECT_EQ(stepTicksToFinish(state, 120.0f, tenSeconds), -1);
    }
    {
        // Here the release takes full effect first, so resume has to clear `finished` and go back
        // to step 0 as well.
        StepModulatorState state;
        state.start(&m, false, false, tickRate, 120.0f, 0.0);
        state.release();
        ASSERT_GT(stepTicksToFinish(state, 120.0f, tenSeconds), 0);
        state.resume();
        EXPECT_EQ(state.finished, 0);
        EXPECT_EQ(state.currentStep(), 0);
        EXPECT_EQ(stepTicksToFinish(state, 120.0f, tenSeconds), -1);
        // A second release must still end the loop, which shows that resume leaves the state able
        // to finish again.
        state.release();
        EXPECT_GT(stepTicksToFinish(state, 120.0f, tenSeconds), 0);
    }
    {
        // stepDefaults has no loop, so this state finishes by itself and resume finds nothing to
        // restart.
        StepModulator once = stepDefaults();
        StepModulatorState state;
        state.start(&once, false, false, tickRate, 120.0f, 0.0);
        ASSERT_GT(stepTicksToFinish(state, 120.0f, tenSeconds), 0);
        state.resume();
        EXPECT_EQ(state.finished, 1);
    }
}

TEST(StepModulator, SteppedSpeedSnapsToTheGridBelow)
{
    struct Case {
        float x;
        float speed;
    };
    // The grid mirrors itself below 1 through reciprocals: 0.7 falls to 1 / 1.5 = 0.667. Values
    // above 32 are held at 32, while 0.01, which lies under the lowest entry 1 / 32, gives 1 and
    // not that entry.
    const Case cases[] = { { 1.5f, 1.5f }, { 0.7f, 1.0f / 1.5f }, { 1.0f, 1.0f }, { 31.0f, 24.0f },
                           { 100.0f, 32.0f }, { 0.01f, 1.0f }, { 1.0f / 32.0f, 1.0f / 32.0f } };
    for (const Case& c : cases)
        EXPECT_FLOAT_EQ(StepModulator::quantiseSpeed(c.x), c.speed) << c.x;

    // Through a state: speed ×1 stepped, modulated to 1.5 and 0.7.
    for (const Case& c : { cases[0], cases[1] }) {
        StepModulator m = stepDefaults();
        m.setParameter(StepModulator::kSpeedCont, 0.0f);
        EXPECT_FLOAT_EQ(m.speed, 1.0f);
        StepModulatorState state;
        const float tickRate = 1000.0f;
        state.start(&m, false, false, tickRate, 120.0f, 0.0);
        // Inverts the modulation around speed ×1: a positive amount adds 32 times itself, a
        // negative one divides by 1 plus 32 times its size. Speed 1.5 needs 0.5 / 32 = 0.0156, and
        // 0.7 needs -0.4286 / 32 = -0.0134.
        state.setRateModulation(c.x > 1.0f ? (c.x - 1.0f) / 32.0f : -(1.0f / c.x - 1.0f) / 32.0f);
        state.tick(120.0f);
        // The increment is the share of a step covered per tick: 1.5 × 0.002 beats / 0.5 beats =
        // 0.006. For 0.7 the snapped speed gives 0.00267 where an unsnapped one would give 0.0028,
        // a gap the tolerance easily tells apart.
        EXPECT_NEAR(state.stepInc, c.speed * (120.0f / 60.0f / tickRate) / 0.5f, 1e-6) << c.x;
    }
}

TEST(StepModulator, BeatSyncStartsInTheStepThatHoldsTheSongPosition)
{
    struct Case {
        bool synced;
        double position; // beats
        int step;
        float phase;
    };
    // Steps of 1/8, 1/4 and 1/2 (0.5, 1 and 2 beats) or 100, 200 and 400 ms, looped 1..3.
    const Case cases[] = {
        { true, 9.0, 2, 0.25f },  // 9 mod 3.5 = 2: the third step, a quarter in
        { true, 0.75, 1, 0.25f }, // second step
        { true, 3.5, 0, 0.0f },
        { false, 3.8, 2, 0.5f }, // 1900 ms at 120 BPM, mod 700 = 500: halfway through the third step
        { false, 0.1, 0, 0.5f }, // 50 ms
    };
    const float lengths[3] = { stepListValue(9, 23), stepListValue(12, 23), stepListValue(15, 23) };
    const float times[3] = { 100.0f, 200.0f, 400.0f };
    for (float rate : kStepSampleRates) {
        for (const Case& c : cases) {
            StepModulator m = stepDefaults();
            m.setParameter(StepModulator::kTriggerMode, stepListValue(StepModulator::kBeatSync, 4));
            m.setParameter(StepModulator::kSync, c.synced ? 1.0f : 0.0f);
            // numSteps stays at 4, so this shows that the position wraps at the loop's end and not
            // at the last step: 9 beats mod 4 would land in the second step.
            m.setParameter(StepModulator::kLoopEnd, stepCountValue(3));
            // The unsynced length is the inverse of ms = 10 + 990 × value, so 100 ms is 90 / 990 =
            // 0.0909.
            for (int k = 0; k < 3; ++k)
                m.setParameter(StepModulator::kFirstStepLength + 2 * k,
                               c.synced ? lengths[k] : (times[k] - 10.0f) / 990.0f);
            // Stops here if that inverse no longer matches the modulator, since the expected
            // phases would then mean nothing.
            if (!c.synced) {
                ASSERT_NEAR(m.steps[2].ms, 400.0f, 1e-3);
            }
            StepModulatorState state;
            state.start(&m, false, false, rate / kStepControlPeriod, 120.0f, c.position);
            EXPECT_EQ(state.currentStep(), c.step) << c.position;
            EXPECT_NEAR(state.stepPhase, c.phase, 1e-4) << c.position;
        }
    }
}

TEST(StepModulator, ShapesFollowTheirTable)
{
    struct Case {
        int shape;
        float x;
        float value;
    };
    // Shapes 3 to 8 are straight ramps, told apart at x = 0.3: x, x - 1, 2x - 1, 1 - x, -x and 1 -
    // 2x. The curved ones are checked at an end of the step, and the stepped ones on either side
    // of a switch, such as shape 21 going from 1 at 0.1 to 0 at 0.2.
    const Case cases[] = {
        { 0, 0.3f, 0.0f },    { 1, 0.3f, 1.0f },    { 2, 0.3f, -1.0f },  { 3, 0.3f, 0.3f },   { 4, 0.3f, -0.7f },
        { 5, 0.3f, -0.4f },   { 6, 0.3f, 0.7f },    { 7, 0.3f, -0.3f },  { 8, 0.3f, 0.4f },   { 9, 0.0f, 0.0f },
        { 9, 1.0f, 1.0f },    { 11, 0.0f, -1.0f },  { 12, 0.0f, 1.0f },  { 15, 1.0f, 0.0f },  { 17, 1.0f, -1.0f },
        { 18, 0.0f, 0.0f },   { 20, 1.0f, 1.0f },   { 21, 0.1f, 1.0f },  { 21, 0.2f, 0.0f },  { 22, 0.2f, -1.0f },
        { 23, 0.1f, -1.0f },  { 24, 0.2f, 1.0f },   { 25, 0.2f, 1.0f },  { 26, 0.3f, -1.0f }, { 27, 0.2f, -1.0f },
        { 28, 0.3f, 1.0f },   { 29, 0.5f, 0.0f },
    };
    for (const Case& c : cases)
        EXPECT_NEAR(stepShapeValue(c.shape, c.x), c.value, 1e-5) << c.shape << " at " << c.x;
    // The ease curve is steep at the start and flat at the end.
    EXPECT_GT(stepShapeValue(9, 0.5f), 0.5f);
    // The bracket is 0.22705, which makes the value about 0.692. The tight tolerance fixes the
    // curve's coefficients, not just the direction of its bend.
    EXPECT_NEAR(stepShapeValue(9, 0.5f), 3.047619f * (0.25f - 1.5f * 0.015625f + 0.5f * 0.0009765625f), 1e-6);
}

TEST(StepModulator, SmoothingZeroFollowsTheShapeAtOnce)
{
    StepModulator m = stepDefaults();
    m.setParameter(StepModulator::kFirstStepLength + 1, stepListValue(1, 29)); // step 1: CNST Hi
    StepModulatorState state;
    EXPECT_EQ(state.start(&m, false, false, 1000.0f, 120.0f, 0.0), 1.0f);
    EXPECT_EQ(state.smoothCoef, 1.0f);
    m.setParameter(StepModulator::kSmooth, 0.5f);
    // The state last stood at 1. A result below 1 shows that start does not carry the old output
    // over but begins lower and moves only part of the way to the shape.
    state.start(&m, false, false, 1000.0f, 120.0f, 0.0);
    EXPECT_LT(state.output(), 1.0f);
    EXPECT_GT(state.output(), 0.0f);
}

TEST(StepModulator, ParameterTypesFollowSyncAndSpeedMode)
{
    StepModulator m = stepDefaults();
    EXPECT_EQ(m.getParameterType(StepModulator::kPreset, true), StepModulator::firstPresetType());
    EXPECT_EQ(m.getParameterType(StepModulator::kPreset, false), StepModulator::secondPresetType());
    EXPECT_EQ(m.getParameterType(StepModulator::kSpeed, true), StepModulator::continuousSpeedType());
    EXPECT_EQ(m.getParameterType(12, true), StepModulator::divisionType());
    // Odd offsets from 12 on are step shapes, which answer no type; even ones are lengths, so 42
    // below is the length of step 16.
    EXPECT_EQ(m.getParameterType(13, true), nullptr);
    m.setParameter(StepModulator::kSync, 0.0f);
    m.setParameter(StepModulator::kSpeedCont, 0.0f);
    EXPECT_EQ(m.getParameterType(42, true), StepModulator::timeType());
    EXPECT_EQ(m.getParameterType(StepModulator::kSpeed, true), StepModulator::steppedSpeedType());
    EXPECT_EQ(m.getTriggerMode(), StepModulator::kFree);
    // The default length shows as "1/8" or 415.9 ms.
    EXPECT_FLOAT_EQ(m.steps[15].beats, 0.5f);
    EXPECT_NEAR(m.steps[15].ms, 415.9f, 1e-3);
}

TEST(StepModulator, DriftMovesTheSpeedButKeepsItNearTheSetting)
{
    // Drift draws from the thread's random generator, so a fixed seed makes the extremes found
    // below repeatable.
    Ysk::Z5M::RandomTesting::seedThisThread(777);
    StepModulator m = stepDefaults();
    m.setParameter(StepModulator::kSpeedDrift, 1.0f);
    m.setParameter(StepModulator::kLoopMode, stepListValue(StepModulator::kLoopInf, 22));
    StepModulatorState state;
    state.start(&m, false, false, 1000.0f, 120.0f, 0.0);
    // Speed ×1 of a half-beat step at 120 BPM and 1000 ticks per second.
    const float unitInc = 2.0f / 1000.0f / 0.5f;
    // Both start outside the permitted 0.02 to 50 on the far side, so the first tick replaces
    // them.
    float lowest = 100.0f;
    float highest = 0.0f;
    for (int i = 0; i < 200000; ++i) {
        state.tick(120.0f);
        lowest = std::min(lowest, state.stepInc / unitInc);
        highest = std::max(highest, state.stepInc / unitInc);
    }
    EXPECT_LT(lowest, 0.9f);
    EXPECT_GT(highest, 1.1f);
    // The speed a step plays at stays within 0.02 … 50.
    EXPECT_GE(lowest, 0.02f * 0.999f);
    EXPECT_LE(highest, 50.0f * 1.001f);
    // Leaves the generator at a known seed, so tests that run later on this thread do not depend
    // on how many numbers were drawn here.
    Ysk::Z5M::RandomTesting::seedThisThread(4242);
}

TEST(StepModulator, ACopyTakesThePositionAndRestartsTheFade)
{
    StepModulator m = stepDefaults();
    m.setParameter(StepModulator::kLoopMode, stepListValue(StepModulator::kLoopInf, 22));
    // A constant 1 in step 2 makes the last check meaningful: an output of 0 there can only come
    // from the fade.
    m.setParameter(StepModulator::kFirstStepLength + 3, stepListValue(1, 29)); // step 2: CNST Hi
    StepModulatorState running;
    running.start(&m, false, true, 1000.0f, 120.0f, 0.0);
    // A step lasts 250 ticks at this rate, so 300 ticks end about a fifth of the way into step 2.
    for (int i = 0; i < 300; ++i)
        running.tick(120.0f);
    ASSERT_EQ(running.currentStep(), 1);
    // Set after start, so `running` has no fade under way; the copy still sees the new value,
    // because the settings are read from the modulator.
    m.setParameter(StepModulator::kFade, 0.8f);
    StepModulatorState copy;
    copy.copyFrom(running);
    EXPECT_EQ(copy.currentStep(), 1);
    EXPECT_FLOAT_EQ(copy.stepPhase, running.stepPhase);
    // The running state was started without a fade, and its copy keeps that.
    EXPECT_FALSE(copy.fade.fading);
    // Clears by hand what the third argument of start had set, so the same copy now begins a fade.
    running.noFade = 0;
    copy.copyFrom(running);
    EXPECT_TRUE(copy.fade.fading);
    EXPECT_EQ(copy.output(), 0.0f);
}
