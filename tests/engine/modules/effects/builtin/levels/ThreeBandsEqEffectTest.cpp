/*
 * Renders noise, silence and constant signals through a three-band equaliser and checks its gains,
 * corner frequencies, settings and voices against the laws they should follow. The tests share one
 * fixture whose rig owns the effect: settings and parameters go in through the rig, and a rendered
 * span carries them to the voice. Frequency checks don't measure the output; they read the voice's
 * filter coefficients after a short span and evaluate the transfer function. Tests that look at a
 * voice must therefore start the rig first and render before reading.
 */
#include "engine/modules/effects/builtin/levels/ThreeBandsEqEffect.h"

#include "tests/support/CountingAllocator.h"
#include "tests/support/EffectRig.h"
#include "tests/support/SingletonFixture.h"
#include "tests/support/SpectrumAnalysis.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <complex>
#include <cstdio>
#include <random>
#include <vector>

using namespace Felu::Test;
using Vor::ThreeBandsEqEffect;

namespace {

constexpr double kPi = 3.141592653589793;

class ThreeBandsEqEffectTest : public SingletonFixture {
protected:
    // The unchecked cast holds because the rig is built from this effect's own tag; the factory
    // test below proves the type with a dynamic_cast.
    ThreeBandsEqEffect& eq() { return *static_cast<ThreeBandsEqEffect*>(rig.effect.get()); }

    // Gives null when the lease is not granted. The callers dereference the result directly, so
    // the rig must have been started and have an active voice.
    ThreeBandsEqEffect::Voice* voice()
    {
        Vudarar::VoiceManagerLease lease(rig.effect.get());
        return lease ? static_cast<ThreeBandsEqEffect::Voice*>(lease->getActiveVoice(0)) : nullptr;
    }

    // Renders one span so that the voice takes its parameters, then the response of its section.
    double responseDb(double hz)
    {
        // The coefficients follow a parameter or setting only once a span is rendered, so without
        // this silent span the response would be that of the previous values.
        rig.process(std::vector<float>(16, 0.0f));
        const auto& f = voice()->getFilter();
        // A delay of one sample at frequency hz, as a point on the unit circle. At 0 Hz it is 1
        // and at half the rate it is -1, so the two ends of the spectrum can be asked for exactly.
        const std::complex<double> z1 = std::polar(1.0, -2.0 * kPi * hz / f.rate);
        const std::complex<double> z2 = z1 * z1;
        const double b0 = f.b0, b1 = f.b1, b2 = f.b2, a1 = f.a1, a2 = f.a2;
        // The leading denominator coefficient is taken as 1, and the filter's running state plays
        // no part, so earlier audio can't disturb the result.
        return 20.0 * std::log10(std::abs((b0 + b1 * z1 + b2 * z2) / (1.0 + a1 * z1 + a2 * z2)));
    }

    // Each test gets a new fixture and so a new rig, which keeps settings from leaking between
    // tests. As a member it is built after the SingletonFixture base and destroyed before it.
    EffectRig rig { ThreeBandsEqEffect::kTag };
};

// Uniform samples from -1 up to 1. The seed is printed so that a failing run can be repeated with
// the same input.
std::vector<float> noise(std::size_t frames, unsigned seed)
{
    std::printf("noise seed %u\n", seed);
    std::mt19937 random(seed);
    std::uniform_real_distribution<float> sample(-1.0f, 1.0f);
    std::vector<float> out(frames);
    for (float& s : out)
        s = sample(random);
    return out;
}

} // namespace

