#include "engine/modules/effects/builtin/time/VorDelay.h"

#include "engine/modules/effects/builtin/levels/GainEffect.h"

#include "engine/content/TempoSyncDivisions.h"
#include "engine/content/VorProject.h"
#include "engine/model/VorTempoSync.h"
#include "framework/voices/TuningScale.h"
#include "tests/support/EffectRig.h"
#include "tests/support/SingletonFixture.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <numeric>
#include <random>
#include <cstdio>
#include <algorithm>
#include <string>
#include <vector>

using namespace Felu::Test;
using Vor::VorDelay;

namespace {
namespace VorDelayTestHelpers {
constexpr float kRate = EffectRig::kSampleRate;
} // namespace VorDelayTestHelpers
// The default delay: 250.5 ms at 44.1 kHz, heard one sample after its target.
constexpr double kDefaultTarget = 11047.05;
constexpr double kDefaultHeard = kDefaultTarget + 1.0;

class VorDelayTest : public SingletonFixture {
protected:
    VorDelay* delay() { return static_cast<VorDelay*>(rig.effect.get()); }

    VorDelay::Voice* voice()
    {
        Vudarar::VoiceManagerLease lease(rig.effect.get());
        return lease ? static_cast<VorDelay::Voice*>(lease->getActiveVoice(0)) : nullptr;
    }

    // Starts the global voice with the settings `json` (read before the voice starts).
    void startWith(const std::string& json)
    {
        ASSERT_TRUE(rig.setSettings(json));
        rig.start();
        ASSERT_NE(voice(), nullptr);
    }

    // Left and right outputs of `frames` samples of an impulse of height `left`/`right` at 0.
    std::vector<std::vector<float>> impulse(int frames, float left = 1.0f, float right = 1.0f)
    {
        std::vector<float> l(static_cast<std::size_t>(frames)), r(static_cast<std::size_t>(frames));
        l[0] = left;
        r[0] = right;
        float* channels[2] = { l.data(), r.data() };
        rig.render(channels, frames);
        return { l, r };
    }

    // The sum of `signal` within ± 2 samples of `at`, and its centre of mass there.
    static double areaAround(const std::vector<float>& signal, double at)
    {
        double sum = 0.0;
        for (auto i = static_cast<std::ptrdiff_t>(at) - 2; i <= static_cast<std::ptrdiff_t>(at) + 3; ++i)
            sum += signal[static_cast<std::size_t>(i)];
        return sum;
    }
    static double centreAround(const std::vector<float>& signal, double at)
    {
        double sum = 0.0;
        double moment = 0.0;
        for (auto i = static_cast<std::ptrdiff_t>(at) - 2; i <= static_cast<std::ptrdiff_t>(at) + 3; ++i) {
            sum += signal[static_cast<std::size_t>(i)];
            moment += static_cast<double>(i) * signal[static_cast<std::size_t>(i)];
        }
        return moment / sum;
    }

    EffectRig rig { VorDelay::kTag };
};

constexpr const char* kUnfiltered = R"({"hasFilter": false})";

} // namespace

TEST_F(VorDelayTest, TheFactoryCreatesItWithItsRecordAndNineteenParameters)
{
    ASSERT_NE(delay(), nullptr);
    const VorPluginInfo* info = rig.effect->getPluginInfo();
    EXPECT_STREQ(info->displayName, "Stereo Delay");
    EXPECT_STREQ(info->category, "Effects");
    EXPECT_EQ(info->flags, 0x111eu);
    EXPECT_EQ(info->panelVersion, 258u);
    ASSERT_EQ(rig.effect->getNumParameters(), 19);

    struct Case {
        int index;
        const char* name;
        float value;
        bool bipolar;
    };
    const Case cases[] = {
        { 5, "Left delay", 0.5f, false },      { 6, "Right delay", 0.5f, false },
        { 7, "Feedback (L)", 0.25f, true },    { 8, "Damping", 0.5f, false },
        { 9, "Filter Type", 0.0f, false },     { 10, "Cross-mix", 0.0f, false },
        { 11, "Post-Fb filter", 0.0f, false }, { 12, "Process Mode", 0.0f, false },
        { 13, "Left Enabled", 1.0f, false },   { 14, "Right Enabled", 1.0f, false },
        { 15, "Feedback (R)", 0.25f, true },   { 16, "Feedback(L>R)", 0.25f, true },
        { 17, "Feedback (R>L)", 0.25f, true }, { 18, "Input Balance", 0.5f, true },
    };
    for (const auto& c : cases) {
        EXPECT_EQ(rig.effect->getParameterName(c.index), c.name);
        EXPECT_EQ(rig.effect->getParameterDefault(c.index), c.value) << c.name;
        EXPECT_EQ(rig.effect->isParameterBipolar(c.index), c.bipolar) << c.name;
        EXPECT_EQ(rig.effect->getParameterNumSteps(c.index), 0) << c.name;
        const auto range = rig.effect->getParameterRange(c.index);
        if (c.index <= 6)
            EXPECT_EQ(range, std::make_pair(1.0f, 500.0f)) << c.name;
        else
            EXPECT_EQ(range, c.bipolar ? std::make_pair(-100.0f, 100.0f) : std::make_pair(0.0f, 100.0f)) << c.name;
    }
    EXPECT_EQ(rig.effect->getParameterName(3), "Dry/Wet");
    EXPECT_FLOAT_EQ(rig.effect->normalizeParameterValue(VorDelay::kLeftDelay, 250.5f), 0.5f);
    EXPECT_FLOAT_EQ(rig.effect->normalizeParameterValue(VorDelay::kFeedbackLeft, 50.0f), 0.75f);
    ASSERT_TRUE(rig.setSettings(R"({"minDelayTime": 20, "maxDelayTime": 20})"));
    EXPECT_EQ(rig.effect->normalizeParameterValue(VorDelay::kRightDelay, 20.0f), 0.0f);
}

