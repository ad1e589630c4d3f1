/*
 * Checks how four equalisers handle the number of points in their drawn curve. For each one a
 * fresh module is prepared, then asked for its count and curve size before and after good and bad
 * writes through setData(). Reading back after each refused value shows that a refusal leaves the
 * old count in place.
 */
#include "dsp/effects/eq/FourBandEQ.h"
#include "dsp/effects/eq/ParametricEQ.h"
#include "dsp/effects/eq/SurroundParametricEQ.h"
#include "dsp/effects/eq/ThreeBandEQ.h"

#include "tests/dsp/effects/eq/EqTestKit.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>

using namespace Felu::Test::Eq;
using Ysk::Z5M::FourBandEQ;
using Ysk::Z5M::ParametricEQ;
using Ysk::Z5M::SurroundParametricEQ;
using Ysk::Z5M::ThreeBandEQ;
using Ysk::Z5M::vqDSP;

namespace {

// Reads the count through the module's data interface. A null answer gives 0, which no expected
// count matches, so the caller's check fails instead of the copy.
std::int32_t curvePointsOfEqualiser(vqDSP& eq, std::uint32_t countId)
{
    std::int64_t size = 0;
    const void* data = eq.getData(countId, &size);
    EXPECT_EQ(size, 4);
    std::int32_t n = 0;
    if (data != nullptr)
        std::memcpy(&n, data, sizeof n);
    return n;
}

std::int64_t curveSizeOfEqualiser(vqDSP& eq, std::uint32_t curveId)
{
    // Starts at -1 so that a size left unwritten cannot pass for a real one.
    std::int64_t size = -1;
    EXPECT_NE(eq.getData(curveId, &size), nullptr);
    return size;
}

} // namespace

TEST(EqualiserCurveCountSanitized, CountsOutsideOneToFiveHundredTwelveAreRefusedAndTheCountSizesTheCurve)
{
    struct Row {
        const char* name;
        MakeEqualiser make;
        std::uint32_t countId;
        std::uint32_t curveId;
        bool settable; // FourBandEQ draws a fixed 512 points
    };
    const Row rows[] = {
        {"ParametricEQ", makeEqualiser<ParametricEQ>(), ParametricEQ::kCurvePointsId, ParametricEQ::kCurveId, true},
        {"SurroundParametricEQ", makeEqualiser<SurroundParametricEQ>(), SurroundParametricEQ::kCurvePointsId,
         SurroundParametricEQ::kCurveId, true},
        {"ThreeBandEQ", makeEqualiser<ThreeBandEQ>(), ThreeBandEQ::kCurvePointsId, ThreeBandEQ::kCurveId, true},
        {"FourBandEQ", makeEqualiser<FourBandEQ>(), FourBandEQ::kCurvePointsId, FourBandEQ::kCurveId, false},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        DspBlockRig rig;
        const auto eq = row.make(&rig.info);
        eq->prepare(&rig.info);
        EXPECT_EQ(curvePointsOfEqualiser(*eq, row.countId), 512);
        // The reported size counts one value fewer than the points: 511 × 4 = 2044 bytes for 512,
        // and 99 × 4 = 396 for 100 below.
        EXPECT_EQ(curveSizeOfEqualiser(*eq, row.curveId), 2044);
        // The values just outside both ends of the range, and a negative one that would be huge if
        // read as unsigned.
        for (const std::int32_t bad : {0, 513, -1}) {
            EXPECT_FALSE(eq->setData(row.countId, &bad, 4)) << bad;
            EXPECT_EQ(curvePointsOfEqualiser(*eq, row.countId), 512) << bad;
        }
        EXPECT_FALSE(eq->setData(row.countId, nullptr, 4));
        const std::int32_t hundred = 100;
        EXPECT_FALSE(eq->setData(row.countId, &hundred, 2)) << "a block shorter than a count";
        // The same value is refused above with 2 bytes and accepted here with 4, so only the
        // length decides. For the fixed-size equaliser this write has to fail as well.
        EXPECT_EQ(eq->setData(row.countId, &hundred, 4), row.settable);
        EXPECT_EQ(curvePointsOfEqualiser(*eq, row.countId), row.settable ? 100 : 512);
        EXPECT_EQ(curveSizeOfEqualiser(*eq, row.curveId), row.settable ? 396 : 2044);
    }
}
