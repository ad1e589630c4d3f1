#include "engine/modules/effects/builtin/distortion/DecimatorEffect.h"

#include "tests/support/EffectRig.h"
#include "tests/support/SingletonFixture.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

using namespace Felu::Test;
using Vor::DecimatorEffect;

namespace {

class DecimatorEffectTest : public SingletonFixture {
protected:
    DecimatorEffect::Voice* voice()
    {
        Vudarar::VoiceManagerLease lease(rig.effect.get());
        return lease ? static_cast<DecimatorEffect::Voice*>(lease->getActiveVoice(0)) : nullptr;
    }

    static std::vector<float> ramp(int frames)
    {
        std::vector<float> out(static_cast<std::size_t>(frames));
        for (int i = 0; i < frames; ++i)
            out[static_cast<std::size_t>(i)] = static_cast<float>(i + 1) / 128.0f;
        return out;
    }

    EffectRig rig { DecimatorEffect::kTag };
};

} // namespace

TEST_F(DecimatorEffectTest, TheFactoryCreatesItWithItsParametersAndDisplays)
{
    ASSERT_NE(dynamic_cast<DecimatorEffect*>(rig.effect.get()), nullptr);
    EXPECT_STREQ(rig.effect->getPluginInfo()->displayName, "Decimator");
    ASSERT_EQ(rig.effect->getNumParameters(), 7);
    EXPECT_EQ(rig.effect->getParameterName(5), "Amount");
    EXPECT_EQ(rig.effect->getParameterName(6), "Unused");
    EXPECT_EQ(rig.effect->getParameterDefault(5), 0.0f);
    EXPECT_EQ(rig.effect->getParameterDisplay(5, 0.0f), "1.000000");
    EXPECT_EQ(rig.effect->getParameterDisplay(5, 1.0f), "32.000000");
    EXPECT_EQ(rig.effect->getParameterDisplay(6, 0.5f), rig.effect->VorEffect::getParameterDisplay(6, 0.5f));
}

TEST_F(DecimatorEffectTest, AmountsHoldAsTheirStepCountSays)
{
    const std::vector<float> input = ramp(100);
    rig.start();
    EXPECT_EQ(rig.process(input), input);

    ASSERT_TRUE(rig.setSettings(R"({"maxDownsamplingAmount": 2})"));
    rig.start();
    rig.set(DecimatorEffect::kAmount, 1.0f);
    const std::vector<float> delayed = rig.process(input);
    for (std::size_t i = 1; i < input.size(); ++i)
        EXPECT_EQ(delayed[i], input[i - 1]) << i;

    ASSERT_TRUE(rig.setSettings(R"({"maxDownsamplingAmount": 2.5})"));
    rig.start();
    rig.set(DecimatorEffect::kAmount, 1.0f);
    const std::vector<float> mean = rig.process(input);
    for (std::size_t i = 2; i + 1 < input.size(); i += 2) {
        EXPECT_FLOAT_EQ(mean[i], (input[i] + input[i - 1]) * 0.5f) << i;
        EXPECT_EQ(mean[i + 1], mean[i]) << i;
    }

    ASSERT_TRUE(rig.setSettings(R"({})"));
    rig.start();
    rig.set(DecimatorEffect::kAmount, 1.0f);
    EXPECT_EQ(voice()->getAmount(), 32.0f);
    const std::vector<float> held = rig.process(input);
    for (std::size_t i = 0; i < 31; ++i)
        EXPECT_EQ(held[i], input[0]) << i;
    for (std::size_t i = 31; i < 62; ++i)
        EXPECT_EQ(held[i], input[30]) << i;
}

TEST_F(DecimatorEffectTest, UnusedAndDryLeaveTheirMark)
{
    const std::vector<float> input = ramp(300);
    rig.start();
    rig.set(DecimatorEffect::kAmount, 0.5f);
    const std::vector<float> before = rig.process(input);
    rig.start();
    rig.set(DecimatorEffect::kAmount, 0.5f);
    rig.set(DecimatorEffect::kUnused, 1.0f);
    EXPECT_EQ(rig.process(input), before);
    for (const char* settings : { R"({"oversample": false})", R"({"oversample": true})" }) {
        ASSERT_TRUE(rig.setSettings(settings));
        rig.set(VorEffect::kDryWetParameter, 0.0f);
        EXPECT_EQ(rig.process(input), input) << settings;
        rig.set(VorEffect::kDryWetParameter, 1.0f);
    }
}

