// Outside input of the analytics client (the endpoint from config.json, the kernel's
// release text, texts of events) under AddressSanitizer and UBSan.

#include "analytics/AnalyticsSettings.h"
#include "analytics/CaptureDocument.h"
#include "analytics/PlatformInfo.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <string>

namespace {

TEST(AnalyticsInputSanitized, EndpointsOfEveryShapeAreJudgedWithoutFault)
{
    // The explicit length on the "ho\0st" entry keeps the zero byte and the text after it; built
    // from the plain literal, the string would end at "ho". The entries of 5000 characters try
    // lengths far beyond a usual host name.
    const std::string endpoints[] = {
        "", "h", "https:", "https:/", "https://", "https://:", "https://:443/", "https://host:", "https://host:0/",
        "https://host:65536/", "https://host:99999999999999999999/", "https://[::1]/c/", "https://[::1]:8443/c/",
        "https://host?x", "https://host#f", "https://a b/", std::string("https://ho\0st/", 13), "http://127.0.0.1:",
        "http://127.0.0.1:/", "http://127.0.0.1:65535/", "http://127.0.0.1:12x/", "http://127.0.0.1:8080",
        std::string(5000, 'h'), "https://" + std::string(5000, 'a') + "/",
    };
    for (const auto& endpoint : endpoints) {
        std::string why;
        const bool allowed = Analytics::isAllowedEndpoint(endpoint, why);
        // The reason is filled exactly when the endpoint is refused, so callers may read either
        // result.
        EXPECT_EQ(allowed, why.empty()) << endpoint.substr(0, 40);
    }
    std::string why;
    EXPECT_TRUE(Analytics::isAllowedEndpoint("https://[::1]:8443/c/", why)) << why;
    // 65535 is the highest port number; the list above also holds 65536, one past it.
    EXPECT_TRUE(Analytics::isAllowedEndpoint("http://127.0.0.1:65535/", why)) << why;
    // Refused for its missing path: the settings tests accept the same host and port followed by
    // "/capture/".
    EXPECT_FALSE(Analytics::isAllowedEndpoint("http://127.0.0.1:8080", why));
    EXPECT_FALSE(Analytics::isAllowedEndpoint("https://host:0/", why));
}

TEST(AnalyticsInputSanitized, KernelReleasesOfAnyTextGiveAVersion)
{
    // 4294967296 is 2^32, one more than 32 bits can hold, and the twenty nines exceed 64 bits as
    // well. "-1.2" must not come back as a negative major number.
    const char* releases[] = {"", ".", "..", "6.", "6..1", "99999999999999999999.1", "-1.2", "6.1-rc1",
                              "4294967296.4294967296"};
    for (const char* release : releases) {
        const auto version = Analytics::parseKernelRelease(release);
        EXPECT_GE(version.major, 0) << release;
        EXPECT_GE(version.minor, 0) << release;
        EXPECT_EQ(version.patch, 0);
    }
}

TEST(AnalyticsInputSanitized, DocumentsOfBrokenAndLongTextsParse)
{
    Analytics::Event event("x");
    // 0xc3 opens a two-byte UTF-8 sequence, and the second byte is left out on purpose.
    event.set("broken", juce::String(juce::CharPointer_UTF8("\xc3")))
        .set("controls", juce::String::fromUTF8("\x01\x02\x7f\"\\"))
        .set("long", juce::String::repeatedString("ab", 100000));
    const auto body = Analytics::PostHog::makeCaptureBody("k", {}, "d", "s", event, -1);
    // The last argument turns exceptions off, so a malformed body gives a discarded value and
    // fails the is_object check.
    const auto document = nlohmann::json::parse(body.toStdString(), nullptr, false);
    ASSERT_TRUE(document.is_object());
    EXPECT_EQ(document["properties"]["long"].get<std::string>().size(), 200000u);
    EXPECT_EQ(document["properties"]["controls"], "\x01\x02\x7f\"\\");
}

} // namespace
