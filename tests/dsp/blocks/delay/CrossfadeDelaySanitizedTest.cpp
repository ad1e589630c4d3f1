// Delays outside the line and odd values must keep both taps inside the buffer. Runs under
// AddressSanitizer.

#include "dsp/blocks/delay/CrossfadeDelay.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

using Ysk::Z5M::CrossfadeDelay;

// The line holds 1000 × 0.1 = 100 samples, so valid delays run from 0 to 99; not-a-number counts
// as 0.
TEST(CrossfadeDelaySanitized, DelaysOutsideTheLineActAsTheNearestValidOne)
{
    constexpr float kRate = 1000.0f;
    constexpr int kSettle = 100;
    struct Case {
        float requested;
        float acts;
    };
    const Case cases[] = { { -5.0f, 0.0f }, { 100.0f, 99.0f }, { 1e9f, 99.0f }, { -1e9f, 0.0f },
                           { std::numeric_limits<float>::quiet_NaN(), 0.0f },
                           { std::numeric_limits<float>::infinity(), 99.0f } };
    for (const Case& c : cases) {
        CrossfadeDelay delay;
        delay.prepare(kRate, 0.1f);
        ASSERT_EQ(delay.getLength(), 100);
        float y = 0.0f;
        int n = 0;
        // The input is a ramp, so the output names the delay directly. After 300 samples the last
        // input is 299, and a delay held to 99 must give 200.
        for (; n < 3 * kSettle; ++n)
            y = delay.process(static_cast<float>(n), c.requested);
        EXPECT_FLOAT_EQ(y, static_cast<float>(n - 1) - c.acts) << c.requested;
    }
}
