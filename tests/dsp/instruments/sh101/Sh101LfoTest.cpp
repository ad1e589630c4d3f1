/*
 * Checks a low-frequency oscillator whose phase runs from -1 up to, but not including, 1, so a
 * cycle is 2 wide and its half lies at 0. setRate() turns hertz into a phase increment per sample.
 * The phase then moves by sample() one step at a time, by renderBlock() for a buffer or by
 * advance() without output, and the tests hold these paths to the same wrapping rule. Several
 * tests write phase and increment directly to reach an exact position.
 */
#include "dsp/instruments/sh101/Sh101Lfo.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

using namespace Ysk::Z5M::SH101;

namespace {
constexpr float kLfoTestRate = 44100.0f;
} // namespace

// The ramps, for example, map phase -0.5 to 0.25 or 0.75. Both squares are 1 in the negative half
// and change exactly at 0, which already belongs to the second half.
TEST(Sh101Lfo, ShapesAtTheirPhases)
{
    struct Case {
        Sh101Lfo::Shape shape;
        float atMinusHalf, atZero, atHalf;
    };
    const Case cases[] = {
        {Sh101Lfo::kRampUp, 0.25f, 0.5f, 0.75f},      {Sh101Lfo::kRampDown, 0.75f, 0.5f, 0.25f},
        {Sh101Lfo::kTriangle, 0.5f, 1.0f, 0.5f},      {Sh101Lfo::kSine, 0.0f, 0.5f, 1.0f},
        {Sh101Lfo::kSquare, 1.0f, 0.0f, 0.0f},        {Sh101Lfo::kPositiveSquare, 1.0f, 0.5f, 0.5f},
    };
    for (const Case& c : cases) {
        Sh101Lfo lfo;
        lfo.shape = c.shape;
        const float phases[] = {-0.5f, 0.0f, 0.5f};
        const float expected[] = {c.atMinusHalf, c.atZero, c.atHalf};
        for (int k = 0; k < 3; ++k) {
            // Set again for each reading, because sample() returns the value at the current phase
            // and then steps on.
            lfo.phase = phases[k];
            EXPECT_FLOAT_EQ(lfo.sample(), expected[k]) << c.shape << " " << phases[k];
        }
    }
}

TEST(Sh101Lfo, RandomShapesDrawAtEachWrap)
{
    Sh101Lfo lfo;
    lfo.shape = Sh101Lfo::kRandomStep;
    lfo.setRate(441.0f, kLfoTestRate); // 100 samples a cycle
    std::vector<float> values;
    for (int i = 0; i < 1000; ++i)
        values.push_back(lfo.sample());
    int changes = 0;
    // A drawn value is held unchanged until the next wrap, so exact comparison counts the draws.
    // Ten cycles allow at most 10 changes; the lower limit of 8 leaves room for where the run
    // starts and ends.
    for (std::size_t i = 1; i < values.size(); ++i) {
        changes += values[i] != values[i - 1] ? 1 : 0;
        ASSERT_GE(values[i], 0.0f);
        ASSERT_LT(values[i], 1.0f);
    }
    EXPECT_GE(changes, 8);
    EXPECT_LE(changes, 10);
}

// The increment is 2 × hz / rate, so 441 Hz gives 0.02. The ceiling of 1 is half a cycle per
// sample, and a negative rate stops the phase instead of running it backwards.
TEST(Sh101Lfo, RateIsHeldAtHalfTheSampleRate)
{
    Sh101Lfo lfo;
    lfo.setRate(1e9f, kLfoTestRate);
    EXPECT_FLOAT_EQ(lfo.increment, 1.0f);
    lfo.setRate(441.0f, kLfoTestRate);
    EXPECT_FLOAT_EQ(lfo.increment, 0.02f);
    lfo.setRate(-5.0f, kLfoTestRate);
    EXPECT_FLOAT_EQ(lfo.increment, 0.0f);
}

