/*
 * Checks the gated and reverse shapes of the reverb at two levels: the tap positions, gate lengths
 * and gains it computes, and the sound an impulse leaves. The audio tests take their time windows
 * from the layout positions of the same instance, so a wrong layout also moves the windows; the
 * layout tests guard against that with fixed numbers. Two further tests cover state: a Time change
 * is only pending until blocks are rendered, and a changed Mix default must stay within its own
 * instance.
 */
#include "dsp/effects/reverbs/NonLinearReverb.h"

#include "dsp/base/FourCharCode.h"
#include "tests/dsp/effects/reverbs/ReverbImpulseRig.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <set>
#include <vector>

using namespace Felu::Test;
using namespace Ysk::Z5M;

namespace {

using NLR = NonLinearReverb;
using NonLinearRig = ReverbImpulseRig<NLR>;



// The isfinite test is needed beside the bound because a NaN compares false with any number and
// would pass the second check alone. An empty signal counts as bounded.
bool nonLinearFiniteAndBounded(const DspChannels& x, float bound)
{
    for (const auto& c : x)
        for (float s : c)
            if (!std::isfinite(s) || std::fabs(s) > bound)
                return false;
    return true;
}

constexpr float kNonLinearTimeQuarterSecond = 0.5f; // 250 ms on the squared 0..1000 ms law
constexpr float kNonLinearFullyWet = 1.0f;
constexpr double kNonLinearGateStopsDb = 40.0;
// Loose on purpose for an impulse of height 1: it catches a runaway, not a level that is slightly
// off.
constexpr float kNonLinearBound = 10.0f;
// Largest difference allowed between the levels of the two halves of the gate.
constexpr double kNonLinearGateFlatDb = 8.0;
// After the gate the wet has nothing left but the rounding of the combs' running sums (about
// -100 dBFS at the longest gate); a comb that rang on would hold it near -40 dBFS.
constexpr double kNonLinearAfterGateDb = -90.0;

} // namespace

TEST(NonLinearReverb, GatedLayoutAt48kHzFollowsTheTimeLaw)
{
    NonLinearRig half(48000.0f, { { NLR::kRevTime, kNonLinearTimeQuarterSecond } });
    EXPECT_EQ(half.reverb.getNetworkLength(), 79200);
    EXPECT_EQ(half.reverb.getGateRowN(), 3);
    EXPECT_EQ(half.reverb.getGateLength(), 7560);
    EXPECT_FLOAT_EQ(half.reverb.getTapScale(), 0.3f);
    const auto& p = half.reverb.getLayoutPositions();
    const int segments[] = { 197, 291, 429, 633, 935, 1380 };
    EXPECT_EQ(p[0], 0);
    // Compares differences, so a failure names the one segment that is off. The six add up to
    // 3865, which is where the gate starts.
    for (int k = 1; k <= 6; ++k)
        EXPECT_EQ(p[k] - p[k - 1], segments[k - 1]) << "segment " << k;
    // Position 7 closes the gate: 3865 + 7560 = 11425.
    EXPECT_EQ(p[7] - p[6], 7560);

    struct GateCase {
        float rate;
        float time;
        int n;
        int gate;
    };
    // At 48 kHz n = 3 and n = 13 give n * 2520 samples, while n = 1 gives 1512. Doubling the rate
    // doubles the gate and leaves n alone (1512 to 3024). The 44.1 kHz rows equal the 48 kHz ones,
    // so the gate does not simply scale with the rate.
    const GateCase cases[] = {
        { 48000.0f, 1.0f, 13, 32760 }, { 48000.0f, 0.0f, 1, 1512 }, { 96000.0f, 0.0f, 1, 3024 },
        { 96000.0f, 1.0f, 13, 65520 }, { 44100.0f, 0.0f, 1, 1512 }, { 44100.0f, 0.5f, 3, 7560 },
        { 192000.0f, 0.5f, 3, 30240 },
    };
    for (const GateCase& c : cases) {
        NonLinearRig rig(c.rate, { { NLR::kRevTime, c.time } });
        EXPECT_EQ(rig.reverb.getGateRowN(), c.n) << c.rate << " Hz, Time " << c.time;
        EXPECT_EQ(rig.reverb.getGateLength(), c.gate) << c.rate << " Hz, Time " << c.time;
    }
}

