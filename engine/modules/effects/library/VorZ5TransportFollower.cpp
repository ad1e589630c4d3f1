/*
 * Translates the host transport into a module's stream record. Positions are computed statelessly
 * for each span, while change bits come from comparing the transport with what the previous tick
 * reported. Both paths refresh bar and play state through writeBar.
 */
#include "engine/modules/effects/library/VorZ5TransportFollower.h"

#include "dsp/base/vqDSP.h"

void VorZ5TransportFollower::writeBar(Ysk::Z5M::vqStreamInfo& record, const Vudarar::HostTransport* transport)
{
    if (transport == nullptr) {
        record.barStart = 0.0;
        record.beatsPerBar = Ysk::Z5M::vqStreamInfo::kDefaultBeatsPerBar;
        record.playing = 0;
        return;
    }
    record.barStart = transport->getBarStart();
    record.beatsPerBar = transport->getBeatsPerBar();
    record.playing = transport->isPlaying() ? 1 : 0;
}

// Needs beatsPerSample already set in the record. At 1/24000 beat per sample (120 BPM at 48 kHz),
// block start 8.0 and frame 240 give 8.01.
void VorZ5TransportFollower::writePosition(Ysk::Z5M::vqStreamInfo& record, const Vudarar::HostTransport* transport,
                                           std::int64_t blockFrame)
{
    const double blockStart = transport != nullptr ? transport->getBlockStart() : 0.0;
    record.songPosition = blockStart + static_cast<double>(blockFrame) * record.beatsPerSample;
    writeBar(record, transport);
}

std::uint32_t VorZ5TransportFollower::collectChanges(Ysk::Z5M::vqStreamInfo& record,
                                                     const Vudarar::HostTransport* transport, double& jump)
{
    namespace Change = Ysk::Z5M::TransportChange;
    std::uint32_t mask = 0;
    jump = 0.0;
    writeBar(record, transport);

    const bool playing = record.playing != 0;
    if (playing != reportedPlaying) {
        mask |= playing ? Change::kStarted : Change::kStopped;
        reportedPlaying = playing;
    }
    if (transport != nullptr) {
        const std::uint64_t jumps = transport->getJumpCount();
        // The first transport seen only sets the baseline count. Several jumps between two ticks
        // give one bit and the last jump.
        if (jumpsKnown && jumps != reportedJumps) {
            mask |= Change::kPositionMoved;
            jump = transport->getLastJump();
        }
        reportedJumps = jumps;
        jumpsKnown = true;
    }
    // Losing the transport can also set this bit, since writeBar then falls back to the default
    // length.
    if (record.beatsPerBar != reportedBeatsPerBar) {
        mask |= Change::kBarLength;
        reportedBeatsPerBar = record.beatsPerBar;
    }
    return mask;
}
