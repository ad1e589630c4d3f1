/*
 * Checks an envelope in two parts: parameters, set through numbered indices with values from 0 to
 * 1, and a running state that reads them. A state is started with a pointer to its parameters and
 * then ticked once per sample through its stages until it is off, so the parameters must outlive
 * it. A later parameter change reaches a running stage when refresh is called. The tests cover the
 * mappings, stage changes, release, velocity curves, refresh and restart.
 */
#include "dsp/blocks/modulation/EnvelopeParams.h"
#include "dsp/blocks/modulation/EnvelopeState.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace Ysk::Z5M;

namespace {
namespace EnvelopeTestHelpers {
constexpr float kRate = 44100.0f;
} // namespace EnvelopeTestHelpers
constexpr float kFullVelocity = 1.0f;

// Ticks until the envelope turns off; answers the number of ticks (limit when it never does).
int ticksUntilOff(EnvelopeState& envelope, int limit)
{
    // The limit ends the loop for an envelope that holds its level, so a failure shows as a wrong
    // count and not as a hang.
    for (int i = 0; i < limit; ++i) {
        envelope.tick();
        if (envelope.isOff())
            return i + 1;
    }
    return limit;
}

} // namespace

TEST(EnvelopeParams, StoresEachIndexMapping)
{
    struct Case {
        int index;
        float v;
        // A pointer to member lets one loop check a different field in each row.
        float EnvelopeParams::*field;
        float expected;
    };
    // Levels such as the start level are squared (0.5 gives 0.25), while the sustain level is
    // stored as given. The signed amounts fit 1 − 2v: 0 gives 1, 0.25 gives 0.5 and 1 gives −1. A
    // full delay is 5 seconds, or 220500 samples.
    const Case cases[] = {
        { 0, 0.5f, &EnvelopeParams::startLevel, 0.25f },
        { 12, 0.3f, &EnvelopeParams::sustainLevel, 0.3f },
        { 13, 0.25f, &EnvelopeParams::sustainVelocity, 0.5f },
        { 17, 0.0f, &EnvelopeParams::keyToReleaseTime, 1.0f },
        { 18, 1.0f, &EnvelopeParams::keyToTime, -1.0f },
        { 19, 1.0f, &EnvelopeParams::sensitivity, -11.0524f },
        { 28, 1.0f, &EnvelopeParams::delaySamples, 5.0f * EnvelopeTestHelpers::kRate },
    };
    for (const Case& c : cases) {
        EnvelopeParams params;
        const auto counter = params.changeCounter;
        params.setParameter(c.index, c.v);
        // The tolerance grows with the expected value, since 220500 cannot be held to the same
        // absolute error as 0.25; the small constant covers values near 0.
        EXPECT_NEAR(params.*c.field, c.expected, std::fabs(c.expected) * 1e-4f + 1e-6f) << c.index;
        // One call moves the counter by exactly one, whichever index it sets.
        EXPECT_EQ(params.changeCounter, counter + 1) << c.index;
    }
}

TEST(EnvelopeParams, StoresSegmentFields)
{
    EnvelopeParams params;
    params.setParameter(2, 0.25f);
    EXPECT_FLOAT_EQ(params.segments[EnvelopeParams::kAttack].timeVelocity, 0.5f);
    params.setParameter(8, 0.5f);
    EXPECT_FLOAT_EQ(params.segments[EnvelopeParams::kHold].level, 0.25f);
    params.setParameter(20, 1.0f);
    // The top of the range selects the last curve, number 5.
    EXPECT_EQ(params.velocityCurve, 5);
    params.setParameter(24, 0.1f);
    EXPECT_FLOAT_EQ(params.segments[EnvelopeParams::kForcedRelease].time, 0.05f);
    params.setParameter(21, 0.6f);
    EXPECT_EQ(params.sync, 1);
    const auto counter = params.changeCounter;
    params.setParameter(23, 0.9f);
    EXPECT_EQ(params.changeCounter, counter + 1);
}

