#include "engine/modules/effects/builtin/time/VorRotarySpeaker.h"

#include "tests/support/EffectRig.h"
#include "tests/support/RecordingAlertSink.h"
#include "tests/support/SingletonFixture.h"
#include "tests/support/SpectrumAnalysis.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

using namespace Felu::Test;
using Vor::VorRotarySpeaker;
using VorRotarySpeakerVoice = VorRotarySpeaker::Voice;

namespace {

class VorRotarySpeakerTest : public SingletonFixture {
protected:
    VorRotarySpeakerVoice* voice()
    {
        Vudarar::VoiceManagerLease lease(rig.effect.get());
        return lease ? static_cast<VorRotarySpeakerVoice*>(lease->getActiveVoice(0)) : nullptr;
    }

    VorRotarySpeaker& rotary() { return *static_cast<VorRotarySpeaker*>(rig.effect.get()); }

    void setRate(float rate)
    {
        rig.instrument.plugin->setSampleRate(rate);
        rig.effect->setSampleRate(rate);
    }

    static std::vector<float> sine(double frequency, int frames, double amplitude = 0.5)
    {
        std::vector<float> out(static_cast<std::size_t>(frames));
        for (int i = 0; i < frames; ++i)
            out[static_cast<std::size_t>(i)] =
                static_cast<float>(amplitude * std::sin(2.0 * kTestPi * frequency * i / EffectRig::kSampleRate));
        return out;
    }

    // Renders `left` and `right` and answers both outputs.
    std::pair<std::vector<float>, std::vector<float>> renderPair(std::vector<float> left, std::vector<float> right)
    {
        float* channels[2] = { left.data(), right.data() };
        rig.render(channels, static_cast<int>(left.size()));
        return { left, right };
    }

    EffectRig rig { VorRotarySpeaker::kTag };
};

} // namespace

TEST_F(VorRotarySpeakerTest, TheFactoryCreatesItWithItsParametersAndDisplays)
{
    ASSERT_NE(dynamic_cast<VorRotarySpeaker*>(rig.effect.get()), nullptr);
    EXPECT_STREQ(rig.effect->getPluginInfo()->displayName, "RotarySpeaker");
    ASSERT_EQ(rig.effect->getNumParameters(), 11);
    struct Name {
        int index;
        const char* name;
        float defaultValue;
    };
    const Name names[] = { { 5, "Bottom Speed", 0.0f },   { 6, "Top Speed", 0.0f },       { 7, "Split Frequency", 1.0f },
                           { 8, "Split Rez", 0.25f },     { 9, "Horn Frequency", 1.0f }, { 10, "Horn Rez", 0.15f } };
    for (const Name& n : names) {
        EXPECT_EQ(rig.effect->getParameterName(n.index), n.name);
        EXPECT_EQ(rig.effect->getParameterDefault(n.index), n.defaultValue) << n.name;
    }
    struct Display {
        int index;
        float value;
        std::string text;
    };
    const Display displays[] = {
        { 5, 0.0f, "40.0 RPM" }, { 6, 0.0f, "48.0 RPM" }, { 5, 1.0f, "342.0 RPM" }, { 6, 1.0f, "400.0 RPM" },
        { 7, 1.0f, "400 Hz" },   { 7, 0.0f, "100 Hz" },   { 9, 1.0f, "1.70 kHz" },   { 9, 0.0f, "500 Hz" },
        { 9, 0.5f, "1.10 kHz" }, { 8, 0.25f, rig.effect->VorEffect::getParameterDisplay(8, 0.25f) },
    };
    for (const Display& d : displays)
        EXPECT_EQ(rig.effect->getParameterDisplay(d.index, d.value), d.text) << d.index << " " << d.value;
}

