// The settings exchange with a host that owns the devices: what counts as an answer,
// what is sent with a configuration, and the request format.

#include "ui/settings/IoConfigWidget.h"
#include "ui/settings/IoHostExchange.h"

#include "engine/host/VorVendorCodes.h"
#include "framework/platform/PlatformUtilities.h"
#include "framework/state/JsonParser.h"
#include "framework/state/StateJsonWriter.h"
#include "tests/support/VstPluginRig.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

namespace Felu::Test {
namespace {

using Vor::IoHostExchange;
namespace Codes = VorVendorCodes;

// Parses text for the tests. A failure is reported with the text and the parser's error but does
// not stop the test, so the caller goes on with whatever the value then holds.
picojson::value parsed(const std::string& text)
{
    picojson::value value;
    std::string error;
    EXPECT_TRUE(Vudarar::JsonParser::parse(text, value, error)) << text << ": " << error;
    return value;
}

// Gives each test its own host and plugin, so answers and recorded requests do not carry over from
// one test to the next.
class IoHostExchangeTest : public testing::Test {
protected:
    IoHostExchangeTest()
    {
        // Names the request whose text the host has to keep; the tests of apply() read it back
        // from sentText.
        rig.host.sentTextValues.insert(Codes::kSetConfiguration);
        rig.create();
    }

