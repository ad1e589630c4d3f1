/*
 * Checks an oscillator whose phase runs from -1 to 1, both by calling its value, warp and rate
 * functions directly and by running tick. A tick returns the value at the current phase and then
 * advances; a wrap moves randomCurrent into randomPrevious and draws a new value, from the shared
 * generator unless a draw function is passed. That generator is global state, so the fixture seeds
 * it before each test and restores it afterwards. Expected draws come from a separate copy of the
 * recurrence started at the same seed.
 */
#include "dsp/oscillators/ExtendedLfo.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstdint>
#include <vector>

using Vudarar::sharedRandomState;
using Lfo = Vudarar::Dsp::ExtendedLfo<float>;

namespace {

constexpr std::uint64_t kSeed = 568731;

// The generator written out: state × 1664525 + 1013904223 (mod 2^64), unipolar draw from bits 16 … 31.
struct ReferenceGenerator {
    std::uint64_t state;
    double next()
    {
        // From the seed the first state is 947680871998; its bits 16 to 31 hold 42542, and 42542 /
        // 65536 = 0.649139404296875. Sixteen bits over 65536 can reach 0 but not 1.
        state = state * 1664525ull + 1013904223ull;
        return static_cast<double>((state >> 16) & 0xffffull) / 65536.0;
    }
};

// Puts the shared generator back where each test found it and starts it from the seed.
class ExtendedLfoTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        saved = sharedRandomState.getState();
        sharedRandomState.setState(kSeed);
        std::printf("random seed %llu\n", static_cast<unsigned long long>(kSeed));
    }
    void TearDown() override { sharedRandomState.setState(saved); }
    std::uint64_t saved = 0;
};

// The warp is set to its neutral middle, so phases pass through unchanged. The phase is left for
// the caller to set.
Lfo lfoWithShape(std::uint32_t shape)
{
    Lfo lfo;
    lfo.setShape(shape);
    lfo.setWarp(0.5f);
    return lfo;
}

} // namespace

TEST_F(ExtendedLfoTest, ShapeValuesFollowTheirTables)
{
    struct Case {
        std::uint32_t shape;
        float values[4]; // at p = -1, -0.5, 0, 0.5
    };
    // The ramps are (1 - p) / 2 and (1 + p) / 2, the triangle is |p| and the sine is 0.5 + 0.5
    // sin(pi p). The square is already high at p = 0 itself, and ids without a shape give 0.
    const Case cases[] = {
        { Lfo::kRampDown, { 1.0f, 0.75f, 0.5f, 0.25f } },
        { Lfo::kRampUp, { 0.0f, 0.25f, 0.5f, 0.75f } },
        { Lfo::kTriangle, { 1.0f, 0.5f, 0.0f, 0.5f } },
        { Lfo::kSine, { 0.5f, 0.0f, 0.5f, 1.0f } },
        { Lfo::kSquare, { 0.0f, 0.0f, 1.0f, 1.0f } },
        { 7, { 0.0f, 0.0f, 0.0f, 0.0f } },
        { 1000, { 0.0f, 0.0f, 0.0f, 0.0f } },
    };
    const float phases[4] = { -1.0f, -0.5f, 0.0f, 0.5f };
    for (const auto& c : cases) {
        const Lfo lfo = lfoWithShape(c.shape);
        for (int i = 0; i < 4; ++i)
            EXPECT_FLOAT_EQ(lfo.valueAt(phases[i]), c.values[i]) << "shape " << c.shape << " p " << phases[i];
    }

    Lfo random = lfoWithShape(Lfo::kRandomHold);
    EXPECT_FLOAT_EQ(random.valueAt(-0.5f), random.randomPrevious);
    EXPECT_FLOAT_EQ(random.valueAt(0.0f), random.randomCurrent);
    random.setShape(Lfo::kRandomGlide);
    EXPECT_FLOAT_EQ(random.valueAt(-1.0f), random.randomPrevious);
    EXPECT_FLOAT_EQ(random.valueAt(0.0f), 0.5f * (random.randomPrevious + random.randomCurrent));
}

TEST_F(ExtendedLfoTest, TheDefaultStartPhasesStartEachShapeAtItsEdge)
{
    // Start phase of shapes 0 … 4 by default, and the value each starts at.
    const float startPhases[] = { -1.0f, -1.0f, 0.0f, -0.5f, -1.0f };
    const float startValues[] = { 1.0f, 0.0f, 0.0f, 0.0f, 0.0f };
    for (std::uint32_t shape = 0; shape < 5; ++shape)
        EXPECT_FLOAT_EQ(lfoWithShape(shape).valueAt(startPhases[shape]), startValues[shape]) << Lfo::shapeName(shape);
}

