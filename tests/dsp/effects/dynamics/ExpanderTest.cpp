#include "dsp/effects/dynamics/Expander.h"

#include "tests/dsp/effects/dynamics/DynamicsRig.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace Felu::Test;
using Ysk::Z5M::Expander;
using Ysk::Z5M::fourCharCode;

namespace {

constexpr std::size_t kExpanderText = 64;

} // namespace

TEST(Expander, RatioDisplayAndExponentFollowTheirOwnLaws)
{
    char text[kExpanderText];
    Expander::typeRatio()->formatValue(text, sizeof text, 0.505f);
    EXPECT_STREQ(text, "1:2.0");
    Expander::typeRatio()->formatValue(text, sizeof text, 1.0f);
    EXPECT_STREQ(text, "1:100");
    EXPECT_NEAR(Expander::typeRatio()->parseValue("1:4", 0.0f), 0.757576f, 1e-6f);
    EXPECT_NEAR(Expander::typeRatio()->parseValue("4", 0.0f), 0.757576f, 1e-6f);
    DynamicsRig rig;
    Expander e(nullptr, nullptr);
    e.prepare(&rig.info);
    EXPECT_NEAR(e.getExpansionExponent(), 2.55f, 1e-3f);
}

TEST(Expander, BelowTheThresholdTheGainFallsByTheExponentDownToTheRange)
{
    DynamicsRig rig;
    struct Case {
        double inputDb;
        double expectedDb;
    };
    // Threshold -20 dB, exponent 2.55, range 20 dB.
    const Case cases[] = { { -10.0, -10.0 }, { -25.0, -25.0 - 5.0 * 2.55 }, { -35.0, -55.0 } };
    for (const Case& k : cases) {
        Expander e(nullptr, nullptr);
        e.prepare(&rig.info);
        EXPECT_NEAR(rig.settledDb(e, k.inputDb, 1.0), k.expectedDb, 0.1) << k.inputDb;
    }
}

TEST(Expander, RangeZeroAndRatioZeroNeverReduce)
{
    DynamicsRig rig;
    const StereoSignal in = DynamicsRig::noise(0.01f, 0.3);
    for (const int index : { static_cast<int>(Expander::kRange), static_cast<int>(Expander::kRatio) }) {
        Expander e(nullptr, nullptr);
        e.setParameter(index, 0.0f);
        e.prepare(&rig.info);
        const StereoSignal out = rig.render(e, in);
        EXPECT_EQ(out.left, in.left) << index;
        EXPECT_EQ(out.right, in.right) << index;
    }
}

TEST(Expander, SignalsAboveTheThresholdPassAtTheOutputGain)
{
    DynamicsRig rig;
    Expander e(nullptr, nullptr);
    e.setParameter(Expander::kOutput, 0.75f);
    e.prepare(&rig.info);
    const StereoSignal in = DynamicsRig::constant(0.5f, 0.2);
    const StereoSignal out = rig.render(e, in);
    EXPECT_FLOAT_EQ(out.left.back(), 0.5f * std::pow(10.0f, 0.5f));
}

TEST(Expander, MetersHoldTheLowestGainAndThePeaks)
{
    DynamicsRig rig;
    Expander e(nullptr, nullptr);
    e.prepare(&rig.info);
    rig.render(e, DynamicsRig::constant(0.01f, 0.5)); // -40 dB: the 20 dB floor
    std::int64_t size = 0;
    const float reduction = *static_cast<const float*>(e.getData(fourCharCode("rmet"), &size));
    EXPECT_EQ(size, 4);
    EXPECT_NEAR(reduction, -0.2f, 1e-3f);
    const float input = *static_cast<const float*>(e.getData(fourCharCode("imtr"), &size));
    EXPECT_NEAR(input, 0.6f, 1e-4f);
    const float output = *static_cast<const float*>(e.getData(fourCharCode("omtl"), &size));
    EXPECT_NEAR(output, 0.4f, 1e-3f);
    EXPECT_EQ(e.getData(fourCharCode("iRMt"), &size), nullptr);
    EXPECT_EQ(size, 0);
}
