#pragma once
// The two equal-length lines of a stereo echo with their shared write position. Growth
// allocates on the UI thread and publishes the new storage by atomic exchange; the samples
// already written move into it at the next reading on the audio thread, and the old storage is
// freed on the UI thread once nothing reads it. Reading, writing and clearing run on the audio
// thread inside a Reader and never allocate.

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
        // The shorter lines whose samples this storage still has to take over, or null.
        std::atomic<Storage*> carryFrom { nullptr };
    };

    // Holds the storage in use for the reader's lifetime; the first one after a growth moves the
    // samples already written into it. Audio thread (one thread reads and writes the samples).
    class Reader {
    public:
        explicit Reader(StereoDelayLines& lines)
            : scope(lines.readers), storage(*lines.current.load(std::memory_order_acquire))
        {
            takeOver(storage);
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

    // UI thread: lines shorter than `length` (limited to 1 … kMaxLength) are replaced by lines
    // of that length with the write position at 0 that keep the samples already written at
    // their distances behind it (the rest silent); lines never shrink. False when nothing
    // changed (long enough already, or the memory was refused).
    bool grow(std::int64_t length);
    // Any thread: zero samples and the write position back to 0; never allocates.
    void clear();
    // Any thread: the length of the lines in use.
    std::int32_t length();

private:
    // Moves the samples of the lines `into` replaces, when it has not taken them over yet.
    static void takeOver(Storage& into);

    std::atomic<Storage*> current;
    std::atomic<std::uint64_t> readers { 0 };
    // UI thread: the lines whose samples the storage in use still takes over, kept until then.
    std::unique_ptr<Storage> carried;
};

} // namespace Vor
