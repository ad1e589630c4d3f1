#include "tests/dsp/effects/patch-parts/PatchPartsRows.h"

#include <gtest/gtest.h>

#include <map>
#include <string>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

using namespace Felu::Test;
using namespace Ysk::Z5M;

TEST(PatchPartsConformanceSanitized, EveryPatchPartConforms)
{
    expectZ5EffectsConform(patchPartRows());
}

TEST(PatchPartsConformanceSanitized, EveryPatchPartKeepsTheFrameRules)
{
    std::vector<Z5EffectConformanceRow> rows;
    for (const Z5EffectConformanceRow& row : patchPartRows())
        if (std::string(row.name).rfind("SynthMulti", 0) != 0)
            rows.push_back(row);
    expectZ5FramesConform(rows);
}

// The synth multi-effects keep the frame's rules too: construction with or without a record,
// pass-through before prepare, spans at an offset, their 4 s tail, long blocks and an unknown
// data id. (Their echoes and reverb ring for longer than the glide check waits; its Del
// Feedback at 1 never decays.)
TEST(PatchPartsConformanceSanitized, TheSynthMultiEffectsKeepTheFrameRules)
{
    int seen = 0;
    for (const Z5EffectConformanceRow& row : patchPartRows()) {
        if (std::string(row.name).rfind("SynthMulti", 0) != 0)
            continue;
        ++seen;
        Conformance::Report report;
        Conformance::checkConstructionRecord(report, row);
        Conformance::checkPassThroughBeforePrepare(report, row);
        Conformance::checkOffsetSpan(report, row);
        Conformance::checkTailLength(report, row);
        Conformance::checkLongSpan(report, row);
        Conformance::checkUnknownData(report, row);
        EXPECT_TRUE(report.problems.empty()) << row.name << ": " << report.joined();
    }
    EXPECT_EQ(seen, 2);
}

// The record's tempo fields written directly, as no setter would write them, and a bar of no beats.
TEST(PatchPartsConformanceSanitized, BrokenTempoFieldsGiveFiniteOutputAtOnce)
{
    const double broken[] = { 0.0, std::numeric_limits<double>::quiet_NaN(), std::numeric_limits<double>::infinity(),
                              -std::numeric_limits<double>::infinity() };
    for (const Z5EffectConformanceRow& row : patchPartRows()) {
        for (const double value : broken) {
            for (int field = 0; field < 4; ++field) {
                PartRig rig;
                Conformance::ModulePtr module(row.create(nullptr, &rig.info));
                if (module->getNumParameters(1) > 0)
                    module->setParameter(0, 1.0f); // On, where the part has it
                module->prepare(&rig.info);
                switch (field) {
                case 0: rig.info.samplesPerBeat = value; break;
                case 1: rig.info.beatsPerSample = value; break;
                case 2: rig.info.tempo = value; break;
                default: rig.info.beatsPerBar = value == 0.0 || std::isnan(value) ? value : 0.0; break;
                }
                module->tempoChanged(TransportChange::kTempo | TransportChange::kBarLength | TransportChange::kStarted, 0.0);
                const PartSignal out = rig.run(*module, rig.sine(220.0, 0.5f, 44100), 0, false);
                bool finite = true;
                for (std::size_t i = 0; i < out.left.size(); ++i)
                    finite = finite && std::isfinite(out.left[i]) && std::isfinite(out.right[i]);
                EXPECT_TRUE(finite) << row.name << " field " << field << " = " << value;
            }
        }
    }
}

namespace PatchPartsConformanceSanitizedTestHelpers {
// Kinds whose render still changes with how the host cuts the stream, and why.
const std::map<std::string, const char*> kCallSizesDifferYet = {
};
} // namespace PatchPartsConformanceSanitizedTestHelpers

TEST(PatchPartsConformanceSanitized, EveryKindRendersAlikeInCallsOfAnySize)
{
    expectZ5CallSizesAgree(patchPartRows(), PatchPartsConformanceSanitizedTestHelpers::kCallSizesDifferYet);
}
