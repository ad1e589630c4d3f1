#pragma once
// What the analytics client reports about the machine and the host: the
// operating-system version, the host's name, the display count and a few sizes.
// Queried on the message thread while the analytics object is created.

#include "analytics/Event.h"

#include <memory>

namespace Analytics {

// Only major and minor come from the system; patch and build stay 0.
struct OsVersion {
    int major = 0;
    int minor = 0;
    int patch = 0;
    int build = 0;
};

// "major.minor.patch.build".
juce::String formatOsVersion(const OsVersion& version);
// Major and minor of a kernel release text ("6.1.0-18-amd64" gives 6.1.0.0); zeros when unreadable.
OsVersion parseKernelRelease(const char* release);

class PlatformInfo {
public:
    virtual ~PlatformInfo() = default;

    virtual OsVersion getOsVersion() = 0;
    // "Linux", or "Mac OS" on macOS.
    virtual juce::String getOsName() = 0;
    // The host application's name, "standalone" outside a plug-in host.
    virtual juce::String getHostName() = 0;
    virtual int getDisplayCount() = 0;
    virtual bool isOperatingSystem64Bit() = 0;
    virtual int getLogicalCpuCount() = 0;
    virtual int getPhysicalCpuCount() = 0;
    virtual int getMemoryMegabytes() = 0;
};

// The machine this runs on, through JUCE and uname(). The display count needs the message thread.
class SystemPlatformInfo final : public PlatformInfo {
public:
    OsVersion getOsVersion() override;
    juce::String getOsName() override;
    juce::String getHostName() override;
    int getDisplayCount() override;
    bool isOperatingSystem64Bit() override;
    int getLogicalCpuCount() override;
    int getPhysicalCpuCount() override;
    int getMemoryMegabytes() override;
};

// The system's version, and "<os name> <version>".
OsVersion getOsVersion();
juce::String getOsNameAndVersion(PlatformInfo& platform);

// The processor family this program was built for: "Intel", "ARM", or empty.
juce::String builtCpuArchitecture();

// Reported memory is rounded down to whole gigabytes, so that it says little about the machine.
constexpr int kMemoryReportStepMegabytes = 1024;

// "session.software_info" and "session.platform_info", params in their order. The
// machine's finer details (display geometry, language, time zone, processor vendor,
// model and speed) are sent as their "no answer" fallbacks.
Event makeSoftwareInfoEvent(PlatformInfo& platform, const juce::String& wrapperType, const juce::String& productVersion);
Event makePlatformInfoEvent(PlatformInfo& platform);

} // namespace Analytics
