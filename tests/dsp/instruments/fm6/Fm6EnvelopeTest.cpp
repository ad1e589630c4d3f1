/*
 * Pins down the envelope tick by tick, mostly by arming it with trigger, release or fastRelease
 * and comparing the levels that follow. The rule behind the tick counts is that a ramp of n
 * samples takes n + 1 ticks: the first repeats the start level, the last lands on the target, and
 * the stage changes only on the tick after that. The tests cover the plain, one-shot and loop
 * modes, the idling at zero after a release, the mapping from shape to curve, and that none of
 * this allocates.
 */
#include "dsp/instruments/fm6/Fm6Envelope.h"

#include "tests/support/CountingAllocator.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <type_traits>
#include <vector>

using Ysk::Z5M::FM6::Fm6Envelope;

namespace {

// An envelope with every length and curve set, as its owner sets them before a trigger.
Fm6Envelope envelopeWith(std::int64_t delay, std::int64_t attack, std::int64_t decay, std::int64_t decay2,
                         std::int64_t release, std::uint32_t mode = Fm6Envelope::kDadsr)
{
    Fm6Envelope e;
    e.delaySamples = delay;
    e.attackSamples = attack;
    e.decaySamples = decay;
    e.decay2Samples = decay2;
    e.releaseSamples = release;
    // With these fixed levels the decay runs from 1 to 0.5 and the second decay from 0.5 to 0.25,
    // which the expected values below rely on.
    e.decayLevel = 0.5f;
    e.sustainLevel = 0.25f;
    e.mode = mode;
    return e;
}

// The levels of `count` ticks.
std::vector<float> ticks(Fm6Envelope& e, int count)
{
    std::vector<float> levels;
    // The level is read after its tick, so entry 0 is the result of the first tick. The envelope
    // passed in moves on, and successive calls continue where the last one stopped.
    for (int i = 0; i < count; ++i) {
        e.tick();
        levels.push_back(e.level);
    }
    return levels;
}

} // namespace

// Plain copies must be enough to save an envelope's full state, as the one-shot test does with its
// snapshot.
static_assert(std::is_trivially_copyable_v<Fm6Envelope>);

TEST(Fm6Envelope, AFourSampleAttackGivesQuartersAndTheDecayRepeatsTheTopOnce)
{
    Fm6Envelope e = envelopeWith(0, 4, 10, 10, 10);
    e.trigger();
    EXPECT_TRUE(e.gate);
    EXPECT_EQ(e.stage, Fm6Envelope::kAttack);
    EXPECT_EQ(ticks(e, 5), (std::vector<float> { 0.0f, 0.25f, 0.5f, 0.75f, 1.0f }));
    // The fifth tick has reached 1.0, yet the stage is still the attack. The sixth enters the
    // decay and gives its start value, which is why the top appears twice.
    EXPECT_EQ(e.stage, Fm6Envelope::kAttack);
    e.tick();
    EXPECT_EQ(e.stage, Fm6Envelope::kDecay);
    EXPECT_EQ(e.level, 1.0f);
}

TEST(Fm6Envelope, StagesOfNoSamplesJumpToTheirTargetAndHoldItForOneTick)
{
    Fm6Envelope instant = envelopeWith(0, 0, 10, 10, 10);
    instant.trigger();
    instant.tick();
    EXPECT_EQ(instant.level, 1.0f) << "no delay and no attack: full level on the first tick";

    // Attack of 4, a decay of 0 samples to 0.5, then a second decay of 8 from there.
    Fm6Envelope e = envelopeWith(0, 4, 0, 8, 10);
    e.trigger();
    ticks(e, 5);
    // The five ticks before this one used up the attack. This tick enters a decay of no samples,
    // whose first tick is also its last, so it lands on 0.5 straight away.
    e.tick();
    EXPECT_EQ(e.stage, Fm6Envelope::kDecay);
    EXPECT_EQ(e.level, 0.5f);
    e.tick();
    EXPECT_EQ(e.stage, Fm6Envelope::kDecay2);
    EXPECT_EQ(e.level, 0.5f) << "the second decay starts where the jump landed";
    e.tick();
    EXPECT_LT(e.level, 0.5f);
}

