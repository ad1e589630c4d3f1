/*
 * Chops a stereo signal into tempo-synced steps, each with its own gate length, cutoff, resonance,
 * level and pan read from a pattern record. For each frame clockStart advances the step phase and,
 * when it passes 1, advanceStep moves the running step into the previous bank and works out the
 * next one. The old step then fades out through its own filter state while the new one fades in,
 * so processPiece sums two voices. The control side edits records through setData and settings
 * through setParameter; advanceStep picks most of them up at the next step boundary, not in the
 * middle of a step.
 */
#include "dsp/effects/dynamics/TranceGate.h"

#include "dsp/base/math/Denormals.h"
#include "dsp/base/math/DspMath.h"
#include "dsp/base/FourCharCode.h"
#include "dsp/base/math/RandomGenerators.h"
#include "dsp/base/parameters/vqParameterRow.h"
#include "dsp/blocks/smoothing/LinearGlide.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace Ysk::Z5M {

namespace TranceGateHelpers {

// Index of the variant with pattern names; it relies on the order in which the constructor adds
// the two variants.
constexpr int kNamesVariant = 1;
// Half of the 150 that kStepByteScale maps to 1. As a level it gives 4 * 0.5 = 2, which the centre
// pan halves again to a gain of 1 per channel.
constexpr std::uint8_t kNeutralStepByte = 75;
constexpr std::uint8_t kDefaultStepCount = 16;
constexpr float kStepByteScale = 0.006666667f; // 1/150
constexpr float kLevelScale = 4.0f;
constexpr float kSwingMaxPercent = 66.6667f;
// One sixth is the distance from 50 % to 66.67 %, the range typeSwing displays.
constexpr float kSwingScale = 0.1666667f;
constexpr float kAttackLog = 6.9f;
constexpr float kReleaseLog = 6.3f;
constexpr float kShortReleaseBelow = 0.1f;
constexpr float kCutoffPerByte = 6.9f;
constexpr float kEnergyFloor = 0.0001f;
constexpr float kEnergyOffset = 9.21034f; // ln 10000
// Below kEnergyFloor, so the first step after prepare gets no envelope modulation.
constexpr float kEnergyStart = 1e-8f;
constexpr float kDenormalGuard = Ysk::Z5M::Denormals::kAntiDenormalOffset;
constexpr double kLateStepBeats = 0.05;
constexpr float kSmallestIncrement = 0.01f;
constexpr float kPhaserLogNumerator = 628.31854f; // 200 pi
constexpr float kPhaserShift = 1.9f;
// Keeps the all-pass coefficient, which is also the pole of each stage, inside the unit circle.
constexpr float kPhaserCoefFloor = -0.99f;
constexpr float kPhaserFeedbackScale = 0.9f;
constexpr float kPhaserFeedbackCentre = 3.9f;
constexpr float kPhaserFeedbackWidth = 0.1f;
constexpr float kPhaserWetCentre = 0.5f;
constexpr float kPhaserWetPerFeedback = 0.175f;
constexpr float kSvfDampTop = 1.4f;
constexpr float kSvfDampResonance = 1.33f;
constexpr float kSvfHertzPerUnit = 100.0f;
constexpr float kStabilityTop = 1.95f;
constexpr float kStabilityPerDamp = 0.8f;
constexpr float kStableDamp = 0.74f;

// Steps per quarter-note beat, in the order of the names in typeRate: a dotted half lasts 3 beats
// and gives 1/3, a sixteenth gives 4. Both lists must change together.
constexpr float kStepsPerBeat[] = { 1.0f / 3.0f, 2.0f / 3.0f, 4.0f / 3.0f, 8.0f / 3.0f, 16.0f / 3.0f, 0.5f, 1.0f, 2.0f,
                                    4.0f,        8.0f,        0.75f,       1.5f,        3.0f,         6.0f, 12.0f };
// LFO period in steps, in the order of the names in typeLfoWaves. The leading 0 selects the random
// value and is never used as a divisor.
constexpr int kLfoStepCounts[] = { 0, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 16, 24, 32, 48, 64, 96, 128, 192, 256 };

// The built-in patterns as upper-case hexadecimal, two characters a byte: the step count, then
// five bytes per step (gate, cutoff, resonance, level, pan) for all 32 steps.
const char* const kBuiltInPatterns[TranceGate::kNumPatterns] = {
    // Straight
    "104B4B4B4B4B4B4B4B4B4B4B4B4B4B4B4B4B4B4B4B4B4B4B4B4B4B4B4B4B4B4B4B4B4B4B4B4B4B4B4B4B4B4B4B4B4B4B"
    "4B4B4B4B4B4B4B4B4B4B4B4B4B4B4B4B4B4B4B4B4B4B4B4B4B4B4B4B4B4B4B4B4B4B4B4B4B4B4B4B4B4B4B4B4B4B4B4B"
    "4B4B4B4B4B4B4B4B4B4B4B4B4B4B4B4B4B4B4B4B4B4B4B4B4B4B4B4B4B4B4B4B4B4B4B4B4B4B4B4B4B4B4B4B4B4B4B4B"
    "4B4B4B4B4B4B4B4B4B4B4B4B4B4B4B4B4B"
    ,
    // Pulse
    "104B4B4B604B4B4B4B4B4B4B4B4B304B4B4B4B284B4B4B4B684B4B4B4B4B4B4B4B4B384B4B4B4B204B4B4B4B684B4B4B"
    "4B4B4B4B4B4B304B4B4B4B284B4B4B4B684B4B4B4B4B4B4B4B4B304B4B4B4B284B4B4B4B4B4B4B4B4B4B4B4B4B4B4B4B"
    "4B4B4B4B4B4B4B4B4B4B4B4B4B4B4B4B4B4B4B4B4B4B4B4B4B4B4B4B4B4B4B4B4B4B4B4B4B4B4B4B4B4B4B4B4B4B4B4B"
    "4B4B4B4B4B4B4B4B4B4B4B4B4B4B4B4B4B"
    ,
    // Pumper
    "104B4B4B204B4B4B4B4B4B684B4B4B4B4B4B4B504B4B4B4B284B4B4B4B4B4B684B4B4B4B4B4B4B504B4B4B4B204B4B4B"
    "4B4B4B684B4B4B4B4B4B4B504B4B4B4B184B4B4B4B4B4B604B4B4B4B4B4B4B484B4B4B4B4B4B4B4B4B4B4B4B4B4B4B4B"
    "4B4B4B4B4B4B4B4B4B4B4B4B4B4B4B4B4B4B4B4B4B4B4B4B4B4B4B4B4B4B4B4B4B4B4B4B4B4B4B4B4B4B4B4B4B4B4B4B"
    "4B4B4B4B4B4B4B4B4B4B4B4B4B4B4B4B4B"
    ,
    // Marching
    "10804B4B704B4B4B4B004B964B4B4B4B4B4B4B004B964B4B4B4B4B4B4B004B964B4B4B4B284B4B384B964B4B584B4B4B"
    "4B004B964B4B4B4B4B4B4B004B964B4B4B4B4B4B4B004B964B4B4B4B184B4B4B4B4B4B4B4B4B4B4B4B4B4B4B4B4B4B4B"
    "4B4B4B4B4B4B4B4B4B4B4B4B4B4B4B4B4B4B4B4B4B4B4B4B4B4B4B4B4B4B4B4B4B4B4B4B4B4B4B4B4B4B4B4B4B4B4B4B"
    "4B4B4B4B4B4B4B4B4B4B4B4B4B4B4B4B4B"
    ,
    // Fader
    "104B4B4B204B4B4B4B204B4B4B4B384B4B4B4B384B4B4B4B4B4B4B4B4B604B4B4B4B684B4B4B4B804B4B4B4B964B4B4B"
    "4B804B4B4B4B784B4B4B4B584B4B4B4B4B4B4B4B4B384B4B4B4B284B4B4B4B104B4B4B4B4B4B4B4B4B4B4B4B4B4B4B4B"
    "4B4B4B4B4B4B4B4B4B4B4B4B4B4B4B4B4B4B4B4B4B4B4B4B4B4B4B4B4B4B4B4B4B4B4B4B4B4B4B4B4B4B4B4B4B4B4B4B"
    "4B4B4B4B4B4B4B4B4B4B4B4B4B4B4B4B4B"
    ,
    // Offbeats
    "104B4B4B004B4B4B4B4B4B4B4B4B004B4B4B4B4B4B4B4B4B004B4B4B4B4B4B4B4B4B004B4B4B4B4B4B4B4B4B004B4B4B"
    "4B4B4B4B4B4B004B4B4B4B4B4B4B4B4B004B4B4B4B4B4B4B4B4B004B4B4B4B4B4B4B4B4B4B4B4B4B4B4B4B4B4B4B4B4B"
    "4B4B4B4B4B4B4B4B4B4B4B4B4B4B4B4B4B4B4B4B4B4B4B4B4B4B4B4B4B4B4B4B4B4B4B4B4B4B4B4B4B4B4B4B4B4B4B4B"
    "4B4B4B4B4B4B4B4B4B4B4B4B4B4B4B4B4B"
    ,
    // Off+Pan
    "104B4B4B004B4058504B684B4B4B004B4B684B4B304B4B4B004B4B784B4B684B4B4B004B68504B4B284B4B4B004B6048"
    "4B4B704B4B4B004B88704B4B284B4B4B004B7068284B68004B4B004B58684B4B284B4B4B4B4B4B4B4B4B4B4B4B4B4B4B"
    "4B4B4B4B4B4B4B4B4B4B4B4B4B4B4B4B4B4B4B4B4B4B4B4B4B4B4B4B4B4B4B4B4B4B4B4B4B4B4B4B4B4B4B4B4B4B4B4B"
    "4B4B4B4B4B4B4B4B4B4B4B4B4B4B4B4B4B"
    ,
    // L/R Pan
    "104B4B4B4B004B4B4B4B964B4B4B4B004B4B4B4B964B4B4B4B004B4B4B4B964B4B4B4B004B4B4B4B964B4B4B4B004B4B"
    "4B4B964B4B4B4B004B4B4B4B964B4B4B4B004B4B4B4B964B4B4B4B004B4B4B4B964B4B4B4B4B4B4B4B4B4B4B4B4B4B4B"
    "4B4B4B4B4B4B4B4B4B4B4B4B4B4B4B4B4B4B4B4B4B4B4B4B4B4B4B4B4B4B4B4B4B4B4B4B4B4B4B4B4B4B4B4B4B4B4B4B"
    "4B4B4B4B4B4B4B4B4B4B4B4B4B4B4B4B4B"
    ,
    // LL/RR Pan
    "044B4B4B4B004B4B4B4B004B4B4B4B964B4B4B4B964B4B4B4B004B4B4B4B004B4B4B4B964B4B004B964B4B4B4B004B4B"
    "4B4B004B4B4B4B964B4B4B4B964B4B4B4B004B4B4B4B004B4B4B4B964B4B4B4B964B4B4B4B4B4B4B4B4B4B4B4B4B4B4B"
    "4B4B4B4B4B4B4B4B4B4B4B4B4B4B4B4B4B4B4B4B4B4B4B4B4B4B4B4B4B4B4B4B4B4B4B4B4B4B4B4B4B4B4B4B4B4B4B4B"
    "4B4B4B4B4B4B4B4B4B4B4B4B4B4B4B4B4B"
    ,
    // Slow Pan
    "104B4B4B4B964B4B4B4B804B4B4B4B704B4B4B4B684B4B4B4B4B4B4B4B4B384B4B4B4B284B4B4B4B204B4B4B4B004B4B"
    "4B4B104B4B4B4B184B4B4B4B284B4B4B4B4B4B4B4B4B584B4B4B4B784B4B4B4B804B4B4B4B4B4B4B4B4B4B4B4B4B4B4B"
    "4B4B4B4B4B4B4B4B4B4B4B4B4B4B4B4B4B4B4B4B4B4B4B4B4B4B4B4B4B4B4B4B4B4B4B4B4B4B4B4B4B4B4B4B4B4B4B4B"
    "4B4B4B4B4B4B4B4B4B4B4B4B4B4B4B4B4B"
    ,
    // Rand Pan
    "104B4B4B4B784B4B4B4B684B4B4B4B304B4B4B4B284B4B4B4B704B4B4B4B884B4B4B4B784B4B4B4B284B4B4B4B384B4B"
    "4B4B4B4B4B4B4B4B4B4B4B4B784B4B4B4B704B4B4B4B4B4B4B4B4B304B4B4B4B184B4B4B4B4B4B4B4B4B4B4B4B4B4B4B"
    "4B4B4B4B4B4B4B4B4B4B4B4B4B4B4B4B4B4B4B4B4B4B4B4B4B4B4B4B4B4B4B4B4B4B4B4B4B4B4B4B4B4B4B4B4B4B4B4B"
    "4B4B4B4B4B4B4B4B4B4B4B4B4B4B4B4B4B"
    ,
    // Shorter
    "10964B4B4B4B704B4B4B4B4B4B4B4B4B004B4B4B4B964B4B4B4B784B4B4B4B4B4B4B4B4B004B4B4B4B964B4B4B4B784B"
    "4B4B4B4B4B4B4B4B004B4B4B4B964B4B4B4B704B4B4B4B4B4B4B4B4B004B4B4B4B4B4B4B4B4B4B4B4B4B4B4B4B4B4B4B"
    "4B4B4B4B4B4B4B4B4B4B4B4B4B4B4B4B4B4B4B4B4B4B4B4B4B4B4B4B4B4B4B4B4B4B4B4B4B4B4B4B4B4B4B4B4B4B4B4B"
    "4B4B4B4B4B4B4B4B4B4B4B4B4B4B4B4B4B"
    ,
    // Longer
    "10004B4B4B4B284B4B4B4B684B4B4B4B964B4B4B4B004B4B4B4B404B4B4B4B684B4B4B4B964B4B4B4B004B4B4B4B384B"
    "4B4B4B684B4B4B4B964B4B4B4B004B4B4B4B304B4B4B4B684B4B4B4B964B4B4B4B4B4B4B4B4B4B4B4B4B4B4B4B4B4B4B"
    "4B4B4B4B4B4B4B4B4B4B4B4B4B4B4B4B4B4B4B4B4B4B4B4B4B4B4B4B4B4B4B4B4B4B4B4B4B4B4B4B4B4B4B4B4B4B4B4B"
    "4B4B4B4B4B4B4B4B4B4B4B4B4B4B4B4B4B"
    ,
    // Reverse
    "10784B4B2070584B4B3860384B4B604B204B4B964B00964860384B4B4B4B28604B4B3820784B4B3820684B4B4B584B4B"
    "4B58604B4B4B6868204B4B807000962868704B4B4B4868004B4B386088502020504B4B4B4B4B4B4B4B4B4B4B4B4B4B4B"
    "4B4B4B4B4B4B4B4B4B4B4B4B4B4B4B4B4B4B4B4B4B4B4B4B4B4B4B4B4B4B4B4B4B4B4B4B4B4B4B4B4B4B4B4B4B4B4B4B"
    "4B4B4B4B4B4B4B4B4B4B4B4B4B4B4B4B4B"
    ,
    // Random
    "1C584B48602018604B1840406038603068484B608820484B104B3828484800784B38304B184B4B58204B3068284B6830"
    "185868684B4B1888285860684B504B4B200818386008305860605880286038384B4B4B80204B40604B784B4B4B964B4B"
    "4B4B4B4B4B782828284B4B4B28204B804030704B4B3048184B584B20684B204B58784B205850184B68384B904B4B4B4B"
    "4B4B4B4B4B4B4B4B4B4B4B4B4B4B4B4B4B"
    ,
    // Keyed 1
    "083838964B2828504B4B3896969660682050504B580020704B6828404B4B6896966060280068504B504B4B4B4B4B4B4B"
    "4B4B4B4B4B4B4B4B4B4B4B4B4B4B4B4B4B4B4B4B4B4B4B4B4B4B4B4B4B4B4B4B4B4B4B4B4B4B4B4B4B4B4B4B4B4B4B4B"
    "4B4B4B4B4B4B4B4B4B4B4B4B4B4B4B4B4B4B4B4B4B4B4B4B4B4B4B4B4B4B4B4B4B4B4B4B4B4B4B4B4B4B4B4B4B4B4B4B"
    "4B4B4B4B4B4B4B4B4B4B4B4B4B4B4B4B4B"
    ,
    // Keyed 2
    "10704820704B4B004B004B10884B384B28964B4B4B804B28584B4B4B4B004B18964B284B30684B4B4B784B28684B004B"
    "4B484B30964B284B38804B4B4B964B4B784B4B4B4B004B10964B4B4B38704B4B4B4B4B4B4B4B4B4B4B4B4B4B4B4B4B4B"
    "4B4B4B4B4B4B4B4B4B4B4B4B4B4B4B4B4B4B4B4B4B4B4B4B4B4B4B4B4B4B4B4B4B4B4B4B4B4B4B4B4B4B4B4B4B4B4B4B"
    "4B4B4B4B4B4B4B4B4B4B4B4B4B4B4B4B4B"
    ,
    // Half Time
    "10964B4B4B7800004B204B9668204B20004B4B304B964B4B4B70004B20384B964B184B18004B4B304B9638304B70004B"
    "4B284B9658684B20004B4B284B9668204B80004B4B204B9660284B20004B4B304B4B4B4B4B4B4B4B4B4B4B4B4B4B4B4B"
    "4B4B4B4B4B4B4B4B4B4B4B4B4B4B4B4B4B4B4B4B4B4B4B4B4B4B4B4B4B4B4B4B4B4B4B4B4B4B4B4B4B4B4B4B4B4B4B4B"
    "4B4B4B4B4B4B4B4B4B4B4B4B4B4B4B4B4B"
    ,
    // 12-Step
    "0C964B4B6070284B4B4B4B504B4B284B304B4B4B28104B204B4B384B18604B964B707828204B4B4B4B384B4B4B4B684B"
    "4B4B684B4B4B4B4B4B4B4B4B4B4B4B4B4B4B4B4B4B4B4B4B4B4B4B4B4B4B4B4B4B4B4B4B4B4B4B4B4B4B4B4B4B4B4B4B"
    "4B4B4B4B4B4B4B4B4B4B4B4B4B4B4B4B4B4B4B4B4B4B4B4B4B4B4B4B4B4B4B4B4B4B4B4B4B4B4B4B4B4B4B4B4B4B4B4B"
    "4B4B4B4B4B4B4B4B4B4B4B4B4B4B4B4B4B"
    ,
    // Ducked
    "1018284B304B961060584B004B4B284B004B4B4B4B384B4B604B68204B684B004B4B4B4B004B4B4B4B184B4B4B4B9600"
    "4B684B004B4B4B4B004B4B4B4B004B4B4B4B304B4B4B4B38204B4B4B801868584B4B4B4B4B4B4B4B4B4B4B4B4B4B4B4B"
    "4B4B4B4B4B4B4B4B4B4B4B4B4B4B4B4B4B4B4B4B4B4B4B4B4B4B4B4B4B4B4B4B4B4B4B4B4B4B4B4B4B4B4B4B4B4B4B4B"
    "4B4B4B4B4B4B4B4B4B4B4B4B4B4B4B4B4B"
    ,
    // Trance 1
    "10784B4B4B4B304B4B4B4B4B4B4B4B4B4B4B4B20684B4B4B28284B4B4B4B4B4B4B4B4B4B804B4B4B4B4B4B4B004B4B4B"
    "4B20684B4B4B4B4B784B4B4B4B4B4B4B004B504B4B384B704B4B484B684B4B30284B4B4B4B4B4B4B4B4B4B4B4B4B4B4B"
    "4B4B4B4B4B4B4B4B4B4B4B4B4B4B4B4B4B4B4B4B4B4B4B4B4B4B4B4B4B4B4B4B4B4B4B4B4B4B4B4B4B4B4B4B4B4B4B4B"
    "4B4B4B4B4B4B4B4B4B4B4B4B4B4B4B4B4B"
    ,
    // Trance 2
    "10964B4B6070004B4B4B20704B4B3810964B4B6078004B4B4B20964B4B6068004B4B4B284B4B4B3010964B4B6880004B"
    "4B4B10964B4B5880004B4B4B28584B4B4B30964B4B6870004B4B4B4B4B4B4B4B604B4B4B4B4B4B4B4B4B4B4B4B4B4B4B"
    "4B4B4B4B4B4B4B4B4B4B4B4B4B4B4B4B4B4B4B4B4B4B4B4B4B4B4B4B4B4B4B4B4B4B4B4B4B4B4B4B4B4B4B4B4B4B4B4B"
    "4B4B4B4B4B4B4B4B4B4B4B4B4B4B4B4B4B"
    ,
    // Trance 3
    "10964B4B966820284B284B4B4B4B384B964B4B962018184B284B584B4B404B18584B3048604B4B7828964B4B9670204B"
    "4B304B4B4B4B384B964B4B9620184B4B204B4B4B4B484B004B4B304B304B4B4B4B4B4B4B4B4B4B4B4B4B4B4B4B4B4B4B"
    "4B4B4B4B4B4B4B4B4B4B4B4B4B4B4B4B4B4B4B4B4B4B4B4B4B4B4B4B4B4B4B4B4B4B4B4B4B4B4B4B4B4B4B4B4B4B4B4B"
    "4B4B4B4B4B4B4B4B4B4B4B4B4B4B4B4B4B"
    ,
    // Trance 4
    "1096287860704B4B284B384B4B4B4B184B4B684B284B4B4B4B589618506870384B28584B4B4B384B404B4B584B304B4B"
    "4B4B304B4B4B4B4B96184B60684B4B304B304B4B504B304B4B684B384B4B4B4B4B4B4B4B4B4B4B4B4B4B4B4B4B4B4B4B"
    "4B4B4B4B4B4B4B4B4B4B4B4B4B4B4B4B4B4B4B4B4B4B4B4B4B4B4B4B4B4B4B4B4B4B4B4B4B4B4B4B4B4B4B4B4B4B4B4B"
    "4B4B4B4B4B4B4B4B4B4B4B4B4B4B4B4B4B"
    ,
    // Trance 5
    "10784B4B4B2000484B407800584B3830404B4B4B70964B4B4B3800584B387018484B4B38584B4B4B70884B4B4B30284B"
    "4B387020604B4B308058684B70104B4B4B3028504B4B60684B4B4B30204B4B4B604B4B4B4B4B4B4B4B4B4B4B4B4B4B4B"
    "4B4B4B4B4B4B4B4B4B4B4B4B4B4B4B4B4B4B4B4B4B4B4B4B4B4B4B4B4B4B4B4B4B4B4B4B4B4B4B4B4B4B4B4B4B4B4B4B"
    "4B4B4B4B4B4B4B4B4B4B4B4B4B4B4B4B4B"
    ,
    // Trance 6
    "1096684B50289648404B30004B4B4B386896284B3096504B4B48004B4B4B3896964B4B48964B4B4B38384B4B4B48964B"
    "4B4B4B004B4B4B4B4B4B4B4B4B96964B4B4B184B4B4B006048384B5070384B4B964B4B4B4B4B4B4B4B4B4B4B4B4B4B4B"
    "4B4B4B4B4B4B4B4B4B4B4B4B4B4B4B4B4B4B4B4B4B4B4B4B4B4B4B4B4B4B4B4B4B4B4B4B4B4B4B4B4B4B4B4B4B4B4B4B"
    "4B4B4B4B4B4B4B4B4B4B4B4B4B4B4B4B4B"
    ,
    // Tech 1
    "10680040604B4B284B40584B58484B68967830788000784B286810604B4B5850384B4B4B58084B4B3880384B4B204B38"
    "304B384B58204B4B30684B4B7078484B4B784B284B2860004B4B284B60704B4B4B4B4B4B4B4B4B4B4B4B4B4B4B4B4B4B"
    "4B4B4B4B4B4B4B4B4B4B4B4B4B4B4B4B4B4B4B4B4B4B4B4B4B4B4B4B4B4B4B4B4B4B4B4B4B4B4B4B4B4B4B4B4B4B4B4B"
    "4B4B4B4B4B4B4B4B4B4B4B4B4B4B4B4B4B"
    ,
    // Tech 2
    "10687068787000380000007000304B200048584B0070784B70680008001000104B50204B7068706820004B4B28006870"
    "28686800284B200018784B284B964B7068280078701800804B4B2868004B4B28004B4B4B4B4B4B4B4B4B4B4B4B4B4B4B"
    "4B4B4B4B4B4B4B4B4B4B4B4B4B4B4B4B4B4B4B4B4B4B4B4B4B4B4B4B4B4B4B4B4B4B4B4B4B4B4B4B4B4B4B4B4B4B4B4B"
    "4B4B4B4B4B4B4B4B4B4B4B4B4B4B4B4B4B"
    ,
    // Tech 3
    "10004B4B10184B284B4B70004B4B10207870104B70004B4B10284B96304B70004B4B082870604B4B68004B4B08283828"
    "284B68004B4B202878784B4B60004B4B10284B604B4B60004B4B10287830304B684B4B4B4B4B4B4B4B4B4B4B4B4B4B4B"
    "4B4B4B4B4B4B4B4B4B4B4B4B4B4B4B4B4B4B4B4B4B4B4B4B4B4B4B4B4B4B4B4B4B4B4B4B4B4B4B4B4B4B4B4B4B4B4B4B"
    "4B4B4B4B4B4B4B4B4B4B4B4B4B4B4B4B4B"
    ,
    // Tech 4
    "10965048604B384B584B60284B4B4B709670707088204B4B4078304B4B287096684B506038504B5040184B4B4B289668"
    "405820384B4B4B18284B4B38109658885820184B4B4B30284B4B58404B4B4B684B4B4B4B4B4B4B4B4B4B4B4B4B4B4B4B"
    "4B4B4B4B4B4B4B4B4B4B4B4B4B4B4B4B4B4B4B4B4B4B4B4B4B4B4B4B4B4B4B4B4B4B4B4B4B4B4B4B4B4B4B4B4B4B4B4B"
    "4B4B4B4B4B4B4B4B4B4B4B4B4B4B4B4B4B"
    ,
    // Tech 5
    "104B0070304B4B404B30389660284B284B8880602030804B4B304B584B404020584B3040403080184B4B000040504B38"
    "78406818684B50684B800050784B684B4B6820502830604B304B4B5820604B4B4B4B4B4B4B4B4B4B4B4B4B4B4B4B4B4B"
    "4B4B4B4B4B4B4B4B4B4B4B4B4B4B4B4B4B4B4B4B4B4B4B4B4B4B4B4B4B4B4B4B4B4B4B4B4B4B4B4B4B4B4B4B4B4B4B4B"
    "4B4B4B4B4B4B4B4B4B4B4B4B4B4B4B4B4B"
    ,
    // Tech 6
    "104B4800304B4B284B30384B96284B284B4B38602030804B4B304B184B404020804B304040784B184B4B380040504B58"
    "4B406818184B50684B800050784B4B4B4B6820202830604B304B4B5820604B4B4B4B4B4B4B4B4B4B4B4B4B4B4B4B4B4B"
    "4B4B4B4B4B4B4B4B4B4B4B4B4B4B4B4B4B4B4B4B4B4B4B4B4B4B4B4B4B4B4B4B4B4B4B4B4B4B4B4B4B4B4B4B4B4B4B4B"
    "4B4B4B4B4B4B4B4B4B4B4B4B4B4B4B4B4B"
    ,
};

// Takes digits and upper-case letters only: 'B' gives 11, '7' gives 7. Other characters are not
// caught.
int hexDigit(char c)
{
    return c >= 'A' ? c - 'A' + 10 : c - '0';
}

TranceGate::TranceGatePattern defaultRecord()
{
    TranceGate::TranceGatePattern record;
    record.fill(kNeutralStepByte);
    // The fill has written the neutral byte over the step count too, so the count has to be set
    // after it.
    record[0] = kDefaultStepCount;
    return record;
}

// Floor division remainder: 0 <= answer < count.
std::int32_t floorModulo(std::int32_t n, std::int32_t count)
{
    // The remainder in C++ takes the sign of n, so step -1 of 16 comes out as -1 and is lifted to
    // 15. Positions before the bar start thus still find a valid step.
    const std::int32_t r = n % count;
    return r < 0 ? r + count : r;
}

const vqParameterInfo* parameterInfoTable()
{
    using TG = TranceGate;
    // Built once, on first use. The rows are looked up by parameter index, so their order has to
    // follow the parameter enum, with the text slots for the patterns behind the visible settings.
    static const auto table = parameterTable<TG::kNumParameters>({
        param("Pattern").type(TG::typePattern()).flags(2),
        param("Rate").type(TG::typeRate()).byDefault(0.58f).flags(2),
        param("Swing").type(TG::typeSwing()),
        param("Attack").type(Z5Effect::typePercent()).byDefault(0.25f),
        param("Gate").named("Hold").type(Z5Effect::typePercent()).byDefault(0.5f),
        param("Release").type(Z5Effect::typePercent()).byDefault(0.25f),
        param("FilterMode").named("Filter Mode").type(TG::typeFilterModes()).byDefault(0.25f).flags(2),
        param("Cutoff").type(Z5Effect::typeBiPercent()).byDefault(0.5f),
        param("Reso").named("Resonance").type(Z5Effect::typeBiPercent()).byDefault(0.5f),
        param("EnvMod").named("Env Mod").type(Z5Effect::typeBiPercent()).byDefault(0.5f),
        param("LfoMod").named("LFO Mod").type(Z5Effect::typePercent()),
        param("LfoSteps").named("LFO Wave").type(TG::typeLfoWaves()).flags(2),
        param("Mix").type(Z5Effect::typePercent()).byDefault(1.0f),
        textParam("Pattern1"),
        textParam("Pattern2"),
        textParam("Pattern3"),
        textParam("Pattern4"),
        textParam("Pattern5"),
        textParam("Pattern6"),
        textParam("Pattern7"),
        textParam("Pattern8"),
        textParam("Pattern9"),
        textParam("Pattern10"),
        textParam("Pattern11"),
        textParam("Pattern12"),
        textParam("Pattern13"),
        textParam("Pattern14"),
        textParam("Pattern15"),
        textParam("Pattern16"),
        textParam("Pattern17"),
        textParam("Pattern18"),
        textParam("Pattern19"),
        textParam("Pattern20"),
        textParam("Pattern21"),
        textParam("Pattern22"),
        textParam("Pattern23"),
        textParam("Pattern24"),
        textParam("Pattern25"),
        textParam("Pattern26"),
        textParam("Pattern27"),
        textParam("Pattern28"),
        textParam("Pattern29"),
        textParam("Pattern30"),
        textParam("Pattern31"),
        textParam("Pattern32"),
    });
    return table.data();
}

} // namespace TranceGateHelpers

