/*
 * Checks a module that spreads one value over several outputs as weights. The settings choose the
 * number of outputs and how the weights are formed: a hard switch, a linear crossfade or a
 * crossfade of nearly constant power. Weights follow the value at the moment they are read, so the
 * tests set the value on the voice and read the outputs without running a tick. The same settings
 * object also decides whether the value is displayed as the name of an output.
 */
#include "engine/modules/modulators/VorValueSelector.h"

#include "tests/engine/modules/modulators/EnvelopeRig.h"

#include <gtest/gtest.h>

#include <limits>

using namespace Felu::Test;
using Vor::VorValueSelector;

namespace {

class VorValueSelectorTest : public ::testing::Test {
protected:
    RatedInstrument rig { 44100.0f };

    ModuleHandle<VorValueSelector> selector() { return makeModulator<VorValueSelector>(rig, VorPlugin::kGlobalLevel); }

    // The four outputs of `voice` at `value`.
    static std::vector<float> outputsAt(VorValueSelector::Voice& voice, float value)
    {
        // No tick is run between the write and the reads, so this works only as long as the
        // outputs are worked out on reading.
        voice.setModulationValue(VorValueSelector::kValue, value);
        return { voice.getOutputValue(0), voice.getOutputValue(1), voice.getOutputValue(2), voice.getOutputValue(3) };
    }
};

} // namespace

TEST_F(VorValueSelectorTest, EachModeWeighsTheOutputsByTheValue)
{
    auto module = selector();
    auto* voice = firstVoice<VorValueSelector::Voice>(*module);
    ASSERT_NE(voice, nullptr);
    ASSERT_EQ(module->getNumModulationOutputs(), 4);

    // 0.5 × w × (π − w² × (2π − 5 − (π − 3) w²)) at w = 0.5.
    const float halfPower = 0.5f * 0.5f * (3.1415927f - 0.25f * (1.2831855f - 0.14159274f * 0.25f));
    struct Case {
        std::int64_t mode;
        float value;
        std::vector<float> outputs;
    };
    // Mode 0 splits the range into four equal parts: 0.24 × 4 = 0.96 is still the first output,
    // 0.25 starts the second, and 1.0 is held to the last. Modes 1 and 2 place the outputs at 0,
    // 1/3, 2/3 and 1, so 0.5 × 3 = 1.5 lies halfway between the second and the third. Modes 3 and
    // −1 are unknown and switch every output off.
    const Case cases[] = {
        { 0, 0.24f, { 1, 0, 0, 0 } },
        { 0, 0.25f, { 0, 1, 0, 0 } },
        { 0, 1.0f, { 0, 0, 0, 1 } },
        { 1, 0.5f, { 0, 0.5f, 0.5f, 0 } },
        { 1, 1.0f / 3.0f, { 0, 1, 0, 0 } },
        { 1, 1.0f, { 0, 0, 0, 1 } },
        { 2, 0.5f, { 0, halfPower, halfPower, 0 } },
        { 3, 0.5f, { 0, 0, 0, 0 } },
        { -1, 0.0f, { 0, 0, 0, 0 } },
        // Out-of-range and non-finite values: NaN reads as 0, the rest switch every output off.
        { 0, std::numeric_limits<float>::quiet_NaN(), { 1, 0, 0, 0 } },
        { 1, std::numeric_limits<float>::quiet_NaN(), { 1, 0, 0, 0 } },
        { 0, std::numeric_limits<float>::infinity(), { 0, 0, 0, 0 } },
        { 1, std::numeric_limits<float>::infinity(), { 0, 0, 0, 0 } },
        { 0, -1.0e30f, { 0, 0, 0, 0 } },
        { 2, 1.0e30f, { 0, 0, 0, 0 } },
        { 1, -std::numeric_limits<float>::infinity(), { 0, 0, 0, 0 } },
    };
    for (const auto& c : cases) {
        module->getSelectorSettings().setMode(c.mode);
        const auto outputs = outputsAt(*voice, c.value);
        for (int k = 0; k < 4; ++k)
            EXPECT_NEAR(outputs[k], c.outputs[k], 1e-6) << "mode " << c.mode << " value " << c.value << " V" << k + 1;
    }
    EXPECT_NEAR(halfPower, 0.7074f, 1e-4);
    // Indexes just outside the four outputs read 0 instead of reaching past the weights.
    EXPECT_EQ(voice->getOutputValue(4), 0.0f);
    EXPECT_EQ(voice->getOutputValue(-1), 0.0f);
}

