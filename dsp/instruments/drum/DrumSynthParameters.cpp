/*
 * Describes the drum's parameters: one constant table of 282 rows, each with its key, shown name,
 * hint, default and a pointer to the value type that turns a stored number into text. The types
 * are file-level constants defined before the table, because the rows keep their addresses and
 * many rows share one type. What a Model row or a membrane pitch row shows depends on another
 * row's value, which a constant table cannot express. It therefore holds one starting type for
 * each, and the functions at the end return the type that fits the current state. The glide type
 * is the Exp type with a named low end, and listName turns a list step into its text.
 */
#include "dsp/instruments/drum/DrumSynthParameters.h"

#include "dsp/base/parameters/ValueText.h"
#include "dsp/base/parameters/vqParameterRow.h"

namespace Ysk::Z5M {

// Values under kOffBelow read as a word, and the rest go to the base class, which uses the same v
// without rescaling. The range above the threshold therefore reads just as it would on a plain Exp
// type.
void vqParameterTypeGlide::formatValue(char* out, std::size_t capacity, float v) const
{
    // The comparison is strict, so a value exactly at kOffBelow already shows as a time.
    if (v < kOffBelow)
        ValueText::copy(out, capacity, "Off");
    else
        vqParameterTypeExp::formatValue(out, capacity, v);
}

// Works as the partner of formatValue: the two are called separately, yet together they make up
// one displayed value.
void vqParameterTypeGlide::getUnit(char* out, std::size_t capacity, float v) const
{
    // This must stay the same test as in formatValue. With different thresholds, a value between
    // them would get its text from one branch and its unit from the other.
    if (v < kOffBelow)
        ValueText::copy(out, capacity, "");
    else
        vqParameterTypeExp::getUnit(out, capacity, v);
}

namespace {

// Shared by rows of all ten sections as well as by Volume, Velocity and the macros, so a change to
// this object shows up all over the table. A row that needs its own text or range needs its own
// type.
const vqParameterTypePercent kDrumPercentType;
// For amounts that go both ways, such as Velocity 2 and the Tune rows. Each row that uses it
// defaults to 0.5, the middle of the range, which is the neutral point of a two-sided amount.
const vqParameterTypeBiPercent kDrumBiPercentType;
const vqParameterTypeOnOff kDrumOnOffType;
// The plus in the format prints a sign on positive values too, so 6 reads as +6.0. Not every level
// row uses decibels: MKtLevel, MKt2Level and the three MRmLev rows are percentages.
const vqParameterTypedB kDrumLevelType("dB", "%+.1f", -100.0f, 12.0f, nullptr);
// One hold range for both kicks, both membranes, both grain sections and the three sample players.
// Changing the 500 ms end changes what a stored value means in all of them.
const vqParameterTypeFloat kDrumHoldType("ms", "%.0f", 0.0f, 500.0f);
// Used by KFreq and MK9Freq, so the two kick engines share one tuning range and the same stored
// value names the same pitch in both.
const vqParameterTypeFloat kDrumKickPitchType("Hz", "%.0f", 30.0f, 80.0f);
// The type the table gives MKtFreq and MKt2Freq, which is right while their FreqX10 row is off.
// membranePitchType chooses between this one and the next.
const vqParameterTypeFloat kDrumMembranePitchType("Hz", "%.0f", 30.0f, 1000.0f);
// Both ends are exactly ten times those of the type above: 30 becomes 300 and 1000 becomes 10000.
// Change the two together, or the X10 switch no longer means a factor of ten.
const vqParameterTypeFloat kDrumMembranePitchX10Type("Hz", "%.0f", 300.0f, 10000.0f);
const vqParameterTypeFloat kDrumFade100Type("ms", "%.0f", 0.0f, 100.0f);
const vqParameterTypeFloat kDrumFade50Type("ms", "%.0f", 0.0f, 50.0f);
// Two decimals, unlike the whole numbers of the longer times: in a range of only 10 ms, rounding
// would show 0.25 ms as 0.
const vqParameterTypeFloat kDrumAttack10Type("ms", "%.2f", 0.0f, 10.0f);
const vqParameterTypeFloat kDrumStart200Type("ms", "%.0f", 0.0f, 200.0f);
const vqParameterTypeFloat kDrumMetalPitchType("Hz", "%.0f", 100.0f, 4000.0f);
// MRmFreq2 and MRmFreq3 use this. Despite their names they hold plain numbers from 1 to 20, not
// hertz as MRmFreq1 does.
const vqParameterTypeFloat kDrumRatioType("", "%.2f", 1.0f, 20.0f);
// The top end of 5000 us is 5 ms. The row that uses it, MK9NoiseAtt, is thus in another unit than
// the membrane attacks, which are in milliseconds.
const vqParameterTypeFloat kDrumMicrosecondsType("us", "%.0f", 0.0f, 5000.0f);
// The span from 80 to 14000 Hz is a ratio of 175, too wide for even steps in hertz to be useful at
// the low end. Both rows that use it default to 1.0, the top of the range.
const vqParameterTypeExp kDrumStartPitchType("Hz", "%.0f", 80.0f, 14000.0f);
// The unit text marks the value as a multiplier of a frequency, not a frequency. Three decimals
// are needed to show the low end, 0.125, in full.
const vqParameterTypeExp kDrumFmRatioType("*Freq", "%.3f", 0.125f, 100.0f);
const vqParameterTypeExp kDrumGrainSpeedType("Hz", "%.2f", 2.0f, 1000.0f);
// The low end is 0.1 ms, not 0, so this type has no true zero. An exponential range cannot start
// at 0, since no ratio leads from there to the top.
const vqParameterTypeExp kDrumFadeInType("ms", "%.1f", 0.1f, 500.0f);
const vqParameterTypeGlide kDrumGlideType;
// The order here is a contract with kDrumModelTypes: step 3, Hi-Hat, belongs with
// kDrumModelTypes[3]. Adding or moving a name means changing that array in the same way, and
// kInstrumentCount if the number changes.
const vqParameterTypeString kDrumInstrumentType("Kick|Snare|Clap|Hi-Hat|Ride|Crash|Tom|Percussion", -1);
// One model list for each instrument, in the order of kDrumInstrumentType. The lists differ in
// length, from 3 names for Clap to 14 for Percussion, so a model step that is valid for one
// instrument may not exist for another. The same name can also sit at different steps: Eighty is
// step 0 for Kick, 1 for Ride and 2 for Tom. A model therefore has meaning only together with its
// instrument. More lists than kInstrumentCount will not compile.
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
// Step 0 means no target, and step m stands for the macro row Macro m. Counted from zero the macro
// is step minus one, so Param 3 is step 3 but macro index 2.
const vqParameterTypeString kDrumVelocityTargetType("None|Param 1|Param 2|Param 3|Param 4|Param 5|Param 6|Param 7|Param 8", -1);
const vqParameterTypeString kDrumSpectrumType("Kettle|Conga", -1);
// The bare numbers are the names' own places counted from one: 4 is the fourth entry, at step 3.
// Take care not to read them as step values.
const vqParameterTypeString kDrumBandSetType("Noise|OH909|RD909|4|5|6", -1);
const vqParameterTypeString kDrumBandpassType("24LH R:L|24LH R:H|6L24H R:H|CLAP MD|2BP Mix|BP Mix", -1);
// Both GrainMode rows default to 1.0. That is a position in the 0 to 1 range, so it means the last
// name, Env, and not step 1.
const vqParameterTypeString kDrumGrainModeType("Count|Env-Rand|Env", -1);
// From 8 on, the labels are places counted from one, as in the band set list: 8 is the eighth
// entry, at step 7. Inserting a name earlier would shift the steps of all later ones and break
// that numbering.
const vqParameterTypeString kDrumSampleChoiceType("808-1|808-2|808-3|808-4|808-5|909-CL|909-CR|8|9|10|11|12|13|14|15|", -1);
// The third sample player's row defaults to 0.5, the middle of these three names, Clip. The rows
// of the other two players set no default.
const vqParameterTypeString kDrumSampleClipType("Normal|Clip|Swing", -1);
// The numbers fall as the step rises, so a higher step is not a steeper slope, and the fourth
// entry is a separate mode. The ClipLPMode rows default to 1.0, which is that last entry.
const vqParameterTypeString kDrumSlopeType("24|18|12|24db LIN-DEC", -1);
// MK9NineMode defaults to 1.0, the last name, 90old. The old variants are the first and last
// steps, around 808 and 909.
const vqParameterTypeString kDrumK9ModeType("80old|808|909|90old", -1);

// Readers find a row by its position, so the order must match DrumRow. Rows 0 to 15 are the
// visible ones and Instrument is 16. The sections start at KOn 17, MKtOn 45, MGnOn 80, MKt2On 110,
// MGn2On 145, MSm1On 175, MSm2On 194, MSm3On 213, MRmOn 232 and MK9On 254; the last row is 281.
// Removing a Reserved or Unused row would shift all rows after it. Defaults are positions from 0
// to 1, not units: KFreq has 0.3 in a range of 30 to 80 Hz. Of the section switches, only KOn and
// MK9On default to on.
const auto kDrumTable = parameterTable<DrumRow::kCount>({
    param("Model").type(&kDrumModelTypes[0]),
    param("Volume").type(&kDrumPercentType).byDefault(0.7f),
    param("Velo").named("Velocity").type(&kDrumPercentType).byDefault(1.0f),
    param("Velo2").named("Velocity 2").type(&kDrumBiPercentType).byDefault(0.5f),
    param("Velo2Target").named("Velocity 2 Target").type(&kDrumVelocityTargetType),
    param("Oneshot").named("One-Shot").type(&kDrumOnOffType).byDefault(1.0f),
    param("GlideTime").named("Glide Time").type(&kDrumGlideType).byDefault(0.3f),
    param("Chromatic").type(&kDrumOnOffType).byDefault(1.0f),
    param("Macro1").named("Parameter 1").type(&kDrumPercentType).byDefault(0.5f),
    param("Macro2").named("Parameter 2").type(&kDrumPercentType).byDefault(0.5f),
    param("Macro3").named("Parameter 3").type(&kDrumPercentType).byDefault(0.5f),
    param("Macro4").named("Parameter 4").type(&kDrumPercentType).byDefault(0.5f),
    param("Macro5").named("Parameter 5").type(&kDrumPercentType).byDefault(0.5f),
    param("Macro6").named("Parameter 6").type(&kDrumPercentType).byDefault(0.5f),
    param("Macro7").named("Parameter 7").type(&kDrumPercentType).byDefault(0.5f),
    param("Macro8").named("Parameter 8").type(&kDrumPercentType).byDefault(0.5f),
    param("Instrument").type(&kDrumInstrumentType),
    param("KOn").named("Kick On").type(&kDrumOnOffType).hint(1).byDefault(1.0f),
    param("KLevel").named("Kick Level").type(&kDrumLevelType).hint(1).byDefault(0.7f),
    param("KHold").named("Kick Hold").type(&kDrumHoldType).hint(1).byDefault(0.25f),
    param("KDecay").named("Kick Decay").type(&kDrumPercentType).hint(1).byDefault(0.5f),
    param("KClick").type(&kDrumPercentType).hint(1),
    param("KFreq").named("Kick Freq").type(&kDrumKickPitchType).hint(1).byDefault(0.3f),
    param("KStartFreq").named("Kick Start Pitch").type(&kDrumStartPitchType).hint(1).byDefault(1.0f),
    param("KPitchSpeed").named("Kick Pitch Speed").type(&kDrumPercentType).hint(1).byDefault(0.5f),
    param("KPitchSpeedTweak").type(&kDrumPercentType).hint(1).byDefault(1.0f),
    param("KAttack").named("Kick Attach").type(&kDrumPercentType).hint(1).byDefault(0.6f),
    param("KPunch").named("Kick Punch").type(&kDrumPercentType).hint(1).byDefault(0.7f),
    param("KRumble").named("Kick Rumble").type(&kDrumPercentType).hint(1),
    param("KDist").named("Kick Dist").type(&kDrumPercentType).hint(1),
    param("KDistType").named("Kick Dist Alt").type(&kDrumOnOffType).hint(1),
    param("KHarm").named("Kick Harm").type(&kDrumPercentType).hint(1),
    param("KHarmTrack").named("Kick Harm Track").type(&kDrumOnOffType).hint(1),
    param("KHarmDecay").named("Kick Harm Decay").type(&kDrumPercentType).hint(1).byDefault(0.3f),
    param("KClickNoizLev").named("Kick Click-Noize Level").type(&kDrumPercentType).hint(1).byDefault(0.5f),
    param("KClickNoizStyle").named("Kick Click-Noize Style").type(&kDrumPercentType).hint(1).byDefault(1.0f),
    param("KClickNoizFilt").named("Kick Click-Noize Colour").type(&kDrumPercentType).hint(1).byDefault(0.9f),
    param("KClickNoizDec").named("Kick Click-Noize Decay").type(&kDrumPercentType).hint(1).byDefault(0.2f),
    param("KClickNoizFiltDec").named("Kick Click-Noize Filter Decay").type(&kDrumPercentType).hint(1).byDefault(0.5f),
    param("KClickNoizPitch").named("Kick Click-Noize Tune").type(&kDrumPercentType).hint(1).byDefault(0.5f),
    param("KHarm05").type(&kDrumPercentType).hint(1),
    param("KRumbleFadeIn").type(&kDrumFade100Type).hint(1),
    param("KStartDec").type(&kDrumFade50Type).hint(1),
    param("KReserved4").type(&kDrumPercentType).hint(1).byDefault(0.5f),
    param("KReserved5").type(&kDrumPercentType).hint(1).byDefault(1.0f),
    param("MKtOn").type(&kDrumOnOffType).hint(1),
    param("MKtLevel").type(&kDrumPercentType).hint(2).byDefault(0.5f),
    param("MKtFreq").type(&kDrumMembranePitchType).hint(2).byDefault(0.1f),
    param("MKtFreqX10").type(&kDrumOnOffType).hint(2),
    param("MKtDecay").type(&kDrumPercentType).hint(2).byDefault(0.45f),
    param("MKtRelease").type(&kDrumPercentType).hint(2).byDefault(0.5f),
    param("MKtAttack").type(&kDrumAttack10Type).hint(2).byDefault(0.5f),
    param("MKtSpike").type(&kDrumPercentType).hint(2),
    param("MKtSpikeDecay").type(&kDrumPercentType).hint(2).byDefault(0.2f),
    param("MKtHarmLevel").type(&kDrumPercentType).hint(2).byDefault(0.8f),
    param("MKtHarmDamp").named("MKtHarmDecay").type(&kDrumPercentType).hint(2).byDefault(0.7f),
    param("MKtHarmHigh").type(&kDrumPercentType).hint(2).byDefault(0.7f),
    param("MKtHarmWidth").type(&kDrumPercentType).hint(2).byDefault(0.5f),
    param("MKtSpectrum").type(&kDrumSpectrumType).hint(2),
    param("MKtHarmonizeSpeed").named("Harmonize Speed").type(&kDrumPercentType).hint(2),
    param("MKtPitch").type(&kDrumPercentType).hint(2).byDefault(0.15f),
    param("MKtPitchDecay").type(&kDrumPercentType).hint(2).byDefault(0.3f),
    param("MKtFM").type(&kDrumPercentType).hint(2),
    param("MKtFMModFreq").type(&kDrumFmRatioType).hint(2).byDefault(0.2f),
    param("MKtFMModShape").type(&kDrumPercentType).hint(2),
    param("MKtFMDecay").type(&kDrumPercentType).hint(2).byDefault(1.0f),
    param("MKtFMModPitchTrack").type(&kDrumOnOffType).hint(2),
    param("MKtFM2").type(&kDrumPercentType).hint(2),
    param("MKtFM2ModFreq").type(&kDrumFmRatioType).hint(2).byDefault(0.2f),
    param("MKtFM2ModShape").type(&kDrumPercentType).hint(2),
    param("MKtFM2Decay").type(&kDrumPercentType).hint(2).byDefault(1.0f),
    param("MKtFM2ModPitchTrack").type(&kDrumOnOffType).hint(2),
    param("MKtFM2ToFM1").type(&kDrumOnOffType).hint(2),
    param("MKtDist").type(&kDrumPercentType).hint(2),
    param("MKtDistDecay").type(&kDrumPercentType).hint(2).byDefault(1.0f),
    param("MKtHold").type(&kDrumHoldType).hint(2),
    param("MKtReserved2").type(&kDrumPercentType).hint(2),
    param("MKtReserved3").type(&kDrumPercentType).hint(2),
    param("MKtReserved4").type(&kDrumPercentType).hint(2).byDefault(0.5f),
    param("MKtReserved5").type(&kDrumPercentType).hint(2).byDefault(1.0f),
    param("MGnOn").type(&kDrumOnOffType).hint(3),
    param("MGnLevel").type(&kDrumLevelType).hint(3).byDefault(0.5f),
    param("MGnWidth").type(&kDrumPercentType).hint(3).byDefault(1.0f),
    param("MGnHold").type(&kDrumHoldType).hint(3).byDefault(0.25f),
    param("MGnDecay").type(&kDrumPercentType).hint(3).byDefault(0.5f),
    param("MGnRelease").type(&kDrumPercentType).hint(3).byDefault(0.5f),
    param("MGnMidFreq").type(&kDrumPercentType).hint(3).byDefault(0.5f),
    param("MGnBandWidth").type(&kDrumPercentType).hint(3).byDefault(1.0f),
    param("MGnFilterReso").type(&kDrumPercentType).hint(3),
    param("MGnFilterDecay").type(&kDrumPercentType).hint(3).byDefault(0.5f),
    param("MGnFilterEnvDepth").type(&kDrumPercentType).hint(3),
    param("MGnGrainSmooth").type(&kDrumPercentType).hint(3),
    param("MGnGrainDecay").type(&kDrumPercentType).hint(3).byDefault(0.5f),
    param("MGnGrainSpeed").type(&kDrumGrainSpeedType).hint(3).byDefault(1.0f),
    param("MGnGrainSpeedVari").type(&kDrumPercentType).hint(3).byDefault(0.5f),
    param("MGnGrainSpeedEnvDepth").type(&kDrumPercentType).hint(3),
    param("MGnGrainSpeedDecay").type(&kDrumPercentType).hint(3).byDefault(0.5f),
    param("MGnDensity").type(&kDrumPercentType).hint(3).byDefault(1.0f),
    param("MGnDensityEnvDepth").type(&kDrumPercentType).hint(3),
    param("MGnDensityDecay").type(&kDrumPercentType).hint(3).byDefault(0.75f),
    param("MGnTune").type(&kDrumBiPercentType).hint(3).byDefault(0.5f),
    param("MGnAntiBoost").type(&kDrumPercentType).hint(3),
    param("MGnUnused").type(&kDrumPercentType).hint(3).byDefault(0.3f),
    param("MGnSpike").type(&kDrumPercentType).hint(3).byDefault(0.5f),
    param("MGnSpikeLen").type(&kDrumPercentType).hint(3).byDefault(0.5f),
    param("MGnSpektrum").type(&kDrumBandSetType).hint(3),
    param("MGnStart").type(&kDrumStart200Type).hint(3),
    param("MGnBandpass").type(&kDrumBandpassType).hint(3),
    param("MGnTweakVol").type(&kDrumPercentType).hint(3).byDefault(0.5f),
    param("MGnGrainMode").type(&kDrumGrainModeType).hint(3).byDefault(1.0f),
    param("MKt2On").type(&kDrumOnOffType).hint(4),
    param("MKt2Level").type(&kDrumPercentType).hint(4).byDefault(0.5f),
    param("MKt2Freq").type(&kDrumMembranePitchType).hint(4).byDefault(0.1f),
    param("MKt2FreqX10").type(&kDrumOnOffType).hint(4),
    param("MKt2Decay").type(&kDrumPercentType).hint(4).byDefault(0.45f),
    param("MKt2Release").type(&kDrumPercentType).hint(4).byDefault(0.5f),
    param("MKt2Attack").type(&kDrumAttack10Type).hint(4).byDefault(0.5f),
    param("MKt2Spike").type(&kDrumPercentType).hint(4),
    param("MKt2SpikeDecay").type(&kDrumPercentType).hint(4).byDefault(0.2f),
    param("MKt2HarmLevel").type(&kDrumPercentType).hint(4).byDefault(0.8f),
    param("MKt2HarmDamp").named("MKt2HarmDecay").type(&kDrumPercentType).hint(4).byDefault(0.7f),
    param("MKt2HarmHigh").type(&kDrumPercentType).hint(4).byDefault(0.7f),
    param("MKt2HarmWidth").type(&kDrumPercentType).hint(4).byDefault(0.5f),
    param("MKt2Spectrum").type(&kDrumSpectrumType).hint(4),
    param("MKt2HarmonizeSpeed").type(&kDrumPercentType).hint(4),
    param("MKt2Pitch").type(&kDrumPercentType).hint(4).byDefault(0.15f),
    param("MKt2PitchDecay").type(&kDrumPercentType).hint(4).byDefault(0.3f),
    param("MKt2FM").type(&kDrumPercentType).hint(4),
    param("MKt2FMModFreq").type(&kDrumFmRatioType).hint(4).byDefault(0.2f),
    param("MKt2FMModShape").type(&kDrumPercentType).hint(4),
    param("MKt2FMDecay").type(&kDrumPercentType).hint(4).byDefault(1.0f),
    param("MKt2FMModPitchTrack").type(&kDrumOnOffType).hint(4),
    param("MKt2FM2").type(&kDrumPercentType).hint(4),
    param("MKt2FM2ModFreq").type(&kDrumFmRatioType).hint(4).byDefault(0.2f),
    param("MKt2FM2ModShape").type(&kDrumPercentType).hint(4),
    param("MKt2FM2Decay").type(&kDrumPercentType).hint(4).byDefault(1.0f),
    param("MKt2FM2ModPitchTrack").type(&kDrumOnOffType).hint(4),
    param("MKt2FM2ToFM1").type(&kDrumOnOffType).hint(4),
    param("MKt2Dist").type(&kDrumPercentType).hint(4),
    param("MKt2DistDecay").type(&kDrumPercentType).hint(4).byDefault(1.0f),
    param("MKt2Hold").type(&kDrumHoldType).hint(4),
    param("MKt2Reserved2").type(&kDrumPercentType).hint(4),
    param("MKt2Reserved3").type(&kDrumPercentType).hint(4),
    param("MKt2Reserved4").type(&kDrumPercentType).hint(4).byDefault(0.5f),
    param("MKt2Reserved5").type(&kDrumPercentType).hint(4).byDefault(1.0f),
    param("MGn2On").type(&kDrumOnOffType).hint(5),
    param("MGn2Level").type(&kDrumLevelType).hint(5).byDefault(0.5f),
    param("MGn2Width").type(&kDrumPercentType).hint(5).byDefault(1.0f),
    param("MGn2Hold").type(&kDrumHoldType).hint(5).byDefault(0.25f),
    param("MGn2Decay").type(&kDrumPercentType).hint(5).byDefault(0.5f),
    param("MGn2Release").type(&kDrumPercentType).hint(5).byDefault(0.5f),
    param("MGn2MidFreq").type(&kDrumPercentType).hint(5).byDefault(0.5f),
    param("MGn2BandWidth").type(&kDrumPercentType).hint(5).byDefault(1.0f),
    param("MGn2FilterReso").type(&kDrumPercentType).hint(5),
    param("MGn2FilterDecay").type(&kDrumPercentType).hint(5).byDefault(0.5f),
    param("MGn2FilterEnvDepth").type(&kDrumPercentType).hint(5),
    param("MGn2GrainSmooth").type(&kDrumPercentType).hint(5),
    param("MGn2GrainDecay").type(&kDrumPercentType).hint(5).byDefault(0.5f),
    param("MGn2GrainSpeed").type(&kDrumGrainSpeedType).hint(5).byDefault(1.0f),
    param("MGn2GrainSpeedVari").type(&kDrumPercentType).hint(5).byDefault(0.5f),
    param("MGn2GrainSpeedEnvDepth").type(&kDrumPercentType).hint(5),
    param("MGn2GrainSpeedDecay").type(&kDrumPercentType).hint(5).byDefault(0.5f),
    param("MGn2Density").type(&kDrumPercentType).hint(5).byDefault(1.0f),
    param("MGn2DensityEnvDepth").type(&kDrumPercentType).hint(5),
    param("MGn2DensityDecay").type(&kDrumPercentType).hint(5).byDefault(0.75f),
    param("MGn2Tune").type(&kDrumBiPercentType).hint(5).byDefault(0.5f),
    param("MGn2AntiBoost").type(&kDrumPercentType).hint(5),
    param("MGn2Unused").type(&kDrumPercentType).hint(5).byDefault(0.3f),
    param("MGn2Spike").type(&kDrumPercentType).hint(5).byDefault(0.5f),
    param("MGn2SpikeLen").type(&kDrumPercentType).hint(5).byDefault(0.5f),
    param("MGn2Spektrum").type(&kDrumBandSetType).hint(5),
    param("MGn2Start").type(&kDrumStart200Type).hint(5),
    param("MGn2Bandpass").type(&kDrumBandpassType).hint(5),
    param("MGn2TweakVol").type(&kDrumPercentType).hint(5).byDefault(0.5f),
    param("MGn2GrainMode").type(&kDrumGrainModeType).hint(5).byDefault(1.0f),
    param("MSm1On").type(&kDrumOnOffType).hint(6),
    param("MSm1Sample").type(&kDrumSampleChoiceType).hint(6),
    param("MSm1Tune").type(&kDrumBiPercentType).hint(6).byDefault(0.5f),
    param("MSm1Level").type(&kDrumLevelType).hint(6).byDefault(0.5f),
    param("MSm1FadeIn").type(&kDrumFadeInType).hint(6),
    param("MSm1Spike").type(&kDrumPercentType).hint(6),
    param("MSm1SpikeDec").type(&kDrumPercentType).hint(6).byDefault(0.5f),
    param("MSm1Hold").type(&kDrumHoldType).hint(6).byDefault(0.5f),
    param("MSm1Decay").type(&kDrumPercentType).hint(6).byDefault(0.5f),
    param("MSm1HoldDecay").type(&kDrumPercentType).hint(6).byDefault(0.5f),
    param("MSm1Release").type(&kDrumPercentType).hint(6).byDefault(0.5f),
    param("MSm1Width").type(&kDrumPercentType).hint(6).byDefault(1.0f),
    param("MSm1FilterFreq").type(&kDrumPercentType).hint(6),
    param("MSm1FilterReso").type(&kDrumPercentType).hint(6),
    param("MSm1LevelTweak").type(&kDrumPercentType).hint(6).byDefault(0.5f),
    param("MSm1Clip").type(&kDrumSampleClipType).hint(6),
    param("MSm1ClipLPFreq").type(&kDrumPercentType).hint(6),
    param("MSm1ClipLPMode").type(&kDrumSlopeType).hint(6).byDefault(1.0f),
    param("MSm1ClipLPReso").type(&kDrumPercentType).hint(6).byDefault(1.0f),
    param("MSm2On").type(&kDrumOnOffType).hint(7),
    param("MSm2Sample").type(&kDrumSampleChoiceType).hint(7),
    param("MSm2Tune").type(&kDrumBiPercentType).hint(7).byDefault(0.5f),
    param("MSm2Level").type(&kDrumLevelType).hint(7).byDefault(0.5f),
    param("MSm2FadeIn").type(&kDrumFadeInType).hint(7),
    param("MSm2Spike").type(&kDrumPercentType).hint(7),
    param("MSm2SpikeDec").type(&kDrumPercentType).hint(7).byDefault(0.5f),
    param("MSm2Hold").type(&kDrumHoldType).hint(7).byDefault(0.5f),
    param("MSm2Decay").type(&kDrumPercentType).hint(7).byDefault(0.5f),
    param("MSm2HoldDecay").type(&kDrumPercentType).hint(7).byDefault(0.5f),
    param("MSm2Release").type(&kDrumPercentType).hint(7).byDefault(0.5f),
    param("MSm2Width").type(&kDrumPercentType).hint(7).byDefault(1.0f),
    param("MSm2FilterFreq").type(&kDrumPercentType).hint(7),
    param("MSm2FilterReso").type(&kDrumPercentType).hint(7),
    param("MSm2LevelTweak").type(&kDrumPercentType).hint(7).byDefault(0.5f),
    param("MSm2Clip").type(&kDrumSampleClipType).hint(7),
    param("MSm2ClipLPFreq").type(&kDrumPercentType).hint(7),
    param("MSm2ClipLPMode").type(&kDrumSlopeType).hint(7).byDefault(1.0f),
    param("MSm2ClipLPReso").type(&kDrumPercentType).hint(7).byDefault(1.0f),
    param("MSm3On").type(&kDrumOnOffType).hint(8),
    param("MSm3Sample").type(&kDrumSampleChoiceType).hint(8),
    param("MSm3Tune").type(&kDrumBiPercentType).hint(8).byDefault(0.5f),
    param("MSm3Level").type(&kDrumLevelType).hint(8).byDefault(0.5f),
    param("MSm3FadeIn").type(&kDrumFadeInType).hint(8),
    param("MSm3Spike").type(&kDrumPercentType).hint(8),
    param("MSm3SpikeDec").type(&kDrumPercentType).hint(8).byDefault(0.5f),
    param("MSm3Hold").type(&kDrumHoldType).hint(8).byDefault(0.5f),
    param("MSm3Decay").type(&kDrumPercentType).hint(8).byDefault(0.5f),
    param("MSm3HoldDecay").type(&kDrumPercentType).hint(8).byDefault(0.5f),
    param("MSm3Release").type(&kDrumPercentType).hint(8).byDefault(0.5f),
    param("MSm3Width").type(&kDrumPercentType).hint(8).byDefault(1.0f),
    param("MSm3FilterFreq").type(&kDrumPercentType).hint(8),
    param("MSm3FilterReso").type(&kDrumPercentType).hint(8),
    param("MSm3LevelTweak").type(&kDrumPercentType).hint(8).byDefault(0.5f),
    param("MSm3Clip").type(&kDrumSampleClipType).hint(8).byDefault(0.5f),
    param("MSm3ClipLPFreq").type(&kDrumPercentType).hint(8),
    param("MSm3ClipLPMode").type(&kDrumSlopeType).hint(8).byDefault(1.0f),
    param("MSm3ClipLPReso").named("MSm31ClipLPReso").type(&kDrumPercentType).hint(8).byDefault(1.0f),
    param("MRmOn").type(&kDrumOnOffType).hint(9),
    param("MRmFreq1").type(&kDrumMetalPitchType).hint(9).byDefault(0.0305f),
    param("MRmFreq2").type(&kDrumRatioType).hint(9).byDefault(0.067f),
    param("MRmFreq3").type(&kDrumRatioType).hint(9).byDefault(0.1865f),
    param("MRmAtt").type(&kDrumPercentType).hint(9),
    param("MRmLev1").type(&kDrumPercentType).hint(9).byDefault(0.51f),
    param("MRmLev2").type(&kDrumPercentType).hint(9).byDefault(0.56f),
    param("MRmLev3").type(&kDrumPercentType).hint(9).byDefault(0.7f),
    param("MRmDec1").type(&kDrumPercentType).hint(9).byDefault(0.375f),
    param("MRmDec2").type(&kDrumPercentType).hint(9).byDefault(0.345f),
    param("MRmDec3").type(&kDrumPercentType).hint(9).byDefault(0.115f),
    param("MRmClip").type(&kDrumPercentType).hint(9).byDefault(0.185f),
    param("MRmLP").type(&kDrumPercentType).hint(9).byDefault(0.67f),
    param("MRmLinDec").type(&kDrumPercentType).hint(9).byDefault(0.215f),
    param("MRmHP").type(&kDrumPercentType).hint(9).byDefault(0.5f),
    param("MRmNoise").type(&kDrumPercentType).hint(9),
    param("MRmFadeIn").type(&kDrumPercentType).hint(9),
    param("MRmFlam").type(&kDrumPercentType).hint(9),
    param("MRmFreq05").type(&kDrumOnOffType).hint(9),
    param("MRmReserved5").type(&kDrumPercentType).hint(9).byDefault(1.0f),
    param("MRmReserved6").type(&kDrumPercentType).hint(9).byDefault(0.5f),
    param("MRmReserved7").type(&kDrumPercentType).hint(9).byDefault(0.5f),
    param("MK9On").type(&kDrumOnOffType).hint(10).byDefault(1.0f),
    param("MK9Level").type(&kDrumLevelType).hint(10).byDefault(0.7f),
    param("MK9BodyLevel").type(&kDrumPercentType).hint(10).byDefault(0.7f),
    param("MK9Hold").type(&kDrumHoldType).hint(10).byDefault(0.25f),
    param("MK9Decay").type(&kDrumPercentType).hint(10).byDefault(0.5f),
    param("MK9Freq").type(&kDrumKickPitchType).hint(10).byDefault(0.3f),
    param("MK9PostSatSoft").type(&kDrumPercentType).hint(10).byDefault(0.1f),
    param("MK9StartFreq").type(&kDrumStartPitchType).hint(10).byDefault(1.0f),
    param("MK9PitchSpeed").type(&kDrumPercentType).hint(10).byDefault(0.5f),
    param("MK9PitchSpeedTweak").type(&kDrumPercentType).hint(10).byDefault(1.0f),
    param("MK9HiLev").type(&kDrumPercentType).hint(10).byDefault(0.6f),
    param("MK9MidLev").type(&kDrumPercentType).hint(10).byDefault(0.7f),
    param("MK9Sat").type(&kDrumPercentType).hint(10).byDefault(0.5f),
    param("MK9SatShape").type(&kDrumPercentType).hint(10).byDefault(0.5f),
    param("MK9NoiseLev").type(&kDrumPercentType).hint(10).byDefault(0.5f),
    param("MK9NoiseLP").type(&kDrumPercentType).hint(10).byDefault(0.5f),
    param("MK9NoiseReso").type(&kDrumPercentType).hint(10).byDefault(0.2f),
    param("MK9PostSat").type(&kDrumPercentType).hint(10),
    param("MK9NoiseDec").type(&kDrumPercentType).hint(10).byDefault(0.5f),
    param("MK9NoiseAtt").type(&kDrumMicrosecondsType).hint(10).byDefault(0.4f),
    param("MK9PulseLev").type(&kDrumPercentType).hint(10).byDefault(0.5f),
    param("MK9PulseDec").type(&kDrumPercentType).hint(10).byDefault(0.5f),
    param("MK9AttackFromStartFreq").type(&kDrumPercentType).hint(10),
    param("MK9StartPhase").type(&kDrumPercentType).hint(10),
    param("MK9Alpha").type(&kDrumPercentType).hint(10).byDefault(0.5f),
    param("MK9AlphaDec").type(&kDrumPercentType).hint(10).byDefault(1.0f),
    param("MK9NineMode").type(&kDrumK9ModeType).hint(10).byDefault(1.0f),
    param("MK9PostSatUnbalanced").type(&kDrumPercentType).hint(10),
});

} // namespace

namespace DrumParameters {

// Returns a bare pointer with no length, so the caller must keep its index within 0 to
// DrumRow::kCount - 1. The rows are constant and shared; a caller that wants another type in a row
// has to change a copy. Static initialisers in other files should not count on the table being
// filled yet.
const vqParameterInfo* table() { return kDrumTable.data(); }

// Supplies the list for the Model row, whose table entry is fixed to the Kick list. The caller has
// to ask again whenever the instrument changes, or it will show names from the old one.
const vqParameterType* modelType(int instrument)
{
    // Clamps instead of failing, so an out-of-range instrument still gets a usable list: -3 gives
    // Kick at index 0, and 8 gives Percussion at index 7.
    const int i = instrument < 0 ? 0 : (instrument >= kInstrumentCount ? kInstrumentCount - 1 : instrument);
    // The address of a file-level constant, never null here. It stays valid until program exit and
    // must not be deleted.
    return &kDrumModelTypes[i];
}

// The same object the Instrument row points to, so names looked up through it agree with what that
// row displays.
const vqParameterType* instrumentType() { return &kDrumInstrumentType; }

// Serves both membranes, so the caller passes the state of the FreqX10 row that belongs to the
// pitch row in question. Only the type changes: the stored 0 to 1 value stays as it is and reads
// ten times higher.
const vqParameterType* membranePitchType(bool times10)
{
    return times10 ? static_cast<const vqParameterType*>(&kDrumMembranePitchX10Type) : &kDrumMembranePitchType;
}

// Looks up the name of a list step without ever returning null, so the result can go straight to
// text code. Unlike modelType it does not clamp: for instrumentType(), step 7 gives Percussion,
// while 8 gives an empty string and not the nearest name.
const char* listName(const vqParameterType* type, int step)
{
    // Starts at 0 so that it holds a defined value even if getValueNames does not write it.
    int count = 0;
    // A null type is accepted and treated like a type without names, so callers need no check of
    // their own.
    const char* const* names = type != nullptr ? type->getValueNames(&count) : nullptr;
    // The order matters: the null and range tests come first because names[step] may be read only
    // after they pass. The last test covers a list that has a gap at a valid step.
    if (names == nullptr || step < 0 || step >= count || names[step] == nullptr)
        return "";
    // The text is passed on, not copied. The caller must not free it, and may keep it only as long
    // as the type's names exist.
    return names[step];
}

} // namespace DrumParameters

} // namespace Ysk::Z5M
