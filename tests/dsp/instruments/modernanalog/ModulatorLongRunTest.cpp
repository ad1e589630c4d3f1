// Ten seconds of each modulator and of the ladder at the corners of their controls.
#include "dsp/instruments/modernanalog/LadderFilterCore.h"
#include "dsp/instruments/modernanalog/LfoModulator.h"
#include "dsp/instruments/modernanalog/RandomModulator.h"
#include "dsp/instruments/modernanalog/StepModulator.h"

#include "dsp/base/math/RandomGenerators.h"
#include "framework/platform/DenormalGuard.h"
#include "tests/support/CountingAllocator.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace Ysk::Z5M;

namespace {

constexpr float kLongRunSampleRates[] = { 44100.0f, 96000.0f };
// Modulators tick once per 32 samples: at 44100 Hz that is about 1378 ticks per second, at 96000
// Hz exactly 3000.
constexpr float kLongRunControlPeriod = 32.0f;
constexpr float kLongRunSeconds = 10.0f;
// These serve both as normalised modulator parameters and as ladder resonance: the two ends and
// the middle.
constexpr float kLongRunCorners[] = { 0.0f, 0.5f, 1.0f };

// The magnitude limit catches a runaway value long before it overflows to infinity, while isfinite
// also rejects NaN.
bool longRunFinite(float v) { return std::isfinite(v) && std::fabs(v) < 1e6f; }

} // namespace

// Two rates, three corners, three rate modulations and four modes make 72 runs. Each run builds
// new settings and states, so nothing carries over from one combination to the next.
TEST(ModernAnalogLongRun, ModulatorsStayFiniteAcrossTheirCorners)
{
    Vudarar::DenormalGuard guard;
    for (float rate : kLongRunSampleRates) {
        const float tickRate = rate / kLongRunControlPeriod;
        const int ticks = static_cast<int>(kLongRunSeconds * tickRate);
        // At 120 beats per minute two beats pass each second, so at 3000 ticks per second one tick
        // advances the position by about 0.00067 beats.
        const double beatsPerTick = 120.0 / 60.0 / tickRate;
        for (float corner : kLongRunCorners) {
            for (float m : { -1.0f, 0.0f, 1.0f }) {
                for (int mode = 0; mode < 4; ++mode) {
                    LfoModulator lfo;
                    RandomModulator random;
                    StepModulator step;
                    for (int i = 0; i < LfoModulator::kParameterCount; ++i)
                        lfo.setParameter(i, corner);
                    // The mode is set after the fill loop, which would otherwise overwrite it with
                    // the corner value. Dividing by 3 turns 0 to 3 into 0, 1/3, 2/3 and 1.
                    lfo.setParameter(LfoModulator::kMode, mode / 3.0f);
                    for (int i = 0; i < RandomModulator::kParameterCount; ++i)
                        random.setParameter(i, corner);
                    random.setParameter(RandomModulator::kMode, mode / 3.0f);
                    // Even parameters take the corner while odd ones are spread over 0 to 1,
                    // parameter 3 getting 3/28 for example, so neighbouring parameters do not all
                    // hold the same value.
                    for (int i = 0; i < StepModulator::kParameterCount; ++i)
                        step.setParameter(i, i % 2 != 0 ? static_cast<float>(i % 29) / 28.0f : corner);
                    step.setParameter(StepModulator::kTriggerMode, mode / 3.0f);
                    step.setParameter(StepModulator::kLoopMode, 1.0f);
                    LfoModulatorState lfoState;
                    RandomModulatorState randomState;
                    StepModulatorState stepState;
                    // The states are started from pointers to settings declared in the same scope,
                    // so the settings outlive every tick. All parameters are in place before this
                    // call.
                    lfoState.start(&lfo, true, false, tickRate, 120.0f, 3.0);
                    randomState.start(&random, false, tickRate, 120.0f);
                    stepState.start(&step, true, false, tickRate, 120.0f, 3.0);
                    lfoState.setRateModulation(m);
                    randomState.setRateModulation(m);
                    stepState.setRateModulation(m);
                    for (int i = 0; i < ticks; ++i) {
                        // The position is computed from the tick number instead of being summed,
                        // so rounding errors do not pile up over thousands of ticks. It begins at
                        // 3.0, the position given to start.
                        const double position = 3.0 + i * beatsPerTick;
                        // Assertions end the test at the first bad tick; plain expectations could
                        // report the same failure up to 30000 times per run.
                        ASSERT_TRUE(longRunFinite(lfoState.tick(position, 120.0f))) << corner << " " << m;
                        ASSERT_TRUE(longRunFinite(randomState.tick(position, 120.0f))) << corner << " " << m;
                        ASSERT_TRUE(longRunFinite(stepState.tick(120.0f))) << corner << " " << m;
                    }
                    // The tight range is checked once, on the value left by the last tick. The LFO
                    // gets a margin of 0.001 for rounding, while the other two must stay within 1
                    // exactly.
                    EXPECT_LE(std::fabs(lfoState.output()), 1.001f);
                    EXPECT_LE(std::fabs(randomState.output()), 1.0f);
                    EXPECT_LE(std::fabs(stepState.output()), 1.0f);
                }
            }
        }
    }
}

