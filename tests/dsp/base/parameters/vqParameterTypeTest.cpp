/*
 * Checks how parameter types convert between normalised values 0..1, plain values, integer steps
 * and text. Most tests build a type, send values through formatting, parsing or stepping, and
 * compare with worked results; the round-trip tests feed a type's own output back to it. Ranges
 * may fall as well as rise, and stepped types carry an offset and a step count. Two pieces of
 * state reach beyond a single type: the octave offset shared by all notes and the locale of the
 * thread, and the tests that change them put them back.
 */
#include "dsp/base/parameters/vqContinuousTypes.h"
#include "dsp/base/parameters/vqSpecialTypes.h"
#include "dsp/base/parameters/vqSteppedTypes.h"

#include "tests/support/ScopedCommaLocale.h"

#include <gtest/gtest.h>

#include <clocale>
#include <cstdio>
#include <cstring>
#include <locale.h>

using namespace Ysk::Z5M;
using Felu::Test::ScopedCommaLocale;

namespace {

// Longer than the texts formatted here, so comparisons see the full text and not a cut one.
constexpr std::size_t kVqParameterTypeText = 64;

} // namespace

TEST(vqParameterType, StepsRoundToTheNearestAndClampAtBothEnds)
{
    // The last two arguments are the offset and the number of steps: four steps make five
    // positions, 0 to 4. 0.12 * 4 = 0.48 rounds down to 0, while 0.13 * 4 = 0.52 rounds up to 1.
    const vqParameterType type(nullptr, nullptr, 0, 4);
    const float values[] = { 0.0f, 0.12f, 0.13f, 0.5f, 1.0f };
    const int steps[] = { 0, 0, 1, 2, 4 };
    for (int i = 0; i < 5; ++i) {
        EXPECT_EQ(type.toStep(values[i]), steps[i]) << values[i];
        EXPECT_EQ(type.toPlain(values[i]), static_cast<float>(steps[i])) << values[i];
    }
    // Steps outside the range are limited to its ends, so -3 answers like 0 and 9 like 4.
    EXPECT_EQ(type.fromStep(-3), 0.0f);
    EXPECT_EQ(type.fromStep(2), 0.5f);
    EXPECT_EQ(type.fromStep(9), 1.0f);

    // 24 steps from -12 reach +12, so the middle is 0.5 * 24 - 12 = 0.
    const vqParameterType offset(nullptr, nullptr, -12, 24);
    EXPECT_EQ(offset.toStep(0.5f), 0);
    EXPECT_EQ(offset.fromStep(0), 0.5f);
}

TEST(vqParameterType, NudgeMovesFineOrCoarseWithinTheRange)
{
    // Without steps the last argument of nudge picks the size of a move: 1 moves by 0.005 and 2 by
    // 0.05, multiplied by the signed count. So -3 at size 1 gives 0.5 - 0.015 = 0.485, and 0.01 -
    // 0.05 stops at 0.
    const vqParameterType type(nullptr, nullptr);
    EXPECT_EQ(type.nudge(0.998f, 1, 0), 1.0f);
    EXPECT_NEAR(type.nudge(0.998f, -1, 2), 0.948f, 1e-6);
    EXPECT_NEAR(type.nudge(0.5f, 1, 1), 0.505f, 1e-6);
    EXPECT_NEAR(type.nudge(0.5f, -3, 1), 0.485f, 1e-6);
    EXPECT_EQ(type.nudge(0.01f, -1, 2), 0.0f);

    // A stepped type moves in whole steps instead. Size 2 uses the 12 given last to the
    // constructor, so one coarse nudge from 0 lands on +12; sizes 0 and 1 move one step per count.
    const vqParameterTypeInt semitones("%+d", "semi", -12, 24, 12);
    EXPECT_EQ(semitones.toStep(semitones.nudge(0.5f, 1, 2)), 12);
    EXPECT_EQ(semitones.toStep(semitones.nudge(0.5f, 1, 0)), 1);
    EXPECT_EQ(semitones.toStep(semitones.nudge(0.5f, -2, 1)), -2);
}

