// End-to-end run of the test host against the product plug-in with a temporary copy of the
// factory content whose initial preset runs the octave shifter, the rotary speaker, the
// sample and hold and the slowdown.

#include "tests/support/FactoryContentCopy.h"
#include "tests/support/SpectrumAnalysis.h"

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

constexpr double kModulationEffectsRate = 48000.0;
constexpr double kModulationEffectsFundamental = 220.0;
constexpr const char* kModulationEffectsPreset = "Octave Rotary.mvcp";
constexpr std::size_t kModulationEffectsFftSize = 16384;
// The shifter's ring fills over its delay (about half a second); spectra start after it.
constexpr std::size_t kShiftedFrom = 28000;
// Short-time levels over 20 ms windows, from 200 ms on (past the note's attack).
constexpr std::size_t kLevelWindow = 960;
constexpr std::size_t kLevelFrom = 9600;
constexpr double kMinLevelSwingDb = 1.0;

class ModulationEffectsEndToEnd : public FactoryContentCopy {
protected:
    // A3 (220 Hz) held for 1 s at 48 kHz from the initial preset `name`; the left channel.
    std::vector<float> renderA3(const std::string& name)
    {
        return leftOf(renderFrom(name, noteArgs("57", "1", "48000", "1"), "a3.wav"));
    }

    static picojson::array& effectsOf(picojson::value& preset)
    {
        auto& layer = preset.get<picojson::object>()["layers"].get<picojson::array>()[0].get<picojson::object>();
        return layer["fxs"].get<picojson::array>();
    }

    // Highest over lowest RMS of 20 ms windows, in dB.
    static double levelSwingDb(const std::vector<float>& signal)
    {
        double lowest = 1e300;
        double highest = 0.0;
        for (std::size_t from = kLevelFrom; from + kLevelWindow <= signal.size(); from += kLevelWindow) {
            double sum = 0.0;
            for (std::size_t i = from; i < from + kLevelWindow; ++i)
                sum += static_cast<double>(signal[i]) * signal[i];
            const double rms = std::sqrt(sum / kLevelWindow);
            lowest = std::min(lowest, rms);
            highest = std::max(highest, rms);
        }
        return 20.0 * std::log10(highest / std::max(lowest, 1e-30));
    }

    static double shiftedPeak(const std::vector<float>& signal)
    {
        const std::vector<float> tail(signal.begin() + static_cast<std::ptrdiff_t>(kShiftedFrom), signal.end());
        return peakFrequency(tail, kModulationEffectsRate, kModulationEffectsFftSize);
    }
};

} // namespace

TEST_F(ModulationEffectsEndToEnd, TheOctaveRotaryFactoryPresetSoundsWithTheRotationInItsLevel)
{
    picojson::value dry = readPreset(kModulationEffectsPreset);
    effectsOf(dry).clear();
    writePreset("Dry.mvcp", dry);

    const std::vector<float> rotary = renderA3(kModulationEffectsPreset);
    const std::vector<float> plain = renderA3("Dry.mvcp");
    ASSERT_GE(rotary.size(), kShiftedFrom + kModulationEffectsFftSize);
    ASSERT_GE(plain.size(), kShiftedFrom + kModulationEffectsFftSize);
    float peak = 0.0f;
    for (float sample : rotary) {
        ASSERT_TRUE(std::isfinite(sample));
        peak = std::max(peak, std::fabs(sample));
    }
    EXPECT_GT(peak, 0.01f);
    const double swing = levelSwingDb(rotary);
    const double plainSwing = levelSwingDb(plain);
    std::printf("short-time level swing: %.2f dB through the preset, %.2f dB without effects\n", swing, plainSwing);
    EXPECT_GE(swing, kMinLevelSwingDb);
    EXPECT_GT(swing, plainSwing);
}

TEST_F(ModulationEffectsEndToEnd, TheGranularShifterAloneMovesTheStrongestPeakAnOctaveUp)
{
    picojson::value shifted = readPreset(kModulationEffectsPreset);
    picojson::array& effects = effectsOf(shifted);
    effects.resize(1);
    effects[0].get<picojson::object>()["parameters"] = picojson::value(picojson::array {
        picojson::value("-"), picojson::value("-"), picojson::value("-"), picojson::value(1.0) });
    writePreset("Shifted.mvcp", shifted);
    picojson::value dry = readPreset(kModulationEffectsPreset);
    effectsOf(dry).clear();
    writePreset("Dry.mvcp", dry);

    const std::vector<float> octave = renderA3("Shifted.mvcp");
    const std::vector<float> plain = renderA3("Dry.mvcp");
    ASSERT_GE(octave.size(), kShiftedFrom + kModulationEffectsFftSize);
    ASSERT_GE(plain.size(), kShiftedFrom + kModulationEffectsFftSize);
    const double octavePeak = shiftedPeak(octave);
    const double plainPeak = shiftedPeak(plain);
    std::printf("strongest peak: %.1f Hz shifted, %.1f Hz without effects\n", octavePeak, plainPeak);
    EXPECT_NEAR(octavePeak, 2.0 * kModulationEffectsFundamental, 5.0);
    EXPECT_NEAR(plainPeak, kModulationEffectsFundamental, 5.0);
}

} // namespace Felu::Test

#endif
