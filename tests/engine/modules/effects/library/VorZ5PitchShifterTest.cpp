// The wrapped time-domain pitch shifter created by tag through the effect rig: a Mode change
// completes while nothing idles it (an editor closed, no main-timer tick).

#include "tests/engine/modules/effects/library/VorZ5KindsTable.h"
#include "tests/support/SignalLevels.h"
#include "tests/support/SingletonFixture.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace {

constexpr float kWrappedShifterRate = 44100.0f;
constexpr int kWrappedShifterShift = 5; // the module's own parameters follow the adapter's five
constexpr int kWrappedShifterMode = 6;

std::vector<float> wrappedShifterSine(std::size_t frames, std::size_t start)
{
    std::vector<float> x(frames);
    for (std::size_t i = 0; i < frames; ++i)
        x[i] = 0.5f * std::sin(2.0f * 3.14159265f * 300.0f * static_cast<float>(start + i) / kWrappedShifterRate);
    return x;
}

class VorZ5PitchShifterTest : public Felu::Test::SingletonFixture {};

} // namespace

TEST_F(VorZ5PitchShifterTest, SoundsAgainWithin50MillisecondsOfAModeChangeWithoutATimerTick)
{
    Felu::Test::Z5KindRig rig("@Z5PitchShifter", kWrappedShifterRate);
    ASSERT_NE(rig.effect.get(), nullptr);
    rig.start();
    rig.set(kWrappedShifterShift, 0.4f);
    const auto second = static_cast<std::size_t>(kWrappedShifterRate);
    rig.process(wrappedShifterSine(second / 5, 0));
    rig.set(kWrappedShifterMode, 0.5f); // Beats
    const std::vector<float> out = rig.process(wrappedShifterSine(second / 10, second / 5));
    const auto fiftyMs = static_cast<std::size_t>(0.05f * kWrappedShifterRate);
    const auto fiveMs = static_cast<std::size_t>(0.005f * kWrappedShifterRate);
    EXPECT_EQ(Felu::Test::rmsLinear(out, 3 * fiveMs, 7 * fiveMs), 0.0) << "no silence while the mode changes";
    EXPECT_GT(Felu::Test::rmsLinear(out, fiftyMs - fiveMs, fiftyMs), 0.01);
}
