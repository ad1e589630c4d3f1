/*
 * Checks how one modulation link turns a source value into a factor and an offset for the
 * parameter it drives. The value passes through the link's shaper, range, amount and depth, and
 * its polarity decides how the result is split between the two. Most tests go through combine,
 * which starts from the neutral pair, while the shaper curves are called directly.
 */
#include "framework/voices/ModulationArithmetic.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>

using namespace Vudarar;

namespace {

struct Effect {
    float mul;
    float add;
};

Effect combine(const ModulationLinkSettings& link, float x, float depth = 1.0f, int mode = 0)
{
    // accumulateModulation folds a link into what is already there, so the start must be neutral:
    // factor 1 and offset 0.
    Effect effect { 1.0f, 0.0f };
    accumulateModulation(link, x, depth, mode, effect.mul, effect.add);
    return effect;
}

ModulationLinkSettings withPolarity(std::uint32_t polarity)
{
    // The remaining defaults must pass the source through unchanged, or the expected values in the
    // tests below would shift.
    ModulationLinkSettings link;
    link.polarity = polarity;
    return link;
}

} // namespace

TEST(ModulationArithmetic, EachPolarityMapsTheSourceIntoProductAndSum)
{
    struct Case {
        std::uint32_t polarity;
        float z;
        float mul;
        float add;
    };
    // With z the source, the scaled kinds multiply by z and fill the gap with a fixed point:
    // Center Scaled adds 0.5 × (1 - z), pulling towards 0.5, and Reverse Scaled adds 1 - z,
    // pulling towards 1. Bipolar adds 2z - 1, so z = 0.5 is its neutral point.
    const Case cases[] = {
        { kPolarityScaled, 0.0f, 0.0f, 0.0f },         { kPolarityScaled, 0.5f, 0.5f, 0.0f },
        { kPolarityScaled, 1.0f, 1.0f, 0.0f },         { kPolarityBipolar, 0.0f, 1.0f, -1.0f },
        { kPolarityBipolar, 0.5f, 1.0f, 0.0f },        { kPolarityBipolar, 1.0f, 1.0f, 1.0f },
        { kPolarityCenterScaled, 0.0f, 0.0f, 0.5f },   { kPolarityCenterScaled, 0.5f, 0.5f, 0.25f },
        { kPolarityCenterScaled, 1.0f, 1.0f, 0.0f },   { kPolarityReverseScaled, 0.0f, 0.0f, 1.0f },
        { kPolarityReverseScaled, 0.5f, 0.5f, 0.5f },  { kPolarityReverseScaled, 1.0f, 1.0f, 0.0f },
        { kPolarityUnipolar, 0.0f, 1.0f, 0.0f },       { kPolarityUnipolar, 0.5f, 1.0f, 0.5f },
        { kPolarityUnipolar, 1.0f, 1.0f, 1.0f },       { kPolarityReverseUnipolar, 0.0f, 1.0f, 0.0f },
        { kPolarityReverseUnipolar, 0.5f, 1.0f, -0.5f }, { kPolarityReverseUnipolar, 1.0f, 1.0f, -1.0f },
    };
    for (const auto& c : cases) {
        const Effect effect = combine(withPolarity(c.polarity), c.z);
        EXPECT_FLOAT_EQ(effect.mul, c.mul) << getModulationPolarityName(c.polarity) << " z=" << c.z;
        EXPECT_FLOAT_EQ(effect.add, c.add) << getModulationPolarityName(c.polarity) << " z=" << c.z;
    }
}

TEST(ModulationArithmetic, PolarityOutsideTheTableHasNoEffect)
{
    // 6 is the first value past the table, whose last entry is 5.
    for (const std::uint32_t polarity : { 6u, 7u, 1000u, 0xFFFFFFFFu }) {
        const Effect effect = combine(withPolarity(polarity), 0.3f);
        EXPECT_EQ(effect.mul, 1.0f) << polarity;
        EXPECT_EQ(effect.add, 0.0f) << polarity;
    }
}

TEST(ModulationArithmetic, ShapersFollowTheirCurves)
{
    const float x[] = { 0.0f, 0.25f, 0.5f, 0.75f };
    struct Case {
        std::uint32_t shaper;
        float y[4];
    };
    // Sine follows 3x² - 2x³, which gives 0.15625 at 0.25, and Double Sine applies it twice. The
    // quantizers are windows that include their lower edge and exclude the upper one: 0.25 belongs
    // to Quantize2550, not to Quantize0025. An unknown shaper acts as Linear, whereas an unknown
    // polarity switches the link off.
    const Case cases[] = {
        { kShaperLinear, { 0.0f, 0.25f, 0.5f, 0.75f } },
        { kShaperSquare, { 0.0f, 0.0625f, 0.25f, 0.5625f } },
        { kShaperCubic, { 0.0f, 0.015625f, 0.125f, 0.421875f } },
        { kShaperInvSquare, { 0.0f, 0.4375f, 0.75f, 0.9375f } },
        { kShaperInvCubic, { 0.0f, 0.578125f, 0.875f, 0.984375f } },
        { kShaperSquareRoot, { 0.0f, 0.5f, 0.70710678f, 0.8660254f } },
        { kShaperCubeRoot, { 0.0f, 0.62996052f, 0.79370053f, 0.90856029f } },
        { kShaperSine, { 0.0f, 0.15625f, 0.5f, 0.84375f } },
        { kShaperDoubleSine, { 0.0f, 0.065612793f, 0.5f, 0.934387207f } },
        { kShaperQuantize0025, { 1.0f, 0.0f, 0.0f, 0.0f } },
        { kShaperQuantize0050, { 1.0f, 1.0f, 0.0f, 0.0f } },
        { kShaperQuantize0075, { 1.0f, 1.0f, 1.0f, 0.0f } },
        { kShaperQuantize2550, { 0.0f, 1.0f, 0.0f, 0.0f } },
        { kShaperQuantize5075, { 0.0f, 0.0f, 1.0f, 0.0f } },
        { kShaperQuantize75100, { 0.0f, 0.0f, 0.0f, 1.0f } },
        { kNumModulationShapers, { 0.0f, 0.25f, 0.5f, 0.75f } },
        { 0xFFFFFFFFu, { 0.0f, 0.25f, 0.5f, 0.75f } },
    };
    for (const auto& c : cases) {
        for (int i = 0; i < 4; ++i)
            EXPECT_NEAR(shapeModulationValue(c.shaper, x[i]), c.y[i], 1e-6f)
                << "shaper " << c.shaper << " (" << getModulationShaperName(c.shaper) << ") x=" << x[i];
    }
}

