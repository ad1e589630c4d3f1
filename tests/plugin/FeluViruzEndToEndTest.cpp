// End-to-end runs of the test host against the product plug-in "FELU Viruz.vst3"
// with the factory content copied to a temporary data folder.

#include "tests/support/FactoryContentCopy.h"
#include "tests/support/SpectrumAnalysis.h"
#include "tests/support/XvfbDisplay.h"

#include <gtest/gtest.h>
#include <picojson.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <iostream>
#include <optional>
#include <random>
#include <string>
#include <vector>

#ifdef FELU_PRODUCT_PLUGIN_BINARY

namespace Felu::Test {
namespace {

constexpr int kMidiControllerParameters = 16 * 130;
constexpr const char* kLayerUid = "layer1";

std::string productBundle()
{
    return bundleOfBinary(FELU_PRODUCT_PLUGIN_BINARY);
}

// The factory content in a temporary data folder that the plug-in is pointed at.
class FeluViruzEndToEnd : public FactoryContentCopy {
protected:
    FeluViruzEndToEnd() : failEntry("FELU_VIRUZ_TEST_FAIL_ENTRY", std::nullopt) {}

    HostRun host(std::vector<std::string> args) const
    {
        args.insert(args.begin(), productBundle());
        return runHost(FELU_HOST_EXECUTABLE, args);
    }

    // The factory's parameter list, in file order.
    std::vector<picojson::value> factoryParameters() const
    {
        picojson::value list;
        const auto error = picojson::parse(list, readFileBytes(data / "data.mvcz/parameters.json"));
        EXPECT_TRUE(error.empty()) << error;
        return list.is<picojson::array>() ? list.get<picojson::array>() : std::vector<picojson::value>();
    }

    // The engine state the host saves after `args`, parsed.
    picojson::value engineState(std::vector<std::string> args) const
    {
        args.insert(args.end(), {"--engine-state-out", (data / "engine.json").string()});
        const auto run = host(args);
        EXPECT_EQ(run.exitCode, 0) << run.out << run.err;
        picojson::value state;
        picojson::parse(state, readFileBytes(data / "engine.json"));
        return state;
    }

    // Module parameter `index` of the layer in a saved engine state; NaN when absent.
    static double layerParameter(const picojson::value& state, std::size_t index)
    {
        if (! state.is<picojson::object>())
            return std::nan("");
        const auto& layers = state.get("layers");
        if (! layers.is<picojson::array>())
            return std::nan("");
        for (const auto& layer : layers.get<picojson::array>()) {
            if (! layer.is<picojson::object>() || ! layer.get("uid").is<std::string>() || layer.get("uid").get<std::string>() != kLayerUid)
                continue;
            const auto& values = layer.get("parameters");
            if (values.is<picojson::array>() && index < values.get<picojson::array>().size()) {
                const auto& value = values.get<picojson::array>()[index];
                if (value.is<double>())
                    return value.get<double>();
            }
        }
        return std::nan("");
    }

