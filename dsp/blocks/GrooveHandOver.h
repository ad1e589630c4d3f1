#pragma once
// Hands the parent's groove block from a part's idle call (editing thread) to its process
// (audio thread) without a lock: offer writes a spare copy and publishes it with one atomic
// exchange; adopt, at a block start, swaps in the newest. The copy process reads is never written.

#include "dsp/blocks/GrooveOffset.h"

#include <atomic>
#include <cstdint>

namespace Ysk::Z5M {

class GrooveHandOver {
public:
    GrooveHandOver();
    GrooveHandOver(const GrooveHandOver&) = delete;
    GrooveHandOver& operator=(const GrooveHandOver&) = delete;

    // Editing thread. Accepts a block of at least GrooveOffset::kBlockBytes whose sixteen
    // offsets are all finite; anything else is refused (false) and the groove stays.
    bool offer(const void* block, std::int64_t sizeInBytes) noexcept;

    // Audio thread, at a block start: takes the newest accepted groove, if one arrived
    // since the last call; answers true when it did.
    bool adopt() noexcept;
    // Audio thread: the bar length the groove is read against; kept across adoptions.
    void setLengthInBeats(double beats) noexcept;
    // Audio thread: the groove process reads.
    const GrooveOffset& current() const noexcept { return copies[readIndex]; }

private:
    static constexpr int kCopies = 3;               // reading, published, being written
    static constexpr std::uint32_t kFreshBit = 0x4; // set in `published` by offer, cleared by adopt
    static constexpr std::uint32_t kIndexMask = 0x3;

    GrooveOffset copies[kCopies];
    std::atomic<std::uint32_t> published{1}; // index of the published copy, plus kFreshBit
    int writeIndex = 2;                       // editing thread's own
    int readIndex = 0;                        // audio thread's own
    double lengthInBeats = GrooveOffset::kSteps / GrooveOffset::kStepsPerBeat;
};

} // namespace Ysk::Z5M
