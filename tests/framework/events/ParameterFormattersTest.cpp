/*
 * Checks the text that the parameter formatters make from float values, using tables of inputs and
 * expected strings. Formatters that take a single float share one table runner, while the stepped
 * one loops over its own table because it also needs a range. The rows gather around rounding and
 * the points where a unit changes.
 */
#include "framework/events/ParameterFormatters.h"

#include <gtest/gtest.h>

#include <limits>
#include <string>

using namespace Vudarar;

namespace {

struct Case {
    float value;
    const char* expected;
};

constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();

void expectTexts(std::string (*format)(float), std::initializer_list<Case> cases, const char* name)
{
    for (const auto& c : cases)
        EXPECT_EQ(format(c.value), c.expected) << name << "(" << c.value << ")";
}

} // namespace

TEST(ParameterFormatters, OnOffIsOffUpToAndIncludingHalf)
{
    // NaN fails every ordered comparison, so it gives ON as long as OFF is chosen by a test such
    // as value <= 0.5. Choosing ON by value > 0.5 would flip that row.
    expectTexts(formatOnOff, { { 0.0f, "OFF" }, { 0.5f, "OFF" }, { 0.5001f, "ON" }, { 1.0f, "ON" }, { -1.0f, "OFF" },
                               { kNaN, "ON" } },
                "formatOnOff");
}

TEST(ParameterFormatters, PanRoundsHalvesToEvenAndNamesTheEnds)
{
    // The left share comes first, so 0.25 gives 75:25. Halves go to the even number: 0.015 leaves
    // 98.5 and 0.025 leaves 97.5, and both print 98.
    expectTexts(formatPan, { { 0.25f, "75:25" }, { 0.0f, "L" }, { 0.5f, "C" }, { 1.0f, "R" }, { 0.005f, "L" },
                             { 0.015f, "98:02" }, { 0.025f, "98:02" }, { 0.995f, "R" }, { 0.99f, "01:99" },
                             { 0.51f, "49:51" }, { -0.3f, "L" }, { 1.7f, "R" }, { kNaN, "C" } },
                "formatPan");
}

TEST(ParameterFormatters, TimeSwitchesFromFineToWholeMillisecondsToSeconds)
{
    expectTexts(formatTime, { { 0.0123f, "12.3 ms" }, { 0.0f, "0.0 ms" }, { 0.0199f, "19.9 ms" }, { 0.02f, "20 ms" },
                              { 0.5f, "500 ms" }, { 0.9994f, "999 ms" }, { 1.0f, "1.00 s" }, { 2.5f, "2.50 s" } },
                "formatTime");
}

TEST(ParameterFormatters, FrequencySwitchesToKilohertzAtOneThousand)
{
    // The unit is picked before rounding, so 999.6 stays in hertz and prints as 1000 Hz. The -0.7
    // row rules out rounding to -1; adding 0.5 and truncating gives -0.2, then 0.
    expectTexts(formatFrequency, { { 440.4f, "440 Hz" }, { 440.5f, "441 Hz" }, { 999.6f, "1000 Hz" },
                                   { 1000.0f, "1.00 kHz" }, { 1500.0f, "1.50 kHz" }, { 20000.0f, "20.00 kHz" },
                                   { 0.0f, "0 Hz" }, { -0.7f, "0 Hz" } },
                "formatFrequency");
}

TEST(ParameterFormatters, DecibelsAndTwoDecimals)
{
    expectTexts(formatDecibels, { { -6.02f, "-6.0 dB" }, { 0.0f, "0.0 dB" }, { 12.26f, "12.3 dB" } }, "formatDecibels");
    expectTexts(formatTwoDecimals, { { 0.5f, "0.50" }, { 1.0f, "1.00" }, { -0.126f, "-0.13" } }, "formatTwoDecimals");
}

TEST(ParameterFormatters, SteppedValueShowsTheNearestWholeStep)
{
    struct SteppedCase {
        float normalised, min, max;
        const char* expected;
    };
    // Steps are counted from min, not from zero: halfway through 0.5..4.5 is two steps above 0.5,
    // which prints 2.5.
    const SteppedCase cases[] = {
        { 0.5f, 0.0f, 10.0f, "5" }, { 0.0f, 0.0f, 10.0f, "0" }, { 1.0f, 0.0f, 10.0f, "10" },
        { 0.44f, 0.0f, 10.0f, "4" }, { 0.45f, 0.0f, 10.0f, "5" }, { 0.5f, -12.0f, 12.0f, "0" },
        { 0.0f, -24.0f, 24.0f, "-24" }, { 0.5f, 0.5f, 4.5f, "2.5" },
    };
    for (const auto& c : cases)
        EXPECT_EQ(formatSteppedValue(c.normalised, c.min, c.max), c.expected)
            << c.normalised << " of " << c.min << ".." << c.max;
}
