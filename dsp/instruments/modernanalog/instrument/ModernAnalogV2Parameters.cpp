/*
 * Builds the instrument's parameter table once, one row per index with id, display name, value
 * type and default, and answers questions about rows whose type or label depends on other
 * settings. The group functions fill one Ma2Table through its row method, using the value types
 * held by ma2Types. The filling happens during static initialisation, and afterwards the code here
 * just reads the table. dynamicType picks the type a row has under a given TypeContext,
 * candidateTypes lists the types it may take, and isDynamic tells which rows are worth asking
 * about. Shape labels and defaults come from a separate constant table, looked up by shape number.
 */
#include "dsp/instruments/modernanalog/instrument/ModernAnalogV2Parameters.h"

#include "dsp/base/Z5Effect.h"
#include "dsp/base/parameters/vqContinuousTypes.h"
#include "dsp/base/parameters/vqParameterRow.h"
#include "dsp/base/parameters/vqSpecialTypes.h"
#include "dsp/base/parameters/vqSteppedTypes.h"
#include "dsp/blocks/modulation/Z5EnvelopeTime.h"
#include "dsp/instruments/modernanalog/LfoModulator.h"
#include "dsp/instruments/modernanalog/RandomModulator.h"
#include "dsp/instruments/modernanalog/StepModulator.h"
#include "dsp/instruments/modernanalog/vqParameterTypePhase.h"

#include <cstdio>
#include <cstring>
#include <iterator>