const vqParameterTypeInt* TranceGate::typePattern()
{
    static const vqParameterTypeInt type("%d", nullptr, 1, kNumPatterns - 1, 1);
    return &type;
}

const vqParameterTypeString* TranceGate::typePatternNames()
{
    // The names stand in the order of kBuiltInPatterns; a pattern moved in one list has to move in
    // the other.
    static const vqParameterTypeString type("Straight|Pulse|Pumper|Marching|Fader|Offbeats|Off+Pan|L/R Pan|LL/RR Pan|"
                                            "Slow Pan|Rand Pan|Shorter|Longer|Reverse|Random|Keyed 1|Keyed 2|Half "
                                            "Time|12-Step|Ducked|Trance 1|Trance 2|Trance 3|Trance 4|Trance 5|Trance "
                                            "6|Tech 1|Tech 2|Tech 3|Tech 4|Tech 5|Tech 6",
                                            -1);
    return &type;
}

const vqParameterTypeString* TranceGate::typeRate()
{
    static const vqParameterTypeString type("1/2 dotted|1/4 dotted|1/8 dotted|1/16 dotted|1/32 dotted|1/2 note|1/4 "
                                            "note|1/8 note|1/16 note|1/32 note|1/2 triplet|1/4 triplet|1/8 "
                                            "triplet|1/16 triplet|1/32 triplet",
                                            -1);
    return &type;
}

