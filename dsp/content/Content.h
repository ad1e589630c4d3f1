#pragma once
// The library's shared content cache. Its own thread runs its idle work; any thread
// may count the release of a listed item's last reference.

#include <atomic>
#include <cstdint>

namespace Ysk::Z5M {

class content {
public:
    content() = default;
    content(const content&) = delete;
    content& operator=(const content&) = delete;

    // Called by Z5ContentItem::release when a listed item loses its last reference.
    void countRelease() { releaseCounter.fetch_add(1, std::memory_order_relaxed); }
    std::uint32_t getReleaseCount() const { return releaseCounter.load(std::memory_order_relaxed); }

private:
    std::atomic<std::uint32_t> releaseCounter { 0 };
};

} // namespace Ysk::Z5M