TEST_F(VorDelayTest, DisplaysTimesSwitchesModesAndTheBalance)
{
    struct Case {
        int index;
        float value;
        const char* text;
    };
    const Case cases[] = {
        { 5, 0.4f, "201 ms" },       { 5, 0.0f, "1.0 ms" },    { 6, 1.0f, "500 ms" },
        { 6, 0.02f, "11.0 ms" },     { 9, 0.5f, "LowPass" },   { 9, 0.51f, "HiPass" },
        { 11, 0.5f, "OFF" },         { 13, 0.6f, "ON" },       { 14, 0.0f, "OFF" },
        { 12, 0.0f, "Normal" },      { 12, 0.5f, "Capture Only" }, { 12, 1.0f, "Frozen" },
        { 12, 0.24f, "Normal" },     { 18, 0.0f, "L" },        { 18, 0.5f, "C" },
        { 18, 1.0f, "R" },           { 18, 0.75f, "25:75" },   { 7, 0.25f, "-50 %" },
        { 8, 0.5f, "50 %" },         { 10, 1.0f, "100 %" },
    };
    for (const auto& c : cases)
        EXPECT_EQ(rig.effect->getParameterDisplay(c.index, c.value), c.text) << c.index << " " << c.value;
    ASSERT_TRUE(rig.setSettings(R"({"maxDelayTime": 4000})"));
    EXPECT_EQ(rig.effect->getParameterDisplay(5, 0.5f), "2.00 s");
}

TEST_F(VorDelayTest, TempoSyncedTimesShowTheDivisionAndFlipWithTheProjectsDelayFlag)
{
    VorProject* project = rig.instrument.getProject();
    project->getTempoSyncDivisions().setState(std::string(ProjectTempoSyncDivisionsManagers::defaultDivisionsText()));
    rig.effect->setParameter(VorPlugin::kTempoSyncParameter, 1.0f);
    rig.effect->processControlRate();
    ASSERT_TRUE(rig.effect->isTempoSync());
    const std::string low = VorTempoSync::getTempoSyncedDisplay(*rig.effect, 0.2f);
    const std::string high = VorTempoSync::getTempoSyncedDisplay(*rig.effect, 0.8f);
    ASSERT_NE(low, high);
    EXPECT_EQ(rig.effect->getParameterDisplay(VorDelay::kLeftDelay, 0.2f), low);
    project->flipTempoSyncDelays = true;
    EXPECT_EQ(rig.effect->getParameterDisplay(VorDelay::kLeftDelay, 0.2f), high);
}

