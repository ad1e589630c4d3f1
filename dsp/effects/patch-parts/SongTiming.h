#pragma once
// The song timing a rhythmic patch part reads from its stream record at a block start, kept
// usable whatever the record holds: a samples-per-beat value that is not finite or not positive
// keeps the last usable one (120 BPM before any), a bar of no beats counts as four. The part's
// audio thread.

#include "dsp/base/vqStreamInfo.h"

#include <cmath>

namespace Ysk::Z5M {

struct SongTiming {
    static constexpr double kFallbackTempo = 120.0;
    static constexpr double kFallbackBeatsPerBar = 4.0;
    // Longer beats would not fit the integer lengths parts make of them (about 6 hours at 44.1 kHz).
    static constexpr double kMaxSamplesPerBeat = 1e9;
    // Longer bars count as this many beats, for the same reason.
    static constexpr double kMaxBeatsPerBar = 1e4;

    double samplesPerBeat = 0.0;
    double beatsPerSample = 0.0;
    double beatsPerBar = kFallbackBeatsPerBar;
    double position = 0.0; // song position, beats
    double barStart = 0.0;

    // The 120 BPM fallback at `sampleRate`.
    void reset(float sampleRate)
    {
        const double rate = sampleRate > 0.0f ? sampleRate : vqStreamInfo::kDefaultSampleRate;
        samplesPerBeat = rate * vqStreamInfo::kSecondsPerMinute / kFallbackTempo;
        beatsPerSample = 1.0 / samplesPerBeat;
        beatsPerBar = kFallbackBeatsPerBar;
        position = barStart = 0.0;
    }

    static bool usableBeat(double samples) { return std::isfinite(samples) && samples > 0.0; }

    // Takes what is usable of the record; nothing for a null record.
    void read(const vqStreamInfo* info)
    {
        if (info == nullptr)
            return;
        if (usableBeat(info->samplesPerBeat)) {
            samplesPerBeat = std::fmin(info->samplesPerBeat, kMaxSamplesPerBeat);
            beatsPerSample = 1.0 / samplesPerBeat;
        }
        beatsPerBar = std::isfinite(info->beatsPerBar) && info->beatsPerBar > 0.0
                          ? std::fmin(info->beatsPerBar, kMaxBeatsPerBar)
                          : kFallbackBeatsPerBar;
        position = std::isfinite(info->songPosition) ? info->songPosition : 0.0;
        barStart = std::isfinite(info->barStart) ? info->barStart : 0.0;
    }

    // Beats from the bar start, wrapped into 0 .. beatsPerBar.
    double barPosition() const
    {
        const double into = std::fmod(position - barStart, beatsPerBar);
        return into < 0.0 ? into + beatsPerBar : into;
    }
};

} // namespace Ysk::Z5M
