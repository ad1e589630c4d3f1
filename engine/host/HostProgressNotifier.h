#pragma once
// Records the progress of named tasks from the hub's progress events and turns
// the record into start, change and end hooks on update(). Used on the thread that fires them.

#include "framework/events/PicoEvents.h"

#include <map>
#include <string>

namespace Vudarar {
class LocalEvents;
}

class HostProgressNotifier {
public:
    struct Task {
        std::string label;
        float progress = 0.0f;
    };

    // Subscribes to the progress events of `events` (nothing when null).
    explicit HostProgressNotifier(Vudarar::LocalEvents* events);
    virtual ~HostProgressNotifier();

    HostProgressNotifier(const HostProgressNotifier&) = delete;
    HostProgressNotifier& operator=(const HostProgressNotifier&) = delete;

    // Reports the recorded progress through the hooks; ends and clears the
    // record once every task has reached 1.0.
    void update();

    const std::map<std::string, Task>& getTasks() const { return tasks; }
    bool isIdle() const { return idle; }

protected:
    virtual void progressStarted(const std::string& label) {}
    virtual void progressChanged(const std::string& label, float progress) {}
    virtual void progressEnded() {}

private:
    std::map<std::string, Task> tasks;
    picoevents::ScopedCallbacksHolder subscriptions;
    bool idle = true;
};
