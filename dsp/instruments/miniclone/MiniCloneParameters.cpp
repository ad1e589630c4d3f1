/*
 * Builds the instrument's parameter rows during static initialisation and hands out pointers to
 * them and to some of their value types. The objects stack up: measured curves first, then value
 * types that point at curves, then rows that point at types. Statics of one source file are
 * initialised from top to bottom, so that order has to stay. Everything here is const and lives
 * until the program ends, so the returned pointers can be kept. Row defaults are positions from 0
 * to 1, not plain values, and stepOf() turns such a position into an entry number of a list.
 */
#include "dsp/instruments/miniclone/MiniCloneParameters.h"

#include "dsp/base/parameters/vqParameterRow.h"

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
// Amp decay: longer than the attack curve nearly throughout, for example 2 s against 0.5 s at
// position 0.5, which is also this row's default.
const MiniCloneCurve kMiniCloneCurveB = { { 0.0f, 0.001f }, { 0.05f, 0.1f }, { 0.1f, 0.2f }, { 0.2f, 0.6f },
                                          { 0.3f, 1.0f },   { 0.4f, 1.5f },  { 0.5f, 2.0f }, { 0.6f, 2.5f },
                                          { 0.7f, 10.0f },  { 0.8f, 20.0f }, { 0.9f, 25.0f }, { 1.0f, 30.0f } };
// Amp release: follows the decay curve up to 0.9, then reaches 30 s at 0.99 and an hour at 1.0, so
// the last hundredth of the travel works as a near-endless hold.
const MiniCloneCurve kMiniCloneCurveC = { { 0.0f, 0.001f }, { 0.05f, 0.1f }, { 0.1f, 0.2f },   { 0.2f, 0.6f },
                                          { 0.3f, 1.0f },   { 0.4f, 1.5f },  { 0.5f, 2.0f },   { 0.6f, 2.5f },
                                          { 0.7f, 10.0f },  { 0.8f, 20.0f }, { 0.9f, 25.0f },  { 0.99f, 30.0f },
                                          { 1.0f, 3600.0f } };
// Filter attack: the same points as the amp attack except the last, which ends at 10 s instead of
// 25 s.
const MiniCloneCurve kMiniCloneCurveD = { { 0.0f, 0.001f }, { 0.1f, 0.01f }, { 0.15f, 0.1f }, { 0.2f, 0.2f },
                                          { 0.3f, 0.3f },   { 0.4f, 0.4f },  { 0.5f, 0.5f },   { 0.6f, 0.6f },
                                          { 0.7f, 3.0f },   { 0.8f, 6.0f },  { 0.9f, 8.0f },   { 1.0f, 10.0f } };
// Shared by filter decay and filter release, so a change to a point here moves both.
const MiniCloneCurve kMiniCloneCurveE = { { 0.0f, 0.001f }, { 0.05f, 0.01f }, { 0.1f, 0.1f }, { 0.2f, 0.2f },
                                          { 0.3f, 0.3f },   { 0.4f, 0.4f },   { 0.5f, 0.5f }, { 0.6f, 0.6f },
                                          { 0.7f, 3.0f },   { 0.8f, 5.0f },   { 0.9f, 7.0f }, { 1.0f, 10.0f } };

// Each time type keeps to one curve, passed by address, so the curve has to be defined above it.
const MiniCloneTime kMiniCloneTimeA(&kMiniCloneCurveA, "s", "%.2f");
const MiniCloneTime kMiniCloneTimeB(&kMiniCloneCurveB, "s", "%.2f");
const MiniCloneTime kMiniCloneTimeC(&kMiniCloneCurveC, "s", "%.2f");
const MiniCloneTime kMiniCloneTimeD(&kMiniCloneCurveD, "s", "%.2f");
const MiniCloneTime kMiniCloneTimeE(&kMiniCloneCurveE, "s", "%.2f");