    VstPluginRig rig;
};

TEST_F(IoHostExchangeTest, AServedObjectIsTheConfigurationAndTheRequestIsVorQueryWithOptZero)
{
    rig.host.answerVendor(Codes::kGetConfiguration, Codes::kServed, R"({"sampleRate":48000,"tempo":98.5})");
    const auto configuration = IoHostExchange::getConfiguration(rig.plugin());
    ASSERT_TRUE(configuration.has_value());
    EXPECT_EQ(configuration->get("sampleRate").get<double>(), 48000.0);
    const auto requests = rig.host.vendorRequests();
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(requests[0].index, Codes::kQuery);
    EXPECT_EQ(requests[0].value, Codes::kGetConfiguration);
    // The opt argument is checked on the raw calls. These can include calls other than vendor
    // ones, so the others are passed over.
    for (const auto& call : rig.host.calls()) {
        if (call.opcode == audioMasterVendorSpecific) {
            EXPECT_EQ(call.opt, 0.0f);
        }
    }
}

// An answer counts only if the host returns kServed and the text is one complete JSON value. The
// table breaks one of these conditions at a time: "{}" with the result 1 fails on the result
// alone, and an object followed by " and more" fails on its tail alone.
TEST_F(IoHostExchangeTest, EveryFailedOrPartialAnswerCountsAsNoAnswer)
{
    // With answered false no answer is registered at all, while an empty text stands for a host
    // that reports success but gives a null pointer.
    const struct {
        const char* name;
        bool answered;
        VstIntPtr result;
        std::optional<std::string> text;
    } cases[] = {
        { "no answer", false, 0, std::nullopt },
        { "not served", true, 1, std::string("{}") },
        { "served with 0", true, 0, std::string("{}") },
        { "not json", true, Codes::kServed, std::string("sampleRate=48000") },
        { "truncated", true, Codes::kServed, std::string(R"({"sampleRate":48000,"tem)") },
        { "trailing text", true, Codes::kServed, std::string(R"({"sampleRate":48000} and more)") },
        { "null text", true, Codes::kServed, std::nullopt },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Two separate resets: the first drops the recorded calls, the second the registered
        // answers, so a case cannot be served by the one before it.
        rig.host.clear();
        rig.host.clearVendorAnswers();
        if (c.answered)
            rig.host.answerVendor(Codes::kGetConfiguration, c.result, c.text);
        EXPECT_FALSE(IoHostExchange::getConfiguration(rig.plugin()).has_value());
        // Exactly one request is expected, so a failed answer is not asked for again.
        EXPECT_EQ(rig.host.vendorValues(), std::vector<VstIntPtr> { Codes::kGetConfiguration });
    }
    EXPECT_FALSE(IoHostExchange::getConfiguration(nullptr).has_value()) << "no engine";
}

TEST_F(IoHostExchangeTest, OneTimeAnswersComeBeforeTheStandingOne)
{
    // The one-time answer is used up by the first call although the standing one is registered
    // after it. From the second call on the standing result 0 applies, and it goes on applying.
    rig.host.answerVendorOnce(Codes::kGetConfiguration, Codes::kServed, std::string("{}"));
    rig.host.answerVendor(Codes::kGetConfiguration, 0, std::nullopt);
    EXPECT_TRUE(IoHostExchange::getConfiguration(rig.plugin()).has_value());
    EXPECT_FALSE(IoHostExchange::getConfiguration(rig.plugin()).has_value());
    EXPECT_FALSE(IoHostExchange::getConfiguration(rig.plugin()).has_value());
}

TEST_F(IoHostExchangeTest, ApplySendsTheWritersTextWithUnknownMembersAndLargeNumbersThatParseBackTheSame)
{
    // The members cover what a round trip could lose: a nested object the widgets do not know, a
    // number far beyond any integer type, and a string with quotes that need escaping.
    picojson::value configuration = parsed(R"({"tempo":120.5,"bufferSize":512,"hostOnly":{"a":[1,"x"]},)"
                                           R"("huge":1e300,"name":"Out \"1\""})");
    Vor::IoConfigWidget widget(&configuration, rig.plugin());
    widget.apply();
    const auto requests = rig.host.vendorRequests();
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(requests[0].index, Codes::kQuery);
    EXPECT_EQ(requests[0].value, Codes::kSetConfiguration);
    ASSERT_TRUE(requests[0].sentText.has_value());
    // Comparing with the writer's output fixes the exact text. Parsing it again afterwards shows
    // that this text also keeps the values.
    EXPECT_EQ(*requests[0].sentText, Vudarar::StateJsonWriter::toText(configuration));
    const picojson::value back = parsed(*requests[0].sentText);
    // The nested object is compared in serialized form, which covers its member, the order of the
    // array and both element types in one check.
    EXPECT_EQ(back.get("hostOnly").serialize(), configuration.get("hostOnly").serialize());
    EXPECT_EQ(back.get("huge").get<double>(), 1e300);
    EXPECT_EQ(back.get("tempo").get<double>(), 120.5);
    EXPECT_EQ(back.get("name").get<std::string>(), "Out \"1\"");
    EXPECT_EQ(back.get("bufferSize").get<double>(), 512.0);
}

// The first widget has no host to reach, so it only shows that apply() returns without an engine.
// The second has one, and the empty request list shows that the missing configuration stopped it.
TEST_F(IoHostExchangeTest, AWidgetWithoutEngineOrConfigurationSendsNothing)
{
    picojson::value configuration(picojson::object {});
    Vor::IoConfigWidget noEngine(&configuration, nullptr);
    noEngine.apply();
    Vor::IoConfigWidget noConfiguration(nullptr, rig.plugin());
    noConfiguration.apply();
    EXPECT_TRUE(rig.host.vendorRequests().empty());
}

#ifndef NDEBUG
// Makes whichever thread asks count as not being the UI thread, so a test needs no second thread.
bool neverTheUiThread() { return false; }

// Compiled only without NDEBUG, because the check it expects ends the process in debug builds.
TEST(IoHostExchangeDeathTest, NoRequestIsMadeOffTheUiThread)
{
    // In this style the test program is started again for each death statement instead of only
    // being forked, which is the dependable choice when other threads may exist.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // The rig is built inside the statement and the predicate is replaced only after create(), so
    // creation runs under the normal rule. All of it happens in the child process, and the
    // predicate of the other tests stays as it was.
    EXPECT_DEATH(
        {
            VstPluginRig rig;
            rig.create();
            Vudarar::setUiThreadPredicate(&neverTheUiThread);
            IoHostExchange::getConfiguration(rig.plugin());
        },
        "UI thread");
    // Sending is checked separately from asking, since each entry point has to refuse by itself.
    EXPECT_DEATH(
        {
            VstPluginRig rig;
            rig.create();
            Vudarar::setUiThreadPredicate(&neverTheUiThread);
            IoHostExchange::sendConfiguration(rig.plugin(), picojson::value(picojson::object {}));
        },
        "UI thread");
}
#endif

} // namespace
} // namespace Felu::Test