TEST_F(VorDelayTest, SettingsWriteEveryKeyInOrderAndReadBackTheSameValues)
{
    const picojson::value defaults = rig.settingsState();
    const char* order[] = { "clearOnTransportStop", "clearOnTransportStart", "minDelayTime", "maxDelayTime",
                            "dryWetDezipperTime", "delayDezipperTime", "crossMixDezipperTime", "feedbackMode",
                            "feedbackLimit", "clippingValueDB", "hasFilter" };
    for (const char* key : order)
        EXPECT_TRUE(defaults.contains(key)) << key;
    EXPECT_EQ(defaults.get<picojson::object>().size(), std::size(order));
    EXPECT_TRUE(defaults.get("feedbackMode").is<std::int64_t>());
    EXPECT_EQ(defaults.get("feedbackMode").get<std::int64_t>(), 1);
    EXPECT_FLOAT_EQ(static_cast<float>(defaults.get("feedbackLimit").get<double>()), 0.98f);
    EXPECT_FLOAT_EQ(static_cast<float>(defaults.get("clippingValueDB").get<double>()), 6.0206f);
    EXPECT_NEAR(delay()->getDelaySettings().clippingGain.load(), 2.0f, 1e-4f);

    const std::string written = R"({"clearOnTransportStop": true, "clearOnTransportStart": true, "minDelayTime": 5,)"
                                R"( "maxDelayTime": 900, "dryWetDezipperTime": 10, "delayDezipperTime": 20,)"
                                R"( "crossMixDezipperTime": 30, "feedbackMode": 2, "feedbackLimit": 0.5,)"
                                R"( "clippingValueDB": -6, "hasFilter": false})";
    ASSERT_TRUE(rig.setSettings(written));
    const std::string first = rig.settingsState().serialize();
    ASSERT_TRUE(rig.setSettings(first));
    EXPECT_EQ(rig.settingsState().serialize(), first);
    picojson::value expected;
    picojson::parse(expected, written);
    EXPECT_EQ(rig.settingsState().serialize(), expected.serialize()) << "the limit is read back";
    EXPECT_NEAR(delay()->getDelaySettings().clippingGain.load(), 0.501187f, 1e-5f);
}

TEST_F(VorDelayTest, OutOfRangeAndMistypedSettingsAreHeldToTheirRangesOrDefaults)
{
    struct Case {
        const char* json;
        const char* key;
        double expected;
    };
    const Case cases[] = {
        { R"({"maxDelayTime": 1e9})", "maxDelayTime", 60000.0 },
        { R"({"maxDelayTime": -5})", "maxDelayTime", 0.0 },
        { R"({"minDelayTime": -5})", "minDelayTime", 0.0 },
        { R"({"feedbackLimit": 3})", "feedbackLimit", 1.0 },
        { R"({"feedbackLimit": -1})", "feedbackLimit", 0.0 },
        { R"({"clippingValueDB": 1000})", "clippingValueDB", 24.0 },
        { R"({"clippingValueDB": -1e30})", "clippingValueDB", -60.0 },
        { R"({"maxDelayTime": "900"})", "maxDelayTime", 500.0 },
        { R"({"hasFilter": 0})", "hasFilter", 1.0 },
        { R"({"feedbackMode": "2"})", "feedbackMode", 1.0 },
        { R"({"feedbackMode": 1.5})", "feedbackMode", 1.0 },
        { R"({"feedbackMode": 0})", "feedbackMode", 0.0 },
        { R"({"linkFeedback": true})", "feedbackMode", 1.0 },
        { R"({"linkFeedback": false})", "feedbackMode", 0.0 },
        { R"({"linkFeedback": false, "feedbackMode": 2})", "feedbackMode", 2.0 },
        { R"({"linkFeedback": "no"})", "feedbackMode", 1.0 },
        { R"([1, 2, 3])", "maxDelayTime", 500.0 },
        { R"("text")", "feedbackMode", 1.0 },
    };
    for (const auto& c : cases) {
        ASSERT_TRUE(rig.setSettings(R"({"maxDelayTime": 700, "feedbackMode": 2, "hasFilter": false})"));
        ASSERT_TRUE(rig.setSettings(c.json)) << c.json;
        const picojson::value state = rig.settingsState();
        const picojson::value& value = state.get(c.key);
        const double read = value.is<bool>() ? (value.get<bool>() ? 1.0 : 0.0) : value.get<double>();
        EXPECT_NEAR(read, c.expected, 1e-3) << c.json;
        EXPECT_TRUE(std::isfinite(delay()->getDelaySettings().clippingGain.load())) << c.json;
    }
}

TEST_F(VorDelayTest, DefaultsHearAnImpulseElevenThousandSamplesLaterWithInvertedFeedback)
{
    startWith(kUnfiltered);
    EXPECT_EQ(voice()->getLines().length(), 22050);
    EXPECT_NEAR(voice()->getLeftDelay().targetMix, kDefaultTarget, 1e-3);
    EXPECT_NEAR(voice()->getRightDelay().targetMix, kDefaultTarget, 1e-3);
    const auto out = impulse(3 * 11100);
    for (const auto& side : out) {
        EXPECT_NEAR(side[11048], 0.95f, 1e-3f);
        EXPECT_NEAR(side[11049], 0.05f, 1e-3f);
        EXPECT_NEAR(centreAround(side, kDefaultHeard), kDefaultHeard, 1e-3);
        EXPECT_NEAR(areaAround(side, 2.0 * kDefaultHeard), -0.49, 1e-4);
        EXPECT_NEAR(areaAround(side, 3.0 * kDefaultHeard), 0.49 * 0.49, 1e-4);
        EXPECT_EQ(std::accumulate(side.begin(), side.begin() + 11040, 0.0), 0.0) << "nothing before the echo";
    }
    const auto& gains = voice()->getFeedbackGains();
    EXPECT_FLOAT_EQ(gains.ll, -0.49f);
    EXPECT_FLOAT_EQ(gains.rr, -0.49f);
    EXPECT_EQ(gains.lr, 0.0f);
    EXPECT_EQ(gains.rl, 0.0f);
}

