#pragma once
// Carries the host's transport into a library module's stream record: the position of each
// span before it is processed, and at the control tick the changes the module has not been
// told yet. Owned by one wrapped effect; audio thread only, never allocates.

#include "dsp/base/vqStreamInfo.h"
#include "framework/plugin/HostTransport.h"

#include <cstdint>

class VorZ5TransportFollower {
public:
    // Before a span: the song position of frame `blockFrame` of the host block (a null
    // transport counts as a stopped host at beat 0), with the bar and play state.
    static void writePosition(Ysk::Z5M::vqStreamInfo& record, const Vudarar::HostTransport* transport,
                              std::int64_t blockFrame);

    // At the tick: the change bits (stopped, started, position moved with `jump`, bar
    // length) since the previous call; writes the bar and play state into the record.
    std::uint32_t collectChanges(Ysk::Z5M::vqStreamInfo& record, const Vudarar::HostTransport* transport,
                                 double& jump);

private:
    static void writeBar(Ysk::Z5M::vqStreamInfo& record, const Vudarar::HostTransport* transport);

    bool reportedPlaying = false;
    bool jumpsKnown = false;
    std::uint64_t reportedJumps = 0;
    double reportedBeatsPerBar = Ysk::Z5M::vqStreamInfo::kDefaultBeatsPerBar;
};
