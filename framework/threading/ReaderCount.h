#pragma once
// The reader-count protocol of lists and pointers the audio thread reads without a lock: a
// reader raises the count before it loads and lowers it on every exit; a writer publishes,
// then spins (pause hint, no sleep) until the count is 0 before freeing. Any thread.

#include "framework/platform/SpinPause.h"

#include <atomic>
#include <cstdint>

class ReaderScope {
public:
    explicit ReaderScope(std::atomic<std::uint64_t>& count) : count(count) { count.fetch_add(1, std::memory_order_seq_cst); }
    ~ReaderScope() { count.fetch_sub(1, std::memory_order_seq_cst); }
    ReaderScope(const ReaderScope&) = delete;
    ReaderScope& operator=(const ReaderScope&) = delete;

private:
    std::atomic<std::uint64_t>& count;
};

inline void waitForReaders(const std::atomic<std::uint64_t>& readers)
{
    while (readers.load(std::memory_order_seq_cst) != 0)
        Vudarar::spinPause();
}
