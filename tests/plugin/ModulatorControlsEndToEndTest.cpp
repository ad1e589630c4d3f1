// End-to-end runs of the test host against the product plug-in with a temporary copy of the
// factory content whose initial preset holds a macro control, a free-draw curve or a snapshot
// modulator linked to the Ombra-K level, checked on the rendered level.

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

// Each test writes an initial preset into the temporary content copy, has the test host render a
// held note, and compares RMS levels of the left channel. Three tests build that preset with
// presetWith, which pairs one oscillator with one modulator joined by kLevelLink; the last copies
// a factory preset over it. Since the modulator scales the oscillator's level, its output can be
// read back as a decibel difference between renders or between short windows of one render.
// Content files have to be written before the render that should see them.
constexpr double kModulatorControlsRate = 48000.0;
constexpr double kModulatorControlsWindowSeconds = 0.01;
constexpr double kModulatorControlsSilenceDb = -100.0;
// Lower bound for a render that should sound. It lies 60 dB above the silence threshold, so a
// level between the two satisfies neither check.
constexpr double kSoundDb = -40.0;
constexpr const char* kModulatorControlsInitPreset = "data.mvcz/presets/Init.mvcp";
constexpr const char* kParameters = "data.mvcz/parameters.json";
// A link with amount 1 that scales Ombra-K's first level by the modulator's output.
constexpr const char* kLevelLink = R"("links": [{"uid": "osc1", "p": 15, "k": 1}])";

// An initial preset of one Ombra-K oscillator and the modulator `module` (JSON).
std::string presetWith(const std::string& module)
{
    // `module` is spliced in unchecked as the only entry of "mods", so it has to be one complete
    // JSON object. The uid "osc1" is the target named in kLevelLink; the two have to change
    // together.
    return R"({"path": "@VorInstrument", "uid": "instrument", "programName": "Init", "layers": [)"
           R"({"path": "@VorLayer", "uid": "layer1", "instanceName": "Layer 1",)"
           R"("oscs": [{"path": "@OmbraKOsc", "uid": "osc1", "instanceName": "Ombra-K 1"}],)"
           R"("mods": [)" + module + R"(]}]})";
}

class ModulatorControlsEndToEnd : public FactoryContentCopy {
protected:
    // Renders `phrase` at 48 kHz after the `sets` ("name=value") and answers the left channel.
    std::vector<float> render(const std::string& phrase, double seconds, const std::vector<std::string>& sets,
                              const std::string& name)
    {
        std::vector<std::string> args { "--phrase", phrase, "--rate", "48000", "--length", std::to_string(seconds) };
        for (const std::string& set : sets)
            args.insert(args.end(), { "--set", set });
        // The qualified name is needed because this class's own render hides the base class
        // function of the same name.
        return leftOf(FactoryContentCopy::render(args, name + ".wav"));
    }

    // RMS level in dB of `samples` from `from` to `to` seconds.
    static double levelDb(const std::vector<float>& samples, double from, double to)
    {
        return levelDbBetween(samples, kModulatorControlsRate, from, to, kModulatorControlsSilenceDb * 2.0);
    }

    // Levels in dB of consecutive 10 ms windows.
    static std::vector<double> windowLevels(const std::vector<float>& samples)
    {
        std::vector<double> levels;
        // Only whole windows count: the loop stops before one would run past the last sample, so a
        // render shorter than 10 ms gives an empty list. A 2.6 s render gives about 260 levels,
        // entry w starting at w * 0.01 s.
        for (double t = 0.0; (t + kModulatorControlsWindowSeconds) * kModulatorControlsRate <= static_cast<double>(samples.size()); t += kModulatorControlsWindowSeconds)
            levels.push_back(levelDb(samples, t, t + kModulatorControlsWindowSeconds));
        return levels;
    }

