#pragma once
// Fixture for end-to-end tests: a temporary copy of the factory content that the product
// plug-in reads (FELU_VIRUZ_DATA_DIR points at it for the test's scope), with helpers to edit
// its presets, pick the initial preset and render through the test host. Test thread.
// Header-only; only suites built with the product plug-in and the test host define the paths it uses
// (copyFactoryContent needs only the factory content's path).

#include "tests/support/HostRun.h"
#include "tests/support/SpectrumAnalysis.h"
#include "tests/support/TempDir.h"
#include "tests/support/WavFile.h"

#include <gtest/gtest.h>

#include <picojson.h>

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <filesystem>
#include <optional>
#include <string>
#include <system_error>
#include <vector>

#if defined(FELU_FACTORY_CONTENT_DIR)

namespace Felu::Test {

// Copies the factory content (config.json and data.mvcz) into `folder`, replacing files of the same name.
inline void copyFactoryContent(const std::filesystem::path& folder)
{
    std::filesystem::copy(FELU_FACTORY_CONTENT_DIR, folder,
                          std::filesystem::copy_options::recursive | std::filesystem::copy_options::overwrite_existing);
}

// The factory presets' names, without ".mvcp", sorted.
inline std::vector<std::string> factoryPresetNames()
{
    std::vector<std::string> names;
    std::error_code error;
    for (const auto& entry : std::filesystem::directory_iterator(
             std::filesystem::path(FELU_FACTORY_CONTENT_DIR) / "data.mvcz" / "presets", error))
        if (entry.path().extension() == ".mvcp")
            names.push_back(entry.path().stem().string());
    std::sort(names.begin(), names.end());
    return names;
}

} // namespace Felu::Test

#endif

#if defined(FELU_PRODUCT_PLUGIN_BINARY) && defined(FELU_HOST_EXECUTABLE) && defined(FELU_FACTORY_CONTENT_DIR)

namespace Felu::Test {

class FactoryContentCopy : public ::testing::Test {
protected:
    FactoryContentCopy()
    {
        copyFactoryContent(data.path());
        dataDir.emplace("FELU_VIRUZ_DATA_DIR", data.str());
    }

    // The preset file `name` of the copy, parsed.
    picojson::value readPreset(const std::string& name)
    {
        picojson::value preset;
        const std::string error = picojson::parse(preset, readFileBytes(data / (kPresets + name)));
        EXPECT_TRUE(error.empty()) << error;
        return preset;
    }

    void writePreset(const std::string& name, const picojson::value& preset)
    {
        data.write(kPresets + name, preset.serialize(true));
    }

    // Sets parameter `index` of a module in a parsed preset, filling the list up to it with "-"
    // (the module's default) and making the list when the module has none.
    static void setModuleParameter(picojson::object& module, std::size_t index, double value)
    {
        if (!module["parameters"].is<picojson::array>())
            module["parameters"] = picojson::value(picojson::array());
        auto& parameters = module["parameters"].get<picojson::array>();
        while (parameters.size() <= index)
            parameters.emplace_back("-");
        parameters[index] = picojson::value(value);
    }

    // Makes the preset file `name` the one the plug-in loads when it starts.
    void makeInitial(const std::string& name)
    {
        picojson::value description;
        picojson::parse(description, readFileBytes(data / kDescription));
        description.get<picojson::object>()["initialPreset"] = picojson::value(name);
        data.write(kDescription, description.serialize(true));
    }

    // The copy's parameter table, in file order; empty when it is not a list.
    std::vector<picojson::value> factoryParameters() const
    {
        picojson::value list;
        const auto error = picojson::parse(list, readFileBytes(data / kParameterTable));
        EXPECT_TRUE(error.empty()) << error;
        return list.is<picojson::array>() ? list.get<picojson::array>() : std::vector<picojson::value>();
    }

    static picojson::object& layerOf(picojson::value& preset)
    {
        return preset.get<picojson::object>()["layers"].get<picojson::array>()[0].get<picojson::object>();
    }

