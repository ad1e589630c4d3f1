/*
 * Checks how MIDI pressure becomes a per-voice output, how the settings are stored and how the
 * curve preview is drawn. Each test builds a module on a fresh rig, plays notes where it needs
 * voices, sends messages to the module and reads the result from the voices. Scaled outputs are
 * compared with the module's own scaleValue(), so the shape of the curve is checked only through
 * the preview.
 */
#include "engine/modules/modulators/VorPolyPressure.h"

#include "tests/engine/modules/modulators/EnvelopeRig.h"

#include <gtest/gtest.h>

using namespace Felu::Test;
using Vor::VorPolyPressure;

namespace {

class VorPolyPressureTest : public ::testing::Test {
protected:
    RatedInstrument rig { 44100.0f };
};

} // namespace

TEST_F(VorPolyPressureTest, KeyPressureReachesOnlyTheVoiceOfThatNoteAndChannel)
{
    auto module = makeModulator<VorPolyPressure>(rig, VorPlugin::kPerVoiceLevel);
    auto* held = playNote<VorPolyPressure::Voice>(*module, 60, 0);
    auto* other = playNote<VorPolyPressure::Voice>(*module, 64, 0);
    auto* otherChannel = playNote<VorPolyPressure::Voice>(*module, 60, 1);
    module->polyAftertouch(0, 60, 127);
    EXPECT_EQ(held->getOutputValue(0), 1.0f);
    EXPECT_EQ(other->getOutputValue(0), 0.0f);
    EXPECT_EQ(otherChannel->getOutputValue(0), 0.0f);

    module->channelAftertouch(0, 64);
    EXPECT_EQ(other->getOutputValue(0), 0.0f) << "channel pressure is dropped without mMono";

    // Mono pressure has to be on before the message arrives. The message comes on channel 5, where
    // none of the three notes was played, so reaching all of them shows that the channel is not
    // compared.
    module->getPressureSettings().setMonoPressure(true);
    module->channelAftertouch(5, 64);
    const float scaled = module->scaleValue(64.0f / 127.0f);
    for (auto* voice : { held, other, otherChannel })
        EXPECT_FLOAT_EQ(voice->getOutputValue(0), scaled);
    module->polyAftertouch(0, 60, 127);
    EXPECT_EQ(held->getOutputValue(0), 1.0f) << "the last message wins";

    // Note 67 starts after the minimum is raised and has had no pressure message, so it must read
    // the scaled form of zero and not the 64 sent earlier.
    module->setParameter(Vor::VorMidiModulator::kMinParameter, 0.25f);
    auto* later = playNote<VorPolyPressure::Voice>(*module, 67, 0);
    EXPECT_FLOAT_EQ(later->getOutputValue(0), module->scaleValue(0.0f));
}

TEST_F(VorPolyPressureTest, SettingsWriteTheWindowAndTheMonoSwitch)
{
    auto module = makeModulator<VorPolyPressure>(rig, VorPlugin::kPerVoiceLevel);
    auto& settings = module->getMidiSettings();
    ASSERT_TRUE(settings.setState(std::string(R"({"min": 10, "max": 100, "mMono": true})")));
    EXPECT_TRUE(module->getPressureSettings().isMonoPressure());
    picojson::value saved;
    settings.getState(saved);
    EXPECT_EQ(saved.get("min").get<std::int64_t>(), 10);
    EXPECT_EQ(saved.get("max").get<std::int64_t>(), 100);
    EXPECT_TRUE(saved.get("mMono").get<bool>());
    // A state with no "mMono" key puts the switch back to false instead of keeping the true set
    // above.
    ASSERT_TRUE(settings.setState(std::string(R"({"min": 3})")));
    EXPECT_FALSE(module->getPressureSettings().isMonoPressure());
    settings.resetToDefaults();
    EXPECT_FALSE(module->getPressureSettings().isMonoPressure());
}

TEST_F(VorPolyPressureTest, CurvePreviewSamplesTheCurveAndRefreshesAfterAShapeChange)
{
    auto module = makeModulator<VorPolyPressure>(rig, VorPlugin::kPerVoiceLevel);
    EXPECT_EQ(module->getNumWaveforms(), 1);
    EXPECT_EQ(module->getName(0), "Poly Pressure");
    auto preview = module->getWaveformProvider(0, 4, 1.0f);
    ASSERT_NE(preview, nullptr);
    EXPECT_EQ(preview->getNumChannels(), 0);
    // Sample i lies at i / 4, so the end value 1 is not among the four samples.
    const float straight[] = { 0.0f, 0.25f, 0.5f, 0.75f };
    for (std::size_t i = 0; i < 4; ++i)
        EXPECT_NEAR(preview->getSample(i), straight[i], 1e-6) << i;

    const std::uint32_t version = module->getCurveVersion();
    module->setParameter(Vor::VorMidiModulator::kShapeParameter, 1.0f);
    EXPECT_EQ(module->getCurveVersion(), version + 1);
    EXPECT_EQ(module->getWaveformVersion(), module->getCurveVersion());
    EXPECT_TRUE(preview->setDataVersion(static_cast<std::int32_t>(module->getWaveformVersion())));
    for (std::size_t i = 0; i < 4; ++i) {
        const double t = static_cast<double>(i) / 4.0;
        // At shape 1 the curve rises steeply: t = 0.25 gives 1 − 0.75^9, about 0.925, where the
        // straight curve gave 0.25.
        EXPECT_NEAR(preview->getSample(i), 1.0 - std::pow(1.0 - t, 9.0), 1e-5) << i;
    }
}