    ScopedEnv failEntry;
};

TEST_F(FeluViruzEndToEnd, ListsOneInstrumentClassWithNoInputsAndTwoOutputs)
{
    const auto run = host({"--list"});
    ASSERT_EQ(run.exitCode, 0) << run.out << run.err;
    ASSERT_EQ(run.all("class").size(), 1u);
    const auto type = run.first("class");
    EXPECT_EQ(type["name"], "FELU Viruz");
    EXPECT_EQ(type["category"], "Instrument|Synth");
    EXPECT_EQ(type["inputs"], "0");
    EXPECT_EQ(type["outputs"], "2");
    EXPECT_EQ(type["manufacturer"], "kelvarnaudio");
}

TEST_F(FeluViruzEndToEnd, LogsTheProductsNameWhenItCreatesAndInitialisesTheEngine)
{
    const auto run = host({"--list"});
    ASSERT_EQ(run.exitCode, 0) << run.out << run.err;
    EXPECT_NE(run.err.find("Creating VST instance: FELU Viruz\n"), std::string::npos) << run.err;
    EXPECT_NE(run.err.find("Initialising VST: FELU Viruz ("), std::string::npos) << run.err;
}

TEST_F(FeluViruzEndToEnd, HasTheFactoryParametersInOrderThenBypassAndMidiControllers)
{
    const auto factory = factoryParameters();
    ASSERT_FALSE(factory.empty());
    const auto run = host({"--list", "--expect-engine-params", std::to_string(factory.size())});
    ASSERT_EQ(run.exitCode, 0) << run.out << run.err;
    const auto parameters = run.all("param");
    ASSERT_EQ(parameters.size(), factory.size() + 1 + kMidiControllerParameters) << "no Program with one program";
    for (std::size_t i = 0; i < factory.size(); ++i) {
        EXPECT_EQ(parameters[i]["name"], factory[i].get("n").to_str()) << i;
        const bool automatable = ! factory[i].get("cba").is<bool>() || factory[i].get("cba").get<bool>();
        EXPECT_EQ(parameters[i]["automatable"], automatable ? "1" : "0") << i;
        EXPECT_EQ(parameters[i]["wrapper"], "0") << i;
    }
    EXPECT_EQ(parameters[factory.size()]["name"], "Bypass");
    EXPECT_EQ(parameters.back()["name"], "MIDI CC 15|129");
}

TEST_F(FeluViruzEndToEnd, TheHostIsToldEachEngineParametersDefaultAndZeroForBypassAndMidiControllers)
{
    const auto factory = factoryParameters();
    ASSERT_FALSE(factory.empty());
    const auto run = host({"--list"});
    ASSERT_EQ(run.exitCode, 0) << run.out << run.err;
    const auto parameters = run.all("param");
    ASSERT_GT(parameters.size(), factory.size());
    for (std::size_t i = 0; i < factory.size(); ++i) {
        ASSERT_TRUE(factory[i].get("d").is<double>()) << "every factory parameter has a default: " << i;
        EXPECT_NEAR(std::stod(parameters[i]["default"]), factory[i].get("d").get<double>(), 1e-6)
            << parameters[i]["name"];
    }
    EXPECT_EQ(parameters[factory.size()]["name"], "Bypass");
    EXPECT_EQ(std::stod(parameters[factory.size()]["default"]), 0.0);
    EXPECT_EQ(std::stod(parameters.back()["default"]), 0.0) << parameters.back()["name"];
}

TEST_F(FeluViruzEndToEnd, AParameterWithoutItsOwnDefaultOffersTheDefaultOfTheModuleItDrives)
{
    struct Case {
        const char* name;
        std::size_t layerParameter;
    };
    const Case cases[] = {{"Level", 3}, {"Pan", 4}};
    auto list = factoryParameters();
    for (auto& parameter : list)
        for (const auto& c : cases)
            if (parameter.get("n").to_str() == c.name)
                parameter.get<picojson::object>().erase("d");
    data.write("data.mvcz/parameters.json", picojson::value(list).serialize());

    // The Init preset leaves the layer's own parameters at its defaults.
    const auto state = engineState({});
    const auto run = host({"--list"});
    ASSERT_EQ(run.exitCode, 0) << run.out << run.err;
    for (const auto& c : cases) {
        const double moduleDefault = layerParameter(state, c.layerParameter);
        ASSERT_FALSE(std::isnan(moduleDefault)) << c.name;
        const auto parameters = run.all("param");
        const auto found = std::find_if(parameters.begin(), parameters.end(),
                                        [&](const HostRecord& record) { return record["name"] == c.name; });
        ASSERT_NE(found, parameters.end()) << c.name;
        EXPECT_NEAR(std::stod((*found)["default"]), moduleDefault, 1e-6) << c.name;
    }
    EXPECT_GT(layerParameter(state, cases[0].layerParameter), 0.0) << "a default of 0 would not tell an answer from none";
}

TEST_F(FeluViruzEndToEnd, StateRoundTripsToIdenticalBytesHoldingTheBankRecord)
{
    const std::vector<std::string> cases[] = {{}, {"--set", "Level=0.25"}, {"--set", "Pan=0.1", "--set", "Legato=1"}};
    for (const auto& extra : cases) {
        auto args = extra;
        args.push_back("--round-trip");
        const auto run = host(args);
        const auto label = extra.empty() ? std::string("right after creation") : extra.back();
        ASSERT_EQ(run.exitCode, 0) << label << run.out << run.err;
        EXPECT_EQ(run.first("round-trip")["identical"], "1") << label;
        EXPECT_EQ(run.first("round-trip")["fbch"], "1") << label;
    }
}

TEST_F(FeluViruzEndToEnd, AutomatedParametersReachTheTargetedModuleThroughTheirMapping)
{
    struct Case {
        const char* set;
        std::size_t moduleParameter;
        double expected;
    };
    const Case cases[] = {
        {"Level=0.25", 3, 0.25},
        {"Pan=0.75", 4, 0.75},
        {"Fade In=0.5", 2, 0.25}, // mapped onto 0..0.5
    };
    for (const auto& c : cases) {
        const auto state = engineState({"--set", c.set});
        EXPECT_NEAR(layerParameter(state, c.moduleParameter), c.expected, 1e-6) << c.set;
    }
}

// One note of a second at 0.5 s, rendered for 2 s at 48 kHz in 512-frame blocks.
constexpr const char* kOneNote = "69:0.5:1";
constexpr int kRenderRate = 48000;
constexpr std::size_t kRenderBlock = 512;
constexpr std::size_t kNoteOnset = kRenderRate / 2;

// The largest magnitude of `samples` over [from, from + count).
float peakOf(const std::vector<float>& samples, std::size_t from, std::size_t count)
{
    float peak = 0.0f;
    for (std::size_t i = from; i < std::min(samples.size(), from + count); ++i)
        peak = std::max(peak, std::fabs(samples[i]));
    return peak;
}

TEST_F(FeluViruzEndToEnd, AValueSoundsTheSameWhetherTheHostSetsItOrARestoredStateBringsItBack)
{
    const char* const cases[] = {"Level=0.25", "Pan=0.2", "Fade In=0.6", "Osc Level=0.4", "Osc Transpose=0.75", "Osc Shape=0.7"};
    for (const char* set : cases) {
        SCOPED_TRACE(set);
        const auto state = data / "set.state";
        const auto setWav = data / "set.wav";
        const auto restoredWav = data / "restored.wav";
        const auto setRun = host({"--set", set, "--save-state", state.string(), "--phrase", kOneNote, "--length", "2",
                                  "--render", setWav.string()});
        ASSERT_EQ(setRun.exitCode, 0) << setRun.out << setRun.err;
        const auto restoredRun = host({"--load-state", state.string(), "--phrase", kOneNote, "--length", "2",
                                       "--render", restoredWav.string()});
        ASSERT_EQ(restoredRun.exitCode, 0) << restoredRun.out << restoredRun.err;

        const WavAudio bySet = readFloatWav(setWav);
        const WavAudio byState = readFloatWav(restoredWav);
        ASSERT_EQ(bySet.channels.size(), 2u);
        ASSERT_EQ(byState.channels.size(), 2u);
        ASSERT_EQ(bySet.frames(), byState.frames());
        ASSERT_GT(peakOf(bySet.channels[0], 0, bySet.frames()) + peakOf(bySet.channels[1], 0, bySet.frames()), 0.01f);
        for (std::size_t channel = 0; channel < 2; ++channel) {
            for (std::size_t i = kRenderBlock; i < bySet.frames(); ++i)
                ASSERT_EQ(bySet.channels[channel][i], byState.channels[channel][i]) << "channel " << channel << " frame " << i;
        }
    }
}

TEST_F(FeluViruzEndToEnd, ALevelSetInSilencePlaysTheNextNoteAtThatLevelFromItsFirstMillisecond)
{
    const auto defaultWav = data / "default.wav";
    const auto quarterWav = data / "quarter.wav";
    ASSERT_EQ(host({"--phrase", kOneNote, "--length", "2", "--render", defaultWav.string()}).exitCode, 0);
    ASSERT_EQ(host({"--set", "Level=0.25", "--phrase", kOneNote, "--length", "2", "--render", quarterWav.string()}).exitCode, 0);
    const auto full = readFloatWav(defaultWav).channels;
    const auto quarter = readFloatWav(quarterWav).channels;
    ASSERT_EQ(full.size(), 2u);
    ASSERT_EQ(quarter.size(), 2u);

    constexpr std::size_t kFirstMs = kRenderRate / 100;               // the first 10 ms of the note
    constexpr std::size_t kSteadyFrom = kNoteOnset + kRenderRate / 10; // 100 ms in
    constexpr std::size_t kSteadyLength = kRenderRate * 3 / 10;
    constexpr float kHalfDecibel = 1.0592537f;
    const float steadyFull = peakOf(full[0], kSteadyFrom, kSteadyLength);
    const float steady = peakOf(quarter[0], kSteadyFrom, kSteadyLength);
    ASSERT_GT(steadyFull, 0.01f);
    EXPECT_NEAR(steady / steadyFull, 0.25f, 0.005f) << "the layer's Level is a linear gain";
    const float onset = peakOf(quarter[0], kNoteOnset, kFirstMs);
    EXPECT_LT(onset, steady * kHalfDecibel) << "no burst at the old level";
    EXPECT_GT(onset, steady / kHalfDecibel);
}

TEST_F(FeluViruzEndToEnd, AParameterThatCannotBeAutomatedLeavesTheSavedStateUnchanged)
{
    const auto before = engineState({});
    const auto after = engineState({"--set", "Voices=0.9"});
    ASSERT_TRUE(before.is<picojson::object>());
    EXPECT_EQ(after.serialize(), before.serialize());
}

TEST_F(FeluViruzEndToEnd, RendersAnAudibleTwoChannelWavOfThePhrasesLengthFromTheInitialPreset)
{
    const auto wav = data / "phrase.wav";
    const auto run = host({"--phrase", "60:0:0.5,64:0.5:0.5,67:1:0.5,72:1.5:0.5", "--rate", "48000", "--length", "2.5",
                           "--render", wav.string(), "--expect-sound"});
    ASSERT_EQ(run.exitCode, 0) << run.out << run.err;
    const auto render = run.first("render");
    EXPECT_EQ(render["channels"], "2");
    EXPECT_EQ(render["samples"], "120000");
    EXPECT_EQ(render["nonfinite"], "0");
    EXPECT_TRUE(std::filesystem::exists(wav));
}

TEST_F(FeluViruzEndToEnd, AFailedEngineGivesASilentProcessorWithoutEngineParameters)
{
    const ScopedEnv fail("FELU_VIRUZ_TEST_FAIL_ENTRY", std::string("1"));
    const auto run = host({"--list", "--expect-engine-params", "0", "--note", "60", "--expect-silence"});
    ASSERT_EQ(run.exitCode, 0) << run.out << run.err;
    EXPECT_EQ(run.first("instance")["outputs"], "2");
    EXPECT_EQ(run.first("instance")["name"], "FELU Viruz");
    EXPECT_EQ(run.first("instance")["editor"], "0");
    EXPECT_NE(run.err.find("engine could not be created"), std::string::npos) << run.err;
}

TEST_F(FeluViruzEndToEnd, ACorruptedInitialPresetIsReportedOnceByNameAndTheInstanceStillPlays)
{
    constexpr std::uint32_t kSeed = 7;
    std::cout << "[ seed ] " << kSeed << std::endl;
    std::mt19937 random(kSeed);
    const auto good = readFileBytes(data / "data.mvcz/presets/Init.mvcp");
    std::string noise(good.size(), '\0');
    for (char& byte : noise)
        byte = static_cast<char>(random() & 0xFF);
    struct Case {
        std::string what;
        std::string bytes;
    };
    const Case cases[] = {{"truncated", good.substr(0, good.size() / 3)},
                          {"random bytes, seed " + std::to_string(kSeed), noise}};
    const auto factory = factoryParameters();
    const std::string named = "[alert:caution] Preset not loaded: The preset \"Init.mvcp\" could not be loaded: ";
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        data.write("data.mvcz/presets/Init.mvcp", c.bytes);
        const auto run = host({"--list", "--expect-engine-params", std::to_string(factory.size()), "--set", "Level=0.5",
                               "--note", "60"});
        ASSERT_EQ(run.exitCode, 0) << run.out << run.err;
        // The host's scan creates an instance too: one alert per engine instance.
        const auto count = [&run](const std::string& text) {
            std::size_t found = 0;
            for (auto at = run.err.find(text); at != std::string::npos; at = run.err.find(text, at + 1))
                ++found;
            return found;
        };
        EXPECT_GE(count(named), 1u) << run.err;
        EXPECT_EQ(count(named), count("Creating VST instance: ")) << run.err;
        EXPECT_EQ(run.first("render")["nonfinite"], "0") << run.out;
    }
}

TEST_F(FeluViruzEndToEnd, OpensTheEditorAtTheDescriptionsSizeAndClosesItUnderXvfb)
{
    FELU_REQUIRE_X_DISPLAY();
    picojson::value description;
    picojson::parse(description, readFileBytes(data / "data.mvcz/pluginDescription.json"));
    const auto run = host({"--editor", "2"});
    ASSERT_EQ(run.exitCode, 0) << run.out << run.err;
    const auto editor = run.first("editor");
    EXPECT_EQ(editor["width"], description.get("editorWidth").to_str());
    EXPECT_EQ(editor["height"], description.get("editorHeight").to_str());
    EXPECT_NE(run.err.find("Engine editor: opened"), std::string::npos) << run.err;
    EXPECT_NE(run.err.find("Engine editor: first idle"), std::string::npos) << run.err;
    EXPECT_NE(run.err.find("Closing VST UI: FELU Viruz"), std::string::npos) << run.err;
}

// ---- Filters: each filter module in a preset of its own, against the same layer unfiltered.

constexpr double kFilterNoteHz = 130.81; // note 48
constexpr std::size_t kFilterWindow = 8192;

// A preset of Init's layer with the filter `fx` (a module state object) after its oscillator.
std::string presetWithFilter(const std::string& name, const std::string& fx)
{
    return R"({"path": "@VorInstrument", "uid": "instrument", "programName": ")" + name + R"(",
  "layers": [{"path": "@VorLayer", "uid": "layer1", "instanceName": "Layer 1",
    "oscs": [{"path": "@OmbraKOsc", "uid": "osc1", "instanceName": "Ombra-K 1"}],
    "fxs": [)" + fx + "]}]}";
}

