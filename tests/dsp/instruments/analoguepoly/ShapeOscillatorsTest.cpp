/*
 * Checks a band-limited oscillator from its impulse table up: first the table, then the mapping
 * from one shape value to triangle, saw and width, then the sound of a running core, and last the
 * synced pair. The core is judged by its output samples, the synced oscillator by how far its
 * phase moves per call.
 */
#include "dsp/instruments/analoguepoly/ShapeOscillators.h"

#include "tests/support/SpectrumAnalysis.h"

#include <gtest/gtest.h>

#include <cmath>
#include <numeric>
#include <vector>

using namespace Ysk::Z5M;

namespace {

std::vector<float> polyCoreRun(float shape, float d, std::size_t n)
{
    ShapeOscillator osc;
    osc.shape.set(shape);
    std::vector<float> out(n);
    float wrap = 0.0f;
    for (float& s : out)
        s = osc.next(d, &wrap);
    return out;
}

} // namespace

TEST(ShapeOscillators, TheImpulseTableKeepsItsTapSumAtEveryPhase)
{
    // The taps of one phase lie kPhases entries apart, so phase i is read at i, i + kPhases, i + 2
    // * kPhases and so on.
    const float* t = PolyImpulseTable::values();
    for (int i = 0; i < PolyImpulseTable::kPhases; ++i) {
        float sum = 0.0f;
        for (int j = 0; j < PolyImpulseTable::kTaps; ++j)
            sum += t[j * PolyImpulseTable::kPhases + i];
        EXPECT_NEAR(sum, PolyImpulseTable::kTapSum, 1e-4f) << i;
    }
    EXPECT_EQ(t[PolyImpulseTable::kSize - 1], 0.0f);
    // The peak sits eight samples into the span.
    int peak = 0;
    for (int i = 0; i < PolyImpulseTable::kSize; ++i)
        if (t[i] > t[peak])
            peak = i;
    EXPECT_EQ(peak, 8 * PolyImpulseTable::kPhases);
}

TEST(ShapeOscillators, ShapesSetTriangleSawAndPulseWidth)
{
    struct Case {
        float s, triangle, saw, width;
    };
    // Width stays at 0.5 up to shape 0.5, while at 1.99 it is half the shape, 0.995, and the saw
    // is gone.
    const Case cases[] = {{-1.0f, 1.0f, 1.0f, 0.5f}, {0.0f, 0.0f, 1.0f, 0.5f}, {0.5f, 0.0f, 0.5f, 0.5f},
                          {1.99f, 0.0f, 0.0f, 0.995f}};
    for (const Case& c : cases) {
        PolyShape shape;
        shape.set(c.s);
        EXPECT_FLOAT_EQ(shape.triangle, c.triangle) << c.s;
        EXPECT_FLOAT_EQ(shape.saw, c.saw) << c.s;
        EXPECT_FLOAT_EQ(shape.width, c.width) << c.s;
    }
}

TEST(ShapeOscillators, TheCoreRunsAtItsIncrementAndItsLeakSettlesTheOffset)
{
    const double rate = 48000.0;
    for (float shape : {-1.0f, 0.0f, 0.7f, 1.5f}) {
        const std::vector<float> out = polyCoreRun(shape, 440.0f / 48000.0f, 48000);
        const std::vector<float> tail(out.begin() + 16384, out.end());
        EXPECT_NEAR(Felu::Test::peakFrequency(tail, rate, 16384), 440.0, 4.0) << shape;
        const double mean = std::accumulate(tail.begin(), tail.end(), 0.0) / static_cast<double>(tail.size());
        // The impulses sum to 0.975, so the saw share Q settles at −Q / 4 (the output stage blocks it).
        PolyShape settings;
        settings.set(shape);
        // Shape 0 is all saw and should settle near -0.25, while shape -1 is all triangle and
        // should settle near 0.
        EXPECT_NEAR(mean, -0.25 * settings.saw * (1.0 - settings.triangle), 0.05) << shape;
        EXPECT_TRUE(Felu::Test::allFiniteAndNormal(out));
    }
}

TEST(ShapeOscillators, SyncMovesOscTwoOffTheUnisonBand)
{
    struct Case {
        float ratio, expected;
    };
    // Ratios close to 1 are pushed to an edge of the band, with 1 itself going to the high edge;
    // 1.2 and 0.5 lie outside it and pass unchanged.
    const Case cases[] = {{1.0f, SyncShapeOscillator::kSyncHigh}, {0.99f, SyncShapeOscillator::kSyncLow},
                          {1.05f, SyncShapeOscillator::kSyncHigh}, {1.2f, 1.2f}, {0.5f, 0.5f}};
    for (const Case& c : cases) {
        SyncShapeOscillator osc;
        osc.setShape(0.0f);
        const float d1 = 0.001f;
        osc.next(true, c.ratio * d1, 0.0f, -1.0f, d1);
        const float before = osc.phase;
        osc.next(true, c.ratio * d1, 0.0f, -1.0f, d1);
        EXPECT_NEAR((osc.phase - before) / d1, c.expected, 1e-4f) << c.ratio;
    }
    // A wrap of oscillator 1 resets oscillator 2 to the part of the sample after it.
    SyncShapeOscillator osc;
    osc.setShape(0.0f);
    for (int i = 0; i < 100; ++i)
        osc.next(true, 0.003f, 0.0f, -1.0f, 0.001f);
    // The fourth argument is -1 when oscillator 1 does not wrap, otherwise the point of the wrap
    // within the sample. At 0.25, three quarters of the sample remain, so the phase must be 0.75 *
    // 0.003 = 0.00225.
    osc.next(true, 0.003f, 0.0f, 0.25f, 0.001f);
    EXPECT_NEAR(osc.phase, 0.75f * 0.003f, 1e-6f);
}