TEST_F(VorDelayTest, TimesRunFromTheMinimumToTheLastSampleOfTheLine)
{
    startWith(kUnfiltered);
    struct Case {
        float value;
        double target;
    };
    const Case cases[] = { { 0.0f, 44.1 }, { 1.0f, 22049.0 }, { 0.5f, kDefaultTarget } };
    for (const auto& c : cases) {
        rig.set(VorDelay::kLeftDelay, c.value);
        EXPECT_NEAR(voice()->getLeftDelay().targetMix, c.target, 1e-3) << c.value;
    }
    rig.set(VorDelay::kLeftDelay, 0.0f);
    rig.set(VorDelay::kRightDelay, 1.0f);
    const auto out = impulse(22100);
    EXPECT_NEAR(centreAround(out[0], 45.1), 45.1, 1e-3);
    EXPECT_NEAR(out[1][22050], 1.0f, 1e-6f) << "the full line";
}

TEST_F(VorDelayTest, ADisabledSideDelaysByOneSampleWithoutAnEcho)
{
    startWith(kUnfiltered);
    rig.set(VorDelay::kLeftEnabled, 0.0f);
    EXPECT_EQ(voice()->getLeftDelay().targetMix, 0.0f);
    const auto out = impulse(12000);
    EXPECT_EQ(out[0][0], 0.0f);
    EXPECT_FLOAT_EQ(out[0][1], 1.0f);
    EXPECT_FLOAT_EQ(out[0][2], -0.49f);
    for (std::size_t i = 2; i < 40; ++i)
        ASSERT_NEAR(out[0][i + 1], -0.49f * out[0][i], 1e-6f) << "a one-sample loop dying away " << i;
    for (std::size_t i = 40; i < out[0].size(); ++i)
        ASSERT_LT(std::fabs(out[0][i]), 1e-9f) << i;
    EXPECT_NEAR(out[1][11048], 0.95f, 1e-3f) << "the right side keeps its echo";
}

TEST_F(VorDelayTest, CaptureOnlyPassesTheInputAndFrozenLoopsWhatWasCaptured)
{
    startWith(kUnfiltered);
    rig.set(VorDelay::kProcessMode, 0.5f);
    EXPECT_EQ(voice()->getProcessMode(), VorDelay::kCaptureOnlyMode);
    constexpr int kFrames = 30000;
    constexpr double kHertz = 110.0;
    std::vector<float> left(kFrames), right(kFrames);
    for (int i = 0; i < kFrames; ++i) {
        left[static_cast<std::size_t>(i)] = static_cast<float>(0.5 * std::sin(2.0 * M_PI * kHertz * i / VorDelayTestHelpers::kRate));
        right[static_cast<std::size_t>(i)] = -left[static_cast<std::size_t>(i)];
    }
    const std::vector<float> input = left;
    float* channels[2] = { left.data(), right.data() };
    rig.render(channels, kFrames);
    EXPECT_EQ(left, input) << "capture only: the input unchanged";

    rig.set(VorDelay::kProcessMode, 1.0f);
    EXPECT_EQ(voice()->getProcessMode(), VorDelay::kFrozenMode);
    std::vector<float> frozenLeft(3 * 11100, 0.25f), frozenRight(3 * 11100, 0.25f);
    float* frozen[2] = { frozenLeft.data(), frozenRight.data() };
    rig.render(frozen, static_cast<int>(frozenLeft.size()));
    // The loop is the last d + 1 captured samples, replayed unchanged (the input is ignored).
    const auto period = static_cast<std::size_t>(std::lround(kDefaultHeard));
    double energy = 0.0;
    for (std::size_t i = period + 2; i < frozenLeft.size(); ++i) {
        // Each pass shifts the loop by the delay's fraction, which smears its one seam.
        if (i % period > 3) {
            ASSERT_NEAR(frozenLeft[i], frozenLeft[i - period], 2e-3f) << i;
        }
        ASSERT_NEAR(frozenRight[i], -frozenLeft[i], 1e-6f) << i;
        energy += frozenLeft[i] * frozenLeft[i];
    }
    EXPECT_GT(energy, 100.0);
    EXPECT_NEAR(frozenLeft[0], input[kFrames - 11048], 0.02f);
}

