/*
 * Follows the host's beat position block by block, and predicts it from the tempo when the host
 * gives no usable one. Each update compares the host's position with the prediction left by the
 * previous block, then leaves a new one for the next.
 */
#include "framework/plugin/HostTransport.h"

#include <cmath>

namespace Vudarar {

void HostTransport::update(const VstTimeInfo* info, std::int32_t frames, double rate, double tempo)
{
    const VstInt32 flags = info != nullptr ? info->flags : 0;
    playing = (flags & kVstTransportPlaying) != 0;
    const bool usableTempo = (flags & kVstTempoValid) == 0 || isUsableTempo(info->tempo);
    const bool fromHost = playing && usableTempo && (flags & kVstPpqPosValid) != 0 && std::isfinite(info->ppqPos);

    if (fromHost) {
        const double jump = info->ppqPos - nextStart;
        // Two host positions in a row are needed, so starting playback elsewhere is not counted as
        // a jump.
        if (previousFromHost && std::fabs(jump) > kJumpToleranceBeats) {
            ++jumpCount;
            lastJump = jump;
        }
        blockStart = info->ppqPos;
    } else {
        blockStart = nextStart;
    }
    previousFromHost = fromHost;

    beatsPerBar = kDefaultBeatsPerBar;
    if ((flags & kVstTimeSigValid) != 0 && info->timeSigNumerator > 0 && info->timeSigDenominator > 0)
        beatsPerBar = info->timeSigNumerator * kQuarterNotesPerWhole / info->timeSigDenominator;

    if (fromHost && (flags & kVstBarsValid) != 0 && std::isfinite(info->barStartPos))
        barStart = info->barStartPos;
    else
        barStart = std::floor(blockStart / beatsPerBar) * beatsPerBar;

    const double beatsPerFrame = rate > 0.0 ? tempo / (kSecondsPerMinute * rate) : 0.0;
    // At 120 bpm and 48000 Hz, 480 frames advance 0.02 beats.
    nextStart = blockStart + static_cast<double>(frames) * beatsPerFrame;
}

void HostTransport::restart()
{
    blockStart = 0.0;
    barStart = 0.0;
    beatsPerBar = kDefaultBeatsPerBar;
    playing = false;
    nextStart = 0.0;
    previousFromHost = false;
}

} // namespace Vudarar
