/*
 * Tells an optional, process-wide observer when analytics sessions begin and end. A Session calls
 * the observer's started hook from its constructor and the ended hook from its destructor,
 * skipping a hook that is not set.
 */
#include "shell/Analytics.h"

#include <mutex>

namespace Analytics {

namespace {

std::mutex observerMutex;
std::shared_ptr<SessionObserver> installedObserver;

std::shared_ptr<SessionObserver> currentObserver()
{
    // The lock covers only the copy. The copied pointer keeps the observer alive while its hook
    // runs, even if it is replaced meanwhile, and the hook itself may install another.
    std::lock_guard<std::mutex> lock(observerMutex);
    return installedObserver;
}

} // namespace

juce::String buildTypeName(int buildType)
{
    switch (buildType) {
    case kBuildDebug: return "debug";
    case kBuildAlpha: return "alpha";
    case kBuildBeta: return "beta";
    case kBuildRelease: return "release";
    default: return "unknown";
    }
}

Session::Session(juce::PropertySet& identityStorage, SessionInfo sessionInfo)
    : identity(identityStorage), info(std::move(sessionInfo))
{
    if (auto observer = currentObserver(); observer && observer->started)
        observer->started(*this);
}

Session::~Session()
{
    // Looked up afresh, so an observer installed during a session hears only its end.
    if (auto observer = currentObserver(); observer && observer->ended)
        observer->ended(*this);
}

std::unique_ptr<Session> createAnalytics(juce::PropertySet& identityStorage, const juce::String& wrapperType,
                                         const juce::String& productIdentifier, const juce::String& productName,
                                         const juce::String& productVersion, int buildType)
{
    return std::make_unique<Session>(identityStorage,
                                     SessionInfo{wrapperType, productIdentifier, productName, productVersion, buildType});
}

void setSessionObserver(std::shared_ptr<SessionObserver> observer)
{
    std::lock_guard<std::mutex> lock(observerMutex);
    // A null pointer removes the observer.
    installedObserver = std::move(observer);
}

} // namespace Analytics
