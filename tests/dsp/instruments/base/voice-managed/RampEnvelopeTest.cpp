/*
 * Runs the MiniClone and J106 ramp envelopes through their stages, mostly at a rate of 1000 so
 * that expected levels can be counted off in samples. Setting the parameters arms the attack,
 * generate moves the level and changes stage as ramps run out, and a release leads to the finished
 * flag. The typed tests hold for both envelopes; the plain tests after them pin where the two
 * differ, such as the release threshold, the re-timing base and how a trigger starts.
 */
#include "dsp/instruments/j106/J106.h"
#include "dsp/instruments/miniclone/MiniClone.h"

#include "tests/support/CountingAllocator.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <vector>

using Ysk::Z5M::J106;
using Ysk::Z5M::MiniClone;
using Ysk::Z5M::RampEnvelopeSettings;

namespace {

constexpr double kRate = 1000.0; // one sample per millisecond

// Attack 1 s, sustain 0.5, decay 0.2 s, release 0.3 s, all straight.
constexpr RampEnvelopeSettings kStraight { 1.0f, 0.5f, 0.2f, 0.3f, 1.0f, 1.0f, 1.0f };

// Both envelopes started the way their instruments start them.
void start(MiniClone::Envelope& e, const RampEnvelopeSettings& settings, double rate = kRate)
{
    e.setParameters(settings, rate);
}
void start(J106::Envelope& e, const RampEnvelopeSettings& settings, double rate = kRate)
{
    // False asks for a full attack from zero; with true the J106 resumes from the level it is at.
    e.setParameters(settings, rate, false);
}

template <typename Envelope>
std::vector<float> generate(Envelope& e, std::size_t count)
{
    // The fill lies outside the 0 to 1 range of the levels, so an unwritten sample cannot pass for
    // one.
    std::vector<float> out(count, -9.0f);
    e.generate(out.data(), count);
    return out;
}

template <typename Envelope>
Envelope startedWith(const RampEnvelopeSettings& settings)
{
    Envelope e;
    start(e, settings);
    return e;
}

template <typename Envelope>
class RampEnvelopeTest : public testing::Test {};

using Envelopes = testing::Types<MiniClone::Envelope, J106::Envelope>;
TYPED_TEST_SUITE(RampEnvelopeTest, Envelopes);

bool sameBits(const void* a, const void* b, std::size_t size) { return std::memcmp(a, b, size) == 0; }

} // namespace

TYPED_TEST(RampEnvelopeTest, ARampOfNSamplesWritesNPlusOneFromItsStartToItsTarget)
{
    TypeParam e = startedWith<TypeParam>(kStraight);
    EXPECT_EQ(e.stage, TypeParam::kAttack);
    EXPECT_EQ(e.remaining, 1000);
    EXPECT_FALSE(e.finished);
    // 1001 samples use up the ramp of 1000 steps: sample 0 is the start, sample 500 is 0.5 and
    // sample 1000 is the target.
    const std::vector<float> attack = generate(e, 1001);
    EXPECT_EQ(attack.front(), 0.0f);
    EXPECT_NEAR(attack[500], 0.5f, 1e-6);
    EXPECT_EQ(attack.back(), 1.0f);
    EXPECT_EQ(e.level, 1.0f);
    EXPECT_EQ(e.stage, TypeParam::kDecay) << "the next stage is armed as soon as a ramp has run out";

    const std::vector<float> decay = generate(e, 201);
    EXPECT_EQ(decay.front(), 1.0f);
    EXPECT_EQ(decay.back(), 0.5f);
    EXPECT_EQ(e.stage, TypeParam::kSustain);
    for (float level : generate(e, 5000))
        ASSERT_EQ(level, 0.5f);
}

