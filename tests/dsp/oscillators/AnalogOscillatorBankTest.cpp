/*
 * Checks the bank's four-lane float arithmetic against shape formulas written out in double
 * precision. Reference::outputs returns the six shapes in the order of the bank's waveform
 * indices, so one index reads both sides. The tests reach the shapes through computeOutputs,
 * addBlock, tick and drawLane, and also cover shape switching, phase wrap, idle lanes, aliasing
 * and allocation. Block loops bend the falling half of the fat triangle by kBlockFatFall and tick
 * by kFatFall, two neighbouring floats, so the expected bend has to suit the route under test.
 */
#include "dsp/oscillators/AnalogOscillatorBank.h"

#include "tests/support/CountingAllocator.h"
#include "tests/support/SpectrumAnalysis.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <set>
#include <vector>

using Vudarar::Dsp::Float4;
using Vudarar::Dsp::splat;
using Bank = Ysk::Z5M::AnalogOscillatorBank;

namespace {

// The shapes written out from their definitions, one phase at a time, in double precision.
struct Reference {
    // Gives -1 within t after the wrap, 1 within t before it and 0 elsewhere, which switches the
    // residuals off away from an edge. At t = 0.5 the whole period counts as edge except q = 0.5
    // itself.
    static int edge(double q, double t) { return q < t ? -1 : (q > 1.0 - t ? 1 : 0); }
    // Runs from -1 at the wrap to 0 at distance t after it, and from 0 to 1 over the stretch t
    // before it. For q = 0.004 and t = 0.01 it is 0.4 - 1 = -0.6, so B is -0.36 and C is 0.216. t
    // must be above zero because it is the divisor.
    static double u(double q, double t) { return (q - (1.0 + edge(q, t)) / 2.0) / t + edge(q, t); }
    static double B(double q, double t) { return edge(q, t) * std::pow(u(q, t), 2); }
    static double C(double q, double t) { return edge(q, t) * std::pow(u(q, t), 3); }
    // Takes off one period at most, so q must lie below 2; callers add one first where a
    // difference could go negative.
    static double frac(double q) { return q >= 1.0 ? q - 1.0 : q; }