    // Appends an engine parameter to the content copy's parameter list.
    void appendEngineParameter(const std::string& entry)
    {
        std::string text = readFileBytes(data / kParameters);
        // The last ']' in the text is taken as the end of the parameter list. The comma put before
        // the new entry requires that the list already holds at least one.
        const auto end = text.rfind(']');
        ASSERT_NE(end, std::string::npos);
        text.insert(end, ",\n" + entry + "\n");
        data.write(kParameters, text);
    }
};

} // namespace

TEST_F(ModulatorControlsEndToEnd, AMacroOnTheLevelMappedToAnEngineParameterScalesTheSound)
{
    data.write(kModulatorControlsInitPreset, presetWith(R"({"path": "lMAC", "uid": "mac1", "instanceName": "Macro 1",)"
                                       R"("parameters": [1, 0, 0, 1, 0, 0, 0, 0.8, 0, 0, 0], )" +
                                       std::string(kLevelLink) + "}"));
    const auto off = render("60:0:1", 1.0, { "Macro 1=0" }, "off");
    const auto full = render("60:0:1", 1.0, { "Macro 1=1" }, "full");
    const auto half = render("60:0:1", 1.0, { "Macro 1=0.5" }, "half");
    // Measuring from 0.2 to 0.9 s keeps the note's start and the end of the 1 s render out of the
    // average.
    const double offDb = levelDb(off, 0.2, 0.9);
    const double fullDb = levelDb(full, 0.2, 0.9);
    const double halfDb = levelDb(half, 0.2, 0.9);
    std::printf("macro: %.2f dB at 0, %.2f dB at 1, %.2f dB at 0.5\n", offDb, fullDb, halfDb);
    EXPECT_LT(offDb, kModulatorControlsSilenceDb);
    EXPECT_GT(fullDb, kSoundDb);
    // Half the amplitude is 20 * log10(0.5), about -6.02 dB, so the half render has to lie roughly
    // 5.5 to 6.5 dB under the full one. Taking the difference cancels the oscillator's own level.
    EXPECT_NEAR(halfDb - fullDb, 20.0 * std::log10(0.5), 0.5) << "the link scales the level by the macro's value";
}

TEST_F(ModulatorControlsEndToEnd, ASquareFreeDrawCurveOnTheLevelAlternatesWithItsCycle)
{
    constexpr double kCycleSeconds = 0.5;
    std::string steps;
    // 256 ones followed by 256 zeros split the 0.5 s cycle into 0.25 s of sound and 0.25 s of
    // silence.
    for (int i = 0; i < 512; ++i)
        steps += std::string(i == 0 ? "" : ",") + (i < 256 ? "1" : "0");
    // Both frequencies at 2 Hz: every "Time" gives a 0.5 s cycle; "Loop" at Forward.
    data.write(kModulatorControlsInitPreset,
               presetWith(R"({"path": "lFreeDrawStepper", "uid": "fd1", "instanceName": "Freedraw 1",)"
                          R"("pluginSettings": {"minFreq": 2, "maxFreq": 2},)"
                          R"("parameters": [1, 0, 0, 1, 0, 0, 0, 0.5, 0, 0, 0, 0.6667, 0, 0.5, 0.5, 0],)"
                          R"("steps": [)" + steps + "], " + kLevelLink + "}"));
    const auto samples = render("60:0:2.6", 2.6, {}, "square");
    const std::vector<double> levels = windowLevels(samples);
    // Stops here if the render came out short; 2.6 s should give about 260 windows and a little
    // over five cycles.
    ASSERT_GT(levels.size(), 250u);
    std::vector<double> rises;
    std::vector<double> falls;
    for (std::size_t w = 1; w < levels.size(); ++w) {
        const double t = static_cast<double>(w) * kModulatorControlsWindowSeconds;
        // Edges in the first 50 ms are ignored so that the onset of the note itself isn't taken
        // for a rise of the curve.
        if (t < 0.05)
            continue;
        const bool wasSilent = levels[w - 1] < kModulatorControlsSilenceDb;
        const bool silent = levels[w] < kModulatorControlsSilenceDb;
        if (wasSilent && !silent)
            rises.push_back(t);
        else if (!wasSilent && silent)
            falls.push_back(t);
    }
    for (double t : rises)
        std::printf("free-draw: sound starts at %.2f s\n", t);
    ASSERT_GE(rises.size(), 3u);
    ASSERT_GE(falls.size(), 3u);
    // Edges of the same kind lie one full cycle apart. The tolerance is 0.025 s, two and a half
    // windows, because an edge is only located to a window's start.
    for (const std::vector<double>* edges : { &rises, &falls }) {
        for (std::size_t i = 1; i < edges->size(); ++i)
            EXPECT_NEAR((*edges)[i] - (*edges)[i - 1], kCycleSeconds, kCycleSeconds * 0.05) << i;
    }
    // The absolute value allows either edge to come first. If the curve starts loud, the first
    // fall is near 0.25 s and the first rise near 0.5 s, which again gives 0.25 s.
    EXPECT_NEAR(std::fabs(falls.front() - rises.front()), kCycleSeconds / 2.0, kCycleSeconds * 0.05)
        << "half the cycle loud, half silent";
}

