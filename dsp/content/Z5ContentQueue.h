#pragma once
// Hands content item references from one thread (often the audio thread) to another that
// releases or keeps them. A bounded ring made in the constructor: push never allocates and,
// when the ring is full, refuses and counts, leaving the reference with the caller.

#include "framework/threading/LockFreeQueue.h"

#include <cstddef>
#include <cstdint>

namespace Ysk::Z5M {

class Z5ContentItem;

class Z5ContentQueue {
public:
    static constexpr std::uint32_t kDefaultCapacity = 1024;

    explicit Z5ContentQueue(std::uint32_t capacity = kDefaultCapacity);
    // Releases every item still queued.
    ~Z5ContentQueue();
    Z5ContentQueue(const Z5ContentQueue&) = delete;
    Z5ContentQueue& operator=(const Z5ContentQueue&) = delete;

    // Producer. Queues the caller's reference; false when the ring is full (the caller keeps
    // the reference and pushes again later). A null item is ignored and answers true.
    bool push(Z5ContentItem* item);

    // Consumer. The oldest queued item, still queued, or null.
    Z5ContentItem* front() const;
    // Consumer. Moves the oldest item into `into` when it accepts it, or releases it when
    // `into` is null. False when nothing is queued or `into` refused (the item stays here).
    bool pop(Z5ContentQueue* into);
    // Consumer. Releases every item queued before the call; answers their number.
    std::size_t releaseAll();

    std::uint64_t getRefusedCount() const { return ring.getRefusedCount(); }
    std::uint32_t getMaxEntries() const { return ring.getMaxEntries(); }

private:
    Vudarar::LockFreeQueue<Z5ContentItem*> ring;
};

} // namespace Ysk::Z5M
