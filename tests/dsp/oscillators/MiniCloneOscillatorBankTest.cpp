/*
 * Checks the four-lane oscillator bank against a slow scalar model. Reference works out all six
 * shapes for one phase, step and width in double precision, and the tests compare the lanes of
 * computeOutputs, addBlock and drawLane with it, while setWaveform is held to a table of expected
 * results. The order of the values Reference::outputs returns is the bank's waveform numbering, so
 * both sides are indexed by the same number. A step passes through makeStep before computeOutputs
 * takes it, whereas addBlock and drawLane take plain steps.
 */
#include "dsp/oscillators/MiniCloneOscillatorBank.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <vector>

namespace Bank = Ysk::Z5M::MiniCloneOscillatorBank;
using Vudarar::Dsp::Float4;
using Vudarar::Dsp::splat;
using Ysk::Z5M::MiniCloneBank;

namespace {

// The shapes written out from their definitions, one phase at a time, in double precision.
struct Reference {
    // Tells whether q lies within one step after the wrap (-1), within one step before it (1) or
    // in neither zone (0). The zero switches B and C off for the rest of the period.
    static int edge(double q, double t) { return q < t ? -1 : (q > 1.0 - t ? 1 : 0); }
    // Runs from -1 to 0 over the step after the wrap and from 0 to 1 over the step before it. In
    // mid-period the value means nothing, but B and C multiply it by zero.
    static double u(double q, double t) { return (q - (1.0 + edge(q, t)) / 2.0) / t + edge(q, t); }
    // Climbs to 1 just before the wrap and restarts at -1 just after it, which cancels a jump of
    // two. For q 0.004 and t 0.01, u is -0.6 and B is -0.36.
    static double B(double q, double t) { return edge(q, t) * std::pow(u(q, t), 2); }
    // Reaches 1 on both sides of the wrap, so it rounds a corner where B smooths a jump.
    static double C(double q, double t) { return edge(q, t) * std::pow(u(q, t), 3); }
    // Takes off one period at most, so callers must pass a value below 2.
    static double frac(double q) { return q >= 1.0 ? q - 1.0 : q; }

    // Returns the shapes in waveform order. With p 0.3, t 0.01 and w 0.5 no residual is active, so
    // T is -0.2, fat -0.488, R -0.4, their blend -0.444, the inverted saw 0.4 and the pulse 1.
    static std::vector<double> outputs(double p, double t, double w)
    {
        // T has corners at phase 0 and at 0.5, so the residual is applied twice, half a period
        // apart.
        const double T = 4.0 * std::fabs(p - 0.5) - 1.0 + (4.0 * t / 3.0) * (C(frac(p + 0.5), t) - C(p, t));
        // T falls during the first half of the period and rises during the second. The constant is
        // the float widened to double, because the plain double -0.2 is a slightly different
        // number.
        const double k = p >= 0.5 ? static_cast<double>(-0.20000002f) : 0.3;
        const double fat = T + k * (T * T - 1.0);
        const double R = 2.0 * p - 1.0 - B(p, t);
        // Adding 1 before frac keeps the argument positive when p is below w. This second residual
        // smooths the falling edge at w, the first one the rising edge at 0.
        const double pulse = (p < w ? 1.0 : -1.0) + B(p, t) - B(frac(p - w + 1.0), t);
        return { T, fat, R + (fat - R) * w, R, -R, pulse };
    }
};

struct Case {
    float p;
    float t;
    float w;
};

// Mid-period, both edges of the step residual, both halves of the fat triangle, the
// pulse's falling edge and the largest step.
const Case kCases[] = {
    { 0.3f, 0.01f, 0.5f },     { 0.004f, 0.01f, 0.5f },  { 0.997f, 0.01f, 0.5f },  { 0.4999f, 0.01f, 0.5f },
    { 0.5f, 0.01f, 0.5f },     { 0.52f, 0.01f, 0.515f }, { 0.51f, 0.02f, 0.515f }, { 0.2f, 0.5f, 0.05f },
    { 0.7f, 0.3f, 0.95f },     { 0.0f, 0.05f, 0.3f },    { 0.49f, 0.02f, 0.2f },   { 0.985f, 0.02f, 0.99f },
};

} // namespace

TEST(MiniCloneOscillatorBank, EverySixShapesMatchTheirDefinitionsInEveryLane)
{
    const std::size_t count = sizeof(kCases) / sizeof(kCases[0]);
    for (std::size_t first = 0; first < count; first += 4) {
        // Lanes that get no case keep these valid values, so the table need not stay a multiple of
        // four long.
        Float4 p = splat(0.25f), t = splat(0.01f), w = splat(0.5f);
        for (int lane = 0; lane < 4 && first + lane < count; ++lane) {
            p[lane] = kCases[first + lane].p;
            t[lane] = kCases[first + lane].t;
            w[lane] = kCases[first + lane].w;
        }
        Float4 out[MiniCloneBank::kNumWaveforms];
        Bank::computeOutputs(p, w, Bank::makeStep(t), out);
        for (int lane = 0; lane < 4 && first + lane < count; ++lane) {
            const Case& c = kCases[first + lane];
            const std::vector<double> expected = Reference::outputs(c.p, c.t, c.w);
            // The tolerance leaves room for float phases: dividing by a step of 0.01 enlarges a
            // phase error of 6e-8 to 6e-6.
            for (int k = 0; k < MiniCloneBank::kNumWaveforms; ++k)
                EXPECT_NEAR(out[k][lane], expected[static_cast<std::size_t>(k)], 2e-5)
                    << "shape " << k << " at p " << c.p << " t " << c.t << " w " << c.w;
        }
    }
}

