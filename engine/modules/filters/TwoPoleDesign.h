#pragma once
// Value arithmetic shared by the two-pole low-pass and two-zero high-pass modules: the
// cutoff in Hz, the cosine term of the pole or zero angle from the cubic quarter wave, the
// displays and the parameter table both share. Pure; any thread.

#include "engine/model/VorParameterTable.h"

#include <string>

namespace Vor::TwoPoleDesign {

// The cutoff is note 127 v on the default scale times this.
constexpr float kCutoffFactor = 1.75f;
// Above this normalised frequency the angle is held just short of half the rate.
constexpr float kMaxFrequency = 0.499f;
constexpr float kHeldWavePosition = 2.996f;
// Wave position u = 4 f + 1 puts f = 0 at the top of the wave (cos 0 = 1).
constexpr float kWaveCyclesPerTurn = 4.0f;
constexpr float kWaveQuarterShift = 1.0f;
// The display shows the radius value × kDisplayPercent rounded to an integer.
constexpr float kDisplayPercent = 100.0f;
// Added on the left channel and removed on the right, so decays round to 0 instead of
// running through subnormal numbers.
constexpr float kDenormalOffset = 1e-24f;

// Hz of cutoff value v.
float cutoffFrequency(float value);
// About cos(2π f) for a normalised frequency f (cycles per sample), −q(0.996) above 0.499.
float cosineTerm(float normalisedFrequency);
// The nearest integer to value × 100, without a unit.
std::string radiusDisplay(float value);
// The cutoff's frequency text.
std::string cutoffDisplay(float value);
// The rows of "Cutoff" and of the unnamed radius after the effect parameters, at these defaults.
constexpr float kDefaultCutoff = 0.5f;
constexpr float kDefaultRadius = 0.0f;
const VorParameterTable& parameterTable();

} // namespace Vor::TwoPoleDesign
