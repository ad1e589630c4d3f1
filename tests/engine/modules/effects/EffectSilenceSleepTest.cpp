// Effects whose tails end: after a burst and silence, the tail under the silence floor is
// flushed to exact zero, the effect skips its spans, and a burst or a note wakes it to render
// as an instance that heard only silence does, from its first sample.

#include "engine/model/voices/EffectSilenceSleep.h"
#include "engine/model/kinds/VorEffect.h"
#include "engine/modules/effects/routing/BandGroupsEffect.h"
#include "engine/modules/effects/routing/ParallelEffectChain.h"
#include "engine/modules/effects/builtin/time/VorDelay.h"

#include "tests/support/EffectRig.h"
#include "tests/support/SignalLevels.h"
#include "tests/support/SingletonFixture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

using namespace Felu::Test;

namespace {

constexpr int kRate = static_cast<int>(EffectRig::kSampleRate);
// A 50 ms burst of a 440 Hz sine at -6 dBFS.
constexpr int kBurstFrames = kRate / 20;
constexpr float kBurstLevel = 0.5f;
constexpr float kBurstHertz = 440.0f;
constexpr float kTwoPi = 6.28318530718f;
// Long enough for every tail below to fall under the floor and the hold to pass.
constexpr int kSilenceSeconds = 60;
// A woken effect renders as a fresh one does, to -90 dBFS.
constexpr float kFreshTolerance = 3.1622777e-5f;

std::vector<float> burst(int frames)
{
    std::vector<float> signal(static_cast<std::size_t>(frames), 0.0f);
    for (int i = 0; i < std::min(frames, kBurstFrames); ++i)
        signal[static_cast<std::size_t>(i)] = kBurstLevel * std::sin(kTwoPi * kBurstHertz * static_cast<float>(i) / static_cast<float>(kRate));
    return signal;
}

// The kinds of the factory presets' delays and reverbs, engine and library (the filter-tap
// delay's held random sweep goes on drawing, so it wakes elsewhere than a fresh one starts),
// the engine's effects with parts that run free of the input (the rotary's rotors, the
// granular shifter's heads, the sample and hold's capture clock) and its oversampled shapers
// and quantizer.
const char* const kSleepingKinds[] = {
    "@Delay", "@NMDVB", "@RotarySpeaker", "@GranularShifter", "@SampleAndHoldFX", "@VLDRV", "@DiodeClipper",
    "@Bitcrush", "@VLLMT", "@Slowdown", "@Gain", "@Crossover", "@Crossover2", "@Crossover4", "@MSPR", "@Z5StereoReverb", "@Z5StereoReverbSimplified", "@Z5SpringReverb", "@Z5DJDelay",
    "@Z5AnimatedReverb", "@Z5ModReverb", "@Z5DattorroReverb", "@Z5DattorroReverbSimplified", "@Z5Delay",
    "@Z5DynamicDelay", "@Z5MultiTapDelay", "@Z5PlimsyDelay", "@Z5FinalDelay",
};

class EffectSilenceSleepTest : public SingletonFixture {
};

TEST_F(EffectSilenceSleepTest, EachDelayAndReverbFlushesItsTailToZeroSkipsItsSpansAndWakesAsOneThatHeardOnlySilence)
{
    for (const char* kind : kSleepingKinds) {
        SCOPED_TRACE(kind);
        EffectRig rig(kind);
        ASSERT_NE(rig.effect.get(), nullptr);
        rig.start();
        const std::vector<float> first = rig.process(burst(kRate));
        ASSERT_GT(peakAbs(first), Ysk::Z5M::kSilenceFloor) << "the burst is heard";
        rig.process(std::vector<float>(static_cast<std::size_t>((kSilenceSeconds - 1) * kRate), 0.0f));
        const float lastSecond = peakAbs(rig.process(std::vector<float>(static_cast<std::size_t>(kRate), 0.0f)));
        ASSERT_TRUE(rig.effect->getSilenceSleep().isAsleep()) << "the tail never ended: " << lastSecond;

        // Asleep: a second of silence comes out as exact zeros, and every span is skipped.
        const std::uint64_t skippedBefore = rig.effect->getSilenceSleep().getSkippedSpans();
        const std::vector<float> asleep = rig.process(std::vector<float>(static_cast<std::size_t>(kRate), 0.0f));
        EXPECT_EQ(peakAbs(asleep), 0.0f);
        const auto spans = static_cast<std::uint64_t>(kRate / static_cast<int>(EffectRig::kControlPeriod));
        EXPECT_GE(rig.effect->getSilenceSleep().getSkippedSpans() - skippedBefore, spans);

        // Woken by the burst: the same output, first sample included, as an instance gives that
        // heard only silence for as long (what runs free of the input, as the plate's sweeps,
        // stands where it would without the first burst).
        const std::vector<float> woken = rig.process(burst(kRate));
        // Awake still, unless its hold is shorter than the silence after the burst.
        if (rig.effect->getSilenceHoldFrames() > kRate - kBurstFrames) {
            EXPECT_FALSE(rig.effect->getSilenceSleep().isAsleep());
        }
        EffectRig fresh(kind);
        fresh.start();
        fresh.process(std::vector<float>(static_cast<std::size_t>((kSilenceSeconds + 2) * kRate), 0.0f));
        const std::vector<float> reference = fresh.process(burst(kRate));
        ASSERT_EQ(woken.size(), reference.size());
        float difference = 0.0f;
        std::size_t firstDifference = woken.size();
        for (std::size_t i = 0; i < woken.size(); ++i) {
            const float d = std::fabs(woken[i] - reference[i]);
            if (d > kFreshTolerance && firstDifference == woken.size())
                firstDifference = i;
            difference = std::max(difference, d);
        }
        EXPECT_LE(difference, kFreshTolerance) << "first at frame " << firstDifference;
        EXPECT_GT(peakAbs(woken), Ysk::Z5M::kSilenceFloor);
    }
}

TEST_F(EffectSilenceSleepTest, ANoteAParameterChangeOrAResetWakesASleepingEffect)
{
    EffectRig rig("@Delay");
    rig.start();
    rig.process(burst(kRate));
    rig.process(std::vector<float>(static_cast<std::size_t>(kSilenceSeconds * kRate), 0.0f));
    ASSERT_TRUE(rig.effect->getSilenceSleep().isAsleep());

    rig.effect->noteOn(0, EffectRig::kNote, EffectRig::kVelocity);
    rig.process(std::vector<float>(EffectRig::kControlPeriod, 0.0f));
    EXPECT_FALSE(rig.effect->getSilenceSleep().isAsleep()) << "after a note";

    rig.process(std::vector<float>(static_cast<std::size_t>(kSilenceSeconds * kRate), 0.0f));
    ASSERT_TRUE(rig.effect->getSilenceSleep().isAsleep());
    rig.set(Vor::VorDelay::kFeedbackLeft, 0.25f);
    rig.process(std::vector<float>(EffectRig::kControlPeriod, 0.0f));
    EXPECT_FALSE(rig.effect->getSilenceSleep().isAsleep()) << "after a parameter change";

    // A reset wakes it too: it runs from its prepared state, as a new one does.
    rig.process(std::vector<float>(static_cast<std::size_t>(kSilenceSeconds * kRate), 0.0f));
    ASSERT_TRUE(rig.effect->getSilenceSleep().isAsleep());
    rig.effect->suspend();
    rig.process(std::vector<float>(EffectRig::kControlPeriod, 0.0f));
    EXPECT_FALSE(rig.effect->getSilenceSleep().isAsleep()) << "after a reset";
}

TEST_F(EffectSilenceSleepTest, AContainerSleepsOnlyWhenItsChildrenWouldAndAChildsChangeWakesIt)
{
    EffectRig rig("@Crossover");
    auto* container = dynamic_cast<Vor::BandGroupsEffect*>(rig.effect.get());
    ASSERT_NE(container, nullptr);
    VorEffect* delay = container->getBand(0)->addEffect("@Delay", "delay");
    ASSERT_NE(delay, nullptr);
    rig.start();
    rig.process(burst(kRate));
    rig.process(std::vector<float>(static_cast<std::size_t>(kSilenceSeconds * kRate), 0.0f));
    ASSERT_TRUE(rig.effect->getSilenceSleep().isAsleep()) << "a delay in a band lets the container sleep";
    EXPECT_GE(rig.effect->getSilenceHoldFrames(), delay->getSilenceHoldFrames()) << "it waits for the child's tail";

    delay->setParameter(VorPlugin::kBypassParameter, 1.0f);
    rig.process(std::vector<float>(static_cast<std::size_t>(EffectRig::kControlPeriod), 0.0f));
    EXPECT_FALSE(rig.effect->getSilenceSleep().isAsleep()) << "a change to the child wakes its container";

    // A child that never sleeps (the sidechain compressor hears another signal) keeps it awake.
    ASSERT_NE(container->getBand(1)->addEffect("@SidechainCompressor", "ducker"), nullptr);
    EXPECT_EQ(rig.effect->getSilenceHoldFrames(), EffectSilenceSleep::kNeverSleeps);
}

TEST_F(EffectSilenceSleepTest, AFrozenDelayKeepsItsLinesAndNeverSleeps)
{
    EffectRig rig("@Delay");
    rig.start();
    rig.process(burst(kRate));
    rig.set(Vor::VorDelay::kProcessMode, 1.0f);
    ASSERT_EQ(Vor::VorDelay::processModeOf(1.0f), Vor::VorDelay::kFrozenMode);
    rig.process(std::vector<float>(static_cast<std::size_t>(kSilenceSeconds * kRate), 0.0f));
    EXPECT_FALSE(rig.effect->getSilenceSleep().isAsleep());
}

TEST(EffectSilenceSleep, ASpanWithinTheFloorOfASmallOffsetIsSilentAndAnythingElseIsNot)
{
    constexpr int kLength = 64;
    struct Case {
        const char* what;
        float offset;
        float ripple; // added to every other sample
        bool silent;
    };
    const Case cases[] = {
        { "exact zeros", 0.0f, 0.0f, true },
        { "a ripple within the floor", 0.0f, 1.5f * Ysk::Z5M::kSilenceFloor, true },
        { "a ripple over the floor", 0.0f, 3.0f * Ysk::Z5M::kSilenceFloor, false },
        { "an anti-denormal offset left in a feedback path", 2.7e-7f, 0.0f, true },
        { "a negative offset at the ceiling", -Ysk::Z5M::kSilentOffsetCeiling, 0.0f, true },
        { "an offset over the ceiling", 2.0f * Ysk::Z5M::kSilentOffsetCeiling, 0.0f, false },
        { "a NaN", std::nanf(""), 0.0f, false },
        { "an infinity", INFINITY, 0.0f, false },
    };
    for (const Case& c : cases) {
        std::vector<float> left(kLength, 0.0f), right(kLength, c.offset);
        for (int i = 0; i < kLength; i += 2)
            right[static_cast<std::size_t>(i)] += c.ripple;
        float* buffers[2] = { left.data(), right.data() };
        EXPECT_EQ(Ysk::Z5M::isBelowSilenceFloor(buffers, 2, 0, kLength), c.silent) << c.what;
    }
}

TEST(EffectSilenceSleep, SleepsOnlyAfterTheHoldUnderTheFloorAndSilencesWhatItSkips)
{
    constexpr int kLength = 64;
    constexpr std::int64_t kHold = 3 * kLength;
    std::vector<float> left(kLength, 0.0f), right(kLength, 0.0f);
    float* buffers[2] = { left.data(), right.data() };
    EffectSilenceSleep sleep;
    for (int span = 0; span < 3; ++span) {
        ASSERT_FALSE(sleep.skipsSpan(buffers, 0, kLength));
        std::fill(left.begin(), left.end(), Ysk::Z5M::kSilenceFloor * 0.5f); // a tail under the floor
        EXPECT_EQ(sleep.fallsAsleep(buffers, 0, kLength, kHold), span == 2) << "span " << span;
    }
    EXPECT_EQ(left[0], 0.0f) << "the span it fell asleep in is flushed";
    std::fill(left.begin(), left.end(), Ysk::Z5M::kSilenceFloor * 0.5f);
    EXPECT_TRUE(sleep.skipsSpan(buffers, 0, kLength));
    EXPECT_EQ(left[0], 0.0f) << "a skipped span is exact zero";
    EXPECT_EQ(sleep.getSkippedSpans(), 1u);

    // One sample over the floor wakes it, in that very span.
    left[kLength - 1] = Ysk::Z5M::kSilenceFloor * 3.0f;
    EXPECT_FALSE(sleep.skipsSpan(buffers, 0, kLength));
    EXPECT_FALSE(sleep.isAsleep());

    // An output over the floor starts the hold again.
    std::fill(left.begin(), left.end(), 0.0f);
    for (int span = 0; span < 2; ++span) {
        sleep.skipsSpan(buffers, 0, kLength);
        EXPECT_FALSE(sleep.fallsAsleep(buffers, 0, kLength, kHold));
    }
    sleep.skipsSpan(buffers, 0, kLength);
    left[0] = Ysk::Z5M::kSilenceFloor * 3.0f;
    EXPECT_FALSE(sleep.fallsAsleep(buffers, 0, kLength, kHold));
    left[0] = 0.0f;
    for (int span = 0; span < 2; ++span) {
        sleep.skipsSpan(buffers, 0, kLength);
        EXPECT_FALSE(sleep.fallsAsleep(buffers, 0, kLength, kHold)) << "span " << span << " after the output";
    }

    // kNeverSleeps never sleeps.
    EffectSilenceSleep never;
    for (int span = 0; span < 10; ++span) {
        never.skipsSpan(buffers, 0, kLength);
        EXPECT_FALSE(never.fallsAsleep(buffers, 0, kLength, EffectSilenceSleep::kNeverSleeps));
    }
}

} // namespace
