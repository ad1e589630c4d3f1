/*
 * Steps envelopes, LFOs and modulation slots by hand, mostly without an instrument around them,
 * and compares the values with ones worked out beforehand. trigger() gives an envelope its
 * settings and tick rate, restart() gives an LFO its shape and speed, and each further step call
 * advances one tick. The slot test fills in the sources itself, evaluates once and reads the
 * offset per target.
 */
#include "tests/dsp/instruments/granular/GranularTestKit.h"

#include <gtest/gtest.h>

using namespace Felu::Test;
using namespace GranularTest;

TEST(GranularModulation, AnEnvelopeDecaysToItsSustainAndHoldsIt)
{
    // At 1000 ticks a second a stage of 0.01 s lasts 10 ticks, so 100 ticks are well past attack
    // and decay. Sustain 0 is the edge case: the envelope must wait at 0 in kSustain and not count
    // as finished.
    for (const float sustain : {0.5f, 1.0f, 0.0f}) {
        GranularEnvelope e;
        EnvelopeSettings s;
        s.attack = 0.01f;
        s.decay = 0.01f;
        s.release = 0.01f;
        s.sustain = sustain;
        e.trigger(s, 1000.0f);
        float out = 0.0f;
        for (int i = 0; i < 100; ++i)
            out = e.stepControl();
        EXPECT_NEAR(out, sustain, 1e-5f) << sustain;
        for (int i = 0; i < 1000; ++i)
            out = e.stepControl();
        EXPECT_NEAR(out, sustain, 1e-5f) << sustain;
        EXPECT_EQ(e.getStage(), GranularEnvelope::kSustain);
        e.release();
        for (int i = 0; i < 200; ++i)
            out = e.stepControl();
        EXPECT_TRUE(e.isFinished()) << sustain;
        EXPECT_EQ(out, 0.0f);
    }
}

TEST(GranularModulation, OneShotIgnoresTheReleaseAndLoopCyclesWhileHeld)
{
    EnvelopeSettings s;
    s.attack = s.decay = s.release = 0.01f;
    s.mode = GranularEnvelope::kOneShot;
    GranularEnvelope oneShot;
    oneShot.trigger(s, 1000.0f);
    // The release arrives during the attack and must change nothing. Three stages of 10 ticks each
    // fit easily into the 100 below.
    oneShot.release();
    EXPECT_EQ(oneShot.getStage(), GranularEnvelope::kAttack);
    for (int i = 0; i < 100 && !oneShot.isFinished(); ++i)
        oneShot.stepControl();
    EXPECT_TRUE(oneShot.isFinished()) << "one pass, then done";
    s.mode = GranularEnvelope::kLoop;
    GranularEnvelope loop;
    loop.trigger(s, 1000.0f);
    for (int i = 0; i < 500; ++i)
        loop.stepControl();
    EXPECT_FALSE(loop.isFinished()) << "cycles while the key is held";
}

TEST(GranularModulation, ALoopEnvelopeSyncedToAWholeBarSumsToTwoSecondsAt120Bpm)
{
    auto unit = granularUnit(48000.0f, 512);
    GranularSynth& s = granularOf(*unit);
    s.setParameter(envelopeRow(1, kEnvMode), stepValue(s, envelopeRow(1, kEnvMode), 1));
    s.setParameter(envelopeRow(1, kEnvSync), stepValue(s, envelopeRow(1, kEnvSync), 5)); // "4/4"
    unit->block(512);
    unit->send(SynthMidi::noteOn(60));
    unit->block(512);
    const EnvelopeSettings e = voiceOf(s, 60)->envelopeSettings(1);
    // At 120 bpm a beat lasts 0.5 s, so a 4/4 bar lasts 2 s. The stage times only reach that sum
    // once multiplied by timeScale.
    EXPECT_NEAR((e.delay + e.attack + e.decay + e.release) * e.timeScale, 2.0f, 1e-4f);
    EXPECT_NEAR(e.attackCurve, 0.25f, 1e-6f);
    EXPECT_NEAR(e.decayCurve, 0.75f, 1e-6f);
}