TEST_F(VorRotarySpeakerTest, DefaultSpeedsRunTheLfosAtFortyAndFortyEightRpm)
{
    rig.start();
    ASSERT_NE(voice(), nullptr);
    const float period = 1.0f / EffectRig::kSampleRate;
    const float bottom = 2.0f * 40.0f * VorRotarySpeaker::kRpmToHz * period;
    const float top = 2.0f * 48.0f * VorRotarySpeaker::kRpmToHz * period;
    const float steps[] = { bottom, bottom, top, top };
    const float positions[] = { 0.0f, 0.5f, 0.0f, 0.5f };
    for (int i = 0; i < VorRotarySpeakerVoice::kLfos; ++i) {
        EXPECT_FLOAT_EQ(voice()->getLfo(i).getStep(), steps[i]) << i;
        EXPECT_EQ(voice()->getLfo(i).getPosition(), positions[i]) << i;
    }
    EXPECT_NEAR(bottom / (2.0f * period), 0.667f, 0.001f);
    EXPECT_NEAR(top / (2.0f * period), 0.8f, 0.001f);
    EXPECT_FLOAT_EQ(voice()->getSplitFilter().getCutoff(), 400.0f * period);
    EXPECT_FLOAT_EQ(voice()->getHornFilter().getCutoff(), 1700.0f * period);
    EXPECT_FLOAT_EQ(voice()->getSplitFilter().getK(), std::pow(0.75f, 4.0f));
}

TEST_F(VorRotarySpeakerTest, LinesAreSizedForTheSampleRate)
{
    rig.start();
    struct Case {
        float rate;
        std::size_t first;
        std::size_t second;
        std::size_t taps;
    };
    const Case cases[] = { { 44100.0f, 1764, 1543, 44100 }, { 48000.0f, 1920, 1680, 48000 } };
    for (const Case& c : cases) {
        setRate(c.rate);
        EXPECT_EQ(voice()->getFirstEchoLength(), c.first) << c.rate;
        EXPECT_EQ(voice()->getSecondEchoLength(), c.second) << c.rate;
        EXPECT_EQ(voice()->getTapLineLength(), c.taps) << c.rate;
        EXPECT_FLOAT_EQ(voice()->getLfo(0).getStep(), 2.0f * 40.0f * VorRotarySpeaker::kRpmToHz / c.rate);
    }
}

TEST_F(VorRotarySpeakerTest, DryWetZeroIsTheInputAndOneTheWetPairOfTheMonoSum)
{
    rig.start();
    rig.set(VorEffect::kDryWetParameter, 0.0f);
    const std::vector<float> input = sine(440.0, 8192);
    EXPECT_EQ(rig.process(input), input);

    // At 1 the output depends on the sum of the channels only.
    const std::vector<float> silence(input.size(), 0.0f);
    std::vector<float> halves(input);
    for (float& v : halves)
        v *= 0.5f;
    std::vector<std::pair<std::vector<float>, std::vector<float>>> outputs;
    for (int split = 0; split < 3; ++split) {
        rig.start();
        rig.set(VorEffect::kDryWetParameter, 1.0f);
        if (split == 0)
            outputs.push_back(renderPair(input, silence));
        else if (split == 1)
            outputs.push_back(renderPair(silence, input));
        else
            outputs.push_back(renderPair(halves, halves));
    }
    double peak = 0.0;
    for (std::size_t i = 0; i < input.size(); ++i) {
        peak = std::max(peak, static_cast<double>(std::fabs(outputs[0].first[i])));
        for (int split = 1; split < 3; ++split) {
            ASSERT_NEAR(outputs[split].first[i], outputs[0].first[i], 1e-6f) << split << " " << i;
            ASSERT_NEAR(outputs[split].second[i], outputs[0].second[i], 1e-6f) << split << " " << i;
        }
    }
    EXPECT_GT(peak, 0.01);
}

TEST_F(VorRotarySpeakerTest, TheRotationModulatesTheLevel)
{
    rig.start();
    const std::vector<float> output = rig.process(sine(1000.0, 3 * 44100));
    ASSERT_TRUE(allFiniteAndNormal(output));
    // Short-time levels over 20 ms windows after the first half second.
    constexpr std::size_t kWindow = 882;
    double lowest = 1e9;
    double highest = 0.0;
    for (std::size_t from = 22050; from + kWindow <= output.size(); from += kWindow) {
        double sum = 0.0;
        for (std::size_t i = from; i < from + kWindow; ++i)
            sum += static_cast<double>(output[i]) * output[i];
        const double rms = std::sqrt(sum / kWindow);
        lowest = std::min(lowest, rms);
        highest = std::max(highest, rms);
    }
    EXPECT_GT(20.0 * std::log10(highest / lowest), 1.0);
}

