// End to end through the test host against the product plug-in with a temporary copy of the
// factory content: "Half Speed Drop" (an Ombra-K saw into the half-speed loop at its defaults)
// plays each bar of a phrase at half speed, restarting on the host's bar lines.

#include "tests/support/FactoryContentCopy.h"
#include "tests/support/SpectrumAnalysis.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstddef>
#include <string>
#include <vector>

#ifdef FELU_PRODUCT_PLUGIN_BINARY

namespace Felu::Test {

namespace {

constexpr const char* kHalfSpeedPreset = "Half Speed Drop.mvcp";
constexpr double kHalfSpeedRate = 48000.0;
constexpr std::size_t kHalfSpeedFft = 16384; // 2.93 Hz bins, 0.34 s
// At 100 BPM a bar of four beats is 2.4 s: A4 for the first bar, A5 for the second.
const std::vector<std::string> kHalfSpeedPhrase = { "--phrase", "69:0:2.4,81:2.4:2.4", "--tempo", "100",
                                                    "--transport", "play", "--rate", "48000", "--length", "5.4" };

struct HalfSpeedWindow {
    double from;
    double to;
    double peakHz;
};

} // namespace

class HalfSpeedEndToEnd : public FactoryContentCopy {};

TEST_F(HalfSpeedEndToEnd, EachBarOfAPhrasePlaysAnOctaveDownFromTheHostsBarLine)
{
    const WavAudio audio = renderFrom(kHalfSpeedPreset, kHalfSpeedPhrase, "half-speed.wav");
    const std::vector<float> left = leftOf(audio);
    ASSERT_GE(left.size(), static_cast<std::size_t>(5.0 * kHalfSpeedRate));
    for (const float x : left)
        ASSERT_TRUE(std::isfinite(x));
    // The first bar's loop plays A4 at half speed (220 Hz); the loop restarts on the bar line at
    // 2.4 s with A5, also at half speed (440 Hz).
    const HalfSpeedWindow windows[] = { { 1.6, 2.2, 220.0 }, { 2.6, 3.2, 440.0 } };
    const double bin = kHalfSpeedRate / static_cast<double>(kHalfSpeedFft);
    for (const HalfSpeedWindow& w : windows) {
        const auto from = static_cast<std::size_t>(w.from * kHalfSpeedRate);
        const std::vector<float> part(left.begin() + static_cast<std::ptrdiff_t>(from),
                                      left.begin() + static_cast<std::ptrdiff_t>(from + kHalfSpeedFft));
        ASSERT_LE(from + kHalfSpeedFft, static_cast<std::size_t>(w.to * kHalfSpeedRate));
        EXPECT_NEAR(peakFrequency(part, kHalfSpeedRate, kHalfSpeedFft), w.peakHz, bin) << w.from << " s";
    }
}

} // namespace Felu::Test

#endif