TEST(EnvelopeParams, SlopeIndexChoosesFlatSwellOrFade)
{
    EnvelopeParams params;
    // Decay velocity amount and curve are set before the slope, because a swell is expected to
    // take both over.
    params.setParameter(10, 0.0f); // decay velocity amount 1
    params.setParameter(11, 0.3f); // decay curve
    params.setParameter(26, 0.5f);
    // A reference into params, so it shows the result of each later setParameter call.
    const EnvelopeParams::Segment& slope = params.segments[EnvelopeParams::kSlope];
    EXPECT_EQ(slope.time, 0.0f);
    EXPECT_EQ(slope.timeVelocity, 0.0f);
    EXPECT_EQ(slope.curve, 0.0f);
    // The middle position means a flat slope: no time, and −1 in place of a target level.
    EXPECT_EQ(slope.level, -1.0f);

    // Above the middle the slope swells towards level 1; below it, as with 0.2 further down, it
    // fades towards 0.
    params.setParameter(26, 0.8f);
    EXPECT_NEAR(slope.time, 0.4f, 1e-6f);
    EXPECT_EQ(slope.timeVelocity, 1.0f);
    EXPECT_FLOAT_EQ(slope.curve, 0.3f);
    EXPECT_EQ(slope.level, 1.0f);

    params.setParameter(26, 0.2f);
    EXPECT_EQ(slope.level, 0.0f);
    params.setParameter(27, 0.9f);
    EXPECT_FLOAT_EQ(slope.curve, 0.9f);
}

TEST(EnvelopeParams, TimeOverrideIsAOneShotMinimum)
{
    EnvelopeParams params;
    params.setTimeOverride(0.5f);
    // The request is for time 0, so the whole second comes from the override, where 0.5 stands for
    // 44100 samples. This call uses it up, and the next gives 0 again.
    EXPECT_NEAR(params.getTimeInSamples(0.0f), EnvelopeTestHelpers::kRate, 1.0f);
    EXPECT_EQ(params.getTimeInSamples(0.0f), 0.0f);
}

TEST(EnvelopeState, DefaultEnvelopeAttacksAtOnceAndDecaysForOneSecond)
{
    EnvelopeParams params;
    EnvelopeState envelope;
    // The start reports level 0. With no attack time the first tick already reaches the peak and
    // enters the decay.
    EXPECT_NEAR(envelope.start(&params, kFullVelocity, 0.0f), 0.0f, 1e-5f);
    EXPECT_NEAR(envelope.tick(), 1.0f, 1e-5f);
    EXPECT_EQ(envelope.getStage(), EnvelopeParams::kDecay);

    float previous = 1.0f;
    int ticks = 1;
    // The limit of two seconds keeps a decay that does not finish from looping forever.
    while (!envelope.isOff() && ticks < 2 * static_cast<int>(EnvelopeTestHelpers::kRate)) {
        const float y = envelope.tick();
        ASSERT_LE(y, previous + 1e-6f) << ticks;
        previous = y;
        ++ticks;
    }
    EXPECT_EQ(envelope.getStage(), EnvelopeParams::kOff);
    EXPECT_NEAR(ticks, EnvelopeTestHelpers::kRate, EnvelopeTestHelpers::kRate * 0.01f);
}

TEST(EnvelopeState, ReleaseDuringTheDelayTurnsASilentStartOff)
{
    EnvelopeParams params;
    // Half of the longest delay is 2.5 seconds, so 100 ticks stay well inside it.
    params.setParameter(EnvelopeParams::kDelay, 0.5f);
    EnvelopeState envelope;
    envelope.start(&params, kFullVelocity, 0.0f);
    for (int i = 0; i < 100; ++i)
        EXPECT_EQ(envelope.tick(), 0.0f);
    // The level is still 0, so there is nothing to fade and the envelope goes straight to off.
    envelope.release(false);
    EXPECT_TRUE(envelope.isOff());
}

TEST(EnvelopeState, ForcedReleaseTakesTenMilliseconds)
{
    EnvelopeParams params;
    // Full sustain keeps the level at its peak, so the forced release has a full fall to make.
    params.setParameter(EnvelopeParams::kSustainLevel, 1.0f);
    EnvelopeState envelope;
    envelope.start(&params, kFullVelocity, 0.0f);
    for (int i = 0; i < 100; ++i)
        envelope.tick();
    envelope.release(true);
    EXPECT_EQ(envelope.getStage(), EnvelopeParams::kForcedRelease);
    EXPECT_EQ(envelope.getGate(), 0.0f);
    const int ticks = ticksUntilOff(envelope, static_cast<int>(EnvelopeTestHelpers::kRate));
    // Ten milliseconds are 441 ticks at this rate; a few ticks of slack allow for rounding at the
    // stage edges.
    EXPECT_NEAR(ticks, 0.01f * EnvelopeTestHelpers::kRate, 3.0f);
}

