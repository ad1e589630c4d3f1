// End-to-end runs of the test host against the product plug-in whose initial preset holds
// stored modules that cannot all be restored: the rest loads and plays, one alert names what
// was left out, and the engine state the host saves shows what was kept.

#include "tests/support/FactoryContentCopy.h"

#include <gtest/gtest.h>

#include <picojson.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#ifdef FELU_PRODUCT_PLUGIN_BINARY

namespace Felu::Test {
namespace {

// A table of cases damages the shipped initial preset in different ways, renders a note from each
// result and checks three outputs of the same run. The alert lines come from the host's error
// text, the surviving modules from the uids in the saved engine state, and audibility from the
// peak of the left channel. An undamaged case runs through the same checks and must raise no
// alert.
constexpr const char* kPartialPreset = "Init.mvcp";
constexpr const char* kPartialAlert = "[alert:caution] Preset restored in part: ";
// Below this peak a render counts as silent.
constexpr float kPartialAudiblePeak = 0.01f;

class PartialRestoreEndToEnd : public FactoryContentCopy {
protected:
    // The alert lines of the last render.
    std::vector<std::string> partialAlerts() const
    {
        // Reads lastErr, which belongs to the latest render, so this has to be called before
        // another render replaces it.
        std::vector<std::string> lines;
        std::istringstream err(lastErr);
        for (std::string line; std::getline(err, line);)
            if (line.rfind("[alert:", 0) == 0)
                lines.push_back(line);
        return lines;
    }