TEST_F(ExtendedLfoTest, ShapesAreNamedByIdAndUnknownIdsHaveNoName)
{
    const char* names[] = { "Ramp Down", "Ramp Up", "Triangle", "Sine", "Square", "RND1", "RND2" };
    for (std::uint32_t id = 0; id < Lfo::kNumShapes; ++id)
        EXPECT_STREQ(Lfo::shapeName(id), names[id]);
    // Unknown ids must give an empty string and not a null pointer, which EXPECT_STREQ treats as
    // different.
    EXPECT_STREQ(Lfo::shapeName(7), "");
    EXPECT_STREQ(Lfo::shapeName(0xffffffffu), "");
}

TEST_F(ExtendedLfoTest, TheWarpIsOffNearTheCentreAndBendsThePhaseTowardsTheEnds)
{
    // At 0.535 the exponent would be 30 × 0.07³ = 0.0103 and 2^e - 1 = 0.0072, still under the
    // 0.01 limit, so the warp must be exactly neutral and return its input bit for bit. At 0.545,
    // used below, 2^e - 1 is 0.0153 and the warp is on.
    for (float control : { 0.5f, 0.51f, 0.49f, 0.535f, 0.465f }) {
        Lfo lfo = lfoWithShape(Lfo::kRampUp);
        lfo.setWarp(control);
        EXPECT_EQ(lfo.warpExponent, 0.0) << control;
        EXPECT_EQ(lfo.warpScale, 1.0) << control;
        EXPECT_EQ(lfo.warp(0.3f), 0.3f) << control;
    }
    // Past where |2^e − 1| reaches 0.01 (controls about 0.461 and 0.539) the warp is on, with
    // e = 30 (2 control − 1)³; the mid-cycle phase 2 / (2^(e/2) + 1) − 1 is −tanh(e ln 2 / 4).
    for (float control : { 0.545f, 0.455f }) {
        Lfo lfo = lfoWithShape(Lfo::kRampUp);
        lfo.setWarp(control);
        const double e = 30.0 * std::pow(2.0 * control - 1.0, 3.0);
        EXPECT_NEAR(lfo.warpExponent, e, 1e-6) << control;
        EXPECT_NEAR(lfo.warp(0.0f), -std::tanh(e * std::log(2.0) / 4.0), 1e-5) << control << " (2^e − 1 is single precision)";
    }

    Lfo full = lfoWithShape(Lfo::kRampUp);
    full.setWarp(1.0f);
    EXPECT_EQ(full.warpExponent, 30.0);
    // 2^30 - 1 is not a single-precision number: t rounds to 2^30.
    EXPECT_EQ(full.warpScale, 1.0 / 1073741824.0);
    // Halfway through the cycle the power is 2^15, so the warped position is (2^15 - 1) / 2^30 =
    // 32767 / 1073741824 of the cycle, then stretched from 0 … 1 to -1 … 1.
    EXPECT_NEAR(full.warp(0.0f), 2.0 * 32767.0 / 1073741824.0 - 1.0, 1e-7);
    EXPECT_NEAR(full.warp(0.0f), -0.99994, 1e-5);
    EXPECT_EQ(full.warp(-1.0f), -1.0f);

    Lfo low = lfoWithShape(Lfo::kRampUp);
    low.setWarp(0.0f);
    EXPECT_EQ(low.warpExponent, -30.0);
    EXPECT_EQ(low.warp(-1.0f), -1.0f);
    EXPECT_GT(low.warp(0.0f), 0.99f) << "towards 0 the cycle spends its time near the end";
}

TEST_F(ExtendedLfoTest, TheIncrementIsTwiceTheCyclesPerTickCappedAtHalfACycle)
{
    const float rate = Lfo::freeRate(0.1f, 20.0f, 0.25f);
    // The expected rate is 0.1 + 19.9 × 0.25^4 = 0.1 + 0.077734375, and a control of 1 reaches the
    // upper limit.
    EXPECT_NEAR(rate, 0.177734375, 1e-7);
    EXPECT_NEAR(Lfo::freeRate(0.1f, 20.0f, 1.0f), 20.0, 1e-6);

    Lfo lfo;
    lfo.setCyclesPerTick(rate * 128.0f / 44100.0f);
    // The factor of 2 is the length of a cycle in phase units, from -1 to 1.
    EXPECT_NEAR(lfo.increment, 2.0 * 0.177734375 * 128.0 / 44100.0, 1e-9);
    lfo.setCyclesPerTick(20.0f * 2.0f * 128.0f / 44100.0f);
    EXPECT_NEAR(lfo.increment, 2.0 * 40.0 * 128.0 / 44100.0, 1e-6);
    // 0.9 cycles would be an increment of 1.8, so the cap of 1 applies.
    lfo.setCyclesPerTick(0.9f);
    EXPECT_EQ(lfo.increment, 1.0f);
}

