/*
 * Checks a module that maps an input through a curve of up to 16 levels. The input times the
 * number of points minus one selects a segment and a position within it, and the mode decides how
 * the levels around it are blended: straight lines, or splines with repeated or extrapolated end
 * points. Tests of the curve itself call the static evaluate() with an array of values, while the
 * others go through a voice, whose output changes only on a tick. The point count is limited in
 * the settings and again in evaluate().
 */
#include "engine/modules/modulators/curves/VorCurveInterpolator.h"

#include "tests/engine/modules/modulators/EnvelopeRig.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <random>

using namespace Felu::Test;
using Vor::VorCurveInterpolator;

namespace {

class VorCurveInterpolatorTest : public ::testing::Test {
protected:
    RatedInstrument rig { 44100.0f };

    ModuleHandle<VorCurveInterpolator> interpolator()
    {
        return makeModulator<VorCurveInterpolator>(rig, VorPlugin::kGlobalLevel, "interp");
    }

    // The output of `voice` one tick after its "Input" is set to `x`.
    static float outputAt(VorCurveInterpolator::Voice& voice, float x)
    {
        // The output is worked out on a tick, so reading it right after setting the input would
        // still give the previous result.
        voice.setModulationValue(VorCurveInterpolator::kInput, x);
        voice.processControlRate();
        return voice.getOutputValue(0);
    }

    // Levels 1 … 16 drawn from a fixed seed (printed).
    static VorCurveInterpolator::Values randomLevels(unsigned seed)
    {
        // A fixed seed makes a failure repeatable. The same seed may give other levels with
        // another standard library, because only the generator's sequence is standardized and not
        // that of the distribution. Expected results should therefore be taken from the array and
        // not written as numbers.
        std::printf("curve levels seed %u\n", seed);
        std::mt19937 generator(seed);
        std::uniform_real_distribution<float> level(0.0f, 1.0f);
        VorCurveInterpolator::Values values {};
        // Only the level slots are filled. The other parameters in the array stay 0.
        for (int k = 0; k < VorCurveInterpolator::kMaxPoints; ++k)
            values[static_cast<std::size_t>(VorCurveInterpolator::kFirstLevel + k)] = level(generator);
        return values;
    }

    static float levelOf(const VorCurveInterpolator::Values& values, int point)
    {
        return values[static_cast<std::size_t>(VorCurveInterpolator::kFirstLevel + point)];
    }
};

} // namespace

TEST_F(VorCurveInterpolatorTest, NamesDefaultsAndTheDefaultCurveLeaveTheInputUnchanged)
{
    auto module = interpolator();
    // Levels take indexes 8 to 23, so index 24 is the first past the end and has to give an empty
    // name and a default of 0.
    EXPECT_EQ(module->getNumParameters(), 24);
    EXPECT_EQ(module->getParameterName(VorCurveInterpolator::kInput), "Input");
    EXPECT_EQ(module->getParameterName(8), "Level1");
    EXPECT_EQ(module->getParameterName(23), "Level16");
    EXPECT_EQ(module->getParameterName(24), "");
    EXPECT_EQ(module->getParameterDefault(24), 0.0f);
    EXPECT_EQ(module->getParameterDefault(VorCurveInterpolator::kInput), 0.0f);
    for (int index = 8; index < 24; ++index)
        EXPECT_FLOAT_EQ(module->getParameterDefault(index), static_cast<float>(index - 8) / 15.0f) << index;
    EXPECT_EQ(module->getNumModulationOutputs(), 1);
    EXPECT_EQ(module->getOutputName(0), "");

    auto* voice = firstVoice<VorCurveInterpolator::Voice>(*module);
    ASSERT_NE(voice, nullptr);
    // The default levels rise evenly from 0 to 1, so the curve is the identity. For 0.37 the
    // position is 0.37 × 15 = 5.55, which blends 5/15 and 6/15 back to 0.37.
    for (float x : { 0.0f, 0.1f, 0.37f, 0.5f, 0.93f, 1.0f })
        EXPECT_NEAR(outputAt(*voice, x), x, 1e-6f) << x;
}

TEST_F(VorCurveInterpolatorTest, InputOneGivesTheLastUsedPointExactlyInEveryMode)
{
    const auto values = randomLevels(4711);
    // At input 1 the position is on the last point and no level follows it. The comparison is
    // exact, so the result must be that level itself and not a blend with rounding errors. Mode 5
    // is not one of the known modes and has to keep to the same rule.
    for (std::int32_t mode : { 0, 1, 2, 5 })
        for (std::int32_t points : { 2, 4, 9, 16 })
            EXPECT_EQ(VorCurveInterpolator::evaluate(values, points, mode, 1.0f), levelOf(values, points - 1))
                << "mode " << mode << ", " << points << " points";
}

