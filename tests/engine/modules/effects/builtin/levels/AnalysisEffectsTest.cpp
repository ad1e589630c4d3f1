/*
 * Runs the envelope follower, the RMS estimation and the zero crossing extractor on known signals
 * and checks the one control value each publishes beside the audio, which must come out exactly as
 * it went in. A rig builds the effect from its tag; after start, renderConstant or a direct render
 * feeds it, and the result is read back as output 0. Where that value alone would not show a time
 * constant, voiceOf reaches into the running voice for its coefficients. Levels carry over from
 * one render to the next, so the steps inside a test build on each other and cannot be reordered
 * freely.
 */
#include "engine/modules/effects/builtin/levels/AnalysisEffects.h"

#include "tests/support/EffectRig.h"
#include "tests/support/SingletonFixture.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

using namespace Felu::Test;
using Vor::EnvelopeFollowerEffect;
using Vor::RmsEstimationEffect;
using Vor::ZeroCrossingExtractorEffect;

namespace {

constexpr int kFrames = 2048;

class AnalysisEffectsTest : public SingletonFixture {
protected:
    // The cast is unchecked, so Voice must be the voice type of the kind whose tag built the rig.
    // Without a lease the answer is null, hence the rigs are started before this is called.
    template <typename Voice>
    static Voice* voiceOf(EffectRig& rig)
    {
        Vudarar::VoiceManagerLease lease(rig.effect.get());
        return lease ? static_cast<Voice*>(lease->getActiveVoice(0)) : nullptr;
    }

    // A cross-cast: it gives null for an effect that is no output source, and callers use the
    // result unchecked.
    static Vor::VorZmodSource* outputsOf(EffectRig& rig) { return dynamic_cast<Vor::VorZmodSource*>(rig.effect.get()); }

    // Renders constant `left` and `right` and checks that they leave unchanged; answers output 0.
    static float renderConstant(EffectRig& rig, float left, float right, int frames = kFrames, int span = 128)
    {
        std::vector<float> l(static_cast<std::size_t>(frames), left), r(static_cast<std::size_t>(frames), right);
        float* channels[2] = { l.data(), r.data() };
        rig.render(channels, frames, span);
        for (int i = 0; i < frames; ++i) {
            EXPECT_EQ(l[static_cast<std::size_t>(i)], left);
            EXPECT_EQ(r[static_cast<std::size_t>(i)], right);
        }
        return outputsOf(rig)->getZmodValue(0);
    }
};

// Fourth-order Taylor polynomial of exp(-1/n), the pole of a one-pole smoother with a time
// constant of n samples. For large n it matches the exponential closely, but for n = 1 it gives 1
// - 1 + 0.5 - 0.1667 + 0.0417 = 0.375 instead of 0.368. That is why 0.375 stands for the
// one-sample pole throughout these tests.
double series(double n)
{
    const double u = -1.0 / n;
    return 1.0 + u + u * u / 2.0 + u * u * u / 6.0 + u * u * u * u / 24.0;
}

} // namespace

TEST_F(AnalysisEffectsTest, EachKindHasItsRecordParametersAndOneOutput)
{
    struct Case {
        const char* tag;
        const char* name;
        const char* output;
        int parameters;
    };
    const Case cases[] = { { EnvelopeFollowerEffect::kTag, "Envelope Follower", "Env", 8 },
                           { RmsEstimationEffect::kTag, "RMS Estimation", "RMS", 6 },
                           { ZeroCrossingExtractorEffect::kTag, "Zero Crossing Extractor", "ZeroCrossings", 5 } };
    for (const auto& c : cases) {
        EffectRig rig(c.tag);
        ASSERT_NE(rig.effect.get(), nullptr) << c.tag;
        EXPECT_STREQ(rig.effect->getPluginInfo()->displayName, c.name);
        EXPECT_STREQ(rig.effect->getPluginInfo()->category, "Analysis");
        EXPECT_EQ(rig.effect->getNumParameters(), c.parameters) << c.tag;
        ASSERT_EQ(outputsOf(rig)->getNumZmodOutputs(), 1u);
        EXPECT_EQ(outputsOf(rig)->getZmodName(0), c.output);
        EXPECT_EQ(outputsOf(rig)->getZmodValue(0), 0.0f);
        // Bad settings keep their defaults; the source reads as a whole number only.
        ASSERT_TRUE(rig.setSettings(R"({"sourceSelection": 1.5, "minWindow": "x", "maxAttack": null})"));
        EXPECT_EQ(rig.settingsState().get("sourceSelection").get<std::int64_t>(), 0) << c.tag;
    }
}

