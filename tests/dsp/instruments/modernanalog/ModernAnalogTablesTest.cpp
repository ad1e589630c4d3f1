/*
 * Checks the shared lookup tables against closed-form values, mirror symmetries and known knots.
 * The tests fetch one instance through ModernAnalogTables::get() and only read it, so their order
 * does not matter. The impulse, sine and exponential sizes are asserted before those tables are
 * indexed, because a shorter table would turn a failed expectation into an out-of-bounds read.
 */
#include "dsp/instruments/modernanalog/models/ModernAnalogTables.h"

#include <gtest/gtest.h>

#include <cmath>

using Ysk::Z5M::ModernAnalogTables;

namespace {

constexpr double kTablesTestPi = 3.14159265358979323846;

} // namespace

TEST(ModernAnalogTables, TheImpulseIsASymmetricBandLimitedPulse)
{
    const ModernAnalogTables& t = ModernAnalogTables::get();
    ASSERT_EQ(ModernAnalogTables::kImpulseSize, 1025);
    EXPECT_EQ(t.impulse[0], 0.0f);
    EXPECT_EQ(t.impulse[1023], 0.0f);
    EXPECT_EQ(t.impulse[1024], 0.0f);
    // The mirror axis lies at 511.5, between two entries, so 511 pairs with 512. Entry 1024 is
    // outside the pairing.
    for (int n = 0; n < 1024; ++n)
        ASSERT_NEAR(t.impulse[n], t.impulse[1023 - n], 1e-6f) << n;
    // The strict comparison keeps the first of two equal maxima, so the twin centre entries report
    // 511 rather than 512.
    int peak = 0;
    for (int n = 0; n < 1024; ++n)
        if (t.impulse[n] > t.impulse[peak])
            peak = n;
    EXPECT_EQ(peak, 511);
    // A windowed sinc with its cutoff at 0.44 of the rate: 2 × 0.44 at the centre.
    EXPECT_NEAR(t.impulse[511], 0.88f, 1e-3f);
    // The first zero crossing beyond the centre, in taps.
    double crossing = 0.0;
    for (int n = 512; n < 1023; ++n) {
        // Interpolates linearly between the last positive entry and the next. Dividing by 64 turns
        // entries into taps: 1 / 0.88 = 1.136 taps is about 72.7 entries past 511.5. Without a
        // crossing the result stays 0 and the check fails.
        if (t.impulse[n] > 0.0f && t.impulse[n + 1] <= 0.0f) {
            crossing = (n + t.impulse[n] / (t.impulse[n] - t.impulse[n + 1]) - 511.5) / 64.0;
            break;
        }
    }
    EXPECT_NEAR(crossing, 1.0 / 0.88, 0.005);
    // Every offset's sixteen taps sum to the impulse's DC gain.
    for (int j = 0; j < 64; ++j) {
        // Offset j reads entries j, j + 64 and so on up to j + 960.
        double sum = 0.0;
        for (int k = 0; k < 16; ++k)
            sum += t.impulse[64 * k + j];
        EXPECT_NEAR(sum, 1.0, 2e-3) << j;
    }
}

TEST(ModernAnalogTables, TheSkewedSineFallsFirstAndIsOddAboutItsMiddle)
{
    const ModernAnalogTables& t = ModernAnalogTables::get();
    ASSERT_EQ(ModernAnalogTables::kSineSize, 10000);
    struct Case {
        int i;
        float value;
    };
    const Case cases[] = { { 0, 0.0f }, { 2500, -1.0f }, { 5000, 0.0f }, { 7500, 1.0f } };
    for (const Case& c : cases)
        EXPECT_NEAR(t.sine[c.i], c.value, 1e-6f) << c.i;
    double worst = 0.0;
    for (int i = 1; i < 10000; ++i) {
        ASSERT_NEAR(t.sine[10000 - i], -t.sine[i], 1e-6f) << i;
        // The table goes down first, so it is compared with minus sine; adding the sine gives the
        // deviation.
        worst = std::max(worst, std::fabs(t.sine[i] + std::sin(2.0 * kTablesTestPi * i / 10000.0)));
    }
    EXPECT_LE(worst, 0.0152);
    EXPECT_GT(worst, 0.005); // skewed, not a plain sine
    // Interpolated reads wrap from the last entry to the first.
    EXPECT_NEAR(ModernAnalogTables::sineInterpolated(t, 0.99995f), 0.5f * t.sine[9999], 1e-4f);
    // A phase outside 0 to 1 is held at the nearer end, not wrapped: 1.5 reads entry 9999, not
    // entry 5000.
    EXPECT_EQ(ModernAnalogTables::sineAt(t, 1.5f), t.sine[9999]);
    EXPECT_EQ(ModernAnalogTables::sineAt(t, -0.5f), t.sine[0]);
}

