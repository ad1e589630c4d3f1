/*
 * Checks the LFO's settings and its running state against phases, levels, fade times and
 * multipliers worked out by hand. Settings go through setParameter into an LfoModulator; start()
 * takes its address with the tick rate, tempo and song position, and tick() then advances phase
 * and fade and returns the next output. The tests read the state's fields between ticks, so they
 * pin the phase as well as the output. A state goes on using the settings object it was started
 * with, so that object has to outlive it.
 */
#include "dsp/instruments/modernanalog/LfoModulator.h"

#include "dsp/base/parameters/vqSpecialTypes.h"
#include "dsp/base/parameters/vqSteppedTypes.h"
#include "dsp/base/vqStreamInfo.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>

using namespace Ysk::Z5M;

namespace {

// The owners tick their modulators once per 32 samples.
constexpr float kLfoControlPeriod = 32.0f;
constexpr float kLfoSampleRates[] = { 44100.0f, 48000.0f };

// Normalised value of step `step` in a list of `count` names.
float lfoStepValue(int step, int count) { return static_cast<float>(step) / static_cast<float>(count - 1); }

// Settings with all five values set, as an owner sets them before its first start.
LfoModulator lfoWith(float sync, float rate, int shape, int mode, float fade)
{
    // Values are normalised to 0..1. What the rate means depends on sync: with sync 1 it picks a
    // note division, with sync 0 a frequency, where 0.5 stands for 1 Hz and 1 for 60 Hz.
    LfoModulator lfo;
    lfo.setParameter(LfoModulator::kSync, sync);
    lfo.setParameter(LfoModulator::kRate, rate);
    // The counts 5 and 4 must match the modulator's shape and mode lists. Shape 2 becomes 2 / 4 =
    // 0.5; with another count the same step would land on a different entry.
    lfo.setParameter(LfoModulator::kShape, lfoStepValue(shape, 5));
    lfo.setParameter(LfoModulator::kMode, lfoStepValue(mode, 4));
    lfo.setParameter(LfoModulator::kFade, fade);
    return lfo;
}

} // namespace

// Settings close to 0.5 form a dead zone that runs at full level. Above it the level starts at 0
// and rises, below it the level starts at 1 and falls, and the noFade flag overrides both.
TEST(LfoModulator, FadesNearTheCentreRunNoFadeAndAFadeInStartsSilent)
{
    struct Case {
        float fade;
        bool noFade;
        bool fading;
        float firstLevel;
    };
    const Case cases[] = {
        { 0.495f, false, false, 1.0f }, { 0.5f, false, false, 1.0f }, { 0.505f, false, false, 1.0f },
        { 0.8f, false, true, 0.0f },    { 0.2f, false, true, 1.0f },  { 0.8f, true, false, 1.0f },
        { 0.0f, true, false, 1.0f },
    };
    for (float rate : kLfoSampleRates) {
        for (const Case& c : cases) {
            LfoModulator lfo = lfoWith(0.0f, 0.5f, LfoModulator::kRampUp, LfoModulator::kFree, c.fade);
            LfoModulatorState state;
            // start() already returns an output: the shape's value times the fade level. With fade
            // 0.8 the level is 0, so the first output is 0 whatever the phase.
            const float first = state.start(&lfo, false, c.noFade, rate / kLfoControlPeriod, 120.0f, 0.0);
            EXPECT_EQ(state.fade.fading != 0, c.fading) << c.fade << " " << c.noFade;
            EXPECT_FLOAT_EQ(state.fade.level, c.firstLevel) << c.fade;
            EXPECT_FLOAT_EQ(first, c.firstLevel * state.value) << c.fade;
        }
    }
}

TEST(LfoModulator, FadesLastTheirSetTimes)
{
    struct Case {
        float fade;
        double seconds;
        float endLevel;
    };
    // A fade-in lasts (f − 0.5) × 40 s, a fade-out 40 × f² s.
    const Case cases[] = { { 0.75f, 10.0, 1.0f }, { 1.0f, 20.0, 1.0f }, { 0.25f, 2.5, 0.0f }, { 0.1f, 0.4, 0.0f } };
    for (float rate : kLfoSampleRates) {
        // Fades advance once per tick. At 48 kHz this is 1500 ticks per second, so the 10 s fade
        // takes about 15000 ticks.
        const float tickRate = rate / kLfoControlPeriod;
        for (const Case& c : cases) {
            LfoModulator lfo = lfoWith(0.0f, 0.5f, LfoModulator::kSquare, LfoModulator::kFree, c.fade);
            LfoModulatorState state;
            state.start(&lfo, false, false, tickRate, 120.0f, 0.0);
            int ticks = 0;
            // The limit of 100 seconds' worth of ticks ends the loop if a fade fails to finish;
            // the longest one expected here takes 20 s.
            while (state.fade.fading && ticks < 100 * static_cast<int>(tickRate)) {
                state.tick(0.0, 120.0f);
                ++ticks;
            }
            // Allows 0.1 % of the time plus two ticks, since a fade can end only on a tick. For
            // 0.4 s at 1500 ticks per second that is 0.0004 s + 0.0013 s.
            EXPECT_NEAR(ticks / tickRate, c.seconds, 1e-3 * c.seconds + 2.0 / tickRate) << c.fade;
            // Compared exactly: the level must land on 0 or 1, with no rounding residue left from
            // the many small steps.
            EXPECT_EQ(state.fade.level, c.endLevel) << c.fade;
        }
    }
}

