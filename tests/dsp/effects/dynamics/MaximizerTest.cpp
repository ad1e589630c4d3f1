/*
 * Runs a Maximizer through a DspBlockRig on known signals and compares its gain, delay and
 * parameter ranges with figures worked out by hand. The tests set parameters and call prepare,
 * then render a signal and read getGain, or ask for the delay directly. Gain and delay line carry
 * over from one rendered call to the next, which the recovery and look-ahead tests depend on.
 * Order matters for the kLatencyId query and the range switch, because both can change the
 * instance they are called on.
 */
#include "dsp/effects/dynamics/Maximizer.h"

#include "tests/dsp/effects/dynamics/DynamicsSignals.h"
#include "tests/support/SignalLevels.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>

using namespace Felu::Test;
using namespace Felu::Test::DynamicsSignals;
using namespace Ysk::Z5M;

namespace {
namespace MaximizerTestHelpers {
// Not a plain read: with LookAhead at 0 the query first puts in the default look-ahead, so a
// getLatency taken before this call can differ from one taken after it. A null answer becomes 0,
// which fails the caller's comparison.
std::uint32_t latency(Maximizer& m)
{
    std::int64_t size = 0;
    const auto* answer = static_cast<const std::uint32_t*>(m.getData(Maximizer::kLatencyId, &size));
    EXPECT_EQ(size, 4);
    return answer != nullptr ? *answer : 0u;
}

// Passing the same amplitude twice removes the step from steppedSine and leaves a sine of steady
// level.
DspChannels sineSignal(float amplitude, double seconds, double hz = 1000.0)
{
    return steppedSine(amplitude, amplitude, seconds, seconds, hz);
}
} // namespace MaximizerTestHelpers

} // namespace

TEST(Maximizer, LatencyAndTheLookAheadDefault)
{
    DspBlockRig rig(44100.0f);
    Maximizer m(nullptr, &rig.info);
    m.prepare(&rig.info);
    // These reads come before the latency query, while LookAhead is still 0 and the delay is at
    // its minimum of 8 frames.
    EXPECT_TRUE(m.isLookAheadOff());
    EXPECT_EQ(m.getLatency(), 8);
    EXPECT_EQ(m.getRingLength(), 970 + 128);
    // The query applies 2.45 ms: 44100 × 0.00245 is about 108 frames, an eighth of that is 13
    // whole frames per chunk, and 8 × 13 = 104.
    EXPECT_EQ(MaximizerTestHelpers::latency(m), 104u);
    EXPECT_EQ(m.getChunkLength(), 13);
    EXPECT_FLOAT_EQ(m.getParameter(Maximizer::kLookAhead), Maximizer::kDefaultLookAhead);
    // LookAhead is no longer 0 here, so no default is left to apply and the call answers false.
    EXPECT_FALSE(m.setData(Maximizer::kLookAheadDefaultId, nullptr, 0));
}

TEST(Maximizer, TheLimiterRangesAreOneWay)
{
    DspBlockRig rig;
    // The second instance exists before the switch, so it would show the new minimums if the two
    // shared their parameter descriptions.
    Maximizer m(nullptr, &rig.info), other(nullptr, &rig.info);
    m.prepare(&rig.info);
    EXPECT_FLOAT_EQ(m.getParameterInfo(Maximizer::kThreshold)->type->toPlain(0.0f), -40.0f);
    EXPECT_TRUE(m.setData(Maximizer::kLimiterRangesId, nullptr, 0));
    EXPECT_FALSE(m.setData(Maximizer::kLimiterRangesId, nullptr, 0));
    EXPECT_FALSE(m.hasLegacyRanges());
    EXPECT_FLOAT_EQ(m.getParameter(Maximizer::kThreshold), 0.25f);
    EXPECT_FLOAT_EQ(m.getParameter(Maximizer::kCeiling), 1.0f);
    EXPECT_FLOAT_EQ(m.getParameterInfo(Maximizer::kThreshold)->type->toPlain(0.0f), -12.0f);
    EXPECT_FLOAT_EQ(m.getParameterInfo(Maximizer::kCeiling)->type->toPlain(0.0f), -24.0f);
    EXPECT_NEAR(m.getThresholdGain(), 1.0f, 1e-6f);
    // getCeiling is a linear factor: with the parameter fully up it is about 0.9886, a tenth of a
    // decibel under full scale.
    EXPECT_NEAR(20.0f * std::log10(m.getCeiling()), -0.1f, 1e-4f);
    // Another instance keeps the initial ranges.
    EXPECT_FLOAT_EQ(other.getParameterInfo(Maximizer::kThreshold)->type->toPlain(0.0f), -40.0f);
    EXPECT_FLOAT_EQ(other.getParameterInfo(Maximizer::kCeiling)->type->toPlain(0.0f), -20.0f);
}