TEST(Fm6Envelope, ACurvedRampStartsOnItsStartValueLandsOnItsTargetAndFollowsTheCurve)
{
    constexpr std::int64_t kLength = 50;
    constexpr float kCurve = 0.9f;
    constexpr float kStart = 0.2f;
    constexpr float kTarget = 0.8f;
    Fm6Envelope e = envelopeWith(0, 4, 10, 10, 10);
    // Stage and level are set by hand because setRamp starts from the current level, and this test
    // wants a ramp on its own without a trigger.
    e.stage = Fm6Envelope::kDecay;
    e.level = kStart;
    e.setRamp(kLength, kTarget, kCurve);
    EXPECT_EQ(e.remaining, kLength);
    // The loop includes k = kLength, 51 ticks in all. At k = 25 half the length is left and 0.9^25
    // is about 0.072, so the distance is 0.036 of 0.6 and the level about 0.778.
    for (std::int64_t k = 0; k <= kLength; ++k) {
        const std::int64_t before = e.remaining;
        e.tick();
        // The distance left after k ticks is (n - k) / n of the whole, times c^k.
        const double left = static_cast<double>(kLength - k) / kLength * std::pow(kCurve, static_cast<double>(k));
        EXPECT_NEAR(e.level, kTarget - left * (kTarget - kStart), 1e-5) << k;
        if (k == 0) {
            EXPECT_FLOAT_EQ(e.level, kStart);
        }
        if (before == 0) {
            EXPECT_EQ(e.level, kTarget) << "the tick with nothing remaining lands on the target exactly";
        }
    }
    EXPECT_EQ(e.stage, Fm6Envelope::kDecay);
}

TEST(Fm6Envelope, ReleasingDuringTheDelayOrTheAttackRampsDownFromTheLevelThere)
{
    struct Case {
        const char* when;
        int ticksBefore;
        float from;
    };
    // A delay of 10 samples (11 ticks), then an attack of 100 that starts at 0 on its first tick.
    const Case cases[] = { { "during the delay", 5, 0.0f }, { "during the attack", 11 + 31, 0.3f } };
    for (const Case& c : cases) {
        Fm6Envelope e = envelopeWith(10, 100, 10, 10, 20);
        e.trigger();
        ticks(e, c.ticksBefore);
        EXPECT_NEAR(e.level, c.from, 1e-6) << c.when;
        e.release();
        EXPECT_FALSE(e.gate) << c.when;
        EXPECT_EQ(e.stage, Fm6Envelope::kRelease) << c.when;
        // A release of 20 samples takes 21 ticks and falls in a straight line from the level at
        // the release. From 0.3 it passes 0.15 at tick 10 and reaches 0 at tick 20.
        const std::vector<float> levels = ticks(e, 21);
        for (int k = 0; k <= 20; ++k)
            EXPECT_NEAR(levels[k], c.from * (20 - k) / 20.0f, 1e-6) << c.when << ", tick " << k;
        EXPECT_EQ(levels.back(), 0.0f) << c.when;
    }
}

TEST(Fm6Envelope, OneShotIgnoresAReleaseAndReleasesByItselfAfterTheSecondDecay)
{
    Fm6Envelope e = envelopeWith(2, 4, 4, 4, 4, Fm6Envelope::kOneShot);
    e.trigger();
    // Three ticks go to the delay of 2 and two to the attack, so the release below arrives in
    // mid-attack. It clears the gate but must leave stage, level and remaining as they were.
    ticks(e, 5);
    const Fm6Envelope before = e;
    e.release();
    EXPECT_FALSE(e.gate);
    EXPECT_EQ(e.stage, before.stage);
    EXPECT_EQ(e.level, before.level);
    EXPECT_EQ(e.remaining, before.remaining);

    std::vector<std::uint32_t> stages;
    // What is left takes 18 ticks: 3 of attack and 5 each for decay, second decay and release. The
    // other ticks idle in the release, and no sustain may appear in the list.
    for (int i = 0; i < 40; ++i) {
        e.tick();
        if (stages.empty() || stages.back() != e.stage)
            stages.push_back(e.stage);
    }
    EXPECT_EQ(stages, (std::vector<std::uint32_t> { Fm6Envelope::kAttack, Fm6Envelope::kDecay, Fm6Envelope::kDecay2,
                                                    Fm6Envelope::kRelease }));
    EXPECT_EQ(e.level, 0.0f);
}