// Long gaps need more than one cycle removed: 0.5 + 3 × 1 = 3.5, and taking off 2 once would leave
// 1.5, outside the range; taking it off twice gives -0.5.
TEST(Sh101Lfo, AdvanceWrapsWholeCyclesWhateverTheGap)
{
    struct Case {
        float start;
        int samples;
        float increment;
        float expected;
    };
    const Case cases[] = {
        {-1.0f, 10, 0.02f, -0.8f}, {0.9f, 20, 0.02f, -0.7f}, {0.0f, 512, 1.0f, 0.0f}, {0.0f, 125, 0.02f, 0.5f},
        {-0.5f, 300, 0.02f, -0.5f}, {0.5f, 3, 1.0f, -0.5f},
    };
    for (const Case& c : cases) {
        Sh101Lfo lfo;
        lfo.phase = c.start;
        lfo.increment = c.increment;
        lfo.advance(c.samples);
        EXPECT_NEAR(lfo.phase, c.expected, 1e-4f) << c.start << " + " << c.samples;
        EXPECT_GE(lfo.phase, -1.0f);
        EXPECT_LT(lfo.phase, 1.0f);
    }
}

TEST(Sh101Lfo, PiecesEndAtEachHalfCycleAndWrap)
{
    Sh101Lfo lfo;
    lfo.prepare(kLfoTestRate);
    lfo.setRate(441.0f, kLfoTestRate); // 100 samples a cycle
    std::vector<float> lfoBuffer(512), noise(512);
    int left = 512;
    int crossings = 0;
    while (left > 0) {
        // Each piece must be at least one sample, or the loop would not move on. Cutting at both
        // limits keeps an edge from falling inside a piece.
        const int piece = std::min({lfo.samplesToHalfCycle(), lfo.samplesToWrap(), left});
        // Step a copy through the piece: the phase may pass 0 or wrap only at its last sample.
        Sh101Lfo probe = lfo;
        for (int i = 0; i < piece; ++i) {
            const float before = probe.phase;
            probe.sample();
            const bool crossed = (before < 0.0f && probe.phase >= 0.0f) || before >= 1.0f || probe.phase < before;
            if (crossed) {
                EXPECT_EQ(i, piece - 1) << "piece of " << piece << " crossed at " << i;
                ++crossings;
            }
        }
        lfo.renderBlock(lfoBuffer.data(), noise.data(), piece, 1.0f);
        // Rendering the piece as a block has to leave the same phase as stepping the copy through
        // it.
        EXPECT_FLOAT_EQ(lfo.phase, probe.phase);
        left -= piece;
    }
    EXPECT_GE(crossings, 10); // five cycles, two edges each
}

TEST(Sh101Lfo, NoiseIsBoundedAndTheNoiseShapePlaysIt)
{
    Sh101Lfo lfo;
    lfo.prepare(kLfoTestRate);
    lfo.shape = Sh101Lfo::kNoise;
    lfo.setRate(5.0f, kLfoTestRate);
    std::vector<float> lfoBuffer(4096), noise(4096);
    lfo.renderBlock(lfoBuffer.data(), noise.data(), 4096, 0.5f);
    float peak = 0.0f;
    double energy = 0.0;
    for (int i = 0; i < 4096; ++i) {
        ASSERT_LE(std::fabs(noise[i]), Sh101Lfo::kNoiseLimit);
        ASSERT_FLOAT_EQ(lfoBuffer[i], noise[i] * 0.5f);
        peak = std::max(peak, std::fabs(noise[i]));
        energy += noise[i] * noise[i];
    }
    // The bound above would also hold for silence, so peak and mean energy must show that there is
    // a signal.
    EXPECT_GT(peak, 0.1f);
    EXPECT_GT(energy / 4096.0, 1e-3);
    // With the first argument at 1 the second sets the depth; with it at 0 the depth is full even
    // though the second is 0.2.
    EXPECT_FLOAT_EQ(Sh101Lfo::depthFor(1.0f, 0.0f), 0.0f);
    EXPECT_FLOAT_EQ(Sh101Lfo::depthFor(1.0f, 1.0f), 1.0f);
    EXPECT_FLOAT_EQ(Sh101Lfo::depthFor(0.0f, 0.2f), 1.0f);
}
