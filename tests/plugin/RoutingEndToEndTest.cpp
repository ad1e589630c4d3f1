// End-to-end runs of the test host against the product plug-in with a temporary copy of the
// factory content whose initial preset runs the routing containers, checked on the render.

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

constexpr double kRoutingRate = 48000.0;
constexpr double kNoteHz = 440.0;
constexpr std::size_t kRoutingFftSize = 8192;
constexpr const char* kRoutingPreset = "FX - Crossover.mvcp";
constexpr double kRoutingSilenceDb = -240.0;

class RoutingEndToEnd : public FactoryContentCopy {
protected:
    // A4 held for 1 s at 48 kHz from the initial preset `name`; the left channel.
    std::vector<float> renderA4(const std::string& name)
    {
        return leftOf(renderFrom(name, noteArgs("69", "1", "48000", "1"), "a4.wav"));
    }

    // The phrase `phrase` over `seconds` at 48 kHz from the initial preset `name`; the left channel.
    std::vector<float> renderPhrase(const std::string& name, const std::string& phrase, const std::string& seconds)
    {
        return leftOf(renderFrom(name, { "--phrase", phrase, "--rate", "48000", "--length", seconds }, "phrase.wav"));
    }

};

// RMS level in dB of `samples` between `from` and `to` seconds at kRoutingRate; silence reads kRoutingSilenceDb.
double levelDbBetween(const std::vector<float>& samples, double from, double to)
{
    return Felu::Test::levelDbBetween(samples, kRoutingRate, from, to, kRoutingSilenceDb);
}

} // namespace

// The crossover presets silence their high bands: "FX - Crossover" (three bands, then
// mid/side) and "FX - Band Splits" (two and four bands, points far from the note at 7 kHz;
// 20 Hz, 3.5 kHz and 8 kHz). Against the same preset without effects the note stays and the
// highs go.
TEST_F(RoutingEndToEnd, TheCrossoverPresetsKeepTheNoteAndSilenceTheirHighBands)
{
    struct Case {
        const char* preset;
        double highFrom;
    };
    const Case cases[] = { { kRoutingPreset, 5000.0 }, { "FX - Band Splits.mvcp", 10000.0 } };
    constexpr double kHighTo = 20000.0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.preset);
        picojson::value dry = readPreset(c.preset);
        layerOf(dry).erase("fxs");
        writePreset("Dry.mvcp", dry);

        const std::vector<float> dryRender = renderA4("Dry.mvcp");
        const std::vector<float> wetRender = renderA4(c.preset);
        ASSERT_GE(dryRender.size(), kRoutingFftSize);
        ASSERT_GE(wetRender.size(), kRoutingFftSize);
        const std::vector<double> plain = welchSpectrum(dryRender, kRoutingFftSize);
        const std::vector<double> split = welchSpectrum(wetRender, kRoutingFftSize);
        const double note = bandLevelDb(split, kRoutingRate, kNoteHz * 0.95, kNoteHz * 1.05)
                            - bandLevelDb(plain, kRoutingRate, kNoteHz * 0.95, kNoteHz * 1.05);
        const double high = bandLevelDb(split, kRoutingRate, c.highFrom, kHighTo) - bandLevelDb(plain, kRoutingRate, c.highFrom, kHighTo);
        std::printf("%s: note %+.2f dB, highs %+.2f dB\n", c.preset, note, high);
        EXPECT_NEAR(note, 0.0, 1.0);
        EXPECT_LT(high, -20.0);
    }
}