const vqParameterTypeFloat* TranceGate::typeSwing()
{
    // Display range only: setParameter derives the swing from the raw value, not from this
    // percentage.
    static const vqParameterTypeFloat type("%", "%.1f", 50.0f, TranceGateHelpers::kSwingMaxPercent);
    return &type;
}

const vqParameterTypeString* TranceGate::typeFilterModes()
{
    static const vqParameterTypeString type("Off|LP|BP|HP|Phaser", -1);
    return &type;
}

const vqParameterTypeString* TranceGate::typeLfoWaves()
{
    static const vqParameterTypeString type("Random|2 steps|3 steps|4 steps|5 steps|6 steps|7 steps|8 steps|9 "
                                            "steps|10 steps|11 steps|12 steps|16 steps|24 steps|32 steps|48 "
                                            "steps|64 steps|96 steps|128 steps|192 steps|256 steps",
                                            -1);
    return &type;
}

void TranceGate::Bank::clearFilters()
{
    band[0] = band[1] = low[0] = low[1] = 0.0f;
}

void TranceGate::Bank::clearPhaser()
{
    for (int c = 0; c < 2; ++c) {
        chainInput[c] = 0.0f;
        std::fill(std::begin(stage[c]), std::end(stage[c]), 0.0f);
    }
}

