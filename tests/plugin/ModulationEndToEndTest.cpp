// End-to-end runs of the test host against the product plug-in with a temporary copy of the
// factory content whose initial preset plays the wrapped library tremolo (synced) and chorus
// ("Tremolo Chorus Keys"), and a variant without the tremolo written here.

#include "tests/support/FactoryContentCopy.h"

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

constexpr double kTremoloKeysRate = 48000.0;
constexpr const char* kTremoloKeysPreset = "Tremolo Chorus Keys.mvcp";
constexpr double kTremoloKeysTempo = 90.0;
constexpr double kTremoloKeysBeatSeconds = 60.0 / kTremoloKeysTempo; // one dip per beat: 1.5 Hz
constexpr double kEnvelopeWindowSeconds = 0.01;
constexpr double kSteadyFromSeconds = 0.1;
constexpr double kSteadyToSeconds = 1.9;
constexpr double kMinDipDb = 20.0;
constexpr double kDipSpacingTolerance = 0.05; // seconds

class ModulationEndToEnd : public FactoryContentCopy {
protected:
    // Middle C held for the whole 2 s render at 48 kHz, at 90 BPM with the transport playing.
    std::vector<float> renderKeys(const std::string& name)
    {
        std::vector<std::string> args = noteArgs("60", "2", "48000", "2");
        args.insert(args.end(), { "--tempo", "90", "--transport", "play" });
        return leftOf(renderFrom(name, args, "keys.wav"));
    }

    // RMS levels in dB of consecutive 10 ms windows over the steady part.
    static std::vector<double> envelopeDb(const std::vector<float>& x)
    {
        std::vector<double> levels;
        for (double t = kSteadyFromSeconds; t + kEnvelopeWindowSeconds <= kSteadyToSeconds; t += kEnvelopeWindowSeconds)
            levels.push_back(levelDbBetween(x, kTremoloKeysRate, t, t + kEnvelopeWindowSeconds, kSilenceFloorDb));
        return levels;
    }

    // The centres in seconds of the runs of windows at least `depthDb` below the loudest one.
    static std::vector<double> dipCentres(const std::vector<double>& levels, double depthDb)
    {
        const double loudest = *std::max_element(levels.begin(), levels.end());
        std::vector<double> centres;
        std::size_t i = 0;
        while (i < levels.size()) {
            if (levels[i] > loudest - depthDb) {
                ++i;
                continue;
            }
            const std::size_t start = i;
            while (i < levels.size() && levels[i] <= loudest - depthDb)
                ++i;
            centres.push_back(kSteadyFromSeconds + (static_cast<double>(start + i) * 0.5 + 0.5) * kEnvelopeWindowSeconds);
        }
        return centres;
    }
};

} // namespace

TEST_F(ModulationEndToEnd, TheSyncedTremoloDipsOncePerBeatAndTheChorusAloneDoesNot)
{
    picojson::value preset = readPreset(kTremoloKeysPreset);
    auto& fxs = layerOf(preset)["fxs"].get<picojson::array>();
    ASSERT_EQ(fxs.size(), 2u);
    EXPECT_EQ(fxs[0].get("path").to_str(), "@Z5VintageTremolo");
    EXPECT_EQ(fxs[1].get("path").to_str(), "@Z5Chorus");
    fxs.erase(fxs.begin());
    writePreset("Chorus Keys.mvcp", preset);

    const std::vector<float> keys = renderKeys(kTremoloKeysPreset);
    const std::vector<float> chorusOnly = renderKeys("Chorus Keys.mvcp");
    ASSERT_EQ(keys.size(), static_cast<std::size_t>(2.0 * kTremoloKeysRate)) << lastErr;
    ASSERT_EQ(chorusOnly.size(), keys.size()) << lastErr;
    for (const auto* render : { &keys, &chorusOnly })
        for (float sample : *render)
            ASSERT_TRUE(std::isfinite(sample));
    const std::vector<double> levels = envelopeDb(keys);
    const std::vector<double> chorusLevels = envelopeDb(chorusOnly);
    ASSERT_GT(*std::max_element(levels.begin(), levels.end()), kNoteAudibleDb);

    // The chorus sweeps a comb through the tone and moves its level by some dB once per LFO
    // cycle, but never 20 dB; the tremolo dips deeper than that.
    EXPECT_TRUE(dipCentres(chorusLevels, kMinDipDb).empty()) << "the chorus alone dips 20 dB";
    EXPECT_GE(dipCentres(levels, kMinDipDb).size(), 2u) << "no dips 20 dB deep";
    // What the tremolo adds to the chorus alone: one dip per beat.
    std::vector<double> tremoloDb(levels.size());
    for (std::size_t i = 0; i < levels.size(); ++i)
        tremoloDb[i] = levels[i] - chorusLevels[i];
    const std::vector<double> dips = dipCentres(tremoloDb, kMinDipDb);
    ASSERT_GE(dips.size(), 2u) << "the tremolo adds no dips 20 dB deep";
    for (std::size_t k = 1; k < dips.size(); ++k)
        EXPECT_NEAR(dips[k] - dips[k - 1], kTremoloKeysBeatSeconds, kDipSpacingTolerance) << "dip " << k;
}

} // namespace Felu::Test

#endif