class FeluViruzFilters : public FeluViruzEndToEnd {
protected:
    // The left channel of note 48 held for 1 s at 48 kHz, from the initial preset `preset`.
    std::vector<float> renderNote48(const std::string& preset)
    {
        return leftOf(renderFrom(preset, noteArgs("48", "1", "48000", "1"), "note48.wav"));
    }

    // The factory preset `preset` with its layer's effects removed, written as `name`: the
    // unfiltered reference for that preset's filter.
    std::string writeUnfiltered(const std::string& preset, const std::string& name)
    {
        picojson::value state = readPreset(preset);
        for (auto& layer : state.get<picojson::object>()["layers"].get<picojson::array>())
            layer.get<picojson::object>().erase("fxs");
        writePreset(name, state);
        return name;
    }
};

TEST_F(FeluViruzFilters, EachFilterKeepsTheFundamentalAndCutsTheBandAnOctaveAboveTenTimesItsCutoff)
{
    struct Case {
        const char* tag;
        const char* fx;
        double cutoffHz;
        double minimumCutDb;
    };
    const std::string butterSettings =
        R"("pluginSettings": {"midiTuning": true, "cutoffOffset": 12, "approximateCutoff": false, "monoInput": false})";
    const std::string trf = R"({"path": "@TRF", "uid": "filter1", "processingLevel": 0, "parameters": ["-", "-", "-", 1, "-", 0.5], )"
                            + butterSettings + "}";
    const std::string trf0 = R"({"path": "@TRF0", "uid": "filter1", "processingLevel": 0, "parameters": ["-", "-", "-", 1, "-", 0.5], )"
                             + butterSettings + "}";
    const std::string rc = R"({"path": "@RCSMPL", "uid": "filter1", "processingLevel": 0, "parameters": ["-", "-", "-", 1, "-", 0.5, 0]})";
    const std::string ota = R"({"path": "@OTAF", "uid": "filter1", "processingLevel": 0, "parameters": ["-", "-", "-", 1, "-", 0.5, "-", 0, 0]})";
    const Case cases[] = { { "@TRF", trf.c_str(), 640.75, 30.0 },
                           { "@TRF0", trf0.c_str(), 640.75, 30.0 },
                           { "@RCSMPL", rc.c_str(), 560.66, 15.0 },
                           { "@OTAF", ota.c_str(), 640.75, 30.0 } };

    data.write("data.mvcz/presets/Filter none.mvcp", presetWithFilter("Filter none", ""));
    const std::vector<double> dry = welchSpectrum(renderNote48("Filter none.mvcp"), kFilterWindow);
    ASSERT_FALSE(dry.empty());
    for (const auto& c : cases) {
        SCOPED_TRACE(c.tag);
        const std::string name = std::string("Filter ") + (c.tag + 1);
        data.write("data.mvcz/presets/" + name + ".mvcp", presetWithFilter(name, c.fx));
        const std::vector<float> left = renderNote48(name + ".mvcp");
        ASSERT_FALSE(left.empty());
        const std::vector<double> wet = welchSpectrum(left, kFilterWindow);
        const double fundamental = bandLevelDb(wet, kRenderRate, kFilterNoteHz * 0.95, kFilterNoteHz * 1.05)
                                   - bandLevelDb(dry, kRenderRate, kFilterNoteHz * 0.95, kFilterNoteHz * 1.05);
        const double high = bandLevelDb(wet, kRenderRate, 10.0 * c.cutoffHz, 20.0 * c.cutoffHz)
                            - bandLevelDb(dry, kRenderRate, 10.0 * c.cutoffHz, 20.0 * c.cutoffHz);
        EXPECT_NEAR(fundamental, 0.0, 3.0);
        EXPECT_LE(high, -c.minimumCutDb);
        RecordProperty(std::string(c.tag + 1) + "_high_band_db", std::to_string(high));
    }
}