TEST_F(DecimatorEffectTest, OversampledHoldCountsSubSamplesOnBothChannelsAlike)
{
    ASSERT_TRUE(rig.setSettings(R"({"oversample": true, "maxDownsamplingAmount": 1000000})"));
    rig.start();
    rig.set(DecimatorEffect::kAmount, 0.0f);
    const std::vector<float> constant(512, 0.25f);
    EXPECT_NEAR(rig.process(constant).back(), 0.25f, 1e-6f);

    // A huge amount holds the first capture: the output stays at the level before the change.
    rig.start();
    rig.set(DecimatorEffect::kAmount, 1.0f);
    std::vector<float> left(1024, 0.25f), right(1024, 0.25f);
    for (std::size_t i = 512; i < left.size(); ++i) {
        left[i] = 0.75f;
        right[i] = -0.5f;
    }
    float* channels[2] = { left.data(), right.data() };
    rig.render(channels, 1024);
    EXPECT_NEAR(left.back(), right.back(), 1e-6f);
    EXPECT_NEAR(left.back(), 0.25f / 8.0f, 0.03f);

    // A = 17 holds two input samples: a constant settles to itself, a step shows plateaus.
    ASSERT_TRUE(rig.setSettings(R"({"oversample": true, "maxDownsamplingAmount": 17})"));
    rig.start();
    rig.set(DecimatorEffect::kAmount, 1.0f);
    EXPECT_NEAR(rig.process(constant).back(), 0.25f, 1e-5f);
}

TEST_F(DecimatorEffectTest, SettingsRoundTripAndBadValuesKeepItCapturing)
{
    ASSERT_TRUE(rig.setSettings(R"({"maxDownsamplingAmount": 8, "oversample": true})"));
    EXPECT_EQ(rig.settingsState().serialize(), R"({"maxDownsamplingAmount":8,"oversample":true})");
    ASSERT_TRUE(rig.setSettings(R"({"maxDownsamplingAmount": "8", "oversample": 1})"));
    EXPECT_EQ(rig.settingsState().serialize(), R"({"maxDownsamplingAmount":32,"oversample":false})");
    ASSERT_TRUE(rig.setSettings(R"({"maxDownsamplingAmount": 8, "oversample": true})"));
    ASSERT_TRUE(rig.setSettings(R"([8, true])"));
    EXPECT_EQ(rig.settingsState().serialize(), R"({"maxDownsamplingAmount":32,"oversample":false})");

    struct Case {
        const char* settings;
        double amount;
    };
    const Case cases[] = { { R"({"maxDownsamplingAmount": 1e39})", 32.0 },
                           { R"({"maxDownsamplingAmount": -5})", 1.0 },
                           { R"({"maxDownsamplingAmount": 1e30})", 1e6 },
                           { R"({"maxDownsamplingAmount": 1e30, "oversample": true})", 1e6 } };
    const std::vector<float> input = ramp(4096);
    for (const auto& c : cases) {
        ASSERT_TRUE(rig.setSettings(c.settings));
        EXPECT_EQ(rig.settingsState().get("maxDownsamplingAmount").get<double>(), c.amount) << c.settings;
        rig.start();
        rig.set(DecimatorEffect::kAmount, 1.0f);
        for (float sample : rig.process(input))
            ASSERT_TRUE(std::isfinite(sample) && std::fabs(sample) <= 40.0f) << c.settings;
    }
}

TEST_F(DecimatorEffectTest, StartClearsThePhaseAndHeldValuesButKeepsTheAmount)
{
    rig.start();
    rig.set(DecimatorEffect::kAmount, 1.0f);
    const std::vector<float> input = ramp(40);
    const std::vector<float> fresh = rig.process(input);
    rig.process(ramp(17));
    voice()->setSampleRate(EffectRig::kSampleRate);
    EXPECT_EQ(voice()->getAmount(), 32.0f);
    EXPECT_EQ(rig.process(input), fresh);
}
