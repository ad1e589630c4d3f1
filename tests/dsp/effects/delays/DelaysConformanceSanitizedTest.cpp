#include "dsp/effects/delays/Delay.h"
#include "dsp/effects/delays/DiffuserDelay.h"
#include "dsp/effects/delays/DiffusorDelayMKII.h"
#include "dsp/effects/delays/DJDelay.h"
#include "dsp/effects/delays/DynamicDelay.h"
#include "dsp/effects/delays/FilterTapDelay.h"
#include "dsp/effects/delays/FinalDelay.h"
#include "dsp/effects/delays/MultiTapDelay.h"
#include "dsp/effects/delays/MultiTapSurround.h"
#include "dsp/effects/delays/PlimsyDelay.h"
#include "dsp/effects/delays/ProDelay.h"
#include "dsp/effects/delays/TapeDelay.h"

#include "dsp/effects/dynamics/DynamicsMeters.h"
#include "dsp/host/Z5ModuleFactory.h"
#include "tests/support/Z5EffectConformance.h"

#include <gtest/gtest.h>

#include <map>
#include <string>

#include <string>

using namespace Felu::Test;
using namespace Ysk::Z5M;

namespace {

vqDSP* createConformingMultiTapDelay(vqDSP_Parent* parent, vqStreamInfo* info)
{
    return new MultiTapDelay(parent, info, true);
}

vqDSP* createConformingTapeDelay(vqDSP_Parent* parent, vqStreamInfo* info)
{
    return new TapeDelay(parent, info, true);
}

const std::vector<Z5EffectConformanceRow>& delayRows()
{
    static const std::vector<Z5EffectConformanceRow> table = {
        { "Delay", createZ5Module<Delay>, 2, "Delay" },
        { "DiffuserDelay", createZ5Module<DiffuserDelay>, 2, "DiffuserDelay" },
        { "DiffusorDelayMKII", createZ5Module<DiffusorDelayMKII>, 2, "DiffusorDelayMKII" },
        { "DJDelay", createZ5Module<DJDelay>, 2, "DJDelay" },
        { "FinalDelay", createZ5Module<FinalDelay>, 2, "FinalDelay" },
        { "DynamicDelay", createZ5Module<DynamicDelay>, 2, "DynamicDelay" },
        // Without feedback the one echo dies within the tail.
        { "TapeDelay", createConformingTapeDelay, 2, "TapeDelay", false, { TapeDelay::kPatternDataId }, true,
          { { TapeDelay::kFeedback, 0.0f } } },
        { "MultiTapSurround", createZ5Module<MultiTapSurround>, 5, "MultiTapSurround", false,
          { MultiTapSurround::kPresetDataId, MultiTapSurround::kLoopDataId, MultiTapSurround::kFitsDataId }, true,
          { { MultiTapSurround::kFeedback, 0.0f } } },
        { "PlimsyDelay", createZ5Module<PlimsyDelay>, 2, "PlimsyDelay", false, {}, true,
          { { PlimsyDelay::kFeedback, 0.0f } } },
        { "MultiTapDelay", createConformingMultiTapDelay, 2, "MultiTapDelay", false,
          { MultiTapDelay::kPresetDataId, MultiTapDelay::kLoopDataId, MultiTapDelay::kFitsDataId }, true,
          { { MultiTapDelay::kFeedback, 0.0f } } },
        { "ProDelay", createZ5Module<ProDelay>, 2, "ProDelay", false,
          { MeterId::kOutputLeft, MeterId::kOutputRight, ProDelay::kEnvelopeDataId, ProDelay::kTriggerDataId }, true,
          { { ProDelay::kFeedback, 0.0f } } },
    };
    return table;
}

} // namespace

TEST(DelaysConformanceSanitized, EveryDelayConforms)
{
    expectZ5EffectsConform(delayRows());
}

// The delay only the patch host makes keeps the frame's rules too: construction with or without a
// record, pass-through before prepare, spans at an offset, its 4 s tail and long blocks. (At its
// defaults the echoes ring for longer than the glide check waits, and an unknown data id leaves
// the size as it was.)
TEST(DelaysConformanceSanitized, TheTwoLineDelayKeepsTheFrameRules)
{
    const Z5EffectConformanceRow* row = nullptr;
    for (const Z5EffectConformanceRow& r : delayRows())
        if (std::string(r.name) == "ProDelay")
            row = &r;
    ASSERT_NE(row, nullptr);
    Conformance::Report report;
    Conformance::checkConstructionRecord(report, *row);
    Conformance::checkPassThroughBeforePrepare(report, *row);
    Conformance::checkOffsetSpan(report, *row);
    Conformance::checkTailLength(report, *row);
    Conformance::checkLongSpan(report, *row);
    EXPECT_TRUE(report.problems.empty()) << report.joined();
}

namespace DelaysConformanceSanitizedTestHelpers {
// Kinds whose render still changes with how the host cuts the stream, and why.
const std::map<std::string, const char*> kCallSizesDifferYet = {
};
} // namespace DelaysConformanceSanitizedTestHelpers

TEST(DelaysConformanceSanitized, EveryKindRendersAlikeInCallsOfAnySize)
{
    expectZ5CallSizesAgree(delayRows(), DelaysConformanceSanitizedTestHelpers::kCallSizesDifferYet);
}