// Recovers the bend factor from the two triangle outputs by solving fat = T + k (T² - 1) for k.
// Phases on both sides of 0.5 show that the factor changes at exactly 0.5.
TEST(MiniCloneOscillatorBank, FatTriangleBendsByThreeTenthsRisingAndByTheNeighbourOfMinusOneFifthFalling)
{
    // The constant has to be the float one place further from zero than -0.2f, so rounding it to
    // -0.2f fails here.
    EXPECT_NE(Bank::kFatFall, -0.2f);
    EXPECT_EQ(Bank::kFatFall, std::nextafter(-0.2f, -1.0f));
    Float4 out[MiniCloneBank::kNumWaveforms];
    const Float4 p { 0.4999f, 0.5f, 0.2f, 0.8f };
    Bank::computeOutputs(p, splat(0.5f), Bank::makeStep(splat(0.001f)), out);
    for (int lane = 0; lane < 4; ++lane) {
        const float T = out[Bank::kTriangle][lane];
        // The divisor would be zero at T = -1. The rounded corner prevents that: at phase 0.5 with
        // a step of 0.001, T is about -0.99867 and the divisor about -0.00267.
        const float k = (out[Bank::kFatTriangle][lane] - T) / (T * T - 1.0f);
        EXPECT_NEAR(k, p[lane] >= 0.5f ? Bank::kFatFall : Bank::kFatRise, 1e-4) << p[lane];
    }
}

// Requests 0 to 5 are stored as they are, 6 and 7 become waveform 5 with narrower widths, and 8
// and -1 change nothing. Entering waveform 4 adds a quarter period and leaving it takes one off,
// both wrapped: 0.9 becomes 0.15 and 0.1 becomes 0.85. Asking for 4 while on 4 must not shift
// again.
TEST(MiniCloneOscillatorBank, SetWaveformStoresWidensRefusesAndShiftsTheSawByAQuarter)
{
    struct SwitchCase {
        int oldWaveform;
        float oldPhase;
        int request;
        int waveform;
        float width; // negative: unchanged
        float phase;
    };
    constexpr float kBase = 0.01f;
    // Differs from every width a request can set here, so an unwanted write cannot pass as
    // unchanged.
    constexpr float kOldWidth = 0.4f;
    const SwitchCase cases[] = {
        { 3, 0.3f, 0, 0, -1.0f, 0.3f },           { 0, 0.3f, 1, 1, -1.0f, 0.3f },
        { 0, 0.3f, 3, 3, -1.0f, 0.3f },           { 0, 0.1f, 4, 4, -1.0f, 0.35f },
        { 0, 0.9f, 4, 4, -1.0f, 0.15f },          { 0, 0.3f, 2, 2, kBase + 0.75f, 0.3f },
        { 0, 0.3f, 5, 5, kBase + 0.485f, 0.3f },  { 0, 0.3f, 6, 5, kBase + 0.285f, 0.3f },
        { 0, 0.3f, 7, 5, kBase + 0.165f, 0.3f },  { 4, 0.3f, 8, 4, -1.0f, 0.3f },
        { 4, 0.3f, -1, 4, -1.0f, 0.3f },          { 4, 0.1f, 3, 3, -1.0f, 0.85f },
        { 4, 0.3f, 5, 5, kBase + 0.485f, 0.05f }, { 3, 0.6f, 5, 5, kBase + 0.485f, 0.6f },
        { 4, 0.6f, 4, 4, -1.0f, 0.6f },
    };
    for (const auto& c : cases) {
        for (int lane = 0; lane < 4; ++lane) {
            MiniCloneBank bank;
            Bank::resetBank(bank);
            bank.basePulseWidth = splat(kBase);
            bank.pulseWidth = splat(kOldWidth);
            // The other lanes hold a phase of 0.7 that no case expects, so a write that spills out
            // of the addressed lane shows up below.
            bank.phase = splat(0.7f);
            bank.waveform[lane] = c.oldWaveform;
            bank.phase[lane] = c.oldPhase;
            Bank::setWaveform(bank, lane, c.request);
            const std::string label = "from " + std::to_string(c.oldWaveform) + " by " + std::to_string(c.request);
            EXPECT_EQ(bank.waveform[lane], c.waveform) << label;
            EXPECT_NEAR(bank.pulseWidth[lane], c.width < 0.0f ? kOldWidth : c.width, 1e-6) << label;
            EXPECT_NEAR(bank.phase[lane], c.phase, 1e-6) << label;
            for (int other = 0; other < 4; ++other) {
                if (other == lane)
                    continue;
                EXPECT_EQ(bank.phase[other], 0.7f) << label;
                EXPECT_EQ(bank.pulseWidth[other], kOldWidth) << label;
            }
        }
    }
}