    // `fall` bends the falling half of the fat triangle: the block loops' constant unless given.
    static std::vector<double> outputs(double p, double t, double w, double fall = Bank::kBlockFatFall)
    {
        // The cubic residual rounds the triangle's corners: at p = 0.5 and t = 0.001 the first C
        // is 1 and the second 0, so T is -1 + 0.001333 instead of -1.
        const double T = 4.0 * std::fabs(p - 0.5) - 1.0 + (4.0 * t / 3.0) * (C(frac(p + 0.5), t) - C(p, t));
        const double k = p >= 0.5 ? fall : 0.3;
        const double fat = T + k * (T * T - 1.0);
        // The residual makes the ramp continuous over the wrap: at p = 0 B is -1 and R is 0, and
        // as p nears 1 B nears 1 and R nears 0 again.
        const double R = 2.0 * p - 1.0 - B(p, t);
        // The pulse rises at p = 0 and falls at p = w, so the second residual is taken relative to
        // w and has the opposite sign.
        const double pulse = (p < w ? 1.0 : -1.0) + B(p, t) - B(frac(p - w + 1.0), t);
        return { T, fat, R + (fat - R) * w, R, -R, pulse };
    }
};

// p is the phase and t the step, both in periods; w is the pulse width and also the share of fat
// triangle in the half saw.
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

TEST(AnalogOscillatorBank, EverySixShapesMatchTheirDefinitionsInEveryLane)
{
    const std::size_t count = sizeof(kCases) / sizeof(kCases[0]);
    for (std::size_t first = 0; first < count; first += 4) {
        // These values fill lanes left over when the number of cases is not a multiple of four;
        // the bound in the comparison loop keeps such lanes out of the check.
        Float4 p = splat(0.25f), t = splat(0.01f), w = splat(0.5f);
        for (int lane = 0; lane < 4 && first + lane < count; ++lane) {
            p[lane] = kCases[first + lane].p;
            t[lane] = kCases[first + lane].t;
            w[lane] = kCases[first + lane].w;
        }
        Float4 out[Bank::kNumWaveforms];
        Bank::computeOutputs<Bank::kBlockFatFall>(p, w, Bank::makeStep(t), out);
        for (int lane = 0; lane < 4 && first + lane < count; ++lane) {
            const Case& c = kCases[first + lane];
            const std::vector<double> expected = Reference::outputs(c.p, c.t, c.w);
            for (int k = 0; k < Bank::kNumWaveforms; ++k)
                EXPECT_NEAR(out[k][lane], expected[static_cast<std::size_t>(k)], 2e-5)
                    << "shape " << k << " at p " << c.p << " t " << c.t << " w " << c.w;
        }
    }
}

TEST(AnalogOscillatorBank, BlockLoopsBendTheFatTriangleByThreeTenthsRisingAndByTheNeighbourOfMinusOneFifthFalling)
{
    // The bend recovered below is compared only to within 1e-4, which cannot tell -0.2 from the
    // next float, so the constant itself is pinned exactly here.
    EXPECT_NE(Bank::kBlockFatFall, -0.2f);
    EXPECT_EQ(Bank::kBlockFatFall, std::nextafter(-0.2f, -1.0f));
    Float4 out[Bank::kNumWaveforms];
    const Float4 p { 0.4999f, 0.5f, 0.2f, 0.8f };
    Bank::computeOutputs<Bank::kBlockFatFall>(p, splat(0.5f), Bank::makeStep(splat(0.001f)), out);
    for (int lane = 0; lane < 4; ++lane) {
        const float T = out[Bank::kTriangle][lane];
        // Solves fat = T + k (T² - 1) for k, which needs T away from -1 and 1. At p = 0.5 the
        // rounded corner makes T about -0.99867, so the divisor is about -0.00267 and not zero.
        const float k = (out[Bank::kFatTriangle][lane] - T) / (T * T - 1.0f);
        EXPECT_NEAR(k, p[lane] >= 0.5f ? Bank::kBlockFatFall : Bank::kFatRise, 1e-4) << p[lane];
    }
}

TEST(AnalogOscillatorBank, SetShapeStoresWidensRefusesAndShiftsTheSawByAQuarter)
{
    struct SwitchCase {
        int oldWaveform;
        float oldPhase;
        int shape;
        int waveform;
        float width; // negative: unchanged
        float phase;
    };
    constexpr float kBase = 0.01f;
    constexpr float kOldWidth = 0.4f;
    // Entering waveform 4 adds a quarter period and leaving it takes one off, wrapped into [0, 1):
    // 0.9 becomes 0.15 on entry and 0.1 becomes 0.85 on leaving, while going from 4 to 4 moves
    // nothing. Shapes 5, 6 and 7 share waveform 5 and differ in the width added to the offset.
    // Shapes 8 and -1 are refused and must leave waveform, width and phase as they were.
    const SwitchCase cases[] = {
        { 3, 0.3f, 0, 0, -1.0f, 0.3f },           { 0, 0.3f, 1, 1, -1.0f, 0.3f },
        { 0, 0.3f, 3, 3, -1.0f, 0.3f },           { 0, 0.1f, 4, 4, -1.0f, 0.35f },
        { 0, 0.9f, 4, 4, -1.0f, 0.15f },          { 0, 0.3f, 2, 2, kBase + 0.75f, 0.3f },
        { 0, 0.3f, 5, 5, kBase + 0.485f, 0.3f },  { 0, 0.3f, 6, 5, kBase + 0.285f, 0.3f },
        { 0, 0.3f, 7, 5, kBase + 0.165f, 0.3f },  { 4, 0.3f, 8, 4, -1.0f, 0.3f },
        { 4, 0.3f, -1, 4, -1.0f, 0.3f },          { 4, 0.1f, 3, 3, -1.0f, 0.85f },
        { 4, 0.3f, 5, 5, kBase + 0.485f, 0.05f }, { 3, 0.6f, 5, 5, kBase + 0.485f, 0.6f },
        { 4, 0.6f, 4, 4, -1.0f, 0.6f },          { 3, 0.9f, 4, 4, -1.0f, 0.15f },
        { 4, 0.15f, 3, 3, -1.0f, 0.9f },
    };
    for (const auto& c : cases) {
        for (int lane = 0; lane < 4; ++lane) {
            Bank bank;
            bank.reset();
            bank.pulseWidthOffset = splat(kBase);
            bank.pulseWidth = splat(kOldWidth);
            // All lanes get the same phase and width before the tested lane gets its own phase, so
            // a write that spills into another lane fails the exact comparisons at the end.
            bank.phase = splat(0.7f);
            bank.waveform[lane] = c.oldWaveform;
            bank.phase[lane] = c.oldPhase;
            bank.setShape(lane, c.shape);
            const std::string label = "from " + std::to_string(c.oldWaveform) + " by " + std::to_string(c.shape);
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

TEST(AnalogOscillatorBank, ABlockSumsEachLanesSelectedShapeTimesItsLevelIntoBothBuffers)
{
    Bank bank;
    bank.reset();
    bank.waveform = Vudarar::Dsp::Int4 { 0, 3, 5, 1 };
    bank.phase = Float4 { 0.0f, 0.25f, 0.5f, 0.9f };
    bank.pulseWidth = Float4 { 0.5f, 0.5f, 0.3f, 0.5f };
    const Float4 steps { 0.01f, 0.013f, 0.021f, 0.7f };
    const Float4 levels { 1.0f, 0.5f, 0.25f, 0.75f };
    constexpr std::size_t kCount = 300;
    // The buffers start at 1 and -1 and not at zero, so a block that overwrote them instead of
    // adding would fail.
    std::vector<float> left(kCount, 1.0f), right(kCount, -1.0f);
    // The copy has to be taken before the call, because addBlock moves the bank's phase on.
    Bank reference = bank;
    bank.addBlock(steps, levels, 0.5f, 2.0f, left.data(), right.data(), kCount);

    const Bank::Step s = Bank::makeStep(steps);
    EXPECT_EQ(s.step[3], 0.5f) << "a step above half a period is held at half";
    Float4 phase = reference.phase;
    for (std::size_t j = 0; j < kCount; ++j) {
        double expected = 0.0;
        for (int lane = 0; lane < 4; ++lane) {
            const std::vector<double> outs = Reference::outputs(phase[lane], s.step[lane], reference.pulseWidth[lane]);
            expected += levels[lane] * outs[static_cast<std::size_t>(reference.waveform[lane])];
        }
        ASSERT_NEAR(left[j], 1.0 + 0.5 * expected, 1e-4) << j;
        // The right gain is four times the left one, so the same error in the mix may show up four
        // times as large.
        ASSERT_NEAR(right[j], -1.0 + 2.0 * expected, 4e-4) << j;
        // The phase moves on only after the sample is compared, and by the limited step: lane 3
        // asked for 0.7 and moves by 0.5.
        phase += s.step;
        for (int lane = 0; lane < 4; ++lane)
            if (phase[lane] >= 1.0f)
                phase[lane] -= 1.0f;
    }
    for (int lane = 0; lane < 4; ++lane)
        EXPECT_NEAR(bank.phase[lane], phase[lane], 1e-5);
}

TEST(AnalogOscillatorBank, ZeroStepsAndHalfPeriodStepsStayFinite)
{
    // At step 0 the written-out residual would divide by zero, yet the bank has to give finite
    // values. 0.5 is the largest step in use, and 3 lies above it and must be held there.
    for (float step : { 0.0f, 0.5f, 3.0f }) {
        Bank bank;
        bank.reset();
        bank.waveform = Vudarar::Dsp::Int4 { 0, 2, 4, 5 };
        bank.phase = Float4 { 0.0f, 0.5f, 0.999f, 0.3f };
        std::vector<float> left(64, 0.0f), right(64, 0.0f);
        bank.addBlock(splat(step), splat(1.0f), 1.0f, 1.0f, left.data(), right.data(), left.size());
        for (float v : left)
            ASSERT_TRUE(std::isfinite(v)) << step;
    }
}

TEST(AnalogOscillatorBank, DrawingALaneWritesItsSelectedShapeOnly)
{
    Bank bank;
    bank.reset();
    bank.waveform = Vudarar::Dsp::Int4 { 0, 3, 5, 4 };
    std::vector<float> drawn(100, 9.0f);
    // Lane 1 holds waveform 3, the ramp; 100 points at a step of 0.02 cover two periods from phase
    // 0.
    bank.drawLane(1, 0.02f, drawn.data(), drawn.size());
    for (std::size_t n = 0; n < drawn.size(); ++n) {
        // A drawn phase that rounds to just under 1 where fmod gives 0 does not break the
        // comparison, because the ramp is near 0 on both sides of the wrap.
        const double p = std::fmod(0.02 * static_cast<double>(n), 1.0);
        EXPECT_NEAR(drawn[n], Reference::outputs(p, 0.02, 0.5)[3], 1e-3) << n;
    }
    std::vector<float> untouched(4, 9.0f);
    // Lane 4 is one past the last lane, so the call must leave the whole buffer alone.
    bank.drawLane(4, 0.02f, untouched.data(), untouched.size());
    EXPECT_EQ(untouched, std::vector<float>(4, 9.0f));
}

TEST(AnalogOscillatorBank, TickAtAQuarterPeriodGivesTheNamedValues)
{
    Bank bank;
    bank.reset();
    bank.phase = splat(0.25f);
    // Outputs belong to the phase before the advance. At 0.25 the ramp is 2 × 0.25 - 1 = -0.5, the
    // triangle 4 × 0.25 - 1 = 0 and the fat triangle 0 + 0.3 × (0 - 1) = -0.3.
    bank.tick(splat(0.001f));
    for (int lane = 0; lane < Bank::kNumLanes; ++lane) {
        EXPECT_FLOAT_EQ(bank.ramp()[lane], -0.5f) << lane;
        EXPECT_FLOAT_EQ(bank.saw()[lane], 0.5f) << lane;
        EXPECT_NEAR(bank.triangle()[lane], 0.0f, 1e-7) << lane;
        EXPECT_FLOAT_EQ(bank.fatTriangle()[lane], -0.3f) << lane;
    }
}

TEST(AnalogOscillatorBank, TickMatchesTheDefinitionsNearEdgesOnTheFallingHalfAndForTheHalfSaw)
{
    // Lanes are filled four cases at a time: each case's phase, step and width.
    const Case cases[] = {
        { 0.003f, 0.01f, 0.5f },  // p < d: just after the wrap
        { 0.996f, 0.01f, 0.5f },  // p > 1 - d: just before it
        { 0.7f, 0.002f, 0.5f },   // falling half, away from every edge
        { 0.62f, 0.01f, 0.75f },  // half saw, width as the shape switch sets it
        { 0.2f, 0.01f, 0.75f },   // half saw, rising half
        { 0.505f, 0.02f, 0.75f }, // falling half, just past the triangle's corner
        { 0.74f, 0.02f, 0.75f },  // pulse edge of width 0.75
        { 0.1f, 0.9f, 0.3f },     // a step above half a period acts as half
    };
    const std::size_t count = sizeof(cases) / sizeof(cases[0]);
    const Bank::Waveform shapes[] = { Bank::kTriangle, Bank::kFatTriangle, Bank::kHalfSaw,
                                      Bank::kRamp,     Bank::kSaw,         Bank::kPulse };
    // The lane loops do not check first + lane against count, so the number of cases must stay a
    // multiple of kNumLanes.
    for (std::size_t first = 0; first < count; first += Bank::kNumLanes) {
        Bank bank;
        bank.reset();
        Float4 steps = splat(0.01f);
        for (int lane = 0; lane < Bank::kNumLanes; ++lane) {
            bank.phase[lane] = cases[first + lane].p;
            bank.pulseWidth[lane] = cases[first + lane].w;
            steps[lane] = cases[first + lane].t;
        }
        bank.tick(steps);
        // The order must follow the Waveform values, since the enum indexes both this table and
        // the expected vector.
        const Float4* read[] = { &bank.triangle(), &bank.fatTriangle(), &bank.halfSaw(),
                                 &bank.ramp(),     &bank.saw(),         &bank.pulse() };
        for (int lane = 0; lane < Bank::kNumLanes; ++lane) {
            const Case& c = cases[first + lane];
            // The definitions have no limit on the step, so it is applied here: 0.9 becomes 0.5.
            const double step = std::min(c.t, Bank::kMaxStep);
            const std::vector<double> expected = Reference::outputs(c.p, step, c.w, -0.2);
            for (Bank::Waveform shape : shapes)
                EXPECT_NEAR((*read[shape])[lane], expected[static_cast<std::size_t>(shape)], 2e-5)
                    << "shape " << shape << " at p " << c.p << " d " << c.t << " w " << c.w;
            // The falling bend is -0.2 itself, to the last bit.
            const float T = bank.triangle()[lane];
            const float a = c.p >= 0.5f ? -0.2f : Bank::kFatRise;
            // Equality to the last bit depends on the order of operations; regrouping the terms
            // could round differently.
            EXPECT_EQ(bank.fatTriangle()[lane], T + a * (T * T - 1.0f)) << "at p " << c.p;
        }
    }
    EXPECT_EQ(Bank::kFatFall, -0.2f);
}

TEST(AnalogOscillatorBank, TickAdvancesByTheStepWrapsAtOneAndHoldsStepsAtHalfAPeriod)
{
    Bank bank;
    bank.reset();
    bank.phase = Float4 { 0.1f, 0.95f, 0.6f, 0.3f };
    // Lane 1 lands on 1 and has to come out as 0. Lane 2 is held at a step of 0.5, so 0.6 goes to
    // 1.1 and wraps to 0.1.
    const Float4 steps { 0.2f, 0.05f, 0.9f, 0.5f };
    const Float4 expected { 0.3f, 0.0f, 0.1f, 0.8f };
    bank.tick(steps);
    for (int lane = 0; lane < Bank::kNumLanes; ++lane) {
        EXPECT_NEAR(bank.phase[lane], expected[lane], 1e-6) << lane;
        EXPECT_GE(bank.phase[lane], 0.0f) << lane;
        EXPECT_LT(bank.phase[lane], 1.0f) << lane;
    }
}

TEST(AnalogOscillatorBank, ALaneWithoutAStepKeepsItsPhaseStaysFiniteAndLeavesTheOtherLanesAlone)
{
    const Float4 moving { 0.013f, 0.021f, 0.007f, 0.03f };
    for (int idle = 0; idle < Bank::kNumLanes; ++idle) {
        Bank bank;
        bank.reset();
        bank.phase = Float4 { 0.0f, 0.5f, 0.999f, 0.25f };
        bank.pulseWidth = Float4 { 0.5f, 0.75f, 0.3f, 0.485f };
        // This bank runs with all four lanes moving and differs from the tested one only in the
        // idle lane's step, so exact equality in the other lanes shows that a zero step does not
        // leak across.
        Bank reference = bank;
        Float4 steps = moving;
        steps[idle] = 0.0f;
        const float idlePhase = bank.phase[idle];
        for (int n = 0; n < 200; ++n) {
            bank.tick(steps);
            reference.tick(moving);
            for (int k = 0; k < Bank::kNumWaveforms; ++k) {
                for (int lane = 0; lane < Bank::kNumLanes; ++lane) {
                    ASSERT_TRUE(std::isfinite(bank.output[k][lane])) << "lane " << lane << " shape " << k;
                    if (lane != idle) {
                        ASSERT_EQ(bank.output[k][lane], reference.output[k][lane])
                            << "lane " << lane << " shape " << k;
                    }
                }
            }
        }
        EXPECT_EQ(bank.phase[idle], idlePhase);
    }
}

TEST(AnalogOscillatorBank, ASawFromTickKeepsItsAliasesBelowTenKilohertzUnderMinus45Decibels)
{
    constexpr double kRate = 44100.0;
    constexpr double kFrequency = 1000.0;
    constexpr std::size_t kLength = 8820; // 200 whole periods
    constexpr double kAliasLimit = 10000.0;
    constexpr double kWorstAllowedDb = -45.0;
    // Harmonics from the first above half the rate, over one whole repeat of the fold pattern.
    constexpr int kFirstFoldedHarmonic = 23;
    // 441 harmonics span 441 kHz, exactly ten times the rate, so the folded frequencies repeat
    // from there on. The start is 23 because 23 kHz is the first multiple of 1 kHz above 22.05
    // kHz.
    constexpr int kLastFoldedHarmonic = kFirstFoldedHarmonic + 441;

    Bank bank;
    bank.reset();
    bank.setShape(0, Bank::kSaw);
    std::vector<float> saw(kLength);
    for (float& sample : saw) {
        bank.tick(splat(static_cast<float>(kFrequency / kRate)));
        sample = bank.saw()[0];
    }
    std::set<double> aliases;
    for (int k = kFirstFoldedHarmonic; k <= kLastFoldedHarmonic; ++k) {
        const double harmonic = k * kFrequency;
        // A harmonic folds to its distance from the nearest multiple of the rate: 35 kHz lies 9.1
        // kHz below 44.1 kHz and so appears at 9.1 kHz.
        const double folded = std::fabs(harmonic - std::round(harmonic / kRate) * kRate);
        // An alias that lands on a multiple of the fundamental cannot be told from a true harmonic
        // and is left out. These are whole numbers of hertz, which doubles hold exactly, so the
        // comparison with zero and the merging of duplicates in the set are reliable.
        if (folded < kAliasLimit && std::fmod(folded, kFrequency) != 0.0)
            aliases.insert(folded);
    }
    // Without this check an empty set would leave worst at -400 and the test would pass with
    // nothing measured.
    ASSERT_FALSE(aliases.empty());
    const double fundamental = Felu::Test::windowedMagnitudeAt(saw, kRate, kFrequency);
    double worst = -400.0;
    for (double alias : aliases)
        worst = std::max(worst, 20.0 * std::log10(Felu::Test::windowedMagnitudeAt(saw, kRate, alias) / fundamental));
    std::printf("worst alias below 10 kHz: %.1f dB\n", worst);
    EXPECT_LT(worst, kWorstAllowedDb);
}

TEST(AnalogOscillatorBank, ShapeChangesAndTicksAllocateNothing)
{
    Bank bank;
    bank.reset();
    // The scope opens after the bank is built and reset, so it counts allocations from setShape
    // and tick only.
    Felu::Test::CountingAllocator::Scope scope;
    for (int n = 0; n < 1000; ++n) {
        bank.setShape(n % Bank::kNumLanes, n % Bank::kNumShapes);
        bank.tick(splat(0.01f));
    }
    EXPECT_EQ(scope.allocations(), 0u);
}