TEST(NonLinearReverb, ReverseAtOneSecondSpansMostOfTheRing)
{
    NonLinearRig rig(48000.0f, { { NLR::kShape, 1.0f }, { NLR::kRevTime, 1.0f } });
    ASSERT_TRUE(rig.reverb.isReverse());
    const auto& p = rig.reverb.getLayoutPositions();
    EXPECT_FLOAT_EQ(rig.reverb.getTapScale(), 2.5f);
    const int span = p[NLR::kNumPositions - 1] - p[0];
    // 2.5 × 29131 with each of the 17 segments truncated.
    EXPECT_LE(span, 72827);
    // Truncation drops less than one sample per segment, so 17 segments lose less than 17 in
    // total.
    EXPECT_GT(span, 72827 - 17);
    EXPECT_LT(span, rig.reverb.getNetworkLength() + 1);
}

TEST(NonLinearReverb, LongGatesAtTheHighestRatesFitTheRingAndStillStop)
{
    for (float rate : { 176400.0f, 192000.0f }) {
        NonLinearRig rig(rate, { { NLR::kRevTime, 1.0f }, { NLR::kMix, kNonLinearFullyWet } });
        const auto& p = rig.reverb.getLayoutPositions();
        // A position that wrapped round the ring would fall below the one before it. The check
        // asserts because the windows further down are computed from these positions.
        for (int k = 1; k <= NLR::kGatedLastPosition; ++k)
            ASSERT_GT(p[k], p[k - 1]) << rate << " Hz: positions wrapped at " << k;
        EXPECT_LE(p[NLR::kGatedLastPosition], rig.reverb.getNetworkLength()) << rate;
        EXPECT_LT(rig.reverb.getGateRowN(), 27) << rate;
        const DspChannels out = rig.impulse(1.4);
        EXPECT_TRUE(nonLinearFiniteAndBounded(out, kNonLinearBound)) << rate;
        // Position 6 is where the gate starts and position 7 where it ends; adding position 6 once
        // more leaves room for the spread of the diffusion segments. With the 48 kHz, 250 ms
        // layout that is 11425 + 3865 = 15290.
        const auto gateEnd = static_cast<std::size_t>(p[7] + p[6]);
        const double during = reverbLevelDb(out, static_cast<std::size_t>(p[6]), gateEnd);
        const double after = reverbLevelDb(out, gateEnd + static_cast<std::size_t>(0.1 * rate), out[0].size());
        EXPECT_GT(during - after, kNonLinearGateStopsDb) << rate << " Hz: during " << during << ", after " << after;
    }
}

// Each comb's running sum ends only where the gate is a whole number of its lengths: at rates
// outside the 48 kHz family the lengths scaled by the rate alone no longer divide the gate.
TEST(NonLinearReverb, TheGateEndsTheWetAtEveryRate)
{
    for (float rate : { 44100.0f, 48000.0f, 88200.0f, 96000.0f, 176400.0f }) {
        // At 48 kHz these three times select n = 1, 3 and 13.
        for (float time : { 0.0f, kNonLinearTimeQuarterSecond, 1.0f }) {
            NonLinearRig rig(rate, { { NLR::kRevTime, time }, { NLR::kMix, kNonLinearFullyWet } });
            const auto& p = rig.reverb.getLayoutPositions();
            const DspChannels out = rig.impulse(1.5);
            const auto gateEnd = static_cast<std::size_t>(p[7] + p[6]);
            const auto from = gateEnd + static_cast<std::size_t>(0.1 * rate);
            // Without this a long gate could push the start of the window past the render, and the
            // level would be taken over no samples.
            ASSERT_LT(from, out[0].size()) << rate << " Hz, Time " << time;
            // An absolute level, not a drop from the gate, since what remains is a rounding floor.
            EXPECT_LT(reverbLevelDb(out, from, out[0].size()), kNonLinearAfterGateDb) << rate << " Hz, Time " << time;
        }
    }
}