// The starting phase is the fraction of song position over cycle length, both in beats. Position
// 4.5 in a 2-beat cycle is 2.25 cycles, so the phase is 0.25. A free rate is first turned into
// time: one beat at 90 BPM is 60 / 90 s, which at 1 Hz gives phase 2/3.
TEST(LfoModulator, BeatSyncLocksThePhaseToTheSongPosition)
{
    struct Case {
        float sync;
        int division; // step of the division list, for a synced rate
        float rate;   // normalised free rate otherwise
        float tempo;
        double position;
        float phase;
    };
    const int quarter = 10; // "1/4", which lasts 2 beats
    const Case cases[] = {
        { 1.0f, quarter, 0.0f, 120.0f, 3.0, 0.5f },
        { 1.0f, quarter, 0.0f, 120.0f, 4.5, 0.25f },
        { 1.0f, 13, 0.0f, 97.0f, 2.25, 0.25f },  // "1/8": 1 beat
        { 1.0f, 0, 0.0f, 120.0f, 20.0, 0.25f },  // "8/4": 16 beats
        { 0.0f, 0, 0.5f, 120.0f, 1.0, 0.5f },    // 1 Hz at 120 BPM: half a second
        { 0.0f, 0, 0.5f, 90.0f, 1.0, 2.0f / 3.0f },
    };
    for (const Case& c : cases) {
        // The same parameter carries either a division or a free rate. Division 10 of 23 is passed
        // as 10 / 22, about 0.4545.
        const float v = c.sync > 0.5f ? lfoStepValue(c.division, 23) : c.rate;
        LfoModulator lfo = lfoWith(c.sync, v, LfoModulator::kRampUp, LfoModulator::kBeatSync, 0.5f);
        LfoModulatorState state;
        state.start(&lfo, true, false, 44100.0f / kLfoControlPeriod, c.tempo, c.position);
        EXPECT_NEAR(state.phase, c.phase, 1e-5) << c.position << " at " << c.tempo;
        // A ramp up is 2 × phase − 1, so phase 0.25 must give −0.5. The value has to match the
        // phase right after start(), before a first tick.
        EXPECT_NEAR(state.value, 2.0f * c.phase - 1.0f, 1e-4);
    }
}

TEST(LfoModulator, DivisionsLastTheirTableLengthInBeats)
{
    struct Case {
        const char* name;
        float beats;
    };
    const Case cases[] = { { "8/4", 16.0f }, { "4/4", 8.0f }, { "1/4", 2.0f }, { "1/8", 1.0f },
                           { "1/2T", 8.0f / 3.0f }, { "1/64", 0.125f } };
    int count = 0;
    const char* const* names = LfoModulator::divisionType()->getValueNames(&count);
    // Stops the test on a mismatch, because the step values below are computed with a fixed count
    // of 23.
    ASSERT_EQ(count, 23);
    for (const Case& c : cases) {
        int step = -1;
        // Looks the step up by name, so the cases do not depend on the order of the list.
        for (int i = 0; i < count; ++i)
            if (std::string(names[i]) == c.name)
                step = i;
        ASSERT_GE(step, 0) << c.name;
        LfoModulator lfo = lfoWith(1.0f, lfoStepValue(step, 23), 0, 0, 0.5f);
        EXPECT_FLOAT_EQ(lfo.syncLength, c.beats) << c.name;
        EXPECT_EQ(lfo.getParameterType(LfoModulator::kRate), LfoModulator::divisionType());
    }
    // With sync off the same parameter reports the rate type instead of the division type, and its
    // top value is 60 Hz.
    LfoModulator free = lfoWith(0.0f, 1.0f, 0, 0, 0.5f);
    EXPECT_FLOAT_EQ(free.rateHz, 60.0f);
    EXPECT_EQ(free.getParameterType(LfoModulator::kRate), LfoModulator::rateType());
    EXPECT_EQ(free.getParameterType(LfoModulator::kShape), nullptr);
}

