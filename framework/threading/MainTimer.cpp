/*
 * Runs scheduled functions at their own intervals, from the ticks of a driver that calls
 * runDueCalls. Entries form a linked list, and each live entry and its CallID point at each other
 * under callsMutex, so either side can end the link. Cancelling only marks an entry;
 * purgeCancelledCalls unlinks and deletes it once no pass is running. That lets a pass walk the
 * list and call functions without holding the lock, so a function may itself schedule or cancel
 * calls.
 */
#include "framework/threading/MainTimer.h"

#include <utility>

namespace Vudarar {

struct MainTimer::Entry {
    Function function;
    void* userData = nullptr;
    // Atomic because setInterval may store it while a pass reads it without the lock.
    std::atomic<unsigned> intervalMs { 0 };
    SteadyClock::TimePoint lastRun;
    std::atomic<bool> cancelled { false };
    CallID* handle = nullptr; // guarded by callsMutex
    std::string name;
    Entry* prev = nullptr;
    Entry* next = nullptr;
};

namespace {
// Set while a pass runs on this thread: ticks from inside a call do nothing.
thread_local bool passInProgress = false;
} // namespace

// ---- CallID ----

void MainTimer::CallID::bind(Entry* target, MainTimer* timer)
{
    entry = target;
    owner = timer;
    entry->handle = this;
}

MainTimer::CallID::CallID(CallID&& other) noexcept
{
    if (other.owner == nullptr)
        return;
    std::lock_guard<std::mutex> lock(other.owner->callsMutex);
    owner = other.owner;
    entry = other.entry;
    // The source gives up the entry, so its destructor no longer cancels the call.
    other.entry = nullptr;
    if (entry != nullptr)
        entry->handle = this;
}

MainTimer::CallID& MainTimer::CallID::operator=(CallID&& other) noexcept
{
    if (this == &other)
        return *this;
    // Assigning over a live handle ends the call it held. This must precede the lock below, since
    // both handles may share one timer and the mutex is not recursive.
    cancel();
    if (other.owner != nullptr) {
        std::lock_guard<std::mutex> lock(other.owner->callsMutex);
        owner = other.owner;
        entry = other.entry;
        other.entry = nullptr;
        if (entry != nullptr)
            entry->handle = this;
    } else {
        owner = nullptr;
    }
    return *this;
}

// The handle keeps its call alive: dropping the result of scheduleCall cancels the call at once.
MainTimer::CallID::~CallID() { cancel(); }

void MainTimer::CallID::cancel()
{
    if (owner == nullptr)
        return;
    std::lock_guard<std::mutex> lock(owner->callsMutex);
    if (entry != nullptr) {
        entry->cancelled.store(true, std::memory_order_relaxed);
        entry->handle = nullptr;
        entry = nullptr;
    }
}

// ---- MainTimer ----

MainTimer::MainTimer(unsigned interval) : intervalMs(interval == 0 ? kDefaultIntervalMs : interval)
{
    driver = TimerDriver::create();
    driver->start(std::chrono::milliseconds(intervalMs), [this] { runDueCalls(); });
}

MainTimer::~MainTimer()
{
    // Stopped first, because its ticks walk the list that is taken apart below.
    driver->stop();
    driver.reset();
    Entry* entry = nullptr;
    {
        std::lock_guard<std::mutex> lock(callsMutex);
        entry = first;
        first = last = nullptr;
        count = 0;
        // Handles that outlive the timer become empty instead of dangling.
        for (Entry* e = entry; e != nullptr; e = e->next)
            if (e->handle != nullptr) {
                e->handle->entry = nullptr;
                e->handle->owner = nullptr;
                e->handle = nullptr;
            }
    }
    // Deleted outside the lock, since a function may own a CallID whose destructor would otherwise
    // come back to this timer while the mutex is held.
    while (entry != nullptr) {
        Entry* following = entry->next;
        delete entry;
        entry = following;
    }
}

MainTimer::CallID MainTimer::scheduleCall(Function function, unsigned interval, const std::string& name,
                                          void* userData)
{
    auto* entry = new Entry;
    entry->function = std::move(function);
    entry->userData = userData;
    entry->intervalMs.store(interval, std::memory_order_relaxed);
    // Counting starts now, so the first run comes after one full interval.
    entry->lastRun = SteadyClock::currentTime();
    entry->name = name;

    CallID id;
    {
        std::lock_guard<std::mutex> lock(callsMutex);
        entry->prev = last;
        if (last != nullptr)
            last->next = entry;
        else
            first = entry;
        last = entry;
        ++count;
        id.bind(entry, this);
    }
    return id; // a move repoints entry->handle under the lock it takes
}

void MainTimer::cancelCall(CallID& id, bool runOnce)
{
    if (id.owner != nullptr && id.owner != this) {
        id.owner->cancelCall(id, runOnce);
        return;
    }
    Function function;
    void* userData = nullptr;
    {
        std::lock_guard<std::mutex> lock(callsMutex);
        Entry* entry = id.entry;
        if (entry == nullptr)
            return;
        if (runOnce) {
            function = entry->function;
            userData = entry->userData;
        }
        entry->cancelled.store(true, std::memory_order_relaxed);
        entry->handle = nullptr;
        id.entry = nullptr;
    }
    // Runs on the caller's thread from a copy taken under the lock, whether or not the call was
    // due; its return value is ignored. With the lock released, the function may use the timer.
    if (runOnce && function)
        function(userData);
}

void MainTimer::setInterval(CallID& id, unsigned interval)
{
    // lastRun is left alone, so the new interval counts from the last run: cut from 1000 to 100 ms
    // with 300 ms elapsed, the call is due at the next pass.
    std::lock_guard<std::mutex> lock(callsMutex);
    if (id.entry != nullptr)
        id.entry->intervalMs.store(interval, std::memory_order_relaxed);
}

void MainTimer::purgeCancelledCalls()
{
    Entry* doomed = nullptr;
    {
        std::lock_guard<std::mutex> lock(callsMutex);
        // A running pass holds plain pointers to entries, so nothing may be deleted now; the pass
        // purges when it ends.
        if (passRunning)
            return;
        Entry* entry = first;
        while (entry != nullptr) {
            Entry* following = entry->next;
            if (entry->cancelled.load(std::memory_order_relaxed)) {
                if (entry->prev != nullptr)
                    entry->prev->next = entry->next;
                else
                    first = entry->next;
                if (entry->next != nullptr)
                    entry->next->prev = entry->prev;
                else
                    last = entry->prev;
                --count;
                // `next` is reused to chain the entries to delete, which is why the following
                // entry was saved first.
                entry->next = doomed;
                doomed = entry;
            }
            entry = following;
        }
    }
    // Functions are destroyed outside the lock: their captures may own handles.
    while (doomed != nullptr) {
        Entry* following = doomed->next;
        delete doomed;
        doomed = following;
    }
}

void MainTimer::runDueCalls()
{
    if (passInProgress)
        return;
    passInProgress = true;

    Entry* entry = nullptr;
    std::size_t entries = 0;
    {
        std::lock_guard<std::mutex> lock(callsMutex);
        entry = first;
        // Calls scheduled during the pass are appended beyond this count and wait for the next
        // one.
        entries = count;
        passRunning = true;
    }
    const auto now = SteadyClock::currentTime();

    // Only the last entry's link changes while the pass runs (appends), and it
    // is never followed; nothing is unlinked until the pass ends.
    for (std::size_t i = 0; i < entries && entry != nullptr; ++i) {
        Entry* following = i + 1 < entries ? entry->next : nullptr;
        runEntry(entry, now);
        entry = following;
    }

    {
        std::lock_guard<std::mutex> lock(callsMutex);
        passRunning = false;
    }
    // Must follow the clearing of passRunning, or the purge would return without doing anything.
    purgeCancelledCalls();
    passInProgress = false;
}

void MainTimer::runEntry(Entry* entry, SteadyClock::TimePoint now)
{
    if (entry->cancelled.load(std::memory_order_relaxed))
        return;
    const auto elapsed = now > entry->lastRun
                             ? std::chrono::duration_cast<std::chrono::milliseconds>(now - entry->lastRun).count()
                             : 0;
    // An interval of 50 is skipped at 49 ms elapsed and runs at 50; an interval of 0 runs on every
    // pass.
    if (static_cast<long long>(entry->intervalMs.load(std::memory_order_relaxed)) > elapsed)
        return;
    if (!entry->function) {
        finishEntry(entry);
        return;
    }
    bool keepRunning = true;
    try {
        keepRunning = entry->function(entry->userData);
    } catch (...) {
        keepRunning = true; // a failing call counts as run and is due again after its interval
    }
    if (keepRunning)
        entry->lastRun = now;
    else
        finishEntry(entry);
}

void MainTimer::finishEntry(Entry* entry)
{
    std::lock_guard<std::mutex> lock(callsMutex);
    entry->cancelled.store(true, std::memory_order_relaxed);
    // Empties the handle, so a later cancel through it does not touch the entry the purge deletes.
    if (entry->handle != nullptr) {
        entry->handle->entry = nullptr;
        entry->handle = nullptr;
    }
}

std::size_t MainTimer::getNumCalls() const
{
    std::lock_guard<std::mutex> lock(callsMutex);
    // Cancelled entries are included until a purge unlinks them.
    return count;
}

} // namespace Vudarar
