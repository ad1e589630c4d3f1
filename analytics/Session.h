#pragma once
// The reporting interface of an analytics object: any thread may call it, and
// every call returns at once. Owned by the analytics owner; `engineMode` is set
// and observed on the message thread.

#include "analytics/Event.h"

#include <juce_data_structures/juce_data_structures.h>

#include <atomic>

namespace Analytics {

class Session {
public:
    Session() = default;
    virtual ~Session();
    Session(const Session&) = delete;
    Session& operator=(const Session&) = delete;

    // "session.started" or "session.ended".
    virtual void trackSession(bool started) = 0;
    virtual void track(const Event& event) = 0;
    // "error" with "description" and "isFatal".
    virtual void trackError(const juce::String& description, bool isFatal) = 0;
    // Names the user (queues "$identify"); an empty user id starts a new anonymous identity.
    virtual void identify(const juce::String& userId, const juce::String& email) = 0;
    virtual void resetIdentity() { identify({}, {}); }
    virtual juce::String getOpaqueId() = 0;

    // The session most recently created and not yet destroyed; null when none.
    static Session* getCurrent();

    // The current engine mode's name; a change reports it.
    juce::Value engineMode;
    // While true every reporting operation drops its event.
    std::atomic<bool> disabled{false};

protected:
    // Constructors of sessions that report call this last; destructors call stopBeingCurrent first.
    void becomeCurrent();
    // Clears the current session only when it is this one.
    void stopBeingCurrent();

private:
    JUCE_DECLARE_WEAK_REFERENCEABLE(Session)
};

// The session of an owner whose settings say no: every operation does nothing.
class DisabledSession final : public Session {
public:
    void trackSession(bool) override {}
    void track(const Event&) override {}
    void trackError(const juce::String&, bool) override {}
    void identify(const juce::String&, const juce::String&) override {}
    juce::String getOpaqueId() override { return {}; }
};

} // namespace Analytics