TEST(EnvelopeState, IgnoredReleaseStillYieldsToAForcedOne)
{
    EnvelopeParams params;
    params.setParameter(EnvelopeParams::kSustainLevel, 1.0f);
    EnvelopeState envelope;
    envelope.start(&params, kFullVelocity, 0.0f);
    envelope.tick();
    // From here an ordinary release leaves the stage alone, but a forced one must still get
    // through, or the envelope could not be cut short.
    envelope.setIgnoreRelease();
    envelope.release(false);
    EXPECT_EQ(envelope.getStage(), EnvelopeParams::kDecay);
    envelope.release(true);
    EXPECT_EQ(envelope.getStage(), EnvelopeParams::kForcedRelease);
}

TEST(EnvelopeState, LinearCurveWithoutSensitivityIgnoresVelocity)
{
    EnvelopeParams params;
    params.setParameter(EnvelopeParams::kVelocityCurve, 0.2f); // Linear
    params.setParameter(EnvelopeParams::kVelocitySensitivity, 0.0f);
    // Confirms that 0.2 really selects the linear curve, on which the rest of the test depends.
    ASSERT_EQ(params.velocityCurve, EnvelopeParams::kLinear);
    for (float velocity : { 0.0f, 0.1f, 0.5f, 0.9f, 1.0f }) {
        EnvelopeState envelope;
        envelope.start(&params, velocity, 0.0f);
        EXPECT_FLOAT_EQ(envelope.getVelocityFactor(), 1.0f) << velocity;
    }
}

TEST(EnvelopeState, VelocityCurvesAtFullSensitivity)
{
    struct Case {
        int curve;
        float velocity;
        float factor;
    };
    // The smallest factor full sensitivity allows, about 0.000016.
    const float s = std::exp(-11.0524f);
    // All but the decibel curve follow s + (1 − s) × f, where f is the curve's value at the
    // velocity. At 0.5 the linear f is 0.5, the squared 0.25, the cubed 0.125 and the inverse
    // 0.75. The decibel curve is s to the power 1 − velocity, about 0.004 here.
    const Case cases[] = {
        { EnvelopeParams::kInverse, 0.5f, 0.25f * s + 0.75f },
        { EnvelopeParams::kLinear, 0.5f, 0.5f * s + 0.5f },
        { EnvelopeParams::kNormal, 0.5f, 0.375f + 0.625f * s },
        { EnvelopeParams::kSquared, 0.5f, 0.75f * s + 0.25f },
        { EnvelopeParams::kCubed, 0.5f, 0.125f + 0.875f * s },
        { EnvelopeParams::kDecibels, 0.5f, std::exp(-0.5f * 11.0524f) },
    };
    for (const Case& c : cases) {
        EnvelopeParams params;
        params.setParameter(EnvelopeParams::kVelocitySensitivity, 1.0f);
        // Written directly, so the row can name the curve without converting it to a parameter
        // value.
        params.velocityCurve = c.curve;
        EnvelopeState envelope;
        envelope.start(&params, c.velocity, 0.0f);
        EXPECT_NEAR(envelope.getVelocityFactor(), c.factor, 1e-5f) << c.curve;
    }
}

TEST(EnvelopeState, RefreshRecomputesTheDecayWhileXContinues)
{
    EnvelopeParams params;
    params.setParameter(EnvelopeParams::kDecayTime, 0.5f);
    EnvelopeState envelope;
    envelope.start(&params, kFullVelocity, 0.0f);
    for (int i = 0; i < 1000; ++i)
        envelope.tick();
    const float before = envelope.output();

    params.setParameter(EnvelopeParams::kDecayTime, 0.9f); // much longer decay
    // The refresh brings the new decay time into the stage already running. The level must not
    // jump at that moment; just the speed of the fall changes.
    envelope.refresh();
    EXPECT_FLOAT_EQ(envelope.output(), before);
    // With the longer decay the next steps are much smaller than the old ones.
    EnvelopeState unchanged;
    // Default parameters stand for the old decay, which lasts one second.
    EnvelopeParams oldParams;
    unchanged.start(&oldParams, kFullVelocity, 0.0f);
    for (int i = 0; i < 1000; ++i)
        unchanged.tick();
    const float oldStep = unchanged.output() - unchanged.tick();
    const float newStep = before - envelope.tick();
    // The decay goes on falling after the refresh, but at less than half the old speed.
    EXPECT_GT(newStep, 0.0f);
    EXPECT_LT(newStep, oldStep * 0.5f);
}

