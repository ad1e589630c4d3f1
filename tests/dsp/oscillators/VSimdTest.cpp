/*
 * Checks the vector types and their small helpers lane by lane against the matching scalar
 * expression. The first tests cover type identity, size and ordinary values, and the last one
 * compares minimum and maximum bit by bit for special values. Comparisons are exact throughout,
 * because the helpers select or copy values rather than approximate them.
 */
#include "dsp/oscillators/VSimd.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>

#include <type_traits>

using namespace Vudarar::Dsp;

// The short names must be the very same types as the template forms, not merely similar ones, and
// the lanes must be packed without padding.
TEST(VSimd, NamesTheTwoAndFourLaneTypes)
{
    EXPECT_TRUE((std::is_same_v<VSimd<float, 2>, Float2>));
    EXPECT_TRUE((std::is_same_v<VSimd<float, 4>, Float4>));
    EXPECT_TRUE((std::is_same_v<VSimd<std::int32_t, 2>, Int2>));
    EXPECT_TRUE((std::is_same_v<VSimd<std::int32_t, 4>, Int4>));
    EXPECT_EQ(sizeof(Float2), 8u);
    EXPECT_EQ(sizeof(Int2), 8u);
    EXPECT_EQ(sizeof(Float4), 16u);
}

// Expects low to be -1.5 and 2, high 0.5 and 3, and size 1.5 and 2.
TEST(VSimd, TwoLaneHelpersActPerLaneAsTheFourLaneOnesDo)
{
    const Float2 a { -1.5f, 2.0f };
    const Float2 b { 0.5f, 3.0f };
    const Float2 low = minimum(a, b);
    const Float2 high = maximum(a, b);
    const Float2 size = absolute(a);
    const Float2 kept = keepWhere(a < b, b);
    const Float2 picked = blend(a > b, a, b);
    // The vector type is the template argument here because a float alone cannot tell how many
    // lanes are wanted.
    const Float2 all = splatOf<Float2>(0.25f);
    const Float2 same = splat2(0.25f);
    const Int2 ints = splatInt2(7);
    for (int lane = 0; lane < 2; ++lane) {
        EXPECT_EQ(low[lane], std::min(a[lane], b[lane])) << lane;
        EXPECT_EQ(high[lane], std::max(a[lane], b[lane])) << lane;
        EXPECT_EQ(size[lane], std::fabs(a[lane])) << lane;
        EXPECT_EQ(kept[lane], a[lane] < b[lane] ? b[lane] : 0.0f) << lane;
        EXPECT_EQ(picked[lane], a[lane] > b[lane] ? a[lane] : b[lane]) << lane;
        EXPECT_EQ(all[lane], 0.25f);
        EXPECT_EQ(same[lane], 0.25f);
        EXPECT_EQ(ints[lane], 7);
    }
    // The values are exact in binary, so the sums can be compared without a tolerance.
    EXPECT_EQ(sumOf(a), 0.5f);
    EXPECT_EQ(sumOf(Float4 { 1.0f, 2.0f, 3.0f, 4.0f }), 10.0f);
    const Float4 four = splatOf<Float4>(3.0f);
    EXPECT_EQ(sumOf(four), 12.0f);
}

// The kernels rely on the exact answer of the compare-and-pick form, a NaN or a pair of
// zeros included: the result must be the very bits of the operand the form picks.
TEST(VSimd, MinimumAndMaximumPickTheOperandTheComparisonPicks)
{
    const float nan = std::nanf("");
    const float values[] = { -1.5f, 0.0f, -0.0f, 2.0f, nan, -nan, 1.0e-40f, -3.0e38f, INFINITY, -INFINITY };
    // Compares bits because == treats 0 and -0 as equal and a NaN as different from itself.
    const auto bitsOfFloat = [](float x) { std::uint32_t u; std::memcpy(&u, &x, sizeof u); return u; };
    for (const float x : values) {
        for (const float y : values) {
            // Lanes 0 and 1 hold the pair in both orders, lanes 2 and 3 each value against itself.
            const Float4 a4 { x, y, x, y };
            const Float4 b4 { y, x, x, y };
            const Float4 low4 = minimum(a4, b4);
            const Float4 high4 = maximum(a4, b4);
            const Float2 low2 = minimum(Float2 { x, y }, Float2 { y, x });
            const Float2 high2 = maximum(Float2 { x, y }, Float2 { y, x });
            for (int lane = 0; lane < 4; ++lane) {
                const float a = a4[lane];
                const float b = b4[lane];
                // Any comparison with a NaN is false, so b is picked: minimum of NaN and 2 is 2,
                // but minimum of 2 and NaN is NaN. For 0 and -0 the second operand wins as well.
                EXPECT_EQ(bitsOfFloat(low4[lane]), bitsOfFloat(a < b ? a : b)) << x << ", " << y;
                EXPECT_EQ(bitsOfFloat(high4[lane]), bitsOfFloat(a > b ? a : b)) << x << ", " << y;
                // The two-lane operands repeat the first two lanes of a4 and b4, so the same a and
                // b serve as the expectation.
                if (lane < 2) {
                    EXPECT_EQ(bitsOfFloat(low2[lane]), bitsOfFloat(a < b ? a : b)) << x << ", " << y;
                    EXPECT_EQ(bitsOfFloat(high2[lane]), bitsOfFloat(a > b ? a : b)) << x << ", " << y;
                }
            }
        }
    }
}