TEST_F(FeluViruzFilters, TheButterSawFactoryPresetPlaysAFilteredSaw)
{
    const std::vector<double> dry =
        welchSpectrum(renderNote48(writeUnfiltered("Butter Saw.mvcp", "Butter Saw dry.mvcp")), kFilterWindow);
    const std::vector<double> wet = welchSpectrum(renderNote48("Butter Saw.mvcp"), kFilterWindow);
    ASSERT_FALSE(dry.empty());
    ASSERT_FALSE(wet.empty());
    EXPECT_GT(bandLevelDb(wet, kRenderRate, kFilterNoteHz * 0.95, kFilterNoteHz * 1.05),
              bandLevelDb(dry, kRenderRate, kFilterNoteHz * 0.95, kFilterNoteHz * 1.05) - 6.0);
    EXPECT_LT(bandLevelDb(wet, kRenderRate, 4000.0, 8000.0), bandLevelDb(dry, kRenderRate, 4000.0, 8000.0) - 30.0);
}

// ---- The reference patch: a saw through the state-variable filter, and the same patch
// with other filters, against the same saw unfiltered.

constexpr int kReferenceNote = 36;
constexpr double kReferenceNoteHz = 65.41;
constexpr double kReferenceCutoffHz = 320.38; // Cutoff 0.5

