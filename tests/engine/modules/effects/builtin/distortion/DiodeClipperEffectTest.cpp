#include "engine/modules/effects/builtin/distortion/DiodeClipperEffect.h"

#include "tests/support/EffectRig.h"
#include "tests/support/SingletonFixture.h"
#include "tests/support/SpectrumAnalysis.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <stdexcept>
#include <string>
#include <vector>

using namespace Felu::Test;
using Vor::DiodeClipperEffect;

namespace {

class DiodeClipperEffectTest : public SingletonFixture {
protected:
    DiodeClipperEffect& clipper() { return *static_cast<DiodeClipperEffect*>(rig.effect.get()); }

    DiodeClipperEffect::Voice* voice()
    {
        Vudarar::VoiceManagerLease lease(rig.effect.get());
        return lease ? static_cast<DiodeClipperEffect::Voice*>(lease->getActiveVoice(0)) : nullptr;
    }

    static std::vector<float> sine(double frequency, float amplitude, int frames)
    {
        std::vector<float> out(static_cast<std::size_t>(frames));
        for (int i = 0; i < frames; ++i)
            out[static_cast<std::size_t>(i)] =
                amplitude * static_cast<float>(std::sin(2.0 * kTestPi * frequency * i / EffectRig::kSampleRate));
        return out;
    }

    EffectRig rig { DiodeClipperEffect::kTag };
};

} // namespace

TEST_F(DiodeClipperEffectTest, TheFactoryCreatesItWithItsParametersAndDisplays)
{
    ASSERT_NE(dynamic_cast<DiodeClipperEffect*>(rig.effect.get()), nullptr);
    EXPECT_STREQ(rig.effect->getPluginInfo()->displayName, "Diode Drive");
    ASSERT_EQ(rig.effect->getNumParameters(), 8);
    const char* names[] = { "Drive", "Shape+", "Shape-" };
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(rig.effect->getParameterName(5 + i), names[i]);
        EXPECT_EQ(rig.effect->getParameterDefault(5 + i), 0.5f);
    }
    EXPECT_EQ(rig.effect->getParameterDisplay(5, 0.5f), "8.8 dB");
    EXPECT_EQ(rig.effect->getParameterDisplay(5, 0.0f), "0.0 dB");
    EXPECT_EQ(rig.effect->getParameterDisplay(5, 1.0f), "16.6 dB");
    EXPECT_EQ(rig.effect->getParameterDisplay(6, 0.25f), rig.effect->VorEffect::getParameterDisplay(6, 0.25f));
}

TEST_F(DiodeClipperEffectTest, DefaultsClipAtTheirKneesInBothModes)
{
    for (const char* settings : { R"({"oversample": false})", R"({"oversample": true})" }) {
        ASSERT_TRUE(rig.setSettings(settings));
        rig.start();
        ASSERT_NE(voice(), nullptr);
        EXPECT_NEAR(voice()->getDriveGain(), 2.7676f, 1e-4f);
        EXPECT_FLOAT_EQ(voice()->getPositiveKnee(), 0.62475f);
        EXPECT_FLOAT_EQ(voice()->getNegativeKnee(), -0.62475f);
        EXPECT_NEAR(rig.process(std::vector<float>(256, 0.2f)).back(), 0.5535f, 1e-4f) << settings;
        EXPECT_NEAR(rig.process(std::vector<float>(256, 0.5f)).back(), 0.8759f, 1e-4f) << settings;
        EXPECT_NEAR(rig.process(std::vector<float>(256, -0.5f)).back(), -0.8759f, 1e-4f) << settings;
    }
}

