#pragma once
// Reference-counted content loaded from disk (samples, maps, tables, raw files),
// shared through the content cache. Written before it is shared and read-only
// afterwards; any thread may retain and release it.

#include <atomic>
#include <cstdint>

namespace Ysk::Z5M {

class content;

class Z5ContentItem {
public:
    // Copies `name`; takes `data` (bytes from array new of std::uint8_t). Starts
    // with one reference; `owner` is the cache that lists it, or null.
    Z5ContentItem(const char* name, void* data, std::uint32_t size, content* owner);
    virtual ~Z5ContentItem();
    Z5ContentItem(const Z5ContentItem&) = delete;
    Z5ContentItem& operator=(const Z5ContentItem&) = delete;

    void retain();
    // The last reference deletes an unlisted item, and counts a release with the
    // owner of a listed one, which stays listed until the cache unloads it.
    void release();
    Z5ContentItem* next() const { return nextItem; }

    // Replaces `name` by a copy of `newName`.
    void setName(const char* newName);

    char* name = nullptr;
    void* data = nullptr;
    std::uint32_t size = 0;
    std::uint32_t isSample = 0;
    Z5ContentItem* nextItem = nullptr;
    content* owner = nullptr;
    std::atomic<std::int32_t> refCount { 1 };
    bool pending = false;
};

// Frees a data block the way items own them.
void freeContentData(void* data);

} // namespace Ysk::Z5M
