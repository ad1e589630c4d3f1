/*
 * Loads a preset file from the factory content, parses it and restores its single layer into a new
 * layer object, then compares the effects found there with the expected ones. Each stage is
 * asserted before the next uses its result, so a missing file, malformed JSON or an absent layer
 * list fails at its own step.
 */
#include "engine/instrument/VorLayer.h"
#include "engine/model/registry/PluginFactory.h"
#include "framework/state/JsonParser.h"
#include "framework/threading/Executionner.h"
#include "tests/support/LayerTestKinds.h"
#include "tests/support/ManualClock.h"
#include "tests/support/ScopedUiThread.h"
#include "tests/support/SingletonFixture.h"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

using namespace Felu::Test;

namespace {

const char* const kPresetPath = FELU_FACTORY_CONTENT_DIR "/data.mvcz/presets/FX - Rectified.mvcp";

std::string readText(const char* path)
{
    // A file that can't be opened gives an empty string rather than an error, which the caller
    // checks for.
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

class BuiltInEffectsPreset : public SingletonFixture {
protected:
    void SetUp() override
    {
        registerLayerTestKinds();
        Vudarar::Executionner<Vor::PluginFactory>::getInstance();
    }

    // Members are destroyed in reverse order, so the instrument goes first, while the manual time
    // and the UI thread scope still exist.
    ScopedManualTime time;
    ScopedUiThread ui;
    LayerTestInstrument instrument;
};

} // namespace

// The factory preset names the three built-in effects in its layer's effect list: reading the
// layer restores each of them, in order, with the stored parameter values.
TEST_F(BuiltInEffectsPreset, TheFactoryPresetLoadsItsEffectsIntoTheLayerRack)
{
    const std::string text = readText(kPresetPath);
    ASSERT_FALSE(text.empty()) << kPresetPath;
    picojson::value preset;
    std::string error;
    ASSERT_TRUE(Vudarar::JsonParser::parse(text, preset, error)) << error;
    // A key that is absent yields a null value here, so the array check below fails cleanly.
    const picojson::value& layers = preset.get("layers");
    ASSERT_TRUE(layers.is<picojson::array>());
    ASSERT_EQ(layers.get<picojson::array>().size(), 1u);

    ModuleHandle<VorLayer> layer(new VorLayer(&instrument, "layer1"));
    ASSERT_TRUE(layer->setState(layers.get<picojson::array>()[0]));

    std::vector<std::string> tags;
    VorPlugin* rectifier = nullptr;
    const auto note = [&](VorPlugin* module) {
        tags.emplace_back(module->getPluginInfo()->key);
        if (tags.back() == "@Rectifier")
            rectifier = module;
    };
    // The three racks are walked in this fixed order into one list. The comparison therefore
    // covers the overall sequence, but does not tell which rack held which effect.
    layer->getVoiceEffects().forEachPlugin(note);
    layer->getPreFaderEffects().forEachPlugin(note);
    layer->getPostFaderEffects().forEachPlugin(note);
    EXPECT_EQ(tags, (std::vector<std::string>{ "@Rectifier", "@NLLimiter", "@Gain" }));
    ASSERT_NE(rectifier, nullptr);
    EXPECT_FLOAT_EQ(rectifier->getParameter(5), 1.0f) << "the stored Type";
}