TEST_F(ThreeBandsEqEffectTest, TheFactoryCreatesItWithItsRecordAndParameters)
{
    ASSERT_NE(dynamic_cast<ThreeBandsEqEffect*>(rig.effect.get()), nullptr);
    const VorPluginInfo* info = rig.effect->getPluginInfo();
    EXPECT_STREQ(info->displayName, "3-band EQ");
    EXPECT_STREQ(info->category, "EQ");
    // The effect's own five parameters sit at indices 5 to 9, after five others that include
    // Dry/Wet at 3. The other tests use these raw indices, so a change of order breaks them all.
    ASSERT_EQ(rig.effect->getNumParameters(), 10);
    const char* names[] = { "Low Frequency", "Hi Frequency", "Low Gain", "Mid Gain", "Hi Gain" };
    const float defaults[] = { 0.5f, 0.5f, 0.888888896f, 0.888888896f, 0.888888896f };
    for (int i = 0; i < 5; ++i) {
        EXPECT_EQ(rig.effect->getParameterName(5 + i), names[i]);
        EXPECT_EQ(rig.effect->getParameterDefault(5 + i), defaults[i]);
        EXPECT_EQ(rig.effect->getParameterNumSteps(5 + i), 0);
    }
    EXPECT_EQ(rig.effect->getParameterName(3), "Dry/Wet");
}

TEST_F(ThreeBandsEqEffectTest, AtItsDefaultsItShowsItsCornersAndPassesTheSignalUnchanged)
{
    // Half way on an exponential law is the geometric mean of its ends: 50 * sqrt(750 / 50) is
    // about 193.6 Hz, and 2000 * sqrt(15000 / 2000) about 5477 Hz.
    EXPECT_EQ(rig.effect->getParameterDisplay(5, 0.5f), "194 Hz");
    EXPECT_EQ(rig.effect->getParameterDisplay(6, 0.5f), "5.48 kHz");
    // The default is 8/9 as a float: with the range -48 to 6 dB, -48 + 54 * 8/9 = 0 dB. With all
    // three bands there, the output must match the input.
    for (int index = 7; index < 10; ++index)
        EXPECT_EQ(rig.effect->getParameterDisplay(index, 0.888888896f), "0.0 dB") << index;
    rig.start();
    const std::vector<float> input = noise(4096, 61);
    const std::vector<float> out = rig.process(input);
    for (std::size_t i = 0; i < input.size(); ++i)
        ASSERT_NEAR(out[i], input[i], 1e-6f) << i;
}

TEST_F(ThreeBandsEqEffectTest, CornerDisplaysFollowTheExponentialLaws)
{
    struct Case {
        int index;
        float value;
        const char* text;
    };
    const Case cases[] = { { 5, 0.0f, "50 Hz" }, { 5, 1.0f, "750 Hz" }, { 6, 0.0f, "2.00 kHz" }, { 6, 1.0f, "15.00 kHz" },
                           { 7, 0.0f, "-48.0 dB" }, { 9, 1.0f, "6.0 dB" } };
    for (const auto& c : cases)
        EXPECT_EQ(rig.effect->getParameterDisplay(c.index, c.value), c.text) << c.index << " " << c.value;
    EXPECT_EQ(rig.effect->getParameterRange(5), std::make_pair(50.0f, 750.0f));
    EXPECT_EQ(rig.effect->getParameterRange(6), std::make_pair(2000.0f, 15000.0f));
    EXPECT_EQ(rig.effect->getParameterRange(7), std::make_pair(-48.0f, 6.0f));
    EXPECT_EQ(rig.effect->getParameterRange(3), std::make_pair(0.0f, 100.0f));
    // Index 10 is one past the last parameter; it gets the plain 0 to 100 range.
    EXPECT_EQ(rig.effect->getParameterRange(10), std::make_pair(0.0f, 100.0f));
}

