/*
 * Checks the text, unit, kind and parsing of the shared parameter types, and that each accessor
 * keeps returning the same object.
 */
#include "dsp/base/Z5Effect.h"

#include <gtest/gtest.h>

using namespace Ysk::Z5M;

namespace {

constexpr std::size_t kSharedTypeText = 64;

// The value is used in both directions: it is formatted into the text, and parsing that text must
// lead back to it.
struct SharedTypeTextCase {
    const vqParameterType* type;
    float value;
    const char* text;
    const char* unit;
    int kind;
};

} // namespace

TEST(Z5EffectSharedTypes, WriteTheirValuesAndUnits)
{
    // The bipolar type maps 0..1 to -100..+100, so 0.75 gives (2 * 0.75 - 1) * 100 = +50.
    const SharedTypeTextCase cases[] = {
        { Z5Effect::typePercent(), 0.5f, "50", "%", ParameterKind::kPercent },
        { Z5Effect::typePercent(), 1.0f, "100", "%", ParameterKind::kPercent },
        { Z5Effect::typeBiPercent(), 0.75f, "+50", "%", ParameterKind::kBiPercent },
        { Z5Effect::typeBiPercent(), 0.0f, "-100", "%", ParameterKind::kBiPercent },
        { Z5Effect::typeSquared(), 0.5f, "62", "ms", ParameterKind::kSquared },
        { Z5Effect::typeFloat(), 0.5f, "-20.0", "dB", ParameterKind::kFloat },
        { Z5Effect::typeOnOff(), 1.0f, "On", "", ParameterKind::kOnOff },
        { Z5Effect::typeOnOff(), 0.0f, "Off", "", ParameterKind::kOnOff },
    };
    for (const SharedTypeTextCase& c : cases) {
        char text[kSharedTypeText];
        char unit[kSharedTypeText];
        c.type->formatValue(text, sizeof text, c.value);
        c.type->getUnit(unit, sizeof unit, c.value);
        EXPECT_STREQ(text, c.text) << c.text;
        EXPECT_STREQ(unit, c.unit) << c.text;
        EXPECT_EQ(c.type->getKind(), c.kind) << c.text;
        // The tolerance leaves room for digits lost in the text. 0.123 is further than that from
        // every expected value, so getting it back unchanged would fail.
        EXPECT_NEAR(c.type->parseValue(c.text, 0.123f), c.value, 0.01f) << c.text;
    }
}

TEST(Z5EffectSharedTypes, AnswerOneObjectEachOnEveryCall)
{
    // Parameter tables store these pointers, so a second call must not produce another object.
    EXPECT_EQ(Z5Effect::typePercent(), Z5Effect::typePercent());
    EXPECT_EQ(Z5Effect::typeBiPercent(), Z5Effect::typeBiPercent());
    EXPECT_EQ(Z5Effect::typeSquared(), Z5Effect::typeSquared());
    EXPECT_EQ(Z5Effect::typeFloat(), Z5Effect::typeFloat());
    EXPECT_EQ(Z5Effect::typeOnOff(), Z5Effect::typeOnOff());
}
