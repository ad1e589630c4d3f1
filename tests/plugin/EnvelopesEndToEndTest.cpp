// End-to-end runs of the test host against the product plug-in with a temporary copy of
// the factory content whose initial preset holds an envelope, checked on the rendered level.

#include "tests/support/FactoryContentCopy.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#ifdef FELU_PRODUCT_PLUGIN_BINARY

namespace Felu::Test {
namespace {

// Measures envelope timing from the rendered sound alone: a test overwrites the Init preset or
// keeps the one there, renders a phrase and reduces the left channel to one decibel value per 10
// ms window. Small helpers convert between seconds and window indices, so attack, sustain, release
// and silence are read off that list. The preset has to be written before the render, and the
// length of the list has to be checked before it is read at a fixed time.
constexpr double kEnvelopesRate = 48000.0;
constexpr double kWindowSeconds = 0.01;
constexpr double kSilenceDb = -120.0;
constexpr const char* kInitPreset = "data.mvcz/presets/Init.mvcp";

// An initial preset of one Ombra-K oscillator and the envelope module `envelope` (JSON) as main envelope.
std::string presetWithEnvelope(const std::string& envelope)
{
    return R"({"path": "@VorInstrument", "uid": "instrument", "programName": "Init", "layers": [)"
           R"({"path": "@VorLayer", "uid": "layer1", "instanceName": "Layer 1",)"
           R"("oscs": [{"path": "@OmbraKOsc", "uid": "osc1", "instanceName": "Ombra-K 1"}],)"
           R"("mods": [)" + envelope + R"(], "mainEnv": "env1"}]})";
}

class EnvelopesEndToEnd : public FactoryContentCopy {
protected:
    // Renders `phrase` at 48 kHz and answers the level of the left channel in 10 ms windows, in dB.
    std::vector<double> renderLevels(const std::string& phrase, double seconds, const char* name)
    {
        const WavAudio audio = render({ "--phrase", phrase, "--rate", "48000", "--length", std::to_string(seconds) },
                                      std::string(name) + ".wav");
        std::vector<double> levels;
        // A render without audio gives an empty list, which the callers' length checks reject
        // before they index it.
        if (audio.channels.empty())
            return levels;
        const auto window = static_cast<std::size_t>(kWindowSeconds * kEnvelopesRate);
        const std::vector<float>& left = audio.channels.front();
        for (std::size_t start = 0; start + window <= left.size(); start += window) {
            double sum = 0.0;
            for (std::size_t i = start; i < start + window; ++i)
                sum += static_cast<double>(left[i]) * left[i];
            const double rms = std::sqrt(sum / static_cast<double>(window));
            // The logarithm of zero is minus infinity, so a window of pure zeros is stored as -240
            // dB: finite in averages, yet under the -120 dB silence limit.
            levels.push_back(rms > 0.0 ? 20.0 * std::log10(rms) : kSilenceDb * 2.0);
        }
        return levels;
    }

    // Gives the middle of the window: window 9 covers 0.09 to 0.10 s and answers 0.095.
    static double seconds(std::size_t window) { return (static_cast<double>(window) + 0.5) * kWindowSeconds; }
    static std::size_t windowAt(double time) { return static_cast<std::size_t>(time / kWindowSeconds); }

    // Averages the decibel values themselves, not the power; `to` is exclusive, and a range
    // without windows answers -120 dB.
    static double meanLevel(const std::vector<double>& levels, double from, double to)
    {
        double sum = 0.0;
        std::size_t count = 0;
        for (std::size_t w = windowAt(from); w < windowAt(to) && w < levels.size(); ++w, ++count)
            sum += levels[w];
        return count > 0 ? sum / static_cast<double>(count) : kSilenceDb;
    }

