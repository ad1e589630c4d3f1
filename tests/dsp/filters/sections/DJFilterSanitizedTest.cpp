/*
 * Feeds the filter knob and resonance values below 0, above 1, infinite or NaN and requires the
 * same settled state that a valid value gives. settleAt plays noise through a new filter and
 * returns its readings as a Snapshot, and expectSame compares two of those. The table in the test
 * pairs a bad input with the valid one it must act as.
 */
#include "dsp/filters/sections/DJFilter.h"

#include "tests/support/BlockTestSignals.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

using Ysk::Z5M::DJFilter;
using namespace Felu::Test::Blocks;

namespace {

// Filled by position in the return of settleAt, so the order of the fields must match the order of
// the getters there.
struct Snapshot {
    bool bypassed;
    bool lowPassMode;
    float lowPassCutoff;
    float highPassCutoff;
    float q;
    float lowPassPosition;
    float highPassPosition;
};

Snapshot settleAt(float knob, float resonance)
{
    DJFilter filter;
    filter.setSampleRate(44100.0f);
    filter.setResonance(0.0f);
    filter.setBypass(false);
    filter.setKeepEngaged(false);
    filter.setPosition(knob);
    filter.setResonance(resonance);
    // 20000 frames outlast the knob glide, so the readings are final values and not points on the
    // way.
    std::vector<float> left = noise(20000), right = noise(20000, kNoiseSeed + 1);
    float* ch[2] = {left.data(), right.data()};
    filter.process(ch, ch, 20000);
    for (float v : left)
        EXPECT_TRUE(std::isfinite(v));
    return {filter.isBypassed(),        filter.isLowPassMode(),        filter.getLowPassCutoff(),
            filter.getHighPassCutoff(), filter.getQ(),                 filter.getLowPassPosition(),
            filter.getHighPassPosition()};
}

// Exact comparison is right here: both runs get the same noise and the same calls, so a properly
// limited input leaves identical floats.
void expectSame(const Snapshot& a, const Snapshot& b, const char* what)
{
    EXPECT_EQ(a.bypassed, b.bypassed) << what;
    EXPECT_EQ(a.lowPassMode, b.lowPassMode) << what;
    EXPECT_EQ(a.lowPassCutoff, b.lowPassCutoff) << what;
    EXPECT_EQ(a.highPassCutoff, b.highPassCutoff) << what;
    EXPECT_EQ(a.q, b.q) << what;
    EXPECT_EQ(a.lowPassPosition, b.lowPassPosition) << what;
    EXPECT_EQ(a.highPassPosition, b.highPassPosition) << what;
}

} // namespace

// Run under AddressSanitizer and UBSan: no lookup leaves its table.
TEST(DJFilterSanitized, OutOfRangeInputsActAsTheNearestValidValue)
{
    const float nan = std::numeric_limits<float>::quiet_NaN();
    struct Case {
        const char* name;
        float knob, resonance, sameKnob, sameResonance;
    };
    // NaN has no nearest value: for the knob it acts as the centre, 0.5, and for the resonance as
    // 0. The resonance cases use knob 0.2 and 0.8 to cover both sides.
    const Case cases[] = {
        {"knob -0.5", -0.5f, 0.0f, 0.0f, 0.0f},
        {"knob 1.7", 1.7f, 0.0f, 1.0f, 0.0f},
        {"knob NaN", nan, 0.0f, 0.5f, 0.0f},
        {"knob -inf", -std::numeric_limits<float>::infinity(), 0.0f, 0.0f, 0.0f},
        {"resonance -1", 0.2f, -1.0f, 0.2f, 0.0f},
        {"resonance 2", 0.8f, 2.0f, 0.8f, 1.0f},
        {"resonance NaN", 0.8f, nan, 0.8f, 0.0f},
    };
    for (const Case& c : cases)
        expectSame(settleAt(c.knob, c.resonance), settleAt(c.sameKnob, c.sameResonance), c.name);
    // Table indexes are limited too: -5 reads entry 0, and 500 reads the last cutoff.
    EXPECT_EQ(DJFilter::cutoffAt(-5), 60.0f);
    EXPECT_EQ(DJFilter::cutoffAt(500), 20000.0f);
    EXPECT_FLOAT_EQ(DJFilter::qAt(99), 3.0f);
}
