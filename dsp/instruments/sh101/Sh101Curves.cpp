/*
 * Maps control positions of the synth to rates, times, cutoff and mixer levels, and tempo
 * divisions to rate factors. Each curve is one constant object in the unnamed namespace, and the
 * accessors at the end return const references to these shared objects, so calling one neither
 * builds nor copies a curve. The LFO rate and the division factors can also be computed directly
 * through two plain functions that need no curve object.
 */
#include "dsp/instruments/sh101/Sh101Curves.h"

#include <algorithm>
#include <cmath>

namespace Ysk::Z5M::SH101 {

namespace {

// C0 alone sets the rate at x = 0, while the sum of all five sets it at x = 1, so changing any
// other coefficient moves the top rate too.
constexpr float kSh101LfoRateC0 = -2.42037f;
constexpr float kSh101LfoRateC1 = 5.16468f;
constexpr float kSh101LfoRateC2 = 23.6244f;
constexpr float kSh101LfoRateC3 = -45.96363f;
constexpr float kSh101LfoRateC4 = 23.28379f;

constexpr const char* kSh101DivisionNames = "8/4|7/4|6/4|5/4|4/4|3/4|1T|2|4D|2T|4|8D|4T|8|16D|8T|16|32";
// Paired by position with the names above, so both lists must change together. A factor is cycles
// per quarter note: "8/4" lasts eight quarters and gives 1/8, "4D" lasts 1.5 and gives 2/3, "8T"
// gives 3.
constexpr float kSh101DivisionFactors[Sh101Curves::kDivisions] = {
    1.0f / 8.0f, 1.0f / 7.0f, 1.0f / 6.0f, 1.0f / 5.0f, 1.0f / 4.0f, 1.0f / 3.0f, 3.0f / 8.0f, 1.0f / 2.0f, 2.0f / 3.0f,
    3.0f / 4.0f, 1.0f,        4.0f / 3.0f, 3.0f / 2.0f, 2.0f,        8.0f / 3.0f, 3.0f,        4.0f,        8.0f};

// The point lists stand before the tables that take their addresses, because objects in one source
// file are constructed in order of definition.
const vqParameterTypeCustomMeasurements::Points kSh101SawPoints = {
    {0.0f, 0.0f}, {0.25f, 0.095934f}, {0.5f, 0.188125f}, {0.75f, 0.510272f}, {1.0f, 1.0f}};
const vqParameterTypeCustomMeasurements::Points kSh101PulsePoints = {
    {0.0f, 0.0f}, {0.25f, 0.102438f}, {0.5f, 0.193375f}, {0.75f, 0.513086f}, {1.0f, 1.0f}};
const vqParameterTypeCustomMeasurements::Points kSh101NoisePoints = {
    {0.0f, 0.0f}, {0.25f, 0.13f}, {0.5f, 0.2245f}, {0.75f, 0.65f}, {1.0f, 1.0f}};
// Runs opposite to the level tables, falling from 5 at position 0 to 1 at full.
const vqParameterTypeCustomMeasurements::Points kSh101SubCompensationPoints = {
    {0.0f, 5.0f}, {0.25f, 3.6f}, {0.5f, 2.16f}, {0.75f, 1.625f}, {1.0f, 1.0f}};

constexpr const char* kSh101TableFormat = "%.2f";

// The curves, built when the library loads: a first use never builds one on the audio thread.
const Sh101Curves::LfoRateCurve kLfoRate(&Sh101Curves::lfoRateFunction, "Hz", "%.2f");
const Sh101Curves::AttackCurve kAttackTime("s", "%.3f", 0.001f, 3.587f, 0.66f, 2.1f);
const Sh101Curves::TimeCurve kDecayTime("s", "%.3f", 0.002f, 20.0f, 4.3f);
const Sh101Curves::TimeCurve kReleaseTime("s", "%.3f", 0.002f, 18.0f, 4.3f);
const Sh101Curves::CutoffCurve kCutoff("Hz", "%.2f", 10.0f, 20000.0f);
const Sh101Curves::TimeCurve kSub("Hz", "%.2f", 0.0f, 1.0f, 4.0f);
const vqParameterTypeString kDivisionList(kSh101DivisionNames, -1);
const vqParameterTypeCustomMeasurements kSawTable(&kSh101SawPoints, "", kSh101TableFormat);
const vqParameterTypeCustomMeasurements kPulseTable(&kSh101PulsePoints, "", kSh101TableFormat);
const vqParameterTypeCustomMeasurements kNoiseTable(&kSh101NoisePoints, "", kSh101TableFormat);
const vqParameterTypeCustomMeasurements kSubCompensationTable(&kSh101SubCompensationPoints, "", kSh101TableFormat);

} // namespace

// Evaluates a quartic in nested form and takes its exponential, so the result is always positive:
// about 0.089 Hz at x = 0 and 40 Hz at x = 1. x is not clamped here.
float Sh101Curves::lfoRateFunction(float x)
{
    return std::exp(kSh101LfoRateC0 +
                    x * (kSh101LfoRateC1 + x * (kSh101LfoRateC2 + x * (kSh101LfoRateC3 + x * kSh101LfoRateC4))));
}

// Out-of-range steps take the nearest end: -3 reads entry 0 and returns 1/8.
float Sh101Curves::divisionFactor(int step)
{
    return kSh101DivisionFactors[std::clamp(step, 0, kDivisions - 1)];
}

const Sh101Curves::LfoRateCurve& Sh101Curves::lfoRate() { return kLfoRate; }

const Sh101Curves::AttackCurve& Sh101Curves::attackTime() { return kAttackTime; }

const Sh101Curves::TimeCurve& Sh101Curves::decayTime() { return kDecayTime; }

const Sh101Curves::TimeCurve& Sh101Curves::releaseTime() { return kReleaseTime; }

const Sh101Curves::CutoffCurve& Sh101Curves::cutoff() { return kCutoff; }

const Sh101Curves::TimeCurve& Sh101Curves::sub() { return kSub; }

const vqParameterTypeString& Sh101Curves::divisions() { return kDivisionList; }

const vqParameterTypeCustomMeasurements& Sh101Curves::sawTable() { return kSawTable; }

const vqParameterTypeCustomMeasurements& Sh101Curves::pulseTable() { return kPulseTable; }

const vqParameterTypeCustomMeasurements& Sh101Curves::noiseTable() { return kNoiseTable; }

const vqParameterTypeCustomMeasurements& Sh101Curves::subCompensationTable() { return kSubCompensationTable; }

} // namespace Ysk::Z5M::SH101
