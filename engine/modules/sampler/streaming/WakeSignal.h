#pragma once
// Wakes one worker thread: `set` from any non-audio thread, `wait` from the worker.
// The mutex guards only the flag; waiters are notified after it is released.

#include <condition_variable>
#include <mutex>

namespace Vor {

class WakeSignal {
public:
    explicit WakeSignal(bool autoReset = true) : autoReset(autoReset) {}

    void set()
    {
        {
            std::lock_guard<std::mutex> guard(mutex);
            go = true;
        }
        condition.notify_one();
    }

    // Sleeps until set; clears the flag again when auto-resetting.
    void wait()
    {
        std::unique_lock<std::mutex> lock(mutex);
        condition.wait(lock, [this] { return go; });
        if (autoReset)
            go = false;
    }

    // Reads and, when auto-resetting, clears the flag without sleeping.
    bool poll()
    {
        std::lock_guard<std::mutex> guard(mutex);
        const bool was = go;
        if (autoReset)
            go = false;
        return was;
    }

private:
    bool go = false;
    std::mutex mutex;
    std::condition_variable condition;
    const bool autoReset;
};

} // namespace Vor
