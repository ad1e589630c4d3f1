/*
 * Gathers what is told about the machine and the host and packs it into two events.
 * SystemPlatformInfo answers from JUCE, except for the version, which is parsed from the kernel
 * release that uname() gives. The two event builders see only the PlatformInfo interface, apart
 * from the processor family, which is fixed when the program is built.
 */
#include "analytics/PlatformInfo.h"

#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include <sys/utsname.h>

#include <cstdlib>

namespace Analytics {

namespace {

constexpr const char* kStandaloneHostName = "standalone";
constexpr const char* kAppType = "release";

// Reads digits at `text` and moves the pointer past them, so the caller can go on with the
// separator. Without a leading digit it gives 0 and does not move; the check comes first because
// strtol would accept blanks and a sign.
int readNumber(const char*& text)
{
    if (*text < '0' || *text > '9')
        return 0;
    char* end = nullptr;
    const long value = std::strtol(text, &end, 10);
    text = end;
    // A number too large for an int becomes 0, though its digits have been consumed.
    return value < 0 || value > 0x7fffffff ? 0 : static_cast<int>(value);
}

} // namespace

juce::String formatOsVersion(const OsVersion& version)
{
    return juce::String(version.major) + "." + juce::String(version.minor) + "." + juce::String(version.patch) + "."
           + juce::String(version.build);
}

OsVersion parseKernelRelease(const char* release)
{
    OsVersion version;
    if (release == nullptr)
        return version;
    const char* cursor = release;
    // "6.1.0-18-amd64" gives 6, steps over the dot, gives 1 and ignores the rest. "6" alone leaves
    // minor at 0.
    version.major = readNumber(cursor);
    if (*cursor == '.') {
        ++cursor;
        version.minor = readNumber(cursor);
    }
    return version;
}

OsVersion SystemPlatformInfo::getOsVersion()
{
    // The qualified name reaches the free function; a bare getOsVersion() would find this method
    // again and recurse without end.
    return Analytics::getOsVersion();
}

juce::String SystemPlatformInfo::getOsName()
{
#if JUCE_MAC
    return "Mac OS";
#else
    return "Linux";
#endif
}

juce::String SystemPlatformInfo::getHostName()
{
    // Standalone is settled first, as there is no plug-in host to describe then.
    if (juce::PluginHostType::jucePlugInClientCurrentWrapperType == juce::AudioProcessor::wrapperType_Standalone)
        return kStandaloneHostName;
    return juce::PluginHostType().getHostDescription();
}

int SystemPlatformInfo::getDisplayCount()
{
    // JUCE's Desktop belongs to the message thread, so other threads get 0 instead of a count. The
    // check does not create a message manager where none exists.
    if (! juce::MessageManager::existsAndIsCurrentThread())
        return 0;
    return juce::Desktop::getInstance().getDisplays().displays.size();
}

bool SystemPlatformInfo::isOperatingSystem64Bit()
{
    return juce::SystemStats::isOperatingSystem64Bit();
}

int SystemPlatformInfo::getLogicalCpuCount()
{
    return juce::SystemStats::getNumCpus();
}

int SystemPlatformInfo::getPhysicalCpuCount()
{
    return juce::SystemStats::getNumPhysicalCpus();
}

int SystemPlatformInfo::getMemoryMegabytes()
{
    return juce::SystemStats::getMemorySizeInMegabytes();
}

OsVersion getOsVersion()
{
    struct utsname names {};
    if (uname(&names) != 0)
        return {};
    return parseKernelRelease(names.release);
}

juce::String getOsNameAndVersion(PlatformInfo& platform)
{
    return platform.getOsName() + " " + formatOsVersion(platform.getOsVersion());
}

juce::String builtCpuArchitecture()
{
#if defined(__x86_64__) || defined(_M_X64)
    // Chosen by the compiler's target, not by the processor found at run time, so an Intel build
    // reports "Intel" even when it runs translated on an ARM machine.
    return "Intel";
#elif defined(__aarch64__) || defined(_M_ARM64)
    return "ARM";
#else
    return {};
#endif
}

Event makeSoftwareInfoEvent(PlatformInfo& platform, const juce::String& wrapperType, const juce::String& productVersion)
{
    Event event(Events::kSoftwareInfo);
    event.set("host_name", platform.getHostName())
        .set("wrapper_type", wrapperType)
        .set("bit_depth", platform.isOperatingSystem64Bit() ? "64" : "32")
        .set("app_version", productVersion)
        .set("app_type", kAppType);
    return event;
}

Event makePlatformInfoEvent(PlatformInfo& platform)
{
    // Formatted once, so that "os_version" and "os_nameversion" agree.
    const auto version = formatOsVersion(platform.getOsVersion());
    // A negative size counts as 0. The integer division below then drops the remainder: 16000 MB
    // gives 15 steps and is sent as "15360 MB", and less than 1024 MB as "0 MB".
    const int memory = std::max(0, platform.getMemoryMegabytes());
    Event event(Events::kPlatformInfo);
    // The empty braces make empty strings, so those keys still appear in the event. Params keep
    // the order of these calls.
    event.set("os", platform.getOsName())
        .set("os_version", version)
        .set("os_nameversion", platform.getOsName() + " " + version)
        .set("cpu_arch", builtCpuArchitecture())
        .set("num_displays", juce::String(platform.getDisplayCount()))
        .set("displays", {})
        .set("language", {})
        .set("timezone", {})
        .set("logical_cpus", juce::String(platform.getLogicalCpuCount()))
        .set("physical_cpus", juce::String(platform.getPhysicalCpuCount()))
        .set("cpu_speed", "0 MHz")
        .set("cpu_vendor", {})
        .set("cpu_model", {})
        .set("total_memory", juce::String(memory / kMemoryReportStepMegabytes * kMemoryReportStepMegabytes) + " MB");
    return event;
}

} // namespace Analytics
