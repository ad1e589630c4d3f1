/*
 * Wraps a ring of item pointers so that each queued pointer carries one reference, which ends up
 * released here or handed to another queue.
 */
#include "dsp/content/Z5ContentQueue.h"

#include "dsp/content/Z5ContentItem.h"

namespace Ysk::Z5M {

Z5ContentQueue::Z5ContentQueue(std::uint32_t capacity) : ring(capacity) {}

Z5ContentQueue::~Z5ContentQueue()
{
    Z5ContentItem* item = nullptr;
    while (ring.pop(item))
        item->release();
}

bool Z5ContentQueue::push(Z5ContentItem* item)
{
    if (item == nullptr)
        return true;
    return ring.push(item);
}

Z5ContentItem* Z5ContentQueue::front() const
{
    Z5ContentItem* item = nullptr;
    return ring.peek(item) ? item : nullptr;
}

bool Z5ContentQueue::pop(Z5ContentQueue* into)
{
    Z5ContentItem* item = nullptr;
    if (!ring.peek(item))
        return false;
    // The item is pushed before it is removed, so a refusal leaves it and its reference here.
    // After a successful push, the target holds the reference.
    if (into != nullptr && !into->push(item))
        return false;
    ring.pop(item);
    if (into == nullptr)
        item->release();
    return true;
}

std::size_t Z5ContentQueue::releaseAll()
{
    return ring.drain([](Z5ContentItem* item) { item->release(); });
}

} // namespace Ysk::Z5M
