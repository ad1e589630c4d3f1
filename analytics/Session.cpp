/*
 * Keeps one process-wide weak reference to the session made current last, guarded by one lock; a
 * later session replaces an earlier one.
 */
#include "analytics/Session.h"

#include <mutex>

namespace Analytics {

namespace {

std::mutex currentSessionLock;

juce::WeakReference<Session>& currentSession()
{
    static juce::WeakReference<Session> current;
    return current;
}

} // namespace

Session::~Session()
{
    // Must run before the guard below, because it locks the same mutex, which is not recursive.
    stopBeingCurrent();
    std::lock_guard<std::mutex> guard(currentSessionLock);
    masterReference.clear();
}

Session* Session::getCurrent()
{
    std::lock_guard<std::mutex> guard(currentSessionLock);
    return currentSession().get();
}

void Session::becomeCurrent()
{
    std::lock_guard<std::mutex> guard(currentSessionLock);
    currentSession() = this;
}

void Session::stopBeingCurrent()
{
    std::lock_guard<std::mutex> guard(currentSessionLock);
    if (currentSession().get() == this)
        currentSession() = nullptr;
}

} // namespace Analytics
