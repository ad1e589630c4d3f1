/*
 * Follows the reporting settings from JSON text to the decision whether to report. The table
 * passes its text through fromConfiguration and gives decide the DO_NOT_TRACK value as an
 * argument, so it does not depend on the environment. The loading tests write a config.json to a
 * temporary folder, point the data folder variable at it and call loadSettings. The remaining
 * tests pin the quiet default: neither the factory content nor an empty configuration turns
 * reporting on.
 */
#include "analytics/AnalyticsSettings.h"
#include "framework/state/JsonObject.h"
#include "tests/support/SingletonFixture.h"
#include "tests/support/TempDir.h"

#include <juce_core/juce_core.h>

#include <gtest/gtest.h>

#include <optional>

using namespace Felu::Test;

namespace {

// Keeps every log line for the scope.
class SettingsLogRecorder : public juce::Logger {
public:
    SettingsLogRecorder() { juce::Logger::setCurrentLogger(this); }
    // The logger is a plain pointer that JUCE does not own, so it must be cleared here, or later
    // log lines would reach a destroyed object.
    ~SettingsLogRecorder() override { juce::Logger::setCurrentLogger(nullptr); }
    void logMessage(const juce::String& message) override { lines.add(message); }
    juce::StringArray lines;
};

Analytics::Settings settingsFromText(const std::string& text)
{
    Vudarar::JsonObject configuration;
    // EXPECT rather than ASSERT, because ASSERT returns without a value and this function has to
    // return settings.
    EXPECT_TRUE(configuration.setFromText(text)) << text;
    return Analytics::Settings::fromConfiguration(configuration);
}

struct SettingsCase {
    const char* config;
    // No value means the variable is unset and reaches decide as null; an empty string means it is
    // set but empty.
    std::optional<std::string> doNotTrack;
    bool on;
    bool logged;
};

TEST(AnalyticsSettings, ConfigurationAndEnvironmentDecideWhetherReportingRuns)
{
    const std::string keyed = R"("analyticsKey": "k", )";
    const SettingsCase cases[] = {
        {R"({})", std::nullopt, false, false},
        {R"({"analyticsEnabled": false, "analyticsKey": "k", "analyticsEndpoint": "https://a.example/c/"})",
         std::nullopt, false, false},
        {R"({"analyticsEnabled": true})", std::nullopt, false, true},
        {R"({"analyticsEnabled": true, "analyticsKey": "", "analyticsEndpoint": "https://a.example/"})",
         std::nullopt, false, true},
        {R"({"analyticsEnabled": true, "analyticsKey": "k", "analyticsEndpoint": ""})", std::nullopt, false, true},
        {R"({"analyticsEnabled": true, "analyticsKey": "k", "analyticsEndpoint": "http://example.com/"})",
         std::nullopt, false, true},
        {R"({"analyticsEnabled": true, "analyticsKey": "k", "analyticsEndpoint": "https://"})", std::nullopt, false,
         true},
        {R"({"analyticsEnabled": true, "analyticsKey": "k", "analyticsEndpoint": "https:///capture/"})",
         std::nullopt, false, true},
        {R"({"analyticsEnabled": true, "analyticsKey": "k", "analyticsEndpoint": "ftp://a.example/c/"})",
         std::nullopt, false, true},
        {R"({"analyticsEnabled": true, "analyticsKey": "k", "analyticsEndpoint": "https://u:p@a.example/"})",
         std::nullopt, false, true},
        {R"({"analyticsEnabled": true, "analyticsKey": "k", "analyticsEndpoint": "http://127.0.0.1/c/"})",
         std::nullopt, false, true},
        {R"({"analyticsEnabled": true, "analyticsKey": "k", "analyticsEndpoint": "http://127.0.0.1:8080/capture/"})",
         std::nullopt, true, false},
        {R"({"analyticsEnabled": true, "analyticsKey": "k", "analyticsEndpoint": "https://a.example:8443/c/"})",
         std::nullopt, true, false},
        {R"({"analyticsEnabled": true, "analyticsKey": "k", "analyticsEndpoint": "https://a.example/c/"})",
         std::string("1"), false, false},
        {R"({"analyticsEnabled": true, "analyticsKey": "k", "analyticsEndpoint": "https://a.example/c/"})",
         std::string("true"), false, false},
        {R"({"analyticsEnabled": true, "analyticsKey": "k", "analyticsEndpoint": "https://a.example/c/"})",
         std::string(""), true, false},
        {R"({"analyticsEnabled": true, "analyticsKey": "k", "analyticsEndpoint": "https://a.example/c/"})",
         std::string("0"), true, false},
        {R"({"analyticsEnabled": "true", "analyticsKey": "k", "analyticsEndpoint": "https://a.example/c/"})",
         std::nullopt, false, false},
    };
    for (const auto& c : cases) {
        const auto decision =
            Analytics::decide(settingsFromText(c.config), c.doNotTrack ? c.doNotTrack->c_str() : nullptr);
        EXPECT_EQ(decision.on, c.on) << c.config << " DO_NOT_TRACK=" << c.doNotTrack.value_or("(unset)");
        EXPECT_EQ(decision.worthALogLine, c.logged) << c.config;
        // A reason is present whenever reporting is off, including the cases that are not worth a
        // log line.
        EXPECT_EQ(decision.reason.empty(), c.on) << c.config;
    }
}

// The configuration registry saves its files when it goes, which the fixture does
// after each test, while the temporary folder still exists.
class AnalyticsSettingsLoading : public SingletonFixture {
protected:
    TempDir folder;
};

TEST_F(AnalyticsSettingsLoading, LogsOneLineWithoutTheKeyOrEndpoint)
{
    // The key and the endpoint's path both contain "secret", so a single search of the log line
    // finds either of them. The endpoint is refused because it is plain http to another host, and
    // that refusal causes the line.
    folder.write("config.json", R"({"analyticsEnabled": true, "analyticsKey": "secret-key-1234",
                                    "analyticsEndpoint": "http://collector.example/secret-path"})");
    ScopedEnv data("FELU_VIRUZ_DATA_DIR", folder.str());
    // A DO_NOT_TRACK value from the machine running the test would turn reporting off silently,
    // and the expected line would be missing.
    ScopedEnv track("DO_NOT_TRACK", std::nullopt);
    SettingsLogRecorder log;

