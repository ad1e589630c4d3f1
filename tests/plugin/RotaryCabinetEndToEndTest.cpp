// End-to-end run of the test host against the product plug-in with a temporary copy of the
// factory content: the wrapped rotary speaker heard through "FX - Rotary Cabinet", turning fast
// as the preset sets it and stopped in a variant written here.

#include "tests/support/FactoryContentCopy.h"

#include <gtest/gtest.h>

#include <picojson.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#ifdef FELU_PRODUCT_PLUGIN_BINARY

namespace Felu::Test {

namespace {

constexpr const char* kRotaryCabinetPreset = "FX - Rotary Cabinet.mvcp";
// The speed list's "Stop" (Slow|Stop|Fast) as the speaker's first own engine parameter.
constexpr std::size_t kRotaryCabinetSpeed = 5;
constexpr double kRotaryCabinetStop = 0.5;
constexpr double kRotaryCabinetRate = 48000.0;
// Levels over 50 ms windows (eleven periods of A3) from 0.5 s to the end of a 2 s render.
constexpr std::size_t kRotaryCabinetWindow = 2400;
constexpr double kRotaryCabinetFrom = 0.5;
constexpr double kRotaryCabinetMinSwingGainDb = 3.0;

class RotaryCabinetEndToEnd : public FactoryContentCopy {
protected:
    // Highest over lowest RMS of the windows, in dB.
    static double rotaryCabinetSwingDb(const std::vector<float>& x)
    {
        double lowest = 1e300;
        double highest = 0.0;
        for (auto from = static_cast<std::size_t>(kRotaryCabinetFrom * kRotaryCabinetRate);
             from + kRotaryCabinetWindow <= x.size(); from += kRotaryCabinetWindow) {
            double sum = 0.0;
            for (std::size_t i = from; i < from + kRotaryCabinetWindow; ++i)
                sum += static_cast<double>(x[i]) * x[i];
            const double rms = std::sqrt(sum / kRotaryCabinetWindow);
            lowest = std::min(lowest, rms);
            highest = std::max(highest, rms);
        }
        return 20.0 * std::log10(highest / std::max(lowest, 1e-30));
    }
};

} // namespace

TEST_F(RotaryCabinetEndToEnd, TheTurningHornSwaysTheLevelAndStoppedItHoldsStill)
{
    picojson::value preset = readPreset(kRotaryCabinetPreset);
    auto& fxs = layerOf(preset)["fxs"].get<picojson::array>();
    ASSERT_EQ(fxs.size(), 1u);
    picojson::object& speaker = fxs[0].get<picojson::object>();
    EXPECT_EQ(speaker["path"].to_str(), "@Z5RotarySpeaker");
    setModuleParameter(speaker, kRotaryCabinetSpeed, kRotaryCabinetStop);
    writePreset("Rotary stopped.mvcp", preset);

    const WavAudio turning = renderFrom(kRotaryCabinetPreset, noteArgs("57", "2", "48000", "2"), "turning.wav");
    const WavAudio stopped = renderFrom("Rotary stopped.mvcp", noteArgs("57", "2", "48000", "2"), "stopped.wav");
    ASSERT_EQ(turning.channels.size(), 2u) << lastErr;
    ASSERT_EQ(stopped.channels.size(), 2u) << lastErr;
    for (std::size_t c = 0; c < 2; ++c) {
        SCOPED_TRACE(c);
        const double turningSwing = rotaryCabinetSwingDb(turning.channels[c]);
        const double stoppedSwing = rotaryCabinetSwingDb(stopped.channels[c]);
        std::printf("channel %zu: level swing %.2f dB turning, %.2f dB stopped\n", c, turningSwing, stoppedSwing);
        EXPECT_GT(turningSwing, stoppedSwing + kRotaryCabinetMinSwingGainDb);
        EXPECT_GT(noteLevelDb(stopped.channels[c], kRotaryCabinetFrom, 2.0), kNoteAudibleDb);
    }
}

} // namespace Felu::Test

#endif