TEST_F(VorRotarySpeakerTest, CutoffsAboveTheLimitAreHeld)
{
    ASSERT_TRUE(rig.setSettings(R"({"maxHornFrequency": 40000, "minSplitFrequency": -500})"));
    rig.start();
    rig.set(VorRotarySpeaker::kHornFrequency, 1.0f);
    rig.set(VorRotarySpeaker::kSplitFrequency, 0.0f);
    EXPECT_EQ(voice()->getHornFilter().getCutoff(), 0.499f);
    EXPECT_EQ(voice()->getSplitFilter().getCutoff(), 0.0f);
    const std::vector<float> output = rig.process(sine(3000.0, 44100, 4.0));
    EXPECT_TRUE(allFiniteAndNormal(output));
}

TEST_F(VorRotarySpeakerTest, ASpeedChangeKeepsAnLfoRunningDownwards)
{
    rig.start();
    rig.set(VorRotarySpeaker::kBottomSpeed, 1.0f);
    // LFO 1 starts at 0.5 rising; run until it falls.
    while (voice()->getLfo(1).getStep() > 0.0f)
        rig.process(std::vector<float>(64, 0.0f), 64);
    const float position = voice()->getLfo(1).getPosition();
    rig.set(VorRotarySpeaker::kBottomSpeed, 0.2f);
    EXPECT_LT(voice()->getLfo(1).getStep(), 0.0f);
    EXPECT_EQ(voice()->getLfo(1).getPosition(), position);
    rig.process(std::vector<float>(1, 0.0f), 1);
    EXPECT_LT(voice()->getLfo(1).getPosition(), position);
}

TEST_F(VorRotarySpeakerTest, AsleepTheLfosLandWhereRenderingSilenceWouldHavePutThem)
{
    // One voice renders a note and then silence; the other renders the note, is cleared as on
    // falling asleep and is advanced over the same silence in spans.
    EffectRig asleep { VorRotarySpeaker::kTag };
    const auto voiceOf = [](EffectRig& r) {
        Vudarar::VoiceManagerLease lease(r.effect.get());
        return static_cast<VorRotarySpeakerVoice*>(lease->getActiveVoice(0));
    };
    constexpr int kNoteFrames = 22050;
    constexpr int kSilenceSpans = 40;
    constexpr int kSpan = 11025;
    for (float speed : { 0.0f, 0.37f, 1.0f }) {
        for (EffectRig* r : { &rig, &asleep }) {
            r->start();
            r->set(VorRotarySpeaker::kBottomSpeed, speed);
            r->set(VorRotarySpeaker::kTopSpeed, 1.0f - 0.5f * speed);
            r->process(sine(440.0, kNoteFrames));
        }
        voiceOf(asleep)->clear();
        for (int span = 0; span < kSilenceSpans; ++span) {
            rig.process(std::vector<float>(kSpan, 0.0f));
            static_cast<VorRotarySpeaker*>(asleep.effect.get())->advanceAsleep(0, kSpan);
            for (int i = 0; i < VorRotarySpeakerVoice::kLfos; ++i) {
                ASSERT_EQ(voiceOf(asleep)->getLfo(i).getPosition(), voice()->getLfo(i).getPosition()) << speed << " " << span;
                ASSERT_EQ(voiceOf(asleep)->getLfo(i).getStep(), voice()->getLfo(i).getStep()) << speed << " " << span;
            }
        }
    }
}

