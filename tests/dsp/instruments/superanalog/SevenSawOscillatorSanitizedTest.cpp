#include "dsp/instruments/superanalog/SevenSawOscillator.h"

#include "dsp/instruments/superanalog/SevenSawImpulseTable.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

using namespace Ysk::Z5M;

// The first master edge after a reset lies a whole sample back, at the table's far end; edges
// at any increment and hostile controls stay inside the table and finite.
TEST(SevenSawOscillatorSanitized, EdgesReadInsideTheTableAtAnyIncrementAndControl)
{
    const float inf = std::numeric_limits<float>::infinity();
    const float nan = std::numeric_limits<float>::quiet_NaN();
    struct Case {
        float increment;
        float detune;
        float shape;
        float sub;
    };
    const Case cases[] = {
        {0.4f, 10.0f, 0.0f, 1.0f}, {1.0f, 2.0f, 0.5f, 0.5f}, {1e-7f, 1.0f, 1.0f, 0.0f}, {0.3999f, 1e30f, 2.0f, -3.0f},
        {nan, nan, nan, nan},      {-1.0f, -inf, inf, inf},  {inf, inf, -1.0f, 0.0f},   {0.25f, 2.8284271f, 0.0f, 0.0f},
    };
    for (const Case& c : cases) {
        SevenSawOscillator osc;
        osc.reset();
        osc.setControls(c.detune, c.shape, c.sub);
        bool finite = true;
        for (int n = 0; n < 20000; ++n)
            finite = finite && std::isfinite(osc.sample(c.increment));
        EXPECT_TRUE(finite) << c.increment << " " << c.detune;
        EXPECT_GE(osc.ringIndex, 0);
        EXPECT_LT(osc.ringIndex, SevenSawOscillator::kRingSize);
        EXPECT_GE(osc.pending, 0);
        EXPECT_LE(osc.pending, SevenSawOscillator::kMaster);
    }
}
