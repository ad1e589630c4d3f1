// Usage analytics through the real bundle and the test host, opted in as a user
// would: the data folder's config.json names a loopback server of the test.

#include "tests/support/FactoryContentCopy.h"
#include "tests/support/HostRun.h"
#include "tests/support/LoopbackHttpServer.h"
#include "tests/support/TempDir.h"

#include <gtest/gtest.h>
#include <picojson.h>

#include <optional>

#if defined(FELU_PRODUCT_PLUGIN_BINARY) && defined(FELU_HOST_EXECUTABLE) && defined(FELU_FACTORY_CONTENT_DIR)

namespace Felu::Test {
namespace {

// Each test runs the host executable as a child process on a fresh copy of the factory content and
// judges the plug-in by what reaches a local HTTP server. The fixture fills the folder and points
// FELU_VIRUZ_DATA_DIR at it; optIn() then rewrites config.json with the server's address, so it
// has to come before host(). A render with the opt-in must give four events in order, while a
// scan, a set DO_NOT_TRACK or an unchanged configuration must give no connection at all.
constexpr const char* kOptInKey = "test-key";

class AnalyticsEndToEnd : public ::testing::Test {
protected:
    AnalyticsEndToEnd()
    {
        copyFactoryContent(data.path());
        // Emplaced here, not in an initializer, so the variable is set only once the folder has
        // its content.
        dataDir.emplace("FELU_VIRUZ_DATA_DIR", data.str());
    }

    // The README's steps: the three members added to the data folder's config.json.
    void optIn()
    {
        picojson::value config;
        ASSERT_TRUE(picojson::parse(config, readFileBytes(data / "config.json")).empty());
        auto& members = config.get<picojson::object>();
        members["analyticsEnabled"] = picojson::value(true);
        members["analyticsKey"] = picojson::value(kOptInKey);
        members["analyticsEndpoint"] = picojson::value(server.url());
        data.write("config.json", config.serialize(true));
    }

    // One run of the test host with DO_NOT_TRACK as given for the child.
    HostRun host(std::vector<std::string> args, const std::optional<std::string>& doNotTrack)
    {
        // Lives until the function returns, so the setting covers the whole run of the child.
        ScopedEnv track("DO_NOT_TRACK", doNotTrack);
        args.insert(args.begin(), bundleOfBinary(FELU_PRODUCT_PLUGIN_BINARY));
        return runHost(FELU_HOST_EXECUTABLE, args);
    }

    std::vector<std::string> noteRender() const { return {"--note", "60", "--render", (data / "out.wav").string()}; }

    static std::string eventOf(const LoopbackHttpServer::Request& request, const std::string& property = {})
    {
        picojson::value document;
        // A body that is not a JSON object comes back as a plain word, so the caller's comparison
        // fails and shows it.
        if (! picojson::parse(document, request.body).empty() || ! document.is<picojson::object>())
            return "unparsable";
        if (property.empty())
            return document.get("event").to_str();
        return document.get("properties").get(property).to_str();
    }

    TempDir data;
    // Declared after the folder and therefore destroyed before it.
    std::optional<ScopedEnv> dataDir;
    LoopbackHttpServer server;
};

TEST_F(AnalyticsEndToEnd, AScanOfTheOptedInPluginSendsNothing)
{
    optIn();
    const auto run = host({"--list"}, std::nullopt);
    ASSERT_EQ(run.exitCode, 0) << run.err;
    // Counts connections, not requests, so even one that carries no request fails the test.
    EXPECT_EQ(server.connections(), 0u);
}

TEST_F(AnalyticsEndToEnd, ARenderOfTheOptedInPluginReportsItsSession)
{
    optIn();
    const auto run = host(noteRender(), std::nullopt);
    ASSERT_EQ(run.exitCode, 0) << run.err;

    const auto requests = server.requests();
    // Fatal on a mismatch, because the checks below index requests 0 to 3.
    ASSERT_EQ(requests.size(), 4u) << run.err;
    const std::vector<std::string> expected = {"session.started", "session.software_info", "session.platform_info",
                                               "session.ended"};
    for (std::size_t i = 0; i < expected.size(); ++i) {
        EXPECT_EQ(eventOf(requests[i]), expected[i]);
        EXPECT_EQ(eventOf(requests[i], "platform"), "Linux");
        // The first event's id is the reference: events 1 to 3 must repeat it.
        EXPECT_EQ(eventOf(requests[i], "$session_id"), eventOf(requests[0], "$session_id"));
    }
    EXPECT_EQ(eventOf(requests[1], "wrapper_type"), "VST3");
    EXPECT_EQ(eventOf(requests[2], "os"), "Linux");
}

TEST_F(AnalyticsEndToEnd, DoNotTrackKeepsAnOptedInPluginQuiet)
{
    optIn();
    // Differs from the reporting render only in this value, so the silence is down to
    // DO_NOT_TRACK.
    const auto run = host(noteRender(), std::string("1"));
    ASSERT_EQ(run.exitCode, 0) << run.err;
    EXPECT_EQ(server.connections(), 0u);
}

TEST_F(AnalyticsEndToEnd, TheFactoryConfigurationSendsNothing)
{
    const auto run = host(noteRender(), std::nullopt);
    ASSERT_EQ(run.exitCode, 0) << run.err;
    EXPECT_EQ(server.connections(), 0u);
}

} // namespace
} // namespace Felu::Test

#endif