TYPED_TEST(RampEnvelopeTest, StagesOfNoSamplesWriteOneSampleOfTheirTarget)
{
    RampEnvelopeSettings noAttack = kStraight;
    noAttack.attackSeconds = 0.0f;
    TypeParam e = startedWith<TypeParam>(noAttack);
    // Sample 0 is the whole attack, sample 1 the start of the decay and sample 2 its first step: 1
    // - 0.5 / 200 = 0.9975.
    std::vector<float> out = generate(e, 3);
    EXPECT_EQ(out[0], 1.0f) << "one sample of 1.0";
    EXPECT_EQ(e.stage, TypeParam::kDecay);
    EXPECT_EQ(out[1], 1.0f) << "the decay starts from there";
    EXPECT_NEAR(out[2], 1.0f - 0.5f / 200.0f, 1e-6);

    RampEnvelopeSettings noDecay = kStraight;
    noDecay.attackSeconds = 0.004f;
    noDecay.decaySeconds = 0.0f;
    TypeParam f = startedWith<TypeParam>(noDecay);
    // The four-sample attack writes five values, the empty decay a single 0.5, and the sustain
    // holds that level for the last two.
    EXPECT_EQ(generate(f, 8), (std::vector<float> { 0.0f, 0.25f, 0.5f, 0.75f, 1.0f, 0.5f, 0.5f, 0.5f }));
    EXPECT_EQ(f.stage, TypeParam::kSustain);
}

TYPED_TEST(RampEnvelopeTest, ReTimingAStageKeepsTheSamplesAlreadyDone)
{
    struct Case {
        std::int64_t newLength;
        std::int64_t remaining;
    };
    // After 300 samples a new length of 2000 leaves 2000 - 300 = 1700. A length of 200 is already
    // passed, and the remainder stops at 1 so that the ramp still reaches its target.
    const Case cases[] = { { 2000, 1700 }, { 200, 1 }, { 1000, 700 } };
    for (const Case& c : cases) {
        TypeParam e = startedWith<TypeParam>(kStraight);
        const std::vector<float> done = generate(e, 300);
        e.setStageTime(TypeParam::kAttack, c.newLength);
        EXPECT_EQ(e.remaining, c.remaining) << c.newLength;
        EXPECT_EQ(e.stageLength[TypeParam::kAttack], c.newLength);
        // One more than remaining, because the first sample repeats the level already reached.
        const std::vector<float> rest = generate(e, static_cast<std::size_t>(c.remaining) + 1);
        EXPECT_NEAR(rest.front(), done.back(), 1e-6) << "no jump, " << c.newLength;
        EXPECT_EQ(rest.back(), 1.0f) << c.newLength;
        EXPECT_EQ(e.stage, TypeParam::kDecay) << c.newLength;
    }

    TypeParam e = startedWith<TypeParam>(kStraight);
    generate(e, 300);
    const TypeParam before = e;
    e.setStageTime(TypeParam::kRelease, 5);
    EXPECT_EQ(e.stageLength[TypeParam::kRelease], 5);
    EXPECT_EQ(e.remaining, before.remaining) << "another stage's length changes nothing that runs";
    EXPECT_EQ(e.step, before.step);
}

TYPED_TEST(RampEnvelopeTest, ASustainChangeGlidesDuringTheSustainAndWaitsForTheDecayDuringTheAttack)
{
    TypeParam held = startedWith<TypeParam>(kStraight);
    // Attack and decay take 1001 + 201 = 1202 samples, so 1300 end 98 samples into the sustain.
    generate(held, 1300);
    ASSERT_EQ(held.stage, TypeParam::kSustain);
    held.setSustain(0.9f);
    const std::vector<float> glide = generate(held, 65);
    // The change is spread over 64 samples instead of jumping: halfway, at k = 32, the level is
    // 0.5 + 0.4 x 0.5 = 0.7.
    for (int k = 0; k <= 64; ++k)
        EXPECT_NEAR(glide[static_cast<std::size_t>(k)], 0.5f + 0.4f * k / 64.0f, 1e-6) << k;
    EXPECT_EQ(glide.back(), 0.9f);
    for (float level : generate(held, 100))
        ASSERT_EQ(level, 0.9f);

    TypeParam rising = startedWith<TypeParam>(kStraight);
    generate(rising, 100);
    const TypeParam before = rising;
    rising.setSustain(0.2f);
    EXPECT_EQ(rising.sustainLevel, 0.2f);
    EXPECT_EQ(rising.remaining, before.remaining);
    EXPECT_EQ(rising.step, before.step);
    EXPECT_EQ(rising.target, 1.0f);
    // The 100 samples already written leave 901 of the attack's 1001, then come the 201 of the
    // decay.
    const std::vector<float> rest = generate(rising, 901 + 201);
    EXPECT_EQ(rest[900], 1.0f);
    EXPECT_EQ(rest.back(), 0.2f) << "the decay aims at the new level";

    TypeParam falling = startedWith<TypeParam>(kStraight);
    generate(falling, 1001 + 100);
    ASSERT_EQ(falling.stage, TypeParam::kDecay);
    const float from = falling.level;
    falling.setSustain(0.1f);
    // remaining is read after setSustain, so the count fits the ramp as it was re-aimed.
    const std::vector<float> redirected = generate(falling, static_cast<std::size_t>(falling.remaining) + 1);
    EXPECT_NEAR(redirected.front(), from, 1e-6) << "a running decay re-aims without a jump";
    EXPECT_EQ(redirected.back(), 0.1f);
}

