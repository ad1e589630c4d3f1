// Texts, plain values and parses of the value types, against the values each type's
// rules give by hand.

#include "dsp/base/parameters/vqContinuousTypes.h"
#include "dsp/base/parameters/vqSpecialTypes.h"
#include "dsp/base/parameters/vqSteppedTypes.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>

using namespace Ysk::Z5M;

namespace {

constexpr std::size_t kText = 64;

// Linear from -100 to 100, so 0.75 is 50. Zero prints as "0", without the plus that the format
// alone would add.
const vqParameterTypeFloat percentBipolar("%", "%+.0f", -100.0f, 100.0f);
// Maps v to 20 × 1000^v, so 0.5 is about 632 Hz. With a null format the decimals and the kHz
// prefix follow the size. A bare "2.5" lies below the range and is read as 2.5 kHz; "0" has no
// logarithm and keeps the current value.
const vqParameterTypeExp frequency("Hz", nullptr, 20.0f, 20000.0f);
// 0.5 gives 40 × log10(0.5) = -12.04 dB. At 0 the plain value is -200, below the stated minimum,
// and the text is "-Inf".
const vqParameterTypedB level("dB", "%+.1f", -100.0f, 0.0f, "-Inf");
// The scale is much finer near the bottom: 0.01 is 5 ms and 0.02 is 10 ms, where a straight line
// to 10 s would give 100 and 200 ms. A typed number without a unit counts as seconds.
const vqParameterTypeSec seconds(0.0f, 10.0f);
const vqParameterTypePot powersOfTwo(2, -3, 3, "x", "%.3f");
// The distance from the centre is squared with its sign kept: 0.25 is halfway down, so it gives
// -12 × 0.5² = -3.
const vqParameterTypeBiSquared semitoneBend("semi", "%+.2f", -12.0f, 12.0f);
// Text without a number parses to 0 here, whereas the Float, Exp and Int types keep the current
// value.
const vqParameterTypeVariableExp variableTime("ms", "%.0f", 0.0f, 1000.0f, 3.0f);
// Counts 24 steps up from -12, so 0.75 is -12 + 18 = 6 and the top is 12, not 24.
const vqParameterTypeInt semitones("%+d", "semi", -12, 24, 12);
// Text other than a recognised "on" or "1" parses to Off, null and "yes" included, whatever the
// current value is.
const vqParameterTypeOnOff onOff;
// Step 0 shows the word and steps 1 to 16 show their number.
const vqParameterTypeOff123 channel("OMNI", 0, 16, 1);
// Octaves start at -2, so 60 is 5 × 12 and reads C3. Step 128 lies past the last note, G8, and
// shows "-". A letter without an octave keeps the current value, and "C20" stops at the top.
const vqParameterTypeNote noteType("%s%d", 0, 128);
// Four words sit at 0, 1/3, 2/3 and 1. Parsing ignores case and spaces and accepts the start of a
// word, so "st" finds Stone and "N i" finds Ninety.
const vqParameterTypeString machines("Vibe|Stone|Ninety|Tron", -1);
// 200 is the full width, so 0.25 is 50 to the left. Parsing accepts a letter or a sign for the
// side, and "l 500" stops at the left end.
const vqParameterTypePan pan("LCR", 200.0f);
const vqParameterTypeLfoRate lfoRate("Hz", 0.01f, 10.0f);
// One side stays at 100 while the other moves between 50 and 100; the side that moves changes at
// 0.5.
const vqParameterTypeDelayRatio delayRatio;
// The tested points fit 1 / (2 - 1.9v): 0 gives 0.5, 1 gives 10, and a typed 1 returns 1 / 1.9.
const vqParameterTypeQ filterQ;
// Up to 0.5 the first part stays at 100% while the second rises by 2v; above it the first falls,
// so 0.75 gives 50% and 100%. A bare "30" is read as the position 0.3.
const vqParameterTypeStyleMix styleMix("a", "b");
// Reads the same curve through a table with points 0.01 apart: 0.505 must give the mean of the
// values at 0.50 and 0.51, while both ends are exact.
const vqParameterInterpolated<vqParameterTypeExp> frequencySmooth("Hz", nullptr, 20.0f, 20000.0f);
const vqParameterTypeBiPercent biPercent;
const vqParameterTypePercent percent;
const vqParameterTypeCutBoost cutBoost(-12.0f, 12.0f);
// The centre means no fade, with fade-out below it and fade-in above. The two sides are not mirror
// images: 0.25 shows 5 s but 0.75 shows 10 s.
const vqParameterTypePlimsyLFOFade fade;
// Follows 32^(2v - 1): 0.6 gives 32^0.2 = 2, shown as 200%.
const vqParameterTypeLFORateMod rateMultiplier(true);
// Rounds the same curve to whole ratios: at 0.25 the divisor 32^0.5 = 5.66 becomes 6. A typed
// "0.25" is taken as the normalised value, not as the ratio 1/4.
const vqParameterTypeLFORateMod rateRatio(false);
const vqParameterTypePower powerPercent("%", "%.0f", 0.0f, 1000.0f, 3.321928f);
// Squares v, so 0.4 gives 250 × 0.16 = 40 ms.
const vqParameterTypeSquared squaredTime("ms", "%.0f", 0.0f, 250.0f);
const vqParameterTypeExp shortTime("s", nullptr, 0.001f, 1.0f);
// Four prefix steps lead from s to ps, where 1e-15 s is 0.001 and prints as "0.00".
const vqParameterTypeExp tinyRange("s", nullptr, 1e-15f, 1.0f);
const vqParameterTypeSec longTime(0.0f, 2000.0f);
// With curve 0 the exponential scale would divide by zero, so the mapping has to be a straight
// line: 0.5 gives 500.
const vqParameterTypeVariableExp linearTime("ms", nullptr, 0.0f, 1000.0f, 0.0f);
// Unlike the plain VariableExp parse, a typed value below the minimum is limited: "5" gives 0.
const vqParameterTypeVariableExpPower curvedTime("ms", nullptr, 10.0f, 1000.0f, 3.0f, 2.0f);

struct TextCase {
    const char* label;
    const vqParameterType* type;
    float v;
    const char* text;
    const char* unit; // null: not checked
};

// When plain is set, expected and tolerance are in the type's own units, such as Hz or seconds,
// instead of 0 to 1.
struct ParseCase {
    const char* label;
    const vqParameterType* type;
    const char* text;
    float current;
    float expected; // normalised value, or the plain value when plain is set
    float tolerance;
    bool plain;
};

struct PlainCase {
    const char* label;
    const vqParameterType* type;
    float v;
    float expected;
    float tolerance;
};

// Asks the type for the position of a note number, so the tables can name notes without repeating
// the step arithmetic.
float noteValue(int number) { return noteType.fromStep(number); }

} // namespace