TEST_F(ThreeBandsEqEffectTest, TheGainLawPassesThroughTheThreeStoredGains)
{
    ASSERT_TRUE(rig.setSettings(R"({"minBandGain": -24, "centerBandGain": 0, "maxBandGain": 12})"));
    auto& s = *static_cast<ThreeBandsEqEffect::ThreeBandEqSettings*>(rig.effect->getSettings());
    // Taken as a*x*x + b*x + c, these give -24 at x = 0, -6 + 30 - 24 = 0 at x = 0.5 and -24 + 60
    // - 24 = 12 at x = 1, the three gains just loaded.
    EXPECT_EQ(s.a.load(), -24.0f);
    EXPECT_EQ(s.b.load(), 60.0f);
    EXPECT_EQ(s.c.load(), -24.0f);
    EXPECT_FLOAT_EQ(eq().gainOf(0.5f), 0.0f);
    EXPECT_FLOAT_EQ(eq().gainOf(1.0f), 12.0f);
    EXPECT_EQ(rig.effect->getParameterRange(8), std::make_pair(-24.0f, 12.0f));
    // A vertex inside [0, 1] widens the range.
    ASSERT_TRUE(rig.setSettings(R"({"minBandGain": 0, "centerBandGain": 10, "maxBandGain": 0})"));
    // Here the law is -40*x*x + 40*x: both ends are 0 dB but the peak at x = 0.5 is 10 dB, so a
    // range taken from the ends alone would be empty.
    EXPECT_EQ(rig.effect->getParameterRange(7), std::make_pair(0.0f, 10.0f));
}

TEST_F(ThreeBandsEqEffectTest, BandGainsShapeTheResponse)
{
    struct Case {
        int index;
        float value;
        double hz;
        double expectedDb;
    };
    // The corners at the default parameter value 0.5, from the ratios 750 / 50 = 15 and 15000 /
    // 2000 = 7.5.
    const double lowCorner = 50.0 * std::pow(15.0, 0.5);
    const double highCorner = 2000.0 * std::pow(7.5, 0.5);
    // At its corner a band reaches half its gain in dB: -24 of -48 for the low band, 3 of 6 for
    // the high one. Far on the other side it must leave the signal at 0 dB.
    const Case cases[] = {
        { 7, 0.0f, 0.0, -48.0 },        { 7, 0.0f, lowCorner, -24.0 }, { 7, 0.0f, 20000.0, 0.0 },
        { 9, 1.0f, highCorner, 3.0 },   { 9, 1.0f, 22050.0, 6.0 },     { 9, 1.0f, 0.0, 0.0 },
    };
    rig.start();
    for (const auto& c : cases) {
        // The rig is kept across cases, so all three gains return to 0 dB before one of them is
        // moved.
        for (int index = 7; index < 10; ++index)
            rig.set(index, ThreeBandsEqEffect::kDefaultGainValue);
        rig.set(c.index, c.value);
        EXPECT_NEAR(responseDb(c.hz), c.expectedDb, 0.1) << c.index << " at " << c.hz;
    }
}

TEST_F(ThreeBandsEqEffectTest, TheOutputIsTheEqualisedSignalMixedByDryWet)
{
    rig.start();
    rig.set(7, 0.0f);
    rig.set(9, 1.0f);
    rig.set(VorEffect::kDryWetParameter, 1.0f);
    const std::vector<float> input = noise(2048, 62);
    const std::vector<float> wet = rig.process(input);
    // Clearing the filter state makes the second render start as the first did; otherwise the tail
    // of the first would make its wet part differ from the one stored in wet.
    rig.effect->forEachActiveVoice([](VorPlugin::VorVoice* v) { v->clear(); });
    rig.set(VorEffect::kDryWetParameter, 0.5f);
    const std::vector<float> half = rig.process(input);
    rig.set(VorEffect::kDryWetParameter, 0.0f);
    const std::vector<float> dry = rig.process(input);
    for (std::size_t i = 0; i < input.size(); ++i) {
        ASSERT_NEAR(half[i], 0.5f * (wet[i] + input[i]), 1e-5f) << i;
        // With Dry/Wet at 0 the input must come through bit for bit, whatever the filter state
        // holds, so no clearing is needed before this render.
        ASSERT_EQ(dry[i], input[i]) << i;
    }
}