TYPED_TEST(RampEnvelopeTest, AReleaseRampsDownFromWhereverTheLevelIsAndThenFinishes)
{
    TypeParam e = startedWith<TypeParam>(kStraight);
    generate(e, 400);
    const float reached = e.level;
    EXPECT_NEAR(reached, 0.399f, 1e-6);
    e.release();
    EXPECT_EQ(e.stage, TypeParam::kRelease);
    EXPECT_EQ(e.remaining, 300);
    // The release of 300 samples, its 64-sample tail, then silence.
    const std::vector<float> out = generate(e, 301 + 65 + 50);
    EXPECT_FLOAT_EQ(out.front(), reached);
    EXPECT_NEAR(out[150], reached / 2.0f, 1e-6);
    EXPECT_EQ(out[300], 0.0f);
    EXPECT_TRUE(e.finished);
    for (std::size_t i = 301; i < out.size(); ++i)
        ASSERT_EQ(out[i], 0.0f) << i;
}

TYPED_TEST(RampEnvelopeTest, AFastReleaseWritesNPlusOneSamplesDownToZeroOnItsOwnCurve)
{
    for (std::int64_t n : { 0, 1, 50 }) {
        TypeParam e = startedWith<TypeParam>(kStraight);
        generate(e, 1500);
        const float from = e.level;
        e.releaseFast(n);
        EXPECT_EQ(e.stage, TypeParam::kRelease);
        EXPECT_EQ(e.curve, 0.995f);
        const std::vector<float> out = generate(e, static_cast<std::size_t>(n) + 1);
        // With n = 0 the only sample is already the target, so the start check is skipped and the
        // falling check has nothing to compare.
        if (n > 0) {
            EXPECT_FLOAT_EQ(out.front(), from) << n;
        }
        EXPECT_EQ(out.back(), 0.0f) << n;
        for (std::size_t i = 1; i < out.size(); ++i)
            EXPECT_LT(out[i], out[i - 1]) << n << ", sample " << i;
    }
}

TYPED_TEST(RampEnvelopeTest, BlockBoundariesChangeNothing)
{
    constexpr RampEnvelopeSettings kCurved { 0.1f, 0.4f, 0.2f, 0.15f, 0.95f, 0.95f, 0.9f };
    // 600 samples cover the attack (101), the decay (201) and part of the sustain, and 400 leave
    // the 151 of the release room to finish.
    constexpr std::size_t kBeforeRelease = 600;
    constexpr std::size_t kAfterRelease = 400;
    auto render = [&](std::size_t block) {
        TypeParam e = startedWith<TypeParam>(kCurved);
        std::vector<float> out(kBeforeRelease + kAfterRelease, -9.0f);
        // The minimum cuts the last block short, so release falls after exactly 600 samples for
        // every block size: blocks of 7 end with one of 5.
        for (std::size_t at = 0; at < kBeforeRelease; at += block)
            e.generate(out.data() + at, std::min(block, kBeforeRelease - at));
        e.release();
        for (std::size_t at = kBeforeRelease; at < out.size(); at += block)
            e.generate(out.data() + at, std::min(block, out.size() - at));
        EXPECT_TRUE(e.finished) << block;
        return out;
    };
    const std::vector<float> whole = render(kBeforeRelease + kAfterRelease);
    for (std::size_t block : { 1, 7, 64 })
        EXPECT_EQ(render(block), whole) << "blocks of " << block;
}

