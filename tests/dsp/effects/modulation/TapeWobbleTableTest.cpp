/*
 * Compares the stored wobble table with exact sample points, with a formula for its shape and with
 * its odd symmetry, then checks the lookup that turns a phase from 0 to 1 into a value from about
 * 0 to 1. One cycle fills the table, so entry 2500 is a quarter turn.
 */
#include "dsp/effects/modulation/TapeWobbleTable.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

using namespace Ysk::Z5M;

TEST(TapeWobbleTable, CarriesItsTellingRowsExactly)
{
    const float* table = TapeWobbleTable::values();
    struct WobbleRow {
        int index;
        float value;
    };
    const WobbleRow rows[] = { { 0, 0.0f },         { 1250, -0.71875f }, { 2500, -1.0f }, { 3750, -0.6919640f },
                               { 6250, 0.6919640f }, { 7500, 1.0f },      { 8750, 0.71875f } };
    for (const WobbleRow& row : rows)
        EXPECT_EQ(table[row.index], row.value) << row.index;
    // The middle crossing may hold a tiny rounding remainder, so it gets a tolerance, unlike the
    // rows above.
    EXPECT_NEAR(table[5000], 0.0f, 1e-7f);
}

TEST(TapeWobbleTable, FollowsTheSkewedInvertedSineAndItsOddSymmetry)
{
    // Rebuilt here from the description: an inverted sine with small second, third and fourth
    // harmonics; the table keeps within a few thousandths of it.
    const float* table = TapeWobbleTable::values();
    float highest = 0.0f;
    for (int i = 0; i < TapeWobbleTable::kSize; ++i) {
        const double x = static_cast<double>(i) / TapeWobbleTable::kSize;
        const double t = 2.0 * M_PI * x;
        const double described =
            -std::sin(t) - 0.0128 * std::sin(2.0 * t) + 0.0024 * std::sin(3.0 * t) + 0.0019 * std::sin(4.0 * t);
        ASSERT_NEAR(table[i], described, 4e-3) << i;
        // Entry 0 has no partner: its mirror would be entry kSize, one past the end.
        if (i > 0) {
            ASSERT_NEAR(table[TapeWobbleTable::kSize - i], -table[i], 1e-6f) << i;
        }
        highest = std::max(highest, std::fabs(table[i]));
    }
    // The harmonics lift the peak slightly above 1.
    EXPECT_NEAR(highest, 1.0005f, 1e-3f);
}

TEST(TapeWobbleTable, UnipolarLookupInterpolatesAndStaysInRange)
{
    const float* table = TapeWobbleTable::values();
    // The lookup is 0.5 + 0.5 × table, so the trough of -1 at a quarter turn becomes 0.
    EXPECT_FLOAT_EQ(TapeWobbleTable::unipolarAt(table, 0.25f), 0.0f);
    EXPECT_FLOAT_EQ(TapeWobbleTable::unipolarAt(table, 0.75f), 1.0f);
    EXPECT_FLOAT_EQ(TapeWobbleTable::unipolarAt(table, 0.0f), 0.5f);
    // Halfway between two points, and the last point wrapping to the first.
    const float between = 0.5f + 0.5f * 0.5f * (table[100] + table[101]);
    EXPECT_NEAR(TapeWobbleTable::unipolarAt(table, 100.5f / TapeWobbleTable::kSize), between, 1e-6f);
    EXPECT_NEAR(TapeWobbleTable::unipolarAt(table, 1.0f), 0.5f, 1e-6f);
    for (int i = 0; i <= 1000; ++i) {
        const float w = TapeWobbleTable::unipolarAt(table, static_cast<float>(i) / 1000.0f);
        ASSERT_GE(w, 0.0f);
        // The table's peak of about 1.0005 maps to 0.5 + 0.50025 = 1.00025, hence a limit just
        // above 1.
        ASSERT_LE(w, 1.0003f);
    }
}
