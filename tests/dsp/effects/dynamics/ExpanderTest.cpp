/*
 * Feeds constant levels to an Expander at or near its defaults and checks its exponent, its
 * settled output level and its meter readings. Each test prepares the module before it renders.
 */
#include "dsp/effects/dynamics/Expander.h"

#include "tests/dsp/effects/dynamics/DynamicsSignals.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace Felu::Test;
using Ysk::Z5M::Expander;
using Ysk::Z5M::fourCharCode;

TEST(Expander, TheDefaultRatioExpandsWithAnExponentOfTwoPointFiveFive)
{
    DspBlockRig rig;
    Expander e(nullptr, nullptr);
    e.prepare(&rig.info);
    EXPECT_NEAR(e.getExpansionExponent(), 2.55f, 1e-3f);
}

TEST(Expander, BelowTheThresholdTheGainFallsByTheExponentDownToTheRange)
{
    DspBlockRig rig;
    struct Case {
        double inputDb;
        double expectedDb;
    };
    // Threshold -20 dB, exponent 2.55, range 20 dB.
    const Case cases[] = { { -10.0, -10.0 }, { -25.0, -25.0 - 5.0 * 2.55 }, { -35.0, -55.0 } };
    // At -25 dB the input is 5 dB under the threshold and loses 5 * 2.55 = 12.75 dB, ending at
    // -37.75 dB. At -35 dB it would lose 38.25 dB, but the range stops it at 20. A new Expander
    // per case keeps one case's envelope out of the next.
    for (const Case& k : cases) {
        Expander e(nullptr, nullptr);
        e.prepare(&rig.info);
        EXPECT_NEAR(DynamicsSignals::settledDb(rig, e, k.inputDb, 1.0), k.expectedDb, 0.1) << k.inputDb;
    }
}

TEST(Expander, SignalsAboveTheThresholdPassAtTheOutputGain)
{
    DspBlockRig rig;
    Expander e(nullptr, nullptr);
    e.setParameter(Expander::kOutput, 0.75f);
    e.prepare(&rig.info);
    const DspChannels in = DynamicsSignals::constant(0.5f, 0.2);
    const DspChannels out = rig.rendered(e, in);
    // 0.5 is about -6 dB, above the threshold, so just the +10 dB output gain applies: 0.5 * 3.162
    // = 1.581.
    EXPECT_FLOAT_EQ(out[0].back(), 0.5f * std::pow(10.0f, 0.5f));
}

TEST(Expander, MetersHoldTheLowestGainAndThePeaks)
{
    DspBlockRig rig;
    Expander e(nullptr, nullptr);
    e.prepare(&rig.info);
    rig.rendered(e, DynamicsSignals::constant(0.01f, 0.5)); // -40 dB: the 20 dB floor
    std::int64_t size = 0;
    const float reduction = *static_cast<const float*>(e.getData(fourCharCode("rmet"), &size));
    EXPECT_EQ(size, 4);
    // Reduction reads as dB / 100, so -20 dB is -0.2. The level meters read 1 + dB / 100: -40 dB
    // in is 0.6 and -60 dB out is 0.4.
    EXPECT_NEAR(reduction, -0.2f, 1e-3f);
    const float input = *static_cast<const float*>(e.getData(fourCharCode("imtr"), &size));
    EXPECT_NEAR(input, 0.6f, 1e-4f);
    const float output = *static_cast<const float*>(e.getData(fourCharCode("omtl"), &size));
    EXPECT_NEAR(output, 0.4f, 1e-3f);
    EXPECT_EQ(e.getData(fourCharCode("iRMt"), &size), nullptr);
    EXPECT_EQ(size, 0);
}
