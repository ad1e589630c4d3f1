#pragma once
// A std::mutex that records every blocking `lock` taken on a thread in the audio
// role (AudioThreadRole); a non-waiting `try_lock` is allowed there. Suites build
// engine code with it in place of std::mutex (the sampler's SamplerMutex) and check
// a Scope's count. Any thread.
//
//   LockCheckingMutex::Scope scope;   // marks this thread as the audio thread
//   runAudioPath();
//   EXPECT_EQ(scope.locks(), 0u);

#include "tests/support/AudioThreadRole.h"

#include <atomic>
#include <cstddef>
#include <mutex>

namespace Felu::Test {

class LockCheckingMutex {
public:
    void lock()
    {
        if (AudioThreadRole::active())
            audioThreadLocks().fetch_add(1, std::memory_order_relaxed);
        inner.lock();
    }
    bool try_lock() { return inner.try_lock(); }
    void unlock() { inner.unlock(); }

    // Marks this thread as the audio thread and counts the locks it takes meanwhile.
    class Scope {
    public:
        Scope() : start(audioThreadLocks().load()) {}
        Scope(const Scope&) = delete;
        Scope& operator=(const Scope&) = delete;

        std::size_t locks() const { return audioThreadLocks().load() - start; }

    private:
        AudioThreadRole::Scope role;
        std::size_t start;
    };

private:
    static std::atomic<std::size_t>& audioThreadLocks()
    {
        static std::atomic<std::size_t> count { 0 };
        return count;
    }

    std::mutex inner;
};

} // namespace Felu::Test
