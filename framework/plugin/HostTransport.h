#pragma once
// The host's musical position as the engine keeps it: where each block starts in beats,
// the bar, the play state and the jumps the host made. Written by the host object once per
// block on the audio thread, before the block renders; read there by the modules.

#include "framework/platform/Vst2Interface.h"

#include <cstdint>

namespace Vudarar {

class HostTransport {
public:
    // A playing host position further than this from the predicted one is a jump.
    static constexpr double kJumpToleranceBeats = 0.01;
    static constexpr double kDefaultBeatsPerBar = 4.0;
    static constexpr double kQuarterNotesPerWhole = 4.0;
    static constexpr double kSecondsPerMinute = 60.0;
    // Host tempos outside [kMinTempo, kMaxTempo), and any that is not finite, are not taken: the
    // engine keeps the last usable one, and a block at such a tempo takes no position from the host
    // either (it is predicted at the kept tempo).
    static constexpr double kMinTempo = 20.0;
    static constexpr double kMaxTempo = 1000.0;
    static bool isUsableTempo(double bpm) { return bpm >= kMinTempo && bpm < kMaxTempo; }
    // The time-info fields the record is built from.
    static constexpr VstInt32 kRequestedFlags = kVstPpqPosValid | kVstTempoValid | kVstBarsValid | kVstTimeSigValid;

    // One block of `frames` host frames at `rate` and `tempo`, with the host's time
    // information (null when the host gives none).
    void update(const VstTimeInfo* info, std::int32_t frames, double rate, double tempo);
    // Back to where a new instance starts: beat 0, stopped, no host position before. The jump
    // count and the latest jump stay, so that a reader comparing counts sees no jump.
    void restart();

    double getBlockStart() const { return blockStart; }
    double getBarStart() const { return barStart; }
    double getBeatsPerBar() const { return beatsPerBar; }
    bool isPlaying() const { return playing; }
    std::uint64_t getJumpCount() const { return jumpCount; }
    // The latest jump: the host's position minus the predicted one, in beats.
    double getLastJump() const { return lastJump; }

private:
    double blockStart = 0.0;
    double barStart = 0.0;
    double beatsPerBar = kDefaultBeatsPerBar;
    bool playing = false;
    std::uint64_t jumpCount = 0;
    double lastJump = 0.0;
    // Where the next block starts unless the host says otherwise.
    double nextStart = 0.0;
    // Whether the previous block's position came from a playing host.
    bool previousFromHost = false;
};

} // namespace Vudarar
