#pragma once
// Value arithmetic shared by the filter modules and their voices: cutoff notes on the
// default scale, mode indexes, glide factors, and the one-pole parameter smoother with
// its snap. Pure or per-voice state; the smoother runs on the audio thread.

#include "dsp/base/math/DspMath.h"

#include <cstdint>

namespace Vor::Filter {

namespace FilterControls {
// Cutoff values span this many notes.
constexpr float kCutoffNotes = 127.0f;
// exp(−kTwoPi / (T × kMilli × rate)) is the glide factor of a time of T ms.
using Ysk::Z5M::DspMath::kTwoPi;
static_assert(kTwoPi == 6.2831855f, "the glide factors keep their pole");
constexpr float kMilli = 0.001f;
// A glide snaps once within this fraction of its last change, and never finer than kMinSettleThreshold.
constexpr float kSettleFraction = 0.002f;
constexpr double kMinSettleThreshold = 1e-6;
// Added and removed to flush a gliding value too small to matter.
constexpr float kFlushOffset = 1e-24f;

// Hz of `note` on the process-wide equal-tempered scale (never the instrument's tuning).
float noteFrequency(float note);
// The note of `hertz` on that scale.
float noteOfFrequency(float hertz);
// Integer part of (numModes − 1) × v + 0.5, unclamped (NaN reads as 0).
int modeIndex(float value, int numModes);
// The same held to 0 … numModes − 1, for display names.
int displayModeIndex(float value, int numModes);
// The one-pole glide factor of `timeMs` at `rate`; 0 (an immediate jump) for a time of 0,
// a negative time or one that is not finite.
float glideCoefficient(float timeMs, float rate);
} // namespace FilterControls

// A value that glides one pole per sample towards its target and snaps to it at the end
// of the first call in which it is close enough. Audio thread. Not the library's ValueSmoother:
// its pole, its settle threshold (kSettleFraction of the jump) and its end-of-call check differ.
struct ParameterSmoother {
    float coefficient = 0.0f;
    float current = 0.0f;
    float target = 0.0f;
    float settleThreshold = static_cast<float>(FilterControls::kMinSettleThreshold);
    bool settled = true;

    void setTarget(float value);
    void jump()
    {
        current = target;
        settled = true;
    }
    void glide() { current = target + (current - target) * coefficient; }
    // End of a processing call that started unsettled.
    void settle();
};

} // namespace Vor::Filter
