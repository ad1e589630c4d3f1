// End-to-end runs of the test host against the product plug-in with a temporary copy of the
// factory content whose initial preset holds an LFO modulator linked to the oscillator's level.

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

constexpr double kLfosRate = 48000.0;
constexpr double kLfosWindowSeconds = 0.01;
constexpr double kLfosNoteSeconds = 3.0;
// Windows this close to the note's ends are left out of the level envelope.
constexpr double kEdgeSeconds = 0.05;
constexpr const char* kLfosInitPreset = "data.mvcz/presets/Init.mvcp";
// "Speed" 0.65 with the default 0.1 … 20 Hz range: 0.1 + 19.9 × 0.65⁴ Hz, shown as "3.65 Hz".
constexpr float kSpeed = 0.65f;
constexpr double kLfoHz = 0.1 + 19.9 * 0.65 * 0.65 * 0.65 * 0.65;
constexpr double kPeakToleranceHz = 0.2;
constexpr double kLowestScanHz = 0.5;
constexpr double kHighestScanHz = 20.0;
constexpr double kScanStepHz = 0.01;

// An initial preset of one Ombra-K oscillator and the modulators `mods` (JSON), without an envelope.
std::string presetWithModulators(const std::string& mods)
{
    return R"({"path": "@VorInstrument", "uid": "instrument", "programName": "Init", "layers": [)"
           R"({"path": "@VorLayer", "uid": "layer1", "instanceName": "Layer 1",)"
           R"("oscs": [{"path": "@OmbraKOsc", "uid": "osc1", "instanceName": "Ombra-K 1"}],)"
           R"("mods": [)" + mods + R"(]}]})";
}

// A global extended LFO with "Sine" at kSpeed on Level1 (parameter 15).
std::string sineLfoOnLevel(float modAmount)
{
    return R"({"path": "lLFX", "uid": "lfo1", "parameters": [1, 0, 0, )" + std::to_string(modAmount) +
           R"(, 0, 0, 0, 0.5, 0, 1, )" + std::to_string(kSpeed) +
           R"(, 0.5, 0, 0, 0.5, 0, 0, 0, 0], "links": [{"uid": "osc1", "p": 15, "k": 1}]})";
}

class LfosEndToEnd : public FactoryContentCopy {
protected:
    // Holds note 69 for kLfosNoteSeconds at 48 kHz from the initial preset `preset` (a file under
    // presets/) and answers the left channel's RMS in 10 ms windows, linear.
    std::vector<float> levelEnvelope(const std::string& preset, const char* name)
    {
        const WavAudio audio = renderFrom(
            preset, noteArgs("69", std::to_string(kLfosNoteSeconds), "48000", std::to_string(kLfosNoteSeconds)),
            std::string(name) + ".wav");
        std::vector<float> levels;
        if (audio.channels.empty())
            return levels;
        const std::vector<float>& left = audio.channels.front();
        EXPECT_TRUE(allFiniteAndNormal(left));
        const auto window = static_cast<std::size_t>(kLfosWindowSeconds * kLfosRate);
        const auto from = static_cast<std::size_t>(kEdgeSeconds * kLfosRate);
        const auto to = std::min(left.size(), static_cast<std::size_t>((kLfosNoteSeconds - kEdgeSeconds) * kLfosRate));
        for (std::size_t start = from; start + window <= to; start += window) {
            double sum = 0.0;
            for (std::size_t i = start; i < start + window; ++i)
                sum += static_cast<double>(left[i]) * left[i];
            levels.push_back(static_cast<float>(std::sqrt(sum / static_cast<double>(window))));
        }
        return levels;
    }

    std::string writePreset(const std::string& name, const std::string& mods)
    {
        data.write("data.mvcz/presets/" + name, presetWithModulators(mods));
        return name;
    }

    static double mean(const std::vector<float>& values)
    {
        double sum = 0.0;
        for (float v : values)
            sum += v;
        return values.empty() ? 0.0 : sum / static_cast<double>(values.size());
    }

    // Standard deviation over the mean: how deep the level moves.
    static double relativeDepth(const std::vector<float>& levels)
    {
        const double m = mean(levels);
        double sum = 0.0;
        for (float v : levels)
            sum += (v - m) * (v - m);
        return levels.empty() || m <= 0.0 ? 0.0 : std::sqrt(sum / static_cast<double>(levels.size())) / m;
    }

    // The frequency in Hz where the level envelope (mean removed) moves most.
    static double strongestRate(const std::vector<float>& levels)
    {
        const double m = mean(levels);
        std::vector<float> centred;
        for (float v : levels)
            centred.push_back(static_cast<float>(v - m));
        double best = 0.0;
        double bestMagnitude = -1.0;
        for (double hz = kLowestScanHz; hz <= kHighestScanHz; hz += kScanStepHz) {
            const double magnitude = windowedMagnitudeAt(centred, 1.0 / kLfosWindowSeconds, hz);
            if (magnitude > bestMagnitude) {
                bestMagnitude = magnitude;
                best = hz;
            }
        }
        return best;
    }
};

} // namespace