TEST_F(ThreeBandsEqEffectTest, TheHighCornerIsHeldBelowNyquist)
{
    ASSERT_TRUE(rig.setSettings(R"({"maxHiFreq": 30000})"));
    rig.start();
    rig.set(6, 1.0f);
    rig.process(std::vector<float>(16, 0.0f));
    // The law asks for 30000 Hz, above the 22050 Hz Nyquist limit of a 44100 Hz rate. The value
    // held is 0.499 * 44100 = 22005.9 Hz, which keeps the coefficients finite.
    EXPECT_FLOAT_EQ(voice()->getFilter().f2, 22005.9f);
    EXPECT_TRUE(std::isfinite(voice()->getFilter().b1));
}

TEST_F(ThreeBandsEqEffectTest, NormalisingInvertsEachLaw)
{
    struct Case {
        const char* settings;
        int index;
        float value;
    };
    // Each value goes through the forward law and back. With gains -24, 0 and 12, x = 0.7 gives
    // 6.24 dB, which x = 1.8 gives too; only the root inside [0, 1] is right.
    const Case cases[] = {
        { "{}", 5, 0.3f },
        { "{}", 6, 0.9f },
        { "{}", 7, 0.25f },
        { R"({"minBandGain": -24, "centerBandGain": 0, "maxBandGain": 12})", 8, 0.7f },
        { R"({"minBandGain": 0, "centerBandGain": 4, "maxBandGain": 12})", 9, 0.4f },
    };
    for (const auto& c : cases) {
        ASSERT_TRUE(rig.setSettings(c.settings));
        float plain = 0.0f;
        if (c.index == 5)
            plain = eq().lowFrequencyOf(c.value);
        else if (c.index == 6)
            plain = eq().highFrequencyOf(c.value);
        else
            plain = eq().gainOf(c.value);
        EXPECT_NEAR(rig.effect->normalizeParameterValue(c.index, plain), c.value, 1e-4f) << c.settings << " " << c.index;
    }
    // A falling law whose vertex lies left of 0: the root inside [0, 1] is the one taken.
    ASSERT_TRUE(rig.setSettings(R"({"minBandGain": 12, "centerBandGain": 0, "maxBandGain": -24})"));
    // The law is -24*x*x - 12*x + 12 with its vertex at -0.25. The gain at 0.4 is 3.36 dB, and the
    // other root, -0.9, must be rejected.
    EXPECT_NEAR(rig.effect->normalizeParameterValue(9, eq().gainOf(0.4f)), 0.4f, 1e-4f);
    // a = 0 and b = 0: a flat law has no inverse.
    ASSERT_TRUE(rig.setSettings(R"({"minBandGain": 3, "centerBandGain": 3, "maxBandGain": 3})"));
    EXPECT_EQ(rig.effect->normalizeParameterValue(7, 3.0f), 0.0f);
    // d < 0: a value beyond the vertex.
    ASSERT_TRUE(rig.setSettings(R"({"minBandGain": 0, "centerBandGain": 10, "maxBandGain": 0})"));
    // For -40*x*x + 40*x = 20 the discriminant is 1600 - 3200, so there is no real root and the
    // result falls back to 0.
    EXPECT_EQ(rig.effect->normalizeParameterValue(7, 20.0f), 0.0f);
    // d = 0: the vertex itself.
    EXPECT_NEAR(rig.effect->normalizeParameterValue(7, 10.0f), 0.5f, 1e-6f);
    // A negative frequency has no logarithm, so the exponential law can't be inverted and 0 is
    // returned.
    EXPECT_EQ(rig.effect->normalizeParameterValue(5, -10.0f), 0.0f);
}

