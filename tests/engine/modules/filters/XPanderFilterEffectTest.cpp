// The multimode filter module: record, parameters and displays, settings and the voice class
// they choose, the response display, and the pass-through voice of a negative "oversample".

#include "engine/modules/filters/XPanderFilterEffect.h"
#include "framework/events/ParameterFormatters.h"
#include "framework/threading/Executionner.h"
#include "framework/voices/TuningScale.h"
#include "tests/engine/modules/filters/FilterRig.h"
#include "tests/support/EffectRig.h"
#include "tests/support/SingletonFixture.h"

#include <gtest/gtest.h>
#include <picojson.h>

#include <cmath>
#include <string>
#include <vector>

using namespace Felu::Test;
using Vor::XPanderFilterEffect;
using Info = XPanderFilterEffect::VoiceInfo;

namespace {

class XPanderFilterEffectTest : public SingletonFixture {
protected:
    // The cast is unchecked; the first test below confirms that the tag yields a filter at all.
    XPanderFilterEffect& module() { return *static_cast<XPanderFilterEffect*>(rig.effect.get()); }

    // The variant of the voice a started module renders with (O 0 for the pass-through voice).
    Info::Variant startedVariant(int level = VorPlugin::kPerVoiceLevel)
    {
        rig.start(level);
        // The -1 fields remain if no voice of the started module exposes the variant interface, so
        // a caller sees a value that no real variant has.
        Info::Variant variant { -1, -1, -1 };
        rig.effect->forEachVoice([&variant](VorPlugin::VorVoice* voice) {
            if (auto* info = dynamic_cast<Info*>(voice))
                variant = info->getVariant();
        });
        return variant;
    }

