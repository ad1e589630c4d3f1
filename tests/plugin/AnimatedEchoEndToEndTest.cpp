// End-to-end runs of the test host against the product plug-in with a temporary copy of the
// factory content whose initial preset plays one Ombra-K layer through the wrapped DJ delay and
// animated reverb ("FX - Animated Echo") under a playing host at 90 BPM, and variants of it.

#include "tests/support/FactoryContentCopy.h"

#include <gtest/gtest.h>

#include <picojson.h>

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <string>
#include <vector>

#ifdef FELU_PRODUCT_PLUGIN_BINARY

namespace Felu::Test {
namespace {

constexpr double kAnimatedEchoRate = 48000.0;
constexpr const char* kAnimatedEchoPreset = "FX - Animated Echo.mvcp";
// A wrapped module's own parameters follow the adapter's first five engine parameters.
constexpr std::size_t kDJDelayDepthIndex = 5 + 2;
constexpr std::size_t kAnimatedReverbMixIndex = 5 + 48;
constexpr double kAnimatedEchoHalfBeatMs = 30000.0 / 90.0;
constexpr double kAnimatedEchoToleranceMs = 2.0;
constexpr double kAnimatedEchoAudibleDb = -90.0;
constexpr double kAnimatedEchoOnsetLevel = 1e-5;
constexpr double kAnimatedEchoNoteSeconds = 0.05;

class AnimatedEchoEndToEnd : public FactoryContentCopy {
protected:
    // A4 for 0.05 s at 48 kHz, 4 s long, at 90 BPM with the transport playing; the left channel.
    std::vector<float> renderAnimatedEchoNote(const std::string& name)
    {
        std::vector<std::string> args = noteArgs("69", "0.05", "48000", "4");
        args.insert(args.end(), { "--tempo", "90", "--transport", "play" });
        return leftOf(renderFrom(name, args, "note.wav"));
    }

    // The preset with the reverb's Mix at 0 and the DJ delay's Depth at `depth`, written as `name`.
    void writeAnimatedEchoDepth(const std::string& name, double depth)
    {
        picojson::value preset = readPreset(kAnimatedEchoPreset);
        for (picojson::value& module : preset.get<picojson::object>()["fxs"].get<picojson::array>()) {
            if (module.get("path").to_str() == "@Z5DJDelay")
                setModuleParameter(module.get<picojson::object>(), kDJDelayDepthIndex, depth);
            if (module.get("path").to_str() == "@Z5AnimatedReverb")
                setModuleParameter(module.get<picojson::object>(), kAnimatedReverbMixIndex, 0.0);
        }
        writePreset(name, preset);
    }

    static double animatedEchoPeakDb(const std::vector<float>& x, double fromSeconds, double toSeconds)
    {
        float peak = 0.0f;
        const auto to = std::min(x.size(), static_cast<std::size_t>(toSeconds * kAnimatedEchoRate));
        for (std::size_t i = static_cast<std::size_t>(fromSeconds * kAnimatedEchoRate); i < to; ++i)
            peak = std::max(peak, std::fabs(x[i]));
        return 20.0 * std::log10(static_cast<double>(peak) + 1e-30);
    }
};

} // namespace

TEST_F(AnimatedEchoEndToEnd, TheEchoesRingOnTwoSecondsAfterTheNote)
{
    const std::vector<float> out = renderAnimatedEchoNote(kAnimatedEchoPreset);
    ASSERT_FALSE(out.empty()) << lastErr;
    for (float sample : out)
        ASSERT_TRUE(std::isfinite(sample));
    const double after = kAnimatedEchoNoteSeconds + 2.0;
    EXPECT_GT(animatedEchoPeakDb(out, after, after + 0.5), kAnimatedEchoAudibleDb);
}

TEST_F(AnimatedEchoEndToEnd, TheFirstEchoComesHalfABeatAfterTheOnset)
{
    // With the reverb's Mix at 0 and without the repeats (Depth 0) the render is the dry note; what
    // the repeats add to it starts with the first echo.
    writeAnimatedEchoDepth("Animated Echo dry.mvcp", 0.0);
    writeAnimatedEchoDepth("Animated Echo repeats.mvcp", 0.5);
    const std::vector<float> dry = renderAnimatedEchoNote("Animated Echo dry.mvcp");
    const std::vector<float> full = renderAnimatedEchoNote("Animated Echo repeats.mvcp");
    ASSERT_FALSE(dry.empty() || full.empty()) << lastErr;
    ASSERT_EQ(dry.size(), full.size());
    std::vector<float> wet(full.size());
    for (std::size_t i = 0; i < wet.size(); ++i)
        wet[i] = full[i] - dry[i];
    const std::size_t note = firstSampleAbove(dry, kAnimatedEchoOnsetLevel);
    const std::size_t echo = firstSampleAbove(wet, kAnimatedEchoOnsetLevel);
    ASSERT_LT(echo, wet.size());
    const double ms = (static_cast<double>(echo) - static_cast<double>(note)) * 1000.0 / kAnimatedEchoRate;
    EXPECT_NEAR(ms, kAnimatedEchoHalfBeatMs, kAnimatedEchoToleranceMs);
}

} // namespace Felu::Test

#endif
