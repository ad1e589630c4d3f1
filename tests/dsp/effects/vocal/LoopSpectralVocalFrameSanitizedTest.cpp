#include "tests/dsp/effects/vocal/LoopSpectralVocalRows.h"

#include "tests/dsp/effects/modulation/ModulationPatchRig.h"

#include <gtest/gtest.h>

#include <string>

using namespace Felu::Test;
using namespace Ysk::Z5M;

namespace {

// The frame checks every row shares: construction with or without a record, pass-through before
// prepare, a span at an offset, a long call over a short announced block, unknown data ids and
// the calls that must not allocate (a second prepare at the same rate among them). The tail
// checks run in each folder's suite: the half-speed line's tail is longer than they wait.
Conformance::Report loopFrameReport(const Z5EffectConformanceRow& row)
{
    Conformance::Report report;
    Conformance::checkConstructionRecord(report, row);
    Conformance::checkPassThroughBeforePrepare(report, row);
    Conformance::checkOffsetSpan(report, row);
    Conformance::checkLongSpan(report, row);
    Conformance::checkUnknownData(report, row);
    Conformance::checkAllocations(report, row);
    return report;
}

} // namespace

TEST(LoopSpectralVocalFrameSanitized, EveryModuleKeepsTheSharedFrameRules)
{
    for (const Z5EffectConformanceRow& row : loopSpectralVocalRows()) {
        const Conformance::Report report = loopFrameReport(row);
        EXPECT_TRUE(report.problems.empty()) << row.name << "\n" << report.joined();
    }
}

TEST(LoopSpectralVocalFrameSanitized, TheHalfSpeedLoopTakesACallLongerThanItsScratchInPieces)
{
    for (const int frames : { 5000, 4096 * 3 + 7 }) {
        vqStreamInfo info;
        info.setSampleRate(44100.0f);
        info.blockSize = 128;
        info.setTempo(120.0);
        HalfSpeed module(nullptr, &info);
        module.prepare(&info);
        Conformance::Buffers in(2, frames), out(2, frames);
        std::uint32_t seed = 5;
        in.fillNoise(seed);
        std::uint64_t flags = 0;
        module.process(in.data(), out.data(), frames, &flags, 0);
        EXPECT_TRUE(out.finite()) << frames;
        EXPECT_TRUE(in.guardsIntact() && out.guardsIntact()) << frames;
    }
}

TEST(LoopSpectralVocalFrameSanitized, ThePatchHostCreatesEachByItsTypeName)
{
    for (const Z5EffectConformanceRow& row : loopSpectralVocalRows()) {
        ModulationPatchRig host;
        ASSERT_TRUE(host.insert(row.patchTypeName)) << row.patchTypeName;
        EXPECT_STREQ(host.patch.getPartTypeName(0), row.patchTypeName);
    }
}
