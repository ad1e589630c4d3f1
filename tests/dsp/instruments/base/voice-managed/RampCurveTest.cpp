/*
 * Pins curveForLength against a table of base, length and expected curve, including zero and
 * negative lengths.
 */
#include "dsp/instruments/base/voice-managed/RampCurve.h"

#include <gtest/gtest.h>

using Ysk::Z5M::curveForLength;

TEST(RampCurve, KeepsTheBaseUpToAHundredSamplesAndScalesItsDistanceFromOneBeyond)
{
    struct Case {
        float base;
        std::int64_t samples;
        float curve;
    };
    // Beyond 100 samples the curve is 1 - (100 / samples) x (1 - base): 0.95 over 200 gives 1 -
    // 0.5 x 0.05 = 0.975.
    const Case cases[] = {
        { 0.95f, 0, 0.95f },        { 0.95f, 100, 0.95f },       { 0.95f, 101, 1.0f - (100.0f / 101.0f) * 0.05f },
        { 0.95f, 200, 0.975f },     { 0.99f, 1000, 0.999f },     { 0.95f, 44100, 0.99988663f },
        { 0.75f, 1000, 0.975f },    { 1.0f, 100000, 1.0f },      { 0.5f, -5, 0.5f },
    };
    for (const Case& c : cases)
        EXPECT_FLOAT_EQ(curveForLength(c.base, c.samples), c.curve) << c.base << " over " << c.samples;
    EXPECT_EQ(curveForLength(0.95f, 44100), 0.99988663f) << "to the last bit";
}