TEST_F(LfosEndToEnd, ASineLfoOnTheLevelMovesItAtItsDisplayedRateAsDeepAsItsModAmount)
{
    struct Case {
        float modAmount;
        const char* name;
    };
    const Case cases[] = { { 1.0f, "full" }, { 0.5f, "half" }, { 0.0f, "none" } };
    // The unlinked note's own ripple: 440 Hz does not fill 10 ms windows with whole cycles.
    const double plainDepth = relativeDepth(levelEnvelope(writePreset("Plain.mvcp", ""), "plain"));
    std::vector<double> depths;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::vector<float> levels =
            levelEnvelope(writePreset(std::string("Sine ") + c.name + ".mvcp", sineLfoOnLevel(c.modAmount)), c.name);
        ASSERT_GT(levels.size(), 200u);
        depths.push_back(relativeDepth(levels));
        std::printf("Mod amount %.1f: relative depth %.4f, strongest rate %.2f Hz (LFO %.3f Hz)\n", c.modAmount,
                    depths.back(), strongestRate(levels), kLfoHz);
        if (c.modAmount > 0.0f) {
            EXPECT_NEAR(strongestRate(levels), kLfoHz, kPeakToleranceHz);
        }
    }
    EXPECT_GT(depths[0], 0.2) << "full depth takes the level from silence to its top";
    // The level follows 1 − a (1 − y): a = 1 swings σ(y) around 0.5, a = 0.5 swings σ(y) / 2 around 0.75.
    EXPECT_NEAR(depths[1] / depths[0], (0.5 / 0.75) / (1.0 / 0.5), 0.05)
        << "half the amount swings half as far around a higher mean";
    EXPECT_NEAR(depths[2], plainDepth, 0.002) << "Mod amount 0 leaves the level as flat as the unlinked note";
}

TEST_F(LfosEndToEnd, ALorenzLfoAtItsDefaultsKeepsTheLevelFiniteAndWithinTheLinksRange)
{
    const std::vector<float> unlinked = levelEnvelope(writePreset("Plain.mvcp", ""), "plain");
    const std::vector<float> levels = levelEnvelope(
        writePreset("Lorenz.mvcp", R"({"path": "LorenzLfo", "uid": "lorenz1", "links": [{"uid": "osc1", "p": 15, "k": 1}]})"),
        "lorenz");
    ASSERT_GT(levels.size(), 200u);
    ASSERT_EQ(levels.size(), unlinked.size());
    const double top = *std::max_element(unlinked.begin(), unlinked.end());
    for (std::size_t w = 0; w < levels.size(); ++w) {
        ASSERT_TRUE(std::isfinite(levels[w])) << w;
        ASSERT_LE(levels[w], top * 1.02) << "the link only scales the level down, window " << w;
    }
    // At the defaults the outputs start at 0.5125 and drift slowly: the level stays well inside its range.
    const double ratio = mean(levels) / mean(unlinked);
    std::printf("Lorenz LFO on the level: %.3f of the unlinked level\n", ratio);
    EXPECT_GT(ratio, 0.2);
    EXPECT_LT(ratio, 0.9);
}

TEST_F(LfosEndToEnd, TheChaosTremoloFactoryPresetTremblesAtItsLfoRate)
{
    const std::vector<float> levels = levelEnvelope("Chaos Tremolo.mvcp", "factory");
    ASSERT_GT(levels.size(), 200u);
    const double rate = strongestRate(levels);
    std::printf("Chaos Tremolo: relative depth %.4f, strongest rate %.2f Hz\n", relativeDepth(levels), rate);
    EXPECT_NEAR(rate, kLfoHz, kPeakToleranceHz);
    EXPECT_GT(relativeDepth(levels), 0.1);
}

TEST_F(LfosEndToEnd, TheRosslerDriftFactoryPresetMovesTheLevelWithinTheLinksRange)
{
    const std::vector<float> unlinked = levelEnvelope(writePreset("Plain.mvcp", ""), "plain");
    const std::vector<float> levels = levelEnvelope("Rossler Drift.mvcp", "rossler");
    ASSERT_GT(levels.size(), 200u);
    ASSERT_EQ(levels.size(), unlinked.size());
    const double top = *std::max_element(unlinked.begin(), unlinked.end());
    for (std::size_t w = 0; w < levels.size(); ++w)
        ASSERT_LE(levels[w], top * 1.02) << "window " << w;
    std::printf("Rossler Drift: relative depth %.4f against %.4f unlinked, %.3f of the unlinked level\n",
                relativeDepth(levels), relativeDepth(unlinked), mean(levels) / mean(unlinked));
    EXPECT_GT(relativeDepth(levels), relativeDepth(unlinked) + 0.05) << "the level drifts";
}

TEST_F(LfosEndToEnd, TheCurvedLevelFactoryPresetScalesTheLevelByItsCurvesValue)
{
    // Input 0.5 on four points 0, 0.1, 0.4, 1: halfway between 0.1 and 0.4.
    constexpr double kCurveValue = 0.25;
    // The same preset with the curve's link removed: the oscillator plays at its own gain.
    picojson::value plain = readPreset("Curved Level.mvcp");
    for (auto& module : layerOf(plain)["mods"].get<picojson::array>())
        module.get<picojson::object>().erase("links");
    FactoryContentCopy::writePreset("Plain.mvcp", plain);
    const std::vector<float> unlinked = levelEnvelope("Plain.mvcp", "plain");
    const std::vector<float> levels = levelEnvelope("Curved Level.mvcp", "curve");
    ASSERT_GT(levels.size(), 200u);
    const double ratio = mean(levels) / mean(unlinked);
    std::printf("Curved Level: %.4f of the unlinked level\n", ratio);
    EXPECT_NEAR(ratio, kCurveValue, 0.01);
}

} // namespace Felu::Test

#endif