class FeluViruzReferencePatch : public FeluViruzFilters {
protected:
    // The factory "Reference Patch.mvcp" with the filter's path and own parameters replaced
    // (an empty path drops the filter), written under `name`.
    void writeVariant(const std::string& name, const std::string& path, const std::vector<double>& own)
    {
        picojson::value preset;
        const std::string error = picojson::parse(preset, readFileBytes(data / "data.mvcz/presets/Reference Patch.mvcp"));
        ASSERT_TRUE(error.empty()) << error;
        auto& layer = preset.get<picojson::object>()["layers"].get<picojson::array>()[0].get<picojson::object>();
        if (path.empty()) {
            layer.erase("fxs");
        } else {
            auto& fx = layer["fxs"].get<picojson::array>()[0].get<picojson::object>();
            fx["path"] = picojson::value(path);
            auto& values = fx["parameters"].get<picojson::array>();
            values.resize(5 + own.size(), picojson::value("-"));
            for (std::size_t i = 0; i < own.size(); ++i)
                values[5 + i] = picojson::value(own[i]);
        }
        writePreset(name, preset);
    }

    std::vector<double> spectrumOf(const std::string& preset)
    {
        const WavAudio audio =
            renderFrom(preset, noteArgs(std::to_string(kReferenceNote), "1", "48000", "1"), "note36.wav");
        return audio.channels.empty() ? std::vector<double>() : welchSpectrum(audio.channels[0], kFilterWindow);
    }
};

