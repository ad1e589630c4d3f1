/*
 * Covers the gain effect from its decibel helpers up to rendered audio. The knob value passes
 * through a law shaped by the settings (lower end, centre, upper end, linear or not) to a gain,
 * Dry/Wet is folded into that gain, and a smoother carries the voice to the result. Tests that
 * need exact samples set the smoothing time to 0 first, because the default of 50 ms would spread
 * a change over many samples. Each settings call starts from the defaults, so keys that must
 * persist are repeated.
 */
#include "engine/modules/effects/builtin/levels/GainEffect.h"

#include "engine/modules/effects/EffectGain.h"
#include "tests/support/EffectRig.h"
#include "tests/support/SingletonFixture.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

using namespace Felu::Test;

namespace {

class GainEffectTest : public SingletonFixture {
protected:
    Vor::GainEffect& gain() { return *static_cast<Vor::GainEffect*>(rig.effect.get()); }
    // Reads the number in front of the unit. The text for silence, -oo, is not a number and makes
    // stof throw, so use this only where the gain is audible.
    float displayedDb(float value) { return std::stof(gain().getParameterDisplay(Vor::GainEffect::kGain, value)); }

    EffectRig rig { Vor::GainEffect::kTag };
};

// The values are exact binary fractions of both signs, up to full scale, so halving them loses
// nothing.
const std::vector<float> kRamp = { 0.5f, -0.25f, 0.125f, -1.0f, 0.75f };

} // namespace

TEST(EffectGain, ConversionsAndTextFollowTheDecibelRules)
{
    // Between -96.5 and -96 dB lies the point where the gain becomes exactly 0; -96 still gives
    // 10^-4.8. The text gives up much earlier: 0.0009 is about -61 dB and already shows as -oo.
    EXPECT_EQ(Vor::dbToGain(-96.5f), 0.0f);
    EXPECT_NEAR(Vor::dbToGain(-96.0f), 1.5849e-5f, 1e-8f);
    EXPECT_NEAR(Vor::dbToGain(6.0f), 1.9952623f, 1e-6f);
    EXPECT_EQ(Vor::formatGainDb(0.0009f), "-oo");
    EXPECT_EQ(Vor::formatGainDb(1.0f), "0.0 dB");
    EXPECT_EQ(Vor::formatGainDb(0.1f), "-20.0 dB");
    // 1e-9 would be -180 dB, so this shows the lower limit of -150.
    EXPECT_EQ(Vor::gainToDb(1e-9f), -150.0f);
    EXPECT_EQ(Vor::formatGainDb(NAN), "-oo");
}

TEST(EffectGain, HugeLevelsStayFinite)
{
    // The largest float corresponds to about 770.6 dB. The first two levels still fit, while 800
    // dB would be 1e40 and has to be limited.
    for (float db : { 769.0f, 770.0f, 800.0f, 1e30f, INFINITY })
        EXPECT_TRUE(std::isfinite(Vor::dbToGain(db))) << db;
}

TEST_F(GainEffectTest, TheFactoryCreatesItWithItsRecordAndParameters)
{
    ASSERT_NE(rig.effect.get(), nullptr);
    ASSERT_NE(dynamic_cast<Vor::GainEffect*>(rig.effect.get()), nullptr);
    const VorPluginInfo* info = rig.effect->getPluginInfo();
    EXPECT_STREQ(info->key, "@Gain");
    EXPECT_STREQ(info->displayName, "Gain");
    EXPECT_STREQ(info->category, "Utility");
    EXPECT_EQ(info->flags, 0x3eu);
    EXPECT_EQ(info->panelVersion, 0u);
    EXPECT_EQ(info->loadWeight, 0.1f);

    const char* names[] = { "Bypass", "Tempo sync", "Contextual", "Dry/Wet", "unused", "Gain" };
    // The gain knob rests at 0.5, which the default law turns into 0 dB.
    const float defaults[] = { 1.0f, 0.0f, 0.0f, 1.0f, 0.0f, 0.5f };
    const int steps[] = { 1, 1, 0, 0, 0, 0 };
    ASSERT_EQ(rig.effect->getNumParameters(), 6);
    for (int i = 0; i < 6; ++i) {
        EXPECT_EQ(rig.effect->getParameterName(i), names[i]) << i;
        EXPECT_EQ(rig.effect->getParameterDefault(i), defaults[i]) << i;
        EXPECT_EQ(rig.effect->getParameterNumSteps(i), steps[i]) << i;
    }
}