TEST_F(ExtendedLfoTest, ATickAnswersTheValueAtThePhaseBeforeItsAdvance)
{
    Lfo lfo = lfoWithShape(Lfo::kRampUp);
    lfo.phase = -1.0f;
    lfo.setCyclesPerTick(0.125f); // eight ticks per cycle
    const float expected[] = { 0.0f, 0.125f, 0.25f, 0.375f, 0.5f, 0.625f, 0.75f, 0.875f, 0.0f, 0.125f };
    // Ten ticks of 0.25 from -1 reach 1 once, after the eighth, so the ramp restarts at 0 on the
    // ninth. That wrap moves the shared generator even though a ramp does not use the draw.
    for (float value : expected)
        EXPECT_FLOAT_EQ(lfo.tick(), value);
    EXPECT_EQ(sharedRandomState.getState(), Vudarar::SharedRandom::advance(kSeed))
        << "the one wrap of a deterministic shape draws once";
}

TEST_F(ExtendedLfoTest, RandomHoldKeepsEachDrawForOneRatePeriod)
{
    constexpr int kTicksPerPeriod = 8;
    ReferenceGenerator reference { kSeed };
    Lfo lfo = lfoWithShape(Lfo::kRandomHold);
    lfo.phase = -1.0f;
    lfo.setCyclesPerTick(1.0f / kTicksPerPeriod);

    std::vector<double> held { 0.234, 0.123 }; // the values before the first wrap
    for (int i = 0; i < 20; ++i)
        held.push_back(reference.next());
    for (std::size_t period = 0; period < held.size(); ++period)
        for (int k = 0; k < kTicksPerPeriod; ++k)
            ASSERT_FLOAT_EQ(lfo.tick(), static_cast<float>(held[period])) << "period " << period << " tick " << k;
}

TEST_F(ExtendedLfoTest, RandomGlideRampsFromThePreviousToTheCurrentDrawOncePerPeriod)
{
    constexpr int kTicksPerPeriod = 8;
    ReferenceGenerator reference { kSeed };
    Lfo lfo = lfoWithShape(Lfo::kRandomGlide);
    lfo.phase = -1.0f;
    // An eighth is exact in binary, so the phase wraps after exactly eight ticks and does not
    // drift over the 20 periods.
    lfo.setCyclesPerTick(1.0f / kTicksPerPeriod);

    double previous = 0.234, current = 0.123;
    for (int period = 0; period < 20; ++period) {
        for (int k = 0; k < kTicksPerPeriod; ++k) {
            // In the first period tick 2 gives 0.123 + 0.111 × 0.75 = 0.20625. Tick 8 would reach
            // current, which is where the next period starts.
            const double expected = current + (previous - current) * (1.0 - double(k) / kTicksPerPeriod);
            ASSERT_NEAR(lfo.tick(), expected, 1e-6) << "period " << period << " tick " << k;
        }
        // The order matters: the old target must become the new start before it is replaced by a
        // draw, as at the oscillator's own wrap.
        previous = current;
        current = reference.next();
    }
}

TEST_F(ExtendedLfoTest, AnOwnGeneratorStateDrawsTheSharedSequence)
{
    std::uint64_t state = kSeed;
    EXPECT_EQ(Lfo::nextUnipolar(state), 0.649139404296875f);
    EXPECT_EQ(Lfo::nextSharedUnipolar(), 0.649139404296875f);
    EXPECT_EQ(state, sharedRandomState.getState());

    // A tick can draw from a private state and leave the shared generator alone.
    Lfo lfo = lfoWithShape(Lfo::kRandomGlide);
    // The increment is 1, so a single tick carries the phase from 0.9 past the end and forces one
    // draw.
    lfo.phase = 0.9f;
    lfo.setCyclesPerTick(0.5f);
    std::uint64_t own = kSeed;
    lfo.tick([&own] { return Lfo::nextUnipolar(own); });
    EXPECT_EQ(lfo.randomCurrent, 0.649139404296875f);
    EXPECT_EQ(lfo.randomPrevious, 0.123f);
    // The shared state is one step past the seed because of nextSharedUnipolar above; the tick
    // must not have added another.
    EXPECT_EQ(sharedRandomState.getState(), Vudarar::SharedRandom::advance(kSeed));
}

TEST_F(ExtendedLfoTest, AMillionTicksAtEveryShapeAndExtremeWarpStayInsideTheUnitRange)
{
    for (std::uint32_t shape = 0; shape < Lfo::kNumShapes; ++shape)
        for (float control : { 0.0f, 0.25f, 0.5f, 0.75f, 1.0f }) {
            Lfo lfo = lfoWithShape(shape);
            lfo.setWarp(control);
            lfo.setCyclesPerTick(0.0137f);
            // Seven shapes at five warps make 35 runs of 28571 ticks each, 999985 in all.
            for (int i = 0; i < 1000000 / 35; ++i) {
                const float value = lfo.tick();
                ASSERT_TRUE(std::isfinite(value) && value >= 0.0f && value <= 1.0f)
                    << Lfo::shapeName(shape) << " control " << control << " tick " << i << " value " << value;
            }
        }
}
