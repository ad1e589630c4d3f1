// Values no control should give, into the SH101's kernels: nothing may read outside a table,
// convert a non-finite number to an integer or leave the bounds of its output.
#include "dsp/instruments/sh101/Sh101Envelope.h"
#include "dsp/instruments/sh101/Sh101Lfo.h"
#include "dsp/instruments/sh101/Sh101PitchTable.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

using namespace Ysk::Z5M::SH101;

namespace {
namespace Sh101SanitizedTestHelpers {
constexpr float kInf = std::numeric_limits<float>::infinity();
const float kNaN = std::numeric_limits<float>::quiet_NaN();
} // namespace Sh101SanitizedTestHelpers
} // namespace

// The table covers three octaves each way, so results must stay between 2^-3 = 0.125 and 2^3 = 8.
// Inputs beyond ±1 are held to the ends, and NaN too has to land on a finite entry.
TEST(Sh101Sanitized, PitchLookupHoldsToItsTable)
{
    for (float x : {Sh101SanitizedTestHelpers::kNaN, Sh101SanitizedTestHelpers::kInf, -Sh101SanitizedTestHelpers::kInf, 5.0f, -5.0f, 1.0f, -1.0f}) {
        const float m = Sh101PitchTable::lookup(x);
        EXPECT_TRUE(std::isfinite(m)) << x;
        EXPECT_GE(m, 0.125f - 1e-6f) << x;
        EXPECT_LE(m, 8.0f + 1e-5f) << x;
    }
}

TEST(Sh101Sanitized, EnvelopeTakesUnusableTimes)
{
    // Infinity and 1e30 s × 44100 are far beyond a 64-bit sample count, and converting such a
    // float to an integer is undefined, so the times must be limited first.
    const float times[] = {Sh101SanitizedTestHelpers::kNaN, -3.0f, 0.0f, Sh101SanitizedTestHelpers::kInf, 1e30f};
    for (float t : times) {
        Sh101Envelope env;
        env.setup(t, t, 0.5f, t, 44100.0f);
        env.trigger(false);
        std::vector<float> out(256);
        env.render(out.data(), 256);
        // Re-attack, sustain change and release each work from the stage lengths, so they are run
        // on the same odd times.
        env.reattack();
        env.setSustainLevel(0.3f);
        env.release(false);
        env.render(out.data(), 256);
        for (float v : out)
            ASSERT_TRUE(std::isfinite(v)) << t;
    }
    Sh101Envelope env;
    // Here the sample rate itself is NaN, and the fast release gets a negative length.
    env.setup(0.1f, 0.1f, 0.5f, 0.1f, Sh101SanitizedTestHelpers::kNaN);
    env.trigger(false);
    env.fastRelease(-20);
    std::vector<float> out(64);
    env.render(out.data(), 64);
    for (float v : out)
        ASSERT_TRUE(std::isfinite(v));
}

TEST(Sh101Sanitized, LfoTakesUnusableRates)
{
    for (float hz : {Sh101SanitizedTestHelpers::kNaN, Sh101SanitizedTestHelpers::kInf, -1.0f, 0.0f, 1e12f}) {
        // A rate of 0 would make the increment a division by zero, infinite or, for 0 / 0, NaN.
        for (float rate : {44100.0f, 0.0f, Sh101SanitizedTestHelpers::kNaN}) {
            Sh101Lfo lfo;
            lfo.prepare(rate);
            lfo.setRate(hz, rate);
            EXPECT_GE(lfo.increment, 0.0f);
            EXPECT_LE(lfo.increment, 1.0f);
            // At increment 0 neither edge is ever reached, yet both counts must be at least 1,
            // since callers cut blocks by them.
            EXPECT_GE(lfo.samplesToHalfCycle(), 1);
            EXPECT_GE(lfo.samplesToWrap(), 1);
            // At increment 1 this is about a billion cycles in one call, and the phase must still
            // come back into range.
            lfo.advance(std::numeric_limits<int>::max());
            EXPECT_GE(lfo.phase, -1.0f);
            EXPECT_LT(lfo.phase, 1.0f);
        }
    }
}