TEST_F(FeluViruzReferencePatch, ItsFiltersKeepTheFundamentalAndCutTheBandTenToTwentyTimesTheCutoff)
{
    struct Case {
        const char* what;
        const char* path;
        std::vector<double> own;
        double minimumCutDb;
        // The diode ladder's four stages droop well below the cutoff (about −10 dB at
        // fc/5), so only the band is checked there.
        bool keepsTheFundamental;
    };
    const Case cases[] = {
        { "state-variable LPF2", "@VLLFSVF", { 0.5, 0.0, 0.0, 0.0 }, 30.0, true },
        { "diode LPF4", "@RIVUDiode", { 0.5, 0.0, 0.0, 3.0 / 7.0 }, 40.0, false },
    };
    writeVariant("Reference Dry.mvcp", "", {});
    const std::vector<double> dry = spectrumOf("Reference Dry.mvcp");
    ASSERT_FALSE(dry.empty());
    const std::vector<double> factory = spectrumOf("Reference Patch.mvcp");
    ASSERT_FALSE(factory.empty());
    EXPECT_LT(bandLevelDb(factory, kRenderRate, 4000.0, 8000.0), bandLevelDb(dry, kRenderRate, 4000.0, 8000.0) - 20.0)
        << "the factory patch filters";
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string name = std::string("Reference ") + (c.path + 1) + ".mvcp";
        writeVariant(name, c.path, c.own);
        const std::vector<double> wet = spectrumOf(name);
        ASSERT_FALSE(wet.empty());
        const double fundamental = bandLevelDb(wet, kRenderRate, kReferenceNoteHz * 0.95, kReferenceNoteHz * 1.05)
                                   - bandLevelDb(dry, kRenderRate, kReferenceNoteHz * 0.95, kReferenceNoteHz * 1.05);
        const double high = bandLevelDb(wet, kRenderRate, 10.0 * kReferenceCutoffHz, 20.0 * kReferenceCutoffHz)
                            - bandLevelDb(dry, kRenderRate, 10.0 * kReferenceCutoffHz, 20.0 * kReferenceCutoffHz);
        if (c.keepsTheFundamental) {
            EXPECT_NEAR(fundamental, 0.0, 3.0);
        }
        EXPECT_LE(high, -c.minimumCutDb);
        std::printf("%s: fundamental %.2f dB, 10 fc to 20 fc %.2f dB against the dry saw\n", c.what, fundamental, high);
        RecordProperty(std::string(c.path + 1) + "_high_band_db", std::to_string(high));
    }
}

