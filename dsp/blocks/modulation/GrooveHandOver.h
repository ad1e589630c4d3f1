#pragma once
// Passes the parent's groove block from a part's idle call (editing thread) to its process
// (audio thread) through a three-copy snapshot hand-over.

#include "dsp/base/vqDSP.h"
#include "dsp/blocks/modulation/GrooveOffset.h"
#include "dsp/blocks/SnapshotHandOver.h"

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
    // Editing thread. Asks `parent` (when there is one) for the data `id` and offers what it
    // answers; a null answer leaves the groove as it is.
    bool offerFrom(vqDSP_Parent* parent, std::uint32_t id) noexcept;

    // Audio thread, at a block start: takes the newest accepted groove, if one arrived
    // since the last call; answers true when it did.
    bool adopt() noexcept;
    // Audio thread: the bar length the groove is read against; kept across adoptions.
    void setLengthInBeats(double beats) noexcept;
    // Audio thread: the groove process reads.
    const GrooveOffset& current() const noexcept { return grooves.current(); }

private:
    double lengthInBeats = GrooveOffset::kSteps / GrooveOffset::kStepsPerBeat; // before grooves, which start at it
    SnapshotHandOver<GrooveOffset> grooves;
};

} // namespace Ysk::Z5M
