#pragma once
// The FM6 instrument's 702 parameter rows, built at run time into each instance's own table
// (ids and names generated into its name store), and the value types every instance shares.
// The shared types are built once per process and never changed afterwards; any thread may
// read them. An instance builds its table on its owner thread.

#include "dsp/base/parameters/ParameterNameStore.h"
#include "dsp/base/parameters/SpecialParameterDisplay.h"
#include "dsp/base/parameters/vqContinuousTypes.h"
#include "dsp/base/parameters/vqSpecialTypes.h"
#include "dsp/base/parameters/vqSteppedTypes.h"

namespace Ysk::Z5M::FM6 {

// Row numbers of the table.
namespace Fm6Row {
constexpr int kCount = 702;
constexpr int kMasterLevel = 0;
constexpr int kMasterTranspose = 1;
constexpr int kMasterTune = 2;
constexpr int kMasterPan = 3;
constexpr int kBusPan = 4; // 3 rows
constexpr int kFmScaling = 7;
constexpr int kMacro = 8; // 8 rows
constexpr int kFilter1Cutoff = 16;
constexpr int kFilter1Resonance = 17;
constexpr int kFilter1Drive = 18;
constexpr int kFilter2Cutoff = 19;
constexpr int kFilter2Resonance = 20;
constexpr int kFilter2Drive = 21;
constexpr int kOperator = 22; // 4 × kOperatorRows
constexpr int kOperatorRows = 14;
constexpr int kOpRatio = 0;
constexpr int kOpOffset = 1;
constexpr int kOpPulseWidth = 2;
constexpr int kOpFormant = 3;
constexpr int kOpLevel = 4;
constexpr int kOpMix = 5; // 3 rows, buses 1..3
constexpr int kOpFm = 8;  // 4 rows, modulation by operators 1..4
constexpr int kOpFmShaping = 12;
constexpr int kOpFmFiltering = 13;
constexpr int kLfo = 78; // 2 × kLfoRows
constexpr int kLfoRows = 5;
constexpr int kLfoSpeed = 0;
constexpr int kLfoPhase = 1;
constexpr int kLfoLevel = 2;
constexpr int kLfoDelay = 3;
constexpr int kLfoFadeIn = 4;
constexpr int kSampleLevel = 88;
constexpr int kSampleMix = 89; // 3 rows
constexpr int kGlobalEnvelopeScale = 92; // 7 rows: delay, attack, decay1, decay1 level, decay2, sustain, release
constexpr int kEnvelope = 99; // 6 × kEnvelopeRows
constexpr int kEnvelopeRows = 12;
constexpr int kEnvDelay = 0;
constexpr int kEnvAttack = 1;
constexpr int kEnvDecay1 = 2;
constexpr int kEnvDecay1Level = 3;
constexpr int kEnvDecay2 = 4;
constexpr int kEnvSustain = 5;
constexpr int kEnvRelease = 6;
constexpr int kEnvAttackCurve = 7;
constexpr int kEnvDecay1Curve = 8;
constexpr int kEnvDecay2Curve = 9;
constexpr int kEnvReleaseCurve = 10;
constexpr int kEnvTimeScale = 11;
constexpr int kEffectMod = 171; // 5 rows
constexpr int kModulationAmount = 176; // 32 rows
constexpr int kRamp = 208; // 2 × 3 rows: time, curve, global
constexpr int kGlideTime = 214;
constexpr int kGlideLegato = 215;
constexpr int kGlideEnabled = 216;
constexpr int kSampleTranspose = 217;
constexpr int kSampleFineTune = 218;
constexpr int kSampleKeyTrack = 219;
constexpr int kSampleDecay = 220;
constexpr int kSampleVelocity = 221;
constexpr int kMatrix = 222; // 32 × kMatrixRows
constexpr int kMatrixRows = 6;
constexpr int kMatrixSource = 0;
constexpr int kMatrixTarget = 1;
constexpr int kMatrixEnabled = 2;
constexpr int kMatrixMin = 3;
constexpr int kMatrixMax = 4;
constexpr int kMatrixType = 5;
constexpr int kMatrixTargetCount = 222; // rows 0..221 can be targets
constexpr int kEnvelopeMode = 414; // 6 × 2 rows: mode, tempo sync
constexpr int kFilter1Type = 426;
constexpr int kFilter2Type = 427;
constexpr int kLfoSwitches = 428; // 2 × 3 rows: wave, sync, global
constexpr int kVelocityCurve1 = 434;
constexpr int kVelocityCurve2 = 435;
constexpr int kAttackSample = 436;
constexpr int kAttackLooped = 437;
constexpr int kEffectKind = 438; // 5 rows
constexpr int kEffectParameters = 443; // 5 × kEffectSlotRows
constexpr int kEffectSlotRows = 36;
constexpr int kNoteCounterRange = 623; // 2 rows
constexpr int kNoteCounterMode = 625;  // 2 rows
constexpr int kPolyphony = 627;
constexpr int kOperatorEnabled = 628; // 4 rows
constexpr int kShaper = 632;          // 32 rows
constexpr int kShapingAmount = 664;   // 32 rows
constexpr int kEnvelopeTimeStretch = 696;
constexpr int kEffectEnabled = 697; // 5 rows
} // namespace Fm6Row

// Panel groups (descriptor hints).
namespace Fm6Group {
constexpr unsigned kOperator = 0; // + operator 0..3
constexpr unsigned kEnvelope = 4; // + envelope 0..5
constexpr unsigned kFilter1 = 10;
constexpr unsigned kFilter2 = 11;
constexpr unsigned kLfos = 12;
constexpr unsigned kRamps = 13;
constexpr unsigned kMatrixSlot = 14; // + slot 0..31
constexpr unsigned kGlide = 46;
constexpr unsigned kAttackSample = 47;
constexpr unsigned kEffectSlot = 48; // + slot 0..4
constexpr unsigned kGlobal = 53;
} // namespace Fm6Group

constexpr int kFm6Operators = 4;
constexpr int kFm6Envelopes = 6;
constexpr int kFm6Lfos = 2;
constexpr int kFm6MatrixSlots = 32;
constexpr int kFm6EffectSlots = 5;
constexpr int kFm6MatrixSources = 36;

// The value types the rows share. Immutable once built.
struct Fm6ParameterTypes {
    using SampleDecayDisplay = SpecialParameterDisplay<vqParameterTypeSquared, 1>;