TYPED_TEST(RampEnvelopeTest, SettingsTurnIntoTruncatedLengthsAndCurvesAndStartTheAttack)
{
    // At 44100 the attack's 22 samples keep the base curve 0.95, while the decay's 4410 bring 0.9
    // up to 1 - (100 / 4410) x 0.1, about 0.9977.
    const RampEnvelopeSettings settings { 0.0005f, 0.3f, 0.1f, 1.0f, 0.95f, 0.9f, 0.95f };
    TypeParam e;
    start(e, settings, 44100.0);
    EXPECT_EQ(e.stageLength[TypeParam::kAttack], 22) << "22.05 samples, truncated";
    EXPECT_EQ(e.stageLength[TypeParam::kDecay], 4410);
    EXPECT_EQ(e.stageLength[TypeParam::kRelease], 44100);
    EXPECT_EQ(e.sustainLevel, 0.3f);
    EXPECT_EQ(e.attackCurve, 0.95f);
    EXPECT_FLOAT_EQ(e.decayCurve, 1.0f - (100.0f / 4410.0f) * 0.1f);
    EXPECT_EQ(e.releaseCurve, 0.99988663f);
    EXPECT_EQ(e.stage, TypeParam::kAttack);
    EXPECT_EQ(e.level, 0.0f);
    EXPECT_EQ(e.curve, e.attackCurve);

    // Times that count no samples or make no sense give stages of no samples.
    const float nan = std::numeric_limits<float>::quiet_NaN();
    // Negative and NaN times come out as 0 samples; an infinite one is held at kMaxStageSamples.
    const RampEnvelopeSettings odd { -1.0f, 0.3f, nan, std::numeric_limits<float>::infinity(), 0.95f, 0.95f, 0.95f };
    start(e, odd);
    EXPECT_EQ(e.stageLength[TypeParam::kAttack], 0);
    EXPECT_EQ(e.stageLength[TypeParam::kDecay], 0);
    EXPECT_EQ(e.stageLength[TypeParam::kRelease], TypeParam::kMaxStageSamples);
    for (float level : generate(e, 100))
        ASSERT_TRUE(std::isfinite(level));
}

TYPED_TEST(RampEnvelopeTest, ARestartAfterAFinishedReleaseSoundsAgain)
{
    TypeParam e = startedWith<TypeParam>(kStraight);
    e.releaseFast(0);
    generate(e, 100);
    ASSERT_TRUE(e.finished);
    // The restart goes back to the attack from zero: 500 steps of 0.001 bring the level to 0.5.
    e.restart();
    EXPECT_FALSE(e.finished);
    const std::vector<float> out = generate(e, 501);
    EXPECT_EQ(out[500], 0.5f);
}

TYPED_TEST(RampEnvelopeTest, StartingGeneratingAndReleasingAllocateNothing)
{
    TypeParam e;
    // The samples go to a stack buffer because the generate helper above would allocate a vector
    // itself.
    float block[512];
    Felu::Test::CountingAllocator::Scope scope;
    for (int note = 0; note < 50; ++note) {
        start(e, kStraight);
        // 512 samples end inside the 1000-sample attack, so the new attack length of 100 is
        // already passed. The next 512 outlast the 300-sample release, so releaseFast meets a
        // finished envelope.
        e.generate(block, 512);
        e.setSustain(0.3f);
        e.setStageTime(TypeParam::kAttack, 100);
        e.release();
        e.generate(block, 512);
        e.releaseFast(10);
        e.generate(block, 512);
    }
    EXPECT_EQ(scope.allocations(), 0u);
}

TEST(RampEnvelope, TheReleaseEndsBelowEachInstrumentsThreshold)
{
    MiniClone::Envelope mini = startedWith<MiniClone::Envelope>(kStraight);
    J106::Envelope j106 = startedWith<J106::Envelope>(kStraight);
    mini.release();
    // The level is set by hand to a value between the two thresholds, 1e-5 and 1e-4, and nextStage
    // is called directly, as if the release ramp had just run out there.
    mini.level = 5e-5f;
    mini.nextStage();
    EXPECT_TRUE(mini.finished) << "under 1e-4 the MiniClone release has died away";
    j106.release();
    j106.level = 5e-5f;
    j106.nextStage();
    EXPECT_FALSE(j106.finished) << "above 1e-5 the J106 release runs on";
    EXPECT_EQ(j106.remaining, 64);
    EXPECT_EQ(j106.target, 0.0f);
    EXPECT_EQ(j106.step, -5e-5f / 64.0f);
    EXPECT_EQ(j106.curve, 1.0f);
    std::vector<float> tail = generate(j106, 70);
    EXPECT_TRUE(j106.finished) << "and finishes at the next stage change";
    EXPECT_EQ(tail[64], 0.0f);
    EXPECT_EQ(tail[69], 0.0f);
}

