/*
 * Describes the drum synth's parameters as one constant table, in which each row points to a
 * shared type object that turns a value into text. Callers take the table once and read a row by
 * its position, so the row order is part of the contract. Two rows depend on other settings: the
 * model names change with the instrument and the membrane pitch range with a times-ten switch, and
 * small lookup functions hand out the type that fits. The objects here are constant and live as
 * long as the program, so the returned pointers are borrowed and need no release.
 */
#include "dsp/voice-managed-synths/drum/DrumSynthParameters.h"

#include "dsp/base/ValueText.h"

namespace Ysk::Z5M {

// Shows a word in place of a number at the bottom of the glide range and leaves the rest to the
// exponential base type. The buffer size is passed on in both branches, so either writer knows its
// limit.
void vqParameterTypeGlide::formatValue(char* out, std::size_t capacity, float v) const
{
    // The test is strict: a v equal to kOffBelow is already written as a number. A NaN also fails
    // it and reaches the base class.
    if (v < kOffBelow)
        ValueText::copy(out, capacity, "Off");
    else
        vqParameterTypeExp::formatValue(out, capacity, v);
}

// Uses the same threshold as formatValue, so the number and its unit switch together. If only one
// of the two were changed, the text and the unit would disagree for the values between the
// thresholds.
void vqParameterTypeGlide::getUnit(char* out, std::size_t capacity, float v) const
{
    if (v < kOffBelow)
        ValueText::copy(out, capacity, "");
    else
        vqParameterTypeExp::getUnit(out, capacity, v);
}

namespace {

// One object serves many rows, which works because the types are constant and hold nothing that
// belongs to a single parameter. The reserved and unused rows of the table use it too: they keep
// their places so that the rows after them do not move.
const vqParameterTypePercent kDrumPercentType;
// Each row with this type, Velo2 and the Tune rows, starts at 0.5, the midpoint of the 0 to 1
// scale.
const vqParameterTypeBiPercent kDrumBiPercentType;
// Rows of this type have a default of exactly 0 or 1. Of the rows that switch a sound section on,
// KOn and MK9On start at 1 and the others at 0, so a default sound has two sections enabled.
const vqParameterTypeOnOff kDrumOnOffType;
// Runs from -100 to +12 dB, and the plus flag in the format prints a sign for gains as well: 3
// becomes +3.0. MKtLevel and MKt2Level do not use this type but the percent type, so level rows
// cannot all be read as decibels.
const vqParameterTypedB kDrumLevelType("dB", "%+.1f", -100.0f, 12.0f, nullptr);
// Shared by the hold rows of the kick, MKt, MGn, MSm and MK9 groups, so a new range here changes
// what a stored position means in all of them. On a straight scale the 0.25 of KHold is 125 ms.
const vqParameterTypeFloat kDrumHoldType("ms", "%.0f", 0.0f, 500.0f);
// Used by both KFreq and MK9Freq, which also share the default 0.3. On a straight scale that is 30
// + 0.3 * 50 = 45 Hz.
const vqParameterTypeFloat kDrumKickPitchType("Hz", "%.0f", 30.0f, 80.0f);
// The range that MKtFreq and MKt2Freq carry in the table. It holds while the times-ten switch is
// off; membranePitchType picks between this object and the next one.
const vqParameterTypeFloat kDrumMembranePitchType("Hz", "%.0f", 30.0f, 1000.0f);
// No table row points here; it is reached only through membranePitchType. Both ends are ten times
// those of the plain range, so the same position means ten times the pitch: on a straight scale
// 0.1 is 127 Hz there and 1270 Hz here. Change the two ranges together to keep that factor.
const vqParameterTypeFloat kDrumMembranePitchX10Type("Hz", "%.0f", 300.0f, 10000.0f);
const vqParameterTypeFloat kDrumFade100Type("ms", "%.0f", 0.0f, 100.0f);
const vqParameterTypeFloat kDrumFade50Type("ms", "%.0f", 0.0f, 50.0f);
// Two decimals, unlike the other millisecond types here, because the whole range is only 10 ms and
// whole numbers would show just eleven different values.
const vqParameterTypeFloat kDrumAttack10Type("ms", "%.2f", 0.0f, 10.0f);
const vqParameterTypeFloat kDrumStart200Type("ms", "%.0f", 0.0f, 200.0f);
// Only MRmFreq1 is set in Hz. Its default 0.0305 is 100 + 0.0305 * 3900, about 219 Hz, on a
// straight scale.
const vqParameterTypeFloat kDrumMetalPitchType("Hz", "%.0f", 100.0f, 4000.0f);
// For MRmFreq2 and MRmFreq3, which run from 1 to 20 rather than in Hz. On a straight scale their
// defaults 0.067 and 0.1865 come to about 2.27 and 4.54.
const vqParameterTypeFloat kDrumRatioType("", "%.2f", 1.0f, 20.0f);
// Counted in microseconds, so the top of 5000 is 5 ms. Code that reads MK9NoiseAtt must not treat
// it like the millisecond rows: its default 0.4 is 2000 us, or 2 ms, on a straight scale.
const vqParameterTypeFloat kDrumMicrosecondsType("us", "%.0f", 0.0f, 5000.0f);
// The lowest start pitch, 80 Hz, is also the highest value of kDrumKickPitchType, so within these
// ranges a kick's start pitch is never below its base pitch. Widening either range at that end
// would allow a sweep that rises. The two rows that use it default to 1.0, the top end.
const vqParameterTypeExp kDrumStartPitchType("Hz", "%.0f", 80.0f, 14000.0f);
const vqParameterTypeExp kDrumFmRatioType("*Freq", "%.3f", 0.125f, 100.0f);
// Expressed as a rate, so a higher value means shorter gaps: 2 Hz is one cycle in 500 ms and 1000
// Hz one in 1 ms.
const vqParameterTypeExp kDrumGrainSpeedType("Hz", "%.2f", 2.0f, 1000.0f);
// An exponential scale needs a lower end above zero, so the shortest fade is 0.1 ms and not 0. The
// three MSm fade rows default to 0.0, which is that lower end.
const vqParameterTypeExp kDrumFadeInType("ms", "%.1f", 0.1f, 500.0f);
// Takes no arguments here, as the class itself sets the range along with the threshold that
// formatValue and getUnit test.
const vqParameterTypeGlide kDrumGlideType;
// The position of a name is the instrument number that modelType takes, so Kick is 0 and
// Percussion is 7. Reordering these names without reordering kDrumModelTypes would show one
// instrument's models under another.
const vqParameterTypeString kDrumInstrumentType("Kick|Snare|Clap|Hi-Hat|Ride|Crash|Tom|Percussion", -1);
// One list of models per instrument, in the order of kDrumInstrumentType. The lists differ in
// length, from three names for the clap to fourteen for percussion, so a model number that is
// valid for one instrument may lie past the end for another; listName covers that case when it
// looks up a name. A new instrument needs an entry here, a name in the list above and a matching
// kInstrumentCount.
const vqParameterTypeString kDrumModelTypes[DrumParameters::kInstrumentCount] = {
    {"Eighty|Ninety|Driven 8|Hybrid|Trance|Natural A|Natural B|Hard 1|Hard 2|Clipped", -1},
    {"Eighty|Ninety|Natural|Ring|Comp A|Comp B|Bandpass", -1},
    {"Noise|Clap|Click", -1},
    {"Eighty|Noise|Ninety A|Ninety B|Electric|Complex|Bandpass", -1},
    {"Ninety|Eighty|Complex|Bandpass", -1},
    {"Eighty|Ninety|Noise|Complex|Bandpass", -1},
    {"Ninety|Natural|Eighty|Pitch", -1},
    {"Rim 9|Stick 8|Rim|Cowbell|Clave 8|Conga 8|Conga|Bongo|Tambourine|Shaker|Darbuka|Timpani|Tabla|FM Synth", -1},
};
// None takes step 0, so Param n sits at step n. The parameters it names are table rows 8 to 15,
// which puts Param n at row 7 + n: Param 3 is step 3 and row 10.
const vqParameterTypeString kDrumVelocityTargetType("None|Param 1|Param 2|Param 3|Param 4|Param 5|Param 6|Param 7|Param 8", -1);
const vqParameterTypeString kDrumSpectrumType("Kettle|Conga", -1);
// The bare numbers are places counted from one, while steps count from zero, so the name 4 is step
// 3.
const vqParameterTypeString kDrumBandSetType("Noise|OH909|RD909|4|5|6", -1);
// Steps are found by position, so a name can be reworded freely, but inserting or moving one
// changes which choice the later steps stand for. The same holds for each list here.
const vqParameterTypeString kDrumBandpassType("24LH R:L|24LH R:H|6L24H R:H|CLAP MD|2BP Mix|BP Mix", -1);
const vqParameterTypeString kDrumGrainModeType("Count|Env-Rand|Env", -1);
// Label and step differ by one here too: 808-1 is step 0, 909-CR is step 6 and the name 8 is step
// 7. All three MSm sections choose from this one list.
const vqParameterTypeString kDrumSampleChoiceType("808-1|808-2|808-3|808-4|808-5|909-CL|909-CR|8|9|10|11|12|13|14|15|", -1);
const vqParameterTypeString kDrumSampleClipType("Normal|Clip|Swing", -1);
// The names are not in rising order and two of them begin with 24, so a slope must be taken from
// the step, not by parsing the text.
const vqParameterTypeString kDrumSlopeType("24|18|12|24db LIN-DEC", -1);
const vqParameterTypeString kDrumK9ModeType("80old|808|909|90old", -1);

// Columns in order are short name, longer name, type, a null pointer, the row's own position, a
// group number, the default and a zero. The position runs from 0 to 281 without gaps and must
// match the row's place. Groups rise from 0 for the general rows to 10 for MK9. Defaults lie on a
// 0 to 1 scale, not in display units: KFreq has 0.3 though its range begins at 30 Hz. Too many
// rows fail to compile, but a missing one may not. MKt2 and MGn2 repeat MKt and MGn 65 rows later,
// as with MKtPitch at 60 and MKt2Pitch at 125.
const vqParameterInfo kDrumTable[DrumRow::kCount] = {
    {"Model", "Model", &kDrumModelTypes[0], nullptr, 0, 0, 0.0f, 0},
    {"Volume", "Volume", &kDrumPercentType, nullptr, 1, 0, 0.7f, 0},
    {"Velo", "Velocity", &kDrumPercentType, nullptr, 2, 0, 1.0f, 0},
    {"Velo2", "Velocity 2", &kDrumBiPercentType, nullptr, 3, 0, 0.5f, 0},
    {"Velo2Target", "Velocity 2 Target", &kDrumVelocityTargetType, nullptr, 4, 0, 0.0f, 0},
    {"Oneshot", "One-Shot", &kDrumOnOffType, nullptr, 5, 0, 1.0f, 0},
    {"GlideTime", "Glide Time", &kDrumGlideType, nullptr, 6, 0, 0.3f, 0},
    {"Chromatic", "Chromatic", &kDrumOnOffType, nullptr, 7, 0, 1.0f, 0},
    {"Macro1", "Parameter 1", &kDrumPercentType, nullptr, 8, 0, 0.5f, 0},
    {"Macro2", "Parameter 2", &kDrumPercentType, nullptr, 9, 0, 0.5f, 0},
    {"Macro3", "Parameter 3", &kDrumPercentType, nullptr, 10, 0, 0.5f, 0},
    {"Macro4", "Parameter 4", &kDrumPercentType, nullptr, 11, 0, 0.5f, 0},
    {"Macro5", "Parameter 5", &kDrumPercentType, nullptr, 12, 0, 0.5f, 0},
    {"Macro6", "Parameter 6", &kDrumPercentType, nullptr, 13, 0, 0.5f, 0},
    {"Macro7", "Parameter 7", &kDrumPercentType, nullptr, 14, 0, 0.5f, 0},
    {"Macro8", "Parameter 8", &kDrumPercentType, nullptr, 15, 0, 0.5f, 0},
    {"Instrument", "Instrument", &kDrumInstrumentType, nullptr, 16, 0, 0.0f, 0},
    {"KOn", "Kick On", &kDrumOnOffType, nullptr, 17, 1, 1.0f, 0},
    {"KLevel", "Kick Level", &kDrumLevelType, nullptr, 18, 1, 0.7f, 0},
    {"KHold", "Kick Hold", &kDrumHoldType, nullptr, 19, 1, 0.25f, 0},
    {"KDecay", "Kick Decay", &kDrumPercentType, nullptr, 20, 1, 0.5f, 0},
    {"KClick", "KClick", &kDrumPercentType, nullptr, 21, 1, 0.0f, 0},
    {"KFreq", "Kick Freq", &kDrumKickPitchType, nullptr, 22, 1, 0.3f, 0},
    {"KStartFreq", "Kick Start Pitch", &kDrumStartPitchType, nullptr, 23, 1, 1.0f, 0},
    {"KPitchSpeed", "Kick Pitch Speed", &kDrumPercentType, nullptr, 24, 1, 0.5f, 0},
    {"KPitchSpeedTweak", "KPitchSpeedTweak", &kDrumPercentType, nullptr, 25, 1, 1.0f, 0},
    {"KAttack", "Kick Attach", &kDrumPercentType, nullptr, 26, 1, 0.6f, 0},
    {"KPunch", "Kick Punch", &kDrumPercentType, nullptr, 27, 1, 0.7f, 0},
    {"KRumble", "Kick Rumble", &kDrumPercentType, nullptr, 28, 1, 0.0f, 0},
    {"KDist", "Kick Dist", &kDrumPercentType, nullptr, 29, 1, 0.0f, 0},
    {"KDistType", "Kick Dist Alt", &kDrumOnOffType, nullptr, 30, 1, 0.0f, 0},
    {"KHarm", "Kick Harm", &kDrumPercentType, nullptr, 31, 1, 0.0f, 0},
    {"KHarmTrack", "Kick Harm Track", &kDrumOnOffType, nullptr, 32, 1, 0.0f, 0},
    {"KHarmDecay", "Kick Harm Decay", &kDrumPercentType, nullptr, 33, 1, 0.3f, 0},
    {"KClickNoizLev", "Kick Click-Noize Level", &kDrumPercentType, nullptr, 34, 1, 0.5f, 0},
    {"KClickNoizStyle", "Kick Click-Noize Style", &kDrumPercentType, nullptr, 35, 1, 1.0f, 0},
    {"KClickNoizFilt", "Kick Click-Noize Colour", &kDrumPercentType, nullptr, 36, 1, 0.9f, 0},
    {"KClickNoizDec", "Kick Click-Noize Decay", &kDrumPercentType, nullptr, 37, 1, 0.2f, 0},
    {"KClickNoizFiltDec", "Kick Click-Noize Filter Decay", &kDrumPercentType, nullptr, 38, 1, 0.5f, 0},
    {"KClickNoizPitch", "Kick Click-Noize Tune", &kDrumPercentType, nullptr, 39, 1, 0.5f, 0},
    {"KHarm05", "KHarm05", &kDrumPercentType, nullptr, 40, 1, 0.0f, 0},
    {"KRumbleFadeIn", "KRumbleFadeIn", &kDrumFade100Type, nullptr, 41, 1, 0.0f, 0},
    {"KStartDec", "KStartDec", &kDrumFade50Type, nullptr, 42, 1, 0.0f, 0},
    {"KReserved4", "KReserved4", &kDrumPercentType, nullptr, 43, 1, 0.5f, 0},
    {"KReserved5", "KReserved5", &kDrumPercentType, nullptr, 44, 1, 1.0f, 0},
    {"MKtOn", "MKtOn", &kDrumOnOffType, nullptr, 45, 1, 0.0f, 0},
    {"MKtLevel", "MKtLevel", &kDrumPercentType, nullptr, 46, 2, 0.5f, 0},
    {"MKtFreq", "MKtFreq", &kDrumMembranePitchType, nullptr, 47, 2, 0.1f, 0},
    {"MKtFreqX10", "MKtFreqX10", &kDrumOnOffType, nullptr, 48, 2, 0.0f, 0},
    {"MKtDecay", "MKtDecay", &kDrumPercentType, nullptr, 49, 2, 0.45f, 0},
    {"MKtRelease", "MKtRelease", &kDrumPercentType, nullptr, 50, 2, 0.5f, 0},
    {"MKtAttack", "MKtAttack", &kDrumAttack10Type, nullptr, 51, 2, 0.5f, 0},
    {"MKtSpike", "MKtSpike", &kDrumPercentType, nullptr, 52, 2, 0.0f, 0},
    {"MKtSpikeDecay", "MKtSpikeDecay", &kDrumPercentType, nullptr, 53, 2, 0.2f, 0},
    {"MKtHarmLevel", "MKtHarmLevel", &kDrumPercentType, nullptr, 54, 2, 0.8f, 0},
    {"MKtHarmDamp", "MKtHarmDecay", &kDrumPercentType, nullptr, 55, 2, 0.7f, 0},
    {"MKtHarmHigh", "MKtHarmHigh", &kDrumPercentType, nullptr, 56, 2, 0.7f, 0},
    {"MKtHarmWidth", "MKtHarmWidth", &kDrumPercentType, nullptr, 57, 2, 0.5f, 0},
    {"MKtSpectrum", "MKtSpectrum", &kDrumSpectrumType, nullptr, 58, 2, 0.0f, 0},
    {"MKtHarmonizeSpeed", "Harmonize Speed", &kDrumPercentType, nullptr, 59, 2, 0.0f, 0},
    {"MKtPitch", "MKtPitch", &kDrumPercentType, nullptr, 60, 2, 0.15f, 0},
    {"MKtPitchDecay", "MKtPitchDecay", &kDrumPercentType, nullptr, 61, 2, 0.3f, 0},
    {"MKtFM", "MKtFM", &kDrumPercentType, nullptr, 62, 2, 0.0f, 0},
    {"MKtFMModFreq", "MKtFMModFreq", &kDrumFmRatioType, nullptr, 63, 2, 0.2f, 0},
    {"MKtFMModShape", "MKtFMModShape", &kDrumPercentType, nullptr, 64, 2, 0.0f, 0},
    {"MKtFMDecay", "MKtFMDecay", &kDrumPercentType, nullptr, 65, 2, 1.0f, 0},
    {"MKtFMModPitchTrack", "MKtFMModPitchTrack", &kDrumOnOffType, nullptr, 66, 2, 0.0f, 0},
    {"MKtFM2", "MKtFM2", &kDrumPercentType, nullptr, 67, 2, 0.0f, 0},
    {"MKtFM2ModFreq", "MKtFM2ModFreq", &kDrumFmRatioType, nullptr, 68, 2, 0.2f, 0},
    {"MKtFM2ModShape", "MKtFM2ModShape", &kDrumPercentType, nullptr, 69, 2, 0.0f, 0},
    {"MKtFM2Decay", "MKtFM2Decay", &kDrumPercentType, nullptr, 70, 2, 1.0f, 0},
    {"MKtFM2ModPitchTrack", "MKtFM2ModPitchTrack", &kDrumOnOffType, nullptr, 71, 2, 0.0f, 0},
    {"MKtFM2ToFM1", "MKtFM2ToFM1", &kDrumOnOffType, nullptr, 72, 2, 0.0f, 0},
    {"MKtDist", "MKtDist", &kDrumPercentType, nullptr, 73, 2, 0.0f, 0},
    {"MKtDistDecay", "MKtDistDecay", &kDrumPercentType, nullptr, 74, 2, 1.0f, 0},
    {"MKtHold", "MKtHold", &kDrumHoldType, nullptr, 75, 2, 0.0f, 0},
    {"MKtReserved2", "MKtReserved2", &kDrumPercentType, nullptr, 76, 2, 0.0f, 0},
    {"MKtReserved3", "MKtReserved3", &kDrumPercentType, nullptr, 77, 2, 0.0f, 0},
    {"MKtReserved4", "MKtReserved4", &kDrumPercentType, nullptr, 78, 2, 0.5f, 0},
    {"MKtReserved5", "MKtReserved5", &kDrumPercentType, nullptr, 79, 2, 1.0f, 0},
    {"MGnOn", "MGnOn", &kDrumOnOffType, nullptr, 80, 3, 0.0f, 0},
    {"MGnLevel", "MGnLevel", &kDrumLevelType, nullptr, 81, 3, 0.5f, 0},
    {"MGnWidth", "MGnWidth", &kDrumPercentType, nullptr, 82, 3, 1.0f, 0},
    {"MGnHold", "MGnHold", &kDrumHoldType, nullptr, 83, 3, 0.25f, 0},
    {"MGnDecay", "MGnDecay", &kDrumPercentType, nullptr, 84, 3, 0.5f, 0},
    {"MGnRelease", "MGnRelease", &kDrumPercentType, nullptr, 85, 3, 0.5f, 0},
    {"MGnMidFreq", "MGnMidFreq", &kDrumPercentType, nullptr, 86, 3, 0.5f, 0},
    {"MGnBandWidth", "MGnBandWidth", &kDrumPercentType, nullptr, 87, 3, 1.0f, 0},
    {"MGnFilterReso", "MGnFilterReso", &kDrumPercentType, nullptr, 88, 3, 0.0f, 0},
    {"MGnFilterDecay", "MGnFilterDecay", &kDrumPercentType, nullptr, 89, 3, 0.5f, 0},
    {"MGnFilterEnvDepth", "MGnFilterEnvDepth", &kDrumPercentType, nullptr, 90, 3, 0.0f, 0},
    {"MGnGrainSmooth", "MGnGrainSmooth", &kDrumPercentType, nullptr, 91, 3, 0.0f, 0},
    {"MGnGrainDecay", "MGnGrainDecay", &kDrumPercentType, nullptr, 92, 3, 0.5f, 0},
    {"MGnGrainSpeed", "MGnGrainSpeed", &kDrumGrainSpeedType, nullptr, 93, 3, 1.0f, 0},
    {"MGnGrainSpeedVari", "MGnGrainSpeedVari", &kDrumPercentType, nullptr, 94, 3, 0.5f, 0},
    {"MGnGrainSpeedEnvDepth", "MGnGrainSpeedEnvDepth", &kDrumPercentType, nullptr, 95, 3, 0.0f, 0},
    {"MGnGrainSpeedDecay", "MGnGrainSpeedDecay", &kDrumPercentType, nullptr, 96, 3, 0.5f, 0},
    {"MGnDensity", "MGnDensity", &kDrumPercentType, nullptr, 97, 3, 1.0f, 0},
    {"MGnDensityEnvDepth", "MGnDensityEnvDepth", &kDrumPercentType, nullptr, 98, 3, 0.0f, 0},
    {"MGnDensityDecay", "MGnDensityDecay", &kDrumPercentType, nullptr, 99, 3, 0.75f, 0},
    {"MGnTune", "MGnTune", &kDrumBiPercentType, nullptr, 100, 3, 0.5f, 0},
    {"MGnAntiBoost", "MGnAntiBoost", &kDrumPercentType, nullptr, 101, 3, 0.0f, 0},
    {"MGnUnused", "MGnUnused", &kDrumPercentType, nullptr, 102, 3, 0.3f, 0},
    {"MGnSpike", "MGnSpike", &kDrumPercentType, nullptr, 103, 3, 0.5f, 0},
    {"MGnSpikeLen", "MGnSpikeLen", &kDrumPercentType, nullptr, 104, 3, 0.5f, 0},
    {"MGnSpektrum", "MGnSpektrum", &kDrumBandSetType, nullptr, 105, 3, 0.0f, 0},
    {"MGnStart", "MGnStart", &kDrumStart200Type, nullptr, 106, 3, 0.0f, 0},
    {"MGnBandpass", "MGnBandpass", &kDrumBandpassType, nullptr, 107, 3, 0.0f, 0},
    {"MGnTweakVol", "MGnTweakVol", &kDrumPercentType, nullptr, 108, 3, 0.5f, 0},
    {"MGnGrainMode", "MGnGrainMode", &kDrumGrainModeType, nullptr, 109, 3, 1.0f, 0},
    {"MKt2On", "MKt2On", &kDrumOnOffType, nullptr, 110, 4, 0.0f, 0},
    {"MKt2Level", "MKt2Level", &kDrumPercentType, nullptr, 111, 4, 0.5f, 0},
    {"MKt2Freq", "MKt2Freq", &kDrumMembranePitchType, nullptr, 112, 4, 0.1f, 0},
    {"MKt2FreqX10", "MKt2FreqX10", &kDrumOnOffType, nullptr, 113, 4, 0.0f, 0},
    {"MKt2Decay", "MKt2Decay", &kDrumPercentType, nullptr, 114, 4, 0.45f, 0},
    {"MKt2Release", "MKt2Release", &kDrumPercentType, nullptr, 115, 4, 0.5f, 0},
    {"MKt2Attack", "MKt2Attack", &kDrumAttack10Type, nullptr, 116, 4, 0.5f, 0},
    {"MKt2Spike", "MKt2Spike", &kDrumPercentType, nullptr, 117, 4, 0.0f, 0},
    {"MKt2SpikeDecay", "MKt2SpikeDecay", &kDrumPercentType, nullptr, 118, 4, 0.2f, 0},
    {"MKt2HarmLevel", "MKt2HarmLevel", &kDrumPercentType, nullptr, 119, 4, 0.8f, 0},
    {"MKt2HarmDamp", "MKt2HarmDecay", &kDrumPercentType, nullptr, 120, 4, 0.7f, 0},
    {"MKt2HarmHigh", "MKt2HarmHigh", &kDrumPercentType, nullptr, 121, 4, 0.7f, 0},
    {"MKt2HarmWidth", "MKt2HarmWidth", &kDrumPercentType, nullptr, 122, 4, 0.5f, 0},
    {"MKt2Spectrum", "MKt2Spectrum", &kDrumSpectrumType, nullptr, 123, 4, 0.0f, 0},
    {"MKt2HarmonizeSpeed", "MKt2HarmonizeSpeed", &kDrumPercentType, nullptr, 124, 4, 0.0f, 0},
    {"MKt2Pitch", "MKt2Pitch", &kDrumPercentType, nullptr, 125, 4, 0.15f, 0},
    {"MKt2PitchDecay", "MKt2PitchDecay", &kDrumPercentType, nullptr, 126, 4, 0.3f, 0},
    {"MKt2FM", "MKt2FM", &kDrumPercentType, nullptr, 127, 4, 0.0f, 0},
    {"MKt2FMModFreq", "MKt2FMModFreq", &kDrumFmRatioType, nullptr, 128, 4, 0.2f, 0},
    {"MKt2FMModShape", "MKt2FMModShape", &kDrumPercentType, nullptr, 129, 4, 0.0f, 0},
    {"MKt2FMDecay", "MKt2FMDecay", &kDrumPercentType, nullptr, 130, 4, 1.0f, 0},
    {"MKt2FMModPitchTrack", "MKt2FMModPitchTrack", &kDrumOnOffType, nullptr, 131, 4, 0.0f, 0},
    {"MKt2FM2", "MKt2FM2", &kDrumPercentType, nullptr, 132, 4, 0.0f, 0},
    {"MKt2FM2ModFreq", "MKt2FM2ModFreq", &kDrumFmRatioType, nullptr, 133, 4, 0.2f, 0},
    {"MKt2FM2ModShape", "MKt2FM2ModShape", &kDrumPercentType, nullptr, 134, 4, 0.0f, 0},
    {"MKt2FM2Decay", "MKt2FM2Decay", &kDrumPercentType, nullptr, 135, 4, 1.0f, 0},
    {"MKt2FM2ModPitchTrack", "MKt2FM2ModPitchTrack", &kDrumOnOffType, nullptr, 136, 4, 0.0f, 0},
    {"MKt2FM2ToFM1", "MKt2FM2ToFM1", &kDrumOnOffType, nullptr, 137, 4, 0.0f, 0},
    {"MKt2Dist", "MKt2Dist", &kDrumPercentType, nullptr, 138, 4, 0.0f, 0},
    {"MKt2DistDecay", "MKt2DistDecay", &kDrumPercentType, nullptr, 139, 4, 1.0f, 0},
    {"MKt2Hold", "MKt2Hold", &kDrumHoldType, nullptr, 140, 4, 0.0f, 0},
    {"MKt2Reserved2", "MKt2Reserved2", &kDrumPercentType, nullptr, 141, 4, 0.0f, 0},
    {"MKt2Reserved3", "MKt2Reserved3", &kDrumPercentType, nullptr, 142, 4, 0.0f, 0},
    {"MKt2Reserved4", "MKt2Reserved4", &kDrumPercentType, nullptr, 143, 4, 0.5f, 0},
    {"MKt2Reserved5", "MKt2Reserved5", &kDrumPercentType, nullptr, 144, 4, 1.0f, 0},
    {"MGn2On", "MGn2On", &kDrumOnOffType, nullptr, 145, 5, 0.0f, 0},
    {"MGn2Level", "MGn2Level", &kDrumLevelType, nullptr, 146, 5, 0.5f, 0},
    {"MGn2Width", "MGn2Width", &kDrumPercentType, nullptr, 147, 5, 1.0f, 0},
    {"MGn2Hold", "MGn2Hold", &kDrumHoldType, nullptr, 148, 5, 0.25f, 0},
    {"MGn2Decay", "MGn2Decay", &kDrumPercentType, nullptr, 149, 5, 0.5f, 0},
    {"MGn2Release", "MGn2Release", &kDrumPercentType, nullptr, 150, 5, 0.5f, 0},
    {"MGn2MidFreq", "MGn2MidFreq", &kDrumPercentType, nullptr, 151, 5, 0.5f, 0},
    {"MGn2BandWidth", "MGn2BandWidth", &kDrumPercentType, nullptr, 152, 5, 1.0f, 0},
    {"MGn2FilterReso", "MGn2FilterReso", &kDrumPercentType, nullptr, 153, 5, 0.0f, 0},
    {"MGn2FilterDecay", "MGn2FilterDecay", &kDrumPercentType, nullptr, 154, 5, 0.5f, 0},
    {"MGn2FilterEnvDepth", "MGn2FilterEnvDepth", &kDrumPercentType, nullptr, 155, 5, 0.0f, 0},
    {"MGn2GrainSmooth", "MGn2GrainSmooth", &kDrumPercentType, nullptr, 156, 5, 0.0f, 0},
    {"MGn2GrainDecay", "MGn2GrainDecay", &kDrumPercentType, nullptr, 157, 5, 0.5f, 0},
    {"MGn2GrainSpeed", "MGn2GrainSpeed", &kDrumGrainSpeedType, nullptr, 158, 5, 1.0f, 0},
    {"MGn2GrainSpeedVari", "MGn2GrainSpeedVari", &kDrumPercentType, nullptr, 159, 5, 0.5f, 0},
    {"MGn2GrainSpeedEnvDepth", "MGn2GrainSpeedEnvDepth", &kDrumPercentType, nullptr, 160, 5, 0.0f, 0},
    {"MGn2GrainSpeedDecay", "MGn2GrainSpeedDecay", &kDrumPercentType, nullptr, 161, 5, 0.5f, 0},
    {"MGn2Density", "MGn2Density", &kDrumPercentType, nullptr, 162, 5, 1.0f, 0},
    {"MGn2DensityEnvDepth", "MGn2DensityEnvDepth", &kDrumPercentType, nullptr, 163, 5, 0.0f, 0},
    {"MGn2DensityDecay", "MGn2DensityDecay", &kDrumPercentType, nullptr, 164, 5, 0.75f, 0},
    {"MGn2Tune", "MGn2Tune", &kDrumBiPercentType, nullptr, 165, 5, 0.5f, 0},
    {"MGn2AntiBoost", "MGn2AntiBoost", &kDrumPercentType, nullptr, 166, 5, 0.0f, 0},
    {"MGn2Unused", "MGn2Unused", &kDrumPercentType, nullptr, 167, 5, 0.3f, 0},
    {"MGn2Spike", "MGn2Spike", &kDrumPercentType, nullptr, 168, 5, 0.5f, 0},
    {"MGn2SpikeLen", "MGn2SpikeLen", &kDrumPercentType, nullptr, 169, 5, 0.5f, 0},
    {"MGn2Spektrum", "MGn2Spektrum", &kDrumBandSetType, nullptr, 170, 5, 0.0f, 0},
    {"MGn2Start", "MGn2Start", &kDrumStart200Type, nullptr, 171, 5, 0.0f, 0},
    {"MGn2Bandpass", "MGn2Bandpass", &kDrumBandpassType, nullptr, 172, 5, 0.0f, 0},
    {"MGn2TweakVol", "MGn2TweakVol", &kDrumPercentType, nullptr, 173, 5, 0.5f, 0},
    {"MGn2GrainMode", "MGn2GrainMode", &kDrumGrainModeType, nullptr, 174, 5, 1.0f, 0},
    {"MSm1On", "MSm1On", &kDrumOnOffType, nullptr, 175, 6, 0.0f, 0},
    {"MSm1Sample", "MSm1Sample", &kDrumSampleChoiceType, nullptr, 176, 6, 0.0f, 0},
    {"MSm1Tune", "MSm1Tune", &kDrumBiPercentType, nullptr, 177, 6, 0.5f, 0},
    {"MSm1Level", "MSm1Level", &kDrumLevelType, nullptr, 178, 6, 0.5f, 0},
    {"MSm1FadeIn", "MSm1FadeIn", &kDrumFadeInType, nullptr, 179, 6, 0.0f, 0},
    {"MSm1Spike", "MSm1Spike", &kDrumPercentType, nullptr, 180, 6, 0.0f, 0},
    {"MSm1SpikeDec", "MSm1SpikeDec", &kDrumPercentType, nullptr, 181, 6, 0.5f, 0},
    {"MSm1Hold", "MSm1Hold", &kDrumHoldType, nullptr, 182, 6, 0.5f, 0},
    {"MSm1Decay", "MSm1Decay", &kDrumPercentType, nullptr, 183, 6, 0.5f, 0},
    {"MSm1HoldDecay", "MSm1HoldDecay", &kDrumPercentType, nullptr, 184, 6, 0.5f, 0},
    {"MSm1Release", "MSm1Release", &kDrumPercentType, nullptr, 185, 6, 0.5f, 0},
    {"MSm1Width", "MSm1Width", &kDrumPercentType, nullptr, 186, 6, 1.0f, 0},
    {"MSm1FilterFreq", "MSm1FilterFreq", &kDrumPercentType, nullptr, 187, 6, 0.0f, 0},
    {"MSm1FilterReso", "MSm1FilterReso", &kDrumPercentType, nullptr, 188, 6, 0.0f, 0},
    {"MSm1LevelTweak", "MSm1LevelTweak", &kDrumPercentType, nullptr, 189, 6, 0.5f, 0},
    {"MSm1Clip", "MSm1Clip", &kDrumSampleClipType, nullptr, 190, 6, 0.0f, 0},
    {"MSm1ClipLPFreq", "MSm1ClipLPFreq", &kDrumPercentType, nullptr, 191, 6, 0.0f, 0},
    {"MSm1ClipLPMode", "MSm1ClipLPMode", &kDrumSlopeType, nullptr, 192, 6, 1.0f, 0},
    {"MSm1ClipLPReso", "MSm1ClipLPReso", &kDrumPercentType, nullptr, 193, 6, 1.0f, 0},
    {"MSm2On", "MSm2On", &kDrumOnOffType, nullptr, 194, 7, 0.0f, 0},
    {"MSm2Sample", "MSm2Sample", &kDrumSampleChoiceType, nullptr, 195, 7, 0.0f, 0},
    {"MSm2Tune", "MSm2Tune", &kDrumBiPercentType, nullptr, 196, 7, 0.5f, 0},
    {"MSm2Level", "MSm2Level", &kDrumLevelType, nullptr, 197, 7, 0.5f, 0},
    {"MSm2FadeIn", "MSm2FadeIn", &kDrumFadeInType, nullptr, 198, 7, 0.0f, 0},
    {"MSm2Spike", "MSm2Spike", &kDrumPercentType, nullptr, 199, 7, 0.0f, 0},
    {"MSm2SpikeDec", "MSm2SpikeDec", &kDrumPercentType, nullptr, 200, 7, 0.5f, 0},
    {"MSm2Hold", "MSm2Hold", &kDrumHoldType, nullptr, 201, 7, 0.5f, 0},
    {"MSm2Decay", "MSm2Decay", &kDrumPercentType, nullptr, 202, 7, 0.5f, 0},
    {"MSm2HoldDecay", "MSm2HoldDecay", &kDrumPercentType, nullptr, 203, 7, 0.5f, 0},
    {"MSm2Release", "MSm2Release", &kDrumPercentType, nullptr, 204, 7, 0.5f, 0},
    {"MSm2Width", "MSm2Width", &kDrumPercentType, nullptr, 205, 7, 1.0f, 0},
    {"MSm2FilterFreq", "MSm2FilterFreq", &kDrumPercentType, nullptr, 206, 7, 0.0f, 0},
    {"MSm2FilterReso", "MSm2FilterReso", &kDrumPercentType, nullptr, 207, 7, 0.0f, 0},
    {"MSm2LevelTweak", "MSm2LevelTweak", &kDrumPercentType, nullptr, 208, 7, 0.5f, 0},
    {"MSm2Clip", "MSm2Clip", &kDrumSampleClipType, nullptr, 209, 7, 0.0f, 0},
    {"MSm2ClipLPFreq", "MSm2ClipLPFreq", &kDrumPercentType, nullptr, 210, 7, 0.0f, 0},
    {"MSm2ClipLPMode", "MSm2ClipLPMode", &kDrumSlopeType, nullptr, 211, 7, 1.0f, 0},
    {"MSm2ClipLPReso", "MSm2ClipLPReso", &kDrumPercentType, nullptr, 212, 7, 1.0f, 0},
    {"MSm3On", "MSm3On", &kDrumOnOffType, nullptr, 213, 8, 0.0f, 0},
    {"MSm3Sample", "MSm3Sample", &kDrumSampleChoiceType, nullptr, 214, 8, 0.0f, 0},
    {"MSm3Tune", "MSm3Tune", &kDrumBiPercentType, nullptr, 215, 8, 0.5f, 0},
    {"MSm3Level", "MSm3Level", &kDrumLevelType, nullptr, 216, 8, 0.5f, 0},
    {"MSm3FadeIn", "MSm3FadeIn", &kDrumFadeInType, nullptr, 217, 8, 0.0f, 0},
    {"MSm3Spike", "MSm3Spike", &kDrumPercentType, nullptr, 218, 8, 0.0f, 0},
    {"MSm3SpikeDec", "MSm3SpikeDec", &kDrumPercentType, nullptr, 219, 8, 0.5f, 0},
    {"MSm3Hold", "MSm3Hold", &kDrumHoldType, nullptr, 220, 8, 0.5f, 0},
    {"MSm3Decay", "MSm3Decay", &kDrumPercentType, nullptr, 221, 8, 0.5f, 0},
    {"MSm3HoldDecay", "MSm3HoldDecay", &kDrumPercentType, nullptr, 222, 8, 0.5f, 0},
    {"MSm3Release", "MSm3Release", &kDrumPercentType, nullptr, 223, 8, 0.5f, 0},
    {"MSm3Width", "MSm3Width", &kDrumPercentType, nullptr, 224, 8, 1.0f, 0},
    {"MSm3FilterFreq", "MSm3FilterFreq", &kDrumPercentType, nullptr, 225, 8, 0.0f, 0},
    {"MSm3FilterReso", "MSm3FilterReso", &kDrumPercentType, nullptr, 226, 8, 0.0f, 0},
    {"MSm3LevelTweak", "MSm3LevelTweak", &kDrumPercentType, nullptr, 227, 8, 0.5f, 0},
    {"MSm3Clip", "MSm3Clip", &kDrumSampleClipType, nullptr, 228, 8, 0.5f, 0},
    {"MSm3ClipLPFreq", "MSm3ClipLPFreq", &kDrumPercentType, nullptr, 229, 8, 0.0f, 0},
    {"MSm3ClipLPMode", "MSm3ClipLPMode", &kDrumSlopeType, nullptr, 230, 8, 1.0f, 0},
    {"MSm3ClipLPReso", "MSm31ClipLPReso", &kDrumPercentType, nullptr, 231, 8, 1.0f, 0},
    {"MRmOn", "MRmOn", &kDrumOnOffType, nullptr, 232, 9, 0.0f, 0},
    {"MRmFreq1", "MRmFreq1", &kDrumMetalPitchType, nullptr, 233, 9, 0.0305f, 0},
    {"MRmFreq2", "MRmFreq2", &kDrumRatioType, nullptr, 234, 9, 0.067f, 0},
    {"MRmFreq3", "MRmFreq3", &kDrumRatioType, nullptr, 235, 9, 0.1865f, 0},
    {"MRmAtt", "MRmAtt", &kDrumPercentType, nullptr, 236, 9, 0.0f, 0},
    {"MRmLev1", "MRmLev1", &kDrumPercentType, nullptr, 237, 9, 0.51f, 0},
    {"MRmLev2", "MRmLev2", &kDrumPercentType, nullptr, 238, 9, 0.56f, 0},
    {"MRmLev3", "MRmLev3", &kDrumPercentType, nullptr, 239, 9, 0.7f, 0},
    {"MRmDec1", "MRmDec1", &kDrumPercentType, nullptr, 240, 9, 0.375f, 0},
    {"MRmDec2", "MRmDec2", &kDrumPercentType, nullptr, 241, 9, 0.345f, 0},
    {"MRmDec3", "MRmDec3", &kDrumPercentType, nullptr, 242, 9, 0.115f, 0},
    {"MRmClip", "MRmClip", &kDrumPercentType, nullptr, 243, 9, 0.185f, 0},
    {"MRmLP", "MRmLP", &kDrumPercentType, nullptr, 244, 9, 0.67f, 0},
    {"MRmLinDec", "MRmLinDec", &kDrumPercentType, nullptr, 245, 9, 0.215f, 0},
    {"MRmHP", "MRmHP", &kDrumPercentType, nullptr, 246, 9, 0.5f, 0},
    {"MRmNoise", "MRmNoise", &kDrumPercentType, nullptr, 247, 9, 0.0f, 0},
    {"MRmFadeIn", "MRmFadeIn", &kDrumPercentType, nullptr, 248, 9, 0.0f, 0},
    {"MRmFlam", "MRmFlam", &kDrumPercentType, nullptr, 249, 9, 0.0f, 0},
    {"MRmFreq05", "MRmFreq05", &kDrumOnOffType, nullptr, 250, 9, 0.0f, 0},
    {"MRmReserved5", "MRmReserved5", &kDrumPercentType, nullptr, 251, 9, 1.0f, 0},
    {"MRmReserved6", "MRmReserved6", &kDrumPercentType, nullptr, 252, 9, 0.5f, 0},
    {"MRmReserved7", "MRmReserved7", &kDrumPercentType, nullptr, 253, 9, 0.5f, 0},
    {"MK9On", "MK9On", &kDrumOnOffType, nullptr, 254, 10, 1.0f, 0},
    {"MK9Level", "MK9Level", &kDrumLevelType, nullptr, 255, 10, 0.7f, 0},
    {"MK9BodyLevel", "MK9BodyLevel", &kDrumPercentType, nullptr, 256, 10, 0.7f, 0},
    {"MK9Hold", "MK9Hold", &kDrumHoldType, nullptr, 257, 10, 0.25f, 0},
    {"MK9Decay", "MK9Decay", &kDrumPercentType, nullptr, 258, 10, 0.5f, 0},
    {"MK9Freq", "MK9Freq", &kDrumKickPitchType, nullptr, 259, 10, 0.3f, 0},
    {"MK9PostSatSoft", "MK9PostSatSoft", &kDrumPercentType, nullptr, 260, 10, 0.1f, 0},
    {"MK9StartFreq", "MK9StartFreq", &kDrumStartPitchType, nullptr, 261, 10, 1.0f, 0},
    {"MK9PitchSpeed", "MK9PitchSpeed", &kDrumPercentType, nullptr, 262, 10, 0.5f, 0},
    {"MK9PitchSpeedTweak", "MK9PitchSpeedTweak", &kDrumPercentType, nullptr, 263, 10, 1.0f, 0},
    {"MK9HiLev", "MK9HiLev", &kDrumPercentType, nullptr, 264, 10, 0.6f, 0},
    {"MK9MidLev", "MK9MidLev", &kDrumPercentType, nullptr, 265, 10, 0.7f, 0},
    {"MK9Sat", "MK9Sat", &kDrumPercentType, nullptr, 266, 10, 0.5f, 0},
    {"MK9SatShape", "MK9SatShape", &kDrumPercentType, nullptr, 267, 10, 0.5f, 0},
    {"MK9NoiseLev", "MK9NoiseLev", &kDrumPercentType, nullptr, 268, 10, 0.5f, 0},
    {"MK9NoiseLP", "MK9NoiseLP", &kDrumPercentType, nullptr, 269, 10, 0.5f, 0},
    {"MK9NoiseReso", "MK9NoiseReso", &kDrumPercentType, nullptr, 270, 10, 0.2f, 0},
    {"MK9PostSat", "MK9PostSat", &kDrumPercentType, nullptr, 271, 10, 0.0f, 0},
    {"MK9NoiseDec", "MK9NoiseDec", &kDrumPercentType, nullptr, 272, 10, 0.5f, 0},
    {"MK9NoiseAtt", "MK9NoiseAtt", &kDrumMicrosecondsType, nullptr, 273, 10, 0.4f, 0},
    {"MK9PulseLev", "MK9PulseLev", &kDrumPercentType, nullptr, 274, 10, 0.5f, 0},
    {"MK9PulseDec", "MK9PulseDec", &kDrumPercentType, nullptr, 275, 10, 0.5f, 0},
    {"MK9AttackFromStartFreq", "MK9AttackFromStartFreq", &kDrumPercentType, nullptr, 276, 10, 0.0f, 0},
    {"MK9StartPhase", "MK9StartPhase", &kDrumPercentType, nullptr, 277, 10, 0.0f, 0},
    {"MK9Alpha", "MK9Alpha", &kDrumPercentType, nullptr, 278, 10, 0.5f, 0},
    {"MK9AlphaDec", "MK9AlphaDec", &kDrumPercentType, nullptr, 279, 10, 1.0f, 0},
    {"MK9NineMode", "MK9NineMode", &kDrumK9ModeType, nullptr, 280, 10, 1.0f, 0},
    {"MK9PostSatUnbalanced", "MK9PostSatUnbalanced", &kDrumPercentType, nullptr, 281, 10, 0.0f, 0},
};

} // namespace

namespace DrumParameters {

// Gives the address of row 0 and no length, so a caller must stop at DrumRow::kCount. The Model
// row always points to the kick's list, since the table is constant; use modelType for the names
// that fit the current instrument.
const vqParameterInfo* table() { return kDrumTable; }

// Finds the model list for an instrument and never returns null. An instrument number outside the
// range gets the nearest list, not an error.
const vqParameterType* modelType(int instrument)
{
    // Clamping comes before the array access, so that access stays in bounds. With eight
    // instruments, -1 becomes 0, the kick, and 9 becomes 7, percussion.
    const int i = instrument < 0 ? 0 : (instrument >= kInstrumentCount ? kInstrumentCount - 1 : instrument);
    return &kDrumModelTypes[i];
}

// The same object that the Instrument row points to, so names read through either route agree.
const vqParameterType* instrumentType() { return &kDrumInstrumentType; }

// Chooses the pitch range from the state of the times-ten switch, which the caller must read
// itself, from MKtFreqX10 or MKt2FreqX10. Only the text and range differ; the row in the table
// keeps pointing to the plain type, so ask again whenever the switch changes.
const vqParameterType* membranePitchType(bool times10)
{
    return times10 ? static_cast<const vqParameterType*>(&kDrumMembranePitchX10Type) : &kDrumMembranePitchType;
}

// Looks up the name of one step in a list type and answers each failure with a valid string, so
// the result can be printed without a null test. For kDrumSpectrumType, step 1 gives Conga, while
// step 2 is past its two names and takes the failure path. The text is borrowed from the type and
// must not be freed.
const char* listName(const vqParameterType* type, int step)
{
    // Starts at zero so that the range test below rejects each step if the type leaves the count
    // untouched.
    int count = 0;
    // A null type is turned into a null name list here, which lets one test below handle both a
    // missing type and a type without names.
    const char* const* names = type != nullptr ? type->getValueNames(&count) : nullptr;
    // The order matters: the list pointer and both bounds are checked before names[step] is read,
    // because the last test already indexes the array. It also catches a single null entry inside
    // a list.
    if (names == nullptr || step < 0 || step >= count || names[step] == nullptr)
        return "";
    return names[step];
}

} // namespace DrumParameters

} // namespace Ysk::Z5M