TEST_F(AnalysisEffectsTest, EnvelopeFollowerDefaultsDisplaysAndRanges)
{
    EffectRig rig(EnvelopeFollowerEffect::kTag);
    rig.start();
    auto* voice = voiceOf<EnvelopeFollowerEffect::Voice>(rig);
    ASSERT_NE(voice, nullptr);
    // The default attack of 0 ms does not give a pole of 0: it is held at one sample, hence 0.375.
    // The default release of 10 ms is 441 samples at 44.1 kHz.
    EXPECT_FLOAT_EQ(voice->getFollower().getAttack(), 0.375f);
    EXPECT_NEAR(voice->getFollower().getRelease(), series(441), 1e-6);
    EXPECT_FLOAT_EQ(voice->getFollower().getGain(), 1.0f);

    struct Display {
        int index;
        float value;
        const char* text;
    };
    const Display displays[] = { { 5, 0.0f, "0.0 ms" },   { 5, 1.0f, "150 ms" },  { 6, 0.0f, "10.0 ms" },
                                 { 6, 1.0f, "300 ms" },   { 7, 0.0f, "0.00 dB" }, { 7, 1.0f, "24.00 dB" } };
    for (const auto& d : displays)
        EXPECT_EQ(rig.effect->getParameterDisplay(d.index, d.value), d.text) << d.index << " " << d.value;
    EXPECT_EQ(rig.effect->getParameterRange(5), std::make_pair(0.0f, 150.0f));
    EXPECT_EQ(rig.effect->getParameterRange(6), std::make_pair(10.0f, 300.0f));
    EXPECT_EQ(rig.effect->getParameterRange(7), std::make_pair(0.0f, 24.0f));
    EXPECT_EQ(rig.effect->getParameterRange(3), std::make_pair(0.0f, 100.0f));
}

TEST_F(AnalysisEffectsTest, EnvelopeFollowerTracksItsSourceSaturatesAndFreezes)
{
    EffectRig rig(EnvelopeFollowerEffect::kTag);
    rig.start();
    // Dry/Wet must scale neither the audio nor the published value: a scaled envelope would read
    // 0.15 below instead of 0.5.
    rig.set(VorEffect::kDryWetParameter, 0.3f);
    EXPECT_NEAR(renderConstant(rig, 0.5f, 0.0f), 0.5f, 1e-5f);
    ASSERT_TRUE(rig.setSettings(R"({"sourceSelection": 2})"));
    // Opposite signs would cancel to 0 if the channels were simply added, so 0.5 shows that source
    // 2 works on magnitudes.
    EXPECT_NEAR(renderConstant(rig, 0.5f, -0.5f), 0.5f, 1e-5f);
    rig.set(EnvelopeFollowerEffect::kPreGain, 1.0f);
    // Full pre-gain is 24 dB, a factor of about 15.85, so 0.07 becomes 1.11 and the output is held
    // at 1.
    EXPECT_FLOAT_EQ(renderConstant(rig, 0.07f, 0.07f), 1.0f);
    ASSERT_TRUE(rig.setSettings(R"({"sourceSelection": 3})"));
    // Source 3 freezes the follower: silence goes in, yet the 1.0 of the previous render stays.
    // This only means something because that render left a value other than 0.
    EXPECT_FLOAT_EQ(renderConstant(rig, 0.0f, 0.0f), 1.0f);
    ASSERT_TRUE(rig.setSettings(R"({"sourceSelection": 0})"));
    // Back on source 0 the envelope falls again. The 44100 frames are a hundred release times of
    // 10 ms, and the value may approach 0 but not pass below it.
    EXPECT_LT(renderConstant(rig, 0.0f, 0.0f, 44100), 1e-3f);
    EXPECT_GE(outputsOf(rig)->getZmodValue(0), 0.0f);
}

TEST_F(AnalysisEffectsTest, NegativeAndNonFiniteTimesGiveTheOneSamplePole)
{
    EffectRig rig(EnvelopeFollowerEffect::kTag);
    // Both ends of the attack range are negative, so each knob position asks for a negative time;
    // the middle would be -30 ms. The follower has to fall back to one sample.
    ASSERT_TRUE(rig.setSettings(R"({"minAttack": -50, "maxAttack": -10})"));
    rig.start();
    rig.set(EnvelopeFollowerEffect::kAttack, 0.5f);
    EXPECT_FLOAT_EQ(voiceOf<EnvelopeFollowerEffect::Voice>(rig)->getFollower().getAttack(), 0.375f);

    EffectRig rms(RmsEstimationEffect::kTag);
    // Both limits still fit a float, so they are accepted as settings. The knob at 0 asks for a
    // hugely negative window, which becomes one sample, and at 1 for a window far beyond any
    // sample count, which must still give a finite level.
    ASSERT_TRUE(rms.setSettings(R"({"minWindow": -1e30, "maxWindow": 1e38})"));
    rms.start();
    rms.set(RmsEstimationEffect::kWindow, 0.0f);
    EXPECT_FLOAT_EQ(voiceOf<RmsEstimationEffect::Voice>(rms)->getEstimator().getCoefficient(), 0.375f);
    rms.set(RmsEstimationEffect::kWindow, 1.0f);
    EXPECT_TRUE(std::isfinite(renderConstant(rms, 0.5f, 0.5f)));
}

