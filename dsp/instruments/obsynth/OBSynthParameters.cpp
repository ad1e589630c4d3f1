// The OB synth's descriptor table: the fixed rows, the routing rows made from their source and
// destination names, and the numbered step rows.
#include "dsp/instruments/obsynth/OBSynth.h"

#include "dsp/base/parameters/SpecialParameterDisplay.h"
#include "dsp/base/parameters/vqContinuousTypes.h"
#include "dsp/base/parameters/vqSteppedTypes.h"
#include "dsp/blocks/SwitchedDescriptor.h"
#include "dsp/instruments/base/template/ParameterTypeStringStepSeqNote.h"
#include "dsp/instruments/obsynth/OBSynthTypes.h"

#include <string>

namespace Ysk::Z5M {

namespace OBSynthTypes {

// One type object serves many rows and is shared by the synth's instances. The table stores its
// address, so it has to outlive them, as an object at namespace scope does. Being const, these
// objects reach OBSynthOutput.cpp only through their declarations in OBSynthTypes.h, so a new one
// that another source file needs has to be declared there as well.
const vqParameterTypePercent kPct;
const vqParameterTypeFloat kMix("%", "%.1f", 0.0f, 100.0f);
const vqParameterTypeBiPercent kBi;
const vqParameterTypeOnOff kSw;
const vqParameterTypeFloat kSemi48("semi", "%.2f", -48.0f, 48.0f);
const vqParameterTypeFloat kSemi24("semi", "%.2f", -24.0f, 24.0f);
const vqParameterTypeFloat kCent("cents", "%.2f", -50.0f, 50.0f);
const vqParameterTypeSquared kSq5s("s", "%.2f", 0.0f, 5.0f);
// The plain value is in milliseconds, while kSq5s gives seconds. Exchanging the two in a row also
// means changing the code that reads the row.
const vqParameterTypeSquared kMs500("ms", "%.2f", 0.0f, 500.0f);
// The ends are the time of one octave in glideSeconds. With glideTime 1, twelve semitones take 12
// * 2.6 / 43 = 31.2 / 43 s, about 0.73 s; with 0.01 they take a hundredth of that. A new
// kGlideSecondsPerSemitone has to be carried over to this range and the next one.
const vqParameterTypeSquared kGlideRate("s/oct", "%.2f", 0.312f / 43.0f, 31.2f / 43.0f);
// The same glideTime range of 0.01 to 1, but over the fixed 43 semitones instead of an octave:
// 0.01 * 2.6 s up to 2.6 s. buildParameterTable adds it to the glide time row as its other type.
const vqParameterTypeSquared kGlideFixed("s", "%.2f", 0.026f, 2.6f);
// The integer types take the lowest value and then the span, not the highest value: 1 and 126 in
// kVel cover the velocities 1 to 127. The default 0.0833333 of both bend ranges is 1 / 12, one
// semitone.
const vqParameterTypeInt kI12("%d", nullptr, 0, 12, 1);
const vqParameterTypeInt kVel("%d", nullptr, 1, 126, 10);
// 1 plus a span of 31 ends at step 32, so it depends on the step count in the Sequencer alias.
const vqParameterTypeInt kStep32("%d", nullptr, 1, 31, 10);
// Covers 2 to 32 steps. The default of 1.0 in the playback-length row therefore plays the whole
// sequence.
const vqParameterTypeInt kLen32("%d", nullptr, 2, 30, 10);
const vqParameterTypeInt kOct("%d", "Oct", 1, 2, 1);
const vqParameterTypeInt kSteps("%d", nullptr, 2, 14, 1);
// Normalized 0.5 is the centre, -24 + 0.5 * 48 = 0 semitones, and 0.75 is -24 + 36 = 12, an octave
// up. buildParameterTable uses these two values as defaults for the LFO steps.
const vqParameterTypeInt kStepVal("%+d", "semi", -24, 48, 12);
const vqParameterTypeInt kLane("%+d", "Semis", -24, 48, 12);
const vqParameterTypeOff123 kUni("Off", 1, 7, 1);
// Serves the attack times and also the voice LFO's ramp, where voiceLfoRampSamples calls this
// object by name. Giving the ramp row another type in the table would leave that method on the old
// scale.
const vqParameterInterpolated<vqParameterTypeVariableExp> kAtk("s", nullptr, 0.001f, 18.0f, 7.3f);
const vqParameterInterpolated<vqParameterTypeVariableExpPower> kDec("s", nullptr, 0.001f, 18.0f, 5.0f, 2.0f);
const vqParameterInterpolated<vqParameterTypeVariableExpPower> kRel("s", nullptr, 0.001f, 18.0f, 4.86f, 1.5f);
const vqParameterInterpolated<vqParameterTypeExp> kCut("Hz", "%.2f", 40.0f, 20000.0f);
const vqParameterInterpolated<vqParameterTypeVariableExp> kRate("Hz", "%.2f", 0.022f, 500.0f, 10.0f);
// Eighteen entries, so neighbours lie 1 / 17 apart. The arpeggiator speed's default 0.764706 is 13
// / 17, which is the entry 8 when counting from 0. An added entry would shift this default and the
// meaning of saved values.
const vqParameterTypeString kDiv("8/4|7/4|6/4|5/4|4/4|3/4|1T|2|4D|2T|4|8D|4T|8|16D|8T|16|32", -1);
// The positions and the names are matched by place, and the template argument gives their number.
// The default 0.5 of both oscillator shapes thus falls on Saw.
const SpecialParameterDisplay<vqParameterTypePercent, 3> kShape3({0.0f, 0.5f, 1.0f}, {"Triangle", "Saw", "Square"});
const SpecialParameterDisplay<vqParameterTypePercent, 2> kPoles({0.0f, 1.0f}, {"2 Poles", "4 Poles"});
// The top of a step's gate range has a meaning of its own: at 1.0 it reads Legato instead of a
// percentage.
const SpecialParameterDisplay<vqParameterTypePercent, 1> kGate({1.0f}, {"Legato"});
const ParameterTypeStringStepSeqNote kNote;
// The place of an entry is its step. 2 to 7 stand at steps 2 to 7, the two single-voice modes take
// steps 0 and 1, and Poly is step 8, which OBSynth.h repeats as kPolyStep.
const vqParameterTypeString kPoly("Legato|Retrigger|2|3|4|5|6|7|Poly", -1);
const vqParameterTypeString kGlideModes("Off|Legato|All|Poly", -1);
// In the order of the PanMode enum, whose values nextPanSpreadPosition compares with the row's
// step and uses to pick a pattern.
const vqParameterTypeString kPanModes("L-R|L-C-R|L-C-R-C|Random", -1);
const vqParameterTypeString kModels("OB8|OBX", -1);
// Says ADSR where the next list says DADSR because the amplitude envelope has no delay row. The
// modes stand at the same places in both lists.
const vqParameterTypeString kAmpModes("ADSR|LOOP|ONE-SHOT", -1);
const vqParameterTypeString kEnvModes("DADSR|LOOP|ONE-SHOT", -1);
// Off comes first, so a division stands one place later than in kDiv: the 8 is step 13 there and
// step 14 here. The 32 at the end of kDiv is absent. A step from one list cannot be used with the
// other without this shift.
const vqParameterTypeString kEnvSync("OFF|8/4|7/4|6/4|5/4|4/4|3/4|1T|2|4D|2T|4|8D|4T|8|16D|8T|16", -1);
const vqParameterTypeString kShapes("Sine|Triangle|Ramp Up|Ramp Down|Square|RND1|RND2|Pitch Stepper", -1);
const vqParameterTypeString kDirections("Up|Down|Both", -1);
const vqParameterTypeString kPriorities("Last|First|Low|High", -1);
// In the order of the BendMode enum.
const vqParameterTypeString kBendModes("Both|Osc1|Osc2", -1);
// Steps 0, 1 and 2 stand for the factors 1, 2 and 4. renderBlock treats a factor other than 1 or 2
// as 4, so a further entry would need a decimation branch of its own as well as larger work
// buffers.
const vqParameterTypeString kOversampling("x1|x2|x4", -1);
const vqParameterTypeString kGlideTimeModes("Fixed Rate|Fixed Time", -1);
const vqParameterTypeString kPlayModes("AsPlayed|Up|Down|UpDown|UpDownRepeat|DownUp|DownUpRepeat|Random", -1);
const vqParameterTypeString kPatterns("Default|112|0101|211|1101|201|1110|0011|102|1100", -1);
const vqParameterTypeString kStrides("1|2|3", -1);
const vqParameterTypeString kStrideResets("None|On Cycle", -1);

} // namespace OBSynthTypes

namespace {

namespace obt = OBSynthTypes;

// A modulation destination with the switch rows that lead to it from three sources. The amount
// rows are not listed, because buildParameterTable finds them at a fixed distance from the
// switches.
struct OBTableDestination {
    int env3, globalLfo, voiceLfo; // switch index of each source, -1 when it has none
    const char* idPart;
    const char* namePart;
    const vqParameterType* type;
    float defaultValue;
};

// Cutoff and Resonance stand here twice because the sources number them differently: envelope 3
// has them before the pulse widths, the LFOs after the noise level. No source is filled in on both
// rows of a pair, so an id such as Env3Cutoff is made once. The order of the rows is free, as the
// indices are written out.
const OBTableDestination kOBTableDestinations[] = {
    {61, -1, -1, "GlobalLfo", "Lfo Amount", &obt::kPct, 0.0f},
    {62, 119, 200, "Osc1Pitch", "Osc1 Pitch", &obt::kSemi24, 0.5f},
    {63, 120, 201, "Osc2Pitch", "Osc2 Pitch", &obt::kSemi24, 0.5f},
    {64, -1, -1, "Cutoff", "Cutoff", &obt::kBi, 0.5f},
    {65, -1, -1, "Resonance", "Resonance", &obt::kBi, 0.5f},
    {66, 121, 202, "Osc1PW", "Osc1 PW", &obt::kBi, 0.5f},
    {67, 122, 203, "Osc2PW", "Osc2 PW", &obt::kBi, 0.5f},
    {68, 123, 204, "Osc1Shape", "Osc1 Shape", &obt::kBi, 0.5f},
    {69, 124, 205, "Osc2Shape", "Osc2 Shape", &obt::kBi, 0.5f},
    {70, 125, 206, "Osc1Level", "Osc1 Level", &obt::kBi, 0.5f},
    {71, 126, 207, "Osc2Level", "Osc2 Level", &obt::kBi, 0.5f},
    {72, 127, 208, "SubLevel", "Sub Level", &obt::kBi, 0.5f},
    {73, 128, 209, "NoiseLevel", "Noise Level", &obt::kBi, 0.5f},
    {-1, 129, 210, "Cutoff", "Cutoff", &obt::kBi, 0.5f},
    {-1, -1, 211, "Resonance", "Resonance", &obt::kBi, 0.5f},
    {-1, 130, 212, "FilterMode", "Filter Mode", &obt::kBi, 0.5f},
    {-1, 131, 213, "FilterModeBPMix", "BP xfade", &obt::kBi, 0.5f},
    {-1, 132, 214, "VoicePan", "Voice Pan", &obt::kBi, 0.5f},
};

// A cross-modulation path. It carries no index: its place in the array below decides which switch
// and amount row it gets.
struct OBTableCross {
    const char* idPart;
    const char* namePart;
    const vqParameterType* type;
    float defaultValue;
};

// The order is part of the parameter numbering. The sixth entry, Osc1->Osc2 Phase, has k = 5 and
// so becomes switch row 95 + 5 = 100 and amount row 104 + 5 = 109. Moving an entry moves its
// parameters, and the count 9 is repeated in the loop of buildParameterTable.
const OBTableCross kOBTableCross[9] = {
    {"Osc2XModTargetOsc1Level", "Osc2->Osc1 Level", &obt::kPct, 0.0f},
    {"Osc2XModTargetOsc1Phase", "Osc2->Osc1 Phase", &obt::kBi, 0.5f},
    {"Osc2XModTargetOsc1Pitch", "Osc2->Osc1 Pitch", &obt::kSemi24, 0.0f},
    {"Osc2XModTargetOsc1Shape", "Osc2->Osc1 Shape", &obt::kPct, 0.0f},
    {"Osc2XModTargetOsc1PW", "Osc2->Osc1 PW", &obt::kPct, 0.0f},
    {"Osc1XModTargetOsc2Phase", "Osc1->Osc2 Phase", &obt::kBi, 0.5f},
    {"Osc2XModTargetFltCutoff", "Osc2->Cutoff", &obt::kPct, 0.0f},
    {"Osc2XModTargetFltMode", "Osc2->Filter Mode", &obt::kPct, 0.0f},
    {"Osc2XModTargetFltBPmix", "Osc2->BP xfade", &obt::kPct, 0.0f},
};

// A row with its index written out, so the order in the array does not matter. Two rows with the
// same index are not noticed: the later one replaces the earlier. An index that neither this array
// nor a loop of buildParameterTable covers keeps a zeroed descriptor.
struct OBTableRow {
    int index;
    const char* id;
    const char* name;
    const vqParameterType* type;
    float defaultValue;
    std::uint32_t group;
};

// The rows that are not made from a pattern.
const OBTableRow kOBTableRows[] = {
    {0, "Polyphony", "Polyphony", &obt::kPoly, 0.0f, 0},
    {1, "VoicesPitchCalibration", "Voices Pitch Calibration", &obt::kPct, 0.5f, 1},
    {2, "VoicesPanCalibration", "Voices Pan Calibration", &obt::kPct, 0.5f, 1},
    {3, "VoicesPhaseCalibration", "Voices Phase Calibration", &obt::kPct, 0.5f, 1},
    {4, "VoicesPulseWidthCalibration", "Voices PW Calibration", &obt::kPct, 0.5f, 1},
    {5, "VoicesCutoffCalibration", "Voices Cutoff Calibration", &obt::kPct, 0.5f, 1},
    {6, "VoicesPortamentoCalibration", "Voices Glide Calibration", &obt::kPct, 0.5f, 1},
    {7, "VoicesEnvCalibration", "Voices Env Calibration", &obt::kPct, 0.5f, 1},
    {8, "VoicesLfoCalibration", "Voices Lfo Calibration", &obt::kPct, 0.5f, 1},
    {9, "PitchStability", "Pitch Stability", &obt::kPct, 0.5f, 1},
    {10, "GlideMode", "Glide Mode", &obt::kGlideModes, 0.0f, 2},
    {11, "GlideTime", "Glide Time", &obt::kGlideRate, 0.0f, 2},
    {12, "GlideThreshold", "Glide Threshold", &obt::kMs500, 0.0f, 2},
    {13, "OutputVolume", "Output Volume", &obt::kPct, 0.5f, 0},
    {14, "PanSpread", "Pan Spread", &obt::kPct, 0.0f, 0},
    {15, "PanSpreadMode", "Pan Spread Mode", &obt::kPanModes, 0.0f, 0},
    {16, "PanSpreadTime", "Pan Spread Time", &obt::kSq5s, 0.0f, 0},
    {17, "Osc1Frequency", "Osc 1 Frequency", &obt::kSemi48, 0.5f, 3},
    {18, "Osc1Shape", "Osc 1 Shape", &obt::kShape3, 0.5f, 3},
    {19, "OscSync", "Osc Sync", &obt::kSw, 0.0f, 3},
    {20, "Osc1PW", "Osc1 Pulse Width", &obt::kPct, 0.5f, 3},
    {21, "Osc2Frequency", "Osc 2 Frequency", &obt::kSemi48, 0.5f, 4},
    {22, "Osc2Detune", "Osc 2 Detune", &obt::kCent, 0.5f, 4},
    {23, "Osc2Shape", "Osc 2 Shape", &obt::kShape3, 0.5f, 4},
    {24, "Osc2LFO", "Osc 2 LFO", &obt::kSw, 0.0f, 4},
    {25, "Osc2PW", "Osc2 Pulse Width", &obt::kPct, 0.5f, 4},
    {26, "Osc1Mix", "Osc 1 Mix", &obt::kMix, 1.0f, 5},
    {27, "Osc2Mix", "Osc 2 Mix", &obt::kMix, 0.0f, 5},
    {28, "SubShape", "Sub Shape", &obt::kMix, 0.0f, 5},
    {29, "SubMix", "Sub Mix", &obt::kMix, 0.0f, 5},
    {30, "NoiseMix", "Noise Mix", &obt::kMix, 0.0f, 5},
    {31, "FltCutoff", "Cutoff", &obt::kCut, 0.5f, 6},
    {32, "FltRez", "Resonance", &obt::kPct, 0.0f, 6},
    {33, "FltMode", "Mode", &obt::kPct, 0.0f, 6},
    {34, "FltBandPassXfade", "BP xfade", &obt::kPct, 0.0f, 6},
    {35, "FltPoleXfade", "Model", &obt::kPoles, 0.0f, 6},
    {36, "Env1Model", "Amp Env Model", &obt::kModels, 0.0f, 9},
    {37, "Env1Mode", "Amp Mode", &obt::kAmpModes, 0.0f, 9},
    {38, "Env1TempoSync", "Amp Tempo Sync", &obt::kEnvSync, 0.0f, 9},
    {39, "Env1Attack", "Amp Attack", &obt::kAtk, 0.1f, 9},
    {40, "Env1Decay", "Amp Decay", &obt::kDec, 0.5f, 9},
    {41, "Env1Sustain", "Amp Sustain", &obt::kPct, 1.0f, 9},
    {42, "Env1Release", "Amp Release", &obt::kRel, 0.25f, 9},
    {43, "FltEnvModel", "Flt Env Model", &obt::kModels, 0.0f, 10},
    {44, "FltEnvMode", "Flt Env Mode", &obt::kEnvModes, 0.0f, 10},
    {45, "FltEnvTempoSync", "Flt Env Tempo Sync", &obt::kEnvSync, 0.0f, 10},
    {46, "FltDelay", "Flt Delay", &obt::kSq5s, 0.0f, 10},
    {47, "FltAttack", "Flt Attack", &obt::kAtk, 0.1f, 10},
    {48, "FltDecay", "Flt Decay", &obt::kDec, 0.5f, 10},
    {49, "FltSustain", "Flt Sustain", &obt::kPct, 0.5f, 10},
    {50, "FltRelease", "Flt Release", &obt::kRel, 0.25f, 10},
    {51, "FltEnvAmount", "Flt Env Amount", &obt::kBi, 0.5f, 10},
    {52, "Env3Model", "Env3 Model", &obt::kModels, 0.0f, 11},
    {53, "Env3Mode", "Env3 Mode", &obt::kEnvModes, 0.0f, 11},
    {54, "Env3TempoSync", "Env3 Tempo Sync", &obt::kEnvSync, 0.0f, 11},
    {55, "Env3Delay", "Env3 Delay", &obt::kSq5s, 0.0f, 11},
    {56, "Env3Attack", "Env3 Attack", &obt::kAtk, 0.1f, 11},
    {57, "Env3Decay", "Env3 Decay", &obt::kDec, 0.5f, 11},
    {58, "Env3Sustain", "Env3 Sustain", &obt::kPct, 0.5f, 11},
    {59, "Env3Release", "Env3 Release", &obt::kRel, 0.25f, 11},
    {60, "Env3Amount", "Env3 Amount", &obt::kBi, 0.5f, 11},
    {87, "NotePriority", "Note Priority", &obt::kPriorities, 0.0f, 0},
    {88, "PitchBendUpRange", "Pitch Bend Up", &obt::kI12, 0.0833333f, 0},
    {89, "PitchBendDownRange", "Pitch Bend Down", &obt::kI12, 0.0833333f, 0},
    {90, "PitchBendOscMode", "Pitch Bend Mode", &obt::kBendModes, 0.0f, 0},
    {91, "ModWheelParameter", "Mod Wheel", &obt::kPct, 0.0833333f, 0},
    {92, "Oversampling", "Oversampling (*)", &obt::kOversampling, 0.0f, 0},
    {93, "Osc2KeyboardFollow", "Keyboard Follow", &obt::kPct, 1.0f, 4},
    {94, "XModGlobalAmount", "XMod amount", &obt::kPct, 1.0f, 7},
    {113, "GlobalLfoShape", "Lfo Shape", &obt::kShapes, 0.0f, 13},
    {114, "GlobalLfoSpeed", "Lfo Speed", &obt::kRate, 0.0f, 13},
    {115, "GlobalLfoSync", "Lfo Sync", &obt::kSw, 0.0f, 13},
    {116, "GlobalLfoRetrigger", "Lfo Retrigger", &obt::kSw, 0.0f, 13},
    {117, "GlobalLfoDirection", "Lfo Direction", &obt::kDirections, 1.0f, 13},
    {118, "GlobalLfoGlobalDepth", "Lfo Depth", &obt::kPct, 1.0f, 13},
    {147, "VelocityOsc1LevelAmount", "Vel->Osc1 Level", &obt::kBi, 0.5f, 15},
    {148, "VelocityOsc2LevelAmount", "Vel->Osc2 Level", &obt::kBi, 0.5f, 15},
    {149, "VelocitySubLevelAmount", "Vel->Sub Level", &obt::kBi, 0.5f, 15},
    {150, "VelocityNoiseLevelAmount", "Vel->Noise Level", &obt::kBi, 0.5f, 15},
    {151, "VelocityCutoffAmount", "Vel->Cutoff", &obt::kBi, 0.5f, 15},
    {152, "VelocityResonanceAmount", "Vel->Resonance", &obt::kBi, 0.5f, 15},
    {153, "VelocityEnv1Attack", "Vel->Env1 Attack", &obt::kBi, 0.5f, 15},
    {154, "VelocityEnv2Attack", "Vel->Env2 Attack", &obt::kBi, 0.5f, 15},
    {155, "VelocityEnv3Attack", "Vel->Env3 Attack", &obt::kBi, 0.5f, 15},
    {156, "VelocityEnv1Decay", "Vel->Env1 Decay", &obt::kBi, 0.5f, 15},
    {157, "VelocityEnv2Decay", "Vel->Env2 Decay", &obt::kBi, 0.5f, 15},
    {158, "VelocityEnv3Decay", "Vel->Env3 Decay", &obt::kBi, 0.5f, 15},
    {159, "KeyTrackOsc1LevelAmount", "KeyTrack->Osc1 Level", &obt::kBi, 0.5f, 16},
    {160, "KeyTrackOsc2LevelAmount", "KeyTrack->Osc2 Level", &obt::kBi, 0.5f, 16},
    {161, "KeyTrackSubLevelAmount", "KeyTrack->Sub Level", &obt::kBi, 0.5f, 16},
    {162, "KeyTrackNoiseLevelAmount", "KeyTrack->Noise Level", &obt::kBi, 0.5f, 16},
    {163, "KeyTrackCutoffAmount", "KeyTrack->Cutoff", &obt::kBi, 0.5f, 16},
    {164, "KeyTrackResonanceAmount", "KeyTrack->Resonance", &obt::kBi, 0.5f, 16},
    {165, "KeyTrackEnv1Attack", "KeyTrack->Env1 Attack", &obt::kBi, 0.5f, 16},
    {166, "KeyTrackEnv2Attack", "KeyTrack->Env2 Attack", &obt::kBi, 0.5f, 16},
    {167, "KeyTrackEnv3Attack", "KeyTrack->Env3 Attack", &obt::kBi, 0.5f, 16},
    {168, "KeyTrackEnv1Decay", "KeyTrack->Env1 Decay", &obt::kBi, 0.5f, 16},
    {169, "KeyTrackEnv2Decay", "KeyTrack->Env2 Decay", &obt::kBi, 0.5f, 16},
    {170, "KeyTrackEnv3Decay", "KeyTrack->Env3 Decay", &obt::kBi, 0.5f, 16},
    {171, "KeyTrackVoicePanAmount", "KeyTrack->Voice Pan", &obt::kBi, 0.5f, 16},
    {172, "ModWheelGlobalLfoAmount", "MW->Lfo Depth", &obt::kBi, 0.5f, 17},
    {173, "ModWheelGlobalLfoSpeedAmount", "MW->Lfo Speed", &obt::kBi, 0.5f, 17},
    {174, "ModWheelVoiceLfoAmount", "MW->Voice Lfo Depth", &obt::kBi, 0.5f, 17},
    {175, "ModWheelVoiceLfoSpeedAmount", "MW->Voice Lfo Speed", &obt::kBi, 0.5f, 17},
    {176, "ModWheelCutoffAmount", "MW->Cutoff", &obt::kBi, 0.5f, 17},
    {177, "ModWheelResonanceAmount", "MW->Resonance", &obt::kBi, 0.5f, 17},
    {178, "ModWheelFilterModeAmount", "MW->Filter Mode", &obt::kBi, 0.5f, 17},
    {179, "ModWheelFilterModeBPMixAmount", "MW->BP xfade", &obt::kBi, 0.5f, 17},
    {180, "ModWheelUnisonDetuneAmount", "MW->Unison Detune", &obt::kBi, 0.5f, 17},
    {181, "AftertouchGlobalLfoAmount", "Aftertouch->Lfo Depth", &obt::kPct, 0.0f, 18},
    {182, "AftertouchVoiceLfoAmount", "Aftertouch->Voice Lfo Depth", &obt::kPct, 0.0f, 18},
    {183, "AftertouchCutoffAmount", "Aftertouch->Cutoff", &obt::kBi, 0.5f, 18},
    {184, "AftertouchResonanceAmount", "Aftertouch->Resonance", &obt::kBi, 0.5f, 18},
    {185, "AftertouchFilterModeAmount", "Aftertouch->Filter Mode", &obt::kBi, 0.5f, 18},
    {186, "AftertouchFilterModeBPMixAmount", "Aftertouch->BP xfade", &obt::kBi, 0.5f, 18},
    {187, "ModWheelOsc1PWAmount", "MW->Osc1 PW", &obt::kBi, 0.5f, 17},
    {188, "ModWheelOsc2PWAmount", "MW->Osc2 PW", &obt::kBi, 0.5f, 17},
    {189, "UnisonVoices", "Unison Voices", &obt::kUni, 0.0f, 0},
    {190, "UnisonDetuneAmount", "Unison Detune", &obt::kPct, 0.5f, 0},
    {191, "GlideTimeMode", "Glide Time Mode", &obt::kGlideTimeModes, 0.0f, 2},
    {192, "VoiceLfoShape", "Voice Lfo Shape", &obt::kShapes, 0.0f, 19},
    {193, "VoiceLfoSpeed", "Voice Lfo Speed", &obt::kRate, 0.0f, 19},
    {194, "VoiceLfoSync", "Voice Lfo Sync", &obt::kSw, 0.0f, 19},
    {195, "VoiceLfoOneShot", "Voice Lfo One-Shot", &obt::kSw, 0.0f, 19},
    {196, "VoiceLfoDirection", "Voice Lfo Direction", &obt::kDirections, 1.0f, 19},
    {197, "VoiceLfoGlobalDepth", "Voice Lfo Depth", &obt::kPct, 1.0f, 19},
    {198, "VoiceLfoDelay", "Voice Lfo Delay", &obt::kSq5s, 0.0f, 19},
    {199, "VoiceLfoRamp", "Voice Lfo Ramp", &obt::kAtk, 0.0f, 19},
    {230, "ModWheelMin", "MW Min", &obt::kPct, 0.0f, 17},
    {231, "ModWheelMax", "MW Max", &obt::kPct, 1.0f, 17},
    {232, "VelocityFilterModeAmount", "Velocity->Filter Mode", &obt::kBi, 0.5f, 15},
    {233, "VelocityFilterModeBPMixAmount", "Velocity->BP xfade", &obt::kBi, 0.5f, 15},
    {234, "SubPhase", "Sub Phase", &obt::kBi, 0.5f, 3},
    {235, "GlobalLfoSteps", "Global LFO Steps", &obt::kSteps, 0.0f, 13},
    {252, "VoiceLfoSteps", "Voice LFO Steps", &obt::kSteps, 0.0f, 19},
    {269, "ArpeggiatorStepSeqSyncToDaw", "Sync To DAW", &obt::kSw, 1.0f, 0},
    {270, "ArpeggiatorOn", "Arpeggiator On", &obt::kSw, 0.0f, 21},
    {271, "ArpeggiatorSync", "Arp  / Step Seq Sync", &obt::kSw, 1.0f, 0},
    {272, "ArpeggiatorSpeed", "Arp  / Step Seq Speed", &obt::kRate, 0.764706f, 0},
    {273, "ArpeggiatorRange", "Arpeggiator Range", &obt::kOct, 0.0f, 21},
    {274, "ArpeggiatorHold", "Arpeggiator Hold", &obt::kSw, 0.0f, 21},
    {275, "ArpeggiatorGate", "Arp / Seq Gate", &obt::kPct, 0.5f, 0},
    {276, "ArpeggiatorPlayMode", "Arpeggiator Play Mode", &obt::kPlayModes, 0.5f, 21},
    {277, "ArpeggiatorPattern", "Arpeggiator Pattern", &obt::kPatterns, 0.0f, 21},
    {278, "ArpeggiatorStride", "Arpeggiator Stride", &obt::kStrides, 0.0f, 21},
    {279, "ArpeggiatorStrideReset", "Arpeggiator Stride Reset", &obt::kStrideResets, 0.0f, 21},
    {280, "ArpeggiatorSwing", "Arp/Seq Swing", &obt::kPct, 0.0f, 21},
    {281, "StepSequencerOn", "StepSeq On", &obt::kSw, 0.0f, 22},
    {282, "StepSequencerPlayback", "StepSeq Playback", &obt::kSw, 0.0f, 22},
    {283, "StepSequencerRecord", "StepSeq Record", &obt::kSw, 0.0f, 22},
    {284, "StepSequencerTimeShiftLeft", "StepSeq Shift Left", &obt::kSw, 0.0f, 22},
    {285, "StepSequencerTimeShiftRight", "StepSeq Shift Right", &obt::kSw, 0.0f, 22},
    {286, "StepSequencerCurrentStep", "StepSeq Step", &obt::kStep32, 0.0f, 22},
    {287, "StepSequencerNumPlaybackSteps", "StepSeq Playback Steps", &obt::kLen32, 1.0f, 22},
    {580, "VelocityOsc1PitchAmount", "Vel->Osc1 Pitch", &obt::kSemi24, 0.5f, 15},
    {581, "VelocityOsc2PitchAmount", "Vel->Osc2 Pitch", &obt::kSemi24, 0.5f, 15},
    {582, "VelocityFltEnvAmount", "Vel->Env2 Amount", &obt::kBi, 0.5f, 15},
    {583, "VelocityEnv3Amount", "Vel->Env3 Amount", &obt::kBi, 0.5f, 15},
    {584, "Env3FltModeOnOff", "Env3->Flt Mode", &obt::kSw, 0.0f, 11},
    {585, "Env3FltModeAmount", "Env3->Flt Mode Amount", &obt::kBi, 0.5f, 12},
    {714, "StepSequencerTie", "StepSeq Tie", &obt::kSw, 0.0f, 22},
    {715, "StepSequencerLegato", "StepSeq Legato", &obt::kSw, 0.0f, 22},
    {716, "StepSequencerRest", "StepSeq Rest", &obt::kSw, 0.0f, 22},
    {717, "StepSequencerClear", "StepSeq Reset", &obt::kSw, 0.0f, 22},
    {718, "StepSequencerLocked", "StepSeq Locked", &obt::kSw, 0.0f, 22},
};

} // namespace

// Fills the table in layers: first the fixed rows, then the routings, the cross-modulation, the
// LFO steps and the sequencer's lanes, and at the end the rows that can change their type. The
// layers cover different indices, so they could swap places, except for the last one, which reads
// finished rows.
void OBSynth::buildParameterTable()
{
    // Emptied first because the texts made below are stored again from the start. Descriptors from
    // an earlier run point into this store and are replaced in the same pass.
    names.clear();
    // The descriptors keep bare pointers, and the strings put together below are gone at the end
    // of their statement or loop pass. Passing their c_str() directly to `put` would leave
    // dangling names.
    const auto text = [this](const std::string& s) { return storeParameterName(names, s.c_str()); };
    // Replaces the whole descriptor at `index`. The index is not checked, so the caller has to
    // keep it between 0 and kParameterCount - 1.
    const auto put = [this](int index, const char* id, const char* name, const vqParameterType* type,
                            const char* help, float defaultValue, std::uint32_t group) {
        table[index] = vqParameterInfo{id, name, type, help, static_cast<std::uint32_t>(index), group, defaultValue, 0};
    };
    for (const OBTableRow& r : kOBTableRows)
        put(r.index, r.id, r.name, r.type, nullptr, r.defaultValue, r.group);
    // The routings of envelope 3, the global LFO and the voice LFO: a switch and an amount each.
    struct RoutingSource {
        const char* idPrefix;
        const char* namePrefix;
        // The amounts go to the following group. Sources with the groups 11, 13 and 19 therefore
        // also occupy 12, 14 and 20.
        int switchGroup;
        int amountOffset;
    };
    // The distances come out as 74 - 61 = 13, 133 - 119 = 14 and 215 - 200 = 15. The amounts
    // follow their switches directly, so the distance is also the number of destinations of that
    // source. A destination added to a source widens its block and moves the parameters behind it.
    const RoutingSource sources[3] = {{"Env3", "Env3->", 11, kEnv3AmountFirst - kEnv3RouteFirst},
                                      {"GlobalLfo", "Lfo->", 13, kGlobalLfoAmountFirst - kGlobalLfoRouteFirst},
                                      {"VoiceLfo", "Voice Lfo->", 19, kVoiceLfoAmountFirst - kVoiceLfoRouteFirst}};
    for (const OBTableDestination& d : kOBTableDestinations) {
        // In the order of `sources`, since the same `s` indexes both arrays.
        const int switches[3] = {d.env3, d.globalLfo, d.voiceLfo};
        for (int s = 0; s < 3; ++s) {
            // Not every source reaches every destination. Without this test the marker -1 would be
            // used as an index and write before the table.
            if (switches[s] < 0)
                continue;
            const RoutingSource& src = sources[s];
            const std::string id = std::string(src.idPrefix) + d.idPart;
            const std::string name = std::string(src.namePrefix) + d.namePart;
            // As an example, the global LFO on Osc2Pitch has switch 120. It gets the id
            // GlobalLfoOsc2PitchOnOff and the name Lfo->Osc2 Pitch Enable, in group 13. The amount
            // lands on 120 + 14 = 134 as GlobalLfoOsc2PitchAmount, in group 14.
            put(switches[s], text(id + "OnOff"), text(name + " Enable"), &obt::kSw, nullptr, 0.0f,
                static_cast<std::uint32_t>(src.switchGroup));
            put(switches[s] + src.amountOffset, text(id + "Amount"), text(name), d.type, nullptr, d.defaultValue,
                static_cast<std::uint32_t>(src.switchGroup + 1));
        }
    }
    for (int k = 0; k < 9; ++k) {
        const OBTableCross& c = kOBTableCross[k];
        // The switch texts are put together here and need the name store.
        put(kXModSwitchFirst + k, text(std::string(c.idPart) + "OnOff"), text(std::string(c.namePart) + " Enable"),
            &obt::kSw, nullptr, 0.0f, 7);
        // Id and name are string literals from kOBTableCross, which last as long as the program,
        // so they go into the table without a copy.
        put(kXModAmountFirst + k, c.idPart, c.namePart, c.type, nullptr, c.defaultValue, 8);
    }
    // The table leaves sixteen rows for the steps of each LFO, 236 to 251 and 253 to 268. A larger
    // kMaxSteps would run into kVoiceLfoSteps at 252.
    for (int k = 0; k < VoiceLfo::kMaxSteps; ++k) {
        // Steps 2, 4, 6 and 8 start at 0.75, an octave up, and the others at 0.5, no shift. The
        // default pattern thus alternates between the note and its octave for eight steps and then
        // stays on the note.
        const float d = (k % 2 == 1 && k < 8) ? 0.75f : 0.5f;
        put(kGlobalLfoStepFirst + k, storeNumberedParameterName(names, "GlobalLfoStep", k + 1),
            storeNumberedParameterName(names, "Global LFO Step ", k + 1), &obt::kStepVal, nullptr, d, 13);
        put(kVoiceLfoStepFirst + k, storeNumberedParameterName(names, "VoiceLfoStep", k + 1),
            storeNumberedParameterName(names, "Voice LFO Step ", k + 1), &obt::kStepVal, nullptr, d, 19);
    }
    // The sequencer's rows take their id from the table index and not from a word. Moving such a
    // row changes its id, even if its name and meaning stay the same.
    const auto idOf = [&](int index) { return storeNumberedParameterName(names, "", index); };
    // Lane and step count from 1 because both appear in the visible names. The offsets into the
    // table subtract the 1 again.
    for (int lane = 1; lane <= Sequencer::kTracks; ++lane) {
        const std::string prefix = "[" + std::to_string(lane) + "] ";
        const std::string note = prefix + "Note ";
        const std::string velocity = prefix + "Velocity ";
        const std::string enable = "Lane " + std::to_string(lane) + " Enable";
        // Lanes 1 to 4 get the groups 23 to 26. Group 22 before them holds what concerns the
        // sequencer as a whole.
        const auto group = static_cast<std::uint32_t>(22 + lane);
        for (int step = 1; step <= Sequencer::kSteps; ++step) {
            // Lane 2, step 3 gives 32 * 1 + 2 = 34 and with it note row 322, velocity row 450 and
            // enable row 620. The 32 is the step count written as a number and has to follow the
            // Sequencer alias.
            const int at = 32 * (lane - 1) + (step - 1);
            put(kStepNoteFirst + at, idOf(kStepNoteFirst + at), storeNumberedParameterName(names, note.c_str(), step),
                &obt::kNote, "", 1.0f, group);
            put(kStepVelocityFirst + at, idOf(kStepVelocityFirst + at),
                storeNumberedParameterName(names, velocity.c_str(), step), &obt::kVel, "", 1.0f, group);
            // The enable switches go to the common group 22, not to the group of their lane like
            // the notes and velocities.
            put(kStepEnableFirst + at, idOf(kStepEnableFirst + at),
                storeNumberedParameterName(names, enable.c_str(), step), &obt::kSw, "", 1.0f, 22);
        }
        const std::string transpose = "Lane " + std::to_string(lane) + " Transpose";
        // One row per lane, 576 to 579. They fill the space between the gates and
        // kVelocityOsc1Pitch at 580 completely.
        put(kLaneTransposeFirst + lane - 1, idOf(kLaneTransposeFirst + lane - 1),
            storeNumberedParameterName(names, transpose.c_str(), lane), &obt::kLane, "", 0.5f, 22);
    }
    // A gate belongs to a step and is shared by the four lanes, so there are 32 rows, 544 to 575,
    // and not 128.
    for (int step = 1; step <= Sequencer::kSteps; ++step)
        put(kStepGateFirst + step - 1, idOf(kStepGateFirst + step - 1),
            storeNumberedParameterName(names, "Step Gate", step), &obt::kGate, "", Sequencer::kPlainGateValue, 22);
    // These rows can show one of two types: the glide time a rate or a fixed time, the speeds Hz
    // or a note division. addVariants is given the row itself, so this has to come after the loops
    // that fill the table.
    SwitchedDescriptor::addVariants(switched, table[kGlideTime], &obt::kGlideFixed);
    SwitchedDescriptor::addVariants(switched, table[kGlobalLfoSpeed], &obt::kDiv);
    SwitchedDescriptor::addVariants(switched, table[kVoiceLfoSpeed], &obt::kDiv);
    // Of the switches that belong to these four rows, kArpeggiatorSync is the one whose default is
    // on, which is why this row needs a starting choice of its own. Its default value 0.764706 is
    // meant for the divisions in kDiv.
    SwitchedDescriptor::addVariants(switched, table[kArpeggiatorSpeed], &obt::kDiv);
    // The speed of the arpeggiator starts with the type its sync row's default selects.
    switched.select(kArpeggiatorSpeed, table[kArpeggiatorSync].defaultValue > 0.5f ? SwitchedDescriptor::kSecond
                                                                                 : SwitchedDescriptor::kFirst);
    // Handed over last, when the variants and the starting type are in place.
    useInstanceDescriptors(switched);
}

// Answers from the index alone and reads no state, so the answer for a row does not change while
// the synth runs.
bool OBSynth::isParameterInfoDynamic(int index)
{
    // Of the sequencer's momentary rows, Clear is in this list while the two shift switches, Tie,
    // Legato and Rest are not. A new row counts as not dynamic until it is added here or falls
    // into one of the ranges below.
    switch (index) {
    case kPolyphony:
    case kUnisonVoices:
    case kArpeggiatorOn:
    case kArpeggiatorHold:
    case kStepSequencerOn:
    case kStepSequencerPlayback:
    case kStepSequencerRecord:
    case kStepSequencerCurrentStep:
    case kStepSequencerClear:
        return true;
    default:
        // The first range takes notes, velocities and gates together, 288 to 575, and relies on
        // their blocks being adjacent. The lane transposes from 576 are left out. The second range
        // is the enable switches, 586 to 713, and stops before Tie at 714.
        return (index >= kStepNoteFirst && index < kLaneTransposeFirst) ||
               (index >= kStepEnableFirst && index < kStepSequencerTie);
    }
}

} // namespace Ysk::Z5M
