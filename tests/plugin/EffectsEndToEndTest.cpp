// End-to-end runs of the test host against the product plug-in with a temporary copy of the
// factory content whose initial preset runs the built-in effects, checked on the render.

#include "tests/support/HostRun.h"
#include "tests/support/SpectrumAnalysis.h"
#include "tests/support/TempDir.h"
#include "tests/support/WavFile.h"

#include <gtest/gtest.h>

#include <picojson.h>

#include <cmath>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#ifdef FELU_PRODUCT_PLUGIN_BINARY

namespace Felu::Test {
namespace {

constexpr double kRate = 48000.0;
constexpr std::size_t kFftSize = 8192;
constexpr double kBinHz = kRate / static_cast<double>(kFftSize);
constexpr const char* kPreset = "FX - Rectified.mvcp";

class EffectsEndToEnd : public ::testing::Test {
protected:
    EffectsEndToEnd()
    {
        std::filesystem::copy(FELU_FACTORY_CONTENT_DIR, data.path(), std::filesystem::copy_options::recursive);
        dataDir.emplace("FELU_VIRUZ_DATA_DIR", data.str());
    }

    picojson::value readPreset(const std::string& name)
    {
        picojson::value preset;
        const std::string error = picojson::parse(preset, readFileBytes(data / ("data.mvcz/presets/" + name)));
        EXPECT_TRUE(error.empty()) << error;
        return preset;
    }

    picojson::object& layerOf(picojson::value& preset)
    {
        return preset.get<picojson::object>()["layers"].get<picojson::array>()[0].get<picojson::object>();
    }

    void makeInitial(const std::string& name)
    {
        picojson::value description;
        picojson::parse(description, readFileBytes(data / "data.mvcz/pluginDescription.json"));
        description.get<picojson::object>()["initialPreset"] = picojson::value(name);
        data.write("data.mvcz/pluginDescription.json", description.serialize(true));
    }

    // A4 held for 1 s at 48 kHz from the initial preset `name`; the left channel.
    std::vector<float> renderA4(const std::string& name, const std::vector<std::string>& extra = {})
    {
        makeInitial(name);
        const auto wav = data / "a4.wav";
        std::vector<std::string> args = { bundleOfBinary(FELU_PRODUCT_PLUGIN_BINARY), "--note", "69", "--note-length",
                                          "1", "--rate", "48000", "--length", "1", "--render", wav.string() };
        args.insert(args.end(), extra.begin(), extra.end());
        const auto run = runHost(FELU_HOST_EXECUTABLE, args);
        EXPECT_EQ(run.exitCode, 0) << run.out << run.err;
        EXPECT_EQ(run.first("render")["nonfinite"], "0") << run.out;
        EXPECT_EQ(run.err.find("Preset not loaded"), std::string::npos) << run.err;
        const WavAudio audio = readFloatWav(wav);
        return audio.channels.empty() ? std::vector<float>() : audio.channels[0];
    }

    TempDir data;
    std::optional<ScopedEnv> dataDir;
};

} // namespace

TEST_F(EffectsEndToEnd, TheRectifiedFactoryPresetDoublesTheNotesFrequency)
{
    picojson::value dry = readPreset(kPreset);
    layerOf(dry).erase("fxs");
    data.write("data.mvcz/presets/Dry.mvcp", dry.serialize(true));

    const std::vector<float> plain = renderA4("Dry.mvcp");
    std::vector<float> rectified = renderA4(kPreset);
    // Rectifying adds a constant offset; the strongest component is sought above it.
    double mean = 0.0;
    for (std::size_t i = 0; i < kFftSize && i < rectified.size(); ++i)
        mean += rectified[i];
    mean /= static_cast<double>(kFftSize);
    for (float& sample : rectified)
        sample -= static_cast<float>(mean);
    ASSERT_GE(plain.size(), kFftSize);
    ASSERT_GE(rectified.size(), kFftSize);
    EXPECT_NEAR(peakFrequency(plain, kRate, kFftSize), 440.0, kBinHz);
    EXPECT_NEAR(peakFrequency(rectified, kRate, kFftSize), 880.0, kBinHz);
}

TEST_F(EffectsEndToEnd, TheGainAtZeroSilencesTheRectifiedPreset)
{
    picojson::value silent = readPreset(kPreset);
    auto& effects = layerOf(silent)["fxs"].get<picojson::array>();
    auto& gain = effects.back().get<picojson::object>();
    gain["parameters"] = picojson::value(picojson::array { picojson::value("-"), picojson::value("-"),
                                                            picojson::value("-"), picojson::value("-"),
                                                            picojson::value("-"), picojson::value(0.0) });
    data.write("data.mvcz/presets/Silent.mvcp", silent.serialize(true));
    renderA4("Silent.mvcp", { "--expect-silence" });
}

} // namespace Felu::Test

#endif