TEST_F(VorDelayTest, CaptureOnlyCopiesTheInputWhenTheOutputIsAnotherBuffer)
{
    startWith(kUnfiltered);
    rig.set(VorDelay::kProcessMode, 0.5f);
    std::vector<float> inLeft(64, 0.3f), inRight(64, -0.2f), outLeft(64, 9.0f), outRight(64, 9.0f);
    float* inputs[2] = { inLeft.data(), inRight.data() };
    float* outputs[2] = { outLeft.data(), outRight.data() };
    voice()->render(inputs, outputs, 0, 64);
    EXPECT_EQ(outLeft, inLeft);
    EXPECT_EQ(outRight, inRight);
}

TEST_F(VorDelayTest, CrossMixedModeWithFullCrossMixPingPongs)
{
    startWith(R"({"hasFilter": false, "feedbackMode": 0})");
    rig.set(VorDelay::kCrossMix, 1.0f);
    const auto out = impulse(3 * 11100 + 10, 1.0f, 0.0f);
    EXPECT_NEAR(areaAround(out[0], kDefaultHeard), 1.0, 1e-4);
    EXPECT_NEAR(areaAround(out[1], kDefaultHeard), 0.0, 1e-6);
    EXPECT_NEAR(areaAround(out[0], 2 * kDefaultHeard), 0.0, 1e-6);
    EXPECT_NEAR(areaAround(out[1], 2 * kDefaultHeard), -0.49, 1e-4);
    EXPECT_NEAR(areaAround(out[0], 3 * kDefaultHeard), 0.49 * 0.49, 1e-4);
    EXPECT_NEAR(areaAround(out[1], 3 * kDefaultHeard), 0.0, 1e-6);
}

TEST_F(VorDelayTest, FeedbackGainsFollowTheirModes)
{
    struct Case {
        const char* settings;
        float p7, p10, p15, p16, p17;
        VorDelay::Voice::Gains expected;
    };
    const Case cases[] = {
        { R"({"feedbackMode": 1})", 1.0f, 0.25f, 0.0f, 0.0f, 0.0f, { 0.735f, 0.735f, 0.245f, 0.245f } },
        { R"({"feedbackMode": 0})", 1.0f, 0.25f, 0.0f, 0.0f, 0.0f, { 0.735f, -0.735f, 0.245f, -0.245f } },
        { R"({"feedbackMode": 2})", 1.0f, 0.25f, 0.0f, 0.75f, 0.5f, { 0.98f, -0.98f, 0.49f, 0.0f } },
        { R"({"feedbackMode": 2, "feedbackLimit": 0.5})", 0.75f, 0.0f, 0.25f, 1.0f, 0.0f, { 0.25f, -0.25f, 0.5f, -0.5f } },
    };
    for (const auto& c : cases) {
        EffectRig local(VorDelay::kTag);
        ASSERT_TRUE(local.setSettings(c.settings));
        local.start();
        local.set(VorDelay::kFeedbackLeft, c.p7);
        local.set(VorDelay::kCrossMix, c.p10);
        local.set(VorDelay::kFeedbackRight, c.p15);
        local.set(VorDelay::kFeedbackLeftToRight, c.p16);
        local.set(VorDelay::kFeedbackRightToLeft, c.p17);
        local.process(std::vector<float>(4));
        Vudarar::VoiceManagerLease lease(local.effect.get());
        const auto& gains = static_cast<VorDelay::Voice*>(lease->getActiveVoice(0))->getFeedbackGains();
        EXPECT_FLOAT_EQ(gains.ll, c.expected.ll) << c.settings;
        EXPECT_FLOAT_EQ(gains.rr, c.expected.rr) << c.settings;
        EXPECT_FLOAT_EQ(gains.lr, c.expected.lr) << c.settings;
        EXPECT_FLOAT_EQ(gains.rl, c.expected.rl) << c.settings;
    }
}

TEST_F(VorDelayTest, TheMatrixAtHalfOnEveryGainGivesOneEchoWithoutFeedback)
{
    startWith(R"({"hasFilter": false, "feedbackMode": 2})");
    for (int index : { 7, 15, 16, 17 })
        rig.set(index, 0.5f);
    const auto out = impulse(3 * 11100);
    for (const auto& side : out) {
        EXPECT_NEAR(areaAround(side, kDefaultHeard), 1.0, 1e-4);
        EXPECT_EQ(areaAround(side, 2 * kDefaultHeard), 0.0);
        EXPECT_EQ(areaAround(side, 3 * kDefaultHeard), 0.0);
    }
}