TEST(GranularModulation, APitchStepperWalksItsStepsAndAOneShotLfoHoldsItsLastValue)
{
    GranularLfo lfo;
    float steps[16] = {};
    const int semis[4] = {-24, 0, 12, 24};
    // Maps -24..24 semitones to 0..1: 0 becomes 0.5 and 12 becomes 0.75. At speed 0.25 each of the
    // four steps is held for two calls.
    for (int i = 0; i < 4; ++i)
        steps[i] = semis[i] / 48.0f + 0.5f;
    lfo.restart(GranularLfo::kStepper, 0.25f, false, 0, 0, steps, 4);
    const float expected[8] = {0.0f, 0.0f, 0.5f, 0.5f, 0.75f, 0.75f, 1.0f, 1.0f};
    for (const float e : expected)
        EXPECT_FLOAT_EQ(lfo.step(), e);

    GranularLfo oneShot;
    oneShot.restart(GranularLfo::kRampUp, 0.5f, true, 0, 0, steps, 2);
    const float ramp[4] = {0.0f, 0.25f, 0.5f, 0.75f};
    for (const float e : ramp)
        EXPECT_FLOAT_EQ(oneShot.step(), e);
    // Speed 0.5 raises the ramp by 0.25 a call, so it wraps after four calls. The output stays at
    // 0.75, the last value before the wrap, and does not drop back to 0.
    for (int i = 0; i < 8; ++i)
        EXPECT_FLOAT_EQ(oneShot.step(), 0.75f) << "stopped at its first wrap";
    EXPECT_TRUE(oneShot.finished);

    GranularLfo delayed;
    delayed.restart(GranularLfo::kSquare, 0.5f, false, 2, 4, steps, 2);
    // Two calls of delay give 0, then a ramp of four calls begins, so the third call is still
    // below full level.
    EXPECT_EQ(delayed.step(), 0.0f);
    EXPECT_EQ(delayed.step(), 0.0f);
    delayed.step();
    EXPECT_LT(delayed.rampLevel, 1.0f) << "fades in over its ramp";
}

TEST(GranularModulation, SlotsOnOneTargetAddAndEmptyOrDisabledSlotsAddNothing)
{
    ModulationTargetHandler m;
    GranularSlot slots[ModulationTargetHandler::kSlotCount];
    m.sources[ModulationTargetHandler::kLfo1] = 0.4f;
    m.sources[ModulationTargetHandler::kEnv2] = 0.8f;
    slots[0] = {ModulationTargetHandler::kLfo1, kFilterCutoff, 0, 0.0f, 1.0f, 0, true};
    slots[1] = {ModulationTargetHandler::kEnv2, kFilterCutoff, 0, 0.0f, 1.0f, 1, true};
    slots[2] = {ModulationTargetHandler::kNone, kGrainLevel, 0, 0.0f, 1.0f, 0, true};
    slots[3] = {ModulationTargetHandler::kLfo1, kGrainSpread, 0, 0.0f, 1.0f, 0, false};
    slots[4] = {ModulationTargetHandler::kLfo1, kVaLevel, 2, 0.0f, 1.0f, 0, true};
    slots[5] = {ModulationTargetHandler::kLfo1, kVaShape, 3, 0.5f, 1.0f, 2, true};
    for (int i = 6; i < ModulationTargetHandler::kSlotCount; ++i)
        slots[i].enabled = false;
    m.evaluate(slots);
    // The sixth slot field scales by 1, 0.1 or 0.01, so the two slots here add up to 0.4 + 0.08 =
    // 0.48. A third field of 2 turns 0.4 into 2 * 0.4 - 1 = -0.2. Slot 5 maps 0.4 to 0.7, takes
    // off 1 and scales the result to -0.003.
    EXPECT_FLOAT_EQ(m.offset(kFilterCutoff), 0.4f + 0.1f * 0.8f);
    EXPECT_EQ(m.offset(kGrainLevel), 0.0f);
    EXPECT_EQ(m.offset(kGrainSpread), 0.0f);
    EXPECT_FLOAT_EQ(m.offset(kVaLevel), 2.0f * 0.4f - 1.0f);
    EXPECT_FLOAT_EQ(m.offset(kVaShape), 0.01f * ((0.5f + 0.4f * 0.5f) - 1.0f));
}

TEST(GranularModulation, AFastReleaseFallsFromTheHeldLevelWithoutAJump)
{
    for (const float sustain : {0.5f, 1.0f, 0.2f}) {
        GranularEnvelope e;
        EnvelopeSettings s;
        s.attack = s.decay = s.release = 0.01f;
        s.sustain = sustain;
        e.trigger(s, 1000.0f);
        float held = 0.0f;
        for (int i = 0; i < 200; ++i)
            held = e.stepControl();
        e.fastRelease(50);
        // The fall starts from the level held at that moment, so the first tick must repeat it.
        const float first = e.stepControl();
        EXPECT_NEAR(first, held, 1e-6f) << sustain;
        float previous = first;
        for (int i = 0; i < 49; ++i) {
            const float x = e.stepControl();
            EXPECT_LE(x, previous + 1e-7f) << sustain;
            // For a held level of 0.5 the steepest fall is 4 * 0.5 / 50 = 0.04, just under the
            // bound of 0.05. A sudden drop to 0 would break it.
            EXPECT_LT(previous - x, 5.0f * held / 50.0f) << sustain; // the curve t^4 falls at most 4 held / n a tick
            previous = x;
        }
        for (int i = 0; i < 100 && !e.isFinished(); ++i)
            e.stepControl();
        EXPECT_TRUE(e.isFinished()) << sustain;
    }
}