TEST(RampEnvelope, TheInstrumentsReTimeWithTheirOwnBase)
{
    MiniClone::Envelope mini = startedWith<MiniClone::Envelope>(kStraight);
    J106::Envelope j106 = startedWith<J106::Envelope>(kStraight);
    generate(mini, 300);
    generate(j106, 300);
    // 300 of 2000 samples are done, so the curve is worked out for the 1700 left, from a base of
    // 0.95 for MiniClone and 0.99 for J106. The attack curve of 1.0 in the settings plays no part.
    mini.setStageTime(MiniClone::Envelope::kAttack, 2000);
    j106.setStageTime(J106::Envelope::kAttack, 2000);
    EXPECT_FLOAT_EQ(mini.curve, 1.0f - (100.0f / 1700.0f) * 0.05f);
    EXPECT_FLOAT_EQ(j106.curve, 1.0f - (100.0f / 1700.0f) * 0.01f);
    EXPECT_FLOAT_EQ(mini.step, (1.0f - mini.level) / 1700.0f);
}

TEST(RampEnvelope, MiniCloneTriggersAlwaysStartFromZero)
{
    MiniClone::Envelope e = startedWith<MiniClone::Envelope>(kStraight);
    generate(e, 1100);
    e.trigger();
    EXPECT_EQ(e.stage, MiniClone::Envelope::kAttack);
    EXPECT_EQ(generate(e, 1).front(), 0.0f);
}

TEST(RampEnvelope, J106LegatoTriggersResumeTheAttackFromTheCurrentLevel)
{
    J106::Envelope attacking = startedWith<J106::Envelope>(kStraight);
    generate(attacking, 100);
    const J106::Envelope before = attacking;
    attacking.trigger(true);
    // Comparing the bytes takes in the whole envelope, so no field may change.
    EXPECT_TRUE(sameBits(&attacking, &before, sizeof before)) << "in the attack already: nothing changes";
    attacking.retrigger();
    EXPECT_TRUE(sameBits(&attacking, &before, sizeof before));

    for (bool viaRetrigger : { false, true }) {
        J106::Envelope e = startedWith<J106::Envelope>(kStraight);
        generate(e, 1300);
        ASSERT_EQ(e.stage, J106::Envelope::kSustain);
        // A resumed attack gets the part of its length that matches the distance left to 1.0; 0.6f
        // lies just above 0.6, so the product falls just short of 400.
        e.level = 0.6f;
        if (viaRetrigger)
            e.retrigger();
        else
            e.trigger(true);
        EXPECT_EQ(e.stage, J106::Envelope::kAttack);
        EXPECT_EQ(e.target, 1.0f);
        EXPECT_EQ(e.remaining, 399) << "1000 x 0.39999998, truncated";
        EXPECT_EQ(e.curve, e.attackCurve);
        const std::vector<float> out = generate(e, 400);
        EXPECT_FLOAT_EQ(out.front(), 0.6f);
        EXPECT_EQ(out[399], 1.0f) << "the 400th sample";
    }

    J106::Envelope full = startedWith<J106::Envelope>(kStraight);
    generate(full, 1300);
    // At the top no distance is left, so the attack is 0 samples long and writes its target once.
    full.level = 1.0f;
    full.trigger(true);
    EXPECT_EQ(full.remaining, 0);
    EXPECT_EQ(generate(full, 1).front(), 1.0f) << "nothing left of the attack: a jump to the top";

    J106::Envelope hard = startedWith<J106::Envelope>(kStraight);
    generate(hard, 1300);
    hard.trigger(false);
    EXPECT_EQ(hard.remaining, 1000);
    EXPECT_EQ(generate(hard, 1).front(), 0.0f);

    J106::Envelope resumed = startedWith<J106::Envelope>(kStraight);
    generate(resumed, 1300);
    // The held level is 0.5, so half of the 1000 attack samples remain.
    resumed.setParameters(kStraight, kRate, true);
    EXPECT_EQ(resumed.remaining, 500) << "new settings with legato resume from the sustain level";
}
