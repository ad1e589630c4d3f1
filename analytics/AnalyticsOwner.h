#pragma once
// The analytics object of one plug-in processor: the product texts, the identity,
// the HTTP session and the session that reports. Created and deleted by the
// processor on the message thread; `activate` may come from any thread.

#include "analytics/AnalyticsSettings.h"
#include "analytics/HttpSession.h"
#include "analytics/PlatformInfo.h"
#include "analytics/PostHogSession.h"
#include "analytics/Session.h"
#include "analytics/ShutdownWaiter.h"
#include "analytics/UserIdentity.h"

#include <functional>
#include <memory>

namespace Analytics {

// What the owner is built from beyond the shell's texts; tests replace any of it.
struct Dependencies {
    std::function<std::shared_ptr<HttpSession>()> makeHttpSession; // JuceHttpSession when empty
    std::shared_ptr<PlatformInfo> platform;                        // SystemPlatformInfo when null
    PostHog::RetryPolicy retry;
    std::shared_ptr<PostHog::ShutdownWaiter> shutdownWaiter; // SystemShutdownWaiter when null
};

class AnalyticsOwner {
public:
    // With `settings.enabled` false nothing is queried, queued or started and the
    // identity set is left untouched. The set must outlive the owner.
    AnalyticsOwner(juce::PropertySet& identitySet, const Settings& settings, const juce::String& wrapperType,
                   const juce::String& productIdentifier, const juce::String& productName,
                   const juce::String& productVersion, int buildType, const Dependencies& dependencies = {});
    // Queues "session.ended" and ends the session within its shutdown wait.
    ~AnalyticsOwner();
    AnalyticsOwner(const AnalyticsOwner&) = delete;
    AnalyticsOwner& operator=(const AnalyticsOwner&) = delete;

    // Starts reporting what is queued (first prepare, first editor); later calls do nothing.
    void activate();
    bool isEnabled() const { return reportingSession != nullptr; }

    Session& getSession() { return *session; }
    // The reporting session, null when the settings said no.
    PostHog::Session* getReportingSession() const { return reportingSession; }

    const juce::String& getWrapperType() const { return wrapperType; }
    const juce::String& getProductIdentifier() const { return productIdentifier; }
    const juce::String& getProductName() const { return productName; }
    const juce::String& getProductVersion() const { return productVersion; }
    int getBuildType() const { return buildType; }
    juce::PropertySet& getIdentitySet() const { return identitySet; }

private:
    void sendSessionInfo(PlatformInfo& platform);

    juce::String wrapperType;
    juce::String productIdentifier;
    juce::String productName;
    juce::String productVersion;
    int buildType;
    juce::PropertySet& identitySet;
    std::shared_ptr<HttpSession> http;
    std::shared_ptr<PostHog::UserIdentityStorage> identity;
    std::unique_ptr<Session> session;
    PostHog::Session* reportingSession = nullptr;
};

// The analytics object of a new processor, with the settings in force (loadSettings)
// or those a test installed. Message thread.
std::unique_ptr<AnalyticsOwner> createAnalytics(juce::PropertySet& identitySet, const juce::String& wrapperType,
                                                const juce::String& productIdentifier,
                                                const juce::String& productName,
                                                const juce::String& productVersion, int buildType);

Session& getSession(AnalyticsOwner& owner);
// Null-safe AnalyticsOwner::activate.
void activate(AnalyticsOwner* owner);

// Test hooks, process-wide; null removes them.
struct SessionObserver {
    std::function<void(const AnalyticsOwner&)> started; // after construction
    std::function<void(const AnalyticsOwner&)> ended;   // after the session ended
};
void setSessionObserver(std::shared_ptr<SessionObserver> observer);

struct CreationOverride {
    Settings settings;          // used as they are, DO_NOT_TRACK and config.json unread
    Dependencies dependencies;
};
void setCreationOverride(std::shared_ptr<CreationOverride> override);

} // namespace Analytics