TEST(vqParameterType, ValueWithUnitJoinsThemWithOneSpace)
{
    char text[kVqParameterTypeText];
    // The joining space is written even when the unit is empty or null, so these texts end in a
    // blank. Code that compares or measures them has to allow for it.
    const vqParameterTypeFloat noUnit("", "%.1f", 0.0f, 1.0f);
    noUnit.formatValueWithUnit(text, sizeof text, 0.5f);
    EXPECT_STREQ(text, "0.5 ");
    const vqParameterTypeFloat nullUnit(nullptr, "%.1f", 0.0f, 1.0f);
    nullUnit.formatValueWithUnit(text, sizeof text, 0.5f);
    EXPECT_STREQ(text, "0.5 ");
    const vqParameterTypeFloat hertz("Hz", "%.0f", 0.0f, 100.0f);
    hertz.formatValueWithUnit(text, sizeof text, 0.5f);
    EXPECT_STREQ(text, "50 Hz");
    // The base writes no number, so nothing more follows.
    const vqParameterType base(nullptr, "Hz");
    base.formatValueWithUnit(text, sizeof text, 0.5f);
    EXPECT_STREQ(text, "");
    // The unit can still be asked for by itself, although the joined text above stays empty.
    base.getUnit(text, sizeof text, 0.5f);
    EXPECT_STREQ(text, "Hz");
    // The number and the unit change together: 20000 Hz is divided by 1000 and the unit becomes
    // "kHz".
    const vqParameterTypeExp frequency("Hz", nullptr, 20.0f, 20000.0f);
    frequency.formatValueWithUnit(text, sizeof text, 1.0f);
    EXPECT_STREQ(text, "20.0 kHz");
}

TEST(vqParameterType, EveryTypeAnswersItsKind)
{
    // One object of each type, built with plausible ranges. The kind is a fixed number per type,
    // so the ranges play no part in the answers.
    const vqParameterType base(nullptr, nullptr);
    const vqParameterTypeFloat floatType("", "%.2f", 0.0f, 1.0f);
    const vqParameterTypeSquared squared("ms", "%.0f", 0.0f, 250.0f);
    const vqParameterTypeBiSquared biSquared("semi", "%+.2f", -12.0f, 12.0f);
    const vqParameterTypePower power("Hz", "%.3f", 0.0f, 50.0f, 4.0f);
    // An interpolated wrapper must answer the kind of the type it wraps, so that code choosing by
    // kind treats both alike.
    const vqParameterInterpolated<vqParameterTypePower> powerSmooth("Hz", "%.3f", 0.0f, 50.0f, 4.0f);
    const vqParameterTypePot pot(2, -3, 3, "x", "%.3f");
    const vqParameterTypedB decibels("dB", "%+.1f", -100.0f, 0.0f, "-Inf");
    const vqParameterInterpolated<vqParameterTypedB> decibelsSmooth("dB", "%+.1f", -100.0f, 0.0f, "-Inf");
    const vqParameterTypeCutBoost cutBoost(-12.0f, 12.0f);
    const vqParameterTypeExp exp("Hz", nullptr, 20.0f, 20000.0f);
    const vqParameterTypeVariableExp variableExp("ms", nullptr, 0.0f, 1000.0f, 3.0f);
    const vqParameterTypeVariableExpPower variableExpPower("ms", nullptr, 0.0f, 1000.0f, 3.0f, 2.0f);
    const vqParameterInterpolated<vqParameterTypeExp> expSmooth("Hz", nullptr, 20.0f, 20000.0f);
    const vqParameterTypeSec sec(0.0f, 10.0f);
    const vqParameterTypeInt intType("%d", nullptr, 0, 127, 10);
    const vqParameterTypePercent percent;
    const vqParameterTypeBiPercent biPercent;
    const vqParameterTypePan pan("LCR", 200.0f);
    const vqParameterTypeOnOff onOff;
    const vqParameterTypeOff123 off123("OMNI", 0, 16, 1);
    const vqParameterTypeNote note;
    const vqParameterTypeString list("Out|In", -1);
    const vqParameterTypeQ q;
    const vqParameterTypeDelayRatio delayRatio;
    const vqParameterTypeLfoRate lfoRate("Hz", 0.01f, 10.0f);
    const vqParameterTypeStyleMix styleMix("a", "b");
    const vqParameterTypePlimsyLFOFade fade;
    const vqParameterTypeLFORateMod rateMod(true);

    // The calls go through a base pointer, so a type that fails to override getKind would show up
    // with the base's 0.
    struct Case {
        const vqParameterType* type;
        int kind;
    };
    const Case cases[] = {
        { &base, 0 },       { &floatType, 1 },   { &squared, 2 },       { &biSquared, 3 },   { &power, 4 },
        { &powerSmooth, 4 }, { &pot, 5 },        { &decibels, 6 },      { &decibelsSmooth, 6 }, { &cutBoost, 7 },
        { &exp, 8 },        { &variableExp, 8 }, { &variableExpPower, 8 }, { &expSmooth, 8 },  { &sec, 9 },
        { &intType, 10 },   { &percent, 11 },    { &biPercent, 12 },    { &pan, 13 },        { &onOff, 14 },
        { &off123, 15 },    { &note, 16 },       { &list, 17 },         { &q, 1 },           { &delayRatio, 1 },
        { &lfoRate, 1 },    { &styleMix, 1 },    { &fade, 1 },          { &rateMod, 1 },
    };
    for (const auto& c : cases) {
        // Several types share a kind: the exponential ones answer 8, and the special ones at the
        // end of the table answer 1 like the plain float. A kind therefore does not identify a
        // single class.
        EXPECT_EQ(c.type->getKind(), c.kind) << c.kind;
        // No type changes the range the adapter reads for bipolar display.
        EXPECT_EQ(c.type->getRangeLow(), 0.0f);
        EXPECT_EQ(c.type->getRangeHigh(), 1.0f);
    }
    EXPECT_FALSE(decibels.getDisplayFlag());
    EXPECT_FALSE(cutBoost.getDisplayFlag());
    EXPECT_TRUE(floatType.getDisplayFlag());
    // The number of steps is one less than the number of positions: on/off and a list of two names
    // both have one step.
    EXPECT_EQ(onOff.getNumSteps(), 1);
    EXPECT_EQ(list.getNumSteps(), 1);
}