TEST(ValueTypeTexts, PrintParseAndMapAsTheirRulesSay)
{
    // VariableExp 0..1000 with curve 3: parsing solves min + scale × (e^(3v) − 1) = x.
    const float variableScale = 1000.0f / std::expm1(3.0f);
    // The scale is about 52.4, so 2000 gives ln(39.17) / 3, roughly 1.22 and beyond the normalised
    // range.
    const float variableAboveMax = std::log(2000.0f / variableScale + 1.0f) / 3.0f;

    const TextCase texts[] = {
        { "Float", &percentBipolar, 0.5f, "0", "%" },
        { "Float", &percentBipolar, 0.75f, "+50", "%" },
        { "Float", &percentBipolar, 0.25f, "-50", "%" },
        { "Exp", &frequency, 0.0f, "20.0", "Hz" },
        { "Exp", &frequency, 0.5f, "632", "Hz" },
        { "Exp", &frequency, 1.0f, "20.0", "kHz" },
        { "dB", &level, 0.5f, "-12.0", "dB" },
        { "dB", &level, 1.0f, "0.0", "dB" },
        { "dB", &level, 0.0f, "-Inf", "dB" },
        { "Sec", &seconds, 0.01f, "5", "ms" },
        { "Sec", &seconds, 1.0f, "10.0", "s" },
        { "Int", &semitones, 0.5f, "0", "semi" },
        { "Int", &semitones, 1.0f, "+12", "semi" },
        { "Int", &semitones, 0.0f, "-12", "semi" },
        { "OnOff", &onOff, 0.0f, "Off", "" },
        { "OnOff", &onOff, 1.0f, "On", "" },
        { "Off123", &channel, 0.0f, "OMNI", nullptr },
        { "Off123", &channel, 1.0f, "16", nullptr },
        { "Note", &noteType, noteValue(60), "C3", nullptr },
        { "Note", &noteType, noteValue(61), "C#3", nullptr },
        { "Note", &noteType, noteValue(0), "C-2", nullptr },
        { "Note", &noteType, noteValue(127), "G8", nullptr },
        { "Note", &noteType, noteValue(128), "-", nullptr },
        { "String", &machines, 1.0f, "Tron", "" },
        { "String", &machines, 1.0f / 3.0f, "Stone", "" },
        { "Pan", &pan, 0.5f, "<C>", nullptr },
        { "Pan", &pan, 0.25f, "L 50", nullptr },
        { "Pan", &pan, 0.75f, "R 50", nullptr },
        { "LfoRate", &lfoRate, 0.5f, "1.00", "Hz" },
        { "LfoRate", &lfoRate, 1.0f, "10.0", "Hz" },
        { "LfoRate", &lfoRate, 0.0f, "0.01", "Hz" },
        { "DelayRatio", &delayRatio, 0.75f, "100:75", nullptr },
        { "DelayRatio", &delayRatio, 0.0f, "50:100", nullptr },
        { "DelayRatio", &delayRatio, 0.5f, "100:100", nullptr },
        { "DelayRatio", &delayRatio, 1.0f, "100:50", nullptr },
        { "Q", &filterQ, 0.0f, "0.50", nullptr },
        { "Q", &filterQ, 1.0f, "10.00", nullptr },
        { "StyleMix", &styleMix, 0.2f, "a:100% b:40%", nullptr },
        { "StyleMix", &styleMix, 0.75f, "a:50% b:100%", nullptr },
        { "BiPercent", &biPercent, 0.5f, "0", "%" },
        { "BiPercent", &biPercent, 1.0f, "+100", "%" },
        { "Percent", &percent, 0.25f, "25", "%" },
        { "CutBoost", &cutBoost, 0.5f, "0.0", "dB" },
        { "CutBoost", &cutBoost, 0.25f, "-6.0", "dB" },
        { "LFOFade", &fade, 0.5f, "No Fade", nullptr },
        { "LFOFade", &fade, 0.75f, "10.00s fadein", nullptr },
        { "LFOFade", &fade, 0.25f, "5.00s fadeout", nullptr },
        { "LFORateMod", &rateMultiplier, 0.6f, "200.00 %", nullptr },
        { "LFORateMod", &rateRatio, 1.0f, "32 / 1", nullptr },
        { "LFORateMod", &rateRatio, 0.0f, "1 / 32", nullptr },
        { "LFORateMod", &rateRatio, 0.5f, "1 / 1", nullptr },
        { "Squared", &squaredTime, 0.4f, "40", "ms" },
        { "Exp", &shortTime, 0.0f, "1.00", "ms" },
        { "Exp", &shortTime, 1.0f, "1.00", "s" },
        // At most four prefix steps: a value far below the range still prints.
        { "Exp", &tinyRange, 0.0f, "0.00", "ps" },
        // Seconds stay seconds above 999.5 s, so the number matches the unit.
        { "Sec", &longTime, 1.0f, "2000", "s" },
        { "VariableExp", &linearTime, 0.5f, "500.00", "ms" },
    };
    char text[kText];
    for (const auto& c : texts) {
        c.type->formatValue(text, sizeof text, c.v);
        EXPECT_STREQ(text, c.text) << c.label << " at " << c.v;
        if (c.unit != nullptr) {
            // The unit is asked for at the same v because it can change with the value, as from Hz
            // to kHz. It overwrites the value text, which has been compared by then.
            c.type->getUnit(text, sizeof text, c.v);
            EXPECT_STREQ(text, c.unit) << c.label << " unit at " << c.v;
        }
    }

    // In rows that expect a kept value, current equals expected; the other rows start elsewhere,
    // so a parse that did nothing would fail.
    const ParseCase parses[] = {
        { "Float", &percentBipolar, "50", 0.0f, 0.75f, 1e-6f, false },
        { "Float", &percentBipolar, "400", 0.0f, 1.0f, 0.0f, false },
        { "Float", &percentBipolar, "none", 0.3f, 0.3f, 1e-6f, false },
        { "Exp", &frequency, "2k5", 0.0f, 2500.0f, 0.01f, true },
        { "Exp", &frequency, "2,5k", 0.0f, 2500.0f, 0.01f, true },
        { "Exp", &frequency, "2.5", 0.0f, 2500.0f, 0.01f, true },
        { "Exp", &frequency, "440 Hz", 0.0f, 440.0f, 0.01f, true },
        { "Exp", &frequency, "0", 0.3f, 0.3f, 0.0f, false },
        { "Exp", &frequency, "Hz", 0.3f, 0.3f, 0.0f, false },
        { "Exp", &frequency, "30M", 0.0f, 1.0f, 1e-6f, false },
        { "dB", &level, "6", 0.0f, 1.0f, 0.0f, false },
        { "dB", &level, "-120", 0.5f, 0.0f, 0.0f, false },
        { "dB", &level, "-12.0412", 0.0f, 0.5f, 1e-5f, false },
        { "Sec", &seconds, "250 ms", 0.0f, 0.25f, 1e-4f, true },
        { "Sec", &seconds, "2", 0.0f, 2.0f, 1e-4f, true },
        { "Sec", &seconds, "5 ms", 0.0f, 0.01f, 1e-6f, false },
        { "Sec", &seconds, "0", 0.5f, 0.0f, 0.0f, false },
        { "Pot", &powersOfTwo, "4", 0.0f, 5.0f / 6.0f, 1e-6f, false },
        { "Pot", &powersOfTwo, "0", 0.7f, 0.0f, 0.0f, false },
        { "BiSquared", &semitoneBend, "-3", 0.5f, 0.25f, 1e-6f, false },
        { "BiSquared", &semitoneBend, "24", 0.5f, 1.0f, 0.0f, false },
        { "VariableExp", &variableTime, "2000", 0.5f, variableAboveMax, 1e-5f, false },
        { "VariableExp", &variableTime, "no number", 0.7f, 0.0f, 0.0f, false },
        { "Power", &powerPercent, "1000", 0.0f, 1.0f, 1e-6f, false },
        { "Exp", &frequency, "2k2", 0.0f, 2200.0f, 0.01f, true },
        { "VariableExp", &linearTime, "250", 0.0f, 0.25f, 1e-6f, false },
        { "VariableExpPower", &curvedTime, "5", 0.5f, 0.0f, 0.0f, false },
        { "VariableExpPower", &curvedTime, "1000", 0.0f, 1.0f, 1e-5f, false },
        { "Int", &semitones, "7", 0.0f, semitones.fromStep(7), 0.0f, false },
        { "Int", &semitones, "99", 0.0f, 1.0f, 0.0f, false },
        { "Int", &semitones, "none", 0.25f, 0.25f, 0.0f, false },
        { "OnOff", &onOff, "On", 0.0f, 1.0f, 0.0f, false },
        { "OnOff", &onOff, "on", 0.0f, 1.0f, 0.0f, false },
        { "OnOff", &onOff, "1", 0.0f, 1.0f, 0.0f, false },
        { "OnOff", &onOff, "Off", 1.0f, 0.0f, 0.0f, false },
        { "OnOff", &onOff, "0", 1.0f, 0.0f, 0.0f, false },
        { "OnOff", &onOff, "yes", 1.0f, 0.0f, 0.0f, false },
        { "OnOff", &onOff, nullptr, 1.0f, 0.0f, 0.0f, false },
        { "Off123", &channel, "OMNI", 0.5f, 0.0f, 0.0f, false },
        { "Off123", &channel, "4", 0.0f, channel.fromStep(4), 0.0f, false },
        { "Note", &noteType, "C3", 0.0f, noteValue(60), 0.0f, false },
        { "Note", &noteType, "c3", 0.0f, noteValue(60), 0.0f, false },
        { "Note", &noteType, "60", 0.0f, noteValue(60), 0.0f, false },
        { "Note", &noteType, "C#3", 0.0f, noteValue(61), 0.0f, false },
        { "Note", &noteType, "Db3", 0.0f, noteValue(61), 0.0f, false },
        { "Note", &noteType, "  a4", 0.0f, noteValue(81), 0.0f, false },
        { "Note", &noteType, "G", 0.4f, 0.4f, 0.0f, false },
        { "Note", &noteType, "C20", 0.0f, 1.0f, 0.0f, false },
        { "String", &machines, "st", 0.0f, 1.0f / 3.0f, 0.0f, false },
        { "String", &machines, "xyz", 2.0f / 3.0f, 2.0f / 3.0f, 0.0f, false },
        { "String", &machines, "  TRON", 0.0f, 1.0f, 0.0f, false },
        { "String", &machines, "N i", 0.0f, 2.0f / 3.0f, 0.0f, false },
        { "Pan", &pan, "R 50", 0.5f, 0.75f, 1e-6f, false },
        { "Pan", &pan, "L 50", 0.5f, 0.25f, 1e-6f, false },
        { "Pan", &pan, "-50", 0.5f, 0.25f, 1e-6f, false },
        { "Pan", &pan, "<C>", 0.9f, 0.5f, 0.0f, false },
        { "Pan", &pan, "l 500", 0.5f, 0.0f, 0.0f, false },
        { "LfoRate", &lfoRate, "1", 0.0f, 0.5001f, 5e-5f, false },
        { "LfoRate", &lfoRate, "5", 0.0f, 0.8708f, 5e-5f, false },
        { "LfoRate", &lfoRate, "0.5", 0.0f, 0.2475f, 5e-5f, false },
        { "LfoRate", &lfoRate, "20", 0.0f, 1.0f, 0.0f, false },
        { "DelayRatio", &delayRatio, "100:75", 0.0f, 0.75f, 1e-6f, false },
        { "DelayRatio", &delayRatio, "75:100", 0.0f, 0.25f, 1e-6f, false },
        { "DelayRatio", &delayRatio, "ratio", 0.6f, 0.6f, 0.0f, false },
        { "StyleMix", &styleMix, "a:100% b:40%", 0.9f, 0.2f, 1e-6f, false },
        { "StyleMix", &styleMix, "a:50% b:100%", 0.1f, 0.75f, 1e-6f, false },
        { "StyleMix", &styleMix, "a:100% b:0%", 0.9f, 0.0f, 0.0f, false },
        { "StyleMix", &styleMix, "a:0% b:100%", 0.1f, 1.0f, 0.0f, false },
        { "StyleMix", &styleMix, "a:100% b:100%", 0.1f, 0.5f, 0.0f, false },
        { "StyleMix", &styleMix, "30", 0.9f, 0.3f, 1e-6f, false },
        { "Q", &filterQ, "0.4", 0.5f, 0.0f, 0.0f, false },
        { "Q", &filterQ, "11", 0.5f, 1.0f, 0.0f, false },
        { "Q", &filterQ, "1", 0.0f, 1.0f / 1.9f, 1e-6f, false },
        { "BiPercent", &biPercent, "-50", 0.5f, 0.25f, 1e-6f, false },
        { "CutBoost", &cutBoost, "6", 0.5f, 0.75f, 1e-6f, false },
        { "LFORateMod", &rateRatio, "0.25", 0.5f, 0.25f, 0.0f, false },
    };
    for (const auto& c : parses) {
        const float result = c.type->parseValue(c.text, c.current);
        // Converting back through toPlain lets a row state 2500 Hz directly instead of its
        // logarithmic position.
        const float measured = c.plain ? c.type->toPlain(result) : result;
        EXPECT_NEAR(measured, c.expected, c.tolerance)
            << c.label << " parsing \"" << (c.text != nullptr ? c.text : "(null)") << "\"";
    }
    // Callers of this parse must limit the result themselves before they use it as a normalised
    // value.
    EXPECT_GT(variableTime.parseValue("2000", 0.5f), 1.0f) << "VariableExp parsing is not clamped";

    // A tolerance of 0 demands the exact float, used for stepped values and for end points that
    // must not drift.
    const PlainCase plains[] = {
        { "Sec", &seconds, 0.01f, 0.005f, 1e-7f },
        { "Sec", &seconds, 0.02f, 0.01f, 1e-6f },
        { "Sec", &seconds, 1.0f, 10.0f, 1e-4f },
        { "Pot", &powersOfTwo, 0.3f, 0.5f, 0.0f },
        { "Pot", &powersOfTwo, 0.4f, 1.0f, 0.0f },
        { "Pot", &powersOfTwo, 0.5f, 1.0f, 0.0f },
        { "Pot", &powersOfTwo, 0.6f, 1.0f, 0.0f },
        { "Pot", &powersOfTwo, 1.0f, 8.0f, 0.0f },
        { "Pot", &powersOfTwo, 0.0f, 0.125f, 0.0f },
        { "BiSquared", &semitoneBend, 0.25f, -3.0f, 1e-6f },
        { "BiSquared", &semitoneBend, 0.5f, 0.0f, 0.0f },
        { "BiSquared", &semitoneBend, 1.0f, 12.0f, 0.0f },
        { "dB", &level, 0.5f, -12.0412f, 1e-4f },
        { "dB", &level, 0.0f, -200.0f, 0.0f },
        { "Exp", &frequency, 0.5f, 632.4555f, 1e-2f },
        { "Int", &semitones, 0.75f, 6.0f, 0.0f },
        { "VariableExp", &variableTime, 1.0f, 1000.0f, 1e-3f },
        { "VariableExp", &linearTime, 0.25f, 250.0f, 1e-4f },
        { "VariableExpPower", &curvedTime, 0.0f, 10.0f, 1e-5f },
        { "VariableExpPower", &curvedTime, 1.0f, 1000.0f, 1e-3f },
        { "LfoRate", &lfoRate, 0.0f, 0.01f, 1e-6f },
        { "LfoRate", &lfoRate, 1.0f, 10.0f, 1e-5f },
        { "LFORateMod", &rateMultiplier, 1.0f, 32.0f, 1e-5f },
        { "LFORateMod", &rateRatio, 0.25f, 1.0f / 6.0f, 1e-6f },
        { "interpolated Exp", &frequencySmooth, 1.0f, frequency.toPlain(1.0f), 0.0f },
        { "interpolated Exp", &frequencySmooth, 0.0f, 20.0f, 0.0f },
        { "interpolated Exp", &frequencySmooth, 0.505f,
          0.5f * (frequency.toPlain(0.5f) + frequency.toPlain(0.51f)), 1e-2f },
    };
    for (const auto& c : plains)
        EXPECT_NEAR(c.type->toPlain(c.v), c.expected, c.tolerance) << c.label << " at " << c.v;

    // fromPlain inverts toPlain for the types that offer it.
    EXPECT_NEAR(frequency.fromPlain(632.4555f), 0.5f, 1e-5);
    // Zero has no logarithm, so the inverse answers the bottom of the range.
    EXPECT_EQ(frequency.fromPlain(0.0f), 0.0f);
    EXPECT_NEAR(level.fromPlain(-12.0412f), 0.5f, 1e-5);
    // -150 is below the minimum of -100 and gives 0, although toPlain(0) is -200; the two are not
    // exact inverses down there.
    EXPECT_EQ(level.fromPlain(-150.0f), 0.0f);
    // 0.5 is 2^-1, two steps above -3 out of six.
    EXPECT_NEAR(powersOfTwo.fromPlain(0.5f), 2.0f / 6.0f, 1e-6);
    EXPECT_NEAR(squaredTime.fromPlain(62.5f), 0.5f, 1e-6);
    EXPECT_NEAR(percentBipolar.fromPlain(50.0f), 0.75f, 1e-6);
}