TEST(ModernAnalogLongRun, TheLadderStaysFiniteAndFreeOfDenormalsInEveryMode)
{
    Vudarar::DenormalGuard guard;
    for (float rate : kLongRunSampleRates) {
        const int samples = static_cast<int>(kLongRunSeconds * rate);
        for (std::uint32_t mode = 0; mode < LadderFilterCore::kModeCount; ++mode) {
            // The cutoff is a fraction of the sample rate. The low one is 20 Hz, about 0.00045 at
            // 44100 Hz, and the high one sits just under the Nyquist limit of 0.5.
            for (float fc : { 20.0f / rate, 0.49f }) {
                for (float resonance : kLongRunCorners) {
                    LadderFilterCore core;
                    core.setMode(mode);
                    core.setCoefficients(fc, resonance);
                    core.preCharge(2.0f);
                    for (int i = 0; i < samples; ++i) {
                        // A second of loud noise, then silence the tail must decay through.
                        const float x = i < static_cast<int>(rate) ? 4.0f * randomBipolar() : 0.0f;
                        const float y = core.tick(x);
                        ASSERT_TRUE(longRunFinite(y)) << mode << " " << fc << " " << resonance;
                    }
                    // The constant is the smallest normal float, so each stage must be exactly
                    // zero or at least that large. A value in between is a denormal, which many
                    // processors handle far more slowly, and a long silent tail is where one would
                    // appear.
                    for (float s : core.stage)
                        EXPECT_TRUE(s == 0.0f || std::fabs(s) >= 1.17549435e-38f) << "a denormal stage";
                }
            }
        }
    }
}

// Settings, ladder and random seed are prepared before counting begins. The states are created
// inside the counted scope, so their constructors must not allocate either.
TEST(ModernAnalogLongRun, StartsAndTicksAllocateNothing)
{
    LfoModulator lfo;
    RandomModulator random;
    StepModulator step;
    for (int i = 0; i < LfoModulator::kParameterCount; ++i)
        lfo.setParameter(i, 0.7f);
    for (int i = 0; i < RandomModulator::kParameterCount; ++i)
        random.setParameter(i, 0.7f);
    for (int i = 0; i < StepModulator::kParameterCount; ++i)
        step.setParameter(i, 0.7f);
    LadderFilterCore core;
    randomUnipolar(); // the generator's seed is read once per process, before the audio path

    Felu::Test::CountingAllocator::Scope scope;
    LfoModulatorState lfoState;
    RandomModulatorState randomState;
    StepModulatorState stepState;
    // 1378 is the control rate of 44100 Hz audio at one tick per 32 samples, so the 10000 ticks
    // below cover a little over seven seconds.
    lfoState.start(&lfo, true, false, 1378.0f, 120.0f, 1.0);
    randomState.start(&random, false, 1378.0f, 120.0f);
    stepState.start(&step, true, false, 1378.0f, 120.0f, 1.0);
    core.setMode(2);
    core.setCoefficients(0.1f, 0.5f);
    // Every output goes into one sum. A NaN or infinity anywhere stays in it, so a single check at
    // the end covers the whole run.
    float sum = 0.0f;
    for (int i = 0; i < 10000; ++i) {
        sum += lfoState.tick(i * 0.001, 120.0f) + randomState.tick(i * 0.001, 120.0f) + stepState.tick(120.0f);
        sum += core.tick(0.1f);
    }
    // Copying a running state must also work without allocation. copyFrom returns a value, which
    // joins the sum so that it is checked for finiteness too.
    LfoModulatorState copy;
    sum += copy.copyFrom(lfoState);
    EXPECT_EQ(scope.allocations(), 0u);
    EXPECT_TRUE(std::isfinite(sum));
}