TEST(Maximizer, ADrivenSineStaysUnderTheCeilingWithLookAhead)
{
    DspBlockRig rig;
    Maximizer m(nullptr, &rig.info);
    m.setParameter(Maximizer::kThreshold, 0.0f); // +40 dB
    m.setParameter(Maximizer::kLookAhead, 0.5f);
    m.prepare(&rig.info);
    const DspChannels out = rig.rendered(m, MaximizerTestHelpers::sineSignal(0.5f, 1.0));
    const float ceiling = m.getCeiling();
    // The first frames out come from the empty delay line, not from the sine, so peaks are
    // measured from the latency on.
    const std::size_t from = static_cast<std::size_t>(m.getLatency());
    for (int c = 0; c < 2; ++c)
        EXPECT_LE(20.0f * std::log10(peakAbs(out[static_cast<std::size_t>(c)], from) / ceiling), 0.1f) << c;
    // The lower bound keeps a silent or far too quiet output from passing the ceiling check.
    EXPECT_GT(peakAbs(out[0], from), 0.5f * ceiling);
}

TEST(Maximizer, TheSoftKneeReducesAnyPeak)
{
    DspBlockRig rig;
    Maximizer m(nullptr, &rig.info);
    m.setParameter(Maximizer::kThreshold, 1.0f); // no input gain
    m.setParameter(Maximizer::kCeiling, 1.0f);
    m.setParameter(Maximizer::kKnee, 1.0f);
    m.prepare(&rig.info);
    // Legacy ranges: the ring holds twice the signal, so a constant 0.1 is a peak of 0.2.
    rig.rendered(m, constant(0.1f, 0.05));
    // With the knee fully up a peak p gets the gain 1 / (1 + p): 0.2 gives 0.8333, although 0.2 is
    // far below the ceiling.
    EXPECT_NEAR(m.getGain(), 1.0f / 1.2f, 1e-5f);
}

TEST(Maximizer, TheGainRecoversOnlyAfterAZeroCrossing)
{
    DspBlockRig rig;
    Maximizer m(nullptr, &rig.info);
    m.setParameter(Maximizer::kThreshold, 0.0f);
    m.setParameter(Maximizer::kLookAhead, 0.5f);
    m.setParameter(Maximizer::kRelease, 0.0f);
    m.prepare(&rig.info);
    // A loud positive stretch, then a quiet positive one: no crossing, no recovery.
    DspChannels in = constant(0.5f, 0.05);
    // Even after the +40 dB of input gain this level stays far under the ceiling, so the missing
    // zero crossing is what keeps the gain down.
    DspChannels quiet = constant(0.0001f, 0.05);
    for (int c = 0; c < 2; ++c)
        in[c].insert(in[c].end(), quiet[c].begin(), quiet[c].end());
    rig.rendered(m, in);
    const float held = m.getGain();
    EXPECT_LT(held, 0.1f);
    rig.rendered(m, constant(0.0001f, 0.05));
    EXPECT_FLOAT_EQ(m.getGain(), held);
    // The sum crosses zero: the release runs again.
    rig.rendered(m, constant(-0.0001f, 0.05));
    EXPECT_GT(m.getGain(), 2.0f * held);
}

TEST(Maximizer, TheLegacyRangesReachTheCeilingSixDecibelsEarlier)
{
    DspBlockRig rig;
    const auto settledGain = [&](bool limiterRanges, float level) {
        Maximizer m(nullptr, &rig.info);
        // The switch itself leaves Threshold at 0.25, which is 0 dB in the limiter ranges. The
        // legacy branch has to set 1.0 to get the same absence of input gain.
        if (limiterRanges)
            m.setData(Maximizer::kLimiterRangesId, nullptr, 0); // Threshold 0 dB, Ceiling 0 dB
        else
            m.setParameter(Maximizer::kThreshold, 1.0f); // no input gain
        m.setParameter(Maximizer::kCeiling, 1.0f);
        m.prepare(&rig.info);
        rig.rendered(m, constant(level, 0.05));
        return m.getGain();
    };
    // 0.7 stays under full scale in the limiter ranges, but doubled it is limited.
    EXPECT_FLOAT_EQ(settledGain(true, 0.7f), 1.0f);
    // Doubled, 0.7 becomes 1.4 and needs the gain 1 / 1.4 = 0.714, while 0.45 becomes 0.9 and
    // still fits under the ceiling.
    EXPECT_NEAR(settledGain(false, 0.7f), 1.0f / 1.4f, 1e-5f);
    EXPECT_FLOAT_EQ(settledGain(false, 0.45f), 1.0f);
}

