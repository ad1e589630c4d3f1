/*
 * Sends an impulse and then digital silence through each module of the shared table, and counts
 * output samples that are subnormal or not finite. A decaying tail passes through the subnormal
 * range on its way to zero, where arithmetic can become very slow.
 */
#include "tests/dsp/effects/vocal/LoopSpectralVocalRows.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

using namespace Felu::Test;
using namespace Ysk::Z5M;

TEST(LoopSpectralVocalDenormals, AnImpulseThenThirtySecondsOfZerosNeverLeavesSubnormalOutput)
{
    constexpr int kSpan = 128;
    constexpr double kSeconds = 30.0;
    for (const Z5EffectConformanceRow& row : loopSpectralVocalRows()) {
        vqStreamInfo info;
        info.setSampleRate(44100.0f);
        info.blockSize = kSpan;
        info.setTempo(120.0);
        Conformance::ModulePtr module(row.create(nullptr, &info));
        module->prepare(&info);
        std::vector<float> left(kSpan, 0.0f), right(kSpan, 0.0f), outLeft(kSpan), outRight(kSpan);
        float* in[2] = { left.data(), right.data() };
        float* out[2] = { outLeft.data(), outRight.data() };
        left[0] = right[0] = 1.0f;
        int subnormal = 0;
        bool finite = true;
        // 30 × 44100 / 128 is cut to 10335 spans, a few milliseconds short of thirty seconds.
        const auto spans = static_cast<int>(kSeconds * 44100.0 / kSpan);
        for (int span = 0; span < spans; ++span) {
            std::uint64_t flags = 0; // never marked silent: the module keeps working on its zeros
            module->process(in, out, kSpan, &flags, 0);
            info.advancePosition(kSpan);
            // Clearing the first sample after the call leaves the impulse in the first span only.
            left[0] = right[0] = 0.0f;
            for (int i = 0; i < kSpan; ++i)
                for (const float y : { outLeft[static_cast<std::size_t>(i)], outRight[static_cast<std::size_t>(i)] }) {
                    subnormal += std::fpclassify(y) == FP_SUBNORMAL ? 1 : 0;
                    finite = finite && std::isfinite(y);
                }
        }
        // Checked once after the whole run, so a module reports one total and not a failure for
        // each sample.
        EXPECT_EQ(subnormal, 0) << row.name;
        EXPECT_TRUE(finite) << row.name;
    }
}