    const auto settings = Analytics::loadSettings();

    EXPECT_FALSE(settings.enabled);
    // ASSERT matters here: JUCE returns an empty string for an index out of range, and that would
    // pass the search below.
    ASSERT_EQ(log.lines.size(), 1) << log.lines.joinIntoString("\n");
    EXPECT_FALSE(log.lines[0].contains("secret"));
}

TEST_F(AnalyticsSettingsLoading, TakesTheDataFolderConfiguration)
{
    folder.write("config.json", R"({"analyticsEnabled": true, "analyticsKey": "k",
                                    "analyticsEndpoint": "http://127.0.0.1:8080/capture/"})");
    ScopedEnv data("FELU_VIRUZ_DATA_DIR", folder.str());
    {
        ScopedEnv track("DO_NOT_TRACK", std::nullopt);
        const auto settings = Analytics::loadSettings();
        EXPECT_TRUE(settings.enabled);
        EXPECT_EQ(settings.serviceKey, "k");
        EXPECT_EQ(settings.endpoint, "http://127.0.0.1:8080/capture/");
    }
    // The file is unchanged since the load above, so the variable alone turns reporting off, and
    // loadSettings must look at it on each call.
    ScopedEnv track("DO_NOT_TRACK", std::string("1"));
    EXPECT_FALSE(Analytics::loadSettings().enabled);
}

TEST(AnalyticsSettings, FactoryContentNeverTurnsReportingOn)
{
    const std::string path = std::string(FELU_FACTORY_CONTENT_DIR) + "/config.json";
    Vudarar::JsonObject configuration;
    // A failed load would leave the object without the keys, and the checks below would pass for
    // the wrong reason.
    ASSERT_TRUE(configuration.loadFromFile(path)) << configuration.getLastError();
    EXPECT_FALSE(configuration.has(Analytics::Settings::kEnabledKey));
    EXPECT_FALSE(configuration.has(Analytics::Settings::kServiceKeyKey));
    EXPECT_FALSE(configuration.has(Analytics::Settings::kEndpointKey));
    // Null stands for an unset DO_NOT_TRACK, so the configuration alone keeps reporting off.
    EXPECT_FALSE(Analytics::decide(Analytics::Settings::fromConfiguration(configuration), nullptr).on);
}

TEST(AnalyticsSettings, DefaultsChooseNoService)
{
    const auto settings = settingsFromText("{}");
    EXPECT_FALSE(settings.enabled);
    EXPECT_EQ(settings.serviceKey, Analytics::Settings::kDefaultServiceKey);
    EXPECT_EQ(settings.endpoint, Analytics::Settings::kDefaultEndpoint);
}

} // namespace
