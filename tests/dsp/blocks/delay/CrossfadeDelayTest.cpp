#include "dsp/blocks/delay/CrossfadeDelay.h"

#include <gtest/gtest.h>

using Ysk::Z5M::CrossfadeDelay;

namespace {
namespace CrossfadeDelayTestHelpers {
constexpr float kRate = 1000.0f; // 20 ms = 20 samples
} // namespace CrossfadeDelayTestHelpers
constexpr int kFade = 20;
} // namespace

TEST(CrossfadeDelay, SettlesOnAConstantDelayWithinTwoFades)
{
    CrossfadeDelay delay;
    delay.prepare(CrossfadeDelayTestHelpers::kRate, 1.0f);
    constexpr float kDelay = 7.0f;
    // A ramp input shows the delay directly: output = n − delay once settled.
    for (int n = 0; n < 2 * kFade + 2; ++n)
        delay.process(static_cast<float>(n), kDelay);
    for (int n = 2 * kFade + 2; n < 4 * kFade; ++n)
        EXPECT_FLOAT_EQ(delay.process(static_cast<float>(n), kDelay), static_cast<float>(n) - kDelay) << n;
}

TEST(CrossfadeDelay, OutputsSilenceBeforePrepare)
{
    CrossfadeDelay delay;
    EXPECT_EQ(delay.process(1.0f, 3.0f), 0.0f);
}