TranceGate::TranceGate(vqDSP_Parent* parent, vqStreamInfo* info) : Z5Effect(parent, info)
{
    using namespace TranceGateHelpers;
    // Two descriptions of the same parameter are registered, first the plain number, then the
    // names. kNamesVariant counts on this order.
    const vqParameterInfo& patternRow = parameterInfoTable()[kPattern];
    descriptors.addVariant(kPattern, patternRow);
    vqParameterInfo named = patternRow;
    named.type = typePatternNames();
    descriptors.addVariant(kPattern, named);
    declareParameters(parameterInfoTable(), kNumVisible, kNumParameters);
    useInstanceDescriptors(descriptors);
    // Gives every slot a valid record before the built-in patterns are written over them.
    for (int s = 0; s < kNumPatterns; ++s) {
        records[s] = defaultRecord();
        modified[s] = false;
    }
    loadBuiltInPatterns();
}

void TranceGate::loadBuiltInPatterns()
{
    using namespace TranceGateHelpers;
    for (int s = 0; s < kNumPatterns; ++s) {
        modified[s] = false;
        const char* text = kBuiltInPatterns[s];
        // Two characters make one byte, so byte b sits at 2b and 2b + 1: "4B" is 4 * 16 + 11 = 75.
        // The text must hold at least 2 * kRecordBytes characters, as its length is not checked
        // here.
        for (int b = 0; b < kRecordBytes; ++b)
            records[s][static_cast<std::size_t>(b)] =
                static_cast<std::uint8_t>(hexDigit(text[2 * b]) * 16 + hexDigit(text[2 * b + 1]));
    }
    // The slots hold the built-in patterns again, so their names fit and the parameter shows them
    // instead of numbers.
    descriptors.select(kPattern, kNamesVariant);
}