TEST_F(ThreeBandsEqEffectTest, OwnParametersMoveTheCurveVersionAndDryWetDoesNot)
{
    const std::uint32_t before = eq().getWaveformVersion();
    rig.effect->setParameter(VorEffect::kDryWetParameter, 0.3f);
    EXPECT_EQ(eq().getWaveformVersion(), before);
    for (int index = 5; index < 10; ++index) {
        rig.effect->setParameter(index, 0.2f);
        // Each of the five changes adds exactly one: index 5 gives before + 1 and index 9 gives
        // before + 5.
        EXPECT_EQ(eq().getWaveformVersion(), before + static_cast<std::uint32_t>(index - 4)) << index;
    }
}

TEST_F(ThreeBandsEqEffectTest, SilenceAfterSoundLeavesNoDenormalStates)
{
    rig.start();
    rig.set(7, 0.0f);
    rig.set(9, 0.0f);
    rig.process(noise(512, 63));
    // Feedback states decay towards zero in silence and could linger as denormals, which are slow
    // on many processors. They are checked after each block of 44100 frames, and must be either
    // exactly zero or normal.
    for (int second = 0; second < 10; ++second) {
        const std::vector<float> out = rig.process(std::vector<float>(44100, 0.0f));
        for (float s : voice()->getFilter().state)
            ASSERT_TRUE(s == 0.0f || std::fpclassify(s) == FP_NORMAL) << second;
        ASSERT_TRUE(allFiniteAndNormal(out)) << second;
    }
}

TEST_F(ThreeBandsEqEffectTest, TheFastPrewarpMovesTheCornersSlightly)
{
    rig.start();
    rig.set(7, 0.0f);
    const double exact = responseDb(50.0 * std::pow(15.0, 0.5));
    ASSERT_TRUE(rig.setSettings(R"({"accuracy": 1})"));
    EXPECT_EQ(eq().getAccuracy(), 1);
    const double fast = responseDb(50.0 * std::pow(15.0, 0.5));
    EXPECT_NEAR(exact, -24.0, 0.1);
    // The lower bound shows that the setting reached the voice's coefficients, the upper one that
    // the approximation stays near the exact corner.
    EXPECT_GT(std::fabs(fast - exact), 0.2);
    EXPECT_LT(std::fabs(fast - exact), 2.0);
}

TEST_F(ThreeBandsEqEffectTest, AWrittenStateReadsBackToTheSameValues)
{
    ASSERT_TRUE(rig.setSettings(R"({"accuracy": 2, "minLowFreq": 40, "maxLowFreq": 900, "minHiFreq": 1500,
                                    "maxHiFreq": 18000, "minBandGain": -30, "centerBandGain": -6, "maxBandGain": 9})"));
    const picojson::value written = rig.settingsState();
    ASSERT_TRUE(written.get("accuracy").is<std::int64_t>());
    // Loading an empty object in between is meant to take the settings away from the written
    // values, so that the final match comes from the second load.
    ASSERT_TRUE(rig.setSettings("{}"));
    ASSERT_TRUE(rig.setSettings(written.serialize()));
    EXPECT_EQ(rig.settingsState().serialize(), written.serialize());
    EXPECT_EQ(written.get("maxHiFreq").get<double>(), 18000.0);
    // A state that holds only the older key still sets the highest high corner.
    ASSERT_TRUE(rig.setSettings(R"({"_maxHiFreq": 12000})"));
    EXPECT_EQ(rig.settingsState().get("maxHiFreq").get<double>(), 12000.0);
    // When both keys are present the newer one wins, whichever comes first in the text.
    ASSERT_TRUE(rig.setSettings(R"({"_maxHiFreq": 12000, "maxHiFreq": 16000})"));
    EXPECT_EQ(rig.settingsState().get("maxHiFreq").get<double>(), 16000.0);
}