const vqParameterTypePercent kMiniClonePercent;
const vqParameterTypeOnOff kMiniCloneOnOff;
// Thirteen whole steps, 0 to 12; the bend rows' default of 1/12 therefore stands for 1.
const vqParameterTypeInt kMiniCloneBendRange("%d", nullptr, 0, 12, 1);
// The range is symmetric, so the oscillator rows' default of 0.5 sits at its middle.
const vqParameterTypeBiSquared kMiniCloneSemitones7("semi", "%+.2f", -7.0f, 7.0f);
const vqParameterTypeBiSquared kMiniCloneSemitones12("semi", "%+.2f", -12.0f, 12.0f);
// The voice's key tracking and cutoff clamp repeat these limits as their own constants (40 Hz,
// 20000 Hz and the 107.59 semitones between them), so a change here has to be made there too.
const vqParameterInterpolated<vqParameterTypeExp> kMiniCloneCutoff("Hz", "%.2f", 40.0f, 20000.0f);
const vqParameterInterpolated<vqParameterTypeExp> kMiniCloneLfoRate("Hz", "%.2f", 0.1f, 50.0f);
// Entry order has to match the PolyphonyMode enum, which numbers the same six modes from 0.
const vqParameterTypeString kMiniClonePolyphony("Legato|Retrigger|2 Voices|3 Voices|4 Voices|Unison", -1);
const vqParameterTypeString kMiniCloneGlideModes("Off|Legato|All", -1);
// Entries pair by position with kRangeFactors; the rows' default of 0.6 gives 0.6 × 5 + 0.5 = 3.5,
// entry 3, which is 8' with factor 1.
const vqParameterTypeString kMiniCloneRanges("LFO|32'|16'|8'|4'|2'", -1);
const vqParameterTypeString kMiniCloneShapes("Tri|FatTri|HalfSaw|Ramp|Saw|Square|Pulse25|Pulse75", -1);
const vqParameterTypeString kMiniCloneNoiseColors("White|Brown|Pink", -1);
// Nineteen entries in LfoShape order. The LFO tests for numbers 5 and 6 to decide when to draw a
// random value, so RND1 and RND2 cannot move on their own.
const vqParameterTypeString kMiniCloneLfoShapes("Ramp Up|Ramp Down|Triangle|Sine|Square|RND1|RND2|Steps1|Steps2|"
                                                "Steps3|Steps4|Steps5|Steps6|Steps7|Steps8|Steps9|Steps10|Steps11|"
                                                "Steps12",
                                                -1);
// No row uses this list; it is reached through divisionType(). Its 17 entries pair by position
// with kDivisionCyclesPerBeat, for example 8D at entry 11 with 4/3 cycles per beat.
const vqParameterTypeString kMiniCloneDivisions("8/4|7/4|6/4|5/4|4/4|3/4|1T|2|4D|2T|4|8D|4T|8|16D|8T|16", -1);
// Entry order is the ModSource enum, whose values index a voice's modSourceValue; a new source
// needs its place in both.
const vqParameterTypeString kMiniCloneSources("OSC1|OSC2|OSC3|LFO|NOISE|AMPG EG|FILTER EG|VELOCITY|PRESSURE|RANDOM", -1);
const vqParameterTypeString kMiniClonePriorities("Last|First|Low|High", -1);
const vqParameterTypeString kMiniCloneFilterModels("Modern|Classic", -1);
const vqParameterTypeString kMiniCloneLfoDirections("Up|Down|Both", -1);

// Entry 4 of the eight shapes as a position: 4/7 × 7 + 0.5 = 4.5, which stepOf() cuts to 4.
constexpr float kMiniCloneSaw = 4.0f / 7.0f;

