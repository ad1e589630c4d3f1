#pragma once
// The two message rings that hand small calls {function, a, b} to the UI
// thread and to the audio thread. Pushing never locks, waits or allocates.

#include "framework/threading/LockFreeQueue.h"
#include "framework/platform/PlatformUtilities.h"

#include <atomic>
#include <cstdint>

namespace Vudarar {

struct SimpleAsyncRunnableQueueMessage {
    using Function = void (*)(void*, void*);
    Function function = nullptr; // a message without a function is skipped
    void* first = nullptr;
    void* second = nullptr;
};

// A ring of messages drained by one thread. When `Checker` says the caller is
// that thread, push runs the call at once; otherwise it queues it, and a full
// ring refuses (and counts) the new message.
template <typename Queue, typename Checker>
class SimpleAsyncRunnableQueue {
public:
    using Message = SimpleAsyncRunnableQueueMessage;
    using Function = Message::Function;

    SimpleAsyncRunnableQueue() = default;
    explicit SimpleAsyncRunnableQueue(std::uint32_t capacity) : queue(capacity) {}

    // Any thread. Answers false only when the message was refused.
    bool push(Function function, void* first, void* second)
    {
        if (Checker::isCurrentThread()) {
            if (function != nullptr)
                function(first, second);
            return true;
        }
        return queue.push(Message { function, first, second });
    }

    // Any thread: always queues, also on the draining thread; false when refused.
    bool enqueue(Function function, void* first, void* second)
    {
        return queue.push(Message { function, first, second });
    }

    // The draining thread only. Runs the messages queued before the call, in
    // order; a throwing message is dropped and the drain goes on. Nothing while stopped.
    std::size_t drain()
    {
        if (stopped.load(std::memory_order_relaxed))
            return 0;
        return queue.drain([](const Message& message) {
            if (message.function == nullptr)
                return;
            try {
                message.function(message.first, message.second);
            } catch (...) {
            }
        });
    }

    void setStopped(bool stop) { stopped.store(stop, std::memory_order_relaxed); }
    bool isStopped() const { return stopped.load(std::memory_order_relaxed); }

    std::uint64_t getRefusedCount() const { return queue.getRefusedCount(); }
    std::size_t sizeApprox() const { return queue.sizeApprox(); }
    std::uint32_t getMaxEntries() const { return queue.getMaxEntries(); }

private:
    Queue queue;
    std::atomic<bool> stopped { false };
};

// Written by the audio thread and workers, drained on the UI thread.
using UiCallbackQueue = SimpleAsyncRunnableQueue<LockFreeQueue<SimpleAsyncRunnableQueueMessage>, UiThreadRunnableChecker>;
// Written by any thread, drained by the audio thread at the start of each block.
using AudioCallbackQueue =
    SimpleAsyncRunnableQueue<LockFreeQueue<SimpleAsyncRunnableQueueMessage>, VoidThreadRunnableChecker>;

} // namespace Vudarar
