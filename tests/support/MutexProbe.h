#pragma once
// Whether another thread finds a mutex free at this moment: the try is made on a thread of its
// own, so the answer holds even when the calling thread may hold the mutex itself (a try on a
// std::mutex its own thread holds is undefined). Test threads only; never waits for the mutex.

#include <mutex>
#include <thread>

namespace Felu::Test {

inline bool isFreeToAnotherThread(std::mutex& mutex)
{
    bool free = false;
    std::thread probe([&mutex, &free] {
        if (mutex.try_lock()) {
            free = true;
            mutex.unlock();
        }
    });
    probe.join();
    return free;
}

} // namespace Felu::Test