TEST_F(AnalysisEffectsTest, RmsEstimationLevelsWindowsAndDisplays)
{
    EffectRig rig(RmsEstimationEffect::kTag);
    rig.start();
    // Silence reads a tiny positive floor rather than 0; its square is about 1e-25.
    EXPECT_NEAR(renderConstant(rig, 0.0f, 0.0f), 3.2e-13f, 1e-14f);
    rig.set(RmsEstimationEffect::kWindow, 0.0f);
    // A 1 ms window is 44.1 samples at 44.1 kHz and is cut to 44 whole ones. The tolerance is
    // tight enough to notice: 44.1 would move the coefficient by about 5e-5.
    EXPECT_NEAR(voiceOf<RmsEstimationEffect::Voice>(rig)->getEstimator().getCoefficient(), std::exp(-1.0 / 44.0), 1e-6);
    for (const char* source : { R"({"sourceSelection": 2})", R"({"sourceSelection": 0})" }) {
        ASSERT_TRUE(rig.setSettings(source));
        EXPECT_FLOAT_EQ(renderConstant(rig, 1.0f, 1.0f), 1.0f) << source;
        // With 1.0 on both channels the mean square settles at 2, whose root is 1.41, while the
        // published value reads 1.
        EXPECT_NEAR(voiceOf<RmsEstimationEffect::Voice>(rig)->getEstimator().getMeanSquare(), 2.0f, 1e-4f);
    }
    ASSERT_TRUE(rig.setSettings(R"({"sourceSelection": 3})"));
    // Unlike the envelope follower, which freezes on source 3, this effect drops to 0.
    EXPECT_EQ(renderConstant(rig, 1.0f, 1.0f), 0.0f);

    struct Display {
        const char* settings;
        float value;
        const char* text;
    };
    // The text changes with the size of the time: one decimal for short windows, whole
    // milliseconds at 500, and seconds with two decimals at 2000 ms.
    const Display displays[] = { { "{}", 0.0f, "1.0 ms" },
                                 { "{}", 1.0f, "10.0 ms" },
                                 { R"({"maxWindow": 500})", 1.0f, "500 ms" },
                                 { R"({"maxWindow": 2000})", 1.0f, "2.00 s" } };
    for (const auto& d : displays) {
        ASSERT_TRUE(rig.setSettings(d.settings));
        EXPECT_EQ(rig.effect->getParameterDisplay(RmsEstimationEffect::kWindow, d.value), d.text) << d.settings;
    }
}

TEST_F(AnalysisEffectsTest, ZeroCrossingExtractorReadsTheFirstSampleOfEachSpan)
{
    EffectRig rig(ZeroCrossingExtractorEffect::kTag);
    rig.start();
    struct Case {
        const char* settings;
        std::vector<float> left;
        std::vector<float> right;
        float expected;
    };
    // The output is 1 when the first sample of the selected input is above 0, and 0 otherwise, so
    // an exact 0 counts as not positive. Later samples in a span have no say, as the second case
    // shows. Source 1 follows the right channel; source 2 gives 1 for the same pair, whose sum is
    // 0.4. The expected values alternate, so a case that failed to write the output would show the
    // previous one.
    const std::vector<Case> cases = {
        { "{}", { 0.0f, 1.0f }, { 1.0f, 1.0f }, 0.0f },
        { "{}", { 0.5f, -1.0f, -1.0f }, { 0.0f, 0.0f, 0.0f }, 1.0f },
        { R"({"sourceSelection": 1})", { 0.5f, 0.5f }, { -0.1f, 0.5f }, 0.0f },
        { R"({"sourceSelection": 2})", { 0.5f, 0.5f }, { -0.1f, 0.5f }, 1.0f },
        { R"({"sourceSelection": 3})", { 0.5f, 0.5f }, { 0.5f, 0.5f }, 0.0f },
    };
    for (const auto& c : cases) {
        ASSERT_TRUE(rig.setSettings(c.settings));
        std::vector<float> left = c.left, right = c.right;
        float* channels[2] = { left.data(), right.data() };
        rig.render(channels, static_cast<int>(left.size()));
        EXPECT_EQ(outputsOf(rig)->getZmodValue(0), c.expected) << c.settings << " " << c.left[0];
        EXPECT_EQ(left, c.left);
        EXPECT_EQ(right, c.right);
    }
    // An empty span keeps the value.
    ASSERT_TRUE(rig.setSettings("{}"));
    std::vector<float> left { 1.0f }, right { 0.0f };
    float* channels[2] = { left.data(), right.data() };
    rig.render(channels, 1);
    // Offset 1 is one past the end of these one-sample buffers, so the effect has to look at the
    // length before it reads a first sample.
    rig.effect->renderSubBlockReplacing(channels, channels, 1, 0);
    EXPECT_EQ(outputsOf(rig)->getZmodValue(0), 1.0f);
}