TEST(NonLinearReverb, ReverseSegmentsAtLowRatesKeepDistinctPositions)
{
    NonLinearRig rig(22050.0f, { { NLR::kShape, 1.0f }, { NLR::kRevTime, 0.0f } });
    const auto& p = rig.reverb.getLayoutPositions();
    // The set merges equal positions, so its size matches only if no two coincide. The shortest
    // time at a low rate is the hard case, as truncation can bring short segments down to nothing.
    std::set<int> distinct(p.begin(), p.end());
    EXPECT_EQ(distinct.size(), static_cast<std::size_t>(NLR::kNumPositions));
    for (int position : p) {
        EXPECT_GE(position, 0);
        EXPECT_LE(position, rig.reverb.getNetworkLength());
    }
    EXPECT_TRUE(nonLinearFiniteAndBounded(rig.impulse(0.5), kNonLinearBound));
}

TEST(NonLinearReverb, AnImpulseGivesAGatedBurstOrAReverseSwellThatStops)
{
    NonLinearRig gated(48000.0f, { { NLR::kMix, kNonLinearFullyWet } });
    const DspChannels burst = gated.impulse(1.0);
    const auto& g = gated.reverb.getLayoutPositions();
    const auto gateEnd = static_cast<std::size_t>(g[7] + g[6]);
    const double during = reverbLevelDb(burst, static_cast<std::size_t>(g[6]), gateEnd);
    // Shows that the gate really sounds, so that the drop measured next has a meaningful starting
    // level.
    EXPECT_GT(during, -80.0);
    EXPECT_GT(during - reverbLevelDb(burst, gateEnd + 4800, burst[0].size()), kNonLinearGateStopsDb);
    // Nearly flat inside the gate (its halves within kNonLinearGateFlatDb), then gone.
    const std::size_t middle = (static_cast<std::size_t>(g[6]) + gateEnd) / 2;
    // Splits the gate at its middle and compares the halves, which would drift apart if the burst
    // decayed like an ordinary tail.
    EXPECT_NEAR(reverbLevelDb(burst, static_cast<std::size_t>(g[6]), middle), reverbLevelDb(burst, middle, gateEnd),
                kNonLinearGateFlatDb);

    NonLinearRig reversed(48000.0f, { { NLR::kShape, 1.0f }, { NLR::kMix, kNonLinearFullyWet } });
    const DspChannels swell = reversed.impulse(1.0);
    const auto& r = reversed.reverb.getLayoutPositions();
    const auto span = static_cast<std::size_t>(r[NLR::kNumPositions - 1] - r[0]);
    // Compares the first quarter of the span with its second half; the second quarter belongs to
    // neither, which keeps the two windows apart.
    const double early = reverbLevelDb(swell, 0, span / 4);
    const double late = reverbLevelDb(swell, span / 2, span);
    EXPECT_GT(late, early) << "the reverse shape swells";
    // Starts 9600 samples, 0.2 s, after the last tap, twice the margin used for the gated burst.
    EXPECT_GT(late - reverbLevelDb(swell, span + 9600, swell[0].size()), kNonLinearGateStopsDb);
}

TEST(NonLinearReverb, WidthMixAndHighCutFollowTheirLaws)
{
    for (float width : { 0.0f, 1.0f }) {
        NonLinearRig rig(48000.0f, { { NLR::kWidth, width }, { NLR::kMix, kNonLinearFullyWet } });
        const DspChannels out = rig.impulse(0.3);
        double difference = 0.0;
        for (std::size_t i = 0; i < out[0].size(); ++i)
            difference = std::max(difference, static_cast<double>(std::fabs(out[0][i] - out[1][i])));
        if (width == 0.0f)
            EXPECT_LT(difference, 1e-6) << "Width 0: both outputs (A + B) / 2";
        else
            EXPECT_GT(difference, 1e-4) << "Width 100 %: A left, B right";
        // Width lowers the wet level from 0.1 to 0.06; the final factor is the Mix of 1.
        EXPECT_FLOAT_EQ(rig.reverb.getWetLevelTarget(), (0.1f - 0.04f * width) * 1.0f);
        EXPECT_FLOAT_EQ(rig.reverb.getDryGainTarget(), 0.0f);
    }

    // Mix 0: the dry signal alone, delayed by Dry Delay (100 ms = 0.258² of 1500 ms).
    const float dryDelay = std::sqrt(100.0f / 1500.0f);
    NonLinearRig dry(48000.0f, { { NLR::kMix, 0.0f }, { NLR::kDryDelay, dryDelay } });
    const DspChannels out = dry.impulse(0.3);
    const auto delay = static_cast<std::size_t>(100.0f * 0.001f * 48000.0f);
    // One sample of height 1 at 4800 and zeros elsewhere: this also proves that no wet signal
    // leaks through at Mix 0.
    for (std::size_t i = 0; i < out[0].size(); ++i)
        ASSERT_FLOAT_EQ(out[0][i], i == delay ? 1.0f : 0.0f) << i;

    // The two settings lie either side of a switch: 0.995 gives a coefficient of exactly 1, while
    // 0.99 still filters.
    NonLinearRig open(48000.0f, { { NLR::kHighCut, 0.995f } });
    EXPECT_FLOAT_EQ(open.reverb.getHighCutCoefficient(), 1.0f);
    NonLinearRig closed(48000.0f, { { NLR::kHighCut, 0.99f } });
    EXPECT_LT(closed.reverb.getHighCutCoefficient(), 1.0f);
}