TEST_F(FeluViruzFilters, TheSh101SawFactoryPresetKeepsTheFundamentalAndCutsTheBandAboveTenTimesItsCutoff)
{
    constexpr double kSh101CutoffHz = 640.75;
    const std::vector<double> dry =
        welchSpectrum(renderNote48(writeUnfiltered("SH101 Saw.mvcp", "SH101 Saw dry.mvcp")), kFilterWindow);
    const std::vector<float> left = renderNote48("SH101 Saw.mvcp");
    ASSERT_FALSE(dry.empty());
    ASSERT_FALSE(left.empty());
    for (float v : left)
        ASSERT_TRUE(std::isfinite(v));
    const std::vector<double> wet = welchSpectrum(left, kFilterWindow);
    const double fundamental = bandLevelDb(wet, kRenderRate, kFilterNoteHz * 0.95, kFilterNoteHz * 1.05)
                               - bandLevelDb(dry, kRenderRate, kFilterNoteHz * 0.95, kFilterNoteHz * 1.05);
    const double high = bandLevelDb(wet, kRenderRate, 10.0 * kSh101CutoffHz, 20.0 * kSh101CutoffHz)
                        - bandLevelDb(dry, kRenderRate, 10.0 * kSh101CutoffHz, 20.0 * kSh101CutoffHz);
    EXPECT_NEAR(fundamental, 0.0, 3.0);
    EXPECT_LE(high, -30.0);
    RecordProperty("SH101_fundamental_db", std::to_string(fundamental));
    RecordProperty("SH101_high_band_db", std::to_string(high));
}

TEST_F(FeluViruzFilters, EachFactoryFilterPresetCutsItsStopBandAgainstTheSameSawUnfiltered)
{
    constexpr double kRuvazeCutoffHz = 320.38; // Cutoff 0.5
    constexpr double kTwoPoleCutoffHz = 560.66; // Cutoff 0.5: 1.75 × the note scale (also the RC filter's)
    constexpr double kButterCutoffHz = 640.75; // Cutoff 0.5, 12 semitones up
    struct Case {
        const char* preset;
        double cutoffHz;
        bool highPass;
        // Low-pass: the fundamental stays within this many dB (negative: not checked, where the
        // design droops below the cutoff). High-pass: unused.
        double fundamentalToleranceDb;
        double minimumCutDb;
    };
    const Case cases[] = {
        { "TRF0 Saw.mvcp", kButterCutoffHz, false, 3.0, 30.0 },
        { "RC Simple Saw.mvcp", kTwoPoleCutoffHz, false, 3.0, 20.0 },
        { "OTA Saw.mvcp", kButterCutoffHz, false, 3.0, 30.0 },
        { "VA1 Saw.mvcp", kRuvazeCutoffHz, false, 3.0, 15.0 },
        { "Korg35 Saw.mvcp", kRuvazeCutoffHz, false, 3.0, 30.0 },
        { "Diziz Saw.mvcp", kRuvazeCutoffHz, false, -1.0, 40.0 },
        { "Diode Saw.mvcp", kRuvazeCutoffHz, false, -1.0, 40.0 },
        { "2-Poles LP Saw.mvcp", kTwoPoleCutoffHz, false, 3.0, 20.0 },
        { "2-Zeroes HP Saw.mvcp", kTwoPoleCutoffHz, true, 0.0, 20.0 },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.preset);
        const std::vector<double> dry =
            welchSpectrum(renderNote48(writeUnfiltered(c.preset, "Unfiltered.mvcp")), kFilterWindow);
        const std::vector<double> wet = welchSpectrum(renderNote48(c.preset), kFilterWindow);
        ASSERT_FALSE(dry.empty());
        ASSERT_FALSE(wet.empty());
        const double fundamental = bandLevelDb(wet, kRenderRate, kFilterNoteHz * 0.95, kFilterNoteHz * 1.05)
                                   - bandLevelDb(dry, kRenderRate, kFilterNoteHz * 0.95, kFilterNoteHz * 1.05);
        const double high = bandLevelDb(wet, kRenderRate, 10.0 * c.cutoffHz, 20.0 * c.cutoffHz)
                            - bandLevelDb(dry, kRenderRate, 10.0 * c.cutoffHz, 20.0 * c.cutoffHz);
        std::printf("%s: fundamental %.2f dB, 10 fc to 20 fc %.2f dB against the unfiltered saw\n", c.preset,
                    fundamental, high);
        if (c.highPass) {
            EXPECT_LE(fundamental, -c.minimumCutDb);
            EXPECT_LT(fundamental, high) << "the low band is cut more than the high one";
        } else {
            if (c.fundamentalToleranceDb >= 0.0) {
                EXPECT_NEAR(fundamental, 0.0, c.fundamentalToleranceDb);
            }
            EXPECT_LE(high, -c.minimumCutDb);
        }
    }
}

