#pragma once
// The parameter table of the ModernAnalogV2 instrument: 578 shared, read-only descriptors, the
// value types they use, the oscillator shapes' parameter labels and defaults, and the types the
// dynamic descriptors take from the instrument's current settings. Built before main (and on
// first use from any static initialiser); any thread reads it.

#include "dsp/base/parameters/vqParameterType.h"

#include <cstdint>

namespace Ysk::Z5M {

struct LfoModulator;
struct RandomModulator;
struct StepModulator;

namespace ModernAnalogV2Index {
enum : int {
    kMacro1 = 0,
    kMacroCount = 4,
    kTune1 = 4,
    kFine1 = 5,
    kPitchTrack1 = 6,
    kShape1 = 7,
    kInitPhase1 = 8,
    kO1P1 = 9,
    kTune2 = 15,
    kFine2 = 16,
    kPitchTrack2 = 17,
    kShape2 = 18,
    kInitPhase2 = 19,
    // Oscillator 2's sync and FM.
    kSync2 = 20,
    kSoftSync2 = 21,
    kFmOn2 = 22,
    kFm2 = 23,
    kFmExp2 = 24,
    kFm2Offset = 25,
    kO2P1 = 26,
    // The mixer: the sources' switches, then each source's level, pan and own settings.
    kOsc1On = 32,
    kSub1On = 33,
    kNoiseOn = 34,
    kRingOn = 35,
    kOsc2On = 36,
    kSub2On = 37,
    kFeedbackOn = 38,
    kLevel1 = 39,
    kPan1 = 40,
    kWide1 = 41,
    kSub1 = 42,
    kSubPan1 = 43,
    kSubLowpass1 = 44,
    kSubShape1 = 45,
    kRingMod = 46,
    kRingPan = 47,
    kRingLowpass = 48,
    kRingWide = 49,
    kNoise = 50,
    kNoisePan = 51,
    kNoiseColour = 52,
    kNoiseStereo = 53,
    kLevel2 = 54,
    kPan2 = 55,
    kWide2 = 56,
    kSub2 = 57,
    kSubPan2 = 58,
    kSubLowpass2 = 59,
    kSubShape2 = 60,
    kFeedback = 61,
    kFeedbackPan = 62,
    kFeedbackSource = 63,
    kFeedbackInvert = 64,
    kFeedbackHighpass = 65,
    // The filters, the post section and the output.
    kFilter1Input = 66,
    kFilter1Mode = 67,
    kFilter1Cutoff = 68,
    kFilter1Reso = 69,
    kFilter1SvfMode = 70,
    kFilter1SvfBandpass = 71,
    kFilter1Env = 72,
    kFilter1EnvInvert = 73,
    kFilter1EnvSelect = 74,
    kFilter1KeyTrack = 75,
    kFilter1Velocity = 76,
    kFilter1Click = 77,
    kFilter1Analog = 78,
    kFilterOut1 = 79,
    kFilter2Input = 80,
    kFilter2Mode = 81,
    kFilter2Cutoff = 82,
    kFilter2Reso = 83,
    kFilter2Env = 84,
    kFilter2EnvInvert = 85,
    kFilter2EnvSelect = 86,
    kFilter2KeyTrack = 87,
    kFilter2Velocity = 88,
    kFilter2Dist = 89,
    kFilter2DistMode = 90,
    kFilterOut2 = 91,
    kFilter1On = 92,
    kFilter2On = 93,
    kPostOn = 94,
    kFilter1Post = 95,
    kFilter1Pan = 96,
    kFilter2Post = 97,
    kFilter2Pan = 98,
    kPostSelect = 99,
    kPostLevel = 100,
    kVelocityToAmp = 101,
    kMasterVolume = 102,
    kMixerDrive = 103,
    kMixerDrivePost = 104,
    kEnv1 = 105,
    kEnvBlock = 10,
    kEnvCount = 3,
    // The rows of an envelope's block.
    kEnvDelay = 0,
    kEnvAttack = 1,
    kEnvHold = 2,
    kEnvDecay = 3,
    kEnvSustain = 4,
    kEnvFade = 5,
    kEnvRelease = 6,
    kEnvKeyTrack = 7,
    kEnvAttackVelocity = 8,
    kEnvCurve = 9,
    kSlopeInitLevel = 135,
    kSlopeAttack = 136,
    kSlope1 = 137,
    kSlope2 = 138,
    kSpikeEnvMode = 139,
    kSpikeEnvTime = 140,
    kMod1 = 141,
    kMod2 = 185,
    kModBlock = 44,
    kRand1 = 229,
    kRand2 = 237,
    kRandBlock = 8,
    kLfo1 = 245,
    kLfo2 = 250,
    kLfoBlock = 5,
    kMatrix1 = 255,
    kMatrix2 = 378,
    kMatrixBlock = 123,
    kMatrixSlots = 20,
    kMatrixGroupOn = 0, // three switches: slots 1-5, 6-10 and 11-20
    kMatrixOnFirst = 3,
    kMatrixSource = 23,
    kMatrixDepth = 43,
    kMatrixDestination = 63,
    kMatrixControlSource = 83,
    kMatrixControlDepth = 103,
    // Performance: wheel, aftertouch, vibrato, MPE, voicing, glide, bend and unison.
    kWheelOn = 501,
    kAftertouchOn = 502,
    kWheelTarget = 503,
    kAftertouchTarget = 504,
    kWheelDepth = 505,
    kAftertouchDepth = 506,
    kVibRate = 507,
    kVibShape = 508,
    kVibSync = 509,
    kMpeOn = 510,
    kMpeMode = 511,
    kMpeChannels = 512,
    kMpeBendRange = 513,
    kMpePressOn = 514,
    kMpePressDest = 515,
    kMpePressDepth = 516,
    kMpeCcOn = 517,
    kMpeCcDest = 518,
    kMpeCcDepth = 519,
    kPolyMode = 520,
    kGlideMode = 521,
    kGlideTime = 522,
    kGlideShape = 523,
    kGlideMax = 524,
    kGlideTimeMode = 525,
    kPolyphony = 526,
    kBendRangeDown = 527,
    kBendRangeUp = 528,
    kGlobalPitchShift = 529,
    kOversampling = 530,
    kUnison = 531,
    kUnisonVoices = 532,
    kUnisonDetune = 533,
    kUnisonSpread = 534,
    kUnisonDelay = 535,
    kUnisonRandomDelay = 536,
    kAutoRandomPhase = 537,
    // The section locks (Osc, Filter, ModMat, Env, Rand, Mod, FX, Seq), stored only.
    kLockOsc = 538,
    kLockCount = 8,
    // Reserved rows, stored only; each run is named after its first id's number.
    kUnused00 = 546,
    kUnused01 = 547,
    kReserved11 = 548,
    kReserved25 = 557,
    kMacroName1 = 561,
    kReserved34 = 565,
    kReserved42 = 570,
    kCount = 578
};
} // namespace ModernAnalogV2Index

struct ModernAnalogV2Parameters {
    static constexpr int kCount = ModernAnalogV2Index::kCount;
    static constexpr int kShapes = 20;
    static constexpr int kShapeParameters = 6;
    static constexpr int kShapeDefaults = 7; // P1..P6, then the oscillator's wide switch
    static constexpr int kLabelSize = 16;
    // Oscillator shapes whose start phase is not theirs to set.
    static constexpr int kFirstPhaselessShape = 12;
    static constexpr int kLastPhaselessShape = 15;
    static constexpr int kGlideSeqLegato = 2;
    static constexpr int kGlideRateMode = 1;
    static constexpr int kSallenFirstStep = 10;
    static constexpr int kSpikeTimeMode = 0;

