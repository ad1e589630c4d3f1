/*
 * Checks a filter that turns each pair of input samples into one output, in a scalar and a
 * four-lane form. The first argument of process is the earlier sample of the pair. The typed tests
 * run the same body for both sample types: inputOf spreads a scalar over the lanes with factors 1
 * to 4 and laneOf reads one lane back. As the filter is linear, each lane must give the scalar
 * answer times its factor.
 */
#include "dsp/oscillators/Halfband19Decimator.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <type_traits>

using namespace Vudarar::Dsp;

namespace {

// Lane l of the input carries the scalar signal scaled by (l + 1), so the four
// lanes are checked against one scalar reference.
float laneOf(float value, int) { return value; }
float laneOf(Float4 value, int lane) { return value[lane]; }

template <typename T>
T inputOf(float value)
{
    // With a plain if both returns would have to convert to T, which a Float4 does not do for
    // float.
    if constexpr (std::is_same_v<T, float>)
        return value;
    else
        return Float4 { value, 2.0f * value, 3.0f * value, 4.0f * value };
}

template <typename T>
int numLanes()
{
    return std::is_same_v<T, float> ? 1 : 4;
}

template <typename T>
class Halfband19DecimatorTest : public ::testing::Test {};
using SampleTypes = ::testing::Types<float, Float4>;
TYPED_TEST_SUITE(Halfband19DecimatorTest, SampleTypes);

using D = Halfband19Decimator<float>;
constexpr double kPi = 3.14159265358979323846;

} // namespace

TEST(Halfband19Decimator, TapsSumToOneExactly)
{
    // Counted in units of 1/16384 the side taps are 5042, -1277, 429, -116 and 18, which sum to
    // 4096, or 0.25. Doubled they give 0.5 and leave 0.5 for the centre. Such values add without
    // rounding in float, so the sum can be compared exactly.
    const float sum = D::kCentre + 2.0f * (D::kW1 + D::kW2 + D::kW3 + D::kW4 + D::kW5);
    EXPECT_EQ(sum, 1.0f);
    EXPECT_EQ(D::kW1, 0.3077392578125f);
    EXPECT_EQ(D::kW2, -0.07794189453125f);
    EXPECT_EQ(D::kW3, 0.02618408203125f);
    EXPECT_EQ(D::kW4, -0.007080078125f);
    EXPECT_EQ(D::kW5, 0.0010986328125f);
}

TYPED_TEST(Halfband19DecimatorTest, ZeroStateIsSilent)
{
    Halfband19Decimator<TypeParam> decimator;
    for (int i = 0; i < 32; ++i) {
        const TypeParam out = decimator.process(inputOf<TypeParam>(0.0f), inputOf<TypeParam>(0.0f));
        for (int lane = 0; lane < numLanes<TypeParam>(); ++lane)
            ASSERT_EQ(laneOf(out, lane), 0.0f);
    }
}

TYPED_TEST(Halfband19DecimatorTest, ImpulsesGiveTheSideTapsAndTheCentre)
{
    const std::array<float, 10> sideTaps { D::kW5, D::kW4, D::kW3, D::kW2, D::kW1,
                                           D::kW1, D::kW2, D::kW3, D::kW4, D::kW5 };
    Halfband19Decimator<TypeParam> decimator;
    for (int n = 0; n < 12; ++n) {
        const TypeParam out = decimator.process(inputOf<TypeParam>(n == 0 ? 1.0f : 0.0f), inputOf<TypeParam>(0.0f));
        // Output n is centred on input 2n - 9. An impulse at input 0 is always an odd distance
        // from that centre, so it meets the ten side taps, with kW1 at outputs 4 and 5, and then
        // silence.
        const float expected = n < 10 ? sideTaps[n] : 0.0f;
        for (int lane = 0; lane < numLanes<TypeParam>(); ++lane)
            EXPECT_EQ(laneOf(out, lane), expected * float(lane + 1)) << "output " << n << " lane " << lane;
    }

    decimator.reset();
    for (int n = 0; n < 8; ++n) {
        const TypeParam out = decimator.process(inputOf<TypeParam>(0.0f), inputOf<TypeParam>(n == 0 ? 1.0f : 0.0f));
        // The second sample of the first pair is input 1, which meets the centre when 2n - 9 = 1,
        // at n = 5. At other outputs its distance from the centre is even, where the response is
        // zero.
        const float expected = n == 5 ? D::kCentre : 0.0f;
        for (int lane = 0; lane < numLanes<TypeParam>(); ++lane)
            EXPECT_EQ(laneOf(out, lane), expected * float(lane + 1)) << "output " << n << " lane " << lane;
    }
}

TYPED_TEST(Halfband19DecimatorTest, ConstantOneSettlesAtExactlyOne)
{
    Halfband19Decimator<TypeParam> decimator;
    TypeParam out {};
    // The side taps need ten outputs to fill with the constant, so 20 is enough for the result to
    // settle.
    for (int n = 0; n < 20; ++n)
        out = decimator.process(inputOf<TypeParam>(1.0f), inputOf<TypeParam>(1.0f));
    for (int lane = 0; lane < numLanes<TypeParam>(); ++lane)
        EXPECT_EQ(laneOf(out, lane), float(lane + 1));
}

TYPED_TEST(Halfband19DecimatorTest, PassesTheLowBandAndStopsTheUpperQuarter)
{
    // Frequencies as fractions of the input rate: pass band, then stop band.
    struct Case {
        double frequency;
        double minDb;
        double maxDb;
    };
    // Halving the rate folds the upper quarter onto the pass band: 0.4 of the input rate is 0.8 of
    // the output rate and appears at 0.2, so it must be removed by the filter.
    const Case cases[] = { { 0.05, -0.01, 0.01 }, { 0.1, -0.01, 0.01 }, { 0.4, -200.0, -75.0 }, { 0.45, -200.0, -80.0 } };
    constexpr int kWarmup = 64;
    constexpr int kMeasured = 2000; // whole periods of every case at the output rate
    for (const auto& c : cases) {
        Halfband19Decimator<TypeParam> decimator;
        double sumOfSquares = 0.0;
        for (int n = 0; n < kWarmup + kMeasured; ++n) {
            const double w = 2.0 * kPi * c.frequency;
            const float a = float(std::sin(w * (2 * n)));
            const float b = float(std::sin(w * (2 * n + 1)));
            const TypeParam out = decimator.process(inputOf<TypeParam>(a), inputOf<TypeParam>(b));
            if (n >= kWarmup)
                sumOfSquares += double(laneOf(out, 0)) * double(laneOf(out, 0));
        }
        // The root of twice the mean square equals the amplitude of a sine only over whole
        // periods: 4000 inputs hold 200 periods at 0.05 and 1800 at 0.45.
        const double amplitude = std::sqrt(2.0 * sumOfSquares / kMeasured);
        // The floor keeps the logarithm finite. Silence gives -240 dB, below the lower limit of
        // -200, so a filter with no output fails even in the stop band.
        const double db = 20.0 * std::log10(std::max(amplitude, 1e-12));
        EXPECT_GE(db, c.minDb) << c.frequency;
        EXPECT_LE(db, c.maxDb) << c.frequency;
    }
}
