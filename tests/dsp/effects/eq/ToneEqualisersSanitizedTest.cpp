/*
 * Drives the curve drawing of both tone equalisers to its edges: a curve of a single point, and
 * parameter values outside 0 to 1. The results are read over their full length and must be finite,
 * and out-of-range values must draw the same curve as the nearest end of the range. No audio is
 * processed, so the curves follow the values as set.
 */
#include "dsp/effects/eq/FourBandEQ.h"
#include "dsp/effects/eq/ThreeBandEQ.h"

#include "tests/dsp/effects/eq/EqTestKit.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <memory>

using namespace Felu::Test::Eq;
using Ysk::Z5M::FourBandEQ;
using Ysk::Z5M::ThreeBandEQ;

namespace {

// Reads count values from the start and stops at the first NaN or infinity; the caller must know
// that the array is that long.
bool allFinite(const float* values, int count)
{
    for (int i = 0; i < count; ++i)
        if (!std::isfinite(values[i]))
            return false;
    return true;
}

} // namespace

TEST(ToneEqualisersSanitized, ThreeBandCurveAndMarkersOfOnePointStayInsideTheirArrays)
{
    DspBlockRig rig;
    auto eq = std::make_unique<ThreeBandEQ>(nullptr, &rig.info);
    eq->prepare(&rig.info);
    const std::int32_t one = 1;
    EXPECT_TRUE(eq->setData(ThreeBandEQ::kCurvePointsId, &one, 4));
    // Moves two bands away from their defaults, so that the single point is computed with bands
    // that act.
    eq->setParameter(ThreeBandEQ::kLowGain, 1.0f);
    eq->setParameter(ThreeBandEQ::kMidGain, 0.0f);
    std::int64_t size = -1;
    const auto* curve = static_cast<const float*>(eq->getData(ThreeBandEQ::kCurveId, &size));
    ASSERT_NE(curve, nullptr);
    // The size counts one point fewer than the curve holds, so a single point reports 0 bytes
    // although its value can be read.
    EXPECT_EQ(size, 0);
    EXPECT_TRUE(allFinite(curve, 1));
    const auto* markers = static_cast<const std::int32_t*>(eq->getData(ThreeBandEQ::kMarkersId, &size));
    // With one point, 0 is the one valid index, so all six markers must fall on it.
    for (int i = 0; i < 6; ++i)
        EXPECT_EQ(markers[i], 0) << i;
}

TEST(ToneEqualisersSanitized, DrawnCurvesStayInsideTheirArraysForValuesOutsideTheRange)
{
    DspBlockRig rig;
    auto four = std::make_unique<FourBandEQ>(nullptr, &rig.info);
    auto three = std::make_unique<ThreeBandEQ>(nullptr, &rig.info);
    four->prepare(&rig.info);
    three->prepare(&rig.info);
    for (float v : {1.5f, -0.5f}) {
        for (int i = 0; i < FourBandEQ::kNumParameters; ++i)
            four->setParameter(i, v);
        for (int i = 0; i < ThreeBandEQ::kNumVisible; ++i)
            three->setParameter(i, v);
        std::int64_t size = 0;
        const auto* c4 = static_cast<const float*>(four->getData(FourBandEQ::kCurveId, &size));
        EXPECT_TRUE(allFinite(c4, 512)) << v;
        // Kept as a copy, because the same equaliser draws again below for the comparison.
        const std::vector<float> drawn4(c4, c4 + 512);
        const auto* c3 = static_cast<const float*>(three->getData(ThreeBandEQ::kCurveId, &size));
        EXPECT_TRUE(allFinite(c3, 512)) << v;
        const std::vector<float> drawn3(c3, c3 + 512);
        // The drawing reads the values clamped: the same as at the nearest end.
        const float end = v > 1.0f ? 1.0f : 0.0f;
        for (int i = 0; i < FourBandEQ::kNumParameters; ++i)
            four->setParameter(i, end);
        for (int i = 0; i < ThreeBandEQ::kNumVisible; ++i)
            three->setParameter(i, end);
        // Drawn from the clamped settings: after 1.5 this is the curve at 1.0, after -0.5 the one
        // at 0.0.
        const auto* e4 = static_cast<const float*>(four->getData(FourBandEQ::kCurveId, &size));
        const auto* e3 = static_cast<const float*>(three->getData(ThreeBandEQ::kCurveId, &size));
        for (int i = 0; i < 512; ++i) {
            EXPECT_NEAR(drawn4[static_cast<std::size_t>(i)], e4[i], 1e-3f) << v << " point " << i;
            EXPECT_NEAR(drawn3[static_cast<std::size_t>(i)], e3[i], 1e-3f) << v << " point " << i;
        }
    }
}
