#include "tests/dsp/effects/vocal/VocalProcessorRows.h"

#include <gtest/gtest.h>

#include <cstring>
#include <map>
#include <string>

using namespace Felu::Test;

namespace {

// The copies draw their pitch aims and delays from the thread's generator, so two instances on
// one thread never hear the same numbers: the rig's comparison of a long block with its pieces
// runs here with the generator seeded alike for each instance, the other checks as the rig has them.
void expectVocalProcessorConforms(const Z5EffectConformanceRow& row)
{
    Conformance::Report report;
    Conformance::checkSweeps(report, row);
    Conformance::checkTexts(report, row);
    Conformance::checkSilence(report, row);
    Conformance::checkAllocations(report, row);
    Conformance::checkTempo(report, row);
    Conformance::checkPatch(report, row);
    EXPECT_TRUE(report.problems.empty()) << report.joined();

    using namespace Conformance;
    for (const float rate : kRates) {
        Ysk::Z5M::vqStreamInfo info;
        setUpRecord(info, row, rate);
        const int longSize = kPreparedBlock * kLongBlockFactor;
        const auto warmBlocks = static_cast<int>(kWarmUpSeconds * rate / kPreparedBlock);
        const auto render = [&](int pieceSize) {
            seedModuleRandom(41);
            ModulePtr module = makePrepared(row, info);
            std::uint32_t seed = 1;
            Buffers warmIn(2, kPreparedBlock);
            Buffers warmOut(2, kPreparedBlock);
            for (int block = 0; block < warmBlocks; ++block) {
                warmIn.fillNoise(seed);
                module->process(warmIn.data(), warmOut.data(), kPreparedBlock, nullptr, 0);
            }
            Buffers in(2, longSize);
            in.fillNoise(seed);
            Buffers out(2, longSize);
            for (int at = 0; at < longSize; at += pieceSize)
                module->process(in.data(), out.data(), pieceSize, nullptr, at);
            std::vector<float> samples;
            for (int c = 0; c < 2; ++c)
                samples.insert(samples.end(), out.channel(c), out.channel(c) + longSize);
            return samples;
        };
        const std::vector<float> whole = render(longSize);
        const std::vector<float> pieces = render(kPreparedBlock);
        float worst = 0.0f;
        for (std::size_t i = 0; i < whole.size(); ++i)
            worst = std::max(worst, std::fabs(whole[i] - pieces[i]));
        EXPECT_LE(worst, kPiecesTolerance) << row.name << " at " << rate;
        Report blocks;
        checkBlocks(blocks, row, rate);
        for (const std::string& problem : blocks.problems)
            EXPECT_NE(problem.find("pieces"), std::string::npos) << problem;
    }
}

} // namespace

TEST(VocalProcessorsConformanceSanitized, EveryVocalProcessorConforms)
{
    for (const Z5EffectConformanceRow& row : vocalProcessorRows()) {
        SCOPED_TRACE(row.name);
        expectVocalProcessorConforms(row);
    }
}

TEST(VocalProcessorsConformanceSanitized, EveryVocalProcessorKeepsTheFrameRules)
{
    expectZ5FramesConform(vocalProcessorRows());
}

// Processors whose render still changes with how the host cuts the stream, and why.
const std::map<std::string, const char*> kVocalProcessorsCallSizesDifferYet = {
};

TEST(VocalProcessorsConformanceSanitized, EveryVocalProcessorRendersAlikeInCallsOfAnySize)
{
    expectZ5CallSizesAgree(vocalProcessorRows(), kVocalProcessorsCallSizesDifferYet);
}