bool TranceGate::setData(std::uint32_t id, const void* data, std::int64_t size)
{
    if (id >= kFirstSlotId && id < kFirstSlotId + kNumPatterns) {
        const auto slot = static_cast<int>(id - kFirstSlotId);
        // Fewer than two bytes cannot describe a step; such a call resets the slot to the neutral
        // record, and data may then be null.
        if (size < 2) {
            records[slot] = TranceGateHelpers::defaultRecord();
            modified[slot] = false;
            ++changeCounter;
            return true;
        }
        const auto* bytes = static_cast<const std::uint8_t*>(data);
        // Everything is checked before the first byte is copied, so a refused call leaves the slot
        // as it was. The first byte is the step count and has to lie in 1..kMaxSteps.
        if (bytes == nullptr || size > kRecordBytes || bytes[0] == 0 || bytes[0] > kMaxSteps)
            return false;
        // A shorter block replaces only the front of the record; the bytes behind it keep their
        // old values.
        std::memcpy(records[slot].data(), bytes, static_cast<std::size_t>(size));
        modified[slot] = true;
        ++changeCounter;
        return true;
    }
    if (id == kStepCountId) {
        // A step count outside 1..32 is refused as the slots refuse it: the step change divides
        // by it and a record holds 32 steps.
        const auto* bytes = static_cast<const std::uint8_t*>(data);
        if (bytes == nullptr || size < 1 || bytes[0] == 0 || bytes[0] > kMaxSteps)
            return false;
        records[patternIndex][0] = bytes[0];
        modified[patternIndex] = true;
        ++changeCounter;
        return true;
    }
    // Changes no pattern data: it only marks the current slot as modified, which makes getData
    // hand that slot out.
    if (id == kMarkModifiedId) {
        modified[patternIndex] = true;
        ++changeCounter;
        return true;
    }
    if (id == fourCharCode("PTCC")) {
        loadBuiltInPatterns();
        return true;
    }
    return false;
}

void* TranceGate::getData(std::uint32_t id, std::int64_t* size)
{
    std::int64_t bytes = 0;
    void* answer = nullptr;
    if (id == kStepIndexId) {
        // The value is copied into a member so that the returned pointer outlives the call; the
        // next query for the same id overwrites it.
        stepIndexAnswer = stepIndex;
        answer = &stepIndexAnswer;
        bytes = sizeof stepIndexAnswer;
    } else if (id == kChangeCounterId) {
        changeCounterAnswer = changeCounter;
        answer = &changeCounterAnswer;
        bytes = sizeof changeCounterAnswer;
    } else if (id == kStepCountId) {
        stepCountAnswer = records[patternIndex][0];
        answer = &stepCountAnswer;
        bytes = sizeof stepCountAnswer;
    } else if (id >= kFirstSlotId && id < kFirstSlotId + kNumPatterns) {
        const auto slot = static_cast<int>(id - kFirstSlotId);
        // An unmodified slot answers null with size 0, so a caller can tell a built-in pattern
        // from an edited one. The kFirstRecordId range below returns the record in either case.
        if (modified[slot]) {
            answer = records[slot].data();
            bytes = kRecordBytes;
        }
    } else if (id >= kFirstRecordId && id < kFirstRecordId + kNumPatterns) {
        answer = records[id - kFirstRecordId].data();
        bytes = kRecordBytes;
    }
    if (size != nullptr)
        *size = bytes;
    return answer;
}

