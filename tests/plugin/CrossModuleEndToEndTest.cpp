// End-to-end runs of the test host against the product plug-in with a temporary copy of the
// factory content whose initial preset links modules across racks: a bus send into an
// instrument bus, and a sidechain compressor driving a sidechain gain.

#include "tests/support/FactoryContentCopy.h"
#include "tests/support/SpectrumAnalysis.h"

#include <gtest/gtest.h>

#include <picojson.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#ifdef FELU_PRODUCT_PLUGIN_BINARY

namespace Felu::Test {
namespace {

constexpr double kCrossModuleRate = 48000.0;
constexpr std::size_t kFftSize = 8192;
constexpr double kBinHz = kCrossModuleRate / static_cast<double>(kFftSize);
constexpr const char* kBusSendPreset = "FX - Bus Send.mvcp";
constexpr const char* kSidechainPreset = "FX - Sidechain.mvcp";
// The compressor of the sidechain preset: "Threshold" 1 of -36 dB, "Ratio" 0.5 of 1.6:1 (the
// slope lies halfway between 1:1 and the 4:1 end).
constexpr double kThresholdDb = -36.0;
constexpr double kSlope = 0.625;
constexpr double kLevelToleranceDb = 1.5;
constexpr double kSumTolerance = 0.01;
// The instrument's output stage pans the centred layer with the equal-power law (sin π/4): the
// layer's racks hear the signal 3.01 dB louder than the render.
constexpr double kCentrePanDb = 3.0103;
// The held part of the note the levels are taken over.
constexpr double kHeldFromSeconds = 0.5;
constexpr double kHeldToSeconds = 0.9;

class CrossModuleEndToEnd : public FactoryContentCopy {
protected:
    // A4 held for 1 s at 48 kHz from the initial preset `name`.
    WavAudio renderA4(const std::string& name, const std::vector<std::string>& extra = {})
    {
        std::vector<std::string> args = noteArgs("69", "1", "48000", "1");
        args.insert(args.end(), extra.begin(), extra.end());
        return renderFrom(name, args, "a4.wav");
    }

    // RMS in dB of `samples` over the held part of the note.
    static double heldLevelDb(const std::vector<float>& samples)
    {
        return levelDbBetween(samples, kCrossModuleRate, kHeldFromSeconds, kHeldToSeconds, kSilenceFloorDb);
    }