TEST_F(VorRotarySpeakerTest, SettingsReadBackAndMissingOrWrongKeysTakeTheirDefaults)
{
    const char* full = R"({"minLowSpeedRpm": 10, "maxLowSpeedRpm": 20, "minUpSpeedRpm": 30, "maxUpSpeedRpm": 40,)"
                       R"( "minSplitFrequency": 50, "maxSplitFrequency": 60, "minHornFrequency": 70,)"
                       R"( "maxHornFrequency": 80.5})";
    ASSERT_TRUE(rig.setSettings(full));
    EXPECT_EQ(rotary().bottomRpmOf(0.0f), 10.0f);
    EXPECT_EQ(rotary().hornFrequencyOf(1.0f), 80.5f);
    const picojson::value stored = rig.settingsState();
    EXPECT_EQ(stored.get("maxHornFrequency").get<double>(), 80.5);
    EXPECT_EQ(stored.get("minUpSpeedRpm").get<double>(), 30.0);

    struct Case {
        const char* json;
        float bottomAtZero;
        float hornAtOne;
    };
    const Case cases[] = {
        { R"({"minLowSpeedRpm": 12})", 12.0f, 1700.0f },
        { R"({"maxHornFrequency": 900})", 40.0f, 900.0f },
        { R"({"minLowSpeedRpm": "fast", "maxHornFrequency": true})", 40.0f, 1700.0f },
        { R"([1, 2, 3])", 40.0f, 1700.0f },
        { R"(7)", 40.0f, 1700.0f },
    };
    for (const Case& c : cases) {
        ASSERT_TRUE(rig.setSettings(full));
        ASSERT_TRUE(rig.setSettings(c.json)) << c.json;
        EXPECT_EQ(rotary().bottomRpmOf(0.0f), c.bottomAtZero) << c.json;
        EXPECT_EQ(rotary().hornFrequencyOf(1.0f), c.hornAtOne) << c.json;
        EXPECT_EQ(rotary().topRpmOf(0.0f), 48.0f) << c.json;
        EXPECT_EQ(rotary().splitFrequencyOf(1.0f), 400.0f) << c.json;
    }
}

TEST_F(VorRotarySpeakerTest, ExtremeSpeedsKeepTheTapsInsideTheirLines)
{
    ASSERT_TRUE(rig.setSettings(R"({"maxLowSpeedRpm": 1e12, "maxUpSpeedRpm": -1e12})"));
    rig.start();
    rig.set(VorRotarySpeaker::kBottomSpeed, 1.0f);
    rig.set(VorRotarySpeaker::kTopSpeed, 1.0f);
    const std::vector<float> output = rig.process(sine(300.0, 44100, 2.0));
    EXPECT_TRUE(allFiniteAndNormal(output));
    for (int i = 0; i < VorRotarySpeakerVoice::kLfos; ++i) {
        EXPECT_GE(voice()->getLfo(i).getPosition(), 0.0f) << i;
        EXPECT_LE(voice()->getLfo(i).getPosition(), 1.0f) << i;
    }
}

// The module's voices may hold a second at 96 kHz: the lines a 192 kHz rate asks for are refused
// as memory that is not there, the input passes unchanged with one alert naming the module,
// and a rate that fits gives working lines again.
TEST_F(VorRotarySpeakerTest, RefusedLinesPassTheInputWithOneAlert)
{
    constexpr std::size_t kFrameLimit = 96000;
    constexpr float kRefusedRate = 192000.0f;
    ScopedAlertSink alerts;
    rig.start();
    rotary().getVoiceMemory().setFrameLimit(kFrameLimit);
    const std::vector<float> input = sine(441.0, 1024);
    setRate(kRefusedRate);
    EXPECT_FALSE(voice()->hasLines());
    EXPECT_EQ(voice()->getMemoryBytes(), 0u);
    EXPECT_EQ(rig.process(input), input);
    setRate(kRefusedRate * 2.0f);
    EXPECT_FALSE(voice()->hasLines());
    EXPECT_EQ(rig.process(input), input);
    ASSERT_EQ(alerts->count(), 1u);
    EXPECT_EQ(alerts->requests()[0].title, "RotarySpeaker");
    const std::string refusedFrames = std::to_string(static_cast<std::size_t>(kRefusedRate)) + " samples";
    EXPECT_NE(alerts->requests()[0].message.find(refusedFrames), std::string::npos) << alerts->requests()[0].message;
    setRate(44100.0f);
    EXPECT_TRUE(voice()->hasLines());
    EXPECT_NE(rig.process(input), input);
    EXPECT_EQ(alerts->count(), 1u);
}