void TranceGate::setParameter(int index, float value)
{
    using namespace TranceGateHelpers;
    Z5Effect::setParameter(index, value);
    const float v = value;
    const float c = v - 0.5f;
    const float rate = getRateOrDefault();
    switch (index) {
    case kPattern: {
        // The steps of the type count from 1, the slots from 0. The range is checked because the
        // result indexes records, and the counter moves only when the pattern really changes.
        const std::int32_t p = typePattern()->toStep(v) - 1;
        if (p != patternIndex && p >= 0 && p < kNumPatterns) {
            patternIndex = p;
            ++changeCounter;
        }
        break;
    }
    case kRate: stepsPerBeat = kStepsPerBeat[std::clamp(typeRate()->toStep(v), 0, 14)]; break;
    case kSwing: swing = kSwingScale * v; break;
    // Speed of the fade-in relative to the step. At 1 the coefficient is 1 and the ramp lasts the
    // whole step; at 0.25 it is about 48, so the ramp is done after 1/48 of the step; at 0 it is
    // about 992.
    case kAttack: attackCoef = std::exp(kAttackLog * (1.0f - v) * (1.0f - v)); break;
    // Maps 0..1 to -1..1; at the centre the gate lengths of the pattern apply unchanged.
    case kGate: holdOffset = 2.0f * v - 1.0f; break;
    case kRelease: {
        // Below 0.1 the setting moves four times as fast, and both branches meet at 0.1. The time
        // constant is exp(6.3 * (w - 1)) seconds: 1 s at the top, about 3.4 ms at 0.1 and about
        // 0.28 ms at 0.
        const float w = v < kShortReleaseBelow ? 4.0f * v - 0.3f : v;
        releaseFactor = std::exp(-std::exp(kReleaseLog - kReleaseLog * w) / rate);
        break;
    }
    case kFilterMode: filterMode = std::clamp(typeFilterModes()->toStep(v), 0, 4); break;
    // Fine near the centre and coarse at the ends: a quarter off the centre gives 2.5, half gives
    // 8. The unit is natural-log cutoff, so 0.69 doubles the cutoff.
    case kCutoff: cutoffOffset = (24.0f * std::fabs(c) + 4.0f) * c; break;
    // Runs backwards, since the value it shifts in advanceStep counts damping: full resonance
    // gives -1, none gives +1.
    case kReso: resoOffset = 1.0f - 2.0f * v; break;
    case kEnvMod: envAmount = 3.0f * c; break;
    case kLfoMod: lfoAmount = 4.0f * v * v; break;
    case kLfoSteps: lfoSteps = kLfoStepCounts[std::clamp(typeLfoWaves()->toStep(v), 0, 20)]; break;
    case kMix: mixTarget = v; break;
    default: break;
    }
}

bool TranceGate::prepare(vqStreamInfo* info)
{
    Z5Effect::prepare(info);
    if (streamInfo != nullptr)
        groove.setLengthInBeats(streamInfo->beatsPerBar);
    // Phase and increment of 1 push the phase past 1 on the first frame, so clockStart loads a
    // real step before any sound is made. The zero level below means there is no earlier step to
    // fade out.
    attackRamp = 1.0f;
    phaseInc = 1.0f;
    phase = 1.0f;
    inputMemory[0] = inputMemory[1] = 0.0f;
    current = Bank();
    previous = Bank();
    level = pan = gatePoint = releaseEnv = prevPan = 0.0f;
    phaserLogBase = std::log(TranceGateHelpers::kPhaserLogNumerator / getRateOrDefault());
    energy = TranceGateHelpers::kEnergyStart;
    // Comes after the sample rate is known, because the release factor depends on it, and before
    // mix copies its target.
    applyStoredValues(kNumVisible);
    stepIndex = 0;
    // Starts at the target, so rendering does not open with a glide from an old mix.
    mix = mixTarget;
    mixStep = 0.0f;
    controlPhase = 0;
    // At least 1, because process takes the control phase modulo this period.
    controlPeriod = std::max<std::int64_t>(streamInfo != nullptr ? streamInfo->blockSize : 0, 1);
    clock.align(streamInfo);
    prepared = true;
    return true;
}

void TranceGate::tempoChanged(std::uint32_t changes, double positionJump)
{
    Z5Effect::tempoChanged(changes, positionJump);
    if ((changes & TransportChange::kBarLength) != 0 && streamInfo != nullptr)
        groove.setLengthInBeats(streamInfo->beatsPerBar);
    // While the host stands still beginCall leaves the clock alone, so a moved or stopped position
    // has to be taken over here.
    if ((changes & (TransportChange::kPositionMoved | TransportChange::kStarted | TransportChange::kStopped)) != 0)
        clock.align(streamInfo);
}

void TranceGate::idle()
{
    Z5Effect::idle();
    // Only one call in kIdleCallsPerGroove looks for a new groove. The block offered here is
    // picked up by adopt at the start of process.
    if (--idleCountdown > 0)
        return;
    idleCountdown = kIdleCallsPerGroove;
    // The hand-over refuses a short block or one with an offset that is not finite.
    groove.offerFrom(parent, kGrooveId);
}