TEST(LfoModulator, ShapesFollowTheirFormulasAndTheSinePeaksJustAboveOne)
{
    struct Case {
        int shape;
        float phase;
        float value;
    };
    // The square switches exactly at phase 0.5, which already belongs to the high half. Shape 7
    // lies outside the five shapes and must give 0.
    const Case cases[] = {
        { LfoModulator::kTriangle, 0.0f, -1.0f }, { LfoModulator::kTriangle, 0.5f, 1.0f },
        { LfoModulator::kTriangle, 0.25f, 0.0f }, { LfoModulator::kSquare, 0.49f, -1.0f },
        { LfoModulator::kSquare, 0.5f, 1.0f },    { LfoModulator::kRampUp, 0.25f, -0.5f },
        { LfoModulator::kRampDown, 0.25f, 0.5f }, { LfoModulator::kSine, 0.0f, 0.0f },
        { LfoModulator::kSine, 0.5f, 0.0f },      { LfoModulator::kSine, 1.0f, 0.0f },
        { 7, 0.5f, 0.0f },
    };
    for (const Case& c : cases)
        EXPECT_NEAR(lfoShapeValue(c.shape, c.phase), c.value, 1e-6) << c.shape << " at " << c.phase;

    // Both start outside the shape's range, so the first sample replaces them.
    float highest = -2.0f;
    float lowest = 2.0f;
    for (int i = 0; i <= 100000; ++i) {
        const float v = lfoShapeValue(LfoModulator::kSine, static_cast<float>(i) / 100000.0f);
        highest = std::max(highest, v);
        lowest = std::min(lowest, v);
    }
    // The polynomial's peak, at x² = (4.5 − √10.25) / 5, lies just above 1.
    EXPECT_NEAR(highest, 1.00045f, 2e-5);
    // Rules out a clamp at 1: code that uses the sine has to cope with this slight overshoot.
    EXPECT_GT(highest, 1.0f);
    EXPECT_NEAR(lowest, -highest, 1e-6);
    // The sine falls first.
    EXPECT_LT(lfoShapeValue(LfoModulator::kSine, 0.1f), 0.0f);
}

TEST(LfoModulator, TheFastestRateWrapsOncePerTickAndStaysInTheCycle)
{
    // At 44.1 kHz the increment is 60 × 33 / 1378.125, about 1.437 cycles per tick, and at 48 kHz
    // it is 1.32. Subtracting a single 1 when the phase passes the end would not always bring it
    // back below 1.
    for (float rate : kLfoSampleRates) {
        // 60 Hz with full rate modulation: more than a cycle per tick at these tick rates.
        LfoModulator lfo = lfoWith(0.0f, 1.0f, LfoModulator::kSine, LfoModulator::kFree, 0.5f);
        LfoModulatorState state;
        state.start(&lfo, false, false, rate / kLfoControlPeriod, 120.0f, 0.0);
        state.setRateModulation(1.0f);
        EXPECT_FLOAT_EQ(state.rateMod, 33.0f);
        for (int i = 0; i < 100000; ++i) {
            const float before = state.phase;
            const float out = state.tick(0.0, 120.0f);
            ASSERT_GE(state.phase, 0.0f);
            ASSERT_LT(state.phase, 1.0f);
            // The limit is 1.001 rather than 1 because the sine peaks at about 1.00045.
            ASSERT_LE(std::fabs(out), 1.001f);
            // Each tick moves the phase by the increment's fraction.
            const float inc = 60.0f * 33.0f / (rate / kLfoControlPeriod);
            const float moved = state.phase - before;
            // Compares fractions, since whole cycles are lost in the wrap. At 48 kHz the phase may
            // move by −0.68, whose fraction is 0.32, the same as that of the increment 1.32.
            ASSERT_NEAR(moved - std::floor(moved), inc - std::floor(inc), 2e-3);
        }
    }
}