    static picojson::object& effectOf(picojson::value& preset, std::size_t index)
    {
        return layerOf(preset)["fxs"].get<picojson::array>()[index].get<picojson::object>();
    }
};

} // namespace

TEST_F(CrossModuleEndToEnd, TheBusSendPresetIsHeardThroughTheBusOnly)
{
    const std::vector<float> sent = leftOf(renderA4(kBusSendPreset));
    ASSERT_GE(sent.size(), kFftSize);
    EXPECT_GT(heldLevelDb(sent), -40.0);
    EXPECT_NEAR(peakFrequency(sent, kCrossModuleRate, kFftSize), 440.0, kBinHz);

    picojson::value quiet = readPreset(kBusSendPreset);
    effectOf(quiet, 0)["parameters"] = picojson::value(picojson::array {
        picojson::value("-"), picojson::value("-"), picojson::value("-"), picojson::value("-"), picojson::value("-"),
        picojson::value(0.0) });
    writePreset("Quiet.mvcp", quiet);
    renderA4("Quiet.mvcp", { "--expect-silence" });
}

// Without its muting "@Gain" the layer is heard directly and through the bus, each once: the
// same waveform in phase, so the held levels add as amplitudes.
TEST_F(CrossModuleEndToEnd, TheDirectPathAndTheBusAddUpOnce)
{
    picojson::value open = readPreset(kBusSendPreset);
    layerOf(open)["fxs"].get<picojson::array>().pop_back();
    writePreset("Open.mvcp", open);
    picojson::value plain = readPreset(kBusSendPreset);
    layerOf(plain).erase("fxs");
    writePreset("Plain.mvcp", plain);

    const auto amplitude = [](const std::vector<float>& samples) { return std::pow(10.0, heldLevelDb(samples) / 20.0); };
    const double bus = amplitude(leftOf(renderA4(kBusSendPreset)));
    const double direct = amplitude(leftOf(renderA4("Plain.mvcp")));
    const double both = amplitude(leftOf(renderA4("Open.mvcp")));
    ASSERT_GT(direct, 0.0);
    EXPECT_NEAR(both / (direct + bus), 1.0, kSumTolerance) << "direct " << direct << ", bus " << bus << ", both " << both;
}

TEST_F(CrossModuleEndToEnd, TheSidechainPresetDucksByTheStaticCurve)
{
    picojson::value plainPreset = readPreset(kSidechainPreset);
    layerOf(plainPreset).erase("fxs");
    writePreset("Plain.mvcp", plainPreset);
    const WavAudio plain = renderA4("Plain.mvcp");
    const WavAudio ducked = renderA4(kSidechainPreset);
    ASSERT_EQ(plain.channels.size(), 2u);
    ASSERT_EQ(ducked.channels.size(), 2u);

    // The detector measures l² + r²: the level of both channels together, before the output pan.
    const double plainDb = heldLevelDb(plain.channels[0]);
    const double detectorDb = 10.0 * std::log10(std::pow(10.0, heldLevelDb(plain.channels[0]) / 10.0) +
                                                std::pow(10.0, heldLevelDb(plain.channels[1]) / 10.0)) +
        kCentrePanDb;
    ASSERT_GT(detectorDb, kThresholdDb) << "the plain render must reach the threshold";
    const double reduction = (detectorDb - kThresholdDb) * kSlope + kThresholdDb - detectorDb;
    EXPECT_NEAR(heldLevelDb(ducked.channels[0]) - plainDb, reduction, kLevelToleranceDb)
        << "plain " << plainDb << " dB, detector " << detectorDb << " dB";
}

// A host that deactivates and activates the instance again (a rate or block-size change in a
// DAW, here also with a detour through another rate) keeps the bus send and the sidechain link:
// a note played afterwards sounds as it does in a fresh instance.
TEST_F(CrossModuleEndToEnd, BusSendAndSidechainKeepWorkingAfterTheHostReactivates)
{
    const std::vector<std::string> phrase { "--phrase", "69:0.5:1", "--rate", "48000", "--length", "1.6" };
    const std::vector<std::vector<std::string>> reactivations {
        { "--reactivate", "0.25" },
        { "--reactivate", "0.25", "--reactivate-rate", "44100" },
        { "--reactivate", "0.25", "--reactivate-block", "64" },
        { "--reactivate", "0.25", "--reactivate-rate", "96000", "--reactivate-block", "1024" } };
    for (const char* preset : { kBusSendPreset, kSidechainPreset }) {
        const std::vector<float> fresh = leftOf(renderFrom(preset, phrase, "fresh.wav"));
        const double freshDb = levelDbBetween(fresh, kCrossModuleRate, 0.9, 1.4, kSilenceFloorDb);
        ASSERT_GT(freshDb, -40.0) << preset;
        for (const auto& reactivation : reactivations) {
            std::vector<std::string> args = phrase;
            args.insert(args.end(), reactivation.begin(), reactivation.end());
            const std::vector<float> again = leftOf(render(args, "reactivated.wav"));
            ASSERT_EQ(again.size(), fresh.size()) << preset;
            EXPECT_NEAR(levelDbBetween(again, kCrossModuleRate, 0.9, 1.4, kSilenceFloorDb), freshDb, 0.1)
                << preset << " " << reactivation.back();
            // Sample for sample while the note is held; the blocks rendered during a detour move
            // the control ticks, so the note's very end may fall one control period later.
            double largest = 0.0;
            for (std::size_t i = static_cast<std::size_t>(0.5 * kCrossModuleRate); i < static_cast<std::size_t>(1.5 * kCrossModuleRate); ++i)
                largest = std::max(largest, static_cast<double>(std::fabs(again[i] - fresh[i])));
            EXPECT_LT(largest, 1.0e-3) << preset << " " << reactivation.back() << ": the note after reactivation";
        }
    }
}

} // namespace Felu::Test

#endif