TEST_F(VorDelayTest, TheInputBalanceMovesTheDrySignalAndTheLineInputs)
{
    struct Case {
        float value;
        float left;
        float right;
    };
    // Inputs 0.8 left and 0.2 right, dry only.
    const Case cases[] = { { 0.0f, 0.5f, 0.0f }, { 0.5f, 0.8f, 0.2f }, { 1.0f, 0.0f, 0.5f }, { 0.25f, 0.65f, 0.1f } };
    startWith(R"({"hasFilter": false, "dryWetDezipperTime": 0})");
    rig.set(VorEffect::kDryWetParameter, 0.0f);
    for (const auto& c : cases) {
        rig.set(VorDelay::kInputBalance, c.value);
        std::vector<float> left(256, 0.8f), right(256, 0.2f);
        float* channels[2] = { left.data(), right.data() };
        rig.render(channels, 256);
        EXPECT_FLOAT_EQ(left.back(), c.left) << c.value;
        EXPECT_FLOAT_EQ(right.back(), c.right) << c.value;
    }
}

TEST_F(VorDelayTest, TheFilterTypeSwitchesTheMixAtOnceAndRecomputesTheFrequency)
{
    startWith("{}");
    const auto& filter = voice()->getFilter();
    const float low = Vudarar::TuningScale::getDefault().getNoteFrequency(127.0f * (0.7f + 0.3f * 0.5f)) / VorDelayTestHelpers::kRate;
    EXPECT_FLOAT_EQ(filter.frequency, low);
    EXPECT_EQ(filter.current.a, 1.0f);
    EXPECT_EQ(filter.current.c, 0.0f);
    rig.set(VorDelay::kFilterType, 1.0f);
    const float high = Vudarar::TuningScale::getDefault().getNoteFrequency(127.0f * (0.3f + 0.7f * 0.5f)) / VorDelayTestHelpers::kRate;
    EXPECT_FLOAT_EQ(filter.frequency, high);
    EXPECT_EQ(filter.current.a, 0.0f);
    EXPECT_EQ(filter.current.b, 0.0f);
    EXPECT_EQ(filter.current.c, 1.0f);
    rig.set(VorDelay::kDamping, 1.0f);
    EXPECT_FLOAT_EQ(filter.frequency, Vudarar::TuningScale::getDefault().getNoteFrequency(127.0f * 0.3f) / VorDelayTestHelpers::kRate);
}

TEST_F(VorDelayTest, TheFilterDampsEachRepeatAndThePostFeedbackPlacementLeavesTheFirstEchoRaw)
{
    startWith("{}");
    rig.set(VorDelay::kDamping, 0.0f);
    const auto filtered = impulse(22000);
    EXPECT_LT(filtered[0][11048], 0.5f) << "the first echo is already filtered";
    EXPECT_NEAR(std::accumulate(filtered[0].begin(), filtered[0].end(), 0.0), 1.0, 0.01) << "a low-pass keeps the area";
    rig.effect->playbackStopped();
    rig.set(VorDelay::kPostFeedbackFilter, 1.0f);
    ASSERT_TRUE(rig.setSettings(R"({"clearOnTransportStop": true})"));
    rig.effect->playbackStopped();
    const auto post = impulse(11100);
    EXPECT_NEAR(post[0][11048], 0.95f, 1e-3f);
}

TEST_F(VorDelayTest, LoopGainsAboveUnityStayWithinTheClip)
{
    struct Case {
        const char* settings;
        float bound;
    };
    const Case cases[] = { { R"({"feedbackMode": 2, "feedbackLimit": 1, "hasFilter": false})", 2.0f },
                           { R"({"feedbackMode": 2, "feedbackLimit": 1, "hasFilter": false, "clippingValueDB": 1000})", 15.8489f },
                           { R"({"feedbackMode": 2, "feedbackLimit": 1, "hasFilter": false, "clippingValueDB": -1000})", 0.001f } };
    for (const auto& c : cases) {
        EffectRig local(VorDelay::kTag);
        ASSERT_TRUE(local.setSettings(c.settings));
        local.start();
        for (int index : { 7, 15, 16, 17 })
            local.set(index, 1.0f);
        local.set(VorDelay::kLeftDelay, 0.0f);
        local.set(VorDelay::kRightDelay, 0.0f);
        const std::vector<float> out = local.process(std::vector<float>(44100, 1.0f));
        float peak = 0.0f;
        for (float sample : out) {
            ASSERT_TRUE(std::isfinite(sample)) << c.settings;
            peak = std::max(peak, std::fabs(sample));
        }
        EXPECT_NEAR(peak, c.bound, c.bound * 1e-3f) << c.settings;
    }
}

