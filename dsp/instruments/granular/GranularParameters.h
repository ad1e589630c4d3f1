#pragma once
// The granular instrument's parameter rows: their numbers, the value types they share (built
// once per process, read-only afterwards), the note-length table of the synced rows and the
// builder of one instrument's table. Any thread once built.

#include "dsp/base/parameters/ParameterNameStore.h"
#include "dsp/base/parameters/vqContinuousTypes.h"
#include "dsp/base/parameters/vqParameterType.h"
#include "dsp/base/parameters/vqSteppedTypes.h"

namespace Ysk::Z5M::Granular {

constexpr int kParameterCount = 194;
constexpr int kTargetCount = 72; // rows 0..71 can be modulated
constexpr int kEnvelopes = 3;
constexpr int kLfos = 2;
constexpr int kLfoSteps = 16;
constexpr int kRandomSources = 4;
constexpr int kSlots = 8;
constexpr int kSources = 16;

enum Row : int {
    kGlideTime = 0,
    kGrainInterval = 1,
    kGrainLength = 2,
    kGrainPosition = 3,
    kGrainSpread = 4,
    kGrainSpreadSkew = 5,
    kGrainSpreadSlope = 6,
    kGrainStereoSpread = 7,
    kReverseProbability = 8,
    kGrainTranspose = 9,
    kGrainTune = 10,
    kGrainLevel = 11,
    kPositionStart = 12,
    kPositionEnd = 13,
    kVaLevel = 14,
    kVaShape = 15,
    kNoiseLevel = 16,
    kFilterCutoff = 17,
    kFilterResonance = 18,
    kFilterMode = 19,
    kEnvelopeFirst = 20,
    kLfoFirst = 50,
    kRandomSkewFirst = 60,
    kSlotAmountFirst = 64,
    kGlideMode = 72,
    kOutputVolume = 73,
    kPolyphony = 74,
    kSampleFile = 75,
    kSampleBaseNote = 76,
    kSampleTranspose = 77,
    kSampleFineTune = 78,
    kSampleNormalize = 79,
    kSamplePlaybackMode = 80,
    kModWheel = 81,
    kBendUpRange = 82,
    kBendDownRange = 83,
    kGrainLag = 84,
    kGrainShapeAttack = 85,
    kGrainShapeDecay = 86,
    kGrainShapeCurve = 87,
    kSteadyState = 88,
    kVaOperation = 89,
    kVaTranspose = 90,
    kVaFineTune = 91,
    kNoiseColor = 92,
    kLfoSwitchFirst = 93,
    kRandomModeFirst = 129,
    kSlotFirst = 137,
    kGrainSync = 193,
};

constexpr int kEnvelopeStride = 10;
enum EnvelopeRow : int {
    kEnvMode = 0, kEnvSync, kEnvDelay, kEnvAttack, kEnvDecay, kEnvSustain, kEnvRelease,
    kEnvAttackCurve, kEnvDecayCurve, kEnvReleaseCurve
};
constexpr int kLfoStride = 5;
enum LfoRow : int { kLfoShape = 0, kLfoSpeed, kLfoDelay, kLfoRamp, kLfoStepCount };
constexpr int kLfoSwitchStride = 18;
enum LfoSwitchRow : int { kLfoSync = 0, kLfoOneShot, kLfoStepValue };
constexpr int kSlotStride = 7;
enum SlotRow : int { kSlotScale = 0, kSlotSource, kSlotTarget, kSlotEnabled, kSlotMin, kSlotMax, kSlotPolarity };

constexpr int envelopeRow(int envelope, int offset) { return kEnvelopeFirst + kEnvelopeStride * envelope + offset; }
constexpr int lfoRow(int lfo, int offset) { return kLfoFirst + kLfoStride * lfo + offset; }
constexpr int lfoSwitchRow(int lfo, int offset) { return kLfoSwitchFirst + kLfoSwitchStride * lfo + offset; }
constexpr int slotRow(int slot, int offset) { return kSlotFirst + kSlotStride * slot + offset; }

// Panel groups of the rows' hints.
namespace Group {
constexpr std::uint32_t kGlobal = 0, kSample = 1, kGrains = 2, kVa = 3, kNoise = 4, kFilter = 5,
                        kEnvelope1 = 6, kLfo1 = 9, kRandom1 = 11, kControllers = 15, kSlot1 = 16;
}

using Interpolated = vqParameterInterpolated<vqParameterTypeVariableExp>;

// The value types of the rows. The variable-exponential and exponential ones are read by table
// interpolation (their toPlain).
struct GranularTypes {
    vqParameterTypeSquared glide{"s", "%.2f", 0.025f, 5.0f};
    vqParameterTypeSquared interval{"ms", "%.2f", 5.0f, 1000.0f};
    vqParameterTypeSquared length{"ms", "%.2f", 10.0f, 1500.0f};
    vqParameterTypePercent percent;
    vqParameterTypeBiPercent biPercent;
    vqParameterTypeInt semis24{"%+d", "semis", -24, 48, 12};
    vqParameterTypeInt semis36{"%+d", nullptr, -36, 72, 12};
    vqParameterTypeInt bendRange{"%d", nullptr, 0, 12, 1};
    vqParameterTypeInt stepCount{"%d", nullptr, 2, 14, 1};
    vqParameterTypeInt stepValue{"%+d", "semi", -24, 48, 12};
    vqParameterTypeOnOff onOff;
    Interpolated envDelay{"s", "%.2f", 0.001f, 12.0f, 5.0f};
    Interpolated envAttack{"s", "%.2f", 0.001f, 12.0f, 5.0f};
    Interpolated envDecay{"s", "%.2f", 0.001f, 12.0f, 5.0f};
    Interpolated envRelease{"s", "%.2f", 0.001f, 12.0f, 5.0f};
    Interpolated lfoTime{"s", "%.2f", 0.0f, 12.0f, 5.0f};
    Interpolated lfoRate{"Hz", "%.2f", 0.05f, 50.0f, 10.0f};
    vqParameterInterpolated<vqParameterTypeExp> cutoff{"Hz", "%.2f", 40.0f, 20000.0f};
    vqParameterTypeString sources{"None|Mod Wheel|Pitch Wheel|Aftertouch|Expression|Env1|Env2|Env3|Lfo1|Lfo2|"
                                  "Note|Velocity1|Random1|Random2|Random3|Random4",
                                  -1};
    vqParameterTypeString polarity{"Positive|Negative|Bipolar|Reversed", -1};
    vqParameterTypeString emptySamples{"", -1};
    vqParameterTypeString notes{"C|C#|D|D#|E|F|F#|G|G#|A|A#|B", -1};
    vqParameterTypeString playbackMode{"Classic|Oscillator", -1};
    vqParameterTypeString glideMode{"Off|Legato|All", -1};
    vqParameterTypeString env1Mode{"ADSR|LOOP|ONE-SHOT", -1};
    vqParameterTypeString envMode{"DADSR|LOOP|ONE-SHOT", -1};
    vqParameterTypeString envSync{"OFF|8/4|7/4|6/4|5/4|4/4|3/4|1T|2|4D|2T|4|8D|4T|8|16D|8T|16", -1};
    vqParameterTypeString division{"8/4|7/4|6/4|5/4|4/4|3/4|1T|2|4D|2T|4|8D|4T|8|16D|8T|16|32", -1};
    vqParameterTypeString trigger{"Single|Steady State", -1};
    vqParameterTypeString vaMode{"Add|Mul", -1};
    vqParameterTypeString polyphony{"Legato|Retrigger|2|3|4|5|6|7|Poly", -1};
    vqParameterTypeString scale{"x1|/10|/100", -1};
    vqParameterTypeString lfoShape{"Sine|Triangle|Ramp Up|Ramp Down|Square|RND1|RND2|Pitch Stepper", -1};
    vqParameterTypeString noise{"White|Brown|Pink", -1};

    // Built on first use, thread-safe.
    static const GranularTypes& get();
};

// Cycles per beat of step s of the division list (0 "8/4" .. 17 "32"); the synced envelope list
// reads it at its step − 1.
constexpr int kDivisionSteps = 18;
float cyclesPerBeat(int divisionStep);

// The list of the 72 modulation targets: the display names of rows 0..71. Built once per
// process (under call_once) from the first table; read-only afterwards.
const vqParameterTypeString& targetList();

// Fills rows[0..193] for one instrument; family names go into store.
void buildGranularTable(ParameterNameStore& store, vqParameterInfo* rows);

} // namespace Ysk::Z5M::Granular