TEST(Fm6Envelope, AFastReleaseEndsEvenAOneShotAndThenIdles)
{
    Fm6Envelope e = envelopeWith(0, 100, 10, 10, 1000, Fm6Envelope::kOneShot);
    // This curve and the 1000-sample release are there to be ignored: fastRelease uses its own
    // length and a straight line, which is a curve of 1.
    e.releaseCurve = 0.5f;
    e.trigger();
    ticks(e, 40);
    const float from = e.level;
    e.fastRelease(10);
    EXPECT_FALSE(e.gate);
    EXPECT_EQ(e.stage, Fm6Envelope::kRelease);
    EXPECT_EQ(e.curve, 1.0f);
    const std::vector<float> levels = ticks(e, 11);
    EXPECT_FLOAT_EQ(levels.front(), from);
    EXPECT_EQ(levels.back(), 0.0f) << "the 11th tick";
    for (float level : ticks(e, 500))
        ASSERT_EQ(level, 0.0f);
    EXPECT_EQ(e.stage, Fm6Envelope::kRelease);
}

TEST(Fm6Envelope, LoopModeStartsAgainFromZeroWhileTheKeyIsHeld)
{
    struct Case {
        std::int64_t delay;
        std::uint32_t restartStage;
    };
    const Case cases[] = { { 3, Fm6Envelope::kDelay }, { 1, Fm6Envelope::kDelay }, { 0, Fm6Envelope::kAttack } };
    for (const Case& c : cases) {
        Fm6Envelope e = envelopeWith(c.delay, 4, 4, 4, 4, Fm6Envelope::kLoop);
        e.trigger();
        // Delay, attack, decay, second decay and release run their ramps of n + 1 ticks.
        const int cycle = static_cast<int>(c.delay == 0 ? 0 : c.delay + 1) + 4 * 5;
        const std::vector<float> first = ticks(e, cycle);
        EXPECT_EQ(e.stage, Fm6Envelope::kRelease) << c.delay;
        EXPECT_EQ(e.level, 0.0f) << c.delay;
        e.tick();
        EXPECT_EQ(e.stage, c.restartStage) << c.delay;
        EXPECT_EQ(e.level, 0.0f) << c.delay;
        EXPECT_TRUE(e.gate);
        // The tick that checked the restart already produced the first level of the second loop,
        // so it is kept and only cycle - 1 more are taken.
        std::vector<float> second { e.level };
        const std::vector<float> rest = ticks(e, cycle - 1);
        second.insert(second.end(), rest.begin(), rest.end());
        EXPECT_EQ(second, first) << "every loop repeats the first, delay " << c.delay;
    }
}

TEST(Fm6Envelope, LoopModeAfterANoteOffReleasesAndIdlesAtZero)
{
    Fm6Envelope e = envelopeWith(0, 4, 4, 4, 8, Fm6Envelope::kLoop);
    e.trigger();
    ticks(e, 7);
    e.release();
    // The release of 8 samples needs 9 ticks. With the gate now clear, the end of the release must
    // not start another loop, and the level stays at zero.
    for (float level : ticks(e, 9))
        EXPECT_GE(level, 0.0f);
    EXPECT_EQ(e.level, 0.0f);
    for (float level : ticks(e, 300))
        ASSERT_EQ(level, 0.0f);
    EXPECT_EQ(e.stage, Fm6Envelope::kRelease);
}

TEST(Fm6Envelope, AfterAnyEndedReleaseItIdlesAtZeroReArmingEvery65Ticks)
{
    Fm6Envelope e = envelopeWith(0, 4, 4, 4, 4);
    e.trigger();
    ticks(e, 10);
    e.release();
    ticks(e, 5);
    ASSERT_EQ(e.remaining, -1) << "the release has just ended";
    std::vector<int> rearmedAt;
    for (int i = 0; i < 65 * 10; ++i) {
        e.tick();
        ASSERT_EQ(e.stage, Fm6Envelope::kRelease);
        ASSERT_EQ(e.level, 0.0f);
        // Remaining stands at kIdleSamples - 1 right after the first tick of a newly armed idle
        // ramp. The period of 65 is that ramp's 64 samples plus the one extra tick, so 650 ticks
        // hold ten of them.
        if (e.remaining == Fm6Envelope::kIdleSamples - 1)
            rearmedAt.push_back(i);
    }
    ASSERT_EQ(rearmedAt.size(), 10u);
    for (std::size_t k = 1; k < rearmedAt.size(); ++k)
        EXPECT_EQ(rearmedAt[k] - rearmedAt[k - 1], 65);
}

