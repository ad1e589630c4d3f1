#include "engine/modules/effects/builtin/distortion/BitCrushEffect.h"

#include "tests/support/EffectRig.h"
#include "tests/support/SingletonFixture.h"
#include "tests/support/SpectrumAnalysis.h"
#include "tests/support/SignalLevels.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

using namespace Felu::Test;
using Vor::BitCrushEffect;

namespace {

class BitCrushEffectTest : public SingletonFixture {
protected:
    BitCrushEffect::Voice* voice()
    {
        Vudarar::VoiceManagerLease lease(rig.effect.get());
        return lease ? static_cast<BitCrushEffect::Voice*>(lease->getActiveVoice(0)) : nullptr;
    }

    static std::vector<float> sine(float amplitude, int frames)
    {
        std::vector<float> out(static_cast<std::size_t>(frames));
        for (int i = 0; i < frames; ++i)
            out[static_cast<std::size_t>(i)] = amplitude * static_cast<float>(std::sin(0.05 * i));
        return out;
    }

    EffectRig rig { BitCrushEffect::kTag };
};

} // namespace

TEST_F(BitCrushEffectTest, TheFactoryCreatesItWithItsParametersAndDisplays)
{
    ASSERT_NE(dynamic_cast<BitCrushEffect*>(rig.effect.get()), nullptr);
    EXPECT_STREQ(rig.effect->getPluginInfo()->displayName, "Bit Crusher");
    ASSERT_EQ(rig.effect->getNumParameters(), 7);
    EXPECT_EQ(rig.effect->getParameterName(5), "Bits");
    EXPECT_EQ(rig.effect->getParameterName(6), "Gain");
    EXPECT_EQ(rig.effect->getParameterDefault(5), 0.5f);
    EXPECT_EQ(rig.effect->getParameterDefault(6), 0.0f);
    EXPECT_EQ(rig.effect->getParameterDisplay(5, 0.5f), "4.90");
    EXPECT_EQ(rig.effect->getParameterDisplay(5, 1.0f), "24.00");
    EXPECT_EQ(rig.effect->getParameterDisplay(6, 1.0f), "18.0 dB");
    ASSERT_TRUE(rig.setSettings(R"({"lowresScaling": true})"));
    EXPECT_EQ(rig.effect->getParameterDisplay(5, 0.5f), "2.21");
}

TEST_F(BitCrushEffectTest, OneBitTruncatesTowardZeroAndFullBitsKeepTheSignal)
{
    rig.start();
    rig.set(BitCrushEffect::kBits, 0.0f);
    EXPECT_EQ(rig.process({ 0.4f, -0.6f }), (std::vector<float> { 0.0f, -0.5f }));
    rig.set(BitCrushEffect::kBits, 1.0f);
    EXPECT_NEAR(voice()->getLevels() / 16777216.0f, 1.0f, 1e-4f);
    const std::vector<float> input = sine(0.5f, 512);
    const std::vector<float> out = rig.process(input);
    for (std::size_t i = 0; i < input.size(); ++i)
        EXPECT_NEAR(out[i], input[i], 1e-7f) << i;
}

TEST_F(BitCrushEffectTest, GainChangesTheGrainAndOversamplingKeepsTheLevel)
{
    rig.start();
    rig.set(BitCrushEffect::kBits, 1.0f);
    rig.set(BitCrushEffect::kGain, 1.0f);
    EXPECT_NEAR(voice()->getGain(), 7.943f, 1e-3f);
    const std::vector<float> input = sine(0.1f, 4096);
    EXPECT_NEAR(peakAbs(rig.process(input), 0), 0.1f, 1e-4f);

    // A 1 kHz sine: switching oversampling on moves the level by at most 0.5 dB at any gain.
    constexpr double kBitCrushProbeHz = 1000.0;
    constexpr int kBitCrushProbeFrames = 8192;
    constexpr double kBitCrushTwoPi = 6.283185307179586;
    std::vector<float> probe(static_cast<std::size_t>(kBitCrushProbeFrames));
    for (std::size_t i = 0; i < probe.size(); ++i)
        probe[i] = 0.5f * static_cast<float>(std::sin(kBitCrushTwoPi * kBitCrushProbeHz * static_cast<double>(i)
                                                      / EffectRig::kSampleRate));
    const double seconds = static_cast<double>(kBitCrushProbeFrames) / EffectRig::kSampleRate;
    for (float bits : { 1.0f, 0.75f })
        for (float gainValue : { 0.0f, 0.5f, 1.0f }) {
            double levels[2] = {};
            for (bool oversample : { false, true }) {
                ASSERT_TRUE(rig.setSettings(oversample ? R"({"oversample": true})" : R"({"oversample": false})"));
                rig.start();
                rig.set(BitCrushEffect::kBits, bits);
                rig.set(BitCrushEffect::kGain, gainValue);
                levels[oversample ? 1 : 0] =
                    levelDbBetween(rig.process(probe), EffectRig::kSampleRate, 0.02, seconds, -200.0);
            }
            EXPECT_NEAR(levels[1], levels[0], 0.5) << "bits " << bits << ", gain " << gainValue;
        }
}

