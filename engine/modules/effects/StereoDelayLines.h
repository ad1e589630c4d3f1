#pragma once
// The two equal-length lines of a stereo echo with their shared write position. Growth
// allocates on the UI thread and publishes the new storage by atomic exchange; the old
// storage is freed once no audio-thread reader holds it. Reading, writing and clearing run
// on the audio thread inside a Reader and never allocate.

#include "framework/threading/ReaderCount.h"

#include <atomic>
#include <cstdint>
#include <memory>
#include <vector>

namespace Vor {

class StereoDelayLines {
public:
    // Longest line kept, whatever the settings and rate ask (positions stay 32-bit).
    static constexpr std::int64_t kMaxLength = std::int64_t { 1 } << 30;

    struct Storage {
        explicit Storage(std::size_t length) : left(length, 0.0f), right(length, 0.0f) {}
        std::int32_t length() const { return static_cast<std::int32_t>(left.size()); }

        std::vector<float> left;
        std::vector<float> right;
        std::int32_t writePosition = 0;
    };

    // Holds the storage in use for the reader's lifetime. Audio thread.
    class Reader {
    public:
        explicit Reader(StereoDelayLines& lines)
            : scope(lines.readers), storage(*lines.current.load(std::memory_order_acquire))
        {
        }
        Storage& operator*() const { return storage; }
        Storage* operator->() const { return &storage; }

    private:
        ReaderScope scope;
        Storage& storage;
    };

    // Lines of one zero sample.
    StereoDelayLines();
    ~StereoDelayLines();
    StereoDelayLines(const StereoDelayLines&) = delete;
    StereoDelayLines& operator=(const StereoDelayLines&) = delete;

    // UI thread: lines shorter than `length` (limited to 1 … kMaxLength) are replaced by
    // silent lines of that length with the write position at 0; lines never shrink. False
    // when nothing changed (long enough already, or the memory was refused).
    bool grow(std::int64_t length);
    // Any thread: zero samples and the write position back to 0; never allocates.
    void clear();
    // Any thread: the length of the lines in use.
    std::int32_t length();

private:
    std::atomic<Storage*> current;
    std::atomic<std::uint64_t> readers { 0 };
};

} // namespace Vor
