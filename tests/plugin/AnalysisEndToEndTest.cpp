// End-to-end runs of the test host against the product plug-in with a temporary copy of the
// factory content whose initial preset runs the analysis effects, checked on the render and on
// the engine state the plug-in saves.

#include "tests/support/FactoryContentCopy.h"

#include <gtest/gtest.h>

#include <picojson.h>

#include <algorithm>
#include <cmath>
#include <set>
#include <string>
#include <vector>

#ifdef FELU_PRODUCT_PLUGIN_BINARY

namespace Felu::Test {
namespace {

constexpr const char* kInit = "Init.mvcp";
constexpr const char* kAnalysed = "Analysed.mvcp";
const std::vector<std::string> kAnalysisTags { "@ENVFL", "@RMSEST", "@ZCEXT" };
// The analysis effects leave the audio untouched: the renders agree to float rounding.
constexpr float kUntouchedTolerance = 1e-6f;
// Below this peak a render counts as silent.
constexpr float kAudiblePeak = 0.01f;

class AnalysisEndToEnd : public FactoryContentCopy {
protected:
    // A4 held for 0.5 s in a 1 s render at 48 kHz from the initial preset `name`; with a
    // non-empty `engineStateFile` the host also writes the engine state there.
    WavAudio renderA4(const std::string& name, const std::string& engineStateFile = {})
    {
        std::vector<std::string> args = noteArgs("69", "0.5", "48000", "1");
        if (!engineStateFile.empty())
            args.insert(args.end(), { "--engine-state-out", (data / engineStateFile).string() });
        return renderFrom(name, args, name + ".wav");
    }

    // The tags of the modules anywhere under `value` (the saved "fxs" member holds its chains by name).
    static void collectTags(const picojson::value& value, std::set<std::string>& tags)
    {
        if (value.is<picojson::array>()) {
            for (const auto& item : value.get<picojson::array>())
                collectTags(item, tags);
        } else if (value.is<picojson::object>()) {
            if (value.get("path").is<std::string>())
                tags.insert(value.get("path").get<std::string>());
            for (const auto& member : value.get<picojson::object>())
                collectTags(member.second, tags);
        }
    }

    // The tags of the effects in the first layer of a saved engine state.
    static std::set<std::string> layerEffectTags(const picojson::value& state)
    {
        std::set<std::string> tags;
        if (!state.is<picojson::object>() || !state.get("layers").is<picojson::array>())
            return tags;
        const auto& layers = state.get("layers").get<picojson::array>();
        if (!layers.empty())
            collectTags(layers.front().get("fxs"), tags);
        return tags;
    }
};

} // namespace

TEST_F(AnalysisEndToEnd, TheAnalysisEffectsLoadAndLeaveTheNoteUntouched)
{
    picojson::value analysed = readPreset(kInit);
    picojson::array effects;
    for (const std::string& tag : kAnalysisTags) {
        picojson::object effect;
        effect["path"] = picojson::value(tag);
        effect["uid"] = picojson::value("analysis" + std::to_string(effects.size() + 1));
        effects.emplace_back(effect);
    }
    layerOf(analysed)["fxs"] = picojson::value(effects);
    analysed.get<picojson::object>()["programName"] = picojson::value("Analysed");
    writePreset(kAnalysed, analysed);

    const WavAudio plain = renderA4(kInit);
    const WavAudio measured = renderA4(kAnalysed, "engine.json");

    picojson::value state;
    const std::string error = picojson::parse(state, readFileBytes(data / "engine.json"));
    ASSERT_TRUE(error.empty()) << error;
    const std::set<std::string> loaded = layerEffectTags(state);
    for (const std::string& tag : kAnalysisTags)
        EXPECT_EQ(loaded.count(tag), 1u) << tag << " is missing from the engine state";

    ASSERT_EQ(plain.channels.size(), measured.channels.size());
    for (std::size_t channel = 0; channel < plain.channels.size(); ++channel) {
        const auto& before = plain.channels[channel];
        const auto& after = measured.channels[channel];
        ASSERT_EQ(before.size(), after.size());
        float peak = 0.0f;
        float largestDifference = 0.0f;
        for (std::size_t i = 0; i < before.size(); ++i) {
            peak = std::max(peak, std::abs(before[i]));
            largestDifference = std::max(largestDifference, std::abs(before[i] - after[i]));
        }
        EXPECT_GT(peak, kAudiblePeak) << "channel " << channel;
        EXPECT_LE(largestDifference, kUntouchedTolerance) << "channel " << channel;
    }
}

} // namespace Felu::Test

#endif