TEST(ModernAnalogTables, ExponentialWindowAndShaperTablesHoldTheirValues)
{
    const ModernAnalogTables& t = ModernAnalogTables::get();
    ASSERT_EQ(ModernAnalogTables::kExpSize, 32769);
    EXPECT_FLOAT_EQ(t.exponential[0], 1.0f / 1024.0f);
    EXPECT_FLOAT_EQ(t.exponential[16384], 1.0f);
    EXPECT_FLOAT_EQ(t.exponential[32768], 1024.0f);
    // The table spans 20 octaves in 32768 steps, with exponent 0 at entry 16384. 1638 steps
    // further is 20 × 1638 / 32768 = 0.99976 octaves, just below a doubling.
    EXPECT_FLOAT_EQ(t.exponential[16384 + 1638], std::exp2(20.0f * 1638.0f / 32768.0f));

    EXPECT_EQ(t.window[0], 0.0f);
    EXPECT_FLOAT_EQ(t.window[512], 1.0f);
    EXPECT_FLOAT_EQ(t.window[256], 0.5f);

    // Expected values are in units of 1/32768, so -16384 means -0.5.
    struct Knots {
        int table;
        float values[5]; // at entries 0, 32, 64, 96, 128
    };
    const Knots knots[] = {
        { 0, { -32767, -17537, -16384, -15230, 0 } },
        { 1, { -32767, -21845, -16384, -10922, 0 } },
        { 2, { -32767, -24575, -16383, -8191, 1 } },
        { 3, { 0, -28018, -24861, -8990, 0 } },
        { 4, { 32767, 12539, -23170, -30273, 0 } },
    };
    for (const Knots& k : knots) {
        for (int i = 0; i < 5; ++i)
            EXPECT_NEAR(t.shaperTable[k.table][32 * i] * 32768.0f, k.values[i], 1.0f) << k.table << " " << i;
        // Odd about the middle, as the staircase, fold and identity curves are.
        if (k.table != 2) {
            // Table 2 is left out because it sits one unit high: -32767 at entry 0 against 32769
            // at entry 256 is a mismatch of two units, and the tolerance is one.
            for (int n = 0; n <= 256; ++n)
                ASSERT_NEAR(t.shaperTable[k.table][256 - n], -t.shaperTable[k.table][n], 1.0f / 32768.0f) << n;
        }
    }
    EXPECT_NEAR(t.shaperTable[2][256] * 32768.0f, 32769.0f, 0.5f);

    // The curves hold 513 values between guards: odd about the middle, ±1 at the ends.
    EXPECT_FLOAT_EQ(t.curve1[1], -1.0f);
    EXPECT_FLOAT_EQ(t.curve1[513], 1.0f);
    EXPECT_NEAR(t.curve1[257], 0.0f, 1e-7f);
    EXPECT_NEAR(t.curve2[257], 0.0f, 1e-6f);
    for (int n = 0; n < 513; ++n) {
        ASSERT_NEAR(t.curve1[1 + n], -t.curve1[513 - n], 1e-6f);
        ASSERT_NEAR(t.curve2[1 + n], -t.curve2[513 - n], 1e-6f);
    }
    // A guard repeats the end value beside it, so an interpolating read one entry too far stays
    // level.
    EXPECT_EQ(t.curve1[0], t.curve1[1]);
    EXPECT_EQ(t.curve2[514], t.curve2[513]);
    EXPECT_NEAR(t.shaperSine[256], 1.0f, 1e-6f);
    EXPECT_NEAR(t.shaperSine[1024], 0.0f, 1e-6f);
}
