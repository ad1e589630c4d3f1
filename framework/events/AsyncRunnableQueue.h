#pragma once
// Runnables posted from any thread (never the audio thread: a post allocates)
// and run on the UI thread from the main timer. A post never waits.

#include "framework/threading/MainTimer.h"
#include "framework/threading/MultipleWritersQueue.h"
#include "framework/events/PicoEvents.h"
#include "framework/platform/PlatformUtilities.h"

#include <atomic>
#include <cstdint>
#include <tuple>
#include <type_traits>
#include <utility>

namespace Vudarar {

class Runnable {
public:
    virtual ~Runnable() = default;
    virtual void run() = 0;
};

// Each runnable is deleted right after it ran (or failed).
struct InstantDelete {
    static void dispose(Runnable* runnable) { delete runnable; }
};

// Fires one event with stored copies of its arguments (nothing while the event is disabled).
template <typename... Args>
class PicoeventRunnableAdaptor : public Runnable {
public:
    template <typename... Values>
    explicit PicoeventRunnableAdaptor(picoevents::Event<Args...>& target, Values&&... values)
        : event(target), arguments(std::forward<Values>(values)...)
    {
    }

    void run() override
    {
        std::apply([this](auto&... values) { event.fire(values...); }, arguments);
    }

private:
    picoevents::Event<Args...>& event;
    std::tuple<std::decay_t<Args>...> arguments;
};

template <typename T>
struct NonDeduced {
    using type = T;
};

template <typename Queue, typename DeletePolicy, typename Checker>
class AsyncRunnableQueue {
public:
    // Drains on every tick of `timer` from construction to destruction.
    explicit AsyncRunnableQueue(MainTimer& timer) : mainTimer(&timer) { startTimer(); }

    // Runnables still queued are deleted without running.
    ~AsyncRunnableQueue()
    {
        drainCall.cancel();
        Runnable* runnable = nullptr;
        while (queue.tryPop(runnable))
            DeletePolicy::dispose(runnable);
    }

    AsyncRunnableQueue(const AsyncRunnableQueue&) = delete;
    AsyncRunnableQueue& operator=(const AsyncRunnableQueue&) = delete;

    // Takes ownership. On a full ring the UI thread drains it first and then
    // queues; any other thread is refused at once (the runnable is deleted and counted).
    bool post(Runnable* runnable)
    {
        if (runnable == nullptr)
            return false;
        if (queue.tryPush(runnable))
            return true;
        if (Checker::isCurrentThread()) {
            drain();
            if (queue.tryPush(runnable))
                return true;
        }
        refused.fetch_add(1, std::memory_order_relaxed);
        DeletePolicy::dispose(runnable);
        return false;
    }

    // Fires `event` with `value` on the UI thread: at once when called there
    // without `force`, otherwise at the next drain. Nothing while the event is disabled.
    template <typename Arg>
    bool postEvent(picoevents::Event<Arg>& event, typename NonDeduced<Arg>::type value, bool force = false)
    {
        if (!event.isEnabled())
            return false;
        if (!force && Checker::isCurrentThread()) {
            event.fire(value);
            return true;
        }
        return post(new PicoeventRunnableAdaptor<Arg>(event, value));
    }

    bool postEvent(picoevents::Event<>& event, bool force = false)
    {
        if (!event.isEnabled())
            return false;
        if (!force && Checker::isCurrentThread()) {
            event.fire();
            return true;
        }
        return post(new PicoeventRunnableAdaptor<>(event));
    }

    // UI thread. Runs the runnables queued before the call, deleting each one,
    // also when it throws. Answers how many ran.
    std::size_t drain()
    {
        const std::uint32_t pending = queue.size();
        std::size_t ran = 0;
        Runnable* runnable = nullptr;
        while (ran < pending && queue.tryPop(runnable)) {
            ++ran;
            try {
                runnable->run();
            } catch (...) {
            }
            DeletePolicy::dispose(runnable);
        }
        return ran;
    }

    // The timer's call: drains and asks to be called again.
    bool dispatch()
    {
        drain();
        return true;
    }

    // Stops draining from the timer and runs everything queued now; posts keep
    // queueing until startTimer.
    std::size_t flush()
    {
        drainCall.cancel();
        return drain();
    }

    // (Re)schedules the drain on every timer tick, replacing a scheduled one.
    void startTimer() { drainCall = mainTimer->scheduleCall(this, &AsyncRunnableQueue::drainFromTimer, 0); }

    std::uint64_t getRefusedCount() const { return refused.load(std::memory_order_relaxed); }
    std::uint32_t size() const { return queue.size(); }

protected:
    bool drainFromTimer(void*&) { return dispatch(); }

    MainTimer* mainTimer;
    MainTimer::CallID drainCall;
    Queue queue;
    std::atomic<std::uint64_t> refused { 0 };
};

// The host's queue of runnables for the UI thread.
using HostRunnableQueue = AsyncRunnableQueue<MultipleWritersQueue<Runnable*>, InstantDelete, UiThreadRunnableChecker>;

} // namespace Vudarar
