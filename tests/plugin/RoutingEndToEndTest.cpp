// End-to-end runs of the test host against the product plug-in with a temporary copy of the
// factory content whose initial preset runs the routing containers, checked on the render.

#include "tests/support/HostRun.h"
#include "tests/support/SpectrumAnalysis.h"
#include "tests/support/TempDir.h"
#include "tests/support/WavFile.h"

#include <gtest/gtest.h>

#include <picojson.h>

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#ifdef FELU_PRODUCT_PLUGIN_BINARY

namespace Felu::Test {
namespace {

constexpr double kRate = 48000.0;
constexpr double kNoteHz = 440.0;
constexpr std::size_t kFftSize = 8192;
constexpr const char* kPreset = "FX - Crossover.mvcp";

class RoutingEndToEnd : public ::testing::Test {
protected:
    RoutingEndToEnd()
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

    // A4 held for 1 s at 48 kHz from the initial preset `name`; the left channel.
    std::vector<float> renderA4(const std::string& name)
    {
        picojson::value description;
        picojson::parse(description, readFileBytes(data / "data.mvcz/pluginDescription.json"));
        description.get<picojson::object>()["initialPreset"] = picojson::value(name);
        data.write("data.mvcz/pluginDescription.json", description.serialize(true));
        const auto wav = data / "a4.wav";
        const auto run = runHost(FELU_HOST_EXECUTABLE, { bundleOfBinary(FELU_PRODUCT_PLUGIN_BINARY), "--note", "69",
                                                         "--note-length", "1", "--rate", "48000", "--length", "1",
                                                         "--render", wav.string() });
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

TEST_F(RoutingEndToEnd, TheCrossoverPresetKeepsTheNoteAndSilencesItsHighBand)
{
    picojson::value dry = readPreset(kPreset);
    layerOf(dry).erase("fxs");
    data.write("data.mvcz/presets/Dry.mvcp", dry.serialize(true));

    const std::vector<float> dryRender = renderA4("Dry.mvcp");
    const std::vector<float> wetRender = renderA4(kPreset);
    ASSERT_GE(dryRender.size(), kFftSize);
    ASSERT_GE(wetRender.size(), kFftSize);
    const std::vector<double> plain = welchSpectrum(dryRender, kFftSize);
    const std::vector<double> split = welchSpectrum(wetRender, kFftSize);
    const double note = bandLevelDb(split, kRate, kNoteHz * 0.95, kNoteHz * 1.05)
                        - bandLevelDb(plain, kRate, kNoteHz * 0.95, kNoteHz * 1.05);
    const double high = bandLevelDb(split, kRate, 5000.0, 20000.0) - bandLevelDb(plain, kRate, 5000.0, 20000.0);
    EXPECT_NEAR(note, 0.0, 1.0);
    EXPECT_LT(high, -20.0);
}

} // namespace Felu::Test

#endif