TEST_F(DiodeClipperEffectTest, HighPositiveKneeStaysLinearAndUnequalKneesAddASecondHarmonic)
{
    rig.start();
    rig.set(DiodeClipperEffect::kDrive, 0.0f);
    rig.set(DiodeClipperEffect::kShapePositive, 1.0f);
    EXPECT_EQ(rig.process({ 0.998f, 0.5f }), (std::vector<float> { 0.998f, 0.5f }));

    constexpr double kFrequency = 441.0;
    constexpr int kFrames = 4410;
    rig.set(DiodeClipperEffect::kDrive, 0.5f);
    rig.set(DiodeClipperEffect::kShapePositive, 0.5f);
    rig.set(DiodeClipperEffect::kShapeNegative, 0.5f);
    const std::vector<float> symmetric = rig.process(sine(kFrequency, 0.8f, kFrames));
    rig.set(DiodeClipperEffect::kShapePositive, 1.0f);
    rig.set(DiodeClipperEffect::kShapeNegative, 0.0f);
    const std::vector<float> asymmetric = rig.process(sine(kFrequency, 0.8f, kFrames));
    const double fundamental = windowedMagnitudeAt(asymmetric, EffectRig::kSampleRate, kFrequency);
    const double second = windowedMagnitudeAt(asymmetric, EffectRig::kSampleRate, 2.0 * kFrequency);
    const double secondSymmetric = windowedMagnitudeAt(symmetric, EffectRig::kSampleRate, 2.0 * kFrequency);
    EXPECT_GT(second, fundamental * 0.01);
    EXPECT_LT(secondSymmetric, fundamental * 1e-4);
}

TEST_F(DiodeClipperEffectTest, DryPassesAndStartClearsTheCascade)
{
    const std::vector<float> input = sine(1000.0, 0.9f, 512);
    ASSERT_TRUE(rig.setSettings(R"({"oversample": true})"));
    rig.start();
    const std::vector<float> fresh = rig.process(input);
    rig.process(sine(300.0, 1.0f, 300));
    voice()->setSampleRate(EffectRig::kSampleRate);
    EXPECT_EQ(rig.process(input), fresh);
    rig.set(VorEffect::kDryWetParameter, 0.0f);
    EXPECT_EQ(rig.process(input), input);
}

TEST_F(DiodeClipperEffectTest, SettingsRoundTripAndBadTypesTakeTheDefault)
{
    ASSERT_TRUE(rig.setSettings(R"({"oversample": true})"));
    EXPECT_EQ(rig.settingsState().serialize(), R"({"oversample":true})");
    ASSERT_TRUE(rig.setSettings(R"({"oversample": 1})"));
    EXPECT_FALSE(clipper().isOversampled());
    ASSERT_TRUE(rig.setSettings(R"({"oversample": true})"));
    ASSERT_TRUE(rig.setSettings(R"("on")"));
    EXPECT_FALSE(clipper().isOversampled());
}

TEST_F(DiodeClipperEffectTest, CurveProviderFollowsModuleEditsButNotVoiceModulation)
{
    std::unique_ptr<Vudarar::SampleProvider> empty = clipper().getWaveformProvider(0, 0, 1.0f);
    EXPECT_EQ(empty->getNumSamples(), 0u);
    EXPECT_THROW(empty->getSample(0), std::out_of_range);
    rig.effect->setInstanceName("Diode");
    EXPECT_EQ(clipper().getName(0), "Diode");
    EXPECT_EQ(clipper().getNumWaveforms(), 1);

    constexpr std::size_t kPoints = 100;
    std::unique_ptr<Vudarar::SampleProvider> curve = clipper().getWaveformProvider(0, kPoints, 1.0f);
    const float g = Vudarar::Dsp::DiodeClipperCurve::driveGain(0.5f);
    const float knee = Vudarar::Dsp::DiodeClipperCurve::knee(0.5f);
    EXPECT_FLOAT_EQ(curve->getSample(0), Vudarar::Dsp::DiodeClipperCurve::clip(-g, knee, -knee));
    EXPECT_NEAR(curve->getSample(kPoints - 1),
                Vudarar::Dsp::DiodeClipperCurve::clip(g * (1.0f - 2.0f / kPoints), knee, -knee), 1e-5f);

    for (int index : { DiodeClipperEffect::kDrive, DiodeClipperEffect::kShapePositive,
                       DiodeClipperEffect::kShapeNegative }) {
        const std::uint32_t before = clipper().getWaveformVersion();
        rig.effect->setParameter(index, 0.25f);
        EXPECT_EQ(clipper().getWaveformVersion(), before + 1) << index;
    }
    const std::uint32_t before = clipper().getWaveformVersion();
    rig.effect->setParameter(VorEffect::kDryWetParameter, 0.25f);
    rig.start(VorPlugin::kPerVoiceLevel);
    rig.noteVoice->setModulationValue(DiodeClipperEffect::kDrive, 1.0f);
    EXPECT_EQ(clipper().getWaveformVersion(), before);
}
