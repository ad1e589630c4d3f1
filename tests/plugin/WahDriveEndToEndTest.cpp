// End-to-end runs of the test host against the product plug-in with a temporary copy of the
// factory content whose initial preset plays the wrapped tube drive, song-locked fuzz-wah and
// amp simulator ("Wah Drive"), and a variant without the three effects written here.

#include "tests/support/FactoryContentCopy.h"
#include "tests/support/SpectrumAnalysis.h"

#include <gtest/gtest.h>

#include <picojson.h>

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <iostream>
#include <string>
#include <vector>

#ifdef FELU_PRODUCT_PLUGIN_BINARY

namespace Felu::Test {
namespace {

constexpr double kWahDriveRate = 48000.0;
constexpr const char* kWahDrivePreset = "Wah Drive.mvcp";
constexpr std::size_t kWahDriveWindow = 1024; // about 20 ms
constexpr std::size_t kWahDriveHop = 240;
constexpr double kWahDriveFromSeconds = 0.1;
constexpr double kWahDriveBeatSamples = 32000.0; // one beat at 90 BPM and 48 kHz
constexpr double kWahDriveFundamental = 110.0;   // note 45
constexpr double kWahDriveMinChangeDb = 3.0;

class WahDriveEndToEnd : public FactoryContentCopy {
protected:
    // Note 45 held for the whole 2 s render at 48 kHz, at 90 BPM with the transport playing.
    std::vector<float> renderWahDrive(const std::string& name, const std::string& wav)
    {
        std::vector<std::string> args = noteArgs("45", "2", "48000", "2");
        args.insert(args.end(), { "--tempo", "90", "--transport", "play" });
        return leftOf(renderFrom(name, args, wav));
    }

    // The spectral centroid in Hz of windows of kWahDriveWindow every kWahDriveHop samples.
    static std::vector<double> centroids(const std::vector<float>& x)
    {
        std::vector<double> result;
        const auto from = static_cast<std::size_t>(kWahDriveFromSeconds * kWahDriveRate);
        for (std::size_t offset = from; offset + kWahDriveWindow <= x.size(); offset += kWahDriveHop) {
            const std::vector<double> power = powerSpectrum(x, offset, kWahDriveWindow);
            double weighted = 0.0;
            double total = 0.0;
            for (std::size_t k = 1; k < power.size(); ++k) {
                weighted += power[k] * static_cast<double>(k);
                total += power[k];
            }
            result.push_back(total > 0.0 ? weighted / total * kWahDriveRate / kWahDriveWindow : 0.0);
        }
        return result;
    }

    // The period in samples of a sequence sampled every kWahDriveHop samples: the strongest
    // normalised autocorrelation between `low` and `high` samples, refined by a parabola.
    static double periodOf(std::vector<double> c, double low, double high)
    {
        double mean = 0.0;
        for (double v : c)
            mean += v;
        mean /= static_cast<double>(c.size());
        for (double& v : c)
            v -= mean;
        const auto correlation = [&](std::size_t lag) {
            double sum = 0.0, a = 0.0, b = 0.0;
            for (std::size_t i = 0; i + lag < c.size(); ++i) {
                sum += c[i] * c[i + lag];
                a += c[i] * c[i];
                b += c[i + lag] * c[i + lag];
            }
            return sum / std::sqrt(a * b + 1e-300);
        };
        const auto first = static_cast<std::size_t>(low / kWahDriveHop);
        const auto last = static_cast<std::size_t>(high / kWahDriveHop);
        std::size_t best = first;
        for (std::size_t lag = first; lag <= last; ++lag)
            if (correlation(lag) > correlation(best))
                best = lag;
        const double a = correlation(best - 1), b = correlation(best), d = correlation(best + 1);
        const double denominator = a - 2.0 * b + d;
        const double shift = denominator != 0.0 ? 0.5 * (a - d) / denominator : 0.0;
        return (static_cast<double>(best) + shift) * kWahDriveHop;
    }

    // The level in dB of the third harmonic against the fundamental over the steady part.
    static double thirdToFirstDb(const std::vector<float>& x)
    {
        const auto from = static_cast<std::ptrdiff_t>(0.2 * kWahDriveRate);
        const std::vector<float> steady(x.begin() + from, x.end());
        return 20.0 * std::log10(windowedMagnitudeAt(steady, kWahDriveRate, 3.0 * kWahDriveFundamental) /
                                 windowedMagnitudeAt(steady, kWahDriveRate, kWahDriveFundamental));
    }
};

} // namespace

TEST_F(WahDriveEndToEnd, TheWahSweepsOncePerBeatAndTheDrivesReshapeTheHarmonics)
{
    picojson::value preset = readPreset(kWahDrivePreset);
    auto& fxs = layerOf(preset)["fxs"].get<picojson::array>();
    ASSERT_EQ(fxs.size(), 3u);
    EXPECT_EQ(fxs[0].get("path").to_str(), "@Z5TubeDrive");
    EXPECT_EQ(fxs[1].get("path").to_str(), "@Z5FuzzWah");
    EXPECT_EQ(fxs[2].get("path").to_str(), "@Z5AmpSimulator");
    fxs.clear();
    writePreset("Dry Drive.mvcp", preset);

    const std::vector<float> wah = renderWahDrive(kWahDrivePreset, "wah.wav");
    const std::vector<float> dry = renderWahDrive("Dry Drive.mvcp", "dry.wav");
    ASSERT_EQ(wah.size(), static_cast<std::size_t>(2.0 * kWahDriveRate)) << lastErr;
    ASSERT_EQ(dry.size(), wah.size()) << lastErr;
    for (const auto* render : { &wah, &dry })
        for (float sample : *render)
            ASSERT_TRUE(std::isfinite(sample));
    ASSERT_GT(levelDbBetween(wah, kWahDriveRate, 0.1, 2.0, kSilenceFloorDb), kNoteAudibleDb);

    // The centroid rises and falls once per beat at 90 BPM, not at 120 BPM's 24000 samples.
    const double period = periodOf(centroids(wah), 0.8 * kWahDriveBeatSamples, 1.2 * kWahDriveBeatSamples);
    EXPECT_NEAR(period, kWahDriveBeatSamples, 0.02 * kWahDriveBeatSamples);

    const double change = thirdToFirstDb(wah) - thirdToFirstDb(dry);
    std::cout << "third harmonic against the fundamental: " << thirdToFirstDb(dry) << " dB dry, "
              << thirdToFirstDb(wah) << " dB through the effects (" << change << " dB)\n";
    RecordProperty("ThirdHarmonicChangeDb", std::to_string(change));
    EXPECT_GE(std::fabs(change), kWahDriveMinChangeDb);
}

} // namespace Felu::Test

#endif