TEST(Maximizer, ALookAheadChangeMovesTheDelayWithoutAStep)
{
    DspBlockRig rig;
    Maximizer m(nullptr, &rig.info);
    m.setParameter(Maximizer::kThreshold, 1.0f);
    m.setParameter(Maximizer::kCeiling, 1.0f);
    m.setParameter(Maximizer::kLookAhead, 0.2f);
    m.prepare(&rig.info);
    // At 100 Hz, 0.2 s holds 20 whole periods, so the second render continues the wave of the
    // first without a jump of its own at the seam.
    const DspChannels sine = MaximizerTestHelpers::sineSignal(0.2f, 0.2, 100.0);
    rig.rendered(m, sine);
    const int before = m.getLatency();
    m.setParameter(Maximizer::kLookAhead, 1.0f);
    // At 48 kHz the delay grows from 32 frames (38.4 / 8 gives chunks of 4) to 960.
    EXPECT_GT(m.getLatency(), before);
    const DspChannels out = rig.rendered(m, MaximizerTestHelpers::sineSignal(0.2f, 0.2, 100.0));
    // The input's own largest step between samples, doubled by the legacy ranges' internal gain.
    float ownStep = 0.0f;
    for (std::size_t i = 1; i < sine[0].size(); ++i)
        ownStep = std::max(ownStep, std::fabs(sine[0][i] - sine[0][i - 1]));
    // The two delays lie 24 degrees of the sine apart, so a switch without a fade could jump by
    // about 0.16, far more than the limit of roughly 0.006.
    float worst = 0.0f;
    for (std::size_t i = 1; i < out[0].size(); ++i)
        worst = std::max(worst, std::fabs(out[0][i] - out[0][i - 1]));
    EXPECT_LE(worst, 2.0f * ownStep * 1.1f); // the fade adds its own slope of 0.001 per sample
}

TEST(Maximizer, TheLatencyQueryAnswersTheImpulseDelayAndAppliesNothing)
{
    // At 44.1 kHz and 0.5, s is 220.5, the chunk 27 and the delay 216. At 96 kHz and 0.05, s is
    // 4.8, an eighth of it is below 1, and the minimum chunk gives 8.
    struct Case { float rate; float lookAhead; std::int32_t expected; };
    // s = rate × 0.02 × v², chunk = s / 8 (at least 1), delay = 8 chunks.
    const Case cases[] = { { 44100.0f, 0.0f, 8 },     { 44100.0f, 0.35f, 104 }, { 44100.0f, 0.5f, 216 },
                           { 48000.0f, 0.5f, 240 },   { 48000.0f, 1.0f, 960 },  { 96000.0f, 0.05f, 8 } };
    for (const Case& c : cases) {
        DspBlockRig rig(c.rate);
        Maximizer m(nullptr, &rig.info);
        m.setParameter(Maximizer::kThreshold, 1.0f);
        m.setParameter(Maximizer::kCeiling, 1.0f);
        m.setParameter(Maximizer::kLookAhead, c.lookAhead);
        m.prepare(&rig.info);
        const float lookAhead = c.lookAhead;
        // latencyFor takes its parameter values from this callback, so a caller can ask about
        // settings that the instance does not have.
        const auto valueOf = [&m, lookAhead](int index) {
            return index == Maximizer::kLookAhead ? lookAhead : m.getParameter(index);
        };
        EXPECT_EQ(m.latencyFor(c.rate, valueOf), c.expected) << c.rate << " Hz, " << c.lookAhead;
        EXPECT_EQ(m.getLatency(), c.expected) << c.rate << " Hz, " << c.lookAhead;

        DspChannels impulse(2, std::vector<float>(2048, 0.0f));
        impulse[0][0] = impulse[1][0] = 0.1f;
        const DspChannels out = rig.rendered(m, impulse);
        std::size_t onset = 0;
        // If nothing comes out, the loop ends at 2048, which matches no expected delay and fails
        // the comparison below.
        while (onset < out[0].size() && std::fabs(out[0][onset]) < 1e-4f)
            ++onset;
        EXPECT_EQ(onset, static_cast<std::size_t>(c.expected)) << c.rate << " Hz, " << c.lookAhead;
    }

    // The query leaves a LookAhead of 0 alone, where 'ltcy' would apply the 2.45 ms default.
    DspBlockRig rig(44100.0f);
    Maximizer untouched(nullptr, &rig.info);
    untouched.prepare(&rig.info);
    EXPECT_EQ(untouched.latencyFor(44100.0f, [&untouched](int index) { return untouched.getParameter(index); }), 8);
    EXPECT_FLOAT_EQ(untouched.getParameter(Maximizer::kLookAhead), 0.0f);
    EXPECT_EQ(untouched.getLatency(), 8);
    // The answer true shows that the default was still waiting to be applied, so the query above
    // did not use it up.
    EXPECT_TRUE(untouched.setData(Maximizer::kLookAheadDefaultId, nullptr, 0));
}
