/*
 * Runs seven equalisers through two shared suites, one for general conformance and one for
 * rendering that does not depend on the call size. Both tests read the same table, so a new
 * equaliser needs one row to be covered by both.
 */
#include "dsp/effects/eq/FourBandEQ.h"
#include "dsp/effects/eq/GraphicEQ.h"
#include "dsp/effects/eq/Jexo.h"
#include "dsp/effects/eq/KillEQ.h"
#include "dsp/effects/eq/ParametricEQ.h"
#include "dsp/effects/eq/SurroundParametricEQ.h"
#include "dsp/effects/eq/ThreeBandEQ.h"

#include "dsp/host/Z5ModuleFactory.h"
#include "tests/support/Z5EffectConformance.h"

#include <gtest/gtest.h>

#include <map>
#include <string>

using namespace Felu::Test;
using namespace Ysk::Z5M;

namespace {

// Built on first use and then shared by both tests. A row pairs a module's name and factory
// function with its channel count, and ends with the data ids that module offers, an empty list
// where there are none to pass.
const std::vector<Z5EffectConformanceRow>& rows()
{
    static const std::vector<Z5EffectConformanceRow> table = {
        { "ParametricEQ", createZ5Module<ParametricEQ>, 2, "ParametricEQ", false,
          { ParametricEQ::kCurvePointsId, ParametricEQ::kCurveId, ParametricEQ::kDisplayCurveId,
            ParametricEQ::kMeterLeftId, ParametricEQ::kMeterRightId } },
        { "SurroundParametricEQ", createZ5Module<SurroundParametricEQ>, SurroundParametricEQ::kChannels, "SurroundParametricEQ",
          false, { SurroundParametricEQ::kCurvePointsId, SurroundParametricEQ::kCurveId } },
        { "FourBandEQ", createZ5Module<FourBandEQ>, 2, nullptr, false,
          { FourBandEQ::kCurvePointsId, FourBandEQ::kCurveId, FourBandEQ::kCurveCodeId } },
        { "ThreeBandEQ", createZ5Module<ThreeBandEQ>, 2, "ThreeBandEQ", false,
          { ThreeBandEQ::kCurvePointsId, ThreeBandEQ::kCurveId, ThreeBandEQ::kMarkersId } },
        { "GraphicEQ", createZ5Module<GraphicEQ>, 2, "GraphicEQ", false, {} },
        { "KillEQ", createZ5Module<KillEQ>, 2, "KillEQ", false, {} },
        { "Jexo", createZ5Module<Jexo>, 2, "Jexo", false, {} },
    };
    return table;
}

} // namespace

TEST(EqualisersConformanceSanitized, EveryEqualiserConforms)
{
    expectZ5EffectsConform(rows());
}

namespace EqualisersConformanceSanitizedTestHelpers {
// Kinds whose render still changes with how the host cuts the stream, and why.
const std::map<std::string, const char*> kCallSizesDifferYet = {
};
} // namespace EqualisersConformanceSanitizedTestHelpers

TEST(EqualisersConformanceSanitized, EveryKindRendersAlikeInCallsOfAnySize)
{
    // The map of exceptions is empty, so no equaliser in the table is excused. An entry would be
    // keyed by a kind's name and carry the reason as text.
    expectZ5CallSizesAgree(rows(), EqualisersConformanceSanitizedTestHelpers::kCallSizesDifferYet);
}