namespace Ysk::Z5M {

namespace {

namespace P = ModernAnalogV2Index;

// Includes the terminator, so an id or name has room for 31 characters. snprintf cuts longer text
// silently, and two long ids that differ only at the end would become equal.
constexpr int kMa2TextSize = 32;
// The bottom of both decibel types below. Levels go up to +6 dB, while sustain stops at 0 dB.
constexpr float kMa2LevelFloor = -100.0f;
constexpr float kMa2LevelMax = 6.0f;

// The value types of the table, built once.
struct Ma2Types {
    // Pointer members refer to types that other classes hand out; the remaining members are
    // objects living inside this struct. That is why the rows take y.percent but &y.level.
    const vqParameterType* onOff = Z5Effect::typeOnOff();
    const vqParameterType* percent = Z5Effect::typePercent();
    const vqParameterType* bipolar = Z5Effect::typeBiPercent();
    vqParameterTypedB level{ "dB", "%+.1f", kMa2LevelFloor, kMa2LevelMax, "-Inf" };
    vqParameterTypedB sustain{ "dB", "%+.1f", kMa2LevelFloor, 0.0f, "-Inf" };
    vqParameterTypePan pan{ "LCR", 128.0f };
    vqParameterTypeInt semitones{ "%+d", nullptr, -48, 96, 12 };
    vqParameterTypeFloat cents{ "", "%.1f cents", -50.0f, 50.0f };
    vqParameterTypeFloat tracking{ "%", "%.0f", 0.0f, 200.0f };
    vqParameterTypeFloat feedbackHighpass{ "Hz", "%.0f", 20.0f, 1000.0f };
    vqParameterTypeInt steps{ "%d", nullptr, 1, 15, 1 };
    vqParameterTypeInt bendRange{ "%d", nullptr, 0, 24, 12 };
    vqParameterTypeInt mpeBendRange{ "%d", nullptr, 0, 48, 12 };
    vqParameterTypeInt voices{ "%d", nullptr, 2, 8, 1 };
    vqParameterTypeInt mpeChannels{ "%d", nullptr, 1, 14, 1 };
    vqParameterTypeSquared slopeAttack{ "ms", "%.0f", 0.1f, 5000.0f };
    const vqParameterType* envelopeTime = Z5EnvelopeTime::typeSegmentTime();
    const vqParameterType* envelopeDelay = Z5EnvelopeTime::typeDelayTime();
    vqParameterTypeLfoRate lfoRate{ "Hz", 0.01f, 60.0f };
    vqParameterTypePlimsyLFOFade fade;
    vqParameterTypeLFORateMod speed{ true };
    vqParameterTypeExp cutoff{ "Hz", nullptr, 20.0f, 40000.0f };
    vqParameterTypeExp subLowpass{ "", "%.0f Hz", 50.0f, 20000.0f };
    vqParameterTypeExp ringLowpass{ "", "%.0f Hz", 100.0f, 20000.0f };
    // Two readings of one row, kSpikeEnvTime: a length in oscillator periods or in milliseconds.
    // dynamicType chooses between them by the spike mode.
    vqParameterTypeExp spikePeriods{ " Periods", "%.2f", 0.25f, 8.0f };
    vqParameterTypeExp spikeTime{ "ms", "%.0f", 1.0f, 100.0f };
    // The bounds run downward, from 99 to 0.01 octaves per second, unlike the other exponential
    // types here. Raising the value therefore slows the glide, in the same sense as raising a
    // glide time.
    vqParameterTypeExp glideRate{ "", "%.2f oct/s", 99.0f, 0.01f };
    vqParameterTypePhase phase;
    // Shows a dash for a row that has nothing to set. Reserved rows carry it permanently;
    // dynamicType returns it for the phase of phaseless shapes and for some glide rows in
    // Seq-Legato mode.
    vqParameterTypeString none{ "-", -1 };
    // The order must match kMa2Shapes, which is indexed by the same shape number: entry 9 is
    // Waveshaper in both, entry 19 Tuned Noise. Inserting a shape means changing both lists at the
    // same place.
    vqParameterTypeString oscShape{ "Saw|Square|Pulse|Saw+Pulse 1|Saw*Pulse 2|Saw*Pulse 3|Saw*Pulse 4|Triangle|Sine|"
                                    "Waveshaper|3 OP FM|Formant|Poly-Saw|Poly-Square|Physical|Electric|Feedback|"
                                    "Additive|Organ|Tuned Noise",
                                    -1 };
    vqParameterTypeString subShape{ "Squr -1|Pulse -1|Squr -2|Pulse -2|Sine -1|Sine -2", -1 };
    vqParameterTypeString noiseColour{ "Pink|White|Blue|Violet", -1 };
    vqParameterTypeString feedbackSource{ "Filter 1|Filter 2|Post Mix", -1 };
    // The two input lists differ in entry 4 alone, where each filter offers the output of the
    // other one.
    vqParameterTypeString filter1Input{ "None|Mixer|Mixer L|Mixer R|Filt 2 Out|Osc 1|Sub 1|Ring Mod|Noise|Osc 2|Sub 2", -1 };
    vqParameterTypeString filter2Input{ "None|Mixer|Mixer L|Mixer R|Filt 1 Out|Osc 1|Sub 1|Ring Mod|Noise|Osc 2|Sub 2", -1 };
    vqParameterTypeString filter1Mode{ "Ladder LP24 |Ladder LP18|Ladder LP12|Ladder LP6|Ladder HP24|Ladder HP12|"
                                       "Ladder BP24|Ladder BP12|Sallen LP12|Sallen HP6|SVF|Comb|Phaser|Bell Q1|Bell Q2|"
                                       "Bell Q4|Bell Q8|Inv Bell",
                                       -1 };
    // The two Sallen modes close the list, as entries 10 and 11. dynamicType relies on that
    // grouping, since it separates them from the hybrid modes with a single lower bound.
    vqParameterTypeString filter2Mode{ "Hybrid LP24|Hybrid LP18|Hybrid LP12|Hybrid LP6|Hybrid BP12|Hybrid BP24|"
                                       "Hybrid HP24|Hybrid HP18|Hybrid HP12|Hybrid HP6|Sallen LP12|Sallen HP6",
                                       -1 };
    vqParameterTypeString envelopeSelect{ "Env1|Env2|Env3", -1 };
    vqParameterTypeString distortionMode{ "Overdrive|Distort 1|Distort 2", -1 };
    vqParameterTypeString sallenDistortionMode{ "Soft|Medium|Hard", -1 };
    vqParameterTypeString postSelect{ "Sine 1|Sine 2|RIng", -1 };
    vqParameterTypeString spikeMode{ "Time|Osc 1|Osc 2", -1 };
    vqParameterTypeString stepPreset{ "Custom|Triangle|Square|Sine|Pump|Ramp Up|Ramp Down|Pulse Up|Pulse Down|User A|"
                                      "User B|User C|User D|User E|User F|User G|User H",
                                      -1 };
    vqParameterTypeString triggerMode{ "Free|Beat-Sync|First Note|Note", -1 };
    vqParameterTypeString repeat{ "Off|2|3|4|5|6|7|8|9|10|11|12|13|14|15|16|17|18|19|20|Held|Inf", -1 };
    vqParameterTypeString stepLength{ "1/64|1/32T|1/64D|1/32|1/16T|1/32D|1/16|1/8T|1/16D|1/8|1/4T|1/8D|1/4|1/2T|1/4D|"
                                      "2/4|5/8|3/4|7/8|4/4|5/4|6/4|8/4",
                                      -1 };
    vqParameterTypeString stepShape{ "ZERO|CNST Hi|CNST Lo|UP Hi|UP Lo|UP Full|DOWN Hi|DOWN Lo|DOWN Full|S1 Hi|S1 Lo|"
                                     "S1 Full|S2 Hi|S2 Lo|S2 Full|S3 Hi|S3 Lo|S3 Full|S4 Hi|S4 Lo|S4 Full|PULS Hi|"
                                     "PLS Hi Fl|PULS Lo|PLS Lo Fl|PLS2 Hi|PLS2 Hi Fl|PLS2 Lo|PLS2 Lo Fl",
                                     -1 };
    vqParameterTypeString randomMode{ "Time|Sync|Beat-Sync|Note", -1 };
    vqParameterTypeString polarity{ "Bipolar|Up|Down", -1 };
    // The same 23 lengths as stepLength but in reverse, from long to short. Entry 9 is 1/2T here
    // and 1/8 there, so neither a default nor an entry number can be carried from one list to the
    // other.
    vqParameterTypeString division{ "8/4|6/4|5/4|4/4|7/8|3/4|5/8|2/4|1/4D|1/2T|1/4|1/8D|1/4T|1/8|1/16D|1/8T|1/16|"
                                    "1/32D|1/16T|1/32|1/64D|1/32T|1/64",
                                    -1 };
    vqParameterTypeString lfoShape{ "Sine|Triangle|Square|Ramp Up|Ramp Down", -1 };
    vqParameterTypeString modSource{ "None|Macro1|Macro2|Macro3|Macro4|Env1|Env2|Env3|Slope Env|Spike Env|LFO1|LFO2|"
                                     "Mod LFO1|Mod LFO2|Random1|Random2|Velo|Key|Gate|Note-Alt|Wheel|AT|Expr|PolyPres|"
                                     "SoftPed|PitchBend|PitchBendAbs|CC 65|Seq Ctrl1|Seq Ctrl2|Seq Note|Seq Vel|Seq Gate",
                                     -1 };
    // Numbered independently of modSource: entry 5 is Velo here and Env1 there. An entry number is
    // meaningful only together with its own list.
    vqParameterTypeString controlSource{ "None|Macro1|Macro2|Macro3|Macro4|Velo|Key|Wheel|AT|Expr|Env 1|Env 2|Env 3|"
                                         "Slope|LFO 1|LFO 2|Mod LFO 1|Mod LFO 2",
                                         -1 };
    vqParameterTypeString destination{
        "None|Amp|Pan|Pitch|Unison Detune|Unison Spread|Unison Delay|Cutoff|Cutoff 1|Cutoff 2|Filt1 Env|Filt2 Env|"
        "Reso 1|Reso 2|SVF Mode|SVF BPX|Filt1 Click|LFO1 Rate|LFO2 Rate|Mod LFO1 Rate|Mod LFO2 Rate|Rand 1 Rate|"
        "Rand 2 Rate|Osc1 Pitch|Osc1 P1|Osc1 P2|Osc1 P3|Osc1 P4|Osc1 P5|Osc1 P6|Osc2 Pitch|Osc2 P1|Osc2 P2|Osc2 P3|"
        "Osc2 P4|Osc2 P5|Osc2 P6|O2 FM|Osc1 Mix|Sub1 Mix|Ring Mix|Noise Mix|Osc2 Mix|Sub2 Mix|Filt Fdbk Mix|Osc1 Pan|"
        "Sub1 Pan|Ring Pan|Noise Pan|Osc2 Pan|Sub2 Pan|Filt Fdbk Pan|Filt Fdbk HP|Filt1 Mix|Filt2 Mix|Filt1 Pan|"
        "Filt2 Pan|Post Mix|Env 1 Att|Env 1 Dec|Env 1 Rel|Env 2 Att|Env 2 Dec|Env 2 Rel|Env 3 Att|Env 3 Dec|Env 3 Rel|"
        "Env 1 Del|Env 3 Del",
        -1
    };
    vqParameterTypeString wheelTarget{ "Off / Matrix|Vibrato|Tremolo|Cutoff 1|Cutoff 2|Cutoff 1 LFO|Cutoff 2 LFO|"
                                       "Macro 1|Macro 2|Macro 3|Macro 4|Macro 1 LFO|Macro 2 LFO|Macro 3 LFO|Macro 4 LFO",
                                       -1 };
    // Starts with Volume and Pan where wheelTarget has the single Off / Matrix entry, so the
    // shared targets sit one place later: Vibrato is 2 here and 1 there.
    vqParameterTypeString mpeTarget{ "Volume|Pan|Vibrato|Tremolo|Cutoff 1|Cutoff 2|Cutoff 1 LFO|Cutoff 2 LFO|Macro 1|"
                                     "Macro 2|Macro 3|Macro 4|Macro 1 LFO|Macro 2 LFO|Macro 3 LFO|Macro 4 LFO",
                                     -1 };
    vqParameterTypeString mpeZone{ "Lower Zone|Upper Zone", -1 };
    vqParameterTypeString polyMode{ "Mono|Mono (Retr)|Poly", -1 };
    vqParameterTypeString glideMode{ "Off|Legato|Seq-Legato|On", -1 };
    vqParameterTypeString glideShape{ "Log|Log+|Lin|Exp|'S'|'S'+", -1 };
    vqParameterTypeString glideTimeMode{ "Time|Rate", -1 };
    vqParameterTypeString glideMax{ "1|2|3|4|5|6|7|8|9|10|11|12|24|Max", -1 };
    vqParameterTypeString oversampling{ "Auto|1x|2x|4x", -1 };
    vqParameterTypeString unisonVoices{ "2|3|4|5|6|7|8|9|10|Smart", -1 };
    vqParameterTypeString macroName{
        "--|Cutoff|Cutoff1|Cutoff2|Reso|Reso1|Reso2|Filt-Env|Hard|Soft|Punch|Hit|More|Less|Higher|Lower|Clean|Dirt|"
        "Width|Balance|Complex|Simplify|Harmony|Bright|Dark|Shape|Tune|Osc-Adj|Osc 1|Osc 2|Noise|Ring|Sub|Osc Mix|"
        "Osc Bal|Flam|Attack|Decay|Release|Dec/Rel|Length|Times|Env1|Env2|Env3|Spike|Slope|Pitch-Drop|Octaves|Voices|"
        "LFO|LFO1|LFO2|Mod|Mod 1|Mod 2|LFO-Rate|Rand|Detune|Thinner|PWM|Build-Up|Pump|Highpass|FM Depth|Filt Fdbk|"
        "Pan-Mod|Pan|Rate|Speed|Charact|Tone|HarmFreq|FM-Freq|Click|Adjust 1|Adjust 2|Adjust 3|Adjust 4|Custom 1|"
        "Custom 2|Custom 3|Custom 4|Destruct|Pitch-Mod|Jitter|Life|Mod-Len|F|G|H|I|J|K|L|M|N|P|Q|R|S|T|U|V|W|X|Y|Z|1|2|"
        "3|4",
        -1
    };
};

const Ma2Types& ma2Types()
{
    // Constructed on the first call and kept until the program ends, because the table rows store
    // addresses of its members. The language guarantees a single construction even if several
    // threads make the first call together.
    static const Ma2Types types;
    return types;
}

// The rows and the texts they point at.
struct Ma2Table {
    // The rows point into ids and names of this same object. A copied table would keep pointing at
    // the texts of the original, so the table is filled in place and handed out by reference.
    vqParameterInfo rows[P::kCount] = {};
    char ids[P::kCount][kMa2TextSize] = {};
    char names[P::kCount][kMa2TextSize] = {};
    int filled = 0;

