#pragma once
// Usage analytics of the hosted instance. This session records what it was
// started with and reports nothing: no thread, no network. Message thread.

#include <juce_core/juce_core.h>

#include <functional>
#include <memory>

namespace Analytics {

enum BuildType { kBuildDebug = 0, kBuildAlpha = 1, kBuildBeta = 2, kBuildRelease = 3 };

// "debug", "alpha", "beta", "release"; any other value "unknown".
juce::String buildTypeName(int buildType);

struct SessionInfo {
    juce::String wrapperType;
    juce::String productIdentifier;
    juce::String productName;
    juce::String productVersion;
    int buildType = kBuildRelease;
};

class Session {
public:
    Session(juce::PropertySet& identityStorage, SessionInfo info);
    ~Session();
    Session(const Session&) = delete;
    Session& operator=(const Session&) = delete;

    const SessionInfo& getInfo() const noexcept { return info; }
    // The caller's identity storage; it must outlive the session.
    juce::PropertySet& getIdentityStorage() const noexcept { return identity; }

private:
    juce::PropertySet& identity;
    SessionInfo info;
};

// Starts a session. The identity storage is referenced, not copied: the caller
// keeps it alive for the whole life of the session.
std::unique_ptr<Session> createAnalytics(juce::PropertySet& identityStorage, const juce::String& wrapperType,
                                         const juce::String& productIdentifier, const juce::String& productName,
                                         const juce::String& productVersion, int buildType);

// Observation of session starts and ends, for tests; null removes it.
struct SessionObserver {
    std::function<void(const Session&)> started;
    std::function<void(const Session&)> ended;
};
void setSessionObserver(std::shared_ptr<SessionObserver> observer);

} // namespace Analytics