TEST_F(VorValueSelectorTest, OutputsFollowTheValueAtEveryReadEvenWhenFrozen)
{
    auto module = selector();
    auto* voice = firstVoice<VorValueSelector::Voice>(*module);
    // Freeze is on for the whole test and update() runs before each value changes, yet both reads
    // give the new value: 0.9 × 4 = 3.6 selects the fourth output.
    voice->setModulationValue(VorValueSelector::kFreezeParameter, 1.0f);
    voice->update();
    EXPECT_EQ(outputsAt(*voice, 0.0f)[0], 1.0f);
    voice->update();
    EXPECT_EQ(outputsAt(*voice, 0.9f)[3], 1.0f);
}

TEST_F(VorValueSelectorTest, OutputsAreNamedVnOrByTheirStoredNames)
{
    auto module = selector();
    EXPECT_EQ(module->getOutputName(0), "V1");
    EXPECT_EQ(module->getOutputName(3), "V4");
    EXPECT_EQ(module->getParameterName(VorValueSelector::kValue), "Value");

    module->getSelectorSettings().setDisplayingCurrentOutput(true);
    EXPECT_EQ(module->getParameterDisplay(VorValueSelector::kValue, 0.5f), "V3");
    // The displayed name fits rounding value × 3 to the nearest output: 0.6 gives V2 and 1.5 above
    // gives V3. The quarters used by mode 0 for the weights would put 0.2 on V1, so the two rules
    // must not be merged without care.
    EXPECT_EQ(module->getParameterDisplay(VorValueSelector::kValue, 0.2f), "V2");
    module->setCustomOutputName(2, "Cutoff");
    EXPECT_EQ(module->getOutputName(2), "Cutoff");
    EXPECT_EQ(module->getParameterDisplay(VorValueSelector::kValue, 0.5f), "Cutoff");
    // An empty name removes the custom one, and the display falls back to the numbered name.
    module->setCustomOutputName(2, "");
    EXPECT_EQ(module->getParameterDisplay(VorValueSelector::kValue, 0.5f), "V3");

    module->getSelectorSettings().setDisplayingCurrentOutput(false);
    EXPECT_EQ(module->getParameterDisplay(VorValueSelector::kValue, 0.5f),
              module->VorModulator::getParameterDisplay(VorValueSelector::kValue, 0.5f));
}

TEST_F(VorValueSelectorTest, CountsAreHeldToOneToOneHundredTwentyEightAndOneOutputIsAlwaysOn)
{
    auto module = selector();
    auto& settings = module->getSelectorSettings();
    struct Case {
        const char* state;
        std::int32_t count;
    };
    // The last count is 2^32 + 2. Cutting it to 32 bits before limiting it would give 2, so the
    // limit has to be applied to the full 64-bit value. A wrong type or an absent key gives the
    // default of 4.
    const Case cases[] = {
        { R"({"nsteps": 0})", 1 },       { R"({"nsteps": -7})", 1 },   { R"({"nsteps": 1000})", 128 },
        { R"({"nsteps": 8})", 8 },       { R"({"nsteps": "x"})", 4 },  { R"({})", 4 },
        { R"({"nsteps": 4294967298})", 128 },
    };
    for (const auto& c : cases) {
        ASSERT_TRUE(settings.setState(std::string(c.state))) << c.state;
        EXPECT_EQ(settings.getCount(), c.count) << c.state;
        EXPECT_EQ(module->getNumModulationOutputs(), c.count) << c.state;
    }

    auto* voice = firstVoice<VorValueSelector::Voice>(*module);
    // A count of 0 is held to 1. A single output has no neighbour to share with, so it must carry
    // the full weight in each of the three modes, also at value 1.0, where the position lies at
    // the end of the range.
    ASSERT_TRUE(settings.setState(std::string(R"({"nsteps": 0, "interpolationMode": 2})")));
    for (std::int64_t mode : { 0, 1, 2 }) {
        settings.setMode(mode);
        for (float value : { 0.0f, 0.3f, 1.0f }) {
            voice->setModulationValue(VorValueSelector::kValue, value);
            EXPECT_EQ(voice->getOutputValue(0), 1.0f) << "mode " << mode << " value " << value;
        }
    }
}

TEST_F(VorValueSelectorTest, SettingsWriteTheirThreeKeysAndReadBackUnchanged)
{
    auto module = selector();
    auto& settings = module->getSelectorSettings();
    ASSERT_TRUE(settings.setState(
        std::string(R"({"nsteps": 6, "interpolationMode": 1, "displayCurrentOutput": true})")));
    picojson::value saved;
    settings.getState(saved);
    EXPECT_EQ(saved.get("nsteps").get<std::int64_t>(), 6);
    EXPECT_EQ(saved.get("interpolationMode").get<std::int64_t>(), 1);
    EXPECT_TRUE(saved.get("displayCurrentOutput").get<bool>());
    // All three settings differ from their defaults here, so the reset has to change each of them.
    settings.resetToDefaults();
    EXPECT_EQ(settings.getCount(), 4);
    EXPECT_EQ(settings.getMode(), 0);
    EXPECT_FALSE(settings.isDisplayingCurrentOutput());
}
