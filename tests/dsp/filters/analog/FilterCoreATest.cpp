/*
 * Drives FilterCoreA one sample at a time and reads its public members to check the saturation
 * weights, the hold step, the mix weights and the resulting response. The tests build their cores
 * through one helper, which sets the requested type and mode and the three amounts before the
 * update and setup steps turn them into working values. Some tests stop at those derived values;
 * others feed noise or sines through processSample and examine the output or the members it leaves
 * behind.
 */
#include "dsp/filters/analog/FilterCoreA.h"

#include "tests/support/BlockTestSignals.h"
#include "tests/support/SignalLevels.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

using Ysk::Z5M::FilterCoreA;
using namespace Felu::Test::Blocks;
using Felu::Test::kTestPi;

namespace {
namespace FilterCoreATestHelpers {
constexpr float kRate = 44100.0f;
} // namespace FilterCoreATestHelpers

// The owner's call order: prepare, parameters, then the block-start update and setup.
FilterCoreA makeCore(int type, int mode, float amount, float cutoff, float resonance)
{
    FilterCoreA core;
    core.setSampleRate(FilterCoreATestHelpers::kRate);
    core.prepare(1.0f / FilterCoreATestHelpers::kRate);
    core.requestedSaturationType = type;
    core.requestedFilterMode = mode;
    core.setDrive(amount);
    core.setCutoff(cutoff);
    core.setResonance(resonance);
    core.update();
    core.setupSaturation();
    return core;
}

} // namespace

TEST(FilterCoreA, ResampleStepFollowsTheAmount)
{
    FilterCoreA open = makeCore(FilterCoreA::kResample, 0, 0.0f, 0.5f, 0.0f);
    EXPECT_FLOAT_EQ(open.resampleStep, 44000.0f / FilterCoreATestHelpers::kRate);
    EXPECT_EQ(open.directWeight, 0.0f);
    EXPECT_EQ(open.heldWeight, 1.0f);

    FilterCoreA slow = makeCore(FilterCoreA::kResample, 0, 1.0f, 0.5f, 0.0f);
    // A step of 4e-6 per sample takes 1 / 4e-6 = 250000 samples to add up to one, so 700000
    // samples of noise cover 2.8 periods and show two or three changes.
    EXPECT_FLOAT_EQ(slow.resampleStep, 4e-6f);
    const auto input = noise(700000);
    std::vector<std::size_t> changes;
    float held = slow.held;
    for (std::size_t i = 0; i < input.size(); ++i) {
        slow.processSample(input[i]);
        // A new hold is recognised by its value, so the count relies on the noise giving a
        // different sample each time.
        if (slow.held != held) {
            changes.push_back(i);
            held = slow.held;
        }
    }
    // Asserting here ends the test when there are too few entries, before changes[1] is read
    // below.
    ASSERT_GE(changes.size(), 2u);
    ASSERT_LE(changes.size(), 3u);
    EXPECT_NEAR(static_cast<double>(changes[1] - changes[0]), 250000.0, 2500.0);
}

TEST(FilterCoreA, HardClipAtFullAmountDropsTheDryPath)
{
    FilterCoreA core = makeCore(FilterCoreA::kHardClip, 0, 1.0f, 0.5f, 0.0f);
    EXPECT_EQ(core.dryWeight, 0.0f);
    EXPECT_EQ(core.saturationGain, 500.0f);
    EXPECT_FLOAT_EQ(core.inputGain, FilterCoreA::kBaseInputGain * 1.4f);
}

TEST(FilterCoreA, FourthOrderHighpassAtTheLowestCutoffLeavesTheShapedInput)
{
    FilterCoreA core = makeCore(FilterCoreA::kHardClip, 8, 0.0f, 0.0f, 0.0f);
    EXPECT_EQ(core.cutoff, 4e-6f);
    core.smoothedCutoff = core.cutoff; // start there rather than glide down from the default
    // A tenth of full scale keeps the shaper's DC term small beside its signal.
    const auto input = noise(40000);
    double difference = 0.0, shaped = 0.0;
    for (std::size_t i = 0; i < input.size(); ++i) {
        core.processSample(0.1f * input[i]);
        // The first half is run but not measured, which keeps the start-up transient out of both
        // sums.
        if (i >= 20000) {
            difference += std::pow(core.lastMix - core.lastShaped, 2.0);
            shaped += std::pow(core.lastShaped, 2.0);
        }
    }
    // This is a ratio of RMS values: the mix may differ from the shaped input by less than 1 %, or
    // −40 dB.
    EXPECT_LT(std::sqrt(difference / shaped), 0.01);
}

TEST(FilterCoreA, UnknownSaturationTypeSilencesAndUnknownModeZeroesTheMix)
{
    for (int type : {6, 42}) {
        FilterCoreA core = makeCore(type, 0, 0.5f, 0.5f, 0.5f);
        EXPECT_EQ(core.directWeight, 0.0f);
        EXPECT_EQ(core.heldWeight, 0.0f);
        for (float x : noise(2000))
            ASSERT_EQ(core.processSample(x), 0.0f) << type;
    }
    // Mode 22 still has a row in the table test below, while 23 must give five zero weights.
    FilterCoreA core = makeCore(FilterCoreA::kDistort, 23, 0.5f, 0.5f, 0.5f);
    for (float w : core.weights)
        EXPECT_EQ(w, 0.0f);
}

TEST(FilterCoreA, MixTableRowsAreTheDocumentedResponses)
{
    struct Case {
        int mode;
        float weights[5];
    };
    const Case cases[] = {{0, {0, 0, 0, 0, 1}}, {13, {1, -3, 5, -4, 2}}, {22, {1, -4, 9, -10, 4}},
                          {18, {0, 0, 1.5f, -1.5f, 0}}};
    for (const Case& c : cases) {
        FilterCoreA core = makeCore(FilterCoreA::kOverdrive, c.mode, 0.0f, 0.5f, 0.0f);
        for (int i = 0; i < 5; ++i)
            EXPECT_EQ(core.weights[i], c.weights[i]) << c.mode << " weight " << i;
    }
}

TEST(FilterCoreA, LowpassModeCutsHighFrequencies)
{
    // cbrt(1e-5) × 1.95 puts the cutoff near 900 Hz.
    FilterCoreA core = makeCore(FilterCoreA::kHardClip, 0, 0.0f, 1e-5f, 0.0f);
    // Small signals stay inside the clipper's linear range.
    std::vector<float> low(20000), high(20000);
    for (std::size_t i = 0; i < low.size(); ++i) {
        low[i] = core.processSample(0.5f * static_cast<float>(std::sin(2.0 * kTestPi * 100.0 * i / FilterCoreATestHelpers::kRate)));
    }
    // The second tone gets a fresh core, so nothing left over from the 100 Hz run can add to the
    // weak 10 kHz output.
    FilterCoreA other = makeCore(FilterCoreA::kHardClip, 0, 0.0f, 1e-5f, 0.0f);
    for (std::size_t i = 0; i < high.size(); ++i) {
        high[i] = other.processSample(0.5f * static_cast<float>(std::sin(2.0 * kTestPi * 10000.0 * i / FilterCoreATestHelpers::kRate)));
    }
    // Only the second half of each run is compared, after the filter has settled. The factor of
    // 100 asks for at least 40 dB between the two tones.
    EXPECT_GT(Felu::Test::peakAbs(low, low.size() / 2), 100.0f * Felu::Test::peakAbs(high, high.size() / 2));
}