// ---- Modulators: each factory preset with a modulation link, against the same preset with its links removed.

class FeluViruzModulators : public FeluViruzFilters {
protected:
    // The factory preset `preset` with every modulator's links removed, written as `name`.
    std::string writeUnlinked(const std::string& preset, const std::string& name)
    {
        picojson::value state = readPreset(preset);
        for (auto& layer : state.get<picojson::object>()["layers"].get<picojson::array>())
            for (auto& module : layer.get<picojson::object>()["mods"].get<picojson::array>())
                module.get<picojson::object>().erase("links");
        writePreset(name, state);
        return name;
    }

    static double levelDb(const std::vector<float>& samples)
    {
        double sum = 0.0;
        for (float v : samples)
            sum += static_cast<double>(v) * v;
        return 10.0 * std::log10(sum / static_cast<double>(std::max<std::size_t>(samples.size(), 1)) + 1e-30);
    }

    // Sign changes of the held part of the note: twice its frequency in Hz for a 1 s span.
    static std::size_t zeroCrossings(const std::vector<float>& samples)
    {
        const auto from = static_cast<std::size_t>(kHeldFromSeconds * kRenderRate);
        const auto to = std::min(samples.size(), static_cast<std::size_t>(kHeldToSeconds * kRenderRate));
        std::size_t count = 0;
        for (std::size_t i = from + 1; i < to; ++i)
            count += (samples[i - 1] < 0.0f) != (samples[i] < 0.0f) ? 1 : 0;
        return count;
    }

    static constexpr double kHeldFromSeconds = 0.1;
    static constexpr double kHeldToSeconds = 0.9;
};

TEST_F(FeluViruzModulators, EachFactoryModulatorPresetsLinkIsHeardAgainstTheSamePresetUnlinked)
{
    constexpr double kLevelToleranceDb = 1.0;
    constexpr double kPitchRatioTolerance = 0.03;
    struct Case {
        const char* preset;
        // The linked render against the unlinked one: level change in dB, pitch ratio.
        double levelChangeDb;
        double pitchRatio;
    };
    const Case cases[] = {
        // Smoother resting at Amount 0.35 scales Level1.
        { "Smoothed Level.mvcp", 20.0 * std::log10(0.35), 1.0 },
        // Two outputs crossfaded at Value 0.5: output 1 at 0.5 scales Level1.
        { "Selected Level.mvcp", 20.0 * std::log10(0.5), 1.0 },
        // Value 0.67 picks 12 of [0, 7, 12, 19] in 48ths added to Transpose1: an octave up.
        { "Mapped Octave.mvcp", 0.0, 2.0 },
        // No pressure is sent: the modulator's resting output, within the link's 0.3 … 1 range, scales Level1.
        { "Pressure Swell.mvcp", 20.0 * std::log10(0.72), 1.0 },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.preset);
        const std::vector<float> unlinked = renderNote48(writeUnlinked(c.preset, "Unlinked.mvcp"));
        const std::vector<float> linked = renderNote48(c.preset);
        ASSERT_FALSE(unlinked.empty());
        ASSERT_FALSE(linked.empty());
        const double change = levelDb(linked) - levelDb(unlinked);
        const double ratio =
            static_cast<double>(zeroCrossings(linked)) / static_cast<double>(std::max<std::size_t>(zeroCrossings(unlinked), 1));
        std::printf("%s: level %.2f dB linked, %.2f dB unlinked, change %.2f dB; %zu and %zu zero crossings, pitch ratio %.3f\n",
                    c.preset, levelDb(linked), levelDb(unlinked), change, zeroCrossings(linked),
                    zeroCrossings(unlinked), ratio);
        EXPECT_NEAR(change, c.levelChangeDb, kLevelToleranceDb);
        EXPECT_NEAR(ratio, c.pitchRatio, kPitchRatioTolerance);
    }
}

} // namespace
} // namespace Felu::Test

#endif
