/*
 * Builds the analytics object of a processor, keeps it for the processor's life and ends it. The
 * constructor picks either a disabled session or a reporting one, and for the latter puts the
 * session start and two info events in before anyone calls activate(), which starts the reporting.
 * createAnalytics() is the entry point and takes its settings from an installed override or from
 * loadSettings(). Two process-wide hooks, guarded by one mutex, let tests watch owners or replace
 * what they are built from.
 */
#include "analytics/AnalyticsOwner.h"

#include <mutex>
#include <stdexcept>

namespace Analytics {

namespace {

constexpr const char* kLibraryKind = "desktop";
constexpr const char* kNamespace = "plugins";

// Guards both hook pointers. Readers copy the shared_ptr under the lock and use it after release,
// so a callback runs unlocked, may itself install another hook, and keeps its observer alive while
// it runs.
std::mutex hooksLock;
std::shared_ptr<SessionObserver> installedObserver;
std::shared_ptr<CreationOverride> installedOverride;

std::shared_ptr<SessionObserver> currentObserver()
{
    std::lock_guard<std::mutex> guard(hooksLock);
    return installedObserver;
}

std::shared_ptr<CreationOverride> currentOverride()
{
    std::lock_guard<std::mutex> guard(hooksLock);
    return installedOverride;
}

} // namespace

AnalyticsOwner::AnalyticsOwner(juce::PropertySet& set, const Settings& settings, const juce::String& wrapper,
                               const juce::String& identifier, const juce::String& name, const juce::String& version,
                               int build, const Dependencies& dependencies)
    : wrapperType(wrapper),
      productIdentifier(identifier),
      productName(name),
      productVersion(version),
      buildType(build),
      identitySet(set)
{
    // The disabled branch leaves `http`, `identity` and `reportingSession` null. isEnabled() and
    // activate() go by that last pointer, while `session` is set in both branches so getSession()
    // can always dereference it during the owner's life.
    if (! settings.enabled) {
        session = std::make_unique<DisabledSession>();
    } else {
        http = dependencies.makeHttpSession ? dependencies.makeHttpSession() : std::make_shared<JuceHttpSession>();
        // A factory that is set but returns null ends here. As the constructor throws, the
        // destructor does not run and the observer hears neither `started` nor `ended`.
        if (http == nullptr)
            throw std::runtime_error("no HTTP session");
        identity = std::make_shared<PostHog::UserIdentityStorage>(identitySet);

        auto platform = dependencies.platform ? dependencies.platform : std::make_shared<SystemPlatformInfo>();
        SessionInfo info;
        info.libraryKind = kLibraryKind;
        info.nameSpace = kNamespace;
        info.application = productName;
        info.applicationVersion = productVersion;
        info.applicationSku = productIdentifier;
        info.platform = platform->getOsName();
        info.platformVersion = formatOsVersion(platform->getOsVersion());
        info.buildType = buildTypeName(buildType);

        auto reporting = std::make_unique<PostHog::Session>(info, identity, http, settings, dependencies.retry,
                                                            dependencies.shutdownWaiter);
        // Taken before the move, which empties `reporting`. It points at the object `session` owns
        // and gives access to start().
        reportingSession = reporting.get();
        session = std::move(reporting);
        sendSessionInfo(*platform);
    }
    // Runs last, so the observer sees a finished owner, disabled ones included.
    if (auto observer = currentObserver(); observer && observer->started)
        observer->started(*this);
}

// The closing call has to reach the session before reset() destroys it. By the time `ended` runs,
// the observer may still read the product texts and the identity set, but must not call
// getSession(), because the session is gone. The observer is looked up afresh, so it may differ
// from the one that saw the start.
AnalyticsOwner::~AnalyticsOwner()
{
    session->trackSession(false);
    session.reset();
    reportingSession = nullptr;
    if (auto observer = currentObserver(); observer && observer->ended)
        observer->ended(*this);
}

void AnalyticsOwner::activate()
{
    // Does nothing on a disabled owner. The pointer changes only in the constructor and
    // destructor, so a call from another thread needs just that the owner is alive.
    if (reportingSession != nullptr)
        reportingSession->start();
}

void AnalyticsOwner::sendSessionInfo(PlatformInfo& platform)
{
    // The session start goes in ahead of the two info events, so it comes first in the order of
    // calls.
    session->trackSession(true);
    const auto software = makeSoftwareInfoEvent(platform, wrapperType, productVersion);
    const auto machine = makePlatformInfoEvent(platform);
    session->track(software);
    session->track(machine);
}

std::unique_ptr<AnalyticsOwner> createAnalytics(juce::PropertySet& identitySet, const juce::String& wrapperType,
                                                const juce::String& productIdentifier,
                                                const juce::String& productName,
                                                const juce::String& productVersion, int buildType)
{
    // The local shared_ptr keeps the override alive while the constructor reads its settings and
    // dependencies by reference. Its settings skip decide(), so `enabled` alone chooses the branch
    // there.
    if (auto override = currentOverride())
        return std::make_unique<AnalyticsOwner>(identitySet, override->settings, wrapperType, productIdentifier,
                                                productName, productVersion, buildType, override->dependencies);
    return std::make_unique<AnalyticsOwner>(identitySet, loadSettings(), wrapperType, productIdentifier, productName,
                                            productVersion, buildType);
}

Session& getSession(AnalyticsOwner& owner)
{
    return owner.getSession();
}

void activate(AnalyticsOwner* owner)
{
    if (owner != nullptr)
        owner->activate();
}

void setSessionObserver(std::shared_ptr<SessionObserver> observer)
{
    std::lock_guard<std::mutex> guard(hooksLock);
    installedObserver = std::move(observer);
}

void setCreationOverride(std::shared_ptr<CreationOverride> override)
{
    // Affects later createAnalytics() calls only; owners already built keep their settings and
    // dependencies.
    std::lock_guard<std::mutex> guard(hooksLock);
    installedOverride = std::move(override);
}

} // namespace Analytics
