/*
 * Pins the JSON body that makeCaptureBody builds from a key, the session info, two ids, an event
 * and an interval. One test compares it byte for byte with a stored fixture; others parse it again
 * and check names, counts and types. captureDocument fixes the key, info and ids, so that its
 * callers vary just the event and the interval. Separate tests cover the interval arithmetic, the
 * event's readable text and the build type names.
 */
#include "analytics/CaptureDocument.h"
#include "analytics/PostHogSession.h"
#include "tests/support/TempDir.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <climits>

using namespace Felu::Test;
using Analytics::Event;
using Analytics::PostHog::makeCaptureBody;

namespace {

constexpr const char* kCaptureSessionId = "0f8fad5b-d9cb-469f-a165-70867728950e";
constexpr const char* kCaptureDistinctId = "7c9e6679-7425-40de-944b-e07fc1f90ae7";

Analytics::SessionInfo captureTestInfo()
{
    Analytics::SessionInfo info;
    info.libraryKind = "desktop";
    info.nameSpace = "plugins";
    info.application = "FELU Viruz";
    info.applicationVersion = "1.1.5";
    info.applicationSku = "RUVO1";
    info.platform = "Linux";
    info.platformVersion = "6.1.0.0";
    info.device = "";
    info.deviceCode = "";
    info.buildType = "release";
    return info;
}

nlohmann::json captureDocument(const Event& event, std::int32_t elapsed = 25)
{
    const auto body = makeCaptureBody("test-key", captureTestInfo(), kCaptureDistinctId, kCaptureSessionId, event,
                                      elapsed);
    // Parses with exceptions on, so a malformed body fails the calling test at once.
    return nlohmann::json::parse(body.toStdString());
}

TEST(CaptureDocument, MatchesTheFixtureByteForByte)
{
    Event event("session.software_info");
    event.set("wrapper_type", "VST3").set("host_name", "Fake Host").set("zone", juce::String::fromUTF8("caf\xc3\xa9 \"quoted\""));
    const auto body = makeCaptureBody("test-key", captureTestInfo(), kCaptureDistinctId, kCaptureSessionId, event, 1234);

    const auto expected = readFileBytes(std::string(FELU_ANALYTICS_FIXTURE_DIR) + "/capture-body.json");
    // The byte count leaves out the terminating zero, and the two-byte "é" counts as two, so the
    // string holds exactly the body's bytes.
    const std::string actual(body.toRawUTF8(), body.getNumBytesAsUTF8());
    EXPECT_EQ(actual, expected);
    // Still fails when the fixture and the body have both gained a final line break, which the
    // comparison above would let through.
    EXPECT_NE(actual.back(), '\n');
}

TEST(CaptureDocument, HoldsTheFourMembersAndTheTwelveCommonProperties)
{
    for (const char* name : {"session.started", "session.ended"}) {
        const auto document = captureDocument(Event(name));
        ASSERT_EQ(document.size(), 4u) << name;
        EXPECT_EQ(document["api_key"], "test-key");
        EXPECT_EQ(document["distinct_id"], kCaptureDistinctId);
        EXPECT_EQ(document["event"], name);
        const auto& properties = document["properties"];
        // Ten come from the session info; the session id and msecs_since_last_event make twelve.
        EXPECT_EQ(properties.size(), 12u) << name;
        EXPECT_EQ(properties["$session_id"], kCaptureSessionId);
        EXPECT_EQ(properties["platform_verion"], "6.1.0.0");
        EXPECT_FALSE(properties.contains("platform_version"));
    }
}

TEST(CaptureDocument, ParamsReplaceCommonPropertiesOnlyWithTheSameCase)
{
    Event lower("x");
    lower.set("platform", "Param Platform");
    const auto replaced = captureDocument(lower)["properties"];
    EXPECT_EQ(replaced["platform"], "Param Platform");
    // The param took the place of the common value, so the count stays at twelve; "Platform" below
    // is a different JSON key and makes thirteen.
    EXPECT_EQ(replaced.size(), 12u);

    Event capital("x");
    capital.set("Platform", "Separate");
    const auto separate = captureDocument(capital)["properties"];
    EXPECT_EQ(separate["platform"], "Linux");
    EXPECT_EQ(separate["Platform"], "Separate");
    EXPECT_EQ(separate.size(), 13u);
}

TEST(CaptureDocument, ParamsDifferingOnlyInCaseKeepTheSecondValue)
{
    Event event("x");
    event.set("Mode", "first").set("mode", "second");
    // Event params ignore case in their names, unlike the properties of the finished document, so
    // "mode" overwrites the value stored under "Mode".
    EXPECT_EQ(event.params.size(), 1);
    EXPECT_EQ(event.params["MODE"], "second");
}

TEST(CaptureDocument, OnlyTheIntervalIsANumber)
{
    Event event("session.platform_info");
    event.set("num_displays", "2").set("logical_cpus", "8");
    const auto properties = captureDocument(event)["properties"];
    for (const auto& [key, value] : properties.items()) {
        // Numbers given as params, such as "2" and "8" here, stay strings in the document.
        if (key == "msecs_since_last_event")
            EXPECT_TRUE(value.is_number_integer());
        else
            EXPECT_TRUE(value.is_string()) << key;
    }
}

TEST(CaptureDocument, IntervalsOfTwoToTheThirtyOneMillisecondsAreSentNegative)
{
    using Analytics::PostHog::EventSender;
    // The difference is taken modulo 2^32 and read as signed. From 0xffffff00 to the wrap is 256,
    // and 100 more gives 356. A gap of 2^31 ms, nearly 25 days, therefore reads as INT32_MIN, and
    // 10 ms more as INT32_MIN + 10.
    const struct {
        std::uint32_t now, then;
        std::int32_t expected;
    } cases[] = {
        {1500u, 1000u, 500},
        {100u, 0xffffff00u, 356},                 // the counter wrapped
        {0x80000000u, 0u, INT32_MIN},             // 2^31
        {0x80000000u + 10u, 0u, INT32_MIN + 10},  // beyond
    };
    for (const auto& c : cases)
        EXPECT_EQ(EventSender::elapsedBetween(c.now, c.then), c.expected) << c.now << " " << c.then;

    // The negative interval goes into the document as it is, without being clamped to 0.
    EXPECT_EQ(captureDocument(Event("x"), INT32_MIN)["properties"]["msecs_since_last_event"], INT32_MIN);
}

TEST(CaptureDocument, BytesThatAreNotUtf8BecomeReplacementCharacters)
{
    Event event("x");
    // The bytes 0xff and 0xfe occur nowhere in valid UTF-8.
    event.set("broken", juce::String(juce::CharPointer_UTF8("ok\xff\xfe!")));
    juce::String body;
    ASSERT_NO_THROW(body = makeCaptureBody("test-key", captureTestInfo(), kCaptureDistinctId, kCaptureSessionId,
                                           event, 1));
    const auto document = nlohmann::json::parse(body.toStdString(), nullptr, false);
    ASSERT_TRUE(document.is_object());
    const auto text = document["properties"]["broken"].get<std::string>();
    // Just the two ends are compared, so the test does not fix how many replacement characters
    // stand between them.
    EXPECT_EQ(text.substr(0, 2), "ok");
    EXPECT_EQ(text.back(), '!');
}

TEST(CaptureDocument, TheSameInputsGiveTheSameBytesWhateverTheParamOrder)
{
    Event forward("x"), backward("x");
    forward.set("a", "1").set("b", "2");
    backward.set("b", "2").set("a", "1");
    const auto info = captureTestInfo();
    // Compares the serialized text, not parsed documents, so a difference in the order of the
    // members would fail.
    EXPECT_EQ(makeCaptureBody("k", info, "d", "s", forward, 3), makeCaptureBody("k", info, "d", "s", backward, 3));
}

TEST(AnalyticsEvent, ReadableTextListsEveryParam)
{
    Event event("x");
    event.set("k", "v");
    // A comma follows the last param too, so this text is for reading and is not valid JSON.
    EXPECT_EQ(event.toString(), "{  \"name\": \"x\",  \"params\": [    \"k\": \"v\",  ]}");
    EXPECT_EQ(Event("y").toString(), "{  \"name\": \"y\",  \"params\": [  ]}");
}

TEST(AnalyticsEvent, BuildTypesHaveNames)
{
    // 4 and -1 lie just outside the named range of 0 to 3 on either side, and both give "unknown".
    const std::pair<int, const char*> cases[] = {
        {0, "debug"}, {1, "alpha"}, {2, "beta"}, {3, "release"}, {4, "unknown"}, {-1, "unknown"}};
    for (const auto& [type, name] : cases)
        EXPECT_EQ(Analytics::buildTypeName(type), name) << type;
}

} // namespace
