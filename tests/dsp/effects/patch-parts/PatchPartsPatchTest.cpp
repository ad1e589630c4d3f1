/*
 * Checks the parts inside a real patch instead of calling them directly: each is created by its
 * type name, given parameters by its index and heard through the host outputs. renderPatch is the
 * shared path: it runs the patch block by block, folds the streams into the host buffers and
 * collects the left channel. Tests insert parts and set parameters, then call prepare, and render
 * last.
 */
#include "tests/dsp/effects/patch-parts/PatchPartsRows.h"
#include "tests/support/SpectrumAnalysis.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

using namespace Felu::Test;
using namespace Ysk::Z5M;

namespace {

// Renders `frames` of the patch in blocks, the song moving at 120 BPM in 4/4.
std::vector<float> renderPatch(PartPatch& host, std::size_t frames)
{
    std::vector<float> rendered;
    std::vector<std::vector<float>> buffers(8, std::vector<float>(static_cast<std::size_t>(host.block)));
    std::vector<std::vector<float>> hostOut(8, std::vector<float>(static_cast<std::size_t>(host.block)));
    float* channels[8];
    float* hostChannels[8];
    for (int c = 0; c < 8; ++c) {
        channels[c] = buffers[static_cast<std::size_t>(c)].data();
        hostChannels[c] = hostOut[static_cast<std::size_t>(c)].data();
    }
    // Whole blocks only, so the result can be longer than asked: 44100 frames in blocks of 128
    // take 345 blocks and give 44160 samples.
    for (std::size_t at = 0; at < frames; at += static_cast<std::size_t>(host.block)) {
        // The channel buffers are reused, so without this the last block's audio would still be in
        // them.
        for (auto& b : buffers)
            std::fill(b.begin(), b.end(), 0.0f);
        std::uint64_t flags = 0;
        host.streams.beginBlock(nullptr, hostChannels, host.block, 0);
        host.patch.process(nullptr, channels, host.block, &flags, 0);
        // Folding comes after process and before hostOut is read, as the left channel is collected
        // from there.
        host.streams.foldOutputs(host.block, 0);
        rendered.insert(rendered.end(), hostOut[0].begin(), hostOut[0].end());
        Conformance::SongPosition::advance(host.info, host.block);
    }
    return rendered;
}

} // namespace

TEST(PatchParts, ThePatchHostCreatesEveryPartByItsName)
{
    for (const Z5EffectConformanceRow& row : patchPartRows()) {
        PartPatch host;
        ASSERT_NE(host.insert(row.patchTypeName), nullptr) << row.patchTypeName;
        // Each row has a fresh patch, so the inserted part is at index 0.
        EXPECT_STREQ(host.patch.getPartTypeName(0), row.patchTypeName);
    }
}

TEST(PatchParts, APatchHoldingTheTuningReferenceRendersItsTone)
{
    PartPatch host;
    vqDSP* tone = host.insert("TuningReference");
    ASSERT_NE(tone, nullptr);
    host.patch.setPartParameter(0, TuningReference::kOn, 1.0f);
    host.patch.prepare(&host.info);
    const std::vector<float> out = renderPatch(host, 44100);
    EXPECT_NEAR(peakFrequency(out, 44100.0, 16384), 440.0, 3.0);
    float peak = 0.0f;
    // The level is taken from the second half only, which keeps the tone's onset out of it.
    for (std::size_t i = 22050; i < out.size(); ++i)
        peak = std::max(peak, std::fabs(out[i]));
    EXPECT_NEAR(peak, 0.125f, 0.01f);
}

TEST(PatchParts, APatchHoldingTheMetronomeClicksEveryBeat)
{
    PartPatch host;
    ASSERT_NE(host.insert("Metronome"), nullptr);
    host.patch.setPartParameter(0, Metronome::kOn, 1.0f);
    host.patch.prepare(&host.info);
    Conformance::SongPosition::start(host.info, 120.0, 0.0, 4.0);
    const std::vector<float> out = renderPatch(host, 44100 * 2);
    std::vector<std::size_t> starts;
    // Starts at the threshold so that a click on the first frame counts. Two seconds hold four
    // beats of 22050 frames, of which at least three must be found.
    std::size_t quiet = 2000;
    for (std::size_t i = 0; i < out.size(); ++i) {
        if (std::fabs(out[i]) > 1e-3f) {
            if (quiet >= 2000)
                starts.push_back(i);
            quiet = 0;
        } else {
            ++quiet;
        }
    }
    ASSERT_GE(starts.size(), 3u);
    for (std::size_t k = 1; k < starts.size(); ++k)
        EXPECT_NEAR(static_cast<double>(starts[k] - starts[k - 1]), 22050.0, 1.0);
}

TEST(PatchParts, APatchsBeatCutterWithNoEventsPassesAToneThrough)
{
    PartPatch host;
    ASSERT_NE(host.insert("TuningReference"), nullptr);
    // Inserted after the tone, so it receives the tone as its input. The level expected below is
    // the same 0.125 as for the tone alone, which shows that it passes at unity gain.
    ASSERT_NE(host.insert("BeatCutter"), nullptr);
    host.patch.setPartParameter(0, TuningReference::kOn, 1.0f);
    host.patch.prepare(&host.info);
    Conformance::SongPosition::start(host.info, 120.0, 0.0, 4.0);
    const std::vector<float> out = renderPatch(host, 44100);
    EXPECT_NEAR(peakFrequency(out, 44100.0, 16384), 440.0, 3.0);
    float peak = 0.0f;
    for (std::size_t i = 22050; i < out.size(); ++i)
        peak = std::max(peak, std::fabs(out[i]));
    EXPECT_NEAR(peak, 0.125f, 0.015f);
}