// Free rates use 1 + 32 × |m|, so 0.5 gives 17; a negative amount gives the reciprocal, 1/17.
// Synced rates follow a different curve that also reaches 32 at 1 but gives 6 at 0.5.
TEST(LfoModulator, RateModulationScalesTheIncrementBySyncOrFreeRules)
{
    struct Case {
        float sync;
        float m;
        float multiplier;
    };
    const Case cases[] = {
        { 1.0f, 0.0f, 1.0f }, { 1.0f, 1.0f, 32.0f }, { 1.0f, 0.5f, 6.0f }, { 1.0f, -1.0f, 1.0f / 32.0f },
        { 1.0f, -0.1f, 1.0f / 1.25f }, { 0.0f, 0.5f, 17.0f }, { 0.0f, -0.5f, 1.0f / 17.0f }, { 0.0f, 0.0f, 1.0f },
    };
    for (const Case& c : cases) {
        LfoModulator lfo = lfoWith(c.sync, 0.5f, LfoModulator::kRampUp, LfoModulator::kFree, 0.5f);
        LfoModulatorState state;
        state.start(&lfo, false, true, 1000.0f, 120.0f, 0.0);
        state.setRateModulation(c.m);
        EXPECT_FLOAT_EQ(state.rateMod, c.multiplier) << c.sync << " " << c.m;
        const float before = state.phase;
        state.tick(0.0, 120.0f);
        // Synced, the cycles per second are beats per second over beats per cycle, here 120 / 60 /
        // syncLength. Dividing by the tick rate of 1000 gives the step per tick.
        const float expected = c.sync > 0.5f ? 120.0f / 60.0f / lfo.syncLength / 1000.0f * c.multiplier
                                             : lfo.rateHz / 1000.0f * c.multiplier;
        // The difference is taken without unwrapping, so the phase must not pass 1 in this tick.
        // The free case with multiplier 17 moves it by 0.017.
        EXPECT_NEAR(state.phase - before, expected, 1e-6) << c.sync << " " << c.m;
    }
}

// The source runs without a fade for 300 ticks, 0.3 of a cycle at 1 Hz. The fade setting is then
// changed, so the copy and the source must come to differ in their fades while sharing the phase.
TEST(LfoModulator, CopyTakesThePhaseAndRestartsTheFadeFromTheCurrentSetting)
{
    LfoModulator lfo = lfoWith(0.0f, 0.5f, LfoModulator::kRampUp, LfoModulator::kFree, 0.5f);
    LfoModulatorState running;
    running.start(&lfo, false, true, 1000.0f, 120.0f, 0.0);
    for (int i = 0; i < 300; ++i)
        running.tick(0.0, 120.0f);
    lfo.setParameter(LfoModulator::kFade, 0.9f);
    LfoModulatorState voice;
    // The copy begins a fade-in at level 0, so the value returned is 0 although the ramp itself is
    // not at 0 here.
    EXPECT_EQ(voice.copyFrom(running), 0.0f);
    EXPECT_FLOAT_EQ(voice.phase, running.phase);
    EXPECT_TRUE(voice.fade.fading);
    // The source was started with noFade set; the copy must not inherit that, or its fade-in would
    // be suppressed.
    EXPECT_EQ(voice.noFade, 0);
    // A change of fade reaches a running state only at its next start.
    running.tick(0.0, 120.0f);
    EXPECT_FALSE(running.fade.fading);
}

TEST(LfoModulator, BeatSyncKeepsTheLastUsableTempoOfItsStream)
{
    vqStreamInfo stream;
    ASSERT_TRUE(stream.setTempo(90.0));
    // A rejected tempo returns false and leaves the 90 in place. Beat lengths are found by
    // dividing by the tempo, so 0 or NaN would spread into the phase.
    EXPECT_FALSE(stream.setTempo(0.0));
    EXPECT_FALSE(stream.setTempo(std::numeric_limits<double>::quiet_NaN()));
    ASSERT_EQ(stream.tempo, 90.0);
    stream.songPosition = 1.0;
    LfoModulator lfo = lfoWith(0.0f, 0.5f, LfoModulator::kRampUp, LfoModulator::kBeatSync, 0.5f);
    LfoModulatorState state;
    const float first = state.start(&lfo, false, false, 44100.0f / kLfoControlPeriod, static_cast<float>(stream.tempo),
                                    stream.songPosition);
    EXPECT_NEAR(state.phase, 2.0f / 3.0f, 1e-5); // one beat at 90 BPM is 2/3 of a second at 1 Hz
    EXPECT_TRUE(std::isfinite(first));

    LfoModulator synced = lfoWith(1.0f, lfoStepValue(13, 23), LfoModulator::kRampUp, LfoModulator::kBeatSync, 0.5f);
    LfoModulatorState beat;
    // Starts at song position 0, so the phase begins at 0 and the 1000 ticks make up exactly one
    // second.
    beat.start(&synced, false, false, 1000.0f, static_cast<float>(stream.tempo), 0.0);
    for (int i = 0; i < 1000; ++i)
        ASSERT_TRUE(std::isfinite(beat.tick(0.0, static_cast<float>(stream.tempo))));
    // One second at 90 BPM is 1.5 one-beat cycles.
    EXPECT_NEAR(beat.phase, 0.5f, 1e-3);
}