TEST(NonLinearReverb, ATimeChangeMutesTheWetPathAndLaysItOutAgain)
{
    NonLinearRig rig(48000.0f, { { NLR::kMix, kNonLinearFullyWet } });
    DspChannels noise(2, std::vector<float>(4800, 0.25f));
    // Gets the wet path running on the old layout before Time is changed.
    rig.rig.render(rig.reverb, noise);
    rig.reverb.setParameter(NLR::kRevTime, 1.0f);
    EXPECT_TRUE(rig.reverb.hasPendingChange());
    DspChannels more(2, std::vector<float>(4800, 0.25f));
    // The new layout is applied during rendering, not by setParameter; 0.1 s of blocks is enough
    // for it here.
    rig.rig.render(rig.reverb, more);
    EXPECT_FALSE(rig.reverb.hasPendingChange());
    EXPECT_EQ(rig.reverb.getGateRowN(), 13);
    // Held silent for 1.2 s × Time after the change.
    DspChannels held(2, std::vector<float>(48000, 0.25f));
    rig.rig.render(rig.reverb, held);
    // With the 4800 samples rendered before, this window covers 43200 to 52800 after the change,
    // inside the 57600 samples of the hold at Time 1. Full wet keeps the dry signal out of the
    // reading.
    EXPECT_LT(reverbLevelDb(held, 38400, 48000), -100.0);
    // A change below 0.001 lays nothing out again.
    rig.reverb.setParameter(NLR::kRevTime, 0.9995f);
    EXPECT_FALSE(rig.reverb.hasPendingChange());
}

TEST(NonLinearReverb, FullyWetDataChangesOnlyThisInstancesMixDefault)
{
    DspBlockRig rig;
    // Both instances share one info block, so a default kept in shared state would show up in the
    // second.
    NLR first(nullptr, &rig.info), second(nullptr, &rig.info);
    // The tag alone carries the request: null data of size 0 is accepted, and an unknown tag
    // returns false.
    EXPECT_TRUE(first.setData(fourCharCode("PTCC"), nullptr, 0));
    EXPECT_FALSE(first.setData(fourCharCode("ABCD"), nullptr, 0));
    EXPECT_FLOAT_EQ(first.getParameter(NLR::kMix), 1.0f);
    EXPECT_FLOAT_EQ(first.getParameterInfo(NLR::kMix)->defaultValue, 1.0f);
    EXPECT_FLOAT_EQ(second.getParameterInfo(NLR::kMix)->defaultValue, 0.5f);
    second.setParameter(NLR::kMix, 0.2f);
    second.resetToDefaults();
    EXPECT_FLOAT_EQ(second.getParameter(NLR::kMix), 0.5f);
    // Moves Mix off its default first, so that the reset has something to restore.
    first.setParameter(NLR::kMix, 0.2f);
    first.resetToDefaults();
    EXPECT_FLOAT_EQ(first.getParameter(NLR::kMix), 1.0f);
    // Built after the change, so it would pick up a default that had been written to a table
    // common to the class.
    NLR third(nullptr, &rig.info);
    EXPECT_FLOAT_EQ(third.getParameterInfo(NLR::kMix)->defaultValue, 0.5f);
}