TEST_F(VorDelayTest, ATransportClearSilencesTheEchoesAtOnceWhenAsked)
{
    startWith(kUnfiltered);
    rig.process(std::vector<float>(1000, 0.5f));
    rig.effect->playbackStopped();
    EXPECT_GT(std::fabs(impulse(11100, 0.0f, 0.0f)[0][11000]), 0.1f) << "no clear without the setting";
    ASSERT_TRUE(rig.setSettings(R"({"hasFilter": false, "clearOnTransportStart": true})"));
    rig.process(std::vector<float>(1000, 0.5f));
    rig.effect->playbackStopped();
    EXPECT_GT(std::fabs(impulse(11100, 0.0f, 0.0f)[0][11000]), 0.1f);
    rig.process(std::vector<float>(1000, 0.5f));
    rig.effect->playbackStarted();
    for (const auto& side : impulse(3 * 11100, 0.0f, 0.0f))
        EXPECT_EQ(*std::max_element(side.begin(), side.end()), 0.0f);
}

TEST_F(VorDelayTest, RaisingTheLongestTimeGrowsTheLinesAndLoweringItKeepsThem)
{
    startWith(kUnfiltered);
    rig.process(std::vector<float>(100, 0.5f));
    ASSERT_TRUE(rig.setSettings(R"({"hasFilter": false, "maxDelayTime": 1000})"));
    EXPECT_EQ(voice()->getLines().length(), 44100);
    EXPECT_NEAR(voice()->getLeftDelay().currentMix, 22072.05, 0.01) << "the targets jump";
    ASSERT_TRUE(rig.setSettings(R"({"hasFilter": false, "maxDelayTime": 100})"));
    EXPECT_EQ(voice()->getLines().length(), 44100);
    EXPECT_NEAR(voice()->getLeftDelay().targetMix, 2227.05, 0.01);
    ASSERT_TRUE(rig.setSettings(R"({"maxDelayTime": 1e12})"));
    EXPECT_EQ(voice()->getLines().length(), 60 * 44100) << "sixty seconds at most";
}

// Raising the longest time while an echo is in flight keeps it: the impulse comes back at the new
// time (300.5 ms at "maxDelayTime" 600), as loud as from lines that were that long already.
TEST_F(VorDelayTest, AnEchoInFlightSurvivesTheLinesGrowing)
{
    constexpr int kBeforeGrowth = 5000;
    constexpr double kHeardAfterGrowth = (1.0 + 0.5 * 599.0) * 44.1 + 1.0;
    startWith(kUnfiltered);
    const auto early = impulse(kBeforeGrowth);
    ASSERT_TRUE(rig.setSettings(R"({"hasFilter": false, "maxDelayTime": 600})"));
    ASSERT_EQ(voice()->getLines().length(), 26460);
    std::vector<float> l(16000), r(16000);
    float* channels[2] = { l.data(), r.data() };
    rig.render(channels, 16000);
    const double at = kHeardAfterGrowth - kBeforeGrowth;
    EXPECT_NEAR(centreAround(l, at), at, 1e-3);
    EXPECT_NEAR(areaAround(l, at), 1.0, 1e-4);
    EXPECT_NEAR(areaAround(r, at), 1.0, 1e-4);
    EXPECT_LT(*std::max_element(early[0].begin() + 1, early[0].end()), 1e-6f) << "nothing before the growth";
}

TEST_F(VorDelayTest, TempoSyncAndTempoChangesMoveBothTargets)
{
    rig.instrument.getProject()->getTempoSyncDivisions().setState(
        std::string(ProjectTempoSyncDivisionsManagers::defaultDivisionsText()));
    ASSERT_TRUE(rig.setSettings(R"({"hasFilter": false, "maxDelayTime": 4000})"));
    rig.start();
    rig.instrument.plugin->setTempo(120.0f);
    rig.set(VorPlugin::kTempoSyncParameter, 1.0f);
    const float at120 = VorTempoSync::getTempoSyncedTime(*rig.effect, 0.5f) * VorDelayTestHelpers::kRate;
    ASSERT_GT(at120, 0.0f);
    EXPECT_FLOAT_EQ(voice()->getLeftDelay().targetMix, at120);
    EXPECT_FLOAT_EQ(voice()->getRightDelay().targetMix, at120);
    rig.instrument.plugin->setTempo(60.0f);
    // The control tick hands a playing host's tempo to the synced voices.
    voice()->setTempo(60.0f);
    EXPECT_FLOAT_EQ(voice()->getLeftDelay().targetMix, 2.0f * at120);
    EXPECT_FLOAT_EQ(voice()->getRightDelay().targetMix, 2.0f * at120);
    rig.set(VorPlugin::kTempoSyncParameter, 0.0f);
    EXPECT_NEAR(voice()->getLeftDelay().targetMix, (1.0 + 0.5 * 3999.0) * 44.1, 0.05);
}

