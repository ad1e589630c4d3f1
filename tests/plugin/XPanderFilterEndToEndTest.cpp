// End-to-end run of the test host against the product plug-in with a temporary copy of the
// factory content whose initial preset runs noise through the multimode filter, and variants
// of it written by the test: without the filter, as a four-pole low-pass and high-pass.

#include "tests/support/FactoryContentCopy.h"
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

constexpr double kXPanderFilterRate = 48000.0;
constexpr std::size_t kXPanderFilterFftSize = 8192;
constexpr const char* kXPanderFilterPreset = "XPander Sweep.mvcp";
constexpr const char* kNote = "84";
// Filter parameter slots in the preset's "parameters" array.
constexpr std::size_t kRez = 6;
constexpr std::size_t kMode = 7;
constexpr std::size_t kMorph = 9;
constexpr double kLp4 = 3.0 / 11.0;
constexpr double kHp4 = 9.0 / 11.0;
constexpr double kHighBand = 2000.0;
constexpr double kLowBand = 100.0;
constexpr double kLowestBand = 50.0;
constexpr double kStopDb = 30.0;
constexpr double kPassDb = 4.0;
// The first band above 0 Hz, so that a DC offset of the layer plays no part.
constexpr double kFirstBin = kXPanderFilterRate / kXPanderFilterFftSize;

class XPanderFilterEndToEnd : public FactoryContentCopy {
protected:
    // A 1 s note from the initial preset `name` at 48 kHz; the left channel.
    std::vector<float> renderNote(const std::string& name)
    {
        return leftOf(renderFrom(name, noteArgs(kNote, "1", "48000", "1"), "note.wav"));
    }

    static picojson::array& filterParameters(picojson::value& preset)
    {
        auto& filter = layerOf(preset)["fxs"].get<picojson::array>()[0].get<picojson::object>();
        return filter["parameters"].get<picojson::array>();
    }

    // The factory preset with the filter in `mode`, morph 0 and "Rez" 0, written as `name`.
    void writeMode(double mode, const std::string& name)
    {
        picojson::value preset = readPreset(kXPanderFilterPreset);
        picojson::array& parameters = filterParameters(preset);
        parameters[kMode] = picojson::value(mode);
        parameters[kMorph] = picojson::value(0.0);
        parameters[kRez] = picojson::value(0.0);
        writePreset(name, preset);
    }
};

} // namespace

TEST_F(XPanderFilterEndToEnd, TheFactoryPresetSoundsAndTheFourPoleModesCutTheirBands)
{
    picojson::value dry = readPreset(kXPanderFilterPreset);
    layerOf(dry).erase("fxs");
    writePreset("Dry.mvcp", dry);
    writeMode(kLp4, "LP4.mvcp");
    writeMode(kHp4, "HP4.mvcp");

    const std::vector<float> factory = renderNote(kXPanderFilterPreset);
    const std::vector<float> plain = renderNote("Dry.mvcp");
    const std::vector<float> lowPass = renderNote("LP4.mvcp");
    const std::vector<float> highPass = renderNote("HP4.mvcp");
    for (const auto* signal : { &factory, &plain, &lowPass, &highPass })
        ASSERT_GE(signal->size(), kXPanderFilterFftSize * 2);
    EXPECT_TRUE(allFiniteAndNormal(factory));
    double factoryPeak = 0.0;
    for (float sample : factory)
        factoryPeak = std::max(factoryPeak, static_cast<double>(std::fabs(sample)));
    EXPECT_GT(factoryPeak, 1e-3);

    const std::vector<double> plainSpectrum = welchSpectrum(plain, kXPanderFilterFftSize);
    const std::vector<double> lowSpectrum = welchSpectrum(lowPass, kXPanderFilterFftSize);
    const std::vector<double> highSpectrum = welchSpectrum(highPass, kXPanderFilterFftSize);
    auto band = [](const std::vector<double>& spectrum, double low, double high) {
        return bandLevelDb(spectrum, kXPanderFilterRate, low, high);
    };
    const double nyquist = kXPanderFilterRate / 2.0;
    const double lpHigh = band(lowSpectrum, kHighBand, nyquist) - band(plainSpectrum, kHighBand, nyquist);
    const double lpLow = band(lowSpectrum, kFirstBin, kLowBand) - band(plainSpectrum, kFirstBin, kLowBand);
    const double hpLowest =
        band(highSpectrum, kFirstBin, kLowestBand) - band(plainSpectrum, kFirstBin, kLowestBand);
    const double hpHigh = band(highSpectrum, kHighBand, nyquist) - band(plainSpectrum, kHighBand, nyquist);
    std::printf("LP4 against no filter: above 2 kHz %.1f dB, below 100 Hz %.1f dB\n", lpHigh, lpLow);
    std::printf("HP4 against no filter: below 50 Hz %.1f dB, above 2 kHz %.1f dB; factory peak %.3f\n", hpLowest,
                hpHigh, factoryPeak);
    EXPECT_LE(lpHigh, -kStopDb);
    EXPECT_NEAR(lpLow, 0.0, kPassDb);
    EXPECT_LE(hpLowest, -kStopDb);
    EXPECT_NEAR(hpHigh, 0.0, kPassDb);
}

} // namespace Felu::Test

#endif
