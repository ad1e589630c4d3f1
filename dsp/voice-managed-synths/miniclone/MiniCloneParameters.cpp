/*
 * Defines the fixed parameter set of a synthesizer: each row of one constant table ties an
 * identifier and a display name to a type object, an index, a group number and a default position
 * from 0 to 1. The type objects come first and are shared, so one on/off or percent object serves
 * many rows. Accessors hand out the table and some of the types by pointer, and stepOf() turns a
 * position into the number of a list entry.
 */
#include "dsp/voice-managed-synths/miniclone/MiniCloneParameters.h"

#include <utility>
#include <vector>

namespace Ysk::Z5M {

namespace MiniCloneParameters {

namespace {

using MiniCloneCurve = vqParameterTypeCustomMeasurements::Points;
using MiniCloneTime = vqParameterInterpolated<vqParameterTypeCustomMeasurements>;

// Measured envelope times, (position, seconds).
const MiniCloneCurve kMiniCloneCurveA = { { 0.0f, 0.001f }, { 0.1f, 0.01f }, { 0.15f, 0.1f }, { 0.2f, 0.2f },
                                          { 0.3f, 0.3f },   { 0.4f, 0.4f },  { 0.5f, 0.5f },   { 0.6f, 0.6f },
                                          { 0.7f, 3.0f },   { 0.8f, 6.0f },  { 0.9f, 8.0f },   { 1.0f, 25.0f } };
// Much slower than curve A from the start: position 0.5 is 2 seconds here and 0.5 seconds there.
const MiniCloneCurve kMiniCloneCurveB = { { 0.0f, 0.001f }, { 0.05f, 0.1f }, { 0.1f, 0.2f }, { 0.2f, 0.6f },
                                          { 0.3f, 1.0f },   { 0.4f, 1.5f },  { 0.5f, 2.0f }, { 0.6f, 2.5f },
                                          { 0.7f, 10.0f },  { 0.8f, 20.0f }, { 0.9f, 25.0f }, { 1.0f, 30.0f } };
// Equals curve B up to 0.9. The 30 seconds that B reaches at 1.0 come at 0.99 here, so that the
// last hundredth can climb to 3600 seconds, a release of one hour.
const MiniCloneCurve kMiniCloneCurveC = { { 0.0f, 0.001f }, { 0.05f, 0.1f }, { 0.1f, 0.2f },   { 0.2f, 0.6f },
                                          { 0.3f, 1.0f },   { 0.4f, 1.5f },  { 0.5f, 2.0f },   { 0.6f, 2.5f },
                                          { 0.7f, 10.0f },  { 0.8f, 20.0f }, { 0.9f, 25.0f },  { 0.99f, 30.0f },
                                          { 1.0f, 3600.0f } };
// Differs from curve A in the last point only, 10 seconds instead of 25.
const MiniCloneCurve kMiniCloneCurveD = { { 0.0f, 0.001f }, { 0.1f, 0.01f }, { 0.15f, 0.1f }, { 0.2f, 0.2f },
                                          { 0.3f, 0.3f },   { 0.4f, 0.4f },  { 0.5f, 0.5f },   { 0.6f, 0.6f },
                                          { 0.7f, 3.0f },   { 0.8f, 6.0f },  { 0.9f, 8.0f },   { 1.0f, 10.0f } };
// Reaches 0.1 seconds at position 0.1, where curve D is still at 0.01, and runs slightly shorter
// than D at 0.8 and 0.9. Filter decay and filter release share it.
const MiniCloneCurve kMiniCloneCurveE = { { 0.0f, 0.001f }, { 0.05f, 0.01f }, { 0.1f, 0.1f }, { 0.2f, 0.2f },
                                          { 0.3f, 0.3f },   { 0.4f, 0.4f },   { 0.5f, 0.5f }, { 0.6f, 0.6f },
                                          { 0.7f, 3.0f },   { 0.8f, 5.0f },   { 0.9f, 7.0f }, { 1.0f, 10.0f } };

// Each time type is given the address of its curve, so the curves are defined above, where they
// are constructed first: objects in one source file are initialised in the order they are written.
const MiniCloneTime kMiniCloneTimeA(&kMiniCloneCurveA, "s", "%.2f");
const MiniCloneTime kMiniCloneTimeB(&kMiniCloneCurveB, "s", "%.2f");
const MiniCloneTime kMiniCloneTimeC(&kMiniCloneCurveC, "s", "%.2f");
const MiniCloneTime kMiniCloneTimeD(&kMiniCloneCurveD, "s", "%.2f");
const MiniCloneTime kMiniCloneTimeE(&kMiniCloneCurveE, "s", "%.2f");

const vqParameterTypePercent kMiniClonePercent;
const vqParameterTypeOnOff kMiniCloneOnOff;
// Whole steps from 0 to 12 make one step 1/12 of the travel, which is why the bend rows write
// their default of 1 as 1.0f / 12.0f.
const vqParameterTypeInt kMiniCloneBendRange("%d", nullptr, 0, 12, 1);
// The limits are symmetric, and the two pitch rows that use this type start at 0.5, the middle of
// the travel.
const vqParameterTypeBiSquared kMiniCloneSemitones7("semi", "%+.2f", -7.0f, 7.0f);
const vqParameterTypeBiSquared kMiniCloneSemitones12("semi", "%+.2f", -12.0f, 12.0f);
const vqParameterInterpolated<vqParameterTypeExp> kMiniCloneCutoff("Hz", "%.2f", 40.0f, 20000.0f);
const vqParameterInterpolated<vqParameterTypeExp> kMiniCloneLfoRate("Hz", "%.2f", 0.1f, 50.0f);
// In these lists the order of the names is the stored meaning: entry k of n sits at position k /
// (n - 1). Inserting, removing or moving a name changes what the defaults below and any saved
// positions select.
const vqParameterTypeString kMiniClonePolyphony("Legato|Retrigger|2 Voices|3 Voices|4 Voices|Unison", -1);
const vqParameterTypeString kMiniCloneGlideModes("Off|Legato|All", -1);
// Six entries put the steps 0.2 apart, so the oscillator default of 0.6 is entry 3, 8'.
const vqParameterTypeString kMiniCloneRanges("LFO|32'|16'|8'|4'|2'", -1);
const vqParameterTypeString kMiniCloneShapes("Tri|FatTri|HalfSaw|Ramp|Saw|Square|Pulse25|Pulse75", -1);
const vqParameterTypeString kMiniCloneNoiseColors("White|Brown|Pink", -1);
// Nineteen entries: seven basic and random shapes, then twelve step patterns, so neighbours are
// 1/18 apart.
const vqParameterTypeString kMiniCloneLfoShapes("Ramp Up|Ramp Down|Triangle|Sine|Square|RND1|RND2|Steps1|Steps2|"
                                                "Steps3|Steps4|Steps5|Steps6|Steps7|Steps8|Steps9|Steps10|Steps11|"
                                                "Steps12",
                                                -1);
// No row of the table uses this list; it is reached through divisionType(). Reading D as dotted
// and T as triplet, the 17 entries run from the longest note to the shortest: 2T lasts 4/3 of a
// quarter and therefore stands between 4D (3/2) and 4 (1).
const vqParameterTypeString kMiniCloneDivisions("8/4|7/4|6/4|5/4|4/4|3/4|1T|2|4D|2T|4|8D|4T|8|16D|8T|16", -1);
// With ten entries a step is 1/9, so the default of the second source, 1.0f / 9.0f, is OSC2, while
// the first source starts at OSC1.
const vqParameterTypeString kMiniCloneSources("OSC1|OSC2|OSC3|LFO|NOISE|AMPG EG|FILTER EG|VELOCITY|PRESSURE|RANDOM", -1);
const vqParameterTypeString kMiniClonePriorities("Last|First|Low|High", -1);
const vqParameterTypeString kMiniCloneFilterModels("Modern|Classic", -1);
const vqParameterTypeString kMiniCloneLfoDirections("Up|Down|Both", -1);

// Saw is entry 4 of the eight shapes, and the last entry, 7, lies at 1.0. The divisor has to
// follow if the shape list grows.
constexpr float kMiniCloneSaw = 4.0f / 7.0f;

// The fifth column repeats the row's own place, 0 to 60, so a new row belongs at the end or the
// numbers after it must be renewed. Related parameters are therefore not always neighbours; the
// sixth column groups them instead, as with FilterModel, which is row 50 but shares group 5 with
// the LPF rows. Defaults are positions, not units: Env1Attack at 0.1 is 0.01 seconds on curve A,
// and Env1Decay at 0.5 is 2 seconds on curve B.
const vqParameterInfo kMiniCloneRows[kCount] = {
    { "Polyphony", "Polyphony", &kMiniClonePolyphony, nullptr, 0, 0, 0.0f, 0 },
    { "GlideMode", "Glide Mode", &kMiniCloneGlideModes, nullptr, 1, 0, 0.0f, 0 },
    { "GlideTime", "Glide Time", &kMiniClonePercent, nullptr, 2, 0, 0.0f, 0 },
    { "OutputVolume", "Gain", &kMiniClonePercent, nullptr, 3, 0, 0.5f, 0 },
    { "ExternalInputVolume", "Feedback", &kMiniClonePercent, nullptr, 4, 0, 0.0f, 0 },
    { "ExternalInputInvert", "External Input Invert", &kMiniCloneOnOff, nullptr, 5, 0, 0.0f, 0 },
    { "Osc1Range", "Osc 1 Range", &kMiniCloneRanges, nullptr, 6, 1, 0.6f, 0 },
    { "Osc1Shape", "Osc 1 Shape", &kMiniCloneShapes, nullptr, 7, 1, kMiniCloneSaw, 0 },
    { "Osc1Volume", "Osc 1 Volume", &kMiniClonePercent, nullptr, 8, 1, 1.0f, 0 },
    { "Osc1ToOutput", "Osc 1 Mixer On", &kMiniCloneOnOff, nullptr, 9, 1, 1.0f, 0 },
    { "Osc2Pitch", "Osc 2 Pitch", &kMiniCloneSemitones7, nullptr, 10, 2, 0.5f, 0 },
    { "Osc2Range", "Osc 2 Range", &kMiniCloneRanges, nullptr, 11, 2, 0.6f, 0 },
    { "Osc2Shape", "Osc 2 Shape", &kMiniCloneShapes, nullptr, 12, 2, kMiniCloneSaw, 0 },
    { "Osc2Volume", "Osc 2 Volume", &kMiniClonePercent, nullptr, 13, 2, 0.0f, 0 },
    { "Osc2ToOutput", "Osc 2 Mixer On", &kMiniCloneOnOff, nullptr, 14, 2, 1.0f, 0 },
    { "Osc3Pitch", "Osc 3 Pitch", &kMiniCloneSemitones7, nullptr, 15, 3, 0.5f, 0 },
    { "Osc3Range", "Osc 3 Range", &kMiniCloneRanges, nullptr, 16, 3, 0.6f, 0 },
    { "Osc3Shape", "Osc 3 Shape", &kMiniCloneShapes, nullptr, 17, 3, kMiniCloneSaw, 0 },
    { "Osc3Volume", "Osc 3 Volume", &kMiniClonePercent, nullptr, 18, 3, 0.0f, 0 },
    { "Osc3ToOutput", "Osc 3 Mixer On", &kMiniCloneOnOff, nullptr, 19, 3, 1.0f, 0 },
    { "Osc3Control", "Osc 3 Keyboard Control", &kMiniCloneOnOff, nullptr, 20, 3, 1.0f, 0 },
    { "NoiseVolume", "Noise Volume", &kMiniClonePercent, nullptr, 21, 4, 0.0f, 0 },
    { "NoiseToOutput", "Noise Mixer On", &kMiniCloneOnOff, nullptr, 22, 4, 1.0f, 0 },
    { "NoiseColor", "Noise Color", &kMiniCloneNoiseColors, nullptr, 23, 4, 0.0f, 0 },
    { "LpfCutoff", "LPF Cutoff", &kMiniCloneCutoff, nullptr, 24, 5, 1.0f, 0 },
    { "LpfReso", "LPF Reso", &kMiniClonePercent, nullptr, 25, 5, 0.0f, 0 },
    { "LpfContourAmount", "LPF Contour Amount", &kMiniClonePercent, nullptr, 26, 5, 1.0f, 0 },
    { "LpfKeyboardControl1", "LPF Keyboard Control1", &kMiniCloneOnOff, nullptr, 27, 5, 0.0f, 0 },
    { "LpfKeyboardControl2", "LPF Keyboard Control2", &kMiniCloneOnOff, nullptr, 28, 5, 0.0f, 0 },
    { "Env1Attack", "Amp Attack", &kMiniCloneTimeA, nullptr, 29, 6, 0.1f, 0 },
    { "Env1Decay", "Amp Decay", &kMiniCloneTimeB, nullptr, 30, 6, 0.5f, 0 },
    { "Env1Sustain", "Amp Sustain", &kMiniClonePercent, nullptr, 31, 6, 1.0f, 0 },
    { "Env1Release", "Amp Release", &kMiniCloneTimeC, nullptr, 32, 6, 0.25f, 0 },
    { "FltAttack", "Flt Attack", &kMiniCloneTimeD, nullptr, 33, 6, 0.1f, 0 },
    { "FltDecay", "Flt Decay", &kMiniCloneTimeE, nullptr, 34, 6, 0.5f, 0 },
    { "FltSustain", "Flt Sustain", &kMiniClonePercent, nullptr, 35, 6, 0.5f, 0 },
    { "FltRelease", "Flt Release", &kMiniCloneTimeE, nullptr, 36, 6, 0.25f, 0 },
    { "LfoShape", "Lfo Shape", &kMiniCloneLfoShapes, nullptr, 37, 7, 0.0f, 0 },
    { "LfoSync", "Lfo Sync", &kMiniCloneOnOff, nullptr, 38, 7, 0.0f, 0 },
    { "LfoSpeed", "Lfo Speed", &kMiniCloneLfoRate, nullptr, 39, 7, 0.0f, 0 },
    { "ModSourceLeft", "Mod Source 1", &kMiniCloneSources, nullptr, 40, 7, 0.0f, 0 },
    { "ModSourceRight", "Mod Source 2", &kMiniCloneSources, nullptr, 41, 7, 1.0f / 9.0f, 0 },
    { "ModMix", "Mod Mix", &kMiniClonePercent, nullptr, 42, 7, 0.5f, 0 },
    { "Oscillator1Modulation", "Osc1 Modulation", &kMiniCloneOnOff, nullptr, 43, 7, 0.0f, 0 },
    { "FilterModulation", "Filter Modulation", &kMiniCloneOnOff, nullptr, 44, 7, 0.0f, 0 },
    { "AnalogueNess", "Analog", &kMiniClonePercent, nullptr, 45, 0, 0.0f, 0 },
    { "UnisonDetuneAmount", "Unison Detune", &kMiniClonePercent, nullptr, 46, 0, 0.0f, 0 },
    { "ModWheelParameter", "Mod Wheel", &kMiniClonePercent, nullptr, 47, 0, 0.0f, 0 },
    { "PatchVolumeParameter", "Volume", &kMiniClonePercent, nullptr, 48, 0, 0.5f, 0 },
    { "LegatoPriority", "Note Priority", &kMiniClonePriorities, nullptr, 49, 0, 0.0f, 0 },
    { "FilterModel", "Filter Model", &kMiniCloneFilterModels, nullptr, 50, 5, 0.0f, 0 },
    { "ExternalInputEnabled", "External Input On", &kMiniCloneOnOff, nullptr, 51, 0, 0.0f, 0 },
    { "PitchBendUpRange", "Pitch Bend Up", &kMiniCloneBendRange, nullptr, 52, 0, 1.0f / 12.0f, 0 },
    { "PitchBendDownRange", "Pitch Bend Down", &kMiniCloneBendRange, nullptr, 53, 0, 1.0f / 12.0f, 0 },
    { "ModWheelTrim", "Mod Wheel Trim", &kMiniClonePercent, nullptr, 54, 0, 1.0f, 0 },
    { "Oscillator2Modulation", "Osc2 Modulation", &kMiniCloneOnOff, nullptr, 55, 7, 0.0f, 0 },
    { "Oscillator3Modulation", "Osc3 Modulation", &kMiniCloneOnOff, nullptr, 56, 7, 0.0f, 0 },
    { "GlobalPitchTune", "Global Pitch", &kMiniCloneSemitones12, nullptr, 57, 0, 0.5f, 0 },
    { "LfoDirection", "Lfo Direction", &kMiniCloneLfoDirections, nullptr, 58, 7, 1.0f, 0 },
    { "LfoLevel", "Lfo Range", &kMiniClonePercent, nullptr, 59, 7, 1.0f, 0 },
    { "VcaModulation", "VCA Modulation", &kMiniCloneOnOff, nullptr, 60, 7, 0.0f, 0 },
};

} // namespace

// The pointer leads to the first of the rows and carries no length, so callers have to bound their
// index with kCount.
const vqParameterInfo* table() { return kMiniCloneRows; }
const vqParameterTypeString* polyphonyType() { return &kMiniClonePolyphony; }
const vqParameterTypeString* divisionType() { return &kMiniCloneDivisions; }
// These accessors return the very objects that the rows point to, so a caller formats a value
// exactly as the table does.
const vqParameterInterpolated<vqParameterTypeExp>* lfoRateType() { return &kMiniCloneLfoRate; }
const vqParameterInterpolated<vqParameterTypeExp>* cutoffType() { return &kMiniCloneCutoff; }
const vqParameterTypeBiSquared* semitones7Type() { return &kMiniCloneSemitones7; }
const vqParameterTypeBiSquared* semitones12Type() { return &kMiniCloneSemitones12; }
const vqParameterTypeInt* bendRangeType() { return &kMiniCloneBendRange; }
const vqParameterTypeString* noiseColorType() { return &kMiniCloneNoiseColors; }

// Rounds a position to the nearest of n list entries, numbered 0 to n - 1. n must be at least 1.
// For the range default, 0.6 with n = 6, the sum is 0.6 * 5 + 0.5 = 3.5 and the result is 3.
int stepOf(float v, int n)
{
    // Written as a negated comparison so that NaN, which fails every comparison, ends at entry 0
    // together with zero and negative values.
    if (!(v > 0.0f))
        return 0;
    const float position = v * static_cast<float>(n - 1) + 0.5f;
    // This test comes before the cast, so a position of 1.0 or far above it ends at the last entry
    // and a float too large for int is never converted.
    if (position >= static_cast<float>(n - 1))
        return n - 1;
    return static_cast<int>(position);
}

} // namespace MiniCloneParameters

} // namespace Ysk::Z5M
