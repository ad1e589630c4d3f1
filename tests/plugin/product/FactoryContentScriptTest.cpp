#include "plugin/product/EnginePlugin.h"
#include "plugin/product/JuceServices.h"
#include "tests/support/RecordingAlertSink.h"
#include "tests/support/TempDir.h"

#include <gtest/gtest.h>

#include <filesystem>

namespace Felu::Test {
namespace {

// The factory content's script runs when the product engine opens its project: it marks the
// configuration through the plugin object's configuration members, without a script error.
TEST(FactoryContentScript, MarksTheConfigurationWithoutAScriptError)
{
    juce::ScopedJuceInitialiser_GUI gui;
    TempDir data;
    std::filesystem::copy(FELU_FACTORY_CONTENT_DIR, data.path(), std::filesystem::copy_options::recursive);
    ScopedEnv dataDir { "FELU_VIRUZ_DATA_DIR", data.str() };
    ScopedEnv failEntry { Plugin::kFailEntryVariable, std::nullopt };
    Plugin::installJuceServices();
    ScopedAlertSink alerts;
    {
        std::unique_ptr<juce::AudioProcessor> processor(Plugin::createProductProcessor());
        ASSERT_NE(processor, nullptr);
    }
    for (const auto& request : alerts->requests())
        ADD_FAILURE() << request.title << ": " << request.message;
    EXPECT_NE(readFileBytes(data / "config.json").find("\"factoryScriptVersion\""), std::string::npos);
}

} // namespace
} // namespace Felu::Test
