/*
 * Exercises parameter types that map a normalised value to a plain value and to text, and parse
 * text back. Special displays wrap a base type and replace its text by a word at chosen positions,
 * falling back to the base elsewhere. Custom types take their curve from a point list or a
 * function, and their interpolated forms read the curve through a table. The tests feed exact
 * positions, neighbours, out-of-range values and NaN, because exact matching and table lookup
 * differ most there.
 */
#include "dsp/base/parameters/SpecialParameterDisplay.h"
#include "dsp/base/parameters/vqContinuousTypes.h"
#include "dsp/base/parameters/vqCustomTypes.h"

#include "tests/support/ScopedCommaLocale.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>
#include <string>

using namespace Ysk::Z5M;

namespace {

constexpr std::size_t kDisplayText = 64;
constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();

using OffPercent = SpecialParameterDisplay<vqParameterTypePercent, 1>;
using TwoWordPercent = SpecialParameterDisplay<vqParameterTypePercent, 2>;
using ThreeWordPercent = SpecialParameterDisplay<vqParameterTypePercent, 3>;
using OffSquared = SpecialParameterDisplay<vqParameterTypeSquared, 1>;
using FloatFunction = vqParameterTypeCustomFunc<std::function<float(float)>>;

// Formats into a fixed buffer and returns a copy as a string, so comparisons test the characters
// and not pointers.
std::string shown(const vqParameterType& type, float v, bool withUnit)
{
    char text[kDisplayText];
    if (withUnit)
        type.formatValueWithUnit(text, sizeof text, v);
    else
        type.formatValue(text, sizeof text, v);
    return text;
}

// The slope changes at 0.5 and 0.75, so a straight line over the whole range would give wrong
// values. The types receive this list by address; as a namespace constant it outlives the ones
// built in the tests.
const vqParameterTypeCustomMeasurements::Points kDisplayPoints = {
    {0.0f, 0.0f}, {0.25f, 0.1f}, {0.5f, 0.2f}, {0.75f, 0.5f}, {1.0f, 1.0f}};

} // namespace

TEST(SpecialParameterDisplay, ShowsAndParsesItsWordsOnlyAtExactPositions)
{
    const OffPercent off({0.0f}, {"OFF"});
    const TwoWordPercent ends({0.0f, 1.0f}, {"OFF", "Legato"});
    const ThreeWordPercent three({0.0f, 0.5f, 1.0f}, {"Low", "Mid", "High"});
    // Without the word, the squared base gives 10 + 4990 × v², so 0.5 shows 1257.50; at 1 the word
    // takes the place of the maximum.
    const OffSquared fm({1.0f}, {"OFF"}, "ms", "%.2f", 10.0f, 5000.0f);
    struct Case {
        const vqParameterType* type;
        float v;
        const char* plain;
        const char* withUnit;
    };
    // 0.999 rounds to the text 100 but is not the exact position 1, so it must not show Legato.
    const Case cases[] = {
        {&off, 0.0f, "OFF", "OFF"},
        {&off, 0.5f, "50", "50 %"},
        {&off, kNaN, nullptr, nullptr}, // base text, whatever it is
        {&ends, 1.0f, "Legato", "Legato"},
        {&ends, 0.999f, "100", "100 %"},
        {&three, 0.5f, "Mid", "Mid"},
        {&three, 0.51f, "51", "51 %"},
        {&fm, 1.0f, "OFF", "OFF"},
        {&fm, 0.5f, "1257.50", "1257.50 ms"},
    };
    for (const Case& c : cases) {
        // NaN equals no position, so the word must not appear; the base's own text for NaN is left
        // open.
        if (c.plain == nullptr) {
            EXPECT_NE(shown(*c.type, c.v, false), "OFF") << "NaN matched a special";
            continue;
        }
        EXPECT_EQ(shown(*c.type, c.v, false), c.plain) << c.v;
        EXPECT_EQ(shown(*c.type, c.v, true), c.withUnit) << c.v;
    }
    // The kind comes from the base type, so code that switches on it treats a special display like
    // its base.
    EXPECT_EQ(off.getKind(), ParameterKind::kPercent);
    EXPECT_EQ(three.getKind(), ParameterKind::kPercent);
    EXPECT_EQ(fm.getKind(), ParameterKind::kSquared);
}

TEST(SpecialParameterDisplay, ParsesAWholeExactWordToItsValueAndElseAsTheBase)
{
    const OffPercent off({0.0f}, {"OFF"});
    const TwoWordPercent twice({0.25f, 0.75f}, {"Same", "Same"});
    const OffSquared fm({1.0f}, {"OFF"}, "ms", "%.2f", 10.0f, 5000.0f);
    struct Case {
        const vqParameterType* type;
        const char* text;
        float current;
        float expected;
    };
    // Each current value differs from the word's position, so a kept value and a matched word
    // cannot be confused. "10" on the squared type is its minimum and gives 0.
    const Case cases[] = {
        {&off, "OFF", 0.7f, 0.0f},
        {&off, "off", 0.7f, 0.7f},   // falls through to the number parse, which finds none
        {&off, "OFF ", 0.7f, 0.7f},  // the whole text must match
        {&off, "40", 0.7f, 0.4f},
        {&twice, "Same", 0.0f, 0.25f}, // the first of two matching specials
        {&fm, "OFF", 0.0f, 1.0f},
        {&fm, "10", 0.5f, 0.0f},
    };
    for (const Case& c : cases)
        EXPECT_NEAR(c.type->parseValue(c.text, c.current), c.expected, 1e-6f) << c.text;
}

