#pragma once
// Lock-free hand-over of the newest value of a T from one writing thread to one reading thread
// (settings published by the audio thread for a drawing, a groove offered to the audio thread).

#include <atomic>
#include <cstdint>

namespace Ysk::Z5M {

// Three copies of a T: the one the reader holds, the newest published one and the writer's
// spare. The writer fills its spare and publishes it with one atomic exchange; the reader, when
// it wants the newest, exchanges its own copy for the published one. Neither side waits or
// allocates, and the copy the reader holds is never written by the writer. One writing thread
// and one reading thread; T is copied only at construction.
template <typename T>
class SnapshotHandOver {
public:
    SnapshotHandOver() = default;
    // Every copy starts as `initial`.
    explicit SnapshotHandOver(const T& initial)
    {
        for (T& copy : copies)
            copy = initial;
    }
    SnapshotHandOver(const SnapshotHandOver&) = delete;
    SnapshotHandOver& operator=(const SnapshotHandOver&) = delete;

    // Writer: the copy to fill before publish. It holds an older value, not the last published.
    T& spare() noexcept { return copies[writeIndex]; }
    // Writer: hands the spare over as the newest value and takes another spare.
    void publish() noexcept
    {
        const std::uint32_t previous =
            published.exchange(static_cast<std::uint32_t>(writeIndex) | kFreshBit, std::memory_order_acq_rel);
        writeIndex = static_cast<int>(previous & kIndexMask);
    }

    // Reader: takes the newest published value, if one arrived since the last call; answers
    // true when it did.
    bool adopt() noexcept
    {
        if ((published.load(std::memory_order_relaxed) & kFreshBit) == 0)
            return false;
        const std::uint32_t previous =
            published.exchange(static_cast<std::uint32_t>(readIndex), std::memory_order_acq_rel);
        readIndex = static_cast<int>(previous & kIndexMask);
        return true;
    }
    // Reader: the value it holds, which it may also adjust.
    const T& current() const noexcept { return copies[readIndex]; }
    T& current() noexcept { return copies[readIndex]; }

private:
    static constexpr int kCopies = 3;               // reading, published, being written
    static constexpr std::uint32_t kFreshBit = 0x4; // set in `published` by publish, cleared by adopt
    static constexpr std::uint32_t kIndexMask = 0x3;

    T copies[kCopies] = {};
    std::atomic<std::uint32_t> published{1}; // index of the published copy, plus kFreshBit
    int writeIndex = 2;                       // the writer's own
    int readIndex = 0;                        // the reader's own
};

} // namespace Ysk::Z5M
