#pragma once
// Periodic calls on the UI thread, driven by the installed timer driver. Any
// object schedules a named call; its CallID handle cancels it when destroyed.

#include "framework/platform/Clock.h"

#include <atomic>
#include <cstddef>
#include <functional>
#include <memory>
#include <mutex>
#include <string>

namespace Vudarar {

class MainTimer {
    struct Entry;

public:
    static constexpr unsigned kDefaultIntervalMs = 100;

    // The call; it may change its user data and answers whether to keep running.
    using Function = std::function<bool(void*&)>;

    // Handle of one scheduled call: movable, not copyable. Destroying or
    // reassigning it cancels the call it held.
    class CallID {
    public:
        CallID() = default;
        CallID(CallID&& other) noexcept;
        CallID& operator=(CallID&& other) noexcept;
        CallID(const CallID&) = delete;
        CallID& operator=(const CallID&) = delete;
        ~CallID();

        // Cancels the call and empties the handle.
        void cancel();
        bool isScheduled() const { return entry != nullptr; }
        explicit operator bool() const { return isScheduled(); }

    private:
        friend class MainTimer;
        void bind(Entry* target, MainTimer* timer);

        Entry* entry = nullptr;
        MainTimer* owner = nullptr;
    };

    // An interval of 0 means kDefaultIntervalMs.
    explicit MainTimer(unsigned intervalMs = 0);
    ~MainTimer();
    MainTimer(const MainTimer&) = delete;
    MainTimer& operator=(const MainTimer&) = delete;

    // Any thread. An interval of 0 runs the call on every tick.
    [[nodiscard]] CallID scheduleCall(Function function, unsigned intervalMs, const std::string& name = std::string(),
                                      void* userData = nullptr);

    template <typename T>
    [[nodiscard]] CallID scheduleCall(T* object, bool (T::*method)(void*&), unsigned intervalMs,
                                      const std::string& name = std::string())
    {
        return scheduleCall([object, method](void*& data) { return (object->*method)(data); }, intervalMs, name,
                            nullptr);
    }

    // Cancels the call held by `id`; with runOnce the call first runs once more
    // (after the timer's lock is released, so it may schedule or cancel).
    void cancelCall(CallID& id, bool runOnce = false);
    void setInterval(CallID& id, unsigned intervalMs);

    // Frees cancelled entries; deferred to the end of a pass in progress.
    void purgeCancelledCalls();

    // One tick: runs every due call scheduled before the tick began. A tick
    // started from inside a call (on any timer of this thread) does nothing.
    void runDueCalls();

    unsigned getIntervalMs() const { return intervalMs; }
    // Entries in the list, cancelled ones included until they are purged.
    std::size_t getNumCalls() const;

private:
    void runEntry(Entry* entry, SteadyClock::TimePoint now);
    void finishEntry(Entry* entry);

    const unsigned intervalMs;
    mutable std::mutex callsMutex;
    Entry* first = nullptr;
    Entry* last = nullptr;
    std::size_t count = 0;
    bool passRunning = false;
    std::unique_ptr<TimerDriver> driver;
};

} // namespace Vudarar
