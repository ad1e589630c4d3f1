/*
 * Compares the three interpolation kernels with closed formulas over a table of taps, then checks
 * properties that follow from those formulas: passing through the inner taps, the midpoint weights
 * and constant input. Fractions outside 0 to 1 are included, so the kernels must also extrapolate.
 */
#include "dsp/wavetables/WavetableInterpolator.h"

#include <gtest/gtest.h>

using Vudarar::Dsp::WavetableInterpolator;

namespace {

// Four neighbouring samples at positions -1, 0, 1 and 2, with x measured from y0 towards y1. The
// table below relies on this member order.
struct Taps {
    float ym1, y0, y1, y2, x;
};

// The closed forms, written out independently of the evaluation order of the kernels.
double linearReference(const Taps& t) { return t.y0 + t.x * (t.y1 - t.y0); }
double cubicReference(const Taps& t)
{
    const double x = t.x;
    return t.y0 + x * (0.5 * (t.y1 - t.ym1) +
                       x * ((t.ym1 - 2.5 * t.y0 + 2.0 * t.y1 - 0.5 * t.y2) +
                            x * (1.5 * (t.y0 - t.y1) + 0.5 * (t.y2 - t.ym1))));
}
double zFormReference(const Taps& t)
{
    const double z = t.x - 0.5;
    const double middle = 0.625 * (t.y0 + t.y1) - 0.125 * (t.ym1 + t.y2);
    const double slope = t.y1 - t.y0;
    const double curve = 0.5 * ((t.ym1 + t.y2) - (t.y0 + t.y1));
    return middle + slope * z + curve * z * z;
}

// The first row tells the kernels apart: linear gives 0.5, cubic 0.5625 and the z form 0.625.
const Taps kCases[] = {
    { 0.0f, 0.0f, 1.0f, 0.0f, 0.5f },      { -1.0f, 0.25f, 0.75f, 0.1f, 0.0f },
    { -1.0f, 0.25f, 0.75f, 0.1f, 1.0f },   { 0.3f, -0.6f, 0.9f, -0.2f, 0.125f },
    { 0.5f, 0.5f, 0.5f, 0.5f, 0.77f },     { 1.0f, -1.0f, 1.0f, -1.0f, 0.33f },
    { 0.2f, 0.4f, 0.6f, 0.8f, -0.25f },    { 0.9f, 0.1f, -0.3f, 0.7f, 0.999f },
};

} // namespace

TEST(WavetableInterpolator, MatchesTheClosedFormsOverATableOfTaps)
{
    for (const auto& t : kCases) {
        EXPECT_NEAR(WavetableInterpolator::linear(t.y0, t.y1, t.x), linearReference(t), 1e-6) << t.x;
        EXPECT_NEAR(WavetableInterpolator::cubicHermite(t.ym1, t.y0, t.y1, t.y2, t.x), cubicReference(t), 1e-6)
            << t.x;
        EXPECT_NEAR(WavetableInterpolator::zForm(t.ym1, t.y0, t.y1, t.y2, t.x), zFormReference(t), 1e-6) << t.x;
    }
}

TEST(WavetableInterpolator, CubicHermitePassesThroughItsInnerTaps)
{
    for (const auto& t : kCases) {
        // At 0 each later term is multiplied by zero, so equality is exact; at 1 the taps only
        // cancel up to rounding.
        EXPECT_EQ(WavetableInterpolator::cubicHermite(t.ym1, t.y0, t.y1, t.y2, 0.0f), t.y0);
        EXPECT_NEAR(WavetableInterpolator::cubicHermite(t.ym1, t.y0, t.y1, t.y2, 1.0f), t.y1, 1e-6);
        EXPECT_EQ(WavetableInterpolator::linear(t.y0, t.y1, 0.0f), t.y0);
    }
}

TEST(WavetableInterpolator, ZFormAtTheMidpointWeighsInnerAndOuterTaps)
{
    for (const auto& t : kCases)
        EXPECT_NEAR(WavetableInterpolator::zForm(t.ym1, t.y0, t.y1, t.y2, 0.5f),
                    0.625 * (t.y0 + t.y1) - 0.125 * (t.ym1 + t.y2), 1e-7);
}

TEST(WavetableInterpolator, EqualTapsGiveThatSampleAtAnyFraction)
{
    // The weights of each kernel sum to one at any x, so this holds for the negative fraction too.
    for (float x : { -0.5f, 0.0f, 0.3f, 0.5f, 0.999f }) {
        EXPECT_FLOAT_EQ(WavetableInterpolator::linear(0.7f, 0.7f, x), 0.7f);
        EXPECT_FLOAT_EQ(WavetableInterpolator::cubicHermite(0.7f, 0.7f, 0.7f, 0.7f, x), 0.7f);
        EXPECT_FLOAT_EQ(WavetableInterpolator::zForm(0.7f, 0.7f, 0.7f, 0.7f, x), 0.7f);
    }
}
