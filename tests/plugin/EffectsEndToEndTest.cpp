// End-to-end runs of the test host against the product plug-in with a temporary copy of the
// factory content whose initial preset runs the built-in effects, checked on the render.

#include "tests/support/FactoryContentCopy.h"
#include "tests/support/SpectrumAnalysis.h"

#include <gtest/gtest.h>

#include <picojson.h>

#include <cmath>
#include <string>
#include <vector>

#ifdef FELU_PRODUCT_PLUGIN_BINARY

namespace Felu::Test {
namespace {

constexpr double kEffectsRate = 48000.0;
constexpr std::size_t kEffectsFftSize = 8192;
constexpr double kEffectsBinHz = kEffectsRate / static_cast<double>(kEffectsFftSize);
constexpr const char* kEffectsPreset = "FX - Rectified.mvcp";

class EffectsEndToEnd : public FactoryContentCopy {
protected:
    // A4 held for 1 s at 48 kHz from the initial preset `name`; the left channel.
    std::vector<float> renderA4(const std::string& name, const std::vector<std::string>& extra = {})
    {
        std::vector<std::string> args = noteArgs("69", "1", "48000", "1");
        args.insert(args.end(), extra.begin(), extra.end());
        return leftOf(renderFrom(name, args, "a4.wav"));
    }

};

} // namespace

TEST_F(EffectsEndToEnd, TheRectifiedFactoryPresetDoublesTheNotesFrequency)
{
    picojson::value dry = readPreset(kEffectsPreset);
    layerOf(dry).erase("fxs");
    writePreset("Dry.mvcp", dry);

    const std::vector<float> plain = renderA4("Dry.mvcp");
    std::vector<float> rectified = renderA4(kEffectsPreset);
    // Rectifying adds a constant offset; the strongest component is sought above it.
    double mean = 0.0;
    for (std::size_t i = 0; i < kEffectsFftSize && i < rectified.size(); ++i)
        mean += rectified[i];
    mean /= static_cast<double>(kEffectsFftSize);
    for (float& sample : rectified)
        sample -= static_cast<float>(mean);
    ASSERT_GE(plain.size(), kEffectsFftSize);
    ASSERT_GE(rectified.size(), kEffectsFftSize);
    EXPECT_NEAR(peakFrequency(plain, kEffectsRate, kEffectsFftSize), 440.0, kEffectsBinHz);
    EXPECT_NEAR(peakFrequency(rectified, kEffectsRate, kEffectsFftSize), 880.0, kEffectsBinHz);
}

TEST_F(EffectsEndToEnd, TheGainAtZeroSilencesTheRectifiedPreset)
{
    picojson::value silent = readPreset(kEffectsPreset);
    auto& effects = layerOf(silent)["fxs"].get<picojson::array>();
    auto& gain = effects.back().get<picojson::object>();
    gain["parameters"] = picojson::value(picojson::array { picojson::value("-"), picojson::value("-"),
                                                            picojson::value("-"), picojson::value("-"),
                                                            picojson::value("-"), picojson::value(0.0) });
    writePreset("Silent.mvcp", silent);
    renderA4("Silent.mvcp", { "--expect-silence" });
}

} // namespace Felu::Test

#endif