    // The uids of the modules anywhere under `value`.
    static void collectUids(const picojson::value& value, std::set<std::string>& uids)
    {
        // Walks arrays and objects to any depth and ignores the names of the keys it passes
        // through, so a module is found wherever it is nested. Other value types end the
        // recursion.
        if (value.is<picojson::array>()) {
            for (const auto& item : value.get<picojson::array>())
                collectUids(item, uids);
        } else if (value.is<picojson::object>()) {
            // An object counts as a module only if "path" and "uid" are both strings; a missing
            // key reads as null and fails the test. Its members are searched either way, since
            // children sit inside modules.
            if (value.get("path").is<std::string>() && value.get("uid").is<std::string>())
                uids.insert(value.get("uid").get<std::string>());
            for (const auto& member : value.get<picojson::object>())
                collectUids(member.second, uids);
        }
    }
};

picojson::value parsedJson(const std::string& text)
{
    picojson::value value;
    // picojson returns an empty string on success. The check is non-fatal because gtest's ASSERT
    // macros can't be used in a function that returns a value.
    const std::string error = picojson::parse(value, text);
    EXPECT_TRUE(error.empty()) << error << ": " << text;
    return value;
}

TEST_F(PartialRestoreEndToEnd, APresetLoadsWhatItCanAndOneAlertNamesWhatWasLeftOut)
{
    struct Case {
        const char* what;
        std::function<void(picojson::value&)> edit;
        // Texts the one alert holds (empty: no alert), uids the saved engine state holds and
        // uids it must not hold.
        std::vector<std::string> named;
        // Modules kept despite the damage have to show up here, which tells a partial restore from
        // one that drops the whole effect list.
        std::vector<std::string> kept;
        std::vector<std::string> gone;
        bool audible;
    };
    // Builds an edit that replaces the layer's whole effect list. The inner lambda keeps only the
    // pointer, so `json` has to outlive the case table, as the string literals below do.
    const auto layerEffects = [](const char* json) {
        return [json](picojson::value& preset) { layerOf(preset)["fxs"] = parsedJson(json); };
    };
    const Case cases[] = {
        { "an unknown module kind",
          layerEffects(R"([{"path": "@NoSuchEffect", "uid": "ghost1"}, {"path": "@Gain", "uid": "kept1"}])"),
          { "\"@NoSuchEffect\" (uid \"ghost1\")" }, { "kept1", "osc1", "env1" }, { "ghost1" }, true },
        { "a group without its \"mods\"",
          layerEffects(R"([{"path": "@ParallelChain", "uid": "grp1", "fxs": [{"path": "@Gain", "uid": "grp1Gain"}]}])"),
          { "\"@ParallelChain\" (uid \"grp1\")", "\"mods\"" }, { "grp1", "grp1Gain", "osc1" }, {}, true },
        { "a hand-written group without \"fxs\" and \"mods\"",
          layerEffects(R"([{"path": "@ParallelChain", "uid": "grp2"}])"),
          { "\"@ParallelChain\" (uid \"grp2\")", "\"fxs\"", "\"mods\"" }, { "grp2", "osc1" }, {}, true },
        { "a group holding an unknown child",
          layerEffects(R"([{"path": "@ParallelChain", "uid": "grp3", "fxs": [{"path": "@Gain", "uid": "grp3Gain"},
                          {"path": "@NoSuchEffect", "uid": "grp3Ghost"}], "mods": []}])"),
          { "\"@NoSuchEffect\" (uid \"grp3Ghost\")" }, { "grp3", "grp3Gain", "osc1" }, { "grp3Ghost" }, true },
        { "a bit-flipped \"layers\" key",
          [](picojson::value& preset) {
              // 'y' (0x79) and 'q' (0x71) differ in a single bit. The layers are copied under the
              // wrong key before the right one is erased, so their data is still in the file but
              // not where it is expected; hence no oscillator and a silent render.
              auto& members = preset.get<picojson::object>();
              members["laqers"] = members["layers"];
              members.erase("layers");
          },
          { "\"@VorLayer\" (uid \"layer1\")", "\"laqers\"" }, {}, { "layer1", "osc1" }, false },
        { "the preset as it ships", [](picojson::value&) {}, {}, { "osc1", "env1" }, {}, true },
    };
    const picojson::value shipped = readPreset(kPartialPreset);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Each case edits a fresh copy of the shipped preset, read once before the loop, because
        // writePreset overwrites that preset and damage would otherwise add up from case to case.
        picojson::value preset = shipped;
        c.edit(preset);
        writePreset(kPartialPreset, preset);
        const auto audio = renderFrom(kPartialPreset,
                                      { "--note", "69", "--note-length", "0.5", "--rate", "48000", "--length", "1",
                                        "--engine-state-out", (data / "engine.json").string() },
                                      "partial.wav");
        const auto alerts = partialAlerts();
        if (c.named.empty()) {
            EXPECT_TRUE(alerts.empty()) << lastErr;
        } else {
            // One engine instance loads the preset (the host's scan makes another that also does).
            ASSERT_FALSE(alerts.empty()) << lastErr;
            // Several alert lines are accepted as long as they are identical, since each engine
            // instance that loads the preset reports it. Checking the first line then covers them
            // all.
            EXPECT_TRUE(std::all_of(alerts.begin(), alerts.end(), [&](const std::string& line) { return line == alerts[0]; }))
                << lastErr;
            EXPECT_EQ(alerts[0].rfind(kPartialAlert, 0), 0u) << alerts[0];
            for (const std::string& text : c.named)
                EXPECT_NE(alerts[0].find(text), std::string::npos) << text << " in " << alerts[0];
        }
        std::set<std::string> uids;
        // The engine state was written by the render above, so it shows what the engine held after
        // loading, not what the preset file says.
        collectUids(parsedJson(readFileBytes(data / "engine.json")), uids);
        for (const std::string& uid : c.kept)
            EXPECT_EQ(uids.count(uid), 1u) << uid;
        for (const std::string& uid : c.gone)
            EXPECT_EQ(uids.count(uid), 0u) << uid;
        // Guards the front() call below; a failure here ends the whole test, not just this case.
        ASSERT_FALSE(audio.channels.empty());
        const auto& left = audio.channels.front();
        // Finds the sample of largest magnitude, then drops its sign: -0.3 beside 0.2 gives 0.3.
        // An empty channel counts as 0, as there is no element to dereference.
        const float peak = left.empty() ? 0.0f
                                        : std::abs(*std::max_element(left.begin(), left.end(), [](float a, float b) {
                                              return std::abs(a) < std::abs(b);
                                          }));
        // Comparing with c.audible checks both directions: a case marked silent fails if anything
        // above 0.01 is heard.
        EXPECT_EQ(peak > kPartialAudiblePeak, c.audible) << peak;
    }
}

} // namespace
} // namespace Felu::Test

#endif
