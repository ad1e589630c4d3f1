// End-to-end run of the test host against the product plug-in with a temporary copy of the
// factory content whose initial preset runs the drive, clipper, crusher and limiter chain.

#include "tests/support/FactoryContentCopy.h"
#include "tests/support/SignalLevels.h"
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

constexpr double kDistortionRate = 48000.0;
constexpr double kFundamental = 220.0;
constexpr double kHalfBand = 20.0;
constexpr std::size_t kDistortionFftSize = 8192;
constexpr const char* kDistortionPreset = "Crushed Drive.mvcp";
// The limiter's threshold in the preset: "Threshold" 0.625 is −9 dB.
constexpr double kDistortionThresholdDb = -9.0;
constexpr double kLowThresholdDb = -24.0;
constexpr std::size_t kSettleFrames = 4800; // 100 ms
// The preset's second lane, a triangle a twelfth up at a ninth of the level and half a period
// apart, takes the third harmonic out of the first lane's triangle; the chain brings it back.
constexpr double kMinThirdRiseDb = 10.0;

class DistortionEndToEnd : public FactoryContentCopy {
protected:
    // A3 (220 Hz) held for 1 s at 48 kHz from the initial preset `name`; the left channel.
    std::vector<float> renderA3(const std::string& name)
    {
        return leftOf(renderFrom(name, noteArgs("57", "1", "48000", "1"), "a3.wav"));
    }

    static double peakAfterSettling(const std::vector<float>& signal)
    {
        return peakAbs(signal, kSettleFrames);
    }

    static double thirdOverFirstDb(const std::vector<float>& signal)
    {
        const std::vector<double> spectrum = welchSpectrum(signal, kDistortionFftSize);
        return bandLevelDb(spectrum, kDistortionRate, 3.0 * kFundamental - kHalfBand, 3.0 * kFundamental + kHalfBand) -
            bandLevelDb(spectrum, kDistortionRate, kFundamental - kHalfBand, kFundamental + kHalfBand);
    }
};

} // namespace

TEST_F(DistortionEndToEnd, TheCrushedDriveFactoryPresetRaisesTheThirdHarmonicUnderTheLimiter)
{
    picojson::value dry = readPreset(kDistortionPreset);
    layerOf(dry).erase("fxs");
    writePreset("Dry.mvcp", dry);
    // The same chain with the limiter at its lowest threshold: its settled peak measures the
    // gain the layer and the instrument apply after the chain.
    picojson::value low = readPreset(kDistortionPreset);
    auto& limiter = layerOf(low)["fxs"].get<picojson::array>().back().get<picojson::object>();
    limiter["parameters"].get<picojson::array>().back() = picojson::value(0.0);
    writePreset("Low.mvcp", low);

    const std::vector<float> plain = renderA3("Dry.mvcp");
    const std::vector<float> crushed = renderA3(kDistortionPreset);
    const std::vector<float> reference = renderA3("Low.mvcp");
    ASSERT_GE(plain.size(), kDistortionFftSize * 2);
    ASSERT_GE(crushed.size(), kDistortionFftSize * 2);
    ASSERT_GE(reference.size(), kDistortionFftSize * 2);
    for (float sample : crushed)
        ASSERT_TRUE(std::isfinite(sample));

    const double plainThird = thirdOverFirstDb(plain);
    const double crushedThird = thirdOverFirstDb(crushed);
    std::printf("third harmonic over fundamental: %.2f dB plain, %.2f dB through the effects\n", plainThird,
                crushedThird);
    EXPECT_GE(crushedThird - plainThird, kMinThirdRiseDb);

    const double threshold = std::pow(10.0, kDistortionThresholdDb / 20.0);
    const double lowThreshold = std::pow(10.0, kLowThresholdDb / 20.0);
    const double afterChain = peakAfterSettling(reference) / lowThreshold;
    const double ratio = peakAfterSettling(crushed) / (threshold * afterChain);
    std::printf("gain after the chain %.4f; output peak after 100 ms over the limiter threshold: %.4f\n",
                afterChain, ratio);
    EXPECT_NEAR(ratio, 1.0, 0.2);
}

// "FX - Decimated" holds every 8.75th sample: images of the note appear around the hold rate
// (about 5.5 kHz), where the plain triangle has little left.
TEST_F(DistortionEndToEnd, TheDecimatedPresetAddsImagesAroundItsHoldRate)
{
    constexpr const char* kDecimated = "FX - Decimated.mvcp";
    constexpr double kHoldRate = kDistortionRate / (1.0 + 0.25 * 31.0);
    constexpr double kMinImageRiseDb = 10.0;
    picojson::value dry = readPreset(kDecimated);
    layerOf(dry).erase("fxs");
    writePreset("Dry.mvcp", dry);

    const std::vector<float> plain = renderA3("Dry.mvcp");
    const std::vector<float> held = renderA3(kDecimated);
    ASSERT_GE(plain.size(), kDistortionFftSize * 2);
    ASSERT_GE(held.size(), kDistortionFftSize * 2);
    const std::vector<double> plainSpectrum = welchSpectrum(plain, kDistortionFftSize);
    const std::vector<double> heldSpectrum = welchSpectrum(held, kDistortionFftSize);
    const auto imagesOverNote = [](const std::vector<double>& spectrum) {
        return bandLevelDb(spectrum, kDistortionRate, kHoldRate - 2.0 * kFundamental, kHoldRate + 2.0 * kFundamental)
               - bandLevelDb(spectrum, kDistortionRate, kFundamental - kHalfBand, kFundamental + kHalfBand);
    };
    const double rise = imagesOverNote(heldSpectrum) - imagesOverNote(plainSpectrum);
    std::printf("decimated: images around %.0f Hz rise %.2f dB against the note\n", kHoldRate, rise);
    EXPECT_GT(rise, kMinImageRiseDb);
}

} // namespace Felu::Test

#endif