// Steps a scalar copy of the bank beside one block of 300 samples and compares each sample. The
// buffers start at 1 and -1 and the gains differ, so overwriting instead of adding, or swapping
// the sides, fails.
TEST(MiniCloneOscillatorBank, ABlockSumsEachLanesSelectedShapeTimesItsLevelIntoBothBuffers)
{
    MiniCloneBank bank;
    Bank::resetBank(bank);
    bank.waveform = Vudarar::Dsp::Int4 { 0, 3, 5, 1 };
    bank.phase = Float4 { 0.0f, 0.25f, 0.5f, 0.9f };
    bank.pulseWidth = Float4 { 0.5f, 0.5f, 0.3f, 0.5f };
    const Float4 steps { 0.01f, 0.013f, 0.021f, 0.7f };
    const Float4 levels { 1.0f, 0.5f, 0.25f, 0.75f };
    constexpr std::size_t kCount = 300;
    std::vector<float> left(kCount, 1.0f), right(kCount, -1.0f);
    // Copied before the call because addBlock advances the phases in the bank.
    MiniCloneBank reference = bank;
    Bank::addBlock(bank, steps, levels, 0.5f, 2.0f, left.data(), right.data(), kCount);

    const Bank::Step s = Bank::makeStep(steps);
    EXPECT_EQ(s.step[3], 0.5f) << "a step above half a period is held at half";
    Float4 phase = reference.phase;
    for (std::size_t j = 0; j < kCount; ++j) {
        double expected = 0.0;
        for (int lane = 0; lane < 4; ++lane) {
            // Uses the held step, not the requested 0.7, because the residuals are as wide as the
            // step that is really taken.
            const std::vector<double> outs = Reference::outputs(phase[lane], s.step[lane], reference.pulseWidth[lane]);
            expected += levels[lane] * outs[static_cast<std::size_t>(reference.waveform[lane])];
        }
        ASSERT_NEAR(left[j], 1.0 + 0.5 * expected, 1e-4) << j;
        ASSERT_NEAR(right[j], -1.0 + 2.0 * expected, 4e-4) << j;
        // The phase moves on after the sample is taken. One subtraction is enough, since a phase
        // below 1 plus a step of at most 0.5 stays below 1.5.
        phase += s.step;
        for (int lane = 0; lane < 4; ++lane)
            if (phase[lane] >= 1.0f)
                phase[lane] -= 1.0f;
    }
    // The bank must keep the advanced phase so that the next block continues without a jump.
    for (int lane = 0; lane < 4; ++lane)
        EXPECT_NEAR(bank.phase[lane], phase[lane], 1e-5);
}

// Asks only for finite output, since the reference divides by the step and itself gives NaN for a
// step of 0 at phase 0.
TEST(MiniCloneOscillatorBank, ZeroStepsAndHalfPeriodStepsStayFinite)
{
    for (float step : { 0.0f, 0.5f, 3.0f }) {
        MiniCloneBank bank;
        Bank::resetBank(bank);
        bank.waveform = Vudarar::Dsp::Int4 { 0, 2, 4, 5 };
        bank.phase = Float4 { 0.0f, 0.5f, 0.999f, 0.3f };
        std::vector<float> left(64, 0.0f), right(64, 0.0f);
        Bank::addBlock(bank, splat(step), splat(1.0f), 1.0f, 1.0f, left.data(), right.data(), left.size());
        for (float v : left)
            ASSERT_TRUE(std::isfinite(v)) << step;
    }
}

TEST(MiniCloneOscillatorBank, DrawingALaneWritesItsSelectedShapeOnly)
{
    MiniCloneBank bank;
    Bank::resetBank(bank);
    bank.waveform = Vudarar::Dsp::Int4 { 0, 3, 5, 4 };
    // No shape comes near 9, so a sample left unwritten is noticed.
    std::vector<float> drawn(100, 9.0f);
    Bank::drawLane(bank, 1, 0.02f, drawn.data(), drawn.size());
    for (std::size_t n = 0; n < drawn.size(); ++n) {
        // The drawing starts at phase 0 and covers two periods of 50 samples. The smoothed saw
        // passes through 0 from both sides of the wrap, so rounding to either side of it does no
        // harm.
        const double p = std::fmod(0.02 * static_cast<double>(n), 1.0);
        EXPECT_NEAR(drawn[n], Reference::outputs(p, 0.02, 0.5)[3], 1e-3) << n;
    }
    std::vector<float> untouched(4, 9.0f);
    // Lane 4 is one past the last lane and must leave the buffer alone.
    Bank::drawLane(bank, 4, 0.02f, untouched.data(), untouched.size());
    EXPECT_EQ(untouched, std::vector<float>(4, 9.0f));
}