    // Being a member, the rig is destroyed before the singleton base of the fixture, so the module
    // goes while that base still exists.
    EffectRig rig { XPanderFilterEffect::kTag };
};

TEST_F(XPanderFilterEffectTest, IsCreatedByTagWithItsRecordAndTenParameters)
{
    ASSERT_NE(rig.effect.get(), nullptr);
    ASSERT_NE(dynamic_cast<VorFilter*>(rig.effect.get()), nullptr);
    const VorPluginInfo* info = rig.effect->getPluginInfo();
    EXPECT_STREQ(info->key, "@XPANDF");
    EXPECT_STREQ(info->displayName, "XPander Filter");
    EXPECT_STREQ(info->category, "Filters\\Multi");
    EXPECT_EQ(info->flags, 0x1eu);
    EXPECT_EQ(info->loadWeight, 0.1f);
    EXPECT_EQ(rig.effect->getNumParameters(), 10);
    // The filter's own parameters sit at 5 to 9, behind the five of the base. The last two carry
    // empty names yet still have a default and a display, so their index is the handle to use.
    const char* names[] = { "Cutoff", "Rez", "Mode", "", "" };
    const float defaults[] = { 0.5f, 0.5f, 0.0f, 0.0f, 0.0f };
    for (int i = 0; i < 5; ++i) {
        EXPECT_EQ(rig.effect->getParameterName(5 + i), names[i]) << i;
        EXPECT_EQ(rig.effect->getParameterDefault(5 + i), defaults[i]) << i;
    }
    EXPECT_EQ(rig.effect->getParameterName(3), "Dry/Wet");
    for (int i = 0; i < 10; ++i)
        EXPECT_FALSE(rig.effect->isParameterBipolar(i)) << i;
}

TEST_F(XPanderFilterEffectTest, DisplaysFrequencyModesAndPercentages)
{
    struct Case {
        int index;
        float value;
        const char* text;
    };
    // Mode values are scaled by 11 and rounded to one of twelve modes: 0.04 gives 0.44 and stays
    // at LP1, 0.05 gives 0.55 and becomes LP2. Values outside 0 to 1 are held at the nearer end,
    // and NaN falls to the first mode. The cutoff spans 134 notes: 0.5 is note 67, or 392 Hz,
    // while 1.0 would be note 134, about 18.8 kHz, and is held at 18 kHz.
    const Case cases[] = {
        { 5, 0.5f, "392 Hz" }, { 6, 0.5f, "50 %" },      { 7, 0.0f, "LP1" },      { 8, 0.0f, "LP1" },
        { 9, 0.0f, "0 %" },    { 5, 1.0f, "18.00 kHz" }, { 7, 0.04f, "LP1" },     { 7, 0.05f, "LP2" },
        { 7, 1.0f, "Phaser" }, { 8, 0.5f, "HP1" },       { 7, -0.5f, "LP1" },     { 8, 3.0f, "Phaser" },
        { 7, NAN, "LP1" },     { 8, -INFINITY, "LP1" },  { 7, INFINITY, "Phaser" }, { 9, 0.25f, "25 %" },
    };
    for (const Case& c : cases)
        EXPECT_EQ(rig.effect->getParameterDisplay(c.index, c.value), c.text) << c.index << " " << c.value;
    // A cutoff just under 1 kHz rounds to a whole number of Hz.
    EXPECT_EQ(Vudarar::formatFrequency(999.6f), "1000 Hz");
    // Normalising and mapping back must return to between 999.55 and 999.65 Hz. A larger error
    // could drop the text to 999 Hz or push the value over the point where the unit turns to kHz.
    const float nearKilohertz = rig.effect->normalizeParameterValue(5, 999.6f);
    EXPECT_NEAR(XPanderFilterEffect::cutoffFrequency(nearKilohertz), 999.6f, 0.05f);
    EXPECT_EQ(rig.effect->getParameterDisplay(5, nearKilohertz), "1000 Hz");
}

TEST_F(XPanderFilterEffectTest, RangesAndNormalisedCutoffStayInsideTheirLimits)
{
    // Note 0 of the default tuning is the bottom of the cutoff range, so the limit is read from
    // the scale and not written down a second time.
    const float lowest = Vudarar::TuningScale::getDefault().getNoteFrequency(0.0f);
    EXPECT_NEAR(lowest, 8.18f, 0.01f);
    EXPECT_EQ(rig.effect->getParameterRange(3), std::make_pair(0.0f, 100.0f));
    EXPECT_EQ(rig.effect->getParameterRange(6), std::make_pair(0.0f, 100.0f));
    EXPECT_EQ(rig.effect->getParameterRange(5), std::make_pair(lowest, 18000.0f));
    // 18 kHz is about note 133.25, and 133.25 / 134 gives 0.9944, so the top of the range lies a
    // little below 1. A higher frequency is held at 18 kHz first, which is why 20 kHz must give
    // exactly the same value.
    const float top = rig.effect->normalizeParameterValue(5, 18000.0f);
    EXPECT_NEAR(top, 0.99442f, 1e-4);
    EXPECT_EQ(rig.effect->normalizeParameterValue(5, 20000.0f), top);
    EXPECT_NEAR(rig.effect->normalizeParameterValue(5, lowest), 0.0f, 1e-6);
    // Below note 0 the note is negative: the value is held at 0.
    for (float hz : { 5.0f, 1.0f, 0.0f, -3.0f, NAN })
        EXPECT_EQ(rig.effect->normalizeParameterValue(5, hz), 0.0f) << hz;
    EXPECT_NEAR(rig.effect->normalizeParameterValue(6, 50.0f), 0.5f, 1e-6);
}

TEST_F(XPanderFilterEffectTest, TheResponseVersionMovesForItsOwnParametersOnly)
{
    auto& filter = module();
    // The count starts at 1 before anything is written. The five base parameters, Dry/Wet among
    // them, leave it there because they have no part in the response.
    EXPECT_EQ(filter.getWaveformVersion(), 1u);
    for (int i = 0; i < 5; ++i)
        filter.setParameter(i, 0.25f);
    EXPECT_EQ(filter.getWaveformVersion(), 1u);
    std::uint32_t expected = 1;
    // One write moves the count by one, from 1 to 6 over the five parameters. The value 0.3
    // differs from their defaults, so this does not settle what a repeated value does.
    for (int i = 5; i < 10; ++i) {
        filter.setParameter(i, 0.3f);
        EXPECT_EQ(filter.getWaveformVersion(), ++expected) << i;
        EXPECT_TRUE(filter.changesResponse(i));
    }
    // Indices 4 and 10 are the neighbours of the range 5 to 9, one on either side.
    EXPECT_FALSE(filter.changesResponse(4));
    EXPECT_FALSE(filter.changesResponse(10));
}

TEST_F(XPanderFilterEffectTest, TheResponseAtDefaultsBeginsWithTheShapedImpulseThroughOneStage)
{
    // The extra last element holds a marker. If the response wrote one sample too many, the marker
    // would be gone.
    std::vector<float> h(VorFilter::kImpulseResponseLength + 1, 123.0f);
    module().computeImpulseResponse(h.data());
    // These can be checked by hand for LP1 at 392 Hz and 44.1 kHz without oversampling. The stage
    // gain g is about 0.0272 and the scaled impulse saturates to about 1, so the first sample is g
    // x 2/3 = 0.0181. The stage then holds 2g, which gives 2g(1 - g) x 2/3 = 0.0353, and from
    // there the output shrinks by 1 - 2g per sample, to 0.0333.
    EXPECT_NEAR(h[0], 0.01812f, 0.000005f);
    EXPECT_NEAR(h[1], 0.03526f, 0.000005f);
    EXPECT_NEAR(h[2], 0.03334f, 0.000005f);
    EXPECT_EQ(h[VorFilter::kImpulseResponseLength], 123.0f);
    for (std::size_t i = 0; i < VorFilter::kImpulseResponseLength; ++i)
        ASSERT_TRUE(std::isfinite(h[i])) << i;
    // Extreme values: the cutoff held below Nyquist, out-of-range modes, full resonance.
    const float extremes[] = { 1.0f, 1.0f, 7.0f, -2.0f, 1.0f };
    for (int i = 0; i < 5; ++i)
        module().setParameter(5 + i, extremes[i]);
    module().computeImpulseResponse(h.data());
    for (std::size_t i = 0; i < VorFilter::kImpulseResponseLength; ++i)
        ASSERT_TRUE(std::isfinite(h[i])) << i;
}

TEST_F(XPanderFilterEffectTest, SettingsRoundTripWithIntegersAsIntegers)
{
    const picojson::value state = rig.settingsState();
    ASSERT_TRUE(state.is<picojson::object>());
    const picojson::object& members = state.get<picojson::object>();
    // Three integer choices and four smoothing times. A new setting has to raise this count.
    EXPECT_EQ(members.size(), 7u);
    // Integers have to be written as integers, since reading back a fractional number for such a
    // key falls to the default.
    for (const char* key : { "cutoffApproximationMode", "distortionModel", "oversample" })
        EXPECT_TRUE(state.get(key).is<std::int64_t>()) << key;
    const struct {
        const char* key;
        double value;
    } times[] = { { "cutoffSmoothingTimeMs", 50.0 },
                  { "rezSmoothingTimeMs", 20.0 },
                  { "morphSmoothingTimeMs", 20.0 },
                  { "dryWetSmoothingTimeMs", 20.0 } };
    for (const auto& t : times) {
        // picojson also accepts a stored integer as a double, so this check does not care in which
        // of the two forms a time was written.
        ASSERT_TRUE(state.get(t.key).is<double>()) << t.key;
        EXPECT_EQ(state.get(t.key).get<double>(), t.value) << t.key;
    }
    EXPECT_EQ(state.get("oversample").get<std::int64_t>(), 1);
    ASSERT_TRUE(rig.setSettings(R"({"cutoffApproximationMode": 1, "cutoffSmoothingTimeMs": 12.5,
        "rezSmoothingTimeMs": 3, "morphSmoothingTimeMs": 0, "dryWetSmoothingTimeMs": 7,
        "distortionModel": 2, "oversample": -1})"));
    // The text written after one load must load again and come out unchanged, which covers the
    // negative oversample as well as times given with and without a fraction.
    const std::string written = rig.settingsState().serialize();
    ASSERT_TRUE(rig.setSettings(written));
    EXPECT_EQ(rig.settingsState().serialize(), written);
    EXPECT_EQ(rig.settingsState().get("oversample").get<std::int64_t>(), -1);
}

TEST_F(XPanderFilterEffectTest, SettingsChooseTheVoiceClass)
{
    struct Case {
        const char* settings;
        std::int64_t storedOversample;
        Info::Variant variant;
    };
    // The stored oversample is a choice, not a factor: 0 and 1 both run at twice the rate, 2 at
    // four times, and 5 is held at 2. Warp and saturator numbers outside 0 to 2, negative ones
    // included, take the last class. The boolean key, when present, overrides the mode: true gives
    // warp 0 and false gives warp 2. 4294967297 is 2^32 + 1, whose low 32 bits are 1.
    const Case cases[] = {
        { "{}", 1, { 2, 0, 0 } },
        { R"({"oversample": 5})", 2, { 4, 0, 0 } },
        { R"({"oversample": 0})", 0, { 2, 0, 0 } },
        { R"({"oversample": 1})", 1, { 2, 0, 0 } },
        { R"({"oversample": 2, "cutoffApproximationMode": 1, "distortionModel": 1})", 2, { 4, 1, 1 } },
        { R"({"distortionModel": 7})", 1, { 2, 0, 2 } },
        { R"({"distortionModel": -3, "cutoffApproximationMode": 9})", 1, { 2, 2, 2 } },
        { R"({"cutoffApproximation": true, "cutoffApproximationMode": 1})", 1, { 2, 0, 0 } },
        { R"({"cutoffApproximation": false, "cutoffApproximationMode": 1})", 1, { 2, 2, 0 } },
        // The mode is compared by its low 32 bits.
        { R"({"cutoffApproximationMode": 4294967297})", 1, { 2, 1, 0 } },
    };
    for (const Case& c : cases) {
        // A new rig per case lets a key missing from the settings be judged against its default,
        // not against what the case before it left.
        EffectRig each(XPanderFilterEffect::kTag);
        ASSERT_TRUE(each.setSettings(c.settings)) << c.settings;
        EXPECT_EQ(each.settingsState().get("oversample").get<std::int64_t>(), c.storedOversample) << c.settings;
        each.start(VorPlugin::kPerVoiceLevel);
        auto* info = dynamic_cast<Info*>(each.noteVoice);
        ASSERT_NE(info, nullptr) << c.settings;
        EXPECT_EQ(info->getVariant().oversample, c.variant.oversample) << c.settings;
        EXPECT_EQ(info->getVariant().warp, c.variant.warp) << c.settings;
        EXPECT_EQ(info->getVariant().saturator, c.variant.saturator) << c.settings;
        // The lease is declared after the rig and so is released before the rig is torn down at
        // the end of the pass.
        Vudarar::VoiceManagerLease lease(each.effect.get());
        ASSERT_TRUE(lease);
        EXPECT_EQ(lease->getPoolSize(), static_cast<std::size_t>(each.effect->getMaxVoices())) << c.settings;
    }
    // The fixture's own rig still has default settings here. At the global level its pool holds a
    // single voice, against the full number of voices per note above.
    const Info::Variant global = startedVariant(VorPlugin::kGlobalLevel);
    EXPECT_EQ(global.oversample, 2);
    Vudarar::VoiceManagerLease lease(rig.effect.get());
    EXPECT_EQ(lease->getPoolSize(), 1u);
}

TEST_F(XPanderFilterEffectTest, KeysOfTheWrongTypeTakeTheirDefaultsAndANonObjectResetsAll)
{
    // These values are valid JSON of the wrong type for their key, so loading succeeds and the
    // defaults of 1, 0, 0, 50 and three times 20 are taken one key at a time.
    ASSERT_TRUE(rig.setSettings(R"({"oversample": 1.5, "distortionModel": "2", "cutoffApproximationMode": true,
        "cutoffSmoothingTimeMs": "fast", "rezSmoothingTimeMs": [1], "morphSmoothingTimeMs": null,
        "dryWetSmoothingTimeMs": {}, "cutoffApproximation": 1})"));
    const picojson::value state = rig.settingsState();
    EXPECT_EQ(state.get("oversample").get<std::int64_t>(), 1);
    EXPECT_EQ(state.get("distortionModel").get<std::int64_t>(), 0);
    EXPECT_EQ(state.get("cutoffApproximationMode").get<std::int64_t>(), 0);
    EXPECT_EQ(state.get("cutoffSmoothingTimeMs").get<double>(), 50.0);
    EXPECT_EQ(state.get("rezSmoothingTimeMs").get<double>(), 20.0);
    EXPECT_EQ(state.get("morphSmoothingTimeMs").get<double>(), 20.0);
    EXPECT_EQ(state.get("dryWetSmoothingTimeMs").get<double>(), 20.0);

    const std::string defaults = state.serialize();
    for (const char* bad : { "[1, 2]", "3", "\"text\"", "null", "true" }) {
        // Three settings are moved off their defaults first; otherwise a load that ignored the
        // non-object would pass as a reset.
        ASSERT_TRUE(rig.setSettings(R"({"oversample": 2, "distortionModel": 1, "rezSmoothingTimeMs": 4})"));
        EXPECT_TRUE(rig.setSettings(bad)) << bad;
        EXPECT_EQ(rig.settingsState().serialize(), defaults) << bad;
    }
}

TEST_F(XPanderFilterEffectTest, ANegativeOversampleRoundTripsAndPassesTheSignalUnfiltered)
{
    ASSERT_TRUE(rig.setSettings(R"({"oversample": -1})"));
    EXPECT_EQ(rig.settingsState().get("oversample").get<std::int64_t>(), -1);
    for (int level : { VorPlugin::kPerVoiceLevel, VorPlugin::kGlobalLevel }) {
        EffectRig each(XPanderFilterEffect::kTag);
        // Here -4 stands for negative values other than -1, which must choose the same
        // pass-through voice.
        ASSERT_TRUE(each.setSettings(R"({"oversample": -4})"));
        each.start(level);
        {
            // The inner block ends the lease before the rig renders, so it is not held across the
            // processing call.
            Vudarar::VoiceManagerLease lease(each.effect.get());
            ASSERT_TRUE(lease) << level;
        }
        std::vector<float> input(1000);
        for (std::size_t i = 0; i < input.size(); ++i)
            input[i] = std::sin(0.37f * static_cast<float>(i));
        // Whole vectors are compared exactly, so even a rounding step in the pass-through path
        // would fail.
        EXPECT_EQ(each.process(input), input) << level;
        // Restarting and a rate change keep a manager.
        each.effect->restartVoices(false, level != VorPlugin::kPerVoiceLevel);
        each.effect->setSampleRate(48000.0f);
        Vudarar::VoiceManagerLease lease(each.effect.get());
        EXPECT_TRUE(lease) << level;
    }
}

} // namespace