// A row's place is its number in the Index enum, so rows and enum have to be inserted, removed and
// reordered together; a swap of two rows would still compile and silently exchange two parameters.
// Rows hold only the address of their type, so several share one. A default for a list of n
// entries is written as entry / (n − 1): Mod Source 2 has 1/9 for OSC2 out of ten.
const auto kMiniCloneRows = parameterTable<kCount>({
    param("Polyphony").type(&kMiniClonePolyphony),
    param("GlideMode").named("Glide Mode").type(&kMiniCloneGlideModes),
    param("GlideTime").named("Glide Time").type(&kMiniClonePercent),
    param("OutputVolume").named("Gain").type(&kMiniClonePercent).byDefault(0.5f),
    param("ExternalInputVolume").named("Feedback").type(&kMiniClonePercent),
    param("ExternalInputInvert").named("External Input Invert").type(&kMiniCloneOnOff),
    param("Osc1Range").named("Osc 1 Range").type(&kMiniCloneRanges).hint(1).byDefault(0.6f),
    param("Osc1Shape").named("Osc 1 Shape").type(&kMiniCloneShapes).hint(1).byDefault(kMiniCloneSaw),
    param("Osc1Volume").named("Osc 1 Volume").type(&kMiniClonePercent).hint(1).byDefault(1.0f),
    param("Osc1ToOutput").named("Osc 1 Mixer On").type(&kMiniCloneOnOff).hint(1).byDefault(1.0f),
    param("Osc2Pitch").named("Osc 2 Pitch").type(&kMiniCloneSemitones7).hint(2).byDefault(0.5f),
    param("Osc2Range").named("Osc 2 Range").type(&kMiniCloneRanges).hint(2).byDefault(0.6f),
    param("Osc2Shape").named("Osc 2 Shape").type(&kMiniCloneShapes).hint(2).byDefault(kMiniCloneSaw),
    param("Osc2Volume").named("Osc 2 Volume").type(&kMiniClonePercent).hint(2),
    param("Osc2ToOutput").named("Osc 2 Mixer On").type(&kMiniCloneOnOff).hint(2).byDefault(1.0f),
    param("Osc3Pitch").named("Osc 3 Pitch").type(&kMiniCloneSemitones7).hint(3).byDefault(0.5f),
    param("Osc3Range").named("Osc 3 Range").type(&kMiniCloneRanges).hint(3).byDefault(0.6f),
    param("Osc3Shape").named("Osc 3 Shape").type(&kMiniCloneShapes).hint(3).byDefault(kMiniCloneSaw),
    param("Osc3Volume").named("Osc 3 Volume").type(&kMiniClonePercent).hint(3),
    param("Osc3ToOutput").named("Osc 3 Mixer On").type(&kMiniCloneOnOff).hint(3).byDefault(1.0f),
    param("Osc3Control").named("Osc 3 Keyboard Control").type(&kMiniCloneOnOff).hint(3).byDefault(1.0f),
    param("NoiseVolume").named("Noise Volume").type(&kMiniClonePercent).hint(4),
    param("NoiseToOutput").named("Noise Mixer On").type(&kMiniCloneOnOff).hint(4).byDefault(1.0f),
    param("NoiseColor").named("Noise Color").type(&kMiniCloneNoiseColors).hint(4),
    param("LpfCutoff").named("LPF Cutoff").type(&kMiniCloneCutoff).hint(5).byDefault(1.0f),
    param("LpfReso").named("LPF Reso").type(&kMiniClonePercent).hint(5),
    param("LpfContourAmount").named("LPF Contour Amount").type(&kMiniClonePercent).hint(5).byDefault(1.0f),
    param("LpfKeyboardControl1").named("LPF Keyboard Control1").type(&kMiniCloneOnOff).hint(5),
    param("LpfKeyboardControl2").named("LPF Keyboard Control2").type(&kMiniCloneOnOff).hint(5),
    param("Env1Attack").named("Amp Attack").type(&kMiniCloneTimeA).hint(6).byDefault(0.1f),
    param("Env1Decay").named("Amp Decay").type(&kMiniCloneTimeB).hint(6).byDefault(0.5f),
    param("Env1Sustain").named("Amp Sustain").type(&kMiniClonePercent).hint(6).byDefault(1.0f),
    param("Env1Release").named("Amp Release").type(&kMiniCloneTimeC).hint(6).byDefault(0.25f),
    param("FltAttack").named("Flt Attack").type(&kMiniCloneTimeD).hint(6).byDefault(0.1f),
    param("FltDecay").named("Flt Decay").type(&kMiniCloneTimeE).hint(6).byDefault(0.5f),
    param("FltSustain").named("Flt Sustain").type(&kMiniClonePercent).hint(6).byDefault(0.5f),
    param("FltRelease").named("Flt Release").type(&kMiniCloneTimeE).hint(6).byDefault(0.25f),
    param("LfoShape").named("Lfo Shape").type(&kMiniCloneLfoShapes).hint(7),
    param("LfoSync").named("Lfo Sync").type(&kMiniCloneOnOff).hint(7),
    param("LfoSpeed").named("Lfo Speed").type(&kMiniCloneLfoRate).hint(7),
    param("ModSourceLeft").named("Mod Source 1").type(&kMiniCloneSources).hint(7),
    param("ModSourceRight").named("Mod Source 2").type(&kMiniCloneSources).hint(7).byDefault(1.0f / 9.0f),
    param("ModMix").named("Mod Mix").type(&kMiniClonePercent).hint(7).byDefault(0.5f),
    param("Oscillator1Modulation").named("Osc1 Modulation").type(&kMiniCloneOnOff).hint(7),
    param("FilterModulation").named("Filter Modulation").type(&kMiniCloneOnOff).hint(7),
    param("AnalogueNess").named("Analog").type(&kMiniClonePercent),
    param("UnisonDetuneAmount").named("Unison Detune").type(&kMiniClonePercent),
    param("ModWheelParameter").named("Mod Wheel").type(&kMiniClonePercent),
    param("PatchVolumeParameter").named("Volume").type(&kMiniClonePercent).byDefault(0.5f),
    param("LegatoPriority").named("Note Priority").type(&kMiniClonePriorities),
    param("FilterModel").named("Filter Model").type(&kMiniCloneFilterModels).hint(5),
    param("ExternalInputEnabled").named("External Input On").type(&kMiniCloneOnOff),
    param("PitchBendUpRange").named("Pitch Bend Up").type(&kMiniCloneBendRange).byDefault(1.0f / 12.0f),
    param("PitchBendDownRange").named("Pitch Bend Down").type(&kMiniCloneBendRange).byDefault(1.0f / 12.0f),
    param("ModWheelTrim").named("Mod Wheel Trim").type(&kMiniClonePercent).byDefault(1.0f),
    param("Oscillator2Modulation").named("Osc2 Modulation").type(&kMiniCloneOnOff).hint(7),
    param("Oscillator3Modulation").named("Osc3 Modulation").type(&kMiniCloneOnOff).hint(7),
    param("GlobalPitchTune").named("Global Pitch").type(&kMiniCloneSemitones12).byDefault(0.5f),
    param("LfoDirection").named("Lfo Direction").type(&kMiniCloneLfoDirections).hint(7).byDefault(1.0f),
    param("LfoLevel").named("Lfo Range").type(&kMiniClonePercent).hint(7).byDefault(1.0f),
    param("VcaModulation").named("VCA Modulation").type(&kMiniCloneOnOff).hint(7),
});

} // namespace

