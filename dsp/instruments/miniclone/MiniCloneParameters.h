#pragma once
// The MiniClone instrument's parameter rows, their value types and the constants of their
// lists: oscillator ranges, LFO sync divisions and the measured envelope-time curves. Built once
// per process by static initialisation and read-only afterwards; any thread.

#include "dsp/base/parameters/vqContinuousTypes.h"
#include "dsp/base/parameters/vqCustomTypes.h"
#include "dsp/base/parameters/vqParameterType.h"
#include "dsp/base/parameters/vqSteppedTypes.h"

namespace Ysk::Z5M {

namespace MiniCloneParameters {

constexpr int kCount = 61;
enum Index : int {
    kPolyphony = 0, kGlideMode, kGlideTime, kOutputVolume, kExternalInputVolume, kExternalInputInvert, kOsc1Range,
    kOsc1Shape, kOsc1Volume, kOsc1ToOutput, kOsc2Pitch, kOsc2Range, kOsc2Shape, kOsc2Volume, kOsc2ToOutput,
    kOsc3Pitch, kOsc3Range, kOsc3Shape, kOsc3Volume, kOsc3ToOutput, kOsc3Control, kNoiseVolume, kNoiseToOutput,
    kNoiseColor, kLpfCutoff, kLpfReso, kLpfContourAmount, kLpfKeyboardControl1, kLpfKeyboardControl2, kEnv1Attack,
    kEnv1Decay, kEnv1Sustain, kEnv1Release, kFltAttack, kFltDecay, kFltSustain, kFltRelease, kLfoShape, kLfoSync,
    kLfoSpeed, kModSourceLeft, kModSourceRight, kModMix, kOscillator1Modulation, kFilterModulation, kAnalogueNess,
    kUnisonDetuneAmount, kModWheelParameter, kPatchVolumeParameter, kLegatoPriority, kFilterModel,
    kExternalInputEnabled, kPitchBendUpRange, kPitchBendDownRange, kModWheelTrim, kOscillator2Modulation,
    kOscillator3Modulation, kGlobalPitchTune, kLfoDirection, kLfoLevel, kVcaModulation,
};
static_assert(kVcaModulation + 1 == kCount, "61 rows");

enum PolyphonyMode : int { kLegato = 0, kRetrigger, kTwoVoices, kThreeVoices, kFourVoices, kUnison };
enum ModSource : int { kOsc1 = 0, kOsc2, kOsc3, kLfo, kNoise, kAmpEnv, kFilterEnv, kVelocity, kPressure, kRandom,
                       kModSourceCount };
enum LfoShape : int { kRampUp = 0, kRampDown, kTriangle, kSine, kSquare, kRnd1, kRnd2, kSteps1 = 7, kSteps7 = 13,
                      kLfoShapeCount = 19 };

constexpr int kRangeCount = 6;
// "LFO|32'|16'|8'|4'|2'".
constexpr float kRangeFactors[kRangeCount] = { 0.03125f, 0.25f, 0.5f, 1.0f, 2.0f, 4.0f };
constexpr float kLfoRangeFactor = 0.03125f;
constexpr int kDivisionCount = 17;
// Cycles per beat of "8/4|7/4|6/4|5/4|4/4|3/4|1T|2|4D|2T|4|8D|4T|8|16D|8T|16".
constexpr float kDivisionCyclesPerBeat[kDivisionCount] = {
    1.0f / 8.0f, 1.0f / 7.0f, 1.0f / 6.0f, 1.0f / 5.0f, 1.0f / 4.0f, 1.0f / 3.0f, 3.0f / 8.0f, 1.0f / 2.0f, 2.0f / 3.0f,
    3.0f / 4.0f, 1.0f, 4.0f / 3.0f, 3.0f / 2.0f, 2.0f, 8.0f / 3.0f, 3.0f, 4.0f,
};

// The instance-independent rows; instruments copy them.
const vqParameterInfo* table();

// The types the engine maps values through.
const vqParameterTypeString* polyphonyType();
const vqParameterTypeString* divisionType();
const vqParameterInterpolated<vqParameterTypeExp>* lfoRateType();
const vqParameterInterpolated<vqParameterTypeExp>* cutoffType();
const vqParameterTypeBiSquared* semitones7Type();
const vqParameterTypeBiSquared* semitones12Type();
const vqParameterTypeInt* bendRangeType();
const vqParameterTypeString* noiseColorType();

// The step of v in a list of n entries: min(n − 1, trunc(v (n − 1) + 0.5)), and 0 for v below 0 or NaN.
int stepOf(float v, int n);

} // namespace MiniCloneParameters

} // namespace Ysk::Z5M
