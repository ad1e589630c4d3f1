/*
 * Each post lets one wait return, and a post made while nobody waits is kept for later. Linux uses
 * a semaphore; elsewhere a mutex, a condition variable and a count do the same.
 */
#include "engine/modules/sampler/streaming/StreamerWake.h"

#include <cerrno>
#include <system_error>

namespace Vor {

#if defined(__linux__)

StreamerWake::StreamerWake()
{
    if (sem_init(&semaphore, 0, 0) != 0)
        throw std::system_error(errno, std::generic_category(), "semaphore");
}

StreamerWake::~StreamerWake()
{
    sem_destroy(&semaphore);
}

void StreamerWake::post()
{
    sem_post(&semaphore);
}

void StreamerWake::wait()
{
    // A signal handler can interrupt the wait without any post, so EINTR waits again.
    while (sem_wait(&semaphore) != 0 && errno == EINTR) {
    }
}

#else

StreamerWake::StreamerWake() = default;
StreamerWake::~StreamerWake() = default;

void StreamerWake::post()
{
    {
        std::lock_guard<std::mutex> guard(mutex);
        ++count;
    }
    condition.notify_one();
}

void StreamerWake::wait()
{
    std::unique_lock<std::mutex> lock(mutex);
    condition.wait(lock, [this] { return count != 0; });
    --count;
}

#endif

} // namespace Vor