    // The settings the dynamic descriptors follow; null modulators keep their rows' own types.
    struct TypeContext {
        int shape[2] = { 0, 0 };
        int filter2ModeStep = 0;
        int spikeMode = 0;
        bool firstPresetBank[2] = { true, true };
        const StepModulator* step[2] = { nullptr, nullptr };
        const RandomModulator* random[2] = { nullptr, nullptr };
        const LfoModulator* lfo[3] = { nullptr, nullptr, nullptr }; // LFO 1, LFO 2, vibrato
        int glideMode = 0;
        int glideTimeMode = 0;
    };

    // The shared rows (index = position).
    static const vqParameterInfo* table();
    // The rows whose type follows other settings (the glide shape, maximum and time mode too:
    // they show "-" in Seq-Legato).
    static bool isDynamic(int index);
    // The type row `index` shows under `context`; the row's own for a row that keeps it.
    static const vqParameterType* dynamicType(int index, const TypeContext& context);
    // Every type a dynamic row can take (its own first); answers the count, at most `capacity`.
    static int candidateTypes(int index, const vqParameterType** out, int capacity);

    // The label of parameter p (0..5) of `shape`; null outside.
    static const char* shapeLabel(int shape, int p);
    // The seven defaults of `shape`; null outside 0..19.
    static const float* shapeDefaults(int shape);

    // Named types the tests and the application share.
    static const vqParameterType* typePercent();
    static const vqParameterType* typeNone();
    static const vqParameterType* typePhase();
    static const vqParameterType* typeGlideRate();
    static const vqParameterType* typeEnvelopeTime();
};

} // namespace Ysk::Z5M