TEST(vqParameterTypeCustomMeasurements, ReadsStraightLinesBetweenItsPointsAndBisectsTypedValues)
{
    const vqParameterTypeCustomMeasurements type(&kDisplayPoints, "", "%.2f");
    EXPECT_EQ(type.getKind(), ParameterKind::kFloat);
    EXPECT_FLOAT_EQ(type.getMin(), 0.0f);
    EXPECT_FLOAT_EQ(type.getMax(), 1.0f);
    // 0.125 lies halfway between the first two points and gives 0.05; 0.875 lies halfway between
    // 0.5 and 1 and gives 0.75. Values outside 0 to 1 take the end points.
    const struct {
        float v;
        float plain;
    } lookups[] = {{0.125f, 0.05f}, {-1.0f, 0.0f}, {2.0f, 1.0f}, {0.75f, 0.5f}, {0.875f, 0.75f}, {0.0f, 0.0f}};
    for (const auto& c : lookups)
        EXPECT_NEAR(type.toPlain(c.v), c.plain, 1e-6f) << c.v;

    const struct {
        const char* text;
        float expected;
    } parses[] = {{"0.05", 0.125f}, {"7", 1.0f}, {"-3", 0.0f}, {"0.5", 0.75f}};
    // Typed numbers run the lookup backwards: 0.05 returns to 0.125, while 7 and -3 exceed the
    // curve and land on its ends.
    for (const auto& c : parses)
        EXPECT_NEAR(type.parseValue(c.text, 0.3f), c.expected, 1e-5f) << c.text;
    // No number: the target stays at the current value's plain value.
    EXPECT_NEAR(type.parseValue("none", 0.3f), 0.3f, 1e-5f);

    // Stays in force to the end of the test. A parse that followed the locale would stop at the
    // point, read 0 and return 0 instead of 0.125.
    Felu::Test::ScopedCommaLocale comma;
    EXPECT_NEAR(type.parseValue("0.05", 0.3f), 0.125f, 1e-5f) << "under the thread's decimal comma";
    EXPECT_NEAR(type.parseValue("7", 0.3f), 1.0f, 1e-5f);
}

TEST(vqParameterTypeCustomMeasurements, ASinglePointAnswersItsValueEverywhere)
{
    // With one point there is no segment to interpolate on, so lookups on either side of it must
    // also give 3.
    const vqParameterTypeCustomMeasurements::Points one = {{0.5f, 3.0f}};
    const vqParameterTypeCustomMeasurements type(&one, "", "%.2f");
    for (const float v : {-1.0f, 0.0f, 0.3f, 0.5f, 1.0f, 2.0f})
        EXPECT_FLOAT_EQ(type.toPlain(v), 3.0f) << v;
}

TEST(vqParameterTypeCustomFunc, TakesItsRangeFromTheFunctionAndItsInterpolatedFormReadsTheTable)
{
    // The limits are the function at 0 and at 1, here 0 and 2, so typing 1.5 gives 0.75.
    const FloatFunction doubled([](float x) { return 2.0f * x; }, "", "%.2f");
    EXPECT_EQ(doubled.getKind(), ParameterKind::kFloat);
    EXPECT_FLOAT_EQ(doubled.getMin(), 0.0f);
    EXPECT_FLOAT_EQ(doubled.getMax(), 2.0f);
    EXPECT_NEAR(doubled.parseValue("1.5", 0.0f), 0.75f, 1e-5f);

    const vqParameterInterpolated<FloatFunction> table(std::function<float(float)>([](float x) { return 2.0f * x; }),
                                                       "", "%.2f");
    EXPECT_EQ(table.getKind(), ParameterKind::kFloat);
    EXPECT_EQ(table.toPlain(1.0f), 2.0f);
    EXPECT_EQ(table.toPlain(0.5f), 1.0f);
    // A table index must be bounded before use, and NaN passes no ordinary comparison. The check
    // also rejects a NaN result, since both of its comparisons would be false.
    for (const float v : {1.5f, -0.2f, kNaN}) {
        const float plain = table.toPlain(v);
        EXPECT_TRUE(plain >= 0.0f && plain <= 2.0f) << v << " read " << plain;
    }
    EXPECT_NEAR(table.parseValue("0.5", 0.0f), 0.25f, 1e-5f);

    const vqParameterInterpolated<vqParameterTypeCustomMeasurements> measured(&kDisplayPoints, "", "%.2f");
    for (const float v : {1.5f, -0.2f, kNaN}) {
        const float plain = measured.toPlain(v);
        EXPECT_TRUE(plain >= 0.0f && plain <= 1.0f) << v << " read " << plain;
    }
    EXPECT_FLOAT_EQ(measured.toPlain(1.0f), 1.0f);
}

TEST(vqParameterTypeCustomFunc, AnEmptyFunctionRaisesBadFunctionCall)
{
    // Construction stands outside the throw check, so it must not call the function; the exception
    // belongs to the first lookup.
    const FloatFunction empty(std::function<float(float)>{}, "", "%.2f");
    EXPECT_THROW(empty.toPlain(0.5f), std::bad_function_call);
}