// Points at the first of kCount rows, to be indexed with the Index enum. The rows are built by
// static initialisation, so a static initialiser in another source file must not rely on them.
const vqParameterInfo* table() { return kMiniCloneRows.data(); }
const vqParameterTypeString* polyphonyType() { return &kMiniClonePolyphony; }
const vqParameterTypeString* divisionType() { return &kMiniCloneDivisions; }
const vqParameterInterpolated<vqParameterTypeExp>* lfoRateType() { return &kMiniCloneLfoRate; }
const vqParameterInterpolated<vqParameterTypeExp>* cutoffType() { return &kMiniCloneCutoff; }
const vqParameterTypeBiSquared* semitones7Type() { return &kMiniCloneSemitones7; }
const vqParameterTypeBiSquared* semitones12Type() { return &kMiniCloneSemitones12; }
const vqParameterTypeInt* bendRangeType() { return &kMiniCloneBendRange; }
const vqParameterTypeString* noiseColorType() { return &kMiniCloneNoiseColors; }

// Rounds to the nearest entry, so inner entries each cover 1/(n − 1) of the travel and the two end
// entries half of that. With n = 3, position 0.5 gives 1.5 and so entry 1. Needs n of at least 1.
int stepOf(float v, int n)
{
    // Written as a negated comparison because NaN fails every comparison; v <= 0 would let it
    // through to the integer cast.
    if (!(v > 0.0f))
        return 0;
    const float position = v * static_cast<float>(n - 1) + 0.5f;
    // Tested before the cast, since converting a float too large for int is undefined; it also
    // holds positions above 1 to the last entry.
    if (position >= static_cast<float>(n - 1))
        return n - 1;
    return static_cast<int>(position);
}

} // namespace MiniCloneParameters

} // namespace Ysk::Z5M
