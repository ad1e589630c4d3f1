// End-to-end runs of the test host against the product plug-in with a temporary copy of the
// factory content whose initial preset plays the wrapped library compressor and parametric
// equaliser ("FX - Warm Glue"), and variants of it written here.

#include "tests/support/FactoryContentCopy.h"
#include "tests/support/SignalLevels.h"
#include "tests/support/SpectrumAnalysis.h"

#include <gtest/gtest.h>

#include <picojson.h>

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <string>
#include <vector>

#ifdef FELU_PRODUCT_PLUGIN_BINARY

namespace Felu::Test {
namespace {

constexpr double kWarmGlueRate = 48000.0;
constexpr const char* kWarmGluePreset = "FX - Warm Glue.mvcp";
// A wrapped module's own parameters follow the adapter's first five engine parameters.
constexpr std::size_t kModuleFirstIndex = 5;
// Compressor: Threshold (normalised 0 is -40 dB) and Ratio (0 is 1:1, 1 is 100:1).
constexpr std::size_t kCompressorThreshold = kModuleFirstIndex + 2;
constexpr std::size_t kCompressorRatio = kModuleFirstIndex + 3;
// Parametric equaliser: the high cut's frequency, slope and switch.
constexpr std::size_t kHighCutFreq = kModuleFirstIndex + 21;
constexpr std::size_t kHighCutType = kModuleFirstIndex + 22;
constexpr std::size_t kHighCutIn = kModuleFirstIndex + 23;
// 1 kHz on the high cut's 120 Hz .. 20 kHz logarithmic range; "24 dB" is the last of four slopes.
const double kHighCutAt1kHz = std::log(1000.0 / 120.0) / std::log(20000.0 / 120.0);
constexpr double kSlope24dB = 1.0;
constexpr double kMinCompressionDb = 12.0;
constexpr double kMinHighCutDb = 40.0;
constexpr double kHighBandFromHz = 4000.0;
constexpr double kHighBandToHz = 20000.0;
constexpr std::size_t kWarmGlueFftSize = 8192;
constexpr double kSettledFromSeconds = 0.3;
constexpr double kAudibleDb = -40.0;

class DynamicsEqEndToEnd : public FactoryContentCopy {
protected:
    // A3 held for 1 s of a 1.2 s render at 48 kHz from the initial preset `name`; the left channel.
    std::vector<float> renderA3(const std::string& name)
    {
        return leftOf(renderFrom(name, noteArgs("57", "1", "48000", "1.2"), "a3.wav"));
    }

    // The one module of `fx`, when it is the library module `path`; null (with a failure) otherwise.
    static picojson::object* onlyModule(picojson::value& fx, const char* path)
    {
        if (!fx.is<picojson::array>() || fx.get<picojson::array>().size() != 1u) {
            ADD_FAILURE() << "expected one module, " << path;
            return nullptr;
        }
        picojson::value& module = fx.get<picojson::array>().front();
        EXPECT_EQ(module.get("path").to_str(), path);
        return module.get("path").to_str() == path ? &module.get<picojson::object>() : nullptr;
    }

    static picojson::object* instrumentCompressor(picojson::value& preset)
    {
        return onlyModule(preset.get<picojson::object>()["fxs"], "@Z5Compressor");
    }

    static picojson::object* layerEqualiser(picojson::value& preset)
    {
        return onlyModule(layerOf(preset)["fxs"], "@Z5ParametricEQ");
    }

    // The preset with its compressor at -40 dB and `ratio`, written as `name`.
    void writeCompressorVariant(const std::string& name, double ratio)
    {
        picojson::value preset = readPreset(kWarmGluePreset);
        picojson::object* compressor = instrumentCompressor(preset);
        ASSERT_NE(compressor, nullptr);
        setModuleParameter(*compressor, kCompressorThreshold, 0.0);
        setModuleParameter(*compressor, kCompressorRatio, ratio);
        writePreset(name, preset);
    }

    // The preset's equaliser alone (no compressor), its high cut at 1 kHz, 24 dB, switched as
    // given; written as `name`.
    void writeHighCutVariant(const std::string& name, bool cutOn)
    {
        picojson::value preset = readPreset(kWarmGluePreset);
        preset.get<picojson::object>()["fxs"] = picojson::value(picojson::array {});
        picojson::object* equaliser = layerEqualiser(preset);
        ASSERT_NE(equaliser, nullptr);
        setModuleParameter(*equaliser, kHighCutFreq, kHighCutAt1kHz);
        setModuleParameter(*equaliser, kHighCutType, kSlope24dB);
        setModuleParameter(*equaliser, kHighCutIn, cutOn ? 1.0 : 0.0);
        writePreset(name, preset);
    }

    static double settledPeak(const std::vector<float>& signal)
    {
        const auto from = static_cast<std::size_t>(kSettledFromSeconds * kWarmGlueRate);
        return peakAbs(signal, from, static_cast<std::size_t>(1.0 * kWarmGlueRate));
    }

    static double highBandDb(const std::vector<float>& signal)
    {
        const auto from = static_cast<std::size_t>(kSettledFromSeconds * kWarmGlueRate);
        const auto to = std::min(signal.size(), static_cast<std::size_t>(1.0 * kWarmGlueRate));
        const std::vector<float> held(signal.begin() + static_cast<std::ptrdiff_t>(from),
                                      signal.begin() + static_cast<std::ptrdiff_t>(to));
        return bandLevelDb(welchSpectrum(held, kWarmGlueFftSize), kWarmGlueRate, kHighBandFromHz, kHighBandToHz);
    }
};

} // namespace

TEST_F(DynamicsEqEndToEnd, TheWarmGlueFactoryPresetIsAudible)
{
    picojson::value preset = readPreset(kWarmGluePreset);
    ASSERT_NE(instrumentCompressor(preset), nullptr);
    ASSERT_NE(layerEqualiser(preset), nullptr);
    const std::vector<float> out = renderA3(kWarmGluePreset);
    ASSERT_FALSE(out.empty()) << lastErr;
    EXPECT_GT(20.0 * std::log10(settledPeak(out) + 1e-30), kAudibleDb);
}

TEST_F(DynamicsEqEndToEnd, TheCompressorAtAHundredToOneHoldsTheNoteFarBelowOneToOne)
{
    writeCompressorVariant("Glue 1-1.mvcp", 0.0);
    writeCompressorVariant("Glue 100-1.mvcp", 1.0);
    const double open = settledPeak(renderA3("Glue 1-1.mvcp"));
    const double squeezed = settledPeak(renderA3("Glue 100-1.mvcp"));
    ASSERT_GT(open, 0.0);
    EXPECT_GE(20.0 * std::log10(open / std::max(squeezed, 1e-30)), kMinCompressionDb)
        << "1:1 peak " << open << ", 100:1 peak " << squeezed;
}

TEST_F(DynamicsEqEndToEnd, TheEqualisersHighCutAtOneKilohertzTakesTheTopOctavesOut)
{
    writeHighCutVariant("Glue open.mvcp", false);
    writeHighCutVariant("Glue cut.mvcp", true);
    const double open = highBandDb(renderA3("Glue open.mvcp"));
    const double cut = highBandDb(renderA3("Glue cut.mvcp"));
    EXPECT_GE(open - cut, kMinHighCutDb) << "above 4 kHz: open " << open << " dB, cut " << cut << " dB";
}

} // namespace Felu::Test

#endif