void TranceGate::advanceStep(std::int64_t frame)
{
    using namespace TranceGateHelpers;
    // The running step becomes the previous one, with its coefficients, filter memory, pan and
    // present level, so it can ring out unchanged. All of this has to be copied before the new
    // values overwrite the current bank.
    previous.svfFreq = current.svfFreq;
    previous.svfDamp = current.svfDamp;
    // The fade-out begins at the level the old step had reached, already lowered if its gate had
    // closed, which avoids a jump.
    releaseEnv = level;
    prevPan = pan;
    for (int c = 0; c < 2; ++c) {
        previous.band[c] = current.band[c];
        previous.low[c] = current.low[c];
        previous.chainInput[c] = current.chainInput[c];
        std::copy(std::begin(current.stage[c]), std::end(current.stage[c]), std::begin(previous.stage[c]));
    }
    // The new step starts with empty filters; the old signal lives on in the previous bank only.
    current.clearFilters();
    current.clearPhaser();
    previous.apCoef = current.apCoef;
    previous.feedback = current.feedback;
    previous.wetShare = current.wetShare;

    // Energy summed over the finished step times its phase increment, which is roughly one over
    // its length, so long and short steps compare alike. It has to use the old phaseInc, before
    // the new one is worked out below.
    const float m = phaseInc * energy;
    // The offset is minus the log of the floor, so the result starts at 0 for 0.0001 and grows
    // without a jump, reaching 9.21 for a mean energy of 1.
    const float logEnergy = m > kEnergyFloor ? std::log(m) + kEnergyOffset : 0.0f;

    const double rate = getRateOrDefault();
    const double beatsPerSample = streamInfo != nullptr ? streamInfo->beatsPerSample : 0.0;
    // Without a usable beat length from the stream the default tempo stands in, so the division
    // below still gets a finite step length.
    const double samplesPerBeat = streamInfo != nullptr && streamInfo->samplesPerBeat > 0.0
                                      ? streamInfo->samplesPerBeat
                                      : rate * 60.0 / vqStreamInfo::kDefaultTempo;
    const double pos = clock.at(frame, beatsPerSample);
    // A position up to 0.05 beats ahead of a boundary already counts as the next step, since
    // swing, groove and rounding can end a step early. At 4 steps per beat, 0.96 gives 1.01 * 4 =
    // 4.04, hence step 4 and not another sliver of step 3.
    auto n = static_cast<std::int32_t>((pos + kLateStepBeats) * stepsPerBeat);
    // The cast cuts towards zero, so positions before the bar start need one less: -0.2 at 4 steps
    // per beat gives -0.6, cut to 0, then step -1.
    if (pos < 0.0)
        --n;
    // The end of step n on the straight grid, in beats. The groove offset is looked up at this
    // boundary, and b is what is left from here to the shifted end.
    const double t = static_cast<double>(n + 1) / stepsPerBeat;
    const double b = groove.current().getOffsetAt(t) + t - pos;

    attackRamp = 0.0f;
    phase = 0.0f;
    // Measured from the real position each time, so a step that started late is shortened and
    // errors do not add up. A quarter beat at 22050 samples per beat gives 1 / 5512.5.
    const float perSample = static_cast<float>(1.0 / (b * samplesPerBeat));
    // Even steps run slower and odd ones faster. At full swing the factors are 5/6 and 7/6, so an
    // even step takes 1.2 times its distance and the odd step after it starts late.
    phaseInc = ((n % 2) != 0 ? 1.0f + swing : 1.0f - swing) * perSample;
    // If the groove puts the end at or before the present position, the increment turns negative
    // or infinite. The negated comparison also catches NaN. With 0.01 the step then ends after
    // about 100 frames and the position is read afresh.
    if (!(phaseInc >= 0.0f) || !std::isfinite(phaseInc))
        phaseInc = kSmallestIncrement;

    const TranceGatePattern& record = records[patternIndex];
    // The count divides the step number and bounds the read into the record, so it is forced into
    // 1..kMaxSteps whatever the record holds.
    const std::int32_t count = std::clamp<std::int32_t>(record[0], 1, kMaxSteps);
    stepIndex = floorModulo(n, count);
    // Byte 0 is the step count, so the fields of step 3 begin at byte 16.
    const std::size_t at = 1 + static_cast<std::size_t>(stepIndex) * kStepBytes;
    const float G = record[at] * kStepByteScale;
    const float C = record[at + 1] * kStepByteScale;
    const float R = record[at + 2] * kStepByteScale;
    const float Lv = kLevelScale * record[at + 3] * kStepByteScale;
    const float P = record[at + 4] * kStepByteScale;

    // A damping amount, so a small d means strong resonance. A negative offset scales the
    // pattern's value towards 0 and a positive one moves it towards 1: 0.5 with an offset of 0.5
    // becomes 0.75.
    const float d = resoOffset < 0.0f ? R * (1.0f + resoOffset) : R + (1.0f - R) * resoOffset;
    // The same two-sided scaling for the phase at which the gate closes; with the hold setting at
    // its top the gate stays open for the whole step.
    gatePoint = holdOffset < 0.0f ? G * (1.0f + holdOffset) : G + (1.0f - G) * holdOffset;
    // Takes some level away towards the sides. Centre pan leaves 2 * 0.5 = 1 per channel; a hard
    // pan at the same level byte gives 2 * 0.75 = 1.5 on one channel and nothing on the other.
    level = Lv * (1.0f - (P - 0.5f) * (P - 0.5f));
    pan = P;

    float lfo = 0.0f;
    // A cosine sampled once per step, starting at -1 wherever the step number is a multiple of the
    // period. It uses the running step number, not the index in the pattern, so its period may be
    // longer than the pattern.
    if (lfoSteps != 0)
        lfo = -std::cos(DspMath::kTwoPi * static_cast<float>(floorModulo(n, lfoSteps)) / static_cast<float>(lfoSteps));
    else
        lfo = randomBipolar();
    // All cutoff sources add up in the log domain and so multiply the cutoff itself. The value
    // stays fixed for the whole step.
    const float x = kCutoffPerByte * C + cutoffOffset + envAmount * logEnergy + lfoAmount * lfo;
    // Cleared only after its log has been taken above; from here on it collects the energy of the
    // new step.
    energy = 0.0f;

    // The cutoff enters relative to the sample rate through phaserLogBase. A higher cutoff lowers
    // the coefficient from near 1 down to the floor.
    current.apCoef = std::max(kPhaserCoefFloor, 1.0f - std::exp(phaserLogBase + x - kPhaserShift));
    const float bump = x - kPhaserFeedbackCentre;
    // Strongest at x = 3.9 and gone about 3.16 to either side of it, so the feedback fades out at
    // extreme cutoffs. At d = 0 it reaches -0.9, which phaserChain subtracts and so adds in phase.
    current.feedback = (d - 1.0f) * TranceGateHelpers::kPhaserFeedbackScale * std::max(0.0f, 1.0f - kPhaserFeedbackWidth * bump * bump);
    // Feedback is negative for d below 1, so a resonant step also gets more of the chain: 0.5
    // without feedback, about 0.66 at -0.9.
    current.wetShare = kPhaserWetCentre - kPhaserWetPerFeedback * current.feedback;

    const float F = std::exp(x);
    // The damping runs from 1.4 at d = 1 to 0.07 at d = 0. Below F = 1 the frequency stays put and
    // extra damping takes over instead.
    current.svfDamp = kSvfDampTop - kSvfDampResonance * (1.0f - d * d) + (F < 1.0f ? 1.0f - F : 0.0f);
    current.svfFreq = kSvfHertzPerUnit * (F >= 1.0f ? F : 1.0f) / static_cast<float>(rate);
    // The two-integrator filter only stays stable up to a frequency that shrinks as damping grows.
    // Damping 1.4 allows 0.83.
    const float limit = kStabilityTop - kStabilityPerDamp * current.svfDamp;
    if (current.svfFreq > limit) {
        const float o = current.svfFreq - limit;
        // A high pass whose cutoff wanted to go above the limit would keep more signal than asked
        // for, so its level drops with the excess instead.
        if (filterMode == kFilterHP)
            level /= 1.0f + o;
        // Moves the damping towards 0.74 by the excess, then caps the frequency against the limit
        // of the new damping. Frequency 1.0 at damping 1.4 is 0.17 over; the damping becomes about
        // 1.288 and the frequency about 0.92.
        current.svfDamp += (kStableDamp - current.svfDamp) * std::min(1.0f, o);
        current.svfFreq = std::min(current.svfFreq, kStabilityTop - kStabilityPerDamp * current.svfDamp);
    }
}

// Has to be the first clock call of each frame: it may swap the banks and reset level and pan,
// which the rest of the frame reads. Returns the fade-in gain of the current step.
float TranceGate::clockStart(std::int64_t frame)
{
    phase += phaseInc;
    attackRamp += phaseInc * attackCoef;
    // The first frame of a step returns 0 for the new voice, while the old one still sounds at
    // almost full release level.
    if (phase > 1.0f) {
        advanceStep(frame);
        return 0.0f;
    }
    return std::min(1.0f, attackRamp);
}

float TranceGate::clockPrevious()
{
    // The released level is multiplied by the falling remainder of the phase, so the old step is
    // gone by the end of the new one however long the release is. The small constant keeps the
    // decay out of the denormal range.
    releaseEnv = releaseEnv * releaseFactor + TranceGateHelpers::kDenormalGuard;
    return (1.0f - phase) * releaseEnv;
}

void TranceGate::clockCurrent()
{
    // Once the gate has closed, the level itself decays frame by frame. advanceStep later hands
    // this decayed value on as the start of the fade-out.
    if (phase > gatePoint)
        level = level * releaseFactor + TranceGateHelpers::kDenormalGuard;
}

// Sends one sample through the row of first-order all-pass stages and returns the last output.
// Each stage's old output doubles as the input memory of the next, so one value per stage plus
// chainInput is all the state needed.
float TranceGate::phaserChain(Bank& bank, int channel, float x)
{
    float* y = bank.stage[channel];
    // Feedback uses the last stage's output from the frame before, since the present one is not
    // known yet.
    const float s = x - bank.feedback * y[kPhaserStages - 1];
    float oldPrevious = bank.chainInput[channel];
    float newPrevious = s;
    for (int k = 0; k < kPhaserStages; ++k) {
        // The old output has to be kept before it is overwritten: it serves this stage's recursion
        // and then becomes the next stage's previous input. The recursion is y = a * y1 - a * x +
        // x1.
        const float old = y[k];
        y[k] = bank.apCoef * (old - newPrevious) + oldPrevious;
        oldPrevious = old;
        newPrevious = y[k];
    }
    bank.chainInput[channel] = s;
    return y[kPhaserStages - 1];
}

