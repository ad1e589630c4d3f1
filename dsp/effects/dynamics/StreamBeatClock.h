#pragma once
// The beat position (from the bar start) the tempo-synced dynamics modules run on, carried from
// call to call: the record's song position while the host plays, otherwise the module's own
// count of frames at the record's tempo, so that a stopped or absent transport renders alike
// however the host cuts the stream. Held by value by those modules; used on their audio thread.

#include "dsp/base/vqStreamInfo.h"

#include <cmath>
#include <cstdint>

namespace Ysk::Z5M {

struct StreamBeatClock {
    double beats = 0.0; // at the first frame of the coming call

    // Takes the record's position as it stands (on prepare, or when the position moved).
    void align(const vqStreamInfo* info)
    {
        beats = info != nullptr ? info->songPosition - info->barStart : 0.0;
    }
    // At the start of a call: follows the host while it plays.
    void beginCall(const vqStreamInfo* info)
    {
        if (info != nullptr && info->playing != 0)
            align(info);
    }
    // The position of frame `frame` of the call.
    double at(std::int64_t frame, double beatsPerSample) const
    {
        return beats + static_cast<double>(frame) * beatsPerSample;
    }
    // After a call of `frames`: runs on, into the next bar as a playing host's bar start moves.
    void endCall(const vqStreamInfo* info, std::int64_t frames, double beatsPerSample)
    {
        beats = at(frames, beatsPerSample);
        const double bar = info != nullptr ? info->beatsPerBar : 0.0;
        if (bar > 0.0 && std::isfinite(bar) && std::isfinite(beats) && beats >= bar)
            beats -= std::floor(beats / bar) * bar;
    }
};

} // namespace Ysk::Z5M
