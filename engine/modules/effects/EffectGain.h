#pragma once
// Gain conversions and the gain display text shared by the built-in effects.
// Pure functions; any thread (the text allocates, so not on the audio thread).

#include "dsp/base/math/DspMath.h"


#include <string>

namespace Vor {

namespace EffectGain {
// Decibels per natural-log unit of gain (20 / ln 10) and its inverse (ln 10 / 20).
constexpr float kDbPerNeper = Ysk::Z5M::DspMath::kDecibelsPerNeper;
constexpr float kNeperPerDb = Ysk::Z5M::DspMath::kNepersPerDecibel;
// Below this level a gain in dB reads as silence.
constexpr float kSilenceDb = -96.0f;
// Gains below this show as "-oo".
constexpr float kMinShownGain = 0.001f;
// Gains below this count as -150 dB.
constexpr float kFloorGain = 3.1622776e-8f;
constexpr float kFloorDb = -150.0f;
// The largest dB value whose linear gain is still a finite float.
constexpr float kMaxFiniteDb = 770.0f;
constexpr const char* kMinusInfinityText = "-oo";
} // namespace EffectGain

// The linear gain of `db`: 0 below -96 dB, else 10^(db/20); held finite for large values.
float dbToGain(float db);
// The level of a linear gain in dB, -150 for gains below 3.1622776e-8.
float gainToDb(float gain);
// "-oo" below 0.001, otherwise "{:.1f} dB".
std::string formatGainDb(float gain);

} // namespace Vor