TEST(vqParameterType, ListsAnswerTheirNamesAndCanBeRenamed)
{
    // With -1 the number of steps follows from the names: four names give three steps.
    vqParameterTypeString list("Vibe|Stone|Ninety|Tron", -1);
    int count = 0;
    const char* const* names = list.getValueNames(&count);
    ASSERT_EQ(count, 4);
    EXPECT_STREQ(names[0], "Vibe");
    EXPECT_STREQ(names[3], "Tron");
    EXPECT_EQ(list.getNumSteps(), 3);

    // The empty entry between the bars keeps its place, so "C" stays at index 2. The explicit 5
    // overrides the count of names, which leaves steps 3 to 5 without one; 1.0 selects step 5.
    list.setValueNames("A||C", 5);
    names = list.getValueNames(&count);
    ASSERT_EQ(count, 3);
    EXPECT_STREQ(names[1], "");
    EXPECT_EQ(list.getNumSteps(), 5);
    char text[kVqParameterTypeText];
    list.formatValue(text, sizeof text, 1.0f);
    EXPECT_STREQ(text, "") << "a step without a name prints nothing";

    // An empty list has no array at all: callers get null and a count of 0, and must check before
    // reading names[0].
    list.setValueNames("", -1);
    EXPECT_EQ(list.getValueNames(&count), nullptr);
    EXPECT_EQ(count, 0);
    EXPECT_EQ(list.getNumSteps(), 0);
    list.formatValue(text, sizeof text, 0.0f);
    EXPECT_STREQ(text, "");

    const vqParameterType base(nullptr, nullptr);
    EXPECT_EQ(base.getValueNames(&count), nullptr);
    EXPECT_EQ(count, 0);

    // The copy belongs to the caller and is freed with delete[]. Empty and null texts both give
    // null, so a caller cannot tell them apart afterwards.
    char* copy = vqParameterType::copyText("Tron");
    ASSERT_NE(copy, nullptr);
    EXPECT_STREQ(copy, "Tron");
    delete[] copy;
    EXPECT_EQ(vqParameterType::copyText(""), nullptr);
    EXPECT_EQ(vqParameterType::copyText(nullptr), nullptr);
}

