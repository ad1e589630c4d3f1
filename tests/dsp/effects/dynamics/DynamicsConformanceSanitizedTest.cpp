/*
 * Runs the dynamics modules through the shared conformance checks: general behaviour, frame rules,
 * and equal output however the stream is cut into calls. Two tables describe the modules, one row
 * each, and the tests hand these tables or a slice of them to the helpers. A module is covered by
 * adding a row, but the order of the first table matters, because one test picks its modules by
 * their position from the end.
 */
#include "dsp/effects/dynamics/Compressor.h"
#include "dsp/effects/dynamics/DeEsser.h"
#include "dsp/effects/dynamics/DeEsserPro.h"
#include "dsp/effects/dynamics/Dyn3Compressor.h"
#include "dsp/effects/dynamics/Expander.h"
#include "dsp/effects/dynamics/Gate.h"
#include "dsp/effects/dynamics/Maximizer.h"
#include "dsp/effects/dynamics/Pumper.h"
#include "dsp/effects/dynamics/TranceGate.h"
#include "dsp/effects/dynamics/NoiseGate.h"
#include "dsp/effects/dynamics/SafetyLimiter.h"
#include "dsp/effects/dynamics/Transient.h"

#include "dsp/host/Z5ModuleFactory.h"
#include "tests/support/Z5EffectConformance.h"

#include <gtest/gtest.h>

#include <map>
#include <string>

using namespace Felu::Test;
using namespace Ysk::Z5M;

namespace {

// The last four rows, Gate, NoiseGate, Maximizer and SafetyLimiter, must stay last and in one
// group: the frame rule test for gates and limiters takes them by position. Add other modules
// above them.
const std::vector<Z5EffectConformanceRow>& rows()
{
    // Built on the first call and kept for the whole run, so the returned reference and iterators
    // into it stay valid. The SafetyLimiter row stops after its fourth field and takes the
    // defaults for the rest.
    static const std::vector<Z5EffectConformanceRow> table = {
        { "Compressor", createZ5Module<Compressor>, 2, "Compressor", false, { 13, fourCharCode("KNEE"), fourCharCode("rmet") } },
        { "Dyn3Compressor", createZ5Module<Dyn3Compressor>, 2, "Dyn3Compressor", false,
          { fourCharCode("rmet"), fourCharCode("imtl"), fourCharCode("imtr"), fourCharCode("omtl"),
            fourCharCode("omtr"), fourCharCode("iRMt"), fourCharCode("RMmt") } },
        { "Expander", createZ5Module<Expander>, 2, "Expander", false,
          { fourCharCode("rmet"), fourCharCode("imtl"), fourCharCode("imtr"), fourCharCode("omtl"),
            fourCharCode("omtr") } },
        { "Gate", createZ5Module<Gate>, 2, "Gate", false, { Gate::kStateId } },
        { "NoiseGate", createZ5Module<NoiseGate>, 2, "NoiseGate", false,
          { fourCharCode("gmet"), fourCharCode("imtl"), fourCharCode("imtr"), fourCharCode("omtl"),
            fourCharCode("omtr") } },
        { "Maximizer", createZ5Module<Maximizer>, 2, "Maximizer", false,
          { fourCharCode("rmet"), fourCharCode("imtl"), fourCharCode("imtr"), fourCharCode("omtl"),
            fourCharCode("omtr"), fourCharCode("iRMt"), fourCharCode("RMmt"), fourCharCode("ltcy") } },
        { "SafetyLimiter", createZ5Module<SafetyLimiter>, 2, "SafetyLimiter" },
    };
    return table;
}

// The de-essers, transient shaper and tempo gates.
const std::vector<Z5EffectConformanceRow>& shaperRows()
{
    // Row order is free here, since the tests pass this table whole. The Pumper row goes on past
    // the id list to set further fields that the other rows leave at their defaults.
    static const std::vector<Z5EffectConformanceRow> table = {
        { "DeEsser", createZ5Module<DeEsser>, 2, "DeEsser", false, { DeEsser::kReductionId } },
        { "DeEsserPro", createZ5Module<DeEsserPro>, 2, "DeEsserPro", false,
          { fourCharCode("rmet"), fourCharCode("omtl"), fourCharCode("omtr"), DeEsserPro::kSibilanceId } },
        { "Transient", createZ5Module<Transient>, 2, "Transient", false,
          { fourCharCode("rmet"), Transient::kLimitingId, fourCharCode("imtl"), fourCharCode("imtr"),
            fourCharCode("omtl"), fourCharCode("omtr") } },
        { "Pumper", createZ5Module<Pumper>, 2, "Pumper", false,
          { Pumper::kElapsedId, Pumper::kElapsedNumberId, Pumper::kChangeCounterId }, false, {}, false, false, true },
        { "TranceGate", createZ5Module<TranceGate>, 2, "TranceGate", true,
          { TranceGate::kStepIndexId, TranceGate::kChangeCounterId, TranceGate::kStepCountId, TranceGate::kFirstRecordId } },
    };
    return table;
}

} // namespace

TEST(DynamicsConformanceSanitized, EveryDynamicsModuleConforms)
{
    expectZ5EffectsConform(rows());
}

TEST(DynamicsConformanceSanitized, TheShapersConformAndKeepTheFrameRules)
{
    expectZ5EffectsConform(shaperRows());
    // These modules go through the frame rules as a whole table, unlike the first table, of which
    // a slice is checked.
    expectZ5FramesConform(shaperRows());
}

TEST(DynamicsConformanceSanitized, TheGatesAndLimitersKeepTheFrameRules)
{
    const std::vector<Z5EffectConformanceRow>& all = rows();
    // Copies Gate through SafetyLimiter, leaving out Compressor, Dyn3Compressor and Expander. A
    // row appended to the table would push Gate out of this slice without any failure to show it.
    expectZ5FramesConform(std::vector<Z5EffectConformanceRow>(all.end() - 4, all.end()));
}

namespace DynamicsConformanceSanitizedTestHelpers {
// Kinds whose render still changes with how the host cuts the stream, and why.
const std::map<std::string, const char*> kCallSizesDifferYet = {};
} // namespace DynamicsConformanceSanitizedTestHelpers

TEST(DynamicsConformanceSanitized, EveryKindRendersAlikeInCallsOfAnySize)
{
    // The exception map is empty, so no module in either table is listed as depending on the call
    // size.
    expectZ5CallSizesAgree(rows(), DynamicsConformanceSanitizedTestHelpers::kCallSizesDifferYet);
    expectZ5CallSizesAgree(shaperRows(), DynamicsConformanceSanitizedTestHelpers::kCallSizesDifferYet);
}