    // Runs the test host on the product bundle with `args` followed by "--render" into the
    // copy's file `wavName`, checks that the run succeeded, rendered only finite samples and
    // loaded its preset, and answers the rendered file.
    WavAudio render(const std::vector<std::string>& args, const std::string& wavName)
    {
        return renderEach({ args }, wavName).front();
    }

    // The same for several renders in one host process, each on instances of its own and, when
    // there are several, into a file of its own ("<index>-<wavName>"), in the order given: a
    // process start for many renders where no check asks for a process of each render's own.
    std::vector<WavAudio> renderEach(const std::vector<std::vector<std::string>>& argsList, const std::string& wavName)
    {
        std::vector<std::vector<std::string>> runs;
        std::vector<std::filesystem::path> wavs;
        for (const auto& args : argsList) {
            wavs.push_back(data / (argsList.size() == 1 ? wavName : std::to_string(wavs.size()) + "-" + wavName));
            runs.push_back(args);
            runs.back().insert(runs.back().end(), { "--render", wavs.back().string() });
        }
        std::vector<std::string> all { bundleOfBinary(FELU_PRODUCT_PLUGIN_BINARY) };
        const auto joined = joinHostRuns(runs);
        all.insert(all.end(), joined.begin(), joined.end());
        const auto run = runHost(FELU_HOST_EXECUTABLE, all);
        lastErr = run.err;
        EXPECT_EQ(run.exitCode, 0) << run.out << run.err;
        EXPECT_EQ(run.err.find("Preset not loaded"), std::string::npos) << run.err;
        const auto parts = run.runs();
        EXPECT_EQ(parts.size(), argsList.size()) << run.out;
        std::vector<WavAudio> audio;
        for (std::size_t i = 0; i < wavs.size(); ++i) {
            if (i < parts.size()) {
                lastRender = parts[i].first("render");
                EXPECT_EQ(parts[i].exitCode, 0) << "run " << i << ": " << run.out;
                EXPECT_EQ(lastRender["nonfinite"], "0") << "run " << i << ": " << run.out;
            }
            audio.push_back(readFloatWav(wavs[i]));
        }
        return audio;
    }

    // The same after making `preset` the initial preset.
    WavAudio renderFrom(const std::string& preset, const std::vector<std::string>& args, const std::string& wavName)
    {
        makeInitial(preset);
        return render(args, wavName);
    }

    // The host arguments for one note held for `noteSeconds` in a render `lengthSeconds` long.
    static std::vector<std::string> noteArgs(const std::string& note, const std::string& noteSeconds,
                                             const std::string& rate, const std::string& lengthSeconds)
    {
        return { "--note", note, "--note-length", noteSeconds, "--rate", rate, "--length", lengthSeconds };
    }

    static std::vector<float> leftOf(const WavAudio& audio)
    {
        return audio.channels.empty() ? std::vector<float>() : audio.channels.front();
    }

    // One note held in a render at kNoteRate, and the stretches of it the checks below look at.
    struct HeldNote {
        int note = 69;
        double noteSeconds = 1.0;
        double renderSeconds = 2.0;
        // The steady part of the note, after the attack: the spectrum is taken over kSteadySize samples from here.
        double steadyFromSeconds = 0.1;
        // The output is silent from this long after the note-off to the end of the render.
        double silentAfterSeconds = 0.5;
    };

    static constexpr double kNoteRate = 48000.0;
    static constexpr std::size_t kSteadySize = 32768;
    static constexpr double kNoteAudibleDb = -40.0;
    static constexpr double kNoteSilentDb = -100.0;
    // The strongest partial lies this close to the expected pitch, relative to it.
    static constexpr double kNotePitchTolerance = 0.005;
    // The level of an empty or silent stretch.
    static constexpr double kSilenceFloorDb = -400.0;