TEST_F(ModulatorControlsEndToEnd, SnapshotColumnsMorphedByAnEngineParameterSetTheLevelRatio)
{
    std::string grid;
    // Only two of the 512 grid values are non-zero: 0.2 at index 0 and 1.0 at index 8. They are
    // the levels expected at the two ends of X.
    for (int i = 0; i < 512; ++i)
        grid += std::string(i == 0 ? "" : ",") + (i == 0 ? "0.2" : (i == 8 ? "1.0" : "0"));
    data.write(kModulatorControlsInitPreset,
               presetWith(R"({"path": "lSNAP", "uid": "snap1", "instanceName": "Snapshots 1",)"
                          R"("pluginSettings": {"gridWidth": 2, "gridHeight": 1, "ignoreXYAfterSettingsState": false,)"
                          R"("grid": [)" + grid + R"(]},)"
                          R"("parameters": [1, 0, 0, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0.2, 0, 0, 0, 0, 0, 0, 0], )" +
                          std::string(kLevelLink) + "}"));
    // The entry's "t" has to match the snapshot module's uid, and its name is the one the --set
    // arguments below use, so it must be in the list before the first render.
    appendEngineParameter(R"(  {"n": "Snap X", "id": "snapx", "d": 0, "m": {"t": "snap1", "p": 7}})");
    const double first = levelDb(render("60:0:1", 1.0, { "Snap X=0" }, "first"), 0.2, 0.9);
    const double last = levelDb(render("60:0:1", 1.0, { "Snap X=1" }, "last"), 0.2, 0.9);
    std::printf("snapshots: %.2f dB at X 0, %.2f dB at X 1\n", first, last);
    EXPECT_GT(last, kSoundDb);
    // The ratio of 0.2 to 1.0 is about -13.98 dB, so X at 0 has to be that much quieter than X at
    // 1, within 0.5 dB.
    EXPECT_NEAR(first - last, 20.0 * std::log10(0.2), 0.5);
}

TEST_F(ModulatorControlsEndToEnd, TheFactoryPresetWithTheThreeModulesPlaysAndFollowsItsMacro)
{
    // The factory preset takes the initial preset's place in the copy, so the host starts with it
    // and no preset has to be selected.
    data.write(kModulatorControlsInitPreset, readFileBytes(data / "data.mvcz/presets/Drawn Macro Morph.mvcp"));
    const double high = levelDb(render("60:0:1.5", 1.5, { "Macro 1=0.8" }, "high"), 0.3, 1.4);
    const double low = levelDb(render("60:0:1.5", 1.5, { "Macro 1=0.2" }, "low"), 0.3, 1.4);
    std::printf("factory preset: %.2f dB with Macro 1 at 0.8, %.2f dB at 0.2\n", high, low);
    EXPECT_GT(high, kSoundDb);
    // Only a drop of more than 1 dB is asked for, not an exact ratio, as the message speaks of the
    // first oscillator alone being turned down.
    EXPECT_LT(low, high - 1.0) << "the macro turns the first oscillator down";
}

} // namespace Felu::Test

#endif
