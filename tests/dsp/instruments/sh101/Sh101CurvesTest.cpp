/*
 * Pins the parameter curves to known numbers, so that a changed constant or table entry shows up
 * as a wrong plain value. One test samples the continuous curves and level tables at chosen
 * normalised positions, the other checks the names and beat factors of the tempo divisions.
 */
#include "dsp/instruments/sh101/Sh101Curves.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>

using Ysk::Z5M::vqParameterType;
using Ysk::Z5M::SH101::Sh101Curves;

TEST(Sh101Curves, PlainValuesAtTheirProbePoints)
{
    struct Case {
        const char* name;
        const vqParameterType* type;
        float v;
        float plain;
        float tolerance; // relative
    };
    // Some expectations are worked out from the curve's shape. Cutoff is exponential from 10 to
    // 20000, so its midpoint is the geometric mean, 10 * sqrt(2000), about 447. The saw table is
    // linear between entries, so 0.625 gives the average of two neighbours, about 0.349. Sub
    // compensation runs downwards, from 5 to 1.
    const Case cases[] = {
        {"lfo 0", &Sh101Curves::lfoRate(), 0.0f, 0.0889f, 0.005f},
        {"lfo 0.25", &Sh101Curves::lfoRate(), 0.25f, 0.756f, 0.005f},
        {"lfo 0.5", &Sh101Curves::lfoRate(), 0.5f, 5.92f, 0.005f},
        {"lfo 0.75", &Sh101Curves::lfoRate(), 0.75f, 15.2f, 0.005f},
        {"lfo 1", &Sh101Curves::lfoRate(), 1.0f, 40.0f, 0.005f},
        {"attack 0", &Sh101Curves::attackTime(), 0.0f, 0.001f, 0.01f},
        {"attack 0.1", &Sh101Curves::attackTime(), 0.1f, 0.0212f, 0.02f},
        {"attack 0.5", &Sh101Curves::attackTime(), 0.5f, 0.639f, 0.01f},
        {"attack 1", &Sh101Curves::attackTime(), 1.0f, 3.587f, 0.001f},
        {"decay 0", &Sh101Curves::decayTime(), 0.0f, 0.002f, 0.01f},
        {"decay 0.5", &Sh101Curves::decayTime(), 0.5f, 2.09f, 0.01f},
        {"decay 1", &Sh101Curves::decayTime(), 1.0f, 20.0f, 0.001f},
        {"release 0.5", &Sh101Curves::releaseTime(), 0.5f, 1.88f, 0.01f},
        {"release 1", &Sh101Curves::releaseTime(), 1.0f, 18.0f, 0.001f},
        {"cutoff 0", &Sh101Curves::cutoff(), 0.0f, 10.0f, 0.001f},
        {"cutoff 0.5", &Sh101Curves::cutoff(), 0.5f, 10.0f * std::sqrt(2000.0f), 0.01f},
        {"cutoff 1", &Sh101Curves::cutoff(), 1.0f, 20000.0f, 0.001f},
        {"sub 0.5", &Sh101Curves::sub(), 0.5f, (std::exp(2.0f) - 1.0f) / (std::exp(4.0f) - 1.0f), 0.02f},
        {"sub 1", &Sh101Curves::sub(), 1.0f, 1.0f, 0.001f},
        {"saw 0.5", &Sh101Curves::sawTable(), 0.5f, 0.188125f, 1e-5f},
        {"saw 0.625", &Sh101Curves::sawTable(), 0.625f, (0.188125f + 0.510272f) / 2.0f, 1e-5f},
        {"pulse 0.75", &Sh101Curves::pulseTable(), 0.75f, 0.513086f, 1e-5f},
        {"noise 0.25", &Sh101Curves::noiseTable(), 0.25f, 0.13f, 1e-5f},
        {"sub compensation 0", &Sh101Curves::subCompensationTable(), 0.0f, 5.0f, 1e-5f},
        {"sub compensation 0.5", &Sh101Curves::subCompensationTable(), 0.5f, 2.16f, 1e-5f},
        {"sub compensation 1", &Sh101Curves::subCompensationTable(), 1.0f, 1.0f, 1e-5f},
    };
    // The tolerance is scaled by the expected value: "lfo 1" may miss 40 by 0.2, while "lfo 0" may
    // miss 0.0889 by only about 0.0004.
    for (const Case& c : cases)
        EXPECT_NEAR(c.type->toPlain(c.v), c.plain, std::fabs(c.plain) * c.tolerance) << c.name;
}

TEST(Sh101Curves, DivisionsNameTheirFactors)
{
    int count = 0;
    const char* const* names = Sh101Curves::divisions().getValueNames(&count);
    // Stops here on a mismatch, because the loop below indexes the names by step.
    ASSERT_EQ(count, Sh101Curves::kDivisions);
    // Factors are the inverse of the length in beats: "8/4" lasts 8 beats, giving 0.125, and a
    // dotted eighth lasts 0.75, giving 4/3.
    const struct {
        int step;
        const char* name;
        float cyclesPerBeat;
    } cases[] = {{0, "8/4", 0.125f}, {6, "1T", 0.375f}, {10, "4", 1.0f}, {11, "8D", 4.0f / 3.0f}, {17, "32", 8.0f}};
    for (const auto& c : cases) {
        EXPECT_STREQ(names[c.step], c.name);
        EXPECT_FLOAT_EQ(Sh101Curves::divisionFactor(c.step), c.cyclesPerBeat) << c.name;
    }
    // Steps outside the table take the nearest end: 99 answers like step 17 and -3 like step 0.
    EXPECT_FLOAT_EQ(Sh101Curves::divisionFactor(99), 8.0f);
    EXPECT_FLOAT_EQ(Sh101Curves::divisionFactor(-3), 0.125f);
}