    // `held` rendered from the initial preset `name` into the copy's "note.wav".
    WavAudio renderHeldNote(const std::string& name, const HeldNote& held)
    {
        return renderFrom(name,
                          noteArgs(std::to_string(held.note), std::to_string(held.noteSeconds),
                                   std::to_string(static_cast<int>(kNoteRate)), std::to_string(held.renderSeconds)),
                          "note.wav");
    }

    // The index of the first sample of `x` louder than `level`: a sound's onset when it starts
    // from silence; x.size() when there is none.
    static std::size_t firstSampleAbove(const std::vector<float>& x, double level)
    {
        for (std::size_t i = 0; i < x.size(); ++i)
            if (std::fabs(x[i]) > level)
                return i;
        return x.size();
    }

    // RMS level in dB of `x` between `fromSeconds` and `toSeconds` of a render at kNoteRate.
    static double noteLevelDb(const std::vector<float>& x, double fromSeconds, double toSeconds)
    {
        return levelDbBetween(x, kNoteRate, fromSeconds, toSeconds, kSilenceFloorDb);
    }

    // kSteadySize samples of `x` from the steady part of `held`.
    static std::vector<float> steadyPartOf(const std::vector<float>& x, const HeldNote& held)
    {
        const auto from = static_cast<std::ptrdiff_t>(held.steadyFromSeconds * kNoteRate);
        return std::vector<float>(x.begin() + from, x.begin() + from + static_cast<std::ptrdiff_t>(kSteadySize));
    }

    // Checks both channels of a render of `held`: its full length, only finite samples, audible
    // while held with its strongest partial at `hertz`, and silent after the release.
    static void expectHeldNote(const WavAudio& audio, const HeldNote& held, double hertz, const std::string& what = {})
    {
        ASSERT_EQ(audio.channels.size(), 2u) << what;
        for (std::size_t c = 0; c < 2; ++c) {
            const std::vector<float>& x = audio.channels[c];
            ASSERT_GE(x.size(), static_cast<std::size_t>(held.renderSeconds * kNoteRate)) << what << " channel " << c;
            for (float sample : x)
                ASSERT_TRUE(std::isfinite(sample)) << what << " channel " << c;
            EXPECT_GT(noteLevelDb(x, held.steadyFromSeconds, held.noteSeconds), kNoteAudibleDb)
                << what << " channel " << c;
            EXPECT_LT(noteLevelDb(x, held.noteSeconds + held.silentAfterSeconds, held.renderSeconds), kNoteSilentDb)
                << what << " channel " << c;
            EXPECT_NEAR(peakFrequency(steadyPartOf(x, held), kNoteRate, kSteadySize), hertz,
                        hertz * kNotePitchTolerance)
                << what << " channel " << c;
        }
    }

    // Parameter `index` of the layer `layerUid` in an engine state the host saved with
    // --engine-state-out, parsed; NaN when there is none.
    static double savedLayerParameter(const picojson::value& state, const std::string& layerUid, std::size_t index)
    {
        if (! state.is<picojson::object>() || ! state.get("layers").is<picojson::array>())
            return std::nan("");
        for (const auto& layer : state.get("layers").get<picojson::array>()) {
            if (! layer.is<picojson::object>() || layer.get("uid").to_str() != layerUid)
                continue;
            const auto& values = layer.get("parameters");
            if (values.is<picojson::array>() && index < values.get<picojson::array>().size()
                && values.get<picojson::array>()[index].is<double>())
                return values.get<picojson::array>()[index].get<double>();
        }
        return std::nan("");
    }

    static inline const std::string kPresets = "data.mvcz/presets/";
    static inline const std::string kDescription = "data.mvcz/pluginDescription.json";
    static inline const std::string kParameterTable = "data.mvcz/parameters.json";

    TempDir data;
    std::optional<ScopedEnv> dataDir;
    // What the last render wrote to its error stream, and its "render" record.
    std::string lastErr;
    HostRecord lastRender;
};

} // namespace Felu::Test

#endif
