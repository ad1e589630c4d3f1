// End-to-end runs of the test host against the product plug-in with a temporary copy of the
// factory content whose initial preset runs the convolver over the generated impulse.

#include "tests/support/HostRun.h"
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
constexpr double kNoteSeconds = 0.1;
constexpr double kImpulseSeconds = 1.5;
constexpr const char* kPreset = "Convolver Hall.mvcp";

double rmsDb(const std::vector<float>& x, double fromSeconds, double toSeconds)
{
    const auto from = static_cast<std::size_t>(fromSeconds * kRate);
    const auto to = std::min(x.size(), static_cast<std::size_t>(toSeconds * kRate));
    if (to <= from)
        return -400.0;
    double sum = 0.0;
    for (std::size_t i = from; i < to; ++i)
        sum += static_cast<double>(x[i]) * x[i];
    const double rms = std::sqrt(sum / static_cast<double>(to - from));
    return rms > 0.0 ? 20.0 * std::log10(rms) : -400.0;
}

class ConvolverEndToEnd : public ::testing::Test {
protected:
    ConvolverEndToEnd()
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

    void makeInitial(const std::string& name)
    {
        picojson::value description;
        picojson::parse(description, readFileBytes(data / "data.mvcz/pluginDescription.json"));
        description.get<picojson::object>()["initialPreset"] = picojson::value(name);
        data.write("data.mvcz/pluginDescription.json", description.serialize(true));
    }

    // A4 held for 0.1 s in a 3 s render at 48 kHz from the initial preset `name`; both channels.
    WavAudio renderNote(const std::string& name)
    {
        makeInitial(name);
        const auto wav = data / "note.wav";
        const std::vector<std::string> args = { bundleOfBinary(FELU_PRODUCT_PLUGIN_BINARY), "--note", "69",
                                                "--note-length", "0.1", "--rate", "48000", "--length", "3",
                                                "--render", wav.string() };
        const auto run = runHost(FELU_HOST_EXECUTABLE, args);
        EXPECT_EQ(run.exitCode, 0) << run.out << run.err;
        EXPECT_EQ(run.first("render")["nonfinite"], "0") << run.out;
        EXPECT_EQ(run.err.find("Preset not loaded"), std::string::npos) << run.err;
        return readFloatWav(wav);
    }

    TempDir data;
    std::optional<ScopedEnv> dataDir;
};

} // namespace

TEST_F(ConvolverEndToEnd, TheHallPresetRingsOnAfterTheNoteWithinTheImpulsesLength)
{
    picojson::value dry = readPreset(kPreset);
    dry.get<picojson::object>().erase("fxs");
    data.write("data.mvcz/presets/Dry.mvcp", dry.serialize(true));

    const WavAudio plain = renderNote("Dry.mvcp");
    const WavAudio hall = renderNote(kPreset);
    ASSERT_EQ(plain.channels.size(), 2u);
    ASSERT_EQ(hall.channels.size(), 2u);
    const double windowFrom = kNoteSeconds + 0.3;
    const double windowTo = kNoteSeconds + 0.8;
    const double tailFrom = kNoteSeconds + kImpulseSeconds + 0.5;
    for (std::size_t c = 0; c < 2; ++c) {
        EXPECT_LT(rmsDb(plain.channels[c], windowFrom, windowTo), -90.0) << "dry channel " << c;
        EXPECT_GT(rmsDb(hall.channels[c], windowFrom, windowTo), -60.0) << "hall channel " << c;
        EXPECT_LT(rmsDb(hall.channels[c], tailFrom, 3.0), -90.0) << "hall channel " << c;
        for (float sample : hall.channels[c])
            ASSERT_TRUE(std::isfinite(sample));
    }
}

} // namespace Felu::Test

#endif
