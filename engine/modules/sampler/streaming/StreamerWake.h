#pragma once
// Wakes the streaming thread from any thread without blocking: `post` is a semaphore
// post (safe on the audio thread), `wait` sleeps the worker until a post arrives.

#if defined(__linux__)
#include <semaphore.h>
#else
#include <condition_variable>
#include <mutex>
#endif

namespace Vor {

class StreamerWake {
public:
    StreamerWake();
    ~StreamerWake();
    StreamerWake(const StreamerWake&) = delete;
    StreamerWake& operator=(const StreamerWake&) = delete;

    void post();
    void wait();

private:
#if defined(__linux__)
    sem_t semaphore;
#else
    // Other platforms fill this in with their own non-blocking primitive.
    std::mutex mutex;
    std::condition_variable condition;
    unsigned count = 0;
#endif
};

} // namespace Vor