TEST_F(VorDelayTest, TenSecondsOfNoiseAtExtremeSettingsStayFinite)
{
    const unsigned seed = 6141;
    std::printf("seed %u\n", seed);
    std::mt19937 random(seed);
    std::uniform_real_distribution<float> noise(-1.0f, 1.0f);
    const char* settings[] = { R"({"feedbackMode": 2, "feedbackLimit": 1, "clippingValueDB": 24})",
                               R"({"feedbackMode": 0, "delayDezipperTime": 200})", R"({"hasFilter": false})" };
    for (const char* json : settings) {
        for (float extreme : { 0.0f, 1.0f }) {
            EffectRig local(VorDelay::kTag);
            ASSERT_TRUE(local.setSettings(json));
            local.start();
            for (int index = VorEffect::kDryWetParameter; index < VorDelay::kNumParameters; ++index) {
                if (index != VorDelay::kProcessMode && index != VorDelay::kLeftEnabled && index != VorDelay::kRightEnabled)
                    local.set(index, extreme);
            }
            std::vector<float> left(static_cast<std::size_t>(10 * VorDelayTestHelpers::kRate)), right(left.size());
            for (std::size_t i = 0; i < left.size(); ++i) {
                left[i] = noise(random);
                right[i] = noise(random);
            }
            float* channels[2] = { left.data(), right.data() };
            local.render(channels, static_cast<int>(left.size()), 512);
            for (std::size_t i = 0; i < left.size(); ++i)
                ASSERT_TRUE(std::isfinite(left[i]) && std::isfinite(right[i])) << json << " " << extreme << " " << i;
        }
    }
}

TEST_F(VorDelayTest, TheCustomFeedbackModuleShapesEachRepeatInsideTheLoop)
{
    startWith(kUnfiltered);
    VorPlugin* gain = rig.effect->createCustomFeedbackPlugin(Vor::GainEffect::kTag);
    ASSERT_NE(gain, nullptr);
    gain->setParameter(Vor::GainEffect::kGain, 0.25f);
    gain->processControlRate();
    rig.effect->restartVoices(false, true);
    ASSERT_NE(voice()->getFeedbackVoice(), nullptr);
    // Gain 0.25 is half of unity (linear law): the echo is heard through it and fed back through it.
    auto out = impulse(3 * 11100);
    EXPECT_NEAR(areaAround(out[0], kDefaultHeard), 0.5, 1e-3);
    EXPECT_NEAR(areaAround(out[0], 2 * kDefaultHeard), -0.49 * 0.25, 1e-3);

    rig.set(VorDelay::kPostFeedbackFilter, 1.0f);
    rig.effect->restartVoices(false, true);
    out = impulse(3 * 11100);
    EXPECT_NEAR(areaAround(out[0], kDefaultHeard), 1.0, 1e-3) << "post-feedback: the echo is heard raw";
    EXPECT_NEAR(areaAround(out[0], 2 * kDefaultHeard), -0.49 * 0.5, 1e-3);

    gain->setParameter(VorPlugin::kBypassParameter, 0.0f);
    rig.set(VorDelay::kPostFeedbackFilter, 0.0f);
    rig.effect->restartVoices(false, true);
    out = impulse(3 * 11100);
    EXPECT_NEAR(areaAround(out[0], 2 * kDefaultHeard), -0.49, 1e-3) << "a bypassed feedback module is left out";
}

TEST_F(VorDelayTest, AHigherSampleRateGrowsTheLinesAndALowerOneKeepsThem)
{
    startWith(kUnfiltered);
    struct Case {
        float rate;
        std::int32_t length;
    };
    const Case cases[] = { { 96000.0f, 48000 }, { 22050.0f, 48000 }, { 44100.0f, 48000 } };
    for (const auto& c : cases) {
        rig.instrument.plugin->setSampleRate(c.rate);
        rig.effect->setSampleRate(c.rate);
        EXPECT_EQ(voice()->getLines().length(), c.length) << c.rate;
        EXPECT_NEAR(voice()->getLeftDelay().targetMix, 0.2505 * c.rate, 0.01) << c.rate;
        EXPECT_EQ(voice()->getLeftDelay().currentMix, voice()->getLeftDelay().targetMix) << c.rate;
    }
    const auto out = impulse(11100);
    EXPECT_NEAR(centreAround(out[0], kDefaultHeard), kDefaultHeard, 1e-3) << "back at 44.1 kHz";
}
