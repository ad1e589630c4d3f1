// End-to-end runs of the test host against the product plug-in with a temporary copy of the
// factory content whose initial preset runs the equaliser and the reverb, checked on the render.

#include "tests/support/FactoryContentCopy.h"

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

constexpr int kTimeEffectsRate = 48000;
constexpr double kTimeEffectsNoteSeconds = 0.05;
// The tail is looked for from this long after the note ends, over kTimeEffectsWindowSeconds.
constexpr double kTailAfterSeconds = 2.0;
constexpr double kTimeEffectsWindowSeconds = 0.25;
// A tail is present above this level and absent below it.
constexpr float kHeardLevel = 1e-4f;
constexpr const char* kTimeEffectsPreset = "Echo Space.mvcp";

class TimeEffectsEndToEnd : public FactoryContentCopy {
protected:
    // A 0.05 s note rendered for 4 s from the initial preset `name`; both channels.
    WavAudio renderShortNote(const std::string& name)
    {
        return renderFrom(name, noteArgs("60", std::to_string(kTimeEffectsNoteSeconds), std::to_string(kTimeEffectsRate), "4"), "note.wav");
    }

    // The largest magnitude of either channel in the window that starts 2 s after the note.
    static float tailLevel(const WavAudio& audio)
    {
        const auto first = static_cast<std::size_t>((kTimeEffectsNoteSeconds + kTailAfterSeconds) * kTimeEffectsRate);
        const auto last = first + static_cast<std::size_t>(kTimeEffectsWindowSeconds * kTimeEffectsRate);
        float level = 0.0f;
        for (const auto& channel : audio.channels) {
            EXPECT_GE(channel.size(), last);
            for (std::size_t i = first; i < std::min(last, channel.size()); ++i) {
                EXPECT_TRUE(std::isfinite(channel[i])) << i;
                level = std::max(level, std::fabs(channel[i]));
            }
        }
        return level;
    }
};

} // namespace

TEST_F(TimeEffectsEndToEnd, TheEchoSpacePresetRingsOnAfterTheNoteOnlyThroughItsInstrumentEffects)
{
    picojson::value preset = readPreset(kTimeEffectsPreset);
    auto& members = preset.get<picojson::object>();
    ASSERT_TRUE(members["fxs"].is<picojson::array>());
    const auto& layerEffects =
        members["layers"].get<picojson::array>()[0].get<picojson::object>()["fxs"].get<picojson::array>();
    EXPECT_EQ(layerEffects[0].get("path").get<std::string>(), "@3BEQ");
    members.erase("fxs");
    writePreset("Dry.mvcp", preset);

    const float withEffects = tailLevel(renderShortNote(kTimeEffectsPreset));
    const float without = tailLevel(renderShortNote("Dry.mvcp"));
    std::printf("tail 2 s after the note: %g with the instrument effects, %g without\n", withEffects, without);
    EXPECT_GT(withEffects, kHeardLevel);
    EXPECT_LT(without, kHeardLevel);
}

} // namespace Felu::Test

#endif