    vqParameterTypedB level{"dB", "%+.1f", -100.0f, 6.0f, "-Inf"};
    vqParameterTypeInt semitones{"%+d", "Semitones", -48, 96, 12};
    vqParameterTypeInt cents{"%+d", "Cents", -50, 100, 10};
    vqParameterTypePan pan{"LCR", 200.0f};
    vqParameterTypePercent percent;
    vqParameterTypeBiPercent biPercent;
    vqParameterTypeOnOff onOff;
    vqParameterInterpolated<vqParameterTypeExp> cutoff{"Hz", "%.0f", 55.0f, 20000.0f};
    vqParameterInterpolated<vqParameterTypeExp> resonance{nullptr, "%.1f", 0.707f, 20.0f};
    vqParameterInterpolated<vqParameterTypeExp> lfoSpeed{"Hz", "%.2f", 0.1f, 50.0f};
    vqParameterTypeFloat ratio{nullptr, "%02.4f", 0.0f, 64.0f};
    vqParameterTypeFloat offset{"Hz", "%3.2f", -9999.0f, 9999.0f};
    vqParameterTypeFloat formant{nullptr, "%.2f", 0.0f, 10.0f};
    vqParameterTypeFloat timeScale{"%", "%3.2f", 10.0f, 100.0f};
    vqParameterTypeFloat timeStretch{"%", "%3.2f", 100.0f, 400.0f};
    vqParameterTypeSquared delayTime{"ms", "%.2f", 0.0f, 15000.0f};
    vqParameterTypeSquared attackTime{"ms", "%.2f", 0.5f, 10000.0f};
    vqParameterTypeSquared decayTime{"ms", "%.2f", 1.0f, 10000.0f};
    vqParameterTypeSquared releaseTime{"ms", "%.2f", 10.0f, 5000.0f};
    vqParameterTypeSquared rampTime{"ms", "%.2f", 10.0f, 10000.0f};
    vqParameterTypeSquared glideTime{"ms", "%.2f", 0.0f, 2000.0f};
    vqParameterTypeInt noteCounterRange{"%d", "Notes", 2, 14, 1};
    // Row 220 while unlooped: 1.0 reads "OFF". Looped, it is the plain release time above.
    SampleDecayDisplay sampleDecay{{1.0f}, {"OFF"}, "ms", "%.2f", 10.0f, 5000.0f};
    vqParameterTypeString envelopeModes{"DADSR|LOOP|ONE-SHOT", -1};
    vqParameterTypeString syncWithOff{"OFF|8/4|7/4|6/4|5/4|4/4|3/4|1T|2|4D|2T|4|8D|4T|8|16D|8T|16", -1};
    vqParameterTypeString syncDivisions{"8/4|7/4|6/4|5/4|4/4|3/4|1T|2|4D|2T|4|8D|4T|8|16D|8T|16", -1};
    vqParameterTypeString filterModes{"OFF|LP4|LP3|LP2|LP1|BP2|BP4|HP2+LP1|HP3+LP1|HP4|HP3|HP2|HP1|BR2|BR4|"
                                      "BR2+LP1|BR2+LP2|HP1+BR2|BP2+BR2|HP1+LP2|HP1+LP3|AP3|AP3+LP1|HP1+AP3",
                                      -1};
    vqParameterTypeString lfoWaves{"RAMP UP|RAMP DOWN|TRIANGLE|SINE|SQUARE|RND1|RND2", -1};
    vqParameterTypeString counterModes{"Wrap|Random|Ping Pong", -1};
    vqParameterTypeString polyphony{"Legato|Retrigger|2|3|4|5|6|7|Poly", -1};
    vqParameterTypeString matrixSources;
    vqParameterTypeString matrixTypes{"Bipolar|Unipolar|Bipolar (scaled)|Unipolar (reverse)", -1};
    vqParameterTypeString shapes{"OFF|Square|Cubic|InvSquare|InvCubic|SquareRoot|CubeRoot|Sine|DoubleSine|"
                                 "Quantize0025|Quantize0050|Quantize0075|Quantize2550|Quantize5075|Quantize75100",
                                 -1};
    vqParameterTypeString busEffects;
    vqParameterTypeString fullEffects;
    vqParameterTypeString secondGlobalEffects;
    // Row 436 before an attack list has loaded: no names.
    vqParameterTypeString noAttacks{"", -1};
    // The display names of rows 0..221, the matrix targets.
    vqParameterTypeString matrixTargets;

    Fm6ParameterTypes(const char* sourceList, const char* targetList);
};

// The shared types, built on first use under std::call_once.
const Fm6ParameterTypes& fm6ParameterTypes();

// Fills table[0 .. Fm6Row::kCount − 1] with every row, its ids and names stored in `store`.
// `attackList` is row 436's type (the instance's attack list; null: no names).
void buildFm6ParameterTable(ParameterNameStore& store, vqParameterInfo* table, const vqParameterType* attackList);

// Row 443 + 36 slot + p while its slot holds nothing there: "--", Percent, hint 48 + slot.
vqParameterInfo fm6EffectPlaceholderRow(int row);

} // namespace Ysk::Z5M::FM6