TEST_F(BitCrushEffectTest, DryWetGlidesOrJumpsByTheSmoothingTime)
{
    const std::vector<float> input = sine(0.9f, 256);
    rig.start();
    rig.set(BitCrushEffect::kBits, 0.0f);
    rig.set(VorEffect::kDryWetParameter, 0.0f);
    const std::vector<float> gliding = rig.process(input);
    EXPECT_NE(gliding, input);

    ASSERT_TRUE(rig.setSettings(R"({"dryWetDezipperTime": 0})"));
    rig.set(VorEffect::kDryWetParameter, 1.0f);
    rig.process(input);
    rig.set(VorEffect::kDryWetParameter, 0.0f);
    EXPECT_EQ(rig.process(input), input);
    for (const char* settings : { R"({"dryWetDezipperTime": 0, "oversample": true})" }) {
        ASSERT_TRUE(rig.setSettings(settings));
        EXPECT_EQ(rig.process(input), input);
    }
}

TEST_F(BitCrushEffectTest, SettingsRoundTripAndBadValuesStayBounded)
{
    ASSERT_TRUE(rig.setSettings(R"({"lowresScaling": true, "maxGain": 12, "oversample": true, "dryWetDezipperTime": 5})"));
    EXPECT_EQ(rig.settingsState().serialize(),
              R"({"dryWetDezipperTime":5,"lowresScaling":true,"maxGain":12,"oversample":true})");
    ASSERT_TRUE(rig.setSettings(R"({"lowresScaling": 1, "maxGain": "loud", "oversample": "yes"})"));
    EXPECT_EQ(rig.settingsState().serialize(),
              R"({"dryWetDezipperTime":50,"lowresScaling":false,"maxGain":18,"oversample":false})");
    ASSERT_TRUE(rig.setSettings(R"(17)"));
    EXPECT_EQ(rig.settingsState().get("maxGain").get<double>(), 18.0);

    struct Case {
        const char* settings;
        double maxGain;
    };
    const Case cases[] = { { R"({"maxGain": -1e9})", -96.0 },
                           { R"({"maxGain": 1e9})", 96.0 },
                           { R"({"maxGain": 1e39})", 18.0 },
                           { R"({"maxGain": -1e9, "oversample": true})", -96.0 },
                           { R"({"maxGain": 1e9, "oversample": true})", 96.0 } };
    const std::vector<float> input = sine(1.0f, 2048);
    for (const auto& c : cases) {
        ASSERT_TRUE(rig.setSettings(c.settings));
        EXPECT_EQ(rig.settingsState().get("maxGain").get<double>(), c.maxGain) << c.settings;
        rig.start();
        for (float bits : { 0.0f, 1.0f }) {
            rig.set(BitCrushEffect::kBits, bits);
            rig.set(BitCrushEffect::kGain, 1.0f);
            const std::vector<float> out = rig.process(input);
            for (float sample : out)
                ASSERT_TRUE(std::isfinite(sample) && std::fabs(sample) < 1e5f) << c.settings << " " << sample;
        }
    }
}

TEST_F(BitCrushEffectTest, StartAndSettingsClearTheCascade)
{
    ASSERT_TRUE(rig.setSettings(R"({"oversample": true})"));
    rig.start();
    rig.set(BitCrushEffect::kBits, 0.3f);
    const std::vector<float> input = sine(0.7f, 200);
    const std::vector<float> fresh = rig.process(input);
    rig.process(sine(1.0f, 333));
    voice()->setSampleRate(EffectRig::kSampleRate);
    EXPECT_EQ(rig.process(input), fresh);
    rig.process(sine(1.0f, 333));
    ASSERT_TRUE(rig.setSettings(R"({"oversample": true})"));
    EXPECT_EQ(rig.process(input), fresh);
}
