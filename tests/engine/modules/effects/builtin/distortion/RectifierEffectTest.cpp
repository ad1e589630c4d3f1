/*
 * Checks a rectifier that passes positive samples and scales the mirrored negative ones by its
 * type. The tests cover the factory record, the exact output with smoothing turned off, the glide
 * with smoothing on, and the spectrum of a rectified sine. Smoothing times are settings and go in
 * before the start, while the type is set on the running effect.
 */
#include "engine/modules/effects/builtin/distortion/RectifierEffect.h"

#include "tests/support/EffectRig.h"
#include "tests/support/SingletonFixture.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

using namespace Felu::Test;
using Vor::RectifierEffect;

namespace {

class RectifierEffectTest : public SingletonFixture {
protected:
    // Looks the voice up afresh on each call. The result is null when the lease cannot be had or
    // no voice is active, so callers check it before relying on it.
    RectifierEffect::Voice* voice()
    {
        Vudarar::VoiceManagerLease lease(rig.effect.get());
        return lease ? static_cast<RectifierEffect::Voice*>(lease->getActiveVoice(0)) : nullptr;
    }

    EffectRig rig { RectifierEffect::kTag };
};

} // namespace

TEST_F(RectifierEffectTest, TheFactoryCreatesItWithItsRecordParametersAndSettings)
{
    ASSERT_NE(dynamic_cast<RectifierEffect*>(rig.effect.get()), nullptr);
    const VorPluginInfo* info = rig.effect->getPluginInfo();
    EXPECT_STREQ(info->displayName, "Rectifier");
    EXPECT_STREQ(info->category, "Distortion");
    ASSERT_EQ(rig.effect->getNumParameters(), 6);
    EXPECT_EQ(rig.effect->getParameterName(5), "Type");
    EXPECT_EQ(rig.effect->getParameterDefault(5), 0.0f);
    EXPECT_EQ(rig.effect->getParameterNumSteps(5), 0);

    ASSERT_TRUE(rig.setSettings(R"({"typeDezipperTime": 5, "other": 1})"));
    // The second call leaves out the type time, and the state then reads 50 rather than the
    // earlier 5: each call replaces the whole set, and missing keys take their defaults.
    ASSERT_TRUE(rig.setSettings(R"({"dryWetDezipperTime": 7})"));
    const picojson::value state = rig.settingsState();
    EXPECT_EQ(state.get("dryWetDezipperTime").get<double>(), 7.0);
    EXPECT_EQ(state.get("typeDezipperTime").get<double>(), 50.0);
}

TEST_F(RectifierEffectTest, TypeMorphsFromHalfToFullWave)
{
    struct Case {
        float type;
        float output;
    };
    const Case cases[] = { { 0.0f, 0.0f }, { 1.0f, 0.5f }, { 0.5f, 0.25f } };
    // With both times at 0 a new type or dry/wet value applies from the first sample, so
    // three-sample blocks can be compared directly.
    ASSERT_TRUE(rig.setSettings(R"({"typeDezipperTime": 0, "dryWetDezipperTime": 0})"));
    rig.start();
    for (const auto& c : cases) {
        rig.set(RectifierEffect::kType, c.type);
        const std::vector<float> out = rig.process({ -0.5f, 0.3f, 0.9f });
        EXPECT_FLOAT_EQ(out[0], c.output) << c.type;
        EXPECT_EQ(out[1], 0.3f) << c.type;
        EXPECT_EQ(out[2], 0.9f) << c.type;
    }
    rig.set(VorEffect::kDryWetParameter, 0.0f);
    const std::vector<float> input = { -0.5f, 0.25f, -1.0f };
    EXPECT_EQ(rig.process(input), input);
}

TEST_F(RectifierEffectTest, ChangesGlideThenSettleOnConstants)
{
    rig.start();
    // Rendering at the default type first gives the glide a settled starting point; the later
    // change must then show as unsettled before another sample is rendered.
    rig.process(std::vector<float>(256, -0.5f));
    rig.set(RectifierEffect::kType, 1.0f);
    ASSERT_NE(voice(), nullptr);
    EXPECT_FALSE(voice()->getBlend().settled);
    const std::vector<float> glide = rig.process(std::vector<float>(128, -0.5f));
    EXPECT_GT(glide.back(), glide.front());
    EXPECT_LT(glide.back(), 0.5f);
    // After 44100 more samples the blend must have landed on its target, so the last value is
    // compared exactly.
    const std::vector<float> settled = rig.process(std::vector<float>(44100, -0.5f));
    EXPECT_TRUE(voice()->getBlend().settled);
    EXPECT_EQ(settled.back(), 0.5f);
}

TEST_F(RectifierEffectTest, AFullWaveSineIsStrongestAtTwiceItsFrequency)
{
    constexpr double kFrequency = 441.0;
    constexpr int kFrames = 8192;
    ASSERT_TRUE(rig.setSettings(R"({"typeDezipperTime": 0})"));
    rig.start();
    rig.set(RectifierEffect::kType, 1.0f);
    std::vector<float> sine(kFrames);
    for (int i = 0; i < kFrames; ++i)
        sine[static_cast<std::size_t>(i)] =
            static_cast<float>(std::sin(2.0 * M_PI * kFrequency * i / EffectRig::kSampleRate));
    std::vector<float> out = rig.process(sine);
    // Full-wave rectification leaves a large constant part. The frames do not span whole periods,
    // so that part would leak into the bins unless the mean is removed.
    double mean = 0.0;
    for (float sample : out)
        mean += sample;
    mean /= kFrames;
    for (float& sample : out)
        sample -= static_cast<float>(mean);
    double strongest = 0.0;
    double at = 0.0;
    // Correlates with a cosine and a sine at every half step of the input frequency. 220.5 is
    // exact in binary, so the sum reaches 882 without rounding. Half-wave output would peak at 441
    // instead.
    for (double f = kFrequency / 2.0; f < 3000.0; f += kFrequency / 2.0) {
        double re = 0.0, im = 0.0;
        for (int i = 0; i < kFrames; ++i) {
            const double phase = 2.0 * M_PI * f * i / EffectRig::kSampleRate;
            re += out[static_cast<std::size_t>(i)] * std::cos(phase);
            im += out[static_cast<std::size_t>(i)] * std::sin(phase);
        }
        if (std::hypot(re, im) > strongest) {
            strongest = std::hypot(re, im);
            at = f;
        }
    }
    EXPECT_DOUBLE_EQ(at, 2.0 * kFrequency);
}