TEST_F(GainEffectTest, TheGainLawAndItsDisplayFollowTheSettings)
{
    struct Case {
        const char* settings;
        float value;
        float gain;
        const char* text;
    };
    // By default the knob runs through the gains themselves: 0, then 1 at the centre, then 1.995
    // at 6 dB. With linear off it runs through decibels, from -1000 at the left end to 0 at the
    // centre, so 0.49 gives -1000 + 0.98 * 1000 = -20 dB and 0.4 gives -200 dB, which counts as
    // silence.
    const Case cases[] = {
        { "{}", 0.0f, 0.0f, "-oo" },
        { "{}", 0.5f, 1.0f, "0.0 dB" },
        { "{}", 1.0f, 1.9952623f, "6.0 dB" },
        { R"({"linear": false})", 0.49f, 0.1f, "-20.0 dB" },
        { R"({"linear": false})", 0.4f, 0.0f, "-oo" },
    };
    for (const auto& c : cases) {
        ASSERT_TRUE(rig.setSettings(c.settings));
        EXPECT_NEAR(gain().gainFromNormalized(c.value), c.gain, 1e-5f) << c.settings << " " << c.value;
        EXPECT_EQ(gain().getParameterDisplay(Vor::GainEffect::kGain, c.value), c.text) << c.settings << " " << c.value;
    }
}

TEST_F(GainEffectTest, TheCentreFollowsTheEndsWhenAbsentAndBipolarNeedsASymmetricRange)
{
    EXPECT_FALSE(gain().isParameterBipolar(Vor::GainEffect::kGain));
    ASSERT_TRUE(rig.setSettings(R"({"minGain": -6, "maxGain": 6, "linear": true})"));
    // Without a centre key the midpoint follows the law. Linear takes the mean of the gains,
    // (0.501 + 1.995) / 2 = 1.248 or 1.93 dB; the decibel law takes the mean of -6 and 6, which is
    // 0.
    EXPECT_NEAR(gain().getGainSettings().centerGain.load(), 1.93f, 0.01f);
    EXPECT_TRUE(gain().isParameterBipolar(Vor::GainEffect::kGain));
    EXPECT_FALSE(gain().isParameterBipolar(VorEffect::kDryWetParameter));
    ASSERT_TRUE(rig.setSettings(R"({"minGain": -6, "maxGain": 6, "linear": false})"));
    EXPECT_EQ(gain().getGainSettings().centerGain.load(), 0.0f);
    ASSERT_TRUE(rig.setSettings(R"({"maxGain": 12, "centerGain": 0})"));
    EXPECT_EQ(gain().getGainSettings().maxGain.load(), 12.0f);
    EXPECT_NEAR(displayedDb(1.0f), 12.0f, 1e-4f);
}

TEST_F(GainEffectTest, SettingsResetToDefaultsIgnoreUnknownKeysAndWriteEveryKey)
{
    ASSERT_TRUE(rig.setSettings(R"({"minGain": -20, "invert": true, "dryWetDezipperTime": 5})"));
    // The second call names none of the keys from the first, and all of them must return to their
    // defaults. A value of the wrong type counts as absent, so linear stays true.
    ASSERT_TRUE(rig.setSettings(R"({"whatever": 3, "linear": "no"})"));
    const picojson::value state = rig.settingsState();
    EXPECT_EQ(state.get("minGain").get<double>(), -1000.0);
    EXPECT_EQ(state.get("maxGain").get<double>(), 6.0);
    EXPECT_EQ(state.get("centerGain").get<double>(), 0.0);
    EXPECT_EQ(state.get("linear").get<bool>(), true);
    EXPECT_EQ(state.get("invert").get<bool>(), false);
    EXPECT_EQ(state.get("dryWetDezipperTime").get<double>(), 50.0);
    EXPECT_FALSE(state.contains("whatever"));
}

