#pragma once
// The drum instrument's parameter table: sixteen visible rows (kit, output, velocity, One-Shot,
// glide, Chromatic, eight macro knobs) and 266 hidden rows describing its ten sections, with the
// value types and lists they use. Static and read-only; any thread.

#include "dsp/base/parameters/vqContinuousTypes.h"
#include "dsp/base/parameters/vqParameterType.h"
#include "dsp/base/parameters/vqSteppedTypes.h"

#include <cstdint>

namespace Ysk::Z5M {

namespace DrumRow {
constexpr int kCount = 282;
constexpr int kVisible = 16;
constexpr int kModel = 0, kVolume = 1, kVelo = 2, kVelo2 = 3, kVelo2Target = 4, kOneshot = 5, kGlideTime = 6,
              kChromatic = 7, kMacro1 = 8, kInstrument = 16;
constexpr int kMacroCount = 8;
// Kit parameter n (parameter files count from KOn) is row n + kFirstHidden.
constexpr int kFirstHidden = 17;

// Kick 17..44.
constexpr int kKOn = 17, kKLevel = 18, kKHold = 19, kKDecay = 20, kKClick = 21, kKFreq = 22, kKStartFreq = 23,
              kKPitchSpeed = 24, kKPitchSpeedTweak = 25, kKAttack = 26, kKPunch = 27, kKRumble = 28, kKDist = 29,
              kKDistType = 30, kKHarm = 31, kKHarmTrack = 32, kKHarmDecay = 33, kKHarm05 = 40, kKRumbleFadeIn = 41,
              kKStartDec = 42, kKickLast = 44;
// Membrane 1 45..79; Membrane 2 at + kMembrane2Offset.
constexpr int kMKtOn = 45, kMKtLevel = 46, kMKtFreq = 47, kMKtFreqX10 = 48, kMKtDecay = 49, kMKtAttack = 51,
              kMKtSpike = 52, kMKtSpikeDecay = 53, kMKtHarmLevel = 54, kMKtHarmDamp = 55, kMKtHarmHigh = 56,
              kMKtHarmWidth = 57, kMKtSpectrum = 58, kMKtHarmonizeSpeed = 59, kMKtPitch = 60, kMKtPitchDecay = 61,
              kMKtFM = 62, kMKtFMModFreq = 63, kMKtFMModShape = 64, kMKtFMDecay = 65, kMKtFMModPitchTrack = 66,
              kMKtFM2 = 67, kMKtFM2ModFreq = 68, kMKtFM2ModShape = 69, kMKtFM2Decay = 70, kMKtFM2ModPitchTrack = 71,
              kMKtFM2ToFM1 = 72, kMKtDist = 73, kMKtDistDecay = 74, kMKtHold = 75, kMembraneLast = 79;
constexpr int kMembrane2Offset = 65;
constexpr int kMKt2On = kMKtOn + kMembrane2Offset, kMKt2Freq = kMKtFreq + kMembrane2Offset;
// Grain 1 80..109; Grain 2 at + kGrain2Offset.
constexpr int kMGnOn = 80, kGrainLast = 109, kGrain2Offset = 65;
constexpr int kMGnGrainMode = 109;
constexpr int kMGn2On = kMGnOn + kGrain2Offset;
// Samples 175..193, 194..212, 213..231.
constexpr int kMSm1On = 175, kSampleStride = 19, kSampleLast = 193;
// Metal 232..253.
constexpr int kMRmOn = 232, kMRmFreq1 = 233, kMetalLast = 253;
// K9 254..281.
constexpr int kMK9On = 254, kMK9Level = 255, kMK9BodyLevel = 256, kMK9Hold = 257, kMK9Decay = 258, kMK9Freq = 259,
              kMK9PostSatSoft = 260, kMK9StartFreq = 261, kMK9PitchSpeed = 262, kMK9PitchSpeedTweak = 263,
              kMK9HiLev = 264, kMK9MidLev = 265, kMK9Sat = 266, kMK9SatShape = 267, kMK9NoiseLev = 268,
              kMK9NoiseLP = 269, kMK9NoiseReso = 270, kMK9PostSat = 271, kMK9NoiseDec = 272, kMK9NoiseAtt = 273,
              kMK9PulseLev = 274, kMK9PulseDec = 275, kMK9AttackFromStartFreq = 276, kMK9StartPhase = 277,
              kMK9Alpha = 278, kMK9AlphaDec = 279, kMK9NineMode = 280, kMK9PostSatUnbalanced = 281;
} // namespace DrumRow

// The ten sections, in the order of their on flags.
namespace DrumSection {
enum : int { kKick = 0, kK9, kGrain1, kGrain2, kMembrane1, kMembrane2, kMetal, kSample1, kSample2, kSample3, kCount };
// The on row of each section, in the order above.
constexpr int kOnRows[kCount] = {17, 254, 80, 145, 45, 110, 232, 175, 194, 213};
} // namespace DrumSection

// Glide times in ms on the exponential 1..2000 scale, "Off" (with no unit) at the bottom.
class vqParameterTypeGlide : public vqParameterTypeExp {
public:
    static constexpr float kOffBelow = 0.001f;
    vqParameterTypeGlide() : vqParameterTypeExp("ms", "%.0f", 1.0f, 2000.0f) {}
    void formatValue(char* out, std::size_t capacity, float v) const override;
    void getUnit(char* out, std::size_t capacity, float v) const override;
};

namespace DrumParameters {
constexpr int kInstrumentCount = 8;
const vqParameterInfo* table();
// The model list of instrument i (0..7).
const vqParameterType* modelType(int instrument);
const vqParameterType* instrumentType();
// The membrane pitch ranges: 30..1000 Hz, and 300..10000 Hz with the x10 switch.
const vqParameterType* membranePitchType(bool times10);
// The name at `step` of a list type, or "" when out of range.
const char* listName(const vqParameterType* type, int step);
} // namespace DrumParameters

} // namespace Ysk::Z5M
