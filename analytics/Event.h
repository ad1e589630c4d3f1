#pragma once
// One usage event (a name with text params) and the texts every document of a
// session carries. Plain values: copied into the reporting queue and out of it.

#include <juce_core/juce_core.h>

namespace Analytics {

enum BuildType { kBuildDebug = 0, kBuildAlpha = 1, kBuildBeta = 2, kBuildRelease = 3 };

// "debug", "alpha", "beta", "release"; any other value "unknown".
juce::String buildTypeName(int buildType);

class Event {
public:
    Event() = default;
    explicit Event(const juce::String& eventName) : name(eventName) {}

    // Sets a param; a key already present in any case has its value replaced.
    Event& set(const juce::String& key, const juce::String& value);

    // One line for logs: {  "name": "x",  "params": [    "k": "v",  ]}
    juce::String toString() const;

    juce::String name;
    juce::StringPairArray params{true}; // keys compared without regard to case
};

// The ten texts of a session, each sent in every document under the key noted.
struct SessionInfo {
    juce::String libraryKind;        // "$lib"
    juce::String nameSpace;          // "namespace"
    juce::String application;        // "application"
    juce::String applicationVersion; // "application_version"
    juce::String applicationSku;     // "application_sku"
    juce::String platform;           // "platform"
    juce::String platformVersion;    // "platform_verion"
    juce::String device;             // "device"
    juce::String deviceCode;         // "device_code"
    juce::String buildType;          // "build_type"
};

// Names of the events the client produces by itself.
namespace Events {
constexpr const char* kSessionStarted = "session.started";
constexpr const char* kSessionEnded = "session.ended";
constexpr const char* kSoftwareInfo = "session.software_info";
constexpr const char* kPlatformInfo = "session.platform_info";
constexpr const char* kIdentify = "$identify";
constexpr const char* kEngineModeChanged = "engine_mode.changed";
constexpr const char* kPageView = "$pageview";
constexpr const char* kError = "error";
} // namespace Events

} // namespace Analytics
