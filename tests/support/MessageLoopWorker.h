#pragma once
// Runs test work on a worker thread while the calling thread, JUCE's message
// thread, serves the message loop, so the work may hand calls over and wait.
// Test thread only; for tests built with JUCE's events module.

#include <juce_events/juce_events.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <thread>

namespace Felu::Test {

// How long the loop is served at most before the worker is waited for regardless.
constexpr auto kMessageLoopSafetyDeadline = std::chrono::seconds(30);
constexpr int kMessageLoopSliceMs = 1;

// True when `work` finished while the loop was served; the worker is joined either way.
inline bool runOnWorkerServingTheLoop(const std::function<void()>& work)
{
    std::atomic<bool> done{false};
    std::thread worker([&] {
        work();
        done = true;
    });
    const auto deadline = std::chrono::steady_clock::now() + kMessageLoopSafetyDeadline;
    while (! done && std::chrono::steady_clock::now() < deadline)
        juce::MessageManager::getInstance()->runDispatchLoopUntil(kMessageLoopSliceMs);
    worker.join();
    return done;
}

} // namespace Felu::Test