    // The first window from `from` on whose level stays below kSilenceDb.
    static double silenceAfter(const std::vector<double>& levels, double from)
    {
        for (std::size_t w = windowAt(from); w < levels.size(); ++w)
            if (levels[w] < kSilenceDb)
                return static_cast<double>(w) * kWindowSeconds;
        // Far outside the callers' tolerances, so a signal that does not fall silent fails their
        // comparison.
        return 1e9;
    }
};

} // namespace

TEST_F(EnvelopesEndToEnd, AnEnvelopeShapesTheNoteAndItsReleaseEndsTheVoice)
{
    data.write(kInitPreset, presetWithEnvelope(
        R"({"path": "@ADSR", "uid": "env1", "pluginSettings": {"minAttackTime": 100, "maxAttackTime": 100,)"
        R"("minHoldTime": 0, "maxHoldTime": 0, "minDecayTime": 100, "maxDecayTime": 100,)"
        R"("minReleaseTime": 400, "maxReleaseTime": 400},)"
        R"("parameters": [1, 0, 0, 1, 0, 0, 0, 0.5, 0.5, 0.5, 0.5, 0.5, 0, 0, 0, 0, 0, 0, 0]})"));
    const std::vector<double> levels = renderLevels("81:0:1", 2.0, "adsr");
    ASSERT_GT(levels.size(), windowAt(1.8));

    // The search ends at 0.5 s, well past the 100 ms attack; the length check above keeps that end
    // iterator valid.
    const auto peak = std::max_element(levels.begin(), levels.begin() + static_cast<long>(windowAt(0.5)));
    const double peakTime = seconds(static_cast<std::size_t>(peak - levels.begin()));
    EXPECT_NEAR(peakTime, 0.1, 0.02);
    const double sustain = meanLevel(levels, 0.5, 0.95);
    // Half the amplitude is -6.02 dB, which serves twice: as the sustain level under the peak, and
    // as the fall after 200 of the 400 ms release. Silence is then due at 1.0 + 0.4 = 1.4 s.
    EXPECT_NEAR(*peak - sustain, 6.0, 0.5);
    EXPECT_NEAR(sustain - levels[windowAt(1.2)], 6.0, 1.0) << "halfway through the release";
    EXPECT_NEAR(silenceAfter(levels, 1.0) - 1.0, 0.4, 0.03) << "silence after the release, not a 3 ms fade";
}

TEST_F(EnvelopesEndToEnd, TheExtendedEnvelopesTimescaleQuartersTheAttack)
{
    // Puts `timescale` in as the 19th parameter: 0.5 leaves the 400 ms attack as set, 0 divides it
    // by four. Answers -1 when the render is too short, which the asserts below reject.
    const auto attackTime = [this](const char* timescale, const char* name) {
        data.write(kInitPreset, presetWithEnvelope(
            R"({"path": "@ADSRxt", "uid": "env1", "pluginSettings": {"maxDelayTime": 0,)"
            R"("minAttackTime": 400, "maxAttackTime": 400},)"
            R"("parameters": [1, 0, 0, 1, 0, 0, 0, 0, 0.5, 0.5, 0.5, 1, 1, 0.1, 0, 0, 0, 0, )" + std::string(timescale) +
            R"(, 0, 0, 0, 0]})"));
        const std::vector<double> levels = renderLevels("81:0:1.5", 1.6, name);
        if (levels.size() <= windowAt(1.4))
            return -1.0;
        const double held = meanLevel(levels, 1.1, 1.4);
        // The attack counts as over at the first window within 1 dB of the held level. On a linear
        // ramp that is 10^(-1/20) = 0.89 of full amplitude, hence the factor 0.9 below: 0.36 s and
        // 0.09 s.
        for (std::size_t w = 0; w < levels.size(); ++w)
            if (levels[w] > held - 1.0)
                return seconds(w);
        return -1.0;
    };
    const double normal = attackTime("0.5", "normal");
    const double quarter = attackTime("0", "quarter");
    ASSERT_GT(normal, 0.0);
    ASSERT_GT(quarter, 0.0);
    EXPECT_NEAR(normal, 0.4 * 0.9, 0.03);
    EXPECT_NEAR(quarter, 0.1 * 0.9, 0.02);
}

TEST_F(EnvelopesEndToEnd, TheFactoryInitialPresetsTailFollowsItsRelease)
{
    const std::vector<double> levels = renderLevels("60:0:0.5,64:0.5:0.5", 1.6, "factory");
    ASSERT_GT(levels.size(), windowAt(1.5));
    const double before = meanLevel(levels, 0.85, 0.99);
    const double tail = levels[windowAt(1.1)];
    // A linear fall over 300 ms is down to two thirds after 100 ms, about 3.5 dB, which lies
    // inside the 1 to 8 dB allowed.
    EXPECT_LT(before - tail, 8.0) << "100 ms into a 300 ms release";
    EXPECT_GT(before - tail, 1.0);
    EXPECT_NEAR(silenceAfter(levels, 1.0) - 1.0, 0.3, 0.04);
}

TEST_F(EnvelopesEndToEnd, TheSecondFactoryPresetPlaysAsTheInitialPreset)
{
    data.write(kInitPreset, readFileBytes(data / "data.mvcz/presets/Pressure Swell.mvcp"));
    const std::vector<double> levels = renderLevels("69:0:1", 2.0, "swell");
    ASSERT_GT(levels.size(), windowAt(1.9));
    EXPECT_GT(meanLevel(levels, 0.5, 0.9), -40.0);
    EXPECT_LT(levels[windowAt(1.9)], meanLevel(levels, 0.5, 0.9) - 20.0) << "released within a second";
}

} // namespace Felu::Test

#endif