TEST_F(VorCurveInterpolatorTest, FourPointsUseOnlyTheFirstFourLevels)
{
    auto module = interpolator();
    auto* voice = firstVoice<VorCurveInterpolator::Voice>(*module);
    module->getInterpolatorSettings().setPoints(4);
    const float levels[4] = { 0.2f, 0.9f, 0.4f, 0.6f };
    for (int k = 0; k < 4; ++k)
        voice->setModulationValue(VorCurveInterpolator::kFirstLevel + k, levels[k]);
    // With four points the position is 0.5 × 3 = 1.5, so the result is (0.9 + 0.4) / 2 = 0.65.
    const float atThird = outputAt(*voice, 0.5f);
    EXPECT_NEAR(atThird, 0.65f, 1e-6f) << "halfway between Level2 and Level3";
    // The twelve levels past the fourth go to alternating extremes. If one of them entered the
    // blend, the exact comparison below would fail.
    for (int k = 4; k < 16; ++k)
        voice->setModulationValue(VorCurveInterpolator::kFirstLevel + k, k % 2 == 0 ? 1.0f : 0.0f);
    EXPECT_EQ(outputAt(*voice, 0.5f), atThird);
    EXPECT_EQ(outputAt(*voice, 1.0f), 0.6f);
}

TEST_F(VorCurveInterpolatorTest, RepeatedAndExtrapolatedEndsDifferOnlyInTheFirstAndLastSegments)
{
    const auto values = randomLevels(90210);
    constexpr std::int32_t kPoints = 8;
    int endsDiffering = 0;
    // Eight points make seven segments, so each gets about 100 of the 700 inputs. The five middle
    // segments have real levels on both sides and must agree exactly in both modes. The two end
    // segments hold about 200 inputs, and more than half of those must differ.
    for (int step = 0; step < 700; ++step) {
        const float x = static_cast<float>(step) / 700.0f;
        const float repeated = VorCurveInterpolator::evaluate(values, kPoints, 1, x);
        const float extrapolated = VorCurveInterpolator::evaluate(values, kPoints, 2, x);
        const float segment = x * static_cast<float>(kPoints - 1);
        if (segment >= 1.0f && segment < static_cast<float>(kPoints - 2))
            EXPECT_EQ(repeated, extrapolated) << x;
        else if (repeated != extrapolated)
            ++endsDiffering;
    }
    EXPECT_GT(endsDiffering, 100) << "the end segments are shaped differently";
}

TEST_F(VorCurveInterpolatorTest, SplinesAreClampedWhileTheLinearModeIsNot)
{
    VorCurveInterpolator::Values values {};
    // At input 0.5 the position is 1.5, so y0 and y1 are both 1 and their outer neighbours are 0.
    // The sum is 1 + 0.25 × (1 + 0.5 × (−5 + 4)) = 1.125. This segment has real neighbours on both
    // sides, so modes 1 and 2 give the same sum.
    const float levels[4] = { 0.0f, 1.0f, 1.0f, 0.0f };
    for (int k = 0; k < 4; ++k)
        values[static_cast<std::size_t>(VorCurveInterpolator::kFirstLevel + k)] = levels[k];
    // y0 + t/2 × ((y1 − ym1) + t × (2 ym1 − 5 y0 + 4 y1 − y2)) at t = 0.5: 1.125 before the clamp.
    for (std::int32_t mode : { 1, 2 })
        EXPECT_EQ(VorCurveInterpolator::evaluate(values, 4, mode, 0.5f), 1.0f) << mode;
    EXPECT_NEAR(VorCurveInterpolator::evaluate(values, 4, 1, 0.5f), 1.0f, 1e-6f);

    // Levels outside 0 to 1 pass through the linear mode unchanged. Inputs 1/3 and 2/3 fall on the
    // second and third points, so the levels appear there without blending.
    values[static_cast<std::size_t>(VorCurveInterpolator::kFirstLevel + 1)] = 1.5f;
    values[static_cast<std::size_t>(VorCurveInterpolator::kFirstLevel + 2)] = -0.5f;
    EXPECT_FLOAT_EQ(VorCurveInterpolator::evaluate(values, 4, 0, 1.0f / 3.0f), 1.5f);
    EXPECT_FLOAT_EQ(VorCurveInterpolator::evaluate(values, 4, 0, 2.0f / 3.0f), -0.5f);
}

