/*
 * Checks the platform and software events built from a fake machine whose fields a test can set,
 * then the values the real system reports on Linux. Event tests compare the joined key list, so
 * the order of the parameters counts as well as their values. Tests against the real system check
 * only the shape of the result, or derive the expected text from the version read at run time.
 */
#include "analytics/PlatformInfo.h"
#include "tests/analytics/AnalyticsTestKit.h"

#include <gtest/gtest.h>

using namespace Felu::Test;

namespace {

// The key check tells a missing parameter from an empty one, which matters where the expected
// value is "". It is an EXPECT because gtest's ASSERT macros cannot be used in a function that
// returns a value.
juce::String platformParam(const Analytics::Event& event, const char* key)
{
    EXPECT_TRUE(event.params.containsKey(key)) << key;
    return event.params[key];
}

TEST(PlatformInfo, VersionsKeepMajorAndMinorOnly)
{
    const struct {
        const char* release;
        const char* expected;
    } cases[] = {
        {"6.1.0-18-amd64", "6.1.0.0"}, {"14.2.1", "14.2.0.0"}, {"5.15", "5.15.0.0"},
        {"7", "7.0.0.0"},              {"", "0.0.0.0"},        {"weird", "0.0.0.0"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(Analytics::formatOsVersion(Analytics::parseKernelRelease(c.release)), c.expected) << c.release;
    // A null release is accepted and treated like an empty one.
    EXPECT_EQ(Analytics::formatOsVersion(Analytics::parseKernelRelease(nullptr)), "0.0.0.0");
}

TEST(PlatformInfo, PlatformEventReportsTheFakeMachine)
{
    FakePlatformInfo platform;
    platform.displays = 2;
    const auto event = Analytics::makePlatformInfoEvent(platform);

    EXPECT_EQ(event.name, "session.platform_info");
    // Keys are joined in the order they were added, so moving a parameter fails here even if its
    // value is right.
    EXPECT_EQ(event.params.getAllKeys().joinIntoString(","),
              "os,os_version,os_nameversion,cpu_arch,num_displays,displays,language,timezone,logical_cpus,"
              "physical_cpus,cpu_speed,cpu_vendor,cpu_model,total_memory");
    EXPECT_EQ(platformParam(event, "os"), "Linux");
    EXPECT_EQ(platformParam(event, "os_version"), "14.2.0.0");
    EXPECT_EQ(platformParam(event, "os_nameversion"), "Linux 14.2.0.0");
    EXPECT_EQ(platformParam(event, "num_displays"), "2");
    EXPECT_EQ(platformParam(event, "logical_cpus"), "8");
    EXPECT_EQ(platformParam(event, "physical_cpus"), "4");
#if defined(__x86_64__)
    // The expected name follows the target this test is compiled for; on other targets cpu_arch is
    // checked only as a key in the list above.
    EXPECT_EQ(platformParam(event, "cpu_arch"), "Intel");
#elif defined(__aarch64__)
    EXPECT_EQ(platformParam(event, "cpu_arch"), "ARM");
#endif
}

TEST(PlatformInfo, FingerprintingFieldsCarryTheirFallbacks)
{
    FakePlatformInfo platform;
    // 17407 MB, one short of 17 * 1024. The event must round down to a whole multiple of 1024,
    // giving 16384.
    platform.memoryMegabytes = 16 * 1024 + 1023;
    const auto event = Analytics::makePlatformInfoEvent(platform);
    // These keys stay in the event with empty values; they are not left out.
    for (const char* key : {"displays", "language", "timezone", "cpu_vendor", "cpu_model"})
        EXPECT_EQ(platformParam(event, key), "") << key;
    EXPECT_EQ(platformParam(event, "cpu_speed"), "0 MHz");
    EXPECT_EQ(platformParam(event, "total_memory"), "16384 MB");

    // Less than one full 1024 MB step, so it rounds down to zero.
    platform.memoryMegabytes = 1000;
    EXPECT_EQ(platformParam(Analytics::makePlatformInfoEvent(platform), "total_memory"), "0 MB");
}

TEST(PlatformInfo, DisplayCountFollowsTheDesktop)
{
    FakePlatformInfo platform;
    // Zero displays must be reported as "0", not replaced by one.
    platform.displays = 0;
    EXPECT_EQ(platformParam(Analytics::makePlatformInfoEvent(platform), "num_displays"), "0");
}

TEST(PlatformInfo, SoftwareEventIsAReleaseOfSixtyFourBits)
{
    FakePlatformInfo platform;
    const auto event = Analytics::makeSoftwareInfoEvent(platform, "VST3", "1.1.5");
    EXPECT_EQ(event.name, "session.software_info");
    EXPECT_EQ(event.params.getAllKeys().joinIntoString(","), "host_name,wrapper_type,bit_depth,app_version,app_type");
    EXPECT_EQ(platformParam(event, "host_name"), "Fake Host");
    EXPECT_EQ(platformParam(event, "wrapper_type"), "VST3");
    EXPECT_EQ(platformParam(event, "bit_depth"), "64");
    EXPECT_EQ(platformParam(event, "app_version"), "1.1.5");
    // The build type travels in every document; "app_type" names a release whatever it is.
    EXPECT_EQ(platformParam(event, "app_type"), "release");
}

TEST(PlatformInfo, TheSystemNamesLinuxWithTheKernelVersion)
{
    Analytics::SystemPlatformInfo system;
    EXPECT_EQ(system.getOsName(), "Linux");
    const auto version = system.getOsVersion();
    // The real numbers depend on the machine, so only a positive major is required; patch and
    // build are zero because the parser drops them.
    EXPECT_GT(version.major, 0);
    EXPECT_EQ(version.patch, 0);
    EXPECT_EQ(version.build, 0);
    EXPECT_TRUE(Analytics::getOsNameAndVersion(system).startsWith("Linux "));
    // Off the message thread the desktop is not asked.
    EXPECT_EQ(system.getDisplayCount(), 0);
}

TEST(PlatformInfo, UserAgentNamesProductVersionAndPlatform)
{
    // Read from the running system so the expected ending follows it: a 6.1 kernel must give "
    // 6_1_0)", with underscores in place of dots.
    const auto version = Analytics::getOsVersion();
    const auto agent = Analytics::makeUserAgent("FELU Viruz", 2, 1);
    EXPECT_TRUE(agent.startsWith("FELU Viruz/2.1 (")) << agent;
    EXPECT_TRUE(agent.endsWith(" " + juce::String(version.major) + "_" + juce::String(version.minor) + "_0)")) << agent;
}

} // namespace