    // Row `index` with its id and display name (null: the id) as printf formats of `number`, and
    // an empty help text.
    void row(int index, const char* id, const char* name, const vqParameterType* type, float defaultValue,
             int number = 0, int nameNumber = -1)
    {
        // The id is itself the format string, so a literal percent sign in it would have to be
        // doubled. Formats without a placeholder ignore the surplus number, which is why plain
        // rows can leave it at 0.
        std::snprintf(ids[index], kMa2TextSize, id, number);
        // A negative nameNumber means the name uses the id's number. Passing both lets them
        // differ: number 11 with nameNumber 1 gives an id ending in 11 and a name ending in 1.
        std::snprintf(names[index], kMa2TextSize, name != nullptr ? name : id, nameNumber >= 0 ? nameNumber : number);
        // The row is written at its parameter index, so the group functions may run in any order.
        // A second call for the same index would replace the first row and its texts.
        rows[index] = param(ids[index])
                          .named(names[index])
                          .type(type)
                          .help("")
                          .byDefault(defaultValue)
                          .at(static_cast<std::uint32_t>(index));
        ++filled;
    }
};

// Equal to the first six defaults of the Saw shape in kMa2Shapes, which is the shape both
// oscillators start with. Changing one of these sets calls for changing the other.
constexpr float kMa2OscDefaults[ModernAnalogV2Parameters::kShapeParameters] = { 1.0f, 0.5f, 0.0f, 0.5f, 0.0f, 0.0f };

void ma2Oscillators(Ma2Table& t, const Ma2Types& y)
{
    // The macros need consecutive indices. They start at 0.5, the centre of the bipolar range, so
    // they add no offset in either direction.
    for (int k = 0; k < P::kMacroCount; ++k)
        t.row(P::kMacro1 + k, "Macro%d", "Macro %d", y.bipolar, 0.5f, k + 1);
    for (int osc = 0; osc < 2; ++osc) {
        const int n = osc + 1;
        const bool one = osc == 0;
        t.row(one ? P::kTune1 : P::kTune2, "Tune%d", nullptr, &y.semitones, 0.5f, n);
        t.row(one ? P::kFine1 : P::kFine2, "Fine%d", nullptr, &y.cents, 0.5f, n);
        t.row(one ? P::kPitchTrack1 : P::kPitchTrack2, "PitchTrack%d", "Pitch Track %d", &y.tracking, 0.5f, n);
        t.row(one ? P::kShape1 : P::kShape2, "Shape%d", nullptr, &y.oscShape, 0.0f, n);
        t.row(one ? P::kInitPhase1 : P::kInitPhase2, "InitPhase%d", nullptr, &y.phase, 0.0f, n);
        // The shape parameters of one oscillator are a run of consecutive indices starting here;
        // parameter p is at first + p.
        const int first = one ? P::kO1P1 : P::kO2P1;
        for (int p = 0; p < ModernAnalogV2Parameters::kShapeParameters; ++p) {
            // Formatted in two passes. The first fills in the oscillator and turns the doubled
            // percent sign into a placeholder, giving "O2_P%d"; row then fills in the parameter,
            // giving "O2_P3" for p = 2. The buffer may be local because row formats into its own
            // storage before returning.
            char id[kMa2TextSize];
            std::snprintf(id, sizeof id, "O%d_P%%d", n);
            t.row(first + p, id, nullptr, y.percent, kMa2OscDefaults[p], p + 1);
        }
    }
    t.row(P::kSync2, "Sync2", nullptr, y.onOff, 0.0f);
    t.row(P::kSoftSync2, "SoftSync2", nullptr, y.percent, 0.0f);
    t.row(P::kFmOn2, "FMOn2", "FM2On", y.onOff, 0.0f);
    t.row(P::kFm2, "FM2", nullptr, y.percent, 0.0f);
    t.row(P::kFmExp2, "FMExp2", nullptr, y.onOff, 0.0f);
    t.row(P::kFm2Offset, "FM2Offset", nullptr, y.percent, 0.0f);
}

void ma2Mixer(Ma2Table& t, const Ma2Types& y)
{
    // The sources start switched on, apart from the filter feedback, but Level1 is the one source
    // level above its floor. Out of the box Osc 1 is heard alone, and another source comes in as
    // soon as its level is raised.
    t.row(P::kOsc1On, "Osc1On", nullptr, y.onOff, 1.0f);
    t.row(P::kSub1On, "Sub1On", "Sub11On", y.onOff, 1.0f);
    t.row(P::kNoiseOn, "NoiseOn", nullptr, y.onOff, 1.0f);
    t.row(P::kRingOn, "RingOn", nullptr, y.onOff, 1.0f);
    t.row(P::kOsc2On, "Osc2On", nullptr, y.onOff, 1.0f);
    t.row(P::kSub2On, "Sub2On", nullptr, y.onOff, 1.0f);
    t.row(P::kFeedbackOn, "FiltFdbkOn", nullptr, y.onOff, 0.0f);
    t.row(P::kLevel1, "Level1", nullptr, &y.level, 0.7f);
    t.row(P::kPan1, "Pan1", nullptr, &y.pan, 0.5f);
    t.row(P::kWide1, "Wide1", nullptr, y.onOff, 0.0f);
    t.row(P::kSub1, "Sub1", nullptr, &y.level, 0.0f);
    t.row(P::kSubPan1, "SubPan1", nullptr, &y.pan, 0.5f);
    t.row(P::kSubLowpass1, "SubLP1", nullptr, &y.subLowpass, 1.0f);
    t.row(P::kSubShape1, "SubShape1", nullptr, &y.subShape, 0.0f);
    t.row(P::kRingMod, "RingMod", nullptr, &y.level, 0.0f);
    t.row(P::kRingPan, "RingPan", nullptr, &y.pan, 0.5f);
    t.row(P::kRingLowpass, "RingModLP", nullptr, &y.ringLowpass, 1.0f);
    t.row(P::kRingWide, "RingWide", nullptr, y.onOff, 0.0f);
    t.row(P::kNoise, "Noise", nullptr, &y.level, 0.0f);
    t.row(P::kNoisePan, "NoisePan", nullptr, &y.pan, 0.5f);
    // Read as a fraction of the three intervals between four colours, 0.67 gives 2.01, so the
    // default is entry 2, Blue. Adding a colour would shift where this fraction lands.
    t.row(P::kNoiseColour, "NoiseColour", nullptr, &y.noiseColour, 0.67f);
    t.row(P::kNoiseStereo, "NoiseStereo", nullptr, y.onOff, 0.0f);
    t.row(P::kLevel2, "Level2", nullptr, &y.level, 0.0f);
    t.row(P::kPan2, "Pan2", nullptr, &y.pan, 0.5f);
    t.row(P::kWide2, "Wide2", nullptr, y.onOff, 0.0f);
    t.row(P::kSub2, "Sub2", nullptr, &y.level, 0.0f);
    t.row(P::kSubPan2, "SubPan2", nullptr, &y.pan, 0.5f);
    t.row(P::kSubLowpass2, "SubLP2", nullptr, &y.subLowpass, 1.0f);
    t.row(P::kSubShape2, "SubShape2", nullptr, &y.subShape, 0.0f);
    t.row(P::kFeedback, "FiltFdbk", nullptr, &y.level, 0.0f);
    t.row(P::kFeedbackPan, "FiltFdbkPan", nullptr, &y.pan, 0.5f);
    // The top of the range picks the last entry, Post Mix, as the feedback source.
    t.row(P::kFeedbackSource, "FiltFdbkFilt", nullptr, &y.feedbackSource, 1.0f);
    t.row(P::kFeedbackInvert, "FiltFdbkInv", nullptr, y.onOff, 1.0f);
    t.row(P::kFeedbackHighpass, "FiltFdbkHP", nullptr, &y.feedbackHighpass, 0.0f);
}

void ma2Filters(Ma2Table& t, const Ma2Types& y)
{
    // The defaults put the filters in series. Over the ten intervals of the input lists, 0.11
    // gives 1.1, entry 1, Mixer, for filter 1; 0.44 gives 4.4, entry 4, Filt 1 Out, for filter 2.
    t.row(P::kFilter1Input, "Filter1Input", nullptr, &y.filter1Input, 0.11f);
    t.row(P::kFilter1Mode, "Filter1Mode", nullptr, &y.filter1Mode, 0.0f);
    t.row(P::kFilter1Cutoff, "Filter1Cutoff", nullptr, &y.cutoff, 1.0f);
    t.row(P::kFilter1Reso, "Filter1Reso", nullptr, y.percent, 0.0f);
    t.row(P::kFilter1SvfMode, "Filter1SVFMode", nullptr, y.percent, 0.0f);
    t.row(P::kFilter1SvfBandpass, "Filter1SVFBPX", nullptr, y.percent, 0.0f);
    t.row(P::kFilter1Env, "Filter1Env", nullptr, y.percent, 0.0f);
    t.row(P::kFilter1EnvInvert, "Filter1EnvInv", nullptr, y.onOff, 0.0f);
    t.row(P::kFilter1EnvSelect, "Filter1EnvSel", nullptr, &y.envelopeSelect, 0.0f);
    t.row(P::kFilter1KeyTrack, "Filter1KeyT", nullptr, &y.tracking, 0.0f);
    t.row(P::kFilter1Velocity, "Filter1Vel", nullptr, y.percent, 0.0f);
    t.row(P::kFilter1Click, "Filter1InitClick", nullptr, y.percent, 0.0f);
    t.row(P::kFilter1Analog, "Filter1Analog", nullptr, y.onOff, 1.0f);
    t.row(P::kFilterOut1, "FilterOut1", nullptr, &y.level, 0.7f);
    t.row(P::kFilter2Input, "Filter2Input", "Filter1Input", &y.filter2Input, 0.44f);
    t.row(P::kFilter2Mode, "Filter2Mode", nullptr, &y.filter2Mode, 0.0f);
    t.row(P::kFilter2Cutoff, "Filter2Cutoff", nullptr, &y.cutoff, 1.0f);
    t.row(P::kFilter2Reso, "Filter2Reso", nullptr, y.percent, 0.0f);
    t.row(P::kFilter2Env, "Filter2Env", nullptr, y.percent, 0.0f);
    t.row(P::kFilter2EnvInvert, "Filter2EnvInv", nullptr, y.onOff, 0.0f);
    t.row(P::kFilter2EnvSelect, "Filter2EnvSel", nullptr, &y.envelopeSelect, 0.0f);
    t.row(P::kFilter2KeyTrack, "Filter2KeyT", nullptr, &y.tracking, 0.0f);
    t.row(P::kFilter2Velocity, "Filter2Vel", nullptr, y.percent, 0.0f);
    t.row(P::kFilter2Dist, "Filter2Dist", nullptr, y.percent, 0.0f);
    t.row(P::kFilter2DistMode, "Filter2DistMode", nullptr, &y.distortionMode, 0.0f);
    t.row(P::kFilterOut2, "FilterOut2", nullptr, &y.level, 0.7f);
    t.row(P::kFilter1On, "Filt1On", nullptr, y.onOff, 1.0f);
    t.row(P::kFilter2On, "Filt2On", nullptr, y.onOff, 1.0f);
    t.row(P::kPostOn, "PostOn", nullptr, y.onOff, 1.0f);
    // Completes the default series routing: filter 1 enters the post mix at the level floor, while
    // filter 2, which receives its output, enters at 0.7. Raising this level adds a parallel path.
    t.row(P::kFilter1Post, "Filter1Post", nullptr, &y.level, 0.0f);
    t.row(P::kFilter1Pan, "Filter1Pan", nullptr, &y.pan, 0.5f);
    t.row(P::kFilter2Post, "Filter2Post", nullptr, &y.level, 0.7f);
    t.row(P::kFilter2Pan, "Filter2Pan", nullptr, &y.pan, 0.5f);
    t.row(P::kPostSelect, "PostSelect", nullptr, &y.postSelect, 0.0f);
    t.row(P::kPostLevel, "PostLevel", nullptr, &y.level, 0.0f);
    t.row(P::kVelocityToAmp, "VeloToAmp", nullptr, y.percent, 0.0f);
    t.row(P::kMasterVolume, "MasterVol", nullptr, &y.level, 0.7f);
    t.row(P::kMixerDrive, "MixerDrive", nullptr, y.percent, 0.0f);
    t.row(P::kMixerDrivePost, "MixerDrivePost", nullptr, y.onOff, 0.0f);
}

void ma2Envelopes(Ma2Table& t, const Ma2Types& y)
{
    // The second envelope starts with full sustain at 0 dB; the first and third start at the
    // floor, so they decay away while a note is held.
    constexpr float kSustainDefaults[P::kEnvCount] = { 0.0f, 1.0f, 0.0f };
    for (int e = 0; e < P::kEnvCount; ++e) {
        // Envelopes are equal-sized blocks laid end to end, so the third one starts at kEnv1 + 2 *
        // kEnvBlock. The kEnv offsets used below count from the start of a block.
        const int b = P::kEnv1 + P::kEnvBlock * e;
        const int n = e + 1;
        t.row(b + P::kEnvDelay, "Env%dDel", "Env%d Delay", y.envelopeDelay, 0.0f, n);
        t.row(b + P::kEnvAttack, "Env%dAtt", "Env%d Attack", y.envelopeTime, 0.0f, n);
        t.row(b + P::kEnvHold, "Env%dHold", "Env%d Hold", y.envelopeTime, 0.0f, n);
        t.row(b + P::kEnvDecay, "Env%dDec", "Env%d Decay", y.envelopeTime, 0.5f, n);
        t.row(b + P::kEnvSustain, "Env%dSus", "Env%d Sustain", &y.sustain, kSustainDefaults[e], n);
        t.row(b + P::kEnvFade, "Env%dFade", "Env%d Fade", y.bipolar, 0.5f, n);
        t.row(b + P::kEnvRelease, "Env%dRel", "Env%d Release", y.envelopeTime, 0.25f, n);
        t.row(b + P::kEnvKeyTrack, "Env%dEnvKeytrack", "Env%d Keytrack", y.percent, 0.0f, n);
        t.row(b + P::kEnvAttackVelocity, "Env%dAttackVel", "Env%d Vel 2 Att", y.percent, 0.0f, n);
        t.row(b + P::kEnvCurve, "Env%dCurve", "Env%d Curves", y.percent, 0.35f, n);
    }
    t.row(P::kSlopeInitLevel, "SlopeInitLev", nullptr, y.bipolar, 0.5f);
    t.row(P::kSlopeAttack, "SlopeAtt", nullptr, &y.slopeAttack, 0.0f);
    t.row(P::kSlope1, "Slope1", nullptr, y.bipolar, 0.5f);
    t.row(P::kSlope2, "Slope2", nullptr, y.bipolar, 0.5f);
    t.row(P::kSpikeEnvMode, "SpikeEnvMode", nullptr, &y.spikeMode, 0.0f);
    // The table type counts periods, yet it is a starting point only: dynamicType replaces it with
    // the millisecond type while the spike mode is the time mode.
    t.row(P::kSpikeEnvTime, "SpikeEnvTime", nullptr, &y.spikePeriods, 0.5f);
}

void ma2Modulators(Ma2Table& t, const Ma2Types& y)
{
    for (int m = 0; m < 2; ++m) {
        // The StepModulator constants are offsets within a block, so the row order here is tied to
        // that class's own numbering. The two blocks have separate start indices and need not be
        // adjacent for this loop.
        const int b = m == 0 ? P::kMod1 : P::kMod2;
        const int n = m + 1;
        t.row(b + StepModulator::kPreset, "Mod%dPreset", "Mod%d Preset", &y.stepPreset, 0.04f, n);
        t.row(b + StepModulator::kSync, "Mod%dSync", "Mod%d Sync", y.onOff, 1.0f, n);
        t.row(b + StepModulator::kSpeed, "Mod%dSpeed", "Mod%d Speed", &y.speed, 0.5f, n);
        t.row(b + StepModulator::kSpeedCont, "Mod%dSpeedCont", "Mod%d SpeedCont", y.onOff, 1.0f, n);
        t.row(b + StepModulator::kSpeedDrift, "Mod%dSpeedDrift", "Mod%d SpeedDrift", y.percent, 0.0f, n);
        t.row(b + StepModulator::kTriggerMode, "Mod%dTriggerMode", "Mod%d Mode", &y.triggerMode, 1.0f, n);
        t.row(b + StepModulator::kSmooth, "Mod%dSmooth", "Mod%d Smooth", y.percent, 0.0f, n);
        t.row(b + StepModulator::kFade, "Mod%dFade", "Mod%d Fade", &y.fade, 0.5f, n);
        t.row(b + StepModulator::kNumSteps, "Mod%dNumSteps", "Mod%d LoopEnd", &y.steps, 0.2f, n);
        t.row(b + StepModulator::kLoopMode, "Mod%dLoopMode", "Mod%d Repeat", &y.repeat, 0.0f, n);
        t.row(b + StepModulator::kLoopStart, "Mod%dLoopStart", "Mod%d LoopStart", &y.steps, 0.0f, n);
        t.row(b + StepModulator::kLoopEnd, "Mod%dLoopEnd", "Mod%d LoopEnd", &y.steps, 0.2f, n);
        // Each step's length, then its shape.
        for (int s = 0; s < StepModulator::kMaxSteps; ++s) {
            // Lengths and shapes alternate: step 0 takes offsets 0 and 1 from kFirstStepLength,
            // step 3 takes 6 and 7. ma2IsStepLength depends on lengths having the even offsets.
            const int length = b + StepModulator::kFirstStepLength + 2 * s;
            char id[kMa2TextSize];
            char name[kMa2TextSize];
            // Two-pass formatting again: modulator 2 gives "Mod2Step%dLength" here, and row
            // completes it to "Mod2Step5Length" for s = 4. The same buffers serve the shape row
            // afterwards, since row is finished with them when it returns.
            std::snprintf(id, sizeof id, "Mod%dStep%%dLength", n);
            std::snprintf(name, sizeof name, "Mod%d Step%%dLength", n);
            // 0.41 of the 22 intervals between the 23 lengths is 9.02, entry 9, so a step starts
            // as an eighth note.
            t.row(length, id, name, &y.stepLength, 0.41f, s + 1);
            std::snprintf(id, sizeof id, "Mod%dStep%%dShape", n);
            std::snprintf(name, sizeof name, "Mod%d Step%%dShape", n);
            t.row(length + 1, id, name, &y.stepShape, 0.0f, s + 1);
        }
    }
    for (int r = 0; r < 2; ++r) {
        const int b = r == 0 ? P::kRand1 : P::kRand2;
        const int n = r + 1;
        t.row(b + RandomModulator::kMode, "Rand%dMode", "Rand%d Mode", &y.randomMode, 0.0f, n);
        t.row(b + RandomModulator::kPolarity, "Rand%dPolarity", "Rand%d Polarity", &y.polarity, 0.0f, n);
        // The table holds the note-length type. Once a random modulator is supplied in the
        // context, dynamicType asks it for the type that fits its mode.
        t.row(b + RandomModulator::kRate, "Rand%dRate", "Rand%d Rate", &y.division, 0.5f, n);
        t.row(b + RandomModulator::kDrift, "Rand%dDrift", "Rand%d Drift", y.percent, 0.0f, n);
        t.row(b + RandomModulator::kDecay, "Rand%dDecay", "Rand%d Decay", y.percent, 1.0f, n);
        t.row(b + RandomModulator::kFade, "Rand%dFade", "Rand%d Fade", &y.fade, 0.5f, n);
        t.row(b + RandomModulator::kSmooth, "Rand%dSmooth", "Rand%d Smnooth", y.percent, 0.1f, n);
        // The global switch follows the modulator's own rows.
        t.row(b + RandomModulator::kParameterCount, "Rand%dGlobal", "Random %d Global", y.onOff, 0.0f, n);
    }
    for (int l = 0; l < 2; ++l) {
        const int b = l == 0 ? P::kLfo1 : P::kLfo2;
        const int n = l + 1;
        t.row(b + LfoModulator::kSync, "LFO%dSync", "LFO%d Sync", y.onOff, 0.0f, n);
        // The default type is a rate in Hz, matching the sync switch that starts off. dynamicType
        // asks the LFO itself for the type in force.
        t.row(b + LfoModulator::kRate, "LFO%dRate", "LFO%d Rate", &y.lfoRate, 0.5f, n);
        t.row(b + LfoModulator::kShape, "LFO%dShape", "LFO%d Shape", &y.lfoShape, 1.0f, n);
        t.row(b + LfoModulator::kMode, "LFO%dTriggerMode", "LFO%d Mode", &y.triggerMode, 1.0f, n);
        t.row(b + LfoModulator::kFade, "LFO%dFade", "LFO%d Fade", &y.fade, 0.5f, n);
    }
}

void ma2Matrices(Ma2Table& t, const Ma2Types& y)
{
    for (int m = 0; m < 2; ++m) {
        const int b = m == 0 ? P::kMatrix1 : P::kMatrix2;
        // The prefix comes before the stem, which keeps the matrices apart: slot 7's source is
        // "MMSrc7" in the first and "MM2Src7" in the second.
        const char* prefix = m == 0 ? "MM" : "MM2";
        char id[kMa2TextSize];
        // Joins prefix, stem and suffix into the shared buffer and returns it. The suffix "%d" is
        // passed as an argument, so it survives as text and becomes the placeholder that row fills
        // in. The result is overwritten by the next call, so a row call can use series once at
        // most.
        const auto series = [&](const char* stem, const char* suffix) {
            std::snprintf(id, sizeof id, "%s%s%s", prefix, stem, suffix);
            return id;
        };
        // The three group switches all show as "Mod On 1".
        t.row(b + P::kMatrixGroupOn, series("On1to5", ""), "Mod On 1", y.onOff, 1.0f);
        // The group switches are consecutive: slots 1 to 5, 6 to 10 and 11 to 20.
        t.row(b + P::kMatrixGroupOn + 1, series("On6to10", ""), "Mod On 1", y.onOff, 1.0f);
        t.row(b + P::kMatrixGroupOn + 2, series("On11to20", ""), "Mod On 1", y.onOff, 1.0f);
        for (int k = 0; k < P::kMatrixSlots; ++k) {
            const int n = k + 1;
            // The matrix is stored by column, not by slot. One column holds the on switches of
            // consecutive slots, the next kind of setting has its own run, and slot k is found at
            // offset k in each of them.
            t.row(b + P::kMatrixOnFirst + k, series("On", "%d"), "Mod On %d", y.onOff, 1.0f, n);
            t.row(b + P::kMatrixSource + k, series("Src", "%d"), "Mod Src %d", &y.modSource, 0.0f, n);
            // The depths' display names count 1..10 twice.
            t.row(b + P::kMatrixDepth + k, series("Depth", "%d"), m == 0 ? "MM Depth %d" : "MM 2 Depth %d", y.bipolar,
                  0.5f, n, k % 10 + 1);
            // Entry 0 is None for source, destination and control source, so a fresh slot routes
            // nothing although its switch is on. Its depths start at the bipolar centre.
            t.row(b + P::kMatrixDestination + k, series("Dst", "%d"), "Mod Dst %d", &y.destination, 0.0f, n);
            t.row(b + P::kMatrixControlSource + k, series("CtrlSrc", "%d"), "Mod Ctrl Src %d", &y.controlSource, 0.0f, n);
            t.row(b + P::kMatrixControlDepth + k, series("CtrlMod", "%d"), "Mod Ctrl Mod %d", y.bipolar, 0.5f, n);
        }
    }
}

void ma2Performance(Ma2Table& t, const Ma2Types& y)
{
    t.row(P::kWheelOn, "MWOn", "MW On", y.onOff, 0.0f);
    t.row(P::kAftertouchOn, "ATOn", "AT On", y.onOff, 0.0f);
    t.row(P::kWheelTarget, "MWTarget", "MW Target", &y.wheelTarget, 0.0f);
    // Wheel and aftertouch share one target list, so the same value selects the same target for
    // both.
    t.row(P::kAftertouchTarget, "ATTarget", "AT Target", &y.wheelTarget, 0.0f);
    t.row(P::kWheelDepth, "MWDepth", "MW Depth", y.bipolar, 0.5f);
    t.row(P::kAftertouchDepth, "ATDepth", "AT Depth", y.bipolar, 0.5f);
    // Reuses the LFO rate and shape types. The rate row is also treated as a third LFO in
    // dynamicType, which can swap its type.
    t.row(P::kVibRate, "VibRate", "Vib Rate", &y.lfoRate, 0.7f);
    t.row(P::kVibShape, "VibShape", "Vib Fade", &y.lfoShape, 0.0f);
    t.row(P::kVibSync, "VibSync", "Vib Sync", y.onOff, 0.0f);
    t.row(P::kMpeOn, "MPEOn", "MPE On", y.onOff, 0.0f);
    t.row(P::kMpeMode, "MPEMode", "MPE Mode", &y.mpeZone, 0.0f);
    t.row(P::kMpeChannels, "MPEChannels", "MPE Channels", &y.mpeChannels, 1.0f);
    t.row(P::kMpeBendRange, "MPEBendRange", "MPE Bend Range", &y.mpeBendRange, 0.5f);
    t.row(P::kMpePressOn, "MPEPressOn", "MPE Press On", y.onOff, 1.0f);
    // Of the 15 intervals between 16 targets, 0.133 gives 1.995, closest to entry 2, Vibrato. The
    // CC default of 0.2 below gives 3, Tremolo.
    t.row(P::kMpePressDest, "MPEPressDest", "MPE Press Dest", &y.mpeTarget, 0.133f);
    t.row(P::kMpePressDepth, "MPEPressDepth", "MPE Press Depth", y.bipolar, 0.75f);
    t.row(P::kMpeCcOn, "MPECCOn", "MPE CC On", y.onOff, 1.0f);
    t.row(P::kMpeCcDest, "MPECCDest", "MPE CC Dest", &y.mpeTarget, 0.2f);
    t.row(P::kMpeCcDepth, "MPECCDepth", "MPE CC Depth", y.bipolar, 0.75f);
    // The top of the range selects the last entry, Poly. Glide max and unison voices use the same
    // device and start on Max and Smart.
    t.row(P::kPolyMode, "PolyMode", "Poly Mode", &y.polyMode, 1.0f);
    t.row(P::kGlideMode, "GlideMode", "Glide Mode", &y.glideMode, 0.0f);
    t.row(P::kGlideTime, "GlideTime", "Glide Time", y.envelopeTime, 0.25f);
    t.row(P::kGlideShape, "GlideShape", "Glide Shape", &y.glideShape, 0.0f);
    t.row(P::kGlideMax, "GlideMax", "Glide Max", &y.glideMax, 1.0f);
    t.row(P::kGlideTimeMode, "GlideTimeMode", "Glide Time Mode", &y.glideTimeMode, 0.0f);
    t.row(P::kPolyphony, "Polyphonie", nullptr, &y.voices, 1.0f);
    t.row(P::kBendRangeDown, "BendRangeDown", "PW Range Down", &y.bendRange, 0.5f);
    t.row(P::kBendRangeUp, "BendRangeUp", "PW Range Up", &y.bendRange, 0.5f);
    t.row(P::kGlobalPitchShift, "GlobalPitchShift", "Global Pitch", &y.semitones, 0.5f);
    t.row(P::kOversampling, "Oversampling", nullptr, &y.oversampling, 0.0f);
    t.row(P::kUnison, "Unison", nullptr, y.onOff, 0.0f);
    t.row(P::kUnisonVoices, "UnisonVoices", "Unison Voices", &y.unisonVoices, 1.0f);
    t.row(P::kUnisonDetune, "UnisonDetune", "Unison Detune", y.percent, 0.25f);
    t.row(P::kUnisonSpread, "UnisonSpread", "Unison Spread", y.percent, 1.0f);
    t.row(P::kUnisonDelay, "UnisonDelay", "Unison Delay", y.percent, 0.0f);
    t.row(P::kUnisonRandomDelay, "UniRandDelay", "Unison Rand Delay", y.percent, 0.0f);
    t.row(P::kAutoRandomPhase, "AutoRandPhase", "Auto Rand Phase", y.onOff, 1.0f);
    // Pairs of id and name, in the order of the lock indices from kLockOsc on. A lock added to
    // kLockCount without a pair here would leave null pointers in the array, and row would pass a
    // null format to snprintf.
    const char* locks[P::kLockCount][2] = { { "LockOsc", "Lock Osc" },   { "LockFilter", "Lock Filter" }, { "LockModMat", "Lock ModMat" },
                                { "LockEnv", "Lock Env" },   { "LockRand", "Lock Rand" },     { "LockMod", "Lock Mod" },
                                { "LockFX", "Lock FX" },     { "LockSeq", "Lock Seq" } };
    for (int k = 0; k < P::kLockCount; ++k)
        t.row(P::kLockOsc + k, locks[k][0], locks[k][1], y.onOff, 0.0f);
}

void ma2Reserved(Ma2Table& t, const Ma2Types& y)
{
    // These two rows keep an ordinary percent type, while the reserved runs below use the type
    // that shows a dash.
    t.row(P::kUnused00, "Unused00", "-", y.percent, 0.0f);
    t.row(P::kUnused01, "Unused01", "-", y.percent, 0.0f);
    // Each run of reserved rows: its first row, the first id's number and the defaults.
    const auto reserved = [&](int first, int firstNumber, const auto& defaults) {
        // The loop length comes from the array itself. The id's number is counted separately from
        // the index, because other rows lie between the runs: the run at kReserved25 begins with
        // "Rsrvd25", then "Rsrvd26".
        for (int k = 0; k < static_cast<int>(std::size(defaults)); ++k)
            t.row(first + k, "Rsrvd%d", "-", &y.none, defaults[k], firstNumber + k);
    };
    // Sized by the distance to the next group, so every index in the gap gets a row. Too many
    // values fail to compile; too few leave the tail at 0. The other runs below are sized the same
    // way.
    constexpr float kFirst[P::kReserved25 - P::kReserved11] = { 1, 1, 1, 1, 1, 0.5f, 1, 1, 1 };
    reserved(P::kReserved11, 11, kFirst);
    constexpr float kSecond[P::kMacroName1 - P::kReserved25] = { 0.5f, 0.5f, 1, 1 };
    reserved(P::kReserved25, 25, kSecond);
    // The macro name rows fill the span up to kReserved34. Their count follows from the indices,
    // so moving either index changes how many rows are made.
    for (int k = 0; k < P::kReserved34 - P::kMacroName1; ++k)
        t.row(P::kMacroName1 + k, "MacroName%d", nullptr, &y.macroName, 0.0f, k + 1);
    constexpr float kThird[P::kReserved42 - P::kReserved34] = { 0, 0.5f, 0.5f, 1, 1 };
    reserved(P::kReserved34, 34, kThird);
    constexpr float kFourth[P::kCount - P::kReserved42] = { 0, 0, 0, 0.5f, 0.5f, 1, 1, 1 };
    reserved(P::kReserved42, 42, kFourth);
}

const Ma2Table& ma2Table()
{
    // The static pointer guards the whole filling step. A thread that arrives during the first
    // call waits until the lambda returns, so no caller can see a half-filled table.
    static const Ma2Table* table = [] {
        // Static so that it outlives the lambda, and filled where it stands so that the text
        // pointers in its rows stay valid.
        static Ma2Table t;
        const Ma2Types& y = ma2Types();
        ma2Oscillators(t, y);
        ma2Mixer(t, y);
        ma2Filters(t, y);
        ma2Envelopes(t, y);
        ma2Modulators(t, y);
        ma2Matrices(t, y);
        ma2Performance(t, y);
        ma2Reserved(t, y);
        return &t;
    }();
    return *table;
}

// The shapes' labels and defaults, shape by shape.
struct Ma2Shape {
    // Labels for the six shape parameters, in the order of the P1 to P6 rows.
    const char* labels[ModernAnalogV2Parameters::kShapeParameters];
    // Longer than the labels: the first six values belong to the shape parameters, and the seventh
    // has no label. It is 1 for the two Poly shapes and Tuned Noise, and 0 for the others.
    float defaults[ModernAnalogV2Parameters::kShapeDefaults];
};

// Differs from kMa2BasicNarrow in Width alone, 1 against 0.5. The narrow set serves the five
// shapes with a pulse in their name.
constexpr Ma2Shape kMa2BasicWide = { { "Width", "Stretch", "Harm", "Harm Vol", "Clip", "Quant" }, { 1, 0.5f, 0, 0.5f, 0, 0, 0 } };
constexpr Ma2Shape kMa2BasicNarrow = { { "Width", "Stretch", "Harm", "Harm Vol", "Clip", "Quant" },
                                       { 0.5f, 0.5f, 0, 0.5f, 0, 0, 0 } };
constexpr Ma2Shape kMa2Poly = { { "Voices", "Detune", "Octaves", "Mod Rate", "Freq Mod", "Vol Mod" }, { 1, 0.2f, 0, 0, 0, 0, 1 } };

// Indexed by shape number, in the order of the oscShape list. The unnamed entries continue after
// Sine with Waveshaper as number 9; the two kMa2Poly entries are 12 and 13.
constexpr Ma2Shape kMa2Shapes[ModernAnalogV2Parameters::kShapes] = {
    kMa2BasicWide,   // Saw
    kMa2BasicWide,   // Square
    kMa2BasicNarrow, // Pulse
    kMa2BasicNarrow, // Saw+Pulse 1
    kMa2BasicNarrow, // Saw*Pulse 2
    kMa2BasicNarrow, // Saw*Pulse 3
    kMa2BasicNarrow, // Saw*Pulse 4
    kMa2BasicWide,   // Triangle
    kMa2BasicWide,   // Sine
    { { "Shape", "Stretch", "Fold 1", "Fold 1 LP", "Fold 2", "Mix" }, { 0, 0, 0.25f, 1, 0.25f, 1, 0 } },
    { { "Freq 1", "Depth 1", "Freq 2", "Depth 2", "Fdbk", "KeyT" }, { 0.23f, 0.6f, 0.48f, 0.28f, 1, 1, 0 } },
    { { "Freq", "Slope", "KeyT", "Carr Shape", "AM Mode", "Contour" }, { 0.5f, 0, 1, 0, 0, 0, 0 } },
    kMa2Poly,
    kMa2Poly,
    { { "Inharm", "Re-Fill", "Decay", "Char", "Bright", "Tone" }, { 0.1f, 0.5f, 0.9f, 0.4f, 0.75f, 0, 0 } },
    { { "Ampl", "PU Mix", "PU Dist", "PU Height", "Harm", "Harm Vol" }, { 1, 1, 0.25f, 0.5f, 0, 0, 0 } },
    { { "Shape", "PW", "Freq", "Amount", "LP", "KeyT" }, { 0.5f, 0.5f, 0.5f, 0.75f, 1, 1, 0 } },
    { { "Start Bin", "Spread", "Harmonic", "Damp", "Detune", "Smooth" }, { 0, 0.5f, 0, 0.5f, 0, 0.5f, 0 } },
    { { "Fund", "Octs", "Fifths", "Third", "Bright", "Perc" }, { 1, 1, 0, 0, 0.5f, 0, 0 } },
    { { "Tune", "Noise", "Crackle", "Clicks", "Cr-Dens", "Cl-Dens" }, { 1, 1, 0, 0, 0.5f, 0.5f, 1 } },
};

bool ma2InStep(int index, int& local, int& which)
{
    // Finds the step modulator block that holds the index. For kMod2 + 3 it sets which to 1 and
    // local to 3. When neither block matches, local is untouched and which has run on to 2, so
    // callers may use both only after a true result.
    for (which = 0; which < 2; ++which) {
        const int b = which == 0 ? P::kMod1 : P::kMod2;
        if (index >= b && index < b + P::kModBlock) {
            local = index - b;
            return true;
        }
    }
    return false;
}

bool ma2IsStepLength(int local)
{
    // Even distances from the first length are lengths, odd ones are shapes. There is no upper
    // bound here: local has to come from ma2InStep, which has already limited it to the block.
    return local >= StepModulator::kFirstStepLength && (local - StepModulator::kFirstStepLength) % 2 == 0;
}

// The tables exist before main, so no owner builds them on the audio thread.
[[maybe_unused]] const Ma2Table& kMa2TableBuilt = ma2Table();

} // namespace

// Rows are ordered by parameter index and stay valid until the program ends. The caller does not
// own them.
const vqParameterInfo* ModernAnalogV2Parameters::table() { return ma2Table().rows; }

bool ModernAnalogV2Parameters::isDynamic(int index)
{
    // For oscillator 1 the range runs from the phase through the last shape parameter, so anything
    // placed between them would count as dynamic too. Shape parameters are included although
    // dynamicType returns their table type: their labels from shapeLabel change with the shape.
    if ((index >= P::kInitPhase1 && index < P::kO1P1 + kShapeParameters) || index == P::kInitPhase2
        || (index >= P::kO2P1 && index < P::kO2P1 + kShapeParameters))
        return true;
    if (index == P::kFilter2DistMode || index == P::kSpikeEnvTime)
        return true;
    // Spans from the start of the first step modulator to the end of the second, which requires
    // kMod1 to come before kMod2. It covers whole blocks, including rows whose type may stay the
    // same.
    if (index >= P::kMod1 && index < P::kMod2 + P::kModBlock)
        return true;
    // The glide part is an inclusive range, so glide time, shape, max and time mode must stay
    // together with the time first and the time mode last. A new dynamic row has to be added here
    // as well as in dynamicType.
    return index == P::kRand1 + RandomModulator::kRate || index == P::kRand2 + RandomModulator::kRate
           || index == P::kLfo1 + LfoModulator::kRate || index == P::kLfo2 + LfoModulator::kRate
           || index == P::kVibRate || (index >= P::kGlideTime && index <= P::kGlideTimeMode);
}

const vqParameterType* ModernAnalogV2Parameters::dynamicType(int index, const TypeContext& c)
{
    // Null is reserved for an index outside the table. For a valid one, the fallback below is the
    // type stored in the row.
    if (index < 0 || index >= kCount)
        return nullptr;
    const Ma2Types& y = ma2Types();
    // The fallback when the context has no modulator to ask, when the modulator has no special
    // type for the row, or when the row is not dynamic.
    const vqParameterType* own = ma2Table().rows[index].type;
    if (index == P::kInitPhase1 || index == P::kInitPhase2) {
        const int shape = c.shape[index == P::kInitPhase1 ? 0 : 1];
        // Both ends of the phaseless range are included. The cast is needed because the two
        // operands are pointers to unrelated classes, and the conditional operator needs one of
        // them already converted to the common base.
        return shape >= kFirstPhaselessShape && shape <= kLastPhaselessShape ? static_cast<const vqParameterType*>(&y.none) : &y.phase;
    }
    if (index == P::kFilter2DistMode)
        return c.filter2ModeStep >= kSallenFirstStep ? static_cast<const vqParameterType*>(&y.sallenDistortionMode)
                                                     : &y.distortionMode;
    if (index == P::kSpikeEnvTime)
        return c.spikeMode == kSpikeTimeMode ? &y.spikeTime : &y.spikePeriods;
    int local = 0;
    int which = 0;
    if (ma2InStep(index, local, which)) {
        // Answered before the null check because the bank flag is enough to choose the preset
        // type; no modulator is needed.
        if (local == StepModulator::kPreset)
            return c.firstPresetBank[which] ? static_cast<const vqParameterType*>(StepModulator::firstPresetType())
                                            : StepModulator::secondPresetType();
        if (c.step[which] == nullptr)
            return own;
        // The modulator gets the offset within its block, not the table index. It may answer null,
        // meaning that the table type stands.
        const vqParameterType* t = c.step[which]->getParameterType(local, c.firstPresetBank[which]);
        return t != nullptr ? t : own;
    }
    for (int r = 0; r < 2; ++r) {
        // Without a modulator the condition fails and control runs on to the final return, which
        // gives the table type.
        if (index == (r == 0 ? P::kRand1 : P::kRand2) + RandomModulator::kRate && c.random[r] != nullptr) {
            const vqParameterType* t = c.random[r]->getParameterType(RandomModulator::kRate);
            return t != nullptr ? t : own;
        }
    }
    // Maps the three rate rows to slots in c.lfo, with the vibrato in slot 2; other rows get -1
    // and skip the lookup. The vibrato is asked for kRate like the others, although its row is not
    // part of an LFO block.
    const int lfoIndex = index == P::kLfo1 + LfoModulator::kRate   ? 0
                         : index == P::kLfo2 + LfoModulator::kRate ? 1
                         : index == P::kVibRate                    ? 2
                                                                   : -1;
    if (lfoIndex >= 0 && c.lfo[lfoIndex] != nullptr) {
        const vqParameterType* t = c.lfo[lfoIndex]->getParameterType(LfoModulator::kRate);
        return t != nullptr ? t : own;
    }
    if (index == P::kGlideTime) {
        // Tested before the time mode because Seq-Legato overrides it: glide time is then a
        // percentage whether Time or Rate is selected.
        if (c.glideMode == kGlideSeqLegato)
            return y.percent;
        return c.glideTimeMode == kGlideRateMode ? static_cast<const vqParameterType*>(&y.glideRate) : y.envelopeTime;
    }
    // In Seq-Legato, glide shape, max and time mode show a dash. Glide time was dealt with above,
    // so this range starts after it.
    if (index >= P::kGlideShape && index <= P::kGlideTimeMode && c.glideMode == kGlideSeqLegato)
        return &y.none;
    return own;
}

int ModernAnalogV2Parameters::candidateTypes(int index, const vqParameterType** out, int capacity)
{
    // With no room or a bad index nothing is written. Otherwise out must hold at least capacity
    // pointers, as it is not checked for null.
    if (index < 0 || index >= kCount || capacity <= 0)
        return 0;
    const Ma2Types& y = ma2Types();
    // The table type comes first, so it is reported even when capacity is 1. The list must cover
    // what dynamicType can return for the same row; a type added there belongs here too.
    const vqParameterType* list[4] = { ma2Table().rows[index].type, nullptr, nullptr, nullptr };
    int n = 1;
    // Compares addresses, so a type that is already the table type is not listed twice. A fifth
    // type would be dropped silently; the branches below add two at most, giving three with the
    // table type.
    const auto add = [&](const vqParameterType* t) {
        for (int k = 0; k < n; ++k)
            if (list[k] == t)
                return;
        if (n < 4)
            list[n++] = t;
    };
    int local = 0;
    int which = 0;
    if (index == P::kInitPhase1 || index == P::kInitPhase2) {
        add(&y.none);
    } else if (index == P::kFilter2DistMode) {
        add(&y.sallenDistortionMode);
    } else if (index == P::kSpikeEnvTime) {
        add(&y.spikeTime);
    } else if (ma2InStep(index, local, which)) {
        // Presets, speed and step lengths have alternatives. The other step rows, the shapes among
        // them, report their table type alone.
        if (local == StepModulator::kPreset) {
            add(StepModulator::firstPresetType());
            add(StepModulator::secondPresetType());
        } else if (local == StepModulator::kSpeed) {
            add(StepModulator::continuousSpeedType());
            add(StepModulator::steppedSpeedType());
        } else if (ma2IsStepLength(local)) {
            add(StepModulator::divisionType());
            add(StepModulator::timeType());
        }
    } else if (index == P::kRand1 + RandomModulator::kRate || index == P::kRand2 + RandomModulator::kRate) {
        add(RandomModulator::divisionType());
        add(RandomModulator::timeType());
    } else if (index == P::kLfo1 + LfoModulator::kRate || index == P::kLfo2 + LfoModulator::kRate
               || index == P::kVibRate) {
        add(LfoModulator::divisionType());
        add(LfoModulator::rateType());
    } else if (index == P::kGlideTime) {
        // Glide time ends up with three candidates: envelope time from the table, percent for
        // Seq-Legato and octaves per second for the rate mode.
        add(y.percent);
        add(&y.glideRate);
    } else if (index >= P::kGlideShape && index <= P::kGlideTimeMode) {
        add(&y.none);
    }
    // The return value is the number written, not the number that exists. Glide time with a
    // capacity of 2 yields envelope time and percent and returns 2, with no sign that a third was
    // left out.
    const int count = n < capacity ? n : capacity;
    for (int k = 0; k < count; ++k)
        out[k] = list[k];
    return count;
}

const char* ModernAnalogV2Parameters::shapeLabel(int shape, int p)
{
    // Both numbers count from 0: shape 9 with p = 2 gives "Fold 1". Anything out of range gives
    // null, which the caller must handle.
    if (shape < 0 || shape >= kShapes || p < 0 || p >= kShapeParameters)
        return nullptr;
    return kMa2Shapes[shape].labels[p];
}

const float* ModernAnalogV2Parameters::shapeDefaults(int shape)
{
    // Points at kShapeDefaults values in constant storage, one more than there are labelled
    // parameters. Null means an unknown shape number.
    return shape >= 0 && shape < kShapes ? kMa2Shapes[shape].defaults : nullptr;
}

// These accessors return the very objects used in the rows and by dynamicType, so a caller can
// recognise a type by comparing addresses. The pointers last as long as the program and must not
// be deleted.
const vqParameterType* ModernAnalogV2Parameters::typePercent() { return ma2Types().percent; }
const vqParameterType* ModernAnalogV2Parameters::typeNone() { return &ma2Types().none; }
const vqParameterType* ModernAnalogV2Parameters::typePhase() { return &ma2Types().phase; }
const vqParameterType* ModernAnalogV2Parameters::typeGlideRate() { return &ma2Types().glideRate; }
const vqParameterType* ModernAnalogV2Parameters::typeEnvelopeTime() { return ma2Types().envelopeTime; }

} // namespace Ysk::Z5M
