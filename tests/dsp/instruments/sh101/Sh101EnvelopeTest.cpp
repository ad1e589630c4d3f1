/*
 * Checks an envelope generator by rendering it sample by sample and comparing levels, stage and
 * remaining count with values worked out by hand. A test configures it with setup(), starts it
 * with trigger(), then renders into the stage it wants before changing something. That order
 * matters, because release, re-attack, retiming and sustain changes act on the stage then running.
 * A later render carries on where the last one stopped, so index 0 of a new buffer is the next
 * sample of the same run.
 */
#include "dsp/instruments/sh101/Sh101Envelope.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

using Ysk::Z5M::SH101::Sh101Envelope;

namespace {

constexpr float kEnvelopeRate = 1000.0f; // one sample per millisecond keeps the times readable

// Moves env on by n samples; several tests call it just for that and drop the result. n must not
// be negative, since it is cast to an unsigned size.
std::vector<float> renderEnvelope(Sh101Envelope& env, int n)
{
    // The fill value lies far below the levels expected here, so a sample left unwritten would
    // stand out in a comparison.
    std::vector<float> out(static_cast<std::size_t>(n), -7.0f);
    env.render(out.data(), n);
    return out;
}

} // namespace

// At 50 and 100 samples the base factor comes back unchanged. At 1000 its distance from 1 is ten
// times smaller, 0.01 becoming 0.001, which keeps the product over the whole segment near e^-1.
TEST(Sh101Envelope, CurvesBendLongSegmentsByTheSameTotal)
{
    EXPECT_FLOAT_EQ(Sh101Envelope::curveFor(50, 0.99f), 0.99f);
    EXPECT_FLOAT_EQ(Sh101Envelope::curveFor(100, 0.975f), 0.975f);
    EXPECT_NEAR(Sh101Envelope::curveFor(1000, 0.99f), 0.999f, 1e-6);
    // Over a whole segment the step shrinks by about e^-1 (attack) and e^-2.5 (decay, release).
    const struct {
        float base;
        double shrink;
    } cases[] = {{0.99f, std::exp(-1.0)}, {0.975f, std::exp(-2.5)}};
    for (const auto& c : cases)
        for (std::int64_t t : {2000, 20000, 200000})
            EXPECT_NEAR(std::pow(static_cast<double>(Sh101Envelope::curveFor(t, c.base)), static_cast<double>(t)),
                        c.shrink, 0.01)
                << c.base << " " << t;
}

// A zero attack still takes one sample. The 0.1 s decay is 100 samples and opens at index 1, so it
// lands on the sustain level at 1 + 100 = 101.
TEST(Sh101Envelope, ZeroAttackStartsAtFullLevelThenDecays)
{
    Sh101Envelope env;
    env.setup(0.0f, 0.1f, 0.5f, 0.1f, kEnvelopeRate);
    env.trigger(false);
    const std::vector<float> out = renderEnvelope(env, 200);
    EXPECT_FLOAT_EQ(out[0], 1.0f);
    EXPECT_EQ(env.getStage(), Sh101Envelope::kSustain);
    EXPECT_FLOAT_EQ(out[1], 1.0f); // the decay segment opens at the attack's end value
    EXPECT_LT(out[2], 1.0f);
    for (std::size_t i = 2; i <= 101; ++i)
        EXPECT_LE(out[i], out[i - 1]) << i;
    EXPECT_NEAR(out[101], 0.5f, 1e-6);
    EXPECT_NEAR(out[199], 0.5f, 1e-6);
}

TEST(Sh101Envelope, AttackRisesFromZeroToOneInItsTime)
{
    Sh101Envelope env;
    env.setup(0.5f, 0.1f, 0.8f, 0.1f, kEnvelopeRate);
    env.trigger(false);
    const std::vector<float> out = renderEnvelope(env, 600);
    EXPECT_FLOAT_EQ(out[0], 0.0f);
    EXPECT_FLOAT_EQ(out[500], 1.0f);
    EXPECT_LT(out[499], 1.0f);
    // The shrinking step makes it rise faster than linear early on.
    EXPECT_GT(out[250], 0.5f);
}

TEST(Sh101Envelope, ReattackClimbsFromTheCurrentValue)
{
    Sh101Envelope env;
    env.setup(1.0f, 0.05f, 0.6f, 0.2f, kEnvelopeRate); // 1000-sample attack
    env.trigger(false);
    // The 1000 attack and 50 decay samples fit in 1200, which leaves the envelope resting at 0.6.
    renderEnvelope(env, 1200);
    ASSERT_EQ(env.getStage(), Sh101Envelope::kSustain);
    ASSERT_NEAR(env.getValue(), 0.6f, 1e-6);
    env.reattack();
    EXPECT_EQ(env.getStage(), Sh101Envelope::kAttack);
    // 1000 × (1 − 0.6) in single precision is just under 400: the climb's 400th sample is 1.
    EXPECT_EQ(env.getRemaining(), 399);
    // The remaining count is the index in the next render at which the target arrives, here 399.
    const std::vector<float> out = renderEnvelope(env, 420);
    EXPECT_NEAR(out[0], 0.6f, 1e-6);
    EXPECT_LT(out[398], 1.0f);
    EXPECT_FLOAT_EQ(out[399], 1.0f);
    // In the attack already, a re-attack changes nothing.
    env.trigger(false);
    renderEnvelope(env, 10);
    const std::int64_t left = env.getRemaining();
    env.reattack();
    EXPECT_EQ(env.getRemaining(), left);
}