TEST_F(ThreeBandsEqEffectTest, BadSettingsTakeDefaultsOrSafeBoundsAndTheOutputStaysFinite)
{
    struct Case {
        const char* settings;
        const char* key;
        double expected;
    };
    // Numbers out of bounds are clamped, and a maximum below its minimum is raised to it, as 100
    // becomes 5000. Wrong types take that key's default. 1e39 doesn't fit in a float and also
    // gives the default, while 1e30 fits and is clamped to 150.
    const Case cases[] = {
        { R"({"minLowFreq": 0})", "minLowFreq", 1.0 },
        { R"({"minLowFreq": -100, "maxLowFreq": -5})", "maxLowFreq", 1.0 },
        { R"({"minHiFreq": 0, "maxHiFreq": 1e9})", "maxHiFreq", 100000.0 },
        { R"({"minHiFreq": 5000, "maxHiFreq": 100})", "maxHiFreq", 5000.0 },
        { R"({"minLowFreq": 1e39})", "minLowFreq", 50.0 },
        { R"({"maxBandGain": 1e30})", "maxBandGain", 150.0 },
        { R"({"minBandGain": "loud", "maxHiFreq": true})", "minBandGain", -48.0 },
        { R"({"minBandGain": "loud", "maxHiFreq": true})", "maxHiFreq", 15000.0 },
        { R"({"accuracy": "fast"})", "accuracy", 0.0 },
        { R"({"accuracy": 1e300})", "accuracy", 0.0 },
        { R"([1, 2])", "minLowFreq", 50.0 },
        { R"("text")", "maxBandGain", 6.0 },
    };
    rig.start();
    const std::vector<float> input = noise(2048, 64);
    for (const auto& c : cases) {
        // These values differ from the defaults, so a case expecting 50 Hz or accuracy 0 can't
        // pass on settings left as they were.
        ASSERT_TRUE(rig.setSettings(R"({"minLowFreq": 60, "accuracy": 3})"));
        rig.setSettings(c.settings);
        const picojson::value state = rig.settingsState();
        const picojson::value& member = state.get(c.key);
        // Accuracy is stored as an integer and the other keys as doubles, so the member's type
        // decides how it is read.
        const double got = member.is<std::int64_t>() ? static_cast<double>(member.get<std::int64_t>())
                                                     : member.get<double>();
        EXPECT_EQ(got, c.expected) << c.settings << " " << c.key;
        // Both ends of every own parameter are rendered, since the extreme corners and gains come
        // from the settings under test.
        for (int index = 5; index < 10; ++index) {
            for (float value : { 0.0f, 1.0f }) {
                rig.set(index, value);
                const std::vector<float> out = rig.process(input);
                ASSERT_TRUE(std::all_of(out.begin(), out.end(), [](float v) { return std::isfinite(v); }))
                    << c.settings << " parameter " << index << " at " << value;
            }
        }
    }
}

TEST_F(ThreeBandsEqEffectTest, ANoteVoiceStartsAndRendersWithoutAllocating)
{
    rig.start(VorPlugin::kPerVoiceLevel);
    ASSERT_NE(rig.noteVoice, nullptr);
    rig.effect->stopVoiceOf(rig.noteVoice);
    // The buffers are allocated before the counting scope opens, so that only starting,
    // triggering, modulating and rendering the voice are counted.
    std::vector<float> left(512, 0.3f), right(512, -0.3f);
    float* channels[2] = { left.data(), right.data() };
    CountingAllocator::Scope scope;
    rig.noteVoice = static_cast<VorPlugin::VorVoice*>(rig.effect->startVoice(EffectRig::kNote, EffectRig::kVelocity, 0, nullptr));
    ASSERT_NE(rig.noteVoice, nullptr);
    rig.noteVoice->trigger();
    rig.noteVoice->setModulationValue(ThreeBandsEqEffect::kLowGain, 0.2f);
    rig.render(channels, 512);
    EXPECT_EQ(scope.allocations(), 0u);
    // A constant signal lies wholly in the low band, so the modulated low gain must have moved the
    // last sample; at 0 dB it would have stayed at 0.3.
    EXPECT_NE(left[511], 0.3f);
}