TEST(EnvelopeState, RefreshLeavesTheSlopeStageAlone)
{
    EnvelopeParams params;
    params.setParameter(EnvelopeParams::kSustainLevel, 0.5f);
    params.setParameter(EnvelopeParams::kDecayTime, 0.1f);
    EnvelopeState envelope;
    envelope.start(&params, kFullVelocity, 0.0f);
    // Runs until the decay hands over to the slope, for one second at most.
    for (int i = 0; i < static_cast<int>(EnvelopeTestHelpers::kRate) && envelope.getStage() != EnvelopeParams::kSlope; ++i)
        envelope.tick();
    ASSERT_EQ(envelope.getStage(), EnvelopeParams::kSlope);
    const float level = envelope.output();
    EXPECT_NEAR(level, 0.25f, 1e-3f); // sustain level squared
    params.setParameter(EnvelopeParams::kSustainLevel, 0.9f);
    envelope.refresh();
    // The slope is flat by default and holds the level it was entered with. A refresh that applied
    // the new sustain would move it from 0.25 towards 0.81.
    EXPECT_EQ(envelope.tick(), level);
}

TEST(EnvelopeState, SwellingSlopeRisesTowardsFullLevel)
{
    EnvelopeParams params;
    params.setParameter(EnvelopeParams::kSustainLevel, 0.5f);
    params.setParameter(EnvelopeParams::kDecayTime, 0.1f);
    // A shape above 0.5 swells, so the level climbs from the sustain at 0.25 towards 1.
    params.setParameter(EnvelopeParams::kSlopeShape, 0.9f);
    EnvelopeState envelope;
    envelope.start(&params, kFullVelocity, 0.0f);
    float y = 0.0f;
    for (int i = 0; i < 4 * static_cast<int>(EnvelopeTestHelpers::kRate); ++i)
        y = envelope.tick();
    // Even after four seconds, with the full level reached, the envelope stays in the slope until
    // it is released.
    EXPECT_EQ(envelope.getStage(), EnvelopeParams::kSlope);
    EXPECT_NEAR(y, 1.0f, 1e-3f);
}

// A restart after a release attacks again from the present level, with the gate open; one after
// the end starts from 0; one before any start does nothing.
TEST(EnvelopeState, RestartAttacksAgainFromThePresentLevel)
{
    EnvelopeParams params;
    params.setParameter(EnvelopeParams::kSustainLevel, 1.0f);
    // An attack with a real duration, so that the tick after the restart shows a gradual rise and
    // not a jump to the peak.
    params.setParameter(EnvelopeParams::kAttackTime, 0.5f);
    EnvelopeState envelope;
    envelope.start(&params, kFullVelocity, 0.0f);
    while (envelope.getStage() == EnvelopeParams::kAttack)
        envelope.tick();
    envelope.release(false);
    // Long enough to leave the peak and short enough not to reach 0; the two assertions below
    // confirm it.
    for (int i = 0; i < 200; ++i)
        envelope.tick();
    const float level = envelope.output();
    ASSERT_GT(level, 0.0f);
    ASSERT_LT(level, 1.0f);
    envelope.restart();
    EXPECT_EQ(envelope.getStage(), EnvelopeParams::kAttack);
    EXPECT_EQ(envelope.getGate(), 1.0f);
    // The restart itself must not move the level, as a sudden step would be heard as a click.
    EXPECT_NEAR(envelope.output(), level, 1e-6f);
    const float next = envelope.tick();
    EXPECT_GT(next, level);
    // Bounds the first step of the new attack, which must go on smoothly from the present level.
    EXPECT_LT(next - level, 0.01f);

    envelope.release(true);
    ticksUntilOff(envelope, static_cast<int>(EnvelopeTestHelpers::kRate));
    ASSERT_TRUE(envelope.isOff());
    envelope.restart();
    EXPECT_EQ(envelope.getStage(), EnvelopeParams::kAttack);
    EXPECT_EQ(envelope.output(), 0.0f);

    EnvelopeState unstarted;
    // No parameters have been given to this state, so it has nothing to attack with and must stay
    // off.
    unstarted.restart();
    EXPECT_TRUE(unstarted.isOff());
}