// A new sustain level moves the running decay's target but not its arrival time: the remaining
// count stays, and the sample at that index is 0.2 instead of 0.5.
TEST(Sh101Envelope, SustainChangeDuringDecayReaimsWithoutRestart)
{
    Sh101Envelope env;
    env.setup(0.0f, 0.4f, 0.5f, 0.1f, kEnvelopeRate);
    env.trigger(false);
    std::vector<float> out = renderEnvelope(env, 101);
    ASSERT_EQ(env.getStage(), Sh101Envelope::kDecay);
    const float before = out[100];
    const std::int64_t left = env.getRemaining();
    env.setSustainLevel(0.2f);
    EXPECT_EQ(env.getStage(), Sh101Envelope::kDecay);
    EXPECT_EQ(env.getRemaining(), left);
    out = renderEnvelope(env, 400);
    EXPECT_NEAR(out[0], before, 0.01f); // goes on from where it stood
    EXPECT_NEAR(out[static_cast<std::size_t>(left)], 0.2f, 1e-6);
    // In the sustain, a change glides over 64 samples.
    env.setSustainLevel(0.7f);
    EXPECT_EQ(env.getRemaining(), Sh101Envelope::kSettleSamples);
    out = renderEnvelope(env, 100);
    EXPECT_NEAR(out[64], 0.7f, 1e-6);
    EXPECT_LT(out[30], 0.7f);
}

TEST(Sh101Envelope, ReleaseRunsOutAndFinishes)
{
    struct Case {
        const char* name;
        bool fast;
        float releaseSeconds;
        int fastSamples;
        // First index that must be exactly 0: the release length plus one, so 300 samples give
        // 301.
        std::size_t finishedBy;
    };
    // The fast release brings its own 50 samples. The 5 s release time would need 5000 and could
    // not finish within the 500 rendered.
    const Case cases[] = {
        {"release", false, 0.3f, 0, 301}, {"zero release", false, 0.0f, 0, 1}, {"fast release", true, 5.0f, 50, 51}};
    for (const Case& c : cases) {
        Sh101Envelope env;
        env.setup(0.0f, 0.01f, 0.8f, c.releaseSeconds, kEnvelopeRate);
        env.trigger(false);
        renderEnvelope(env, 50);
        if (c.fast)
            env.fastRelease(c.fastSamples);
        else
            env.release(false);
        EXPECT_FALSE(env.isGateOpen()) << c.name;
        const std::vector<float> out = renderEnvelope(env, 500);
        EXPECT_TRUE(env.isFinished()) << c.name;
        EXPECT_NEAR(out[0], c.releaseSeconds == 0.0f ? 0.0f : 0.8f, 1e-6) << c.name;
        for (std::size_t i = c.finishedBy; i < out.size(); ++i)
            ASSERT_EQ(out[i], 0.0f) << c.name << " " << i;
    }
}

// Passing true lets the level fall over its 100 samples but leaves the gate open, so the envelope
// rests at 0 without counting as finished.
TEST(Sh101Envelope, ReleaseKeepingTheGateSettlesWithoutFinishing)
{
    Sh101Envelope env;
    env.setup(0.0f, 0.01f, 0.8f, 0.1f, kEnvelopeRate);
    env.trigger(false);
    renderEnvelope(env, 50);
    env.release(true);
    EXPECT_TRUE(env.isGateOpen());
    const std::vector<float> out = renderEnvelope(env, 400);
    EXPECT_FALSE(env.isFinished());
    EXPECT_NEAR(out[399], 0.0f, 1e-6);
}

// Shortening a stage takes the same number of samples off what is left: going from 400 to 200 with
// 300 left leaves 100, and the level still meets 1 at that index.
TEST(Sh101Envelope, RetimingTheRunningStageKeepsItsProgress)
{
    Sh101Envelope env;
    env.setup(0.4f, 0.1f, 0.5f, 0.1f, kEnvelopeRate);
    env.trigger(false);
    renderEnvelope(env, 100); // 300 of 400 attack samples left
    const float at = env.getValue();
    env.setStageTime(Sh101Envelope::kAttack, 200); // shortened by 200
    EXPECT_EQ(env.getRemaining(), 100);
    const std::vector<float> out = renderEnvelope(env, 110);
    EXPECT_NEAR(out[0], at, 0.02f);
    EXPECT_FLOAT_EQ(out[100], 1.0f);
    env.setStageTime(Sh101Envelope::kDecay, 10);
    EXPECT_EQ(env.getRemaining(), 1); // never below one sample
}

// The attack restarts from 0 while the old level is added as a fading offset, so the first sample
// is 0 + 0.6 × 0.98 = 0.588.
TEST(Sh101Envelope, RetriggerKeepingTheLevelFadesTheOldValueOut)
{
    constexpr float kRate = 44100.0f; // the offset loses 2 % per sample here
    Sh101Envelope env;
    env.setup(0.002f, 0.001f, 0.6f, 0.1f, kRate);
    env.trigger(false);
    renderEnvelope(env, 400);
    env.trigger(true);
    EXPECT_NEAR(env.getRetriggerOffset(), 0.6f, 1e-6);
    const std::vector<float> out = renderEnvelope(env, 6000); // long enough to turn denormal
    EXPECT_NEAR(out[0], 0.6f * 0.98f, 1e-5); // no drop to 0
    // Multiplying by 0.98 alone can stall on a tiny denormal under round-to-nearest, so an exact 0
    // shows that the tail is cut off.
    EXPECT_EQ(env.getRetriggerOffset(), 0.0f);
}
