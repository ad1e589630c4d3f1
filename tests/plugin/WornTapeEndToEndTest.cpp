// End-to-end run of the test host against the product plug-in with a temporary copy of the
// factory content whose initial preset ages the Ombra-K oscillator through the lo-fi multi-effect
// ("Worn Tape": pitch wobble, distortion and record noise), against variants written here.

#include "tests/support/FactoryContentCopy.h"
#include "tests/support/SignalLevels.h"
#include "tests/support/SpectrumAnalysis.h"

#include <gtest/gtest.h>

#include <picojson.h>

#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#ifdef FELU_PRODUCT_PLUGIN_BINARY

namespace Felu::Test {
namespace {

constexpr const char* kWornTapePreset = "Worn Tape.mvcp";
constexpr double kWornTapeRate = 48000.0;
constexpr double kWornTapeFundamental = 220.0;
constexpr double kWornTapeHalfBand = 20.0;
constexpr std::size_t kWornTapeFftSize = 8192;
// The multi-effect's own parameters follow the adapter's first five engine parameters; its stage
// switches are its first six.
constexpr std::size_t kWornTapeFirstOwn = 5;
constexpr int kWornTapeStages = 6;
// All stages off: the global gain at its default, 2 · 0.707².
constexpr double kWornTapeAllOffGain = 2.0 * 0.707 * 0.707;
constexpr double kWornTapeAllOffTolerance = 1e-4;
constexpr double kWornTapeMinThirdChangeDb = 3.0;
constexpr double kWornTapeLevelWithinDb = 6.0;

class WornTapeEndToEnd : public FactoryContentCopy {
protected:
    // A3 (220 Hz) held for 1 s at 48 kHz from the initial preset `name`.
    WavAudio renderA3(const std::string& name) { return renderFrom(name, noteArgs("57", "1", "48000", "1"), "a3.wav"); }

    static picojson::object& multiEffect(picojson::value& preset)
    {
        return layerOf(preset)["fxs"].get<picojson::array>().front().get<picojson::object>();
    }

    static double thirdOverFirstDb(const std::vector<float>& signal)
    {
        const std::vector<double> spectrum = welchSpectrum(signal, kWornTapeFftSize);
        return bandLevelDb(spectrum, kWornTapeRate, 3.0 * kWornTapeFundamental - kWornTapeHalfBand,
                           3.0 * kWornTapeFundamental + kWornTapeHalfBand) -
            bandLevelDb(spectrum, kWornTapeRate, kWornTapeFundamental - kWornTapeHalfBand,
                        kWornTapeFundamental + kWornTapeHalfBand);
    }
};

} // namespace

TEST_F(WornTapeEndToEnd, TheWornTapePresetAgesTheNoteAndPassesItWithEveryStageOff)
{
    picojson::value preset = readPreset(kWornTapePreset);
    picojson::object& effect = multiEffect(preset);
    ASSERT_EQ(effect["path"].to_str(), "@Z5TrindleMKII");

    picojson::value off = readPreset(kWornTapePreset);
    for (int stage = 0; stage < kWornTapeStages; ++stage)
        setModuleParameter(multiEffect(off), kWornTapeFirstOwn + static_cast<std::size_t>(stage), 0.0);
    writePreset("Worn Tape Off.mvcp", off);
    picojson::value dry = readPreset(kWornTapePreset);
    layerOf(dry).erase("fxs");
    writePreset("Worn Tape Dry.mvcp", dry);

    const WavAudio worn = renderA3(kWornTapePreset);
    const WavAudio allOff = renderA3("Worn Tape Off.mvcp");
    const WavAudio plain = renderA3("Worn Tape Dry.mvcp");
    ASSERT_EQ(worn.channels.size(), 2u);
    ASSERT_EQ(allOff.channels.size(), 2u);
    ASSERT_EQ(plain.channels.size(), 2u);
    ASSERT_GE(plain.channels[0].size(), kWornTapeFftSize * 2);
    for (const auto& channel : worn.channels)
        for (float sample : channel)
            ASSERT_TRUE(std::isfinite(sample));

    double largest = 0.0;
    for (std::size_t c = 0; c < 2; ++c) {
        ASSERT_EQ(allOff.channels[c].size(), plain.channels[c].size());
        for (std::size_t i = 0; i < plain.channels[c].size(); ++i)
            largest = std::max(largest, std::fabs(allOff.channels[c][i] - kWornTapeAllOffGain * plain.channels[c][i]));
    }
    std::printf("every stage off: largest difference from the plain render x %.4f: %.2e\n", kWornTapeAllOffGain, largest);
    EXPECT_LT(largest, kWornTapeAllOffTolerance);

    const double plainThird = thirdOverFirstDb(leftOf(plain));
    const double wornThird = thirdOverFirstDb(leftOf(worn));
    std::printf("third harmonic over fundamental: %.2f dB plain, %.2f dB worn (change %.2f dB)\n", plainThird,
                wornThird, wornThird - plainThird);
    EXPECT_GE(std::fabs(wornThird - plainThird), kWornTapeMinThirdChangeDb);

    const double levelChange = meanPowerDb(leftOf(worn)) - meanPowerDb(leftOf(plain));
    std::printf("level change through the multi-effect: %.2f dB\n", levelChange);
    EXPECT_LT(std::fabs(levelChange), kWornTapeLevelWithinDb);
}

} // namespace Felu::Test

#endif