TEST(vqParameterType, NotesFollowTheLibraryWideOctaveOffset)
{
    const vqParameterTypeNote note;
    // The offset is static and outlives this test, so it is saved here and restored below. Only
    // EXPECT checks stand in between: a failing ASSERT would return early and leave the changed
    // offset to later tests.
    const int saved = vqParameterTypeNote::getOctaveOffset();
    char text[kVqParameterTypeText];
    // The normalised value depends on the step alone, so it stays valid while the offset changes.
    const float middleC = note.fromStep(60);

    vqParameterTypeNote::setOctaveOffset(4);
    note.formatValue(text, sizeof text, middleC);
    EXPECT_STREQ(text, "C4");
    EXPECT_EQ(note.toStep(note.parseValue("C4", 0.0f)), 60);

    // Offset 0 switches the output to plain note numbers, so step 60 prints as "60".
    vqParameterTypeNote::setOctaveOffset(0);
    note.formatValue(text, sizeof text, middleC);
    EXPECT_STREQ(text, "60");
    EXPECT_EQ(note.toStep(note.parseValue("C3", 0.0f)), 60) << "letters read with offset 3 when it is 0";

    vqParameterTypeNote::setOctaveOffset(saved);

    // Steps below 0 still name their note.
    const vqParameterTypeNote low("%s%d", -24, 48);
    low.formatValue(text, sizeof text, 0.0f);
    EXPECT_STREQ(text, "C-4");
    low.formatValue(text, sizeof text, low.fromStep(-1));
    EXPECT_STREQ(text, "B-3");
}

TEST(vqParameterType, NumbersIgnoreACommaDecimalLocaleOfTheThread)
{
    const vqParameterTypeFloat type("", "%.1f", 0.0f, 10.0f);
    const vqParameterTypeExp frequency("Hz", nullptr, 20.0f, 20000.0f);
    // The comma locale lasts until this object leaves scope. Where none is installed the test is
    // skipped, since it would pass without showing anything.
    ScopedCommaLocale comma;
    if (!comma.active())
        GTEST_SKIP() << "no locale with a decimal comma is installed";
    // Proves that snprintf itself writes a comma here, so the points expected below must come from
    // the types.
    char probe[kVqParameterTypeText];
    std::snprintf(probe, sizeof probe, "%.1f", 1.5);
    ASSERT_STREQ(probe, "1,5") << "the locale writes a decimal comma";

    char text[kVqParameterTypeText];
    type.formatValue(text, sizeof text, 0.15f);
    EXPECT_STREQ(text, "1.5");
    // A parser that followed the locale would stop at the point, read 1 and answer 0.1 instead of
    // 0.15.
    EXPECT_NEAR(type.parseValue("1.5", 0.0f), 0.15f, 1e-6);
    frequency.formatValue(text, sizeof text, 0.0f);
    EXPECT_STREQ(text, "20.0");
    std::snprintf(probe, sizeof probe, "%.1f", 1.5);
    EXPECT_STREQ(probe, "1,5") << "the thread's own locale is back after each conversion";
}

TEST(vqParameterType, AFallingFloatRangeParsesItsTextBackAndClampsToItsEnds)
{
    // 68 at 0 down to 2 at 1.
    const vqParameterTypeFloat falling("ms", "%.1f", 68.0f, 2.0f);
    struct Case {
        const char* text;
        float expected;
    };
    // None of the expected results is 0.25, the fallback passed below, so a text that fails to
    // parse cannot pass by chance.
    const Case cases[] = { { "68.0", 0.0f }, { "2.0", 1.0f }, { "35.0", 0.5f }, { "100", 0.0f }, { "-5", 1.0f } };
    for (const Case& c : cases)
        EXPECT_NEAR(falling.parseValue(c.text, 0.25f), c.expected, 1e-6f) << c.text;
}

