/*
 * Checks the parameter types that turn a normalised 0 to 1 value into an envelope time or a count
 * of sixteenth notes, with the text and unit printed for it and, for times, the parsing back. Two
 * helpers wrap the buffer-filling calls so that results compare as strings.
 */
#include "dsp/blocks/modulation/Z5EnvelopeTime.h"

#include <gtest/gtest.h>

#include <string>

using namespace Ysk::Z5M;

namespace {

constexpr std::size_t kTextCapacity = 32;

std::string textOf(const vqParameterType& type, float v)
{
    char text[kTextCapacity] = {};
    type.formatValue(text, sizeof(text), v);
    return text;
}

std::string unitOf(const vqParameterType& type, float v)
{
    char text[kTextCapacity] = {};
    type.getUnit(text, sizeof(text), v);
    return text;
}

} // namespace

TEST(Z5EnvelopeTime, MapsTheNormalisedRangeOntoTimes)
{
    const Z5EnvelopeTime& type = *Z5EnvelopeTime::typeSegmentTime();
    struct Case {
        float v;
        float seconds;
    };
    const Case cases[] = { { 0.0f, 0.0f }, { 0.25f, 0.25f }, { 0.5f, 1.0f }, { 1.0f, 100.0f } };
    // The 1e-6 term keeps the tolerance above zero for the case of 0 seconds.
    for (const Case& c : cases)
        EXPECT_NEAR(type.toPlain(c.v), c.seconds, c.seconds * 1e-4f + 1e-6f) << c.v;
    EXPECT_NEAR(Z5EnvelopeTime::typeDelayTime()->toPlain(1.0f), 5.0f, 1e-4f);
}

TEST(Z5EnvelopeTime, PrintsMillisecondsBelowOneSecond)
{
    const Z5EnvelopeTime& type = *Z5EnvelopeTime::typeSegmentTime();
    struct Case {
        float seconds;
        const char* text;
        const char* unit;
    };
    const Case cases[] = { { 0.02f, "20.0", "ms" }, { 0.5f, "500", "ms" }, { 2.5f, "2.50", "s" }, { 25.0f, "25.0", "s" } };
    for (const Case& c : cases) {
        char input[kTextCapacity];
        std::snprintf(input, sizeof(input), "%g", static_cast<double>(c.seconds));
        // Parsing takes seconds even where the display switches to milliseconds: "0.02" is read
        // and then printed as 20.0 ms. A printed 500 fed back as input would mean 500 seconds.
        const float v = type.parseValue(input, 0.0f);
        EXPECT_NEAR(type.toPlain(v), c.seconds, c.seconds * 1e-3f) << c.seconds;
        EXPECT_EQ(textOf(type, v), c.text) << c.seconds;
        EXPECT_EQ(unitOf(type, v), c.unit) << c.seconds;
    }
}

TEST(Z5EnvelopeTime, ParsesSecondsBackToValues)
{
    const Z5EnvelopeTime& type = *Z5EnvelopeTime::typeSegmentTime();
    EXPECT_NEAR(type.parseValue("1", 0.0f), 0.5f, 1e-4f);
    EXPECT_EQ(type.parseValue("100", 0.0f), 1.0f);
    // Past the top of 100 seconds the value stays at 1. A valid 0 is told apart from unreadable
    // text, which gives back the second argument.
    EXPECT_EQ(type.parseValue("250", 0.0f), 1.0f);
    EXPECT_EQ(type.parseValue("0", 0.7f), 0.0f);
    EXPECT_NEAR(type.parseValue("fast", 0.7f), 0.7f, 1e-4f);
}

TEST(Z5EnvelopeTimeSync, CountsSixteenthNotes)
{
    const Z5EnvelopeTimeSync& type = *Z5EnvelopeTimeSync::typeSegmentTimeSync();
    EXPECT_EQ(unitOf(type, 0.3f), "/16th");
    EXPECT_EQ(textOf(type, 0.5f), "1.00");
    EXPECT_EQ(textOf(type, 1.0f), "100.0");
}