void TranceGate::process(float** in, float** out, std::int64_t numFrames, std::uint64_t* flags, std::int64_t offset)
{
    if (passesUnprepared(in, out, numFrames, offset))
        return;
    // A new groove is taken over only here, between calls, so the timing data does not change
    // within a call. The clock must be set before a frame can ask for its position.
    groove.adopt();
    clock.beginCall(streamInfo);
    const double beatsPerSample = streamInfo != nullptr ? streamInfo->beatsPerSample : 0.0;
    // A negative frame count becomes 0, which keeps the control phase and the clock from running
    // backwards.
    const std::int64_t frames = std::max<std::int64_t>(numFrames, 0);
    if (silenceTailSkips(flags, numFrames)) {
        // Nothing is audible here, so the mix can jump to its target without a glide.
        mix = mixTarget;
        // The clock keeps stepping so that the gate is in time when the input returns.
        for (std::int64_t i = 0; i < numFrames; ++i) {
            clockStart(i);
            clockPrevious();
            clockCurrent();
        }
        // The filters have not run during the skipped frames, so their old contents would sound
        // when the input returns.
        inputMemory[0] = inputMemory[1] = 0.0f;
        for (Bank* bank : { &current, &previous }) {
            bank->clearFilters();
            bank->clearPhaser();
        }
        // Counts the skipped frames too, so the mix steps stay on the same control ticks of the
        // stream.
        controlPhase = (controlPhase + frames) % controlPeriod;
        clock.endCall(streamInfo, frames, beatsPerSample);
        return;
    }
    // Pieces end at the control ticks, where the mix glide takes its step.
    for (std::int64_t done = 0; done < frames;) {
        // A new slope is taken only at a tick. mixStep is a member, so a period cut by the end of
        // a call goes on with the same slope in the next one.
        if (controlPhase == 0)
            mixStep = glideStep(mix, mixTarget, rampStep);
        // The control phase stays below the period, so a piece has at least one frame and the loop
        // ends. With a period of 512, a call of 700 frames from phase 0 splits into 512 and 188,
        // and the next piece is at most 324.
        const std::int64_t n = std::min(frames - done, controlPeriod - controlPhase);
        // The buffers are addressed with the caller's offset, but the clock counts from the start
        // of the call, hence the two separate positions.
        processPiece(in, out, n, offset + done, done, mixStep);
        controlPhase = (controlPhase + n) % controlPeriod;
        done += n;
    }
    clock.endCall(streamInfo, frames, beatsPerSample);
}

// Renders a piece with a fixed filter mode and mix slope. The three branches share the per-frame
// order of clockStart, previous voice, clockPrevious, current voice and clockCurrent; changing it
// would pair gains with the wrong bank or step.
void TranceGate::processPiece(float** in, float** out, std::int64_t numFrames, std::int64_t offset,
                              std::int64_t first, float step)
{
    using namespace TranceGateHelpers;
    const float* inLeft = in[0] + offset;
    const float* inRight = in[1] + offset;
    float* outLeft = out[0] + offset;
    float* outRight = out[1] + offset;

    if (filterMode == kFilterOff) {
        for (std::int64_t i = 0; i < numFrames; ++i) {
            const float xL = inLeft[i], xR = inRight[i];
            const float a = clockStart(first + i);
            energy += xL * xL + xR * xR;
            const float q = clockPrevious();
            // Without a filter both voices carry the same input, so their gains can be added
            // before the one multiplication.
            float gL = q * (1.0f - prevPan);
            float gR = q * prevPan;
            clockCurrent();
            gL += a * level * (1.0f - pan);
            gR += a * level * pan;
            mix += step;
            // Blends gain 1 with the gate gain: mix 0 passes the input through, mix 1 applies the
            // gate alone.
            outLeft[i] = xL * ((gL - 1.0f) * mix + 1.0f);
            outRight[i] = xR * ((gR - 1.0f) * mix + 1.0f);
        }
        // The unused filters are emptied, so a later switch to a filter mode does not start with
        // stale memory.
        inputMemory[0] = inputMemory[1] = 0.0f;
        for (Bank* bank : { &current, &previous }) {
            bank->clearFilters();
            bank->clearPhaser();
        }
        return;
    }

    if (filterMode == kFilterPhaser) {
        for (std::int64_t i = 0; i < numFrames; ++i) {
            // The input is read before the output is written, so both may be the same buffer. The
            // tiny offset keeps the recursive stages away from denormals when the input is silent.
            const float x[2] = { inLeft[i] + kDenormalGuard, inRight[i] + kDenormalGuard };
            const float a = clockStart(first + i);
            energy += x[0] * x[0] + x[1] * x[1];
            // The previous bank still runs on the live input, so the old step fades out with its
            // own phaser sound. clockStart has already run and may just have filled this bank.
            float prevOut[2];
            for (int c = 0; c < 2; ++c)
                prevOut[c] = (phaserChain(previous, c, x[c]) - x[c]) * previous.wetShare + x[c];
            const float q = clockPrevious();
            float curOut[2];
            for (int c = 0; c < 2; ++c)
                curOut[c] = (phaserChain(current, c, x[c]) - x[c]) * current.wetShare + x[c];
            clockCurrent();
            mix += step;
            const float prevShare[2] = { 1.0f - prevPan, prevPan };
            const float curShare[2] = { 1.0f - pan, pan };
            float y[2];
            for (int c = 0; c < 2; ++c)
                y[c] = (prevOut[c] * q * prevShare[c] + curOut[c] * a * level * curShare[c] - x[c]) * mix + x[c];
            outLeft[i] = y[0];
            outRight[i] = y[1];
        }
        // Only the state-variable filter uses these memories; the phaser banks are kept for the
        // next piece.
        inputMemory[0] = inputMemory[1] = 0.0f;
        current.clearFilters();
        previous.clearFilters();
        return;
    }

    const int mode = filterMode;
    // One step of a state-variable filter. The band value is updated first and then drives the low
    // value, an order the stability limit in advanceStep depends on. The high-pass output is the h
    // computed from the state before the update.
    const auto svf = [mode](Bank& bank, int c, float input) {
        const float h = input - bank.svfDamp * bank.band[c] - bank.low[c];
        bank.band[c] += bank.svfFreq * (h + kDenormalGuard);
        bank.low[c] += bank.svfFreq * bank.band[c];
        return mode == kFilterLP ? bank.low[c] : (mode == kFilterBP ? bank.band[c] : h);
    };
    for (std::int64_t i = 0; i < numFrames; ++i) {
        const float x[2] = { inLeft[i], inRight[i] };
        const float a = clockStart(first + i);
        energy += x[0] * x[0] + x[1] * x[1];
        // The filter gets the sum of this sample and the one before, which cancels at half the
        // sample rate and doubles at low frequencies. The 0.5 in the output formula takes the
        // doubling back.
        float prevOut[2];
        for (int c = 0; c < 2; ++c)
            prevOut[c] = svf(previous, c, x[c] + inputMemory[c]);
        const float q = clockPrevious();
        float curOut[2];
        for (int c = 0; c < 2; ++c)
            curOut[c] = svf(current, c, x[c] + inputMemory[c]);
        clockCurrent();
        const float prevShare[2] = { 1.0f - prevPan, prevPan };
        const float curShare[2] = { 1.0f - pan, pan };
        // Stored only after both banks have read the old values, otherwise the current voice would
        // see this sample twice.
        inputMemory[0] = x[0];
        inputMemory[1] = x[1];
        mix += step;
        float y[2];
        for (int c = 0; c < 2; ++c)
            y[c] = (0.5f * (prevOut[c] * q * prevShare[c] + curOut[c] * a * level * curShare[c]) - x[c]) * mix + x[c];
        outLeft[i] = y[0];
        outRight[i] = y[1];
    }
    // The phaser did not run in this mode, so its stages are emptied in case the mode changes to
    // it.
    current.clearPhaser();
    previous.clearPhaser();
}

} // namespace Ysk::Z5M