TEST_F(GainEffectTest, NonFiniteOrHugeSettingsNeverGiveNonFiniteGains)
{
    ASSERT_TRUE(rig.setSettings(R"({"maxGain": 1e300, "minGain": -1e300, "centerGain": 0})"));
    EXPECT_EQ(gain().getGainSettings().maxGain.load(), 6.0f) << "a number beyond a float keeps the default";
    EXPECT_EQ(gain().getGainSettings().minGain.load(), -1000.0f);
    // 1000 dB fits a float and is therefore kept, but as a plain gain it would be 1e50. The limit
    // has to act in the conversion, not in the stored setting.
    ASSERT_TRUE(rig.setSettings(R"({"maxGain": 1000, "centerGain": 0})"));
    EXPECT_EQ(gain().getGainSettings().maxGain.load(), 1000.0f) << "the stored key keeps its value";
    rig.start();
    rig.set(Vor::GainEffect::kGain, 1.0f);
    for (float value : { 0.75f, 1.0f }) {
        EXPECT_TRUE(std::isfinite(gain().gainFromNormalized(value))) << value;
    }
    for (float sample : rig.process(kRamp))
        EXPECT_FALSE(std::isnan(sample));
}

TEST_F(GainEffectTest, TheMixFoldsIntoTheGainAndInvertNeverShows)
{
    ASSERT_TRUE(rig.setSettings(R"({"dryWetDezipperTime": 0})"));
    rig.start();
    // Knob 0 makes the wet signal silent, so only the dry share remains: the factor is 1 at
    // Dry/Wet 0 and 0.5 at Dry/Wet 0.5.
    rig.set(Vor::GainEffect::kGain, 0.0f);
    rig.set(VorEffect::kDryWetParameter, 0.0f);
    EXPECT_EQ(rig.process(kRamp), kRamp) << "Dry/Wet 0 is the exact input";
    rig.set(VorEffect::kDryWetParameter, 0.5f);
    const std::vector<float> halved = rig.process(kRamp);
    for (std::size_t i = 0; i < kRamp.size(); ++i)
        EXPECT_FLOAT_EQ(halved[i], 0.5f * kRamp[i]);

    const std::string before = gain().getParameterDisplay(Vor::GainEffect::kGain, 0.5f);
    // The smoothing time is given again because leaving it out would bring back 50 ms. Unity gain,
    // inverted and half mixed, gives 0.5 - 0.5 = 0, so full cancellation proves that invert is
    // active although the display has not changed.
    ASSERT_TRUE(rig.setSettings(R"({"invert": true, "dryWetDezipperTime": 0})"));
    EXPECT_EQ(gain().getParameterDisplay(Vor::GainEffect::kGain, 0.5f), before);
    rig.set(Vor::GainEffect::kGain, 0.5f);
    for (float sample : rig.process(kRamp))
        EXPECT_EQ(sample, 0.0f);
}

TEST_F(GainEffectTest, AGainChangeGlidesAndSettlesExactlyOnItsTarget)
{
    rig.start();
    rig.set(Vor::GainEffect::kGain, 0.5f);
    // Lets the voice come to rest at unity gain, so that the glide below has a known start.
    rig.process(std::vector<float>(1024, 1.0f));
    rig.set(Vor::GainEffect::kGain, 0.0f);
    const std::vector<float> glide = rig.process(std::vector<float>(128, 1.0f));
    EXPECT_GT(glide.front(), 0.9f) << "a 50 ms smoother starts close to the old gain";
    EXPECT_LT(glide.back(), glide.front());
    const std::vector<float> settled = rig.process(std::vector<float>(44100, 1.0f));
    // After a second, twenty times the smoothing time, the gain must be exactly 0 and not merely
    // close to it.
    EXPECT_EQ(settled.back(), 0.0f);
}

TEST_F(GainEffectTest, PerVoiceVoicesRenderAndTakeSettingsChanges)
{
    rig.start(VorPlugin::kPerVoiceLevel);
    ASSERT_NE(rig.noteVoice, nullptr);
    // The settings arrive after the voice has started and must still reach it. The centre is 12 dB
    // because the knob rests at 0.5, which reads the centre.
    ASSERT_TRUE(rig.setSettings(R"({"maxGain": 12, "centerGain": 12, "dryWetDezipperTime": 0})"));
    const std::vector<float> out = rig.process({ 0.25f });
    EXPECT_NEAR(out[0], 0.25f * Vor::dbToGain(12.0f), 1e-5f);
}