// A layer's velocity modulator linked to a gain: once with the gain directly in the layer's
// effects, once with the gain inside an FX group there (serial mode). Both must follow the
// velocity alike.
TEST_F(RoutingEndToEnd, ALayerModulatorMovesAGainInsideAnFxGroupAsItMovesOneInTheLayer)
{
    constexpr const char* kPhrase = "69:0:0.8:0.251968503937,69:1:0.8:1"; // velocities 32 and 127
    constexpr double kSoftFrom = 0.2, kSoftTo = 0.7, kLoudFrom = 1.2, kLoudTo = 1.7;
    constexpr double kMinSpreadDb = 3.0;
    constexpr double kAlikeDb = 1.0;

    // Per-voice gain and group, so each note's velocity reaches its own gain voice.
    const std::string gain = R"({"path": "@Gain", "uid": "velGain", "instanceName": "Gain", "processingLevel": 0,
                                 "parameters": ["-", "-", "-", "-", "-", 0.5]})";
    const std::string layerStart = R"({"path": "@VorInstrument", "uid": "instrument", "programName": "Velocity Gain",
      "layers": [{"path": "@VorLayer", "uid": "layer1", "instanceName": "Layer 1",
        "oscs": [{"path": "@OmbraKOsc", "uid": "osc1", "instanceName": "Ombra-K 1"}],
        "mods": [{"path": "nVel", "uid": "vel1", "instanceName": "Velocity 1",
                  "links": [{"uid": "velGain", "p": 5, "k": 1}]}],
        "fxs": [)";
    const std::string layerEnd = "]}]}";
    const std::string direct = layerStart + gain + layerEnd;
    const std::string grouped = layerStart + R"({"path": "@ParallelChain", "uid": "group1",
        "instanceName": "FX Group", "processingLevel": 0, "parameters": ["-", "-", "-", "-", "-", 1], "fxs": [)"
                                + gain + R"(], "mods": []})" + layerEnd;
    data.write("data.mvcz/presets/Direct.mvcp", direct);
    data.write("data.mvcz/presets/Grouped.mvcp", grouped);

    struct Levels {
        double softDb = 0.0;
        double loudDb = 0.0;
    };
    const auto levelsOf = [&](const std::string& name) {
        const std::vector<float> out = renderPhrase(name, kPhrase, "2");
        Levels levels;
        levels.softDb = levelDbBetween(out, kSoftFrom, kSoftTo);
        levels.loudDb = levelDbBetween(out, kLoudFrom, kLoudTo);
        return levels;
    };
    const Levels inLayer = levelsOf("Direct.mvcp");
    const Levels inGroup = levelsOf("Grouped.mvcp");

    EXPECT_GT(inLayer.loudDb - inLayer.softDb, kMinSpreadDb) << inLayer.softDb << " / " << inLayer.loudDb;
    EXPECT_GT(inGroup.loudDb - inGroup.softDb, kMinSpreadDb) << inGroup.softDb << " / " << inGroup.loudDb;
    EXPECT_NEAR(inGroup.softDb, inLayer.softDb, kAlikeDb);
    EXPECT_NEAR(inGroup.loudDb, inLayer.loudDb, kAlikeDb);
}

// A macro at the layer's own level linked to a gain, directly in the layer's effects and inside
// an FX group there (serial mode): the knob moves both gains alike.
TEST_F(RoutingEndToEnd, ALayerLevelMacroMovesAGainInsideAnFxGroupAsItMovesOneInTheLayer)
{
    constexpr const char* kPhrase = "69:0:1:1";
    constexpr double kFrom = 0.2, kTo = 0.9;
    constexpr double kMinSpreadDb = 3.0;
    constexpr double kAlikeDb = 1.0;
    const std::string gain = R"({"path": "@Gain", "uid": "macroGain", "instanceName": "Gain",
                                 "parameters": ["-", "-", "-", "-", "-", 0.5]})";
    const auto preset = [&gain](const std::string& knob, bool grouped) {
        const std::string fx = grouped ? R"({"path": "@ParallelChain", "uid": "group1", "instanceName": "FX Group",
                                             "parameters": ["-", "-", "-", "-", "-", 1], "fxs": [)"
                                             + gain + R"(], "mods": []})"
                                       : gain;
        return R"({"path": "@VorInstrument", "uid": "instrument", "programName": "Macro Gain",
          "layers": [{"path": "@VorLayer", "uid": "layer1", "instanceName": "Layer 1",
            "oscs": [{"path": "@OmbraKOsc", "uid": "osc1", "instanceName": "Ombra-K 1"}],
            "mods": [{"path": "lMAC", "uid": "macro1", "instanceName": "Macro 1", "processingLevel": 1,
                      "parameters": ["-", "-", "-", "-", "-", "-", "-", )"
               + knob + R"(], "links": [{"uid": "macroGain", "p": 5, "k": 1}]}],
            "fxs": [)" + fx + "]}]}";
    };
    const auto levelDbOf = [&](const std::string& knob, bool grouped) {
        data.write("data.mvcz/presets/Macro.mvcp", preset(knob, grouped));
        const std::vector<float> out = renderPhrase("Macro.mvcp", kPhrase, "1");
        return levelDbBetween(out, kFrom, kTo);
    };
    const double lowInLayer = levelDbOf("0.25", false);
    const double highInLayer = levelDbOf("1", false);
    const double lowInGroup = levelDbOf("0.25", true);
    const double highInGroup = levelDbOf("1", true);

    EXPECT_GT(highInLayer - lowInLayer, kMinSpreadDb) << lowInLayer << " / " << highInLayer;
    EXPECT_GT(highInGroup - lowInGroup, kMinSpreadDb) << lowInGroup << " / " << highInGroup;
    EXPECT_NEAR(lowInGroup, lowInLayer, kAlikeDb);
    EXPECT_NEAR(highInGroup, highInLayer, kAlikeDb);
}

} // namespace Felu::Test

#endif