TEST(Fm6Envelope, ASustainChangeDuringTheSustainLeavesTheLevelAlone)
{
    Fm6Envelope e = envelopeWith(0, 4, 4, 4, 4);
    e.trigger();
    // Attack, decay and second decay take 5 ticks each, so the 16th tick is the first of the
    // sustain. The target was taken by then, and a later sustainLevel has no effect on it.
    ticks(e, 16);
    ASSERT_EQ(e.stage, Fm6Envelope::kSustain);
    EXPECT_EQ(e.level, 0.25f);
    EXPECT_EQ(e.target, 0.25f);
    e.sustainLevel = 0.9f;
    for (float level : ticks(e, 100))
        ASSERT_EQ(level, 0.25f);
}

TEST(Fm6Envelope, TriggerRestartsFromZeroAndRestartKeepsTheGate)
{
    for (bool useTrigger : { true, false }) {
        for (bool gateBefore : { true, false }) {
            Fm6Envelope e = envelopeWith(0, 4, 4, 4, 100);
            e.trigger();
            ticks(e, 8);
            e.release();
            ticks(e, 10);
            ASSERT_GT(e.level, 0.1f) << "the release still sounds";
            // The gate is forced to both values to tell the two calls apart: trigger sets it,
            // while restart leaves it as found. Both drop the sounding level to 0 and begin the
            // attack again.
            e.gate = gateBefore;
            if (useTrigger)
                e.trigger();
            else
                e.restart();
            const char* label = useTrigger ? "trigger" : "restart";
            EXPECT_EQ(e.gate, useTrigger || gateBefore) << label;
            EXPECT_EQ(e.stage, Fm6Envelope::kAttack) << label;
            EXPECT_EQ(ticks(e, 3), (std::vector<float> { 0.0f, 0.25f, 0.5f })) << label;
        }
    }
}

TEST(Fm6Envelope, ShapeSettingsBecomeCurvesByTheLengthOfTheirStage)
{
    struct Case {
        float shape;
        std::int64_t samples;
        float curve;
    };
    // The expected values follow 1 - shape * 25 / samples, with the shape held to 0..1 and the
    // length to at least 100. Shape 0.4 over 50 samples gives 1 - 10 / 100 = 0.9. A NaN shape
    // counts as 0 and gives a straight line.
    const Case cases[] = {
        { 1.0f, 100, 0.75f },           { 1.0f, 1000, 1.0f - 25.0f / 1000.0f }, { 1.0f, 1000, 0.975f },
        { 0.4f, 50, 0.9f },             { 0.4f, 101, 1.0f - 10.0f / 101.0f },   { 0.0f, 5000, 1.0f },
        { -0.5f, 10, 1.0f },            { 3.0f, 10, 0.75f },                    { 1.0f, 0, 0.75f },
        { std::numeric_limits<float>::quiet_NaN(), 10, 1.0f },
    };
    for (const Case& c : cases)
        EXPECT_FLOAT_EQ(Fm6Envelope::curveForShape(c.shape, c.samples), c.curve)
            << "shape " << c.shape << " over " << c.samples;
}

TEST(Fm6Envelope, ArmingAndTickingAllocateNothing)
{
    Fm6Envelope e = envelopeWith(10, 40, 30, 20, 50, Fm6Envelope::kLoop);
    // The scope opens after the envelope is built, so only arming and ticking are counted.
    Felu::Test::CountingAllocator::Scope scope;
    for (int note = 0; note < 100; ++note) {
        e.trigger();
        // The 90 ticks cover the delay, attack and decay, 83 in all, and enter the second decay.
        // The 60 after the release see either kind of release through to its idling.
        for (int i = 0; i < 90; ++i)
            e.tick();
        if (note % 2 == 0)
            e.release();
        else
            e.fastRelease(10);
        for (int i = 0; i < 60; ++i)
            e.tick();
    }
    EXPECT_EQ(scope.allocations(), 0u);
}