TEST(vqParameterType, ADownwardRangeAndAMillisecondUnitReadBackTheirOwnTexts)
{
    // The range ends below zero: -60 / -120 = 0.5, and -500 lies past the end and clamps to 1. The
    // unit behind the number is skipped.
    const vqParameterTypeFloat depth("dB", "%.0f", 0.0f, -120.0f);
    EXPECT_FLOAT_EQ(depth.parseValue("0", 0.5f), 0.0f);
    EXPECT_FLOAT_EQ(depth.parseValue("-120", 0.5f), 1.0f);
    EXPECT_FLOAT_EQ(depth.parseValue("-60 dB", 0.0f), 0.5f);
    EXPECT_FLOAT_EQ(depth.parseValue("-500", 0.5f), 1.0f);
    // The "m" of "ms" belongs to the unit and must not scale the number, whereas the "k" of "kHz"
    // below multiplies 2.5 by 1000.
    const vqParameterTypeExp time("ms", "%.2f", 1.0f, 3000.0f);
    EXPECT_NEAR(time.toPlain(time.parseValue("3000.00 ms", 0.5f)), 3000.0f, 0.01f);
    EXPECT_NEAR(time.toPlain(time.parseValue("7.40 ms", 0.5f)), 7.4f, 1e-4f);
    const vqParameterTypeExp frequency("Hz", nullptr, 20.0f, 20000.0f);
    EXPECT_NEAR(frequency.toPlain(frequency.parseValue("2.5 kHz", 0.5f)), 2500.0f, 0.1f);
}

// The text a type writes with its unit reads back to a value that writes the same text, for
// rising and falling ranges, with and without units, prefixes and a format that names the unit.
TEST(vqParameterType, TextsWithTheirUnitParseBackToTheSameText)
{
    // The loop includes both ends, so each type is tried at 21 values, 0.05 apart.
    constexpr int kSteps = 20;
    const vqParameterTypeFloat linear("ms", "%.1f", 2.0f, 68.0f);
    const vqParameterTypeFloat fallingLinear("ms", "%.1f", 68.0f, 2.0f);
    const vqParameterTypeFloat noUnit("", "%.2f", 0.0f, 1.0f);
    const vqParameterTypeSquared squared("s", "%.2f", 0.0f, 10.0f);
    const vqParameterTypeCutBoost gain(-12.0f, 12.0f);
    const vqParameterTypePercent percent;
    const vqParameterTypeExp frequency("Hz", nullptr, 20.0f, 20000.0f);
    const vqParameterTypeExp time("ms", "%.2f", 1.0f, 3000.0f);
    // A rate shown as its period: 50 s at 0 down to 10 ms at 1, the unit in the format.
    const vqParameterTypeExp fallingTime("", "%.0f ms", 50000.0f, 10.0f);
    // This range crosses nearly all the kHz values downwards, so the prefix and the falling
    // direction are tested together.
    const vqParameterTypeExp fallingFrequency("Hz", nullptr, 20000.0f, 1000.0f);
    struct Case {
        const char* name;
        const vqParameterType* type;
    };
    const Case cases[] = { { "linear", &linear },       { "falling linear", &fallingLinear },
                           { "no unit", &noUnit },      { "squared", &squared },
                           { "gain", &gain },           { "percent", &percent },
                           { "frequency", &frequency }, { "time", &time },
                           { "falling time", &fallingTime }, { "falling frequency", &fallingFrequency } };
    for (const Case& c : cases) {
        for (int step = 0; step <= kSteps; ++step) {
            const float v = static_cast<float>(step) / kSteps;
            char text[kVqParameterTypeText];
            char again[kVqParameterTypeText];
            c.type->formatValueWithUnit(text, sizeof text, v);
            // The fallback is the end of the range far from v, so a text that fails to parse comes
            // back as a clearly different one.
            const float parsed = c.type->parseValue(text, v < 0.5f ? 1.0f : 0.0f);
            c.type->formatValueWithUnit(again, sizeof again, parsed);
            // The texts are compared and not the values, because formatting rounds: the parsed
            // value may differ slightly from v and still has to print the same.
            EXPECT_STREQ(again, text) << c.name << " at " << v;
        }
    }
}

// Plain values of a falling exponential range map back to their normalised values.
TEST(vqParameterType, AFallingExponentialRangeMapsPlainValuesBack)
{
    // The middle of an exponential range is the geometric mean of its ends: sqrt(50000 * 10) is
    // about 707. The empty unit adds the blank at the end of the text below.
    const vqParameterTypeExp fallingTime("", "%.0f ms", 50000.0f, 10.0f);
    for (const float v : { 0.0f, 0.25f, 0.5f, 1.0f })
        EXPECT_NEAR(fallingTime.fromPlain(fallingTime.toPlain(v)), v, 1e-5f) << v;
    char text[kVqParameterTypeText];
    fallingTime.formatValueWithUnit(text, sizeof text, 0.5f);
    EXPECT_STREQ(text, "707 ms ");
}