TEST_F(VorCurveInterpolatorTest, PointCountsAreHeldToTwoThroughSixteenWhenRead)
{
    auto module = interpolator();
    auto& settings = module->getInterpolatorSettings();
    struct Case {
        const char* json;
        std::int32_t points;
    };
    // The value 4294967300 is 2^32 + 4. Cutting it to 32 bits first would give 4, so a result of
    // 16 shows that the limit sees the full number. A string or an absent key gives the default,
    // also 16.
    const Case cases[] = {
        { R"({"npts": 4})", 4 },          { R"({"npts": 0})", 2 },   { R"({"npts": 1})", 2 },
        { R"({"npts": -7})", 2 },         { R"({"npts": 17})", 16 }, { R"({"npts": 100000})", 16 },
        { R"({"npts": 4294967300})", 16 }, { R"({"npts": "8"})", 16 }, { R"({})", 16 },
    };
    auto* voice = firstVoice<VorCurveInterpolator::Voice>(*module);
    for (const auto& c : cases) {
        ASSERT_TRUE(settings.setState(std::string(c.json))) << c.json;
        EXPECT_EQ(settings.getPoints(), c.points) << c.json;
        for (float x : { 0.0f, 0.5f, 1.0f }) {
            const float y = outputAt(*voice, x);
            EXPECT_GE(y, 0.0f) << c.json;
            EXPECT_LE(y, 1.0f) << c.json;
        }
    }
    // Out-of-range inputs (a display may ask for any) read the curve's ends.
    const auto values = randomLevels(17);
    EXPECT_EQ(VorCurveInterpolator::evaluate(values, 16, 0, -3.0f), levelOf(values, 0));
    EXPECT_EQ(VorCurveInterpolator::evaluate(values, 16, 2, 7.0f), levelOf(values, 15));
    // The count of 1000 goes to evaluate() directly, past the limit in the settings, so the
    // function has to protect the array itself. NaN reads as the start of the curve.
    EXPECT_EQ(VorCurveInterpolator::evaluate(values, 1000, 2, std::nanf("")), levelOf(values, 0));
}

TEST_F(VorCurveInterpolatorTest, SettingsRoundTripAndTheModeKeepsItsLowThirtyTwoBits)
{
    auto module = interpolator();
    auto& settings = module->getInterpolatorSettings();
    ASSERT_TRUE(settings.setState(std::string(R"({"interpolationMode": 2, "npts": 6, "dt": true})")));
    picojson::value saved;
    settings.getState(saved);
    EXPECT_EQ(saved.get("interpolationMode").get<std::int64_t>(), 2);
    EXPECT_EQ(saved.get("npts").get<std::int64_t>(), 6);
    EXPECT_TRUE(saved.get("dt").get<bool>());
    // The value 2^32 + 1 becomes mode 1 because only the low 32 bits are kept, unlike the point
    // count, which is limited instead. The two absent keys return to their defaults.
    ASSERT_TRUE(settings.setState(std::string(R"({"interpolationMode": 4294967297})")));
    EXPECT_EQ(settings.getMode(), 1);
    EXPECT_EQ(settings.getPoints(), 16);
    EXPECT_FALSE(settings.isDisplayingThroughTarget());
    // Moves the point count off its default, so that the reset has to restore it as well as the
    // mode.
    settings.setPoints(3);
    settings.resetToDefaults();
    EXPECT_EQ(settings.getMode(), 0);
    EXPECT_EQ(settings.getPoints(), 16);
}

TEST_F(VorCurveInterpolatorTest, FreezeHoldsTheOutputWhileTheInputMoves)
{
    auto module = interpolator();
    auto* voice = firstVoice<VorCurveInterpolator::Voice>(*module);
    voice->setModulationValue(VorCurveInterpolator::kInput, 0.3f);
    voice->update();
    EXPECT_NEAR(voice->getOutputValue(0), 0.3f, 1e-6f);
    // The input set while frozen is stored but not shown. The first update after the freeze ends
    // goes straight to 0.8, with no glide from 0.3.
    voice->setModulationValue(VorCurveInterpolator::kFreezeParameter, 1.0f);
    voice->setModulationValue(VorCurveInterpolator::kInput, 0.8f);
    voice->update();
    EXPECT_NEAR(voice->getOutputValue(0), 0.3f, 1e-6f);
    voice->setModulationValue(VorCurveInterpolator::kFreezeParameter, 0.0f);
    voice->update();
    EXPECT_NEAR(voice->getOutputValue(0), 0.8f, 1e-6f);
}

TEST_F(VorCurveInterpolatorTest, TheInputDisplaysAsAPercentageOrEmptyThroughAMissingLink)
{
    auto module = interpolator();
    const std::string percent = module->getParameterDisplay(VorCurveInterpolator::kInput, 0.5f);
    EXPECT_EQ(percent, module->VorModulator::getParameterDisplay(VorCurveInterpolator::kInput, 0.5f));
    // The display now depends on what the output is linked to. With no link there is nothing to
    // ask, and the text is empty rather than the percentage.
    module->getInterpolatorSettings().setDisplayingThroughTarget(true);
    EXPECT_EQ(module->getParameterDisplay(VorCurveInterpolator::kInput, 0.5f), "") << "no link";
}