TEST(ModulationArithmetic, QuantizersGiveZeroForNaN)
{
    const float nan = std::numeric_limits<float>::quiet_NaN();
    // The loop relies on the quantizer constants being consecutive. A comparison with NaN is
    // false, so NaN must fall in no window.
    for (std::uint32_t shaper = kShaperQuantize0025; shaper <= kShaperQuantize75100; ++shaper)
        EXPECT_EQ(shapeModulationValue(shaper, nan), 0.0f) << getModulationShaperName(shaper);
}

TEST(ModulationArithmetic, ShaperAmountBlendsShapedAndPlainValues)
{
    ModulationLinkSettings link = withPolarity(kPolarityUnipolar);
    link.shaper = kShaperSquare;
    // At x = 0.5 the square is 0.25, so an amount of 0.5 lands halfway between 0.5 and 0.25, at
    // 0.375.
    const std::pair<float, float> cases[] = { { 0.0f, 0.5f }, { 0.5f, 0.375f }, { 1.0f, 0.25f } };
    for (const auto& [amount, expected] : cases) {
        link.shaperAmount = amount;
        EXPECT_FLOAT_EQ(combine(link, 0.5f).add, expected) << amount;
    }
}

TEST(ModulationArithmetic, RangeAndAmountScaleTheSource)
{
    ModulationLinkSettings link = withPolarity(kPolarityUnipolar);
    link.min = 0.2f;
    link.max = 0.6f;
    link.amount = 0.5f;
    // The source is mapped into the range first, 0.2 + 0.5 × 0.4 = 0.4, then multiplied by the
    // amount to give 0.2. A depth of 0.5 halves that again.
    EXPECT_FLOAT_EQ(combine(link, 0.5f).add, 0.2f);
    EXPECT_FLOAT_EQ(combine(link, 0.5f, 0.5f).add, 0.1f);
}

TEST(ModulationArithmetic, CentredDepthModesInvertBelowTheMiddle)
{
    const ModulationLinkSettings unipolar = withPolarity(kPolarityUnipolar);
    const ModulationLinkSettings scaled = withPolarity(kPolarityScaled);
    struct Case {
        const char* what;
        float depth;
        int mode;
        float add;
    };
    const float y = 0.2f;
    // Mode 2 weighs by the distance from the middle, |2 × depth - 1|, and uses 1 - y below it:
    // depth 0.25 gives 0.5 × 0.8 = 0.4, depth 0.75 gives 0.5 × 0.2 = 0.1.
    const Case cases[] = {
        { "plain depth", 0.5f, 0, 0.5f * y },
        { "mode 1 at full depth", 1.0f, 1, (y + 1.0f) / 2.0f },
        { "mode 1 at depth 0 inverts fully", 0.0f, 1, (1.0f - y) / 2.0f },
        { "mode 1 at the middle does nothing", 0.5f, 1, 0.0f },
        { "mode 2 at a quarter", 0.25f, 2, 0.5f * (1.0f - y) },
        { "mode 2 at three quarters", 0.75f, 2, 0.5f * y },
    };
    for (const auto& c : cases)
        EXPECT_FLOAT_EQ(combine(unipolar, y, c.depth, c.mode).add, c.add) << c.what;
    // A multiplying link must be neutral at the middle too: its factor has to come out as 1, since
    // 0 would silence the parameter.
    const Effect neutral = combine(scaled, y, 0.5f, 1);
    EXPECT_EQ(neutral.mul, 1.0f);
    EXPECT_EQ(neutral.add, 0.0f);
}

TEST(ModulationArithmetic, NamesTheTablesAndNothingOutside)
{
    EXPECT_STREQ(getModulationPolarityName(0), "Scaled");
    EXPECT_STREQ(getModulationPolarityName(2), "Center Scaled");
    EXPECT_STREQ(getModulationPolarityName(5), "Reverse Unipolar");
    EXPECT_STREQ(getModulationShaperName(0), "Linear");
    EXPECT_STREQ(getModulationShaperName(12), "Quantize2550");
    EXPECT_STREQ(getModulationShaperName(14), "Quantize75100");
    // The 64-bit index has to be checked before any narrowing: 1LL << 40 cut to 32 bits is 0,
    // which would wrongly name an entry.
    for (const std::int64_t index : { -1LL, 6LL, 1LL << 40 })
        EXPECT_STREQ(getModulationPolarityName(index), "") << index;
    for (const std::int64_t index : { -1LL, 15LL, 1LL << 40 })
        EXPECT_STREQ(getModulationShaperName(index), "") << index;
}
