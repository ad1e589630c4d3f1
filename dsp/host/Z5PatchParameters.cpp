// The patch's own 129 parameters: the descriptor table, what setting each one does, the
// Smart Knob and LFO displays and the offsets applied to sample-based parts.

#include "dsp/host/Z5Patch.h"

#include "dsp/base/parameters/vqParameterRow.h"
#include "dsp/base/parameters/vqSpecialTypes.h"
#include "dsp/base/parameters/vqSteppedTypes.h"
#include "dsp/blocks/modulation/ModMatrix.h"
#include "dsp/host/Z5StreamManager.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace Ysk::Z5M {

namespace Z5PatchParametersHelpers {

constexpr float kOnThreshold = 0.5f;
// Set on the rows for output, MIDI channel and bus, and the key and velocity ranges.
// enableSampleOffsets later puts the same flags on the four send levels.
constexpr std::uint32_t kRangeFlags = 3;
// Equals 4 times 2: trim squared times 4 tops out near +12 dB and level squared times 2 near +6
// dB, the maxima of the two dB types below.
constexpr float kFullOutputGain = 8.0f;
// The same number as the default of Level, so with the default trim of 0.5 the gain in applyLevels
// comes to 8 * (0.7072 * 0.5)^2, about 1.0.
constexpr float kMutedMasterLevel = 0.7072f;
// Makes the default Global Volume of 0.5 unity gain, since 4 * 0.5^2 = 1, and full travel a gain
// of 4.
constexpr float kMasterGainScale = 4.0f;
// Makes the default Global Send Level of 0.7072 come out at about 1.0, since 2 * 0.7072^2 =
// 1.0003.
constexpr float kAuxTargetScale = 2.0f;
// The two short-glide numbers belong together: 25 * 0.04 = 1, so the ramp meets the plain curve
// without a jump. Changing one without the other puts a step into the glide time.
constexpr float kGlideShortBelow = 0.04f;
constexpr float kGlideShortScale = 25.0f;
constexpr float kGlideCurve = 6.1f;
// Position of "0  (C)" in the live transpose list, which starts at -12, so subtracting it turns a
// list step into semitones.
constexpr int kLiveTransposeCentre = 12;
constexpr int kSemitonesPerOctave = 12;
constexpr int kLastDestinationStep = 5;
// Destination codes are the list step plus one, with 0 for none. In lfoDestination, Pitch is step
// 1 and so code 2, Cutoff code 3, Amp code 5 and Pan code 6. Reordering that list means changing
// these too.
constexpr std::uint32_t kPitchDestination = 2;
constexpr std::uint32_t kCutoffDestination = 3;
constexpr std::uint32_t kAmpDestination = 5;
constexpr std::uint32_t kPanDestination = 6;
constexpr std::uint32_t kAmpModeFirst = 4;
constexpr std::uint32_t kAmpModeSecond = 3;
// Each LFO blends two modulation sources, A and B. applyLfoSourceMix decides which of them is put
// first in the controls record.
constexpr std::uint32_t kLfo1SourceA = 1;
constexpr std::uint32_t kLfo1SourceB = 10;
constexpr std::uint32_t kLfo2SourceA = 2;
constexpr std::uint32_t kLfo2SourceB = 8;
// Divides the last filter mode from the rest: "Multiple" is stored as 21/21 = 1.0, while the mode
// before it is 20/21, about 0.95.
constexpr float kMultipleFilterModes = 0.99f;
// One less than the 22 names in the filter mode list. It converts between a step and the 0 to 1
// value, so it must change when a mode is added to that list.
constexpr int kFilterModeSteps = 21;
constexpr std::uint32_t kMidiOffDataId = fourCharCode("Z5zz");
constexpr std::uint32_t kSoloChangedDataId = fourCharCode("Z5so");
// Parameters of a sample-based part behind the fifteen offset columns.
constexpr int kOffsetColumns[Z5Patch::kSampleOffsetValues] = {46, 47, 48, 52, 56, 60, 64, 67, 69, 82, 86, 90, 93, 95, 100};
// One more than the highest index in kOffsetColumns, so a part that passes this count has each of
// those parameters.
constexpr int kSampleBasedVisible = 101;
constexpr int kOffsetHintParameter = 100;

// The accessors from here on keep one type object each in a function-local static. It is built on
// first use and outlives the patches, so descriptors can hold the bare pointer and need not own
// it.
const vqParameterTypeOnOff* onOff()
{
    static const vqParameterTypeOnOff type;
    return &type;
}

const vqParameterTypedB* levelTrimType()
{
    static const vqParameterTypedB type("dB", "%+.1f", -100.0f, 12.0f, "-Inf");
    return &type;
}

const vqParameterTypedB* levelType()
{
    static const vqParameterTypedB type("dB", "%+.1f", -100.0f, 6.0f, "-Inf");
    return &type;
}

const vqParameterTypeFloat* bipolarPercent()
{
    static const vqParameterTypeFloat type("%", "%+.0f", -100.0f, 100.0f);
    return &type;
}

const vqParameterTypePercent* percent()
{
    static const vqParameterTypePercent type;
    return &type;
}

// Replaces the percent type for an LFO depth whose destination is pitch; getParameterInfo makes
// the swap.
const vqParameterTypeBiSquared* semitoneDepth()
{
    static const vqParameterTypeBiSquared type("semi", "%+.2f", -12.0f, 12.0f);
    return &type;
}

const vqParameterTypeFloat* cents()
{
    static const vqParameterTypeFloat type("cents", "%+.1f", -100.0f, 100.0f);
    return &type;
}

const vqParameterTypeInt* keyFade()
{
    static const vqParameterTypeInt type("%d", nullptr, 0, 127, 10);
    return &type;
}

// The two integers are the minimum and the span above it, not the maximum: 1 and 126 cover
// velocities 1 to 127.
const vqParameterTypeInt* velocity()
{
    static const vqParameterTypeInt type("%d", nullptr, 1, 126, 10);
    return &type;
}

const vqParameterTypeNote* note()
{
    static const vqParameterTypeNote type("%s%d", 0, 127);
    return &type;
}

// The order of the names has to match the knob display modes that smartKnobType switches on,
// because the step is stored directly as the mode.
const vqParameterTypeString* knobDisplayType()
{
    static const vqParameterTypeString type("Value|Percent|Bipolar", -1);
    return &type;
}

const vqParameterTypeModSourceMix* sourceMix()
{
    static const vqParameterTypeModSourceMix type;
    return &type;
}

const vqParameterTypeString* lfoDestination()
{
    static const vqParameterTypeString type("-|Pitch|Cutoff|Reso|Amp|Pan", -1);
    return &type;
}

// Starts at 1 and spans 31, so a group allows 1 to 32 voices, and the default of 0 means one
// voice.
const vqParameterTypeInt* groupPolyphony()
{
    static const vqParameterTypeInt type("%d", nullptr, 1, 31, 1);
    return &type;
}

using Info = vqParameterInfo;

// Builds the shared table once; rows are filled in index order.
struct Table {
    // The position of a row is the parameter's index. The index constants used in applyParameter
    // rely on this order, so inserting or moving a row shifts the meaning of those after it.
    Info rows[Z5Patch::kParameterCount] = {};
    int next = 0;

    // Writes the row at the running index and moves on. There is no bounds check, so the number of
    // calls has to agree with kParameterCount. Text and data rows pass a null type, which stepOf
    // reads as step 0.
    void add(const char* id, const char* name, const vqParameterType* type, float defaultValue,
             std::uint32_t flags = 0, std::uint32_t hint = 0)
    {
        rows[next] = param(id).named(name).type(type).hint(hint).byDefault(defaultValue).flags(flags).at(
            static_cast<std::uint32_t>(next));
        ++next;
    }

    Table()
    {
        // These types are static because the rows keep their addresses after the constructor has
        // returned.
        static const vqParameterTypePan pan("LCR", 200.0f);
        static const vqParameterTypeOff123 midiChannel("OMNI", 0, 16, 1);
        static const vqParameterTypeString midiBus("A|B|C|D|E|F|G|H|FX", -1);
        // Minimum and span again: -4 with a span of 8 reaches +4, which puts the default of 0.5 on
        // 0. The semitone types work the same way, with -12 and 24, and -24 and 48.
        static const vqParameterTypeInt octave("%+d", "oct", -4, 8, 1);
        static const vqParameterTypeInt transpose("%+d", "semi", -12, 24, 12);
        static const vqParameterTypeString liveTranspose(
            "-12  (C)|-11  (C#)|-10  (D)|-9  (D#)|-8  (E#)|-7  (F)|-6  (F#)|-5  (G)|-4  (G#)|-3  (A)|-2  (A#)|"
            "-1  (B)|0  (C)|+1  (C#)|+2  (D)|+3  (D#)|+4  (E#)|+5  (F)|+6  (F#)|+7  (G)|+8  (G#)|+9  (A)|"
            "+10  (A#)|+11  (B)|+12  (C)",
            -1);
        static const vqParameterTypeInt bendRange("%d", nullptr, 0, 24, 1);
        static const vqParameterTypeString monoMode("-|Poly|Mono", -1);
        static const vqParameterTypeString glideMode("-|Off|Legato|On", -1);
        static const vqParameterTypePower glideTime("%", "%.0f", 0.0f, 1000.0f, 3.321928f);
        static const vqParameterTypeOff123 maxPoly("Any", 0, 256, 8);
        static const vqParameterTypeString priority("Low|Normal|High", -1);
        static const vqParameterTypeFloat randomDepth("%", "%.0f", 0.0f, 200.0f);
        static const vqParameterTypeInt masterTranspose("%+d", "semi", -24, 48, 12);
        static const vqParameterTypeString automationChannel("-|A|B|C|D|E|F|G|H|I|J|K|L|M|N|O|P", -1);
        static const vqParameterTypeInt currentKeyswitch("%+d", nullptr, -1, 32, 1);
        static const vqParameterTypeString auxEffect("-|Master|Send 1|Send 2|Send 3|Send 4", -1);
        static const vqParameterTypeString uiGroup("A|B|C|D|E|F|G|H", -1);
        static const vqParameterTypeString filterMode(
            "OFF|LP24|LP12|LP6|BP24|BP12|HP24|HP12|HQ LP24|HQ LP18|HQ LP12|HQ LP6|HQ BP24|HQ BP12|HQ HP24|"
            "HQ HP18|HQ HP12|HQ HP6|HQ BR24|HQ BR12|ECO LP6|Multiple",
            -1);

        add("Mute", "Mute", onOff(), 0.0f);
        add("Solo", "Solo", onOff(), 0.0f);
        add("LevelTrim", "Level Trim", levelTrimType(), 0.5f);
        add("Level", "Level", levelType(), 0.7072f);
        add("Pan", "Pan", &pan, 0.5f);
        add("OutputBus", "Output", Z5SendAndOutput::typeOutputDisplay(), 0.03f, kRangeFlags);
        static const char* const sendIds[Z5SendAndOutput::kSends][3] = {
            {"Send1On", "Send1Pre", "Send1Level"}, {"Send2On", "Send2Pre", "Send2Level"},
            {"Send3On", "Send3Pre", "Send3Level"}, {"Send4On", "Send4Pre", "Send4Level"}};
        static const char* const sendNames[Z5SendAndOutput::kSends][3] = {
            {"Send 1", "Send 1 Pre", "Send 1 Level"}, {"Send 2", "Send 2 Pre", "Send 2 Level"},
            {"Send 3", "Send 3 Pre", "Send 3 Level"}, {"Send 4", "Send 4 Pre", "Send 4 Level"}};
        // Adds three rows per send in the order on, pre, level. enableSampleOffsets finds the
        // levels by stepping through the table at this spacing.
        for (int send = 0; send < Z5SendAndOutput::kSends; ++send) {
            add(sendIds[send][0], sendNames[send][0], onOff(), 1.0f);
            add(sendIds[send][1], sendNames[send][1], onOff(), 0.0f);
            add(sendIds[send][2], sendNames[send][2], vqParameterTypeLin_dB::sendLevel(), 0.0f);
        }
        // Both are multiplied out to zero while the patch is effectively muted, so applyMute sets
        // them again whenever the mute state may have changed.
        add("PartSends", "Enable Part Sends", onOff(), 1.0f);
        add("PartOutputs", "Enable Part Outputs", onOff(), 1.0f);
        add("MidiChannel", "MIDI Channel", &midiChannel, 0.0f, kRangeFlags);
        add("MidiBus", "MIDI Bus", &midiBus, 0.0f, kRangeFlags);
        add("Octave", "Octave", &octave, 0.5f);
        add("Transpose", "Semitones", &transpose, 0.5f);
        add("LiveTranspose", "Semitones", &liveTranspose, 0.5f);
        add("FineTune", "Fine Tune", cents(), 0.5f);
        add("BendRangeUp", "Pitch Bend Up", &bendRange, 0.1f);
        add("BendRangeDown", "Pitch Bend Down", &bendRange, 0.1f);
        add("KeyLow", "Key Range Low", note(), 0.0f, kRangeFlags);
        add("KeyLowFade", "Key Fade Low", keyFade(), 0.0f, kRangeFlags);
        add("KeyHigh", "Key Range High", note(), 1.0f, kRangeFlags);
        add("KeyHighFade", "Key Fade High", keyFade(), 0.0f, kRangeFlags);
        add("VelLow", "Vel Range Low", velocity(), 0.0f, kRangeFlags);
        add("VelLowFade", "Vel Fade Low", keyFade(), 0.0f, kRangeFlags);
        add("VelHigh", "Vel Range High", velocity(), 1.0f, kRangeFlags);
        add("VelHighFade", "Vel Fade High", keyFade(), 0.0f, kRangeFlags);
        add("MonoMode", "Mono/Poly Mode", &monoMode, 0.0f);
        add("GlideMode", "Glide Mode", &glideMode, 0.0f);
        add("GlideTime", "Glide Time", &glideTime, 0.5f);
        add("MaxPoly", "Max Polyphony", &maxPoly, 1.0f);
        add("Priority", "Priority", &priority, 0.5f);
        static const char* const editIds[Z5PatchControls::kSmartKnobs] = {"Edit1", "Edit2", "Edit3",
                                                                           "Edit4", "Edit5", "Edit6"};
        static const char* const editNames[Z5PatchControls::kSmartKnobs] = {
            "Smart Knob 1", "Smart Knob 2", "Smart Knob 3", "Smart Knob 4", "Smart Knob 5", "Smart Knob 6"};
        for (int knob = 0; knob < Z5PatchControls::kSmartKnobs; ++knob)
            add(editIds[knob], editNames[knob], percent(), 0.5f);
        // Names and the two differing defaults of one LFO, so that a single loop can add both
        // blocks in the same order.
        struct LfoNames {
            const char* ids[13];
            const char* names[13];
            float rateDefault;
            float destinationDefault;
        };
        static const LfoNames lfos[2] = {
            {{"Mod1On", "Mod1Mode", "Mod1Sync", "Mod1Rate", "Mod1Trig", "Mod1Delay", "Mod1Fade", "Mod1RandomRate",
              "Mod1RandomDepth", "Mod1RandomStart", "Mod1Source", "Mod1Dest", "Mod1Depth"},
             {"LFO1 On", "LFO1 Mode", "LFO1 Sync", "LFO1 Rate", "LFO1 Key Trig", "LFO1 Delay", "LFO1 Fade",
              "LFO1 Random Rate", "LFO1 Random Depth", "LFO1 Random Start", "LFO1 Source Mix", "LFO1 Dest",
              "LFO1 Depth"},
             0.8004f,
             0.2f},
            {{"Mod2On", "Mod2Mode", "Mod2Sync", "Mod2Rate", "Mod2Trig", "Mod2Delay", "Mod2Fade", "Mod2RandomRate",
              "Mod2RandomDepth", "Mod2RandomStart", "Mod2Source", "Mod2Dest", "Mod2Depth"},
             {"LFO2 On", "LFO2 Mode", "LFO2 Sync", "LFO2 Rate", "LFO2 Key Trig", "LFO2 Delay", "LFO2 Fade",
              "LFO2 Random Rate", "LFO2 Random Depth", "LFO2 Random Start", "LFO2 Source Mix", "LFO2 Dest",
              "LFO2 Depth"},
             0.5f,
             0.4f}};
        // The leading rows of each block follow the order of ModulatorParams, since applyParameter
        // passes them to the LFO by subtracting the block's first index. Source, destination and
        // depth come last and are handled by the patch itself.
        for (const LfoNames& lfo : lfos) {
            add(lfo.ids[0], lfo.names[0], onOff(), 1.0f);
            add(lfo.ids[1], lfo.names[1], ModulatorParams::typeMode(), 0.0f);
            add(lfo.ids[2], lfo.names[2], onOff(), 0.0f);
            add(lfo.ids[3], lfo.names[3], ModulatorParams::typeRate(), lfo.rateDefault);
            add(lfo.ids[4], lfo.names[4], ModulatorParams::typeRetrigger(), 0.0f);
            add(lfo.ids[5], lfo.names[5], ModulatorParams::typeTime(), 0.0f);
            add(lfo.ids[6], lfo.names[6], ModulatorParams::typeTime(), 0.0f);
            add(lfo.ids[7], lfo.names[7], percent(), 0.0f);
            add(lfo.ids[8], lfo.names[8], &randomDepth, 0.0f);
            add(lfo.ids[9], lfo.names[9], percent(), 0.0f);
            add(lfo.ids[10], lfo.names[10], sourceMix(), 0.5f);
            // Six names give five intervals, so the defaults 0.2 and 0.4 put LFO1 on Pitch and
            // LFO2 on Cutoff.
            add(lfo.ids[11], lfo.names[11], lfoDestination(), lfo.destinationDefault);
            add(lfo.ids[12], lfo.names[12], bipolarPercent(), 0.5f);
        }
        add("MasterVolume", "Global Volume", levelTrimType(), 0.5f);
        add("MasterTranspose", "Global Transpose", &masterTranspose, 0.5f);
        add("MasterFineTune", "Global Fine Tune", cents(), 0.5f);
        add("AutomationChannel", "Automation Channel", &automationChannel, 0.0f);
        add("SendAllCCsToParts", "Also Send Assigned CCs to Parts", onOff(), 0.0f);
        add("KeyswitchStartNote", "Keyswitch Start Note", note(), 0.1875f);
        add("KeyswitchMidiEnable", "Keyswitch MIDI Enable", onOff(), 1.0f);
        add("CurrentKeyswitch", "Current Keyswitch", &currentKeyswitch, 0.0f);
        add("SoloSafe", "Solo Safe", onOff(), 0.0f);
        add("AuxEffectPatch", "Patch Renders Aux FX", &auxEffect, 0.0f);
        add("AuxMasterSend", "Global Send Level", levelType(), 0.7072f);
        add("BypassAllFX", "Disable All Effects", onOff(), 0.0f);
        add("Disabled", "Disable Patch MIDI Input", onOff(), 0.0f);
        // Carries no name or type. applyMute reads it as the sign that a solo is in force, and
        // silences this patch unless it is soloed or solo safe.
        add("SoloActive", nullptr, nullptr, 0.0f);
        static const char* const displayIds[Z5PatchControls::kSmartKnobs] = {
            "Edit1Display", "Edit2Display", "Edit3Display", "Edit4Display", "Edit5Display", "Edit6Display"};
        static const char* const displayNames[Z5PatchControls::kSmartKnobs] = {
            "Smart Knob 1 Display", "Smart Knob 2 Display", "Smart Knob 3 Display",
            "Smart Knob 4 Display", "Smart Knob 5 Display", "Smart Knob 6 Display"};
        for (int knob = 0; knob < Z5PatchControls::kSmartKnobs; ++knob)
            add(displayIds[knob], displayNames[knob], knobDisplayType(), 0.5f);
        static const char* const groupIds[Z5Patch::kExclusiveGroups] = {
            "MuteGroup1Poly", "MuteGroup2Poly", "MuteGroup3Poly", "MuteGroup4Poly",
            "MuteGroup5Poly", "MuteGroup6Poly", "MuteGroup7Poly", "MuteGroup8Poly"};
        static const char* const groupNames[Z5Patch::kExclusiveGroups] = {
            "Mute Group 1 Polyphony", "Mute Group 2 Polyphony", "Mute Group 3 Polyphony", "Mute Group 4 Polyphony",
            "Mute Group 5 Polyphony", "Mute Group 6 Polyphony", "Mute Group 7 Polyphony", "Mute Group 8 Polyphony"};
        for (int group = 0; group < Z5Patch::kExclusiveGroups; ++group)
            add(groupIds[group], groupNames[group], groupPolyphony(), 0.0f);
        add("Mod1Name", nullptr, nullptr, 0.0f, 0, ParameterHint::kText);
        add("Mod1Data", nullptr, nullptr, 0.0f);
        add("Mod2Name", nullptr, nullptr, 0.0f, 0, ParameterHint::kText);
        add("Mod2Data", nullptr, nullptr, 0.0f);
        add("Comment", nullptr, nullptr, 0.0f, 0, ParameterHint::kText);
        add("Keywords", nullptr, nullptr, 0.0f, 0, ParameterHint::kText);
        add("Author", nullptr, nullptr, 0.0f, 0, ParameterHint::kText);
        add("Name", nullptr, nullptr, 0.0f, 0, ParameterHint::kText);
        add("MetaData", nullptr, nullptr, 0.0f, 0, ParameterHint::kText);
        add("LogoBitmap", nullptr, nullptr, 0.0f);
        add("UiRef", nullptr, nullptr, 0.0f, 0, ParameterHint::kText);
        add("UiGroup", "UI Group", &uiGroup, 0.0f);
        // The filter mode comes first because column 0 of the offset table is an absolute choice,
        // while the fourteen rows after it are offsets centred on 0.5.
        add("SFFiltMode", "Filter Mode", &filterMode, 1.0f);
        static const char* const sampleIds[14] = {"SFCutoff",     "SFReso",        "SFFiltEnvDepth", "SFFiltAttack",
                                                  "SFFiltHold",   "SFFiltDecay",   "SFFiltSustain",  "SFFiltRelease",
                                                  "SFAmpAttack",  "SFAmpHold",     "SFAmpDecay",     "SFAmpSustain",
                                                  "SFAmpRelease", "SFAmpVel"};
        static const char* const sampleNames[14] = {"Cutoff", "Resonance", "Filter Env Depth", "Filter Attack",
                                                    "Filter Hold", "Filter Decay", "Filter Sustain", "Filter Release",
                                                    "Attack", "Hold", "Decay", "Sustain", "Release", "Vel Sens"};
        // Same order as kOffsetColumns from its second entry on. applySampleOffset uses one number
        // both for the row here and for the column there.
        for (int k = 0; k < 14; ++k)
            add(sampleIds[k], sampleNames[k], bipolarPercent(), 0.5f);
        add("SFPartParamTable", nullptr, nullptr, 0.0f);
        // Built here, on the editing thread, so that turning Sync on never builds it while processing.
        (void)ModulatorParams::typeSyncList();
    }
};

// The table is built on the first call. Initialising a function-local static is thread safe, but
// later changes to its rows are not guarded.
Table& sharedTable()
{
    static Table table;
    return table;
}

} // namespace Z5PatchParametersHelpers

// Returns the shared row, not a patch's own copy, so types that depend on a patch's LFO or knob
// settings do not show here. An index out of range gives null.
const vqParameterInfo* Z5Patch::getDescriptor(int index)
{
    using namespace Z5PatchParametersHelpers;
    if (index < 0 || index >= kParameterCount)
        return nullptr;
    return &sharedTable().rows[index];
}

// Changes the shared table itself. Patches that have already copied it in declareOwnParameters
// keep their former send flags, so this has to run before they are set up.
const vqParameterInfo* Z5Patch::enableSampleOffsets()
{
    using namespace Z5PatchParametersHelpers;
    Table& table = sharedTable();
    setSampleOffsetsEnabled(true);
    for (int send = 0; send < Z5SendAndOutput::kSends; ++send)
        table.rows[kSend1Level + send * Z5SendAndOutput::kSettingsPerSend].flags = kRangeFlags;
    return table.rows;
}

void Z5Patch::declareOwnParameters()
{
    using namespace Z5PatchParametersHelpers;
    const Table& table = sharedTable();
    // Each patch gets its own copy because getParameterInfo rewrites the types of some rows to
    // suit that patch's state.
    std::copy(std::begin(table.rows), std::end(table.rows), ownDescriptors);
    declareParameters(ownDescriptors, kVisibleParameters, kParameterCount);
    // The patch acts as a slot of its own, so assignments can target its parameters in the same
    // way as those of a part. smartKnobType recognises this slot by its address.
    ownSlot.module = this;
    ownSlot.buildParameters();
    // Fills in the base values after buildParameters has made the entries. Only the visible
    // parameters have one; the hidden ones exist just as stored values.
    for (int i = 0; i < kVisibleParameters; ++i)
        ownSlot.parameterEntries[i].value = ownDescriptors[i].defaultValue;
}

// Works from the stored, modulated value and does not check the index. During a change the new
// value must therefore be stored before this is called.
int Z5Patch::stepOf(int index) const
{
    using namespace Z5PatchParametersHelpers;
    // The shared row's type: getParameterInfo may be changing the patch's copy on the editing thread.
    const vqParameterType* type = sharedTable().rows[index].type;
    return type != nullptr ? type->toStep(readValue(index)) : 0;
}

// Gives the value as it was set, before modulation, while readValue gives the result after it.
// With a base of 0.5 and an assignment adding 0.2, this returns 0.5 and readValue 0.7. Hidden
// parameters have no entry and fall back to the stored value.
float Z5Patch::baseValue(int index) const
{
    if (index >= 0 && index < ownSlot.parameterCount && ownSlot.parameterEntries != nullptr)
        return ownSlot.parameterEntries[index].value;
    return readValue(index);
}

float Z5Patch::getParameter(int index)
{
    // Indices outside the patch's own range are left to the base class.
    if (index < 0 || index >= kParameterCount)
        return vqDSP::getParameter(index);
    return baseValue(index);
}

// Entry point for a change: keeps the base value, adds the modulation, stores the clamped sum and
// then acts on it. applyParameter may call back in here for other parameters, so a new case there
// must not lead back to itself.
void Z5Patch::setParameter(int index, float value)
{
    // Hosts and states hand values in unchecked: a non-finite one is ignored.
    if (index < 0 || index >= kParameterCount || !std::isfinite(value))
        return;
    // Keeps low at or below high by stopping the key being moved at the other one. With low at
    // 0.4, setting high to 0.3 gives 0.4. Base values are compared, so modulation does not shift
    // the limit.
    if (index == kKeyHigh)
        value = std::max(value, baseValue(kKeyLow));
    else if (index == kKeyLow)
        value = std::min(value, baseValue(kKeyHigh));
    float applied = std::clamp(value, 0.0f, 1.0f);
    if (index < ownSlot.parameterCount && ownSlot.parameterEntries != nullptr) {
        Z5ParameterEntry& entry = ownSlot.parameterEntries[index];
        // The base is kept apart from the sum, so modulation can be worked out afresh each time
        // without building up in the stored setting.
        entry.value = value;
        float sum = value;
        for (Z5Assignment* a = entry.firstAssignment; a != nullptr; a = a->getNextToDestination())
            sum += a->bipolarOutput();
        // Only the total is clamped, not each contribution: a base of 0.8 with +0.5 and -0.4 gives
        // 0.9, whereas clamping after the first would give 0.6.
        applied = std::clamp(sum, 0.0f, 1.0f);
    }
    // Storing comes before applying, because many cases in applyParameter read this parameter back
    // through readValue or stepOf.
    vqDSP::setParameter(index, applied);
    applyParameter(index, applied);
}

// Sends the stored value through the base class again without applying it. This is for parameters
// whose type has changed though their value has not, and it cannot loop back into applyParameter.
void Z5Patch::renotifyParameter(int index)
{
    if (index >= 0 && index < kParameterCount)
        vqDSP::setParameter(index, readValue(index));
}

// A real change goes through the parent when there is one. An unchanged value, or a patch without
// a parent, is set directly.
void Z5Patch::requestParameter(int index, float value)
{
    if (value != getParameter(index) && parent != nullptr)
        parent->setChildParameter(this, index, value);
    else
        setParameter(index, value);
}

// Turns the note number into the 0 to 1 value and takes the normal route, so the stored parameter
// and keyswitchStartNote stay in step.
void Z5Patch::setKeyswitchStartNote(int noteNumber)
{
    using namespace Z5PatchParametersHelpers;
    setParameter(kKeyswitchStartNote, note()->fromStep(noteNumber));
}

// The same knob position means different amounts for cutoff, for pitch and for the rest. The depth
// therefore has to be converted again whenever the destination changes.
float Z5Patch::lfoDepthAmount(std::uint32_t destination, float v)
{
    if (destination == Z5PatchParametersHelpers::kCutoffDestination)
        return ModMatrix::cutoffAmount(v);
    if (destination == Z5PatchParametersHelpers::kPitchDestination)
        return ModMatrix::pitchAmount(v);
    return ModMatrix::bipolarAmount(v);
}

// Squares the product of trim and level to get the gain, then gives it to both the controls record
// and the send stage so that they agree. Default values give 8 * (0.5 * 0.7072)^2, about 1.0.
void Z5Patch::applyLevels()
{
    const float trim = readValue(kLevelTrim);
    const float level = readValue(kLevel);
    float g = effectiveMute ? 0.0f : trim * level;
    // A patch that renders the master effect is not silenced by mute: its level is replaced by a
    // fixed one, while the trim still counts.
    if (auxMode == kAuxMaster && effectiveMute)
        g = Z5PatchParametersHelpers::kMutedMasterLevel * trim;
    controls.outputGain = Z5PatchParametersHelpers::kFullOutputGain * g * g;
    sendAndOutput.setParameter(Z5SendAndOutput::kLevel, controls.outputGain);
}

void Z5Patch::applyMute()
{
    using namespace Z5PatchParametersHelpers;
    // An explicit mute wins over everything. Otherwise the patch is silent only if a solo is
    // active, it is not soloed itself and it is not solo safe.
    effectiveMute = readValue(kMute) >= kOnThreshold ||
                    (readValue(kSolo) < kOnThreshold && readValue(kSoloActive) >= kOnThreshold && !soloSafe);
    // Set again from their base values because their gains depend on effectiveMute, which must be
    // up to date first. Their cases do not call applyMute, so this does not recurse.
    setParameter(kPartSends, baseValue(kPartSends));
    setParameter(kPartOutputs, baseValue(kPartOutputs));
    applyLevels();
}

// Puts the dominant source first and maps the knob to a mix of 0.5 to 1.0. At 0.25 the result is A
// first with 0.75, at 0.75 it is B first with 0.75, and at 0.5 it is B first with 1.0.
void Z5Patch::applyLfoSourceMix(int lfo, float v)
{
    using namespace Z5PatchParametersHelpers;
    const bool first = lfo == 0;
    const std::uint32_t a = first ? kLfo1SourceA : kLfo2SourceA;
    const std::uint32_t b = first ? kLfo1SourceB : kLfo2SourceB;
    std::uint32_t& sourceA = first ? controls.lfo1SourceA : controls.lfo2SourceA;
    std::uint32_t& sourceB = first ? controls.lfo1SourceB : controls.lfo2SourceB;
    float& mix = first ? controls.lfo1Mix : controls.lfo2Mix;
    if (v < kOnThreshold) {
        sourceA = a;
        sourceB = b;
        mix = v + 0.5f;
    } else {
        sourceA = b;
        sourceB = a;
        mix = 1.5f - v;
    }
}

// Carries out the effect of a value that setParameter has already stored. Contiguous blocks are
// handled by range first, the single parameters by the switch, and a last switch passes changed
// controls on to the parts.
void Z5Patch::applyParameter(int index, float v)
{
    using namespace Z5PatchParametersHelpers;
    const int step = stepOf(index);
    if (index > kLastAppliedParameter)
        return;
    if (index >= kFirstSendSetting && index <= kLastSendSetting) {
        sendAndOutput.setParameter(index - kSendSettingOffset, v);
        return;
    }
    if (index >= kFirstSmartKnob && index < kFirstSmartKnob + Z5PatchControls::kSmartKnobs) {
        const int knob = index - kFirstSmartKnob;
        // Setting a knob to the value it already has does nothing, so the edit counter moves only
        // on real changes.
        if (v != controls.editValues[knob]) {
            // Skipped while applyAllParameters runs: the knob's value is recorded, but its
            // assignments are not driven while the other parameters are still being set.
            if (parametersLive)
                applySource(sourceLists[sourceListIndex(SourceKind::kSmartKnob, knob)], v);
            controls.editValues[knob] = v;
            ++controls.editCounter;
        }
        return;
    }
    if (index >= kFirstLfo1 && index < kFirstLfo1 + ModulatorParams::kParameterCount) {
        lfo1.setParameter(index - kFirstLfo1, v);
        // Sync changes which type the rate is shown with, as getParameterInfo takes it from the
        // LFO. The rate is therefore announced again although its value is the same.
        if (index == kFirstLfo1 + ModulatorParams::kSync)
            renotifyParameter(kFirstLfo1 + ModulatorParams::kRate);
        return;
    }
    if (index >= kFirstLfo2 && index < kFirstLfo2 + ModulatorParams::kParameterCount) {
        lfo2.setParameter(index - kFirstLfo2, v);
        if (index == kFirstLfo2 + ModulatorParams::kSync)
            renotifyParameter(kFirstLfo2 + ModulatorParams::kRate);
        return;
    }
    if (index >= kFirstKnobDisplay && index < kFirstKnobDisplay + Z5PatchControls::kSmartKnobs) {
        knobDisplayModes[index - kFirstKnobDisplay] = step;
        return;
    }
    if (index >= kFirstGroupPolyphony && index < kFirstGroupPolyphony + kExclusiveGroups) {
        // Groups are numbered from 1 here, so the first parameter of the block sets group 1.
        setGroupLimit(index - kFirstGroupPolyphony + 1, step);
        return;
    }
    if (index >= kFirstSampleOffset) {
        if (sampleOffsets)
            applySampleOffset(index - kFirstSampleOffset, v);
        return;
    }
    switch (index) {
    case kSolo:
        // The parent is told because a solo concerns other patches too; the message carries no
        // data. After that the patch works out its own mute state.
        if (parent != nullptr)
            parent->setData(kSoloChangedDataId, nullptr, 0);
        applyMute();
        break;
    case kMute:
    case kSoloActive: applyMute(); break;
    case kLevelTrim:
    case kLevel: applyLevels(); break;
    case kPartSends: controls.partSendsGain = effectiveMute ? 0.0f : v; break;
    case kPartOutputs: controls.partOutputsGain = effectiveMute ? 0.0f : v; break;
    case kMidiChannelParameter: setMidiChannel(step); break;
    case kMidiBusParameter: setMidiBus(step); break;
    case kOctave:
    case kTranspose:
    case kMasterTranspose:
        // Three parameters share one transposition, so a change to one recomputes the total.
        // Octave +1, semitones -3 and global +2 give 12 - 3 + 2 = 11.
        setNoteTranspose(kSemitonesPerOctave * stepOf(kOctave) + stepOf(kTranspose) + stepOf(kMasterTranspose));
        break;
    case kLiveTranspose:
    case kFineTune:
    case kMasterFineTune:
        // Each fine tune runs from 0 to 1 and adds 2v - 1 semitones, so the two centres together
        // cancel the 2.0 at the end. Values of 0.75 and 0.5 give 2 * 1.25 - 2 = 0.5 semitones on
        // top of the live transpose.
        setFineTranspose(static_cast<float>(stepOf(kLiveTranspose) - kLiveTransposeCentre) +
                         2.0f * (readValue(kFineTune) + readValue(kMasterFineTune)) - 2.0f);
        break;
    case kBendRangeUp: bendRangeUp = static_cast<std::uint8_t>(step); break;
    case kBendRangeDown: bendRangeDown = static_cast<std::uint8_t>(step); break;
    case kKeyLow: keyRange.setLowKey(step); break;
    case kKeyLowFade: keyRange.setFadeInWidth(step); break;
    case kKeyHigh: keyRange.setHighKey(step); break;
    case kKeyHighFade: keyRange.setFadeOutWidth(step); break;
    case kVelLow: velocityRange.setLowKey(step); break;
    case kVelLowFade: velocityRange.setFadeInWidth(step); break;
    case kVelHigh: velocityRange.setHighKey(step); break;
    case kVelHighFade: velocityRange.setFadeOutWidth(step); break;
    case kMonoMode: controls.monoMode = static_cast<std::uint32_t>(step); break;
    case kGlideMode: controls.glideMode = static_cast<std::uint32_t>(step); break;
    case kGlideTime:
        // The exponential gives 1 at the centre and about 21 at full travel. Below 0.04 the ramp
        // pulls it down, so that 0 gives exactly zero, which the exponential alone would not
        // reach.
        controls.glideTime = (v > kGlideShortBelow ? 1.0f : kGlideShortScale * v) * std::exp((v - 0.5f) * kGlideCurve);
        break;
    case kMaxPoly: setVoiceLimit(step); break;
    case kPriority: setVoicePriority(static_cast<std::uint32_t>(step)); break;
    case kLfo1Source: applyLfoSourceMix(0, v); break;
    case kLfo2Source: applyLfoSourceMix(1, v); break;
    case kLfo1Destination:
    case kLfo2Destination: {
        const bool first = index == kLfo1Destination;
        std::uint32_t& destination = first ? controls.lfo1Destination : controls.lfo2Destination;
        // Pitch at step 1 becomes code 2 and Pan at step 5 becomes 6. A step outside the list
        // counts as no destination.
        destination = step >= 1 && step <= kLastDestinationStep ? static_cast<std::uint32_t>(step + 1) : 0;
        const int depthIndex = first ? kLfo1Depth : kLfo2Depth;
        (first ? controls.lfo1Depth : controls.lfo2Depth) = lfoDepthAmount(destination, readValue(depthIndex));
        renotifyParameter(depthIndex);
        break;
    }
    case kLfo1Depth:
    case kLfo2Depth: {
        const bool first = index == kLfo1Depth;
        (first ? controls.lfo1Depth : controls.lfo2Depth) =
            lfoDepthAmount(first ? controls.lfo1Destination : controls.lfo2Destination, v);
        renotifyParameter(index);
        break;
    }
    case kMasterVolume:
        controls.masterGain = kMasterGainScale * v * v;
        sendAndOutput.setParameter(Z5SendAndOutput::kGlobalGain, controls.masterGain);
        break;
    case kSendAllCCs: setSendAllControllers(step != 0); break;
    case kKeyswitchStartNote: keyswitchStartNote = step; break;
    case kKeyswitchMidiEnable: keyswitchMidiEnable = step != 0; break;
    case kSoloSafe:
        // A patch that renders an aux effect counts as solo safe whatever its own switch says.
        soloSafe = step != 0 || auxMode != 0;
        // Setting the unchanged value again leads to applyMute, which picks up the new soloSafe.
        setParameter(kSoloActive, readValue(kSoloActive));
        break;
    case kAuxEffectPatch:
        setAuxMode(static_cast<std::uint32_t>(step));
        soloSafe = step != 0 || readValue(kSoloSafe) >= kOnThreshold;
        if (step == static_cast<int>(kAuxMaster)) {
            // Only the master setting touches the stream manager and the output. The patch may
            // have no stream manager, hence the check.
            if (streamManager != nullptr)
                streamManager->setAuxOutput(true);
            sendAndOutput.lockOutput();
        }
        break;
    case kAuxMasterSend: setAuxTarget(kAuxTargetScale * v * v); break;
    case kBypassAllFX: setBypassAllEffects(step != 0); break;
    case kDisabled:
        midiDisabled = step != 0;
        // Only switching MIDI off sends the message, once to each loaded part. The part list ends
        // at the entry with a null slot.
        if (midiDisabled)
            for (Z5PartEntry* entry = newestSharedParts(); entry != nullptr && entry->slot != nullptr; ++entry)
                if (entry->slot->module != nullptr)
                    entry->slot->module->setData(kMidiOffDataId, nullptr, 0);
        break;
    default: break;
    }
    // The parts read these from the controls record: hand it to them again.
    switch (index) {
    // Mono mode and glide are listed with the LFO settings because updateLfoControls sends the
    // whole record, not just its LFO fields.
    case kMonoMode:
    case kGlideMode:
    case kGlideTime:
    case kLfo1Source:
    case kLfo1Destination:
    case kLfo1Depth:
    case kLfo2Source:
    case kLfo2Destination:
    case kLfo2Depth: updateLfoControls(); break;
    default: break;
    }
}

// Runs every parameter through setParameter in index order, so the derived state is rebuilt from
// the stored values. Visible ones start from their base value; starting from the modulated one
// would add the modulation twice.
void Z5Patch::applyAllParameters()
{
    parametersLive = false;
    for (int i = 0; i < kParameterCount; ++i)
        setParameter(i, i < kVisibleParameters ? baseValue(i) : readValue(i));
    // Must be restored at the end, or later smart knob moves would no longer reach their
    // assignments.
    parametersLive = true;
}

// Brings the type of the row up to date before returning it, for the few parameters whose display
// depends on other settings. The pointer leads into this patch's copy, so a later call can change
// what the caller sees through it.
const vqParameterInfo* Z5Patch::getParameterInfo(int index)
{
    using namespace Z5PatchParametersHelpers;
    if (index < 0 || index >= kParameterCount)
        return vqDSP::getParameterInfo(index);
    vqParameterInfo& info = ownDescriptors[index];
    if (index >= kFirstSmartKnob && index < kFirstSmartKnob + Z5PatchControls::kSmartKnobs)
        info.type = smartKnobType(index - kFirstSmartKnob);
    else if (index == kFirstLfo1 + ModulatorParams::kRate)
        info.type = lfo1.getRateType();
    else if (index == kFirstLfo2 + ModulatorParams::kRate)
        info.type = lfo2.getRateType();
    else if (index == kLfo1Depth)
        info.type = controls.lfo1Destination == kPitchDestination ? static_cast<const vqParameterType*>(semitoneDepth())
                                                                  : bipolarPercent();
    else if (index == kLfo2Depth)
        info.type = controls.lfo2Destination == kPitchDestination ? static_cast<const vqParameterType*>(semitoneDepth())
                                                                  : bipolarPercent();
    return &info;
}

// The fixed modes return at once. In the remaining mode the knob is shown in the terms of its
// first assigned destination, with percent as the fallback when there is none.
const vqParameterType* Z5Patch::smartKnobType(int knob)
{
    using namespace Z5PatchParametersHelpers;
    switch (knobDisplayModes[knob]) {
    case kKnobPercent: return percent();
    case kKnobBipolar: return bipolarPercent();
    default: break;
    }
    // Only the first assignment counts, even if the knob drives several.
    Z5Assignment* first = sourceLists[sourceListIndex(SourceKind::kSmartKnob, knob)];
    if (first == nullptr || first->getDestinationSlot() == nullptr)
        return percent();
    Z5PartSlot* slot = first->getDestinationSlot();
    vqDSP* module = slot->module;
    const int destination = first->getDestinationIndex();
    if (module == nullptr)
        return percent();
    if (destination >= 0 && destination < slot->parameterCount) {
        const vqParameterInfo* target = module->getParameterInfo(destination);
        // A destination that is itself an offset is shown in percent.
        if (target != nullptr && target->hint == ParameterHint::kOffset)
            return percent();
    }
    float value = 0.0f;
    if (slot == &ownSlot)
        value = destination >= 0 && destination < kParameterCount ? readValue(destination) : 0.0f;
    else if (destination == Z5Assignment::kSoloIndex)
        value = slot->parameterEntries[slot->parameterCount + 1].value;
    else if (destination == Z5Assignment::kMuteIndex)
        value = slot->parameterEntries[slot->parameterCount].value;
    else
        value = module->getParameter(destination);
    knobDisplays[knob].setDestination(module, destination, value);
    // There is one display object per knob, reused on each call, so the returned type describes
    // the latest destination.
    return &knobDisplays[knob];
}

// The knob displays remember the module they were last pointed at. Call this when a module goes
// away, so that none of them refers to it any longer.
void Z5Patch::forgetDisplayedModule(const vqDSP* module)
{
    for (vqParameterTypeMacroKnobDisplay& display : knobDisplays)
        display.forgetModule(module);
}

// Derives the pan offset and amp modes from the LFO settings, then hands the complete controls
// record to the parts. The destinations and source order must already be in the record.
void Z5Patch::updateLfoControls()
{
    using namespace Z5PatchParametersHelpers;
    float offset = 0.0f;
    // Counts only once the source mix is past its centre, and grows with the distance from it. A
    // depth of 1.0 and a mix of 0.75 give -0.5 * 2 * 0.25 = -0.25; a depth of 0.5 gives none. The
    // contributions of both LFOs are added.
    if (controls.lfo1Destination == kPanDestination && readValue(kLfo1Source) > kOnThreshold)
        offset += (0.5f - readValue(kLfo1Depth)) * 2.0f * (readValue(kLfo1Source) - 0.5f);
    if (controls.lfo2Destination == kPanDestination && readValue(kLfo2Source) > kOnThreshold)
        offset += (0.5f - readValue(kLfo2Depth)) * 2.0f * (readValue(kLfo2Source) - 0.5f);
    controls.panOffset = offset;
    // The amp mode depends on which source leads: 4 when source B has been put first, 3 when A is
    // first, and 0 when the LFO does not modulate amp.
    controls.lfo1AmpMode = controls.lfo1Destination == kAmpDestination
                               ? (controls.lfo1SourceA == kLfo1SourceB ? kAmpModeFirst : kAmpModeSecond)
                               : 0;
    controls.lfo2AmpMode = controls.lfo2Destination == kAmpDestination
                               ? (controls.lfo2SourceA == kLfo2SourceB ? kAmpModeFirst : kAmpModeSecond)
                               : 0;
    // Parts not yet handed to the audio thread get the record too.
    for (Z5PartEntry* entry = newestSharedParts(); entry != nullptr && entry->slot != nullptr; ++entry)
        if (entry->slot->module != nullptr)
            entry->slot->module->setData(kControlsDataId, &controls, sizeof(Z5PatchControls));
}

// ---- Sample-part offsets ----

bool Z5Patch::isSampleBased(vqDSP* module)
{
    if (module == nullptr || module->getNumParameters(0) < Z5PatchParametersHelpers::kSampleBasedVisible)
        return false;
    const vqParameterInfo* info = module->getParameterInfo(Z5PatchParametersHelpers::kOffsetHintParameter);
    return info != nullptr && info->hint == ParameterHint::kOffset;
}

// Takes a snapshot of the offset parameters of all parts, as a header with version and row count
// followed by fifteen floats per part. applySampleOffset measures its offsets from this snapshot.
void Z5Patch::buildSampleOffsetTable()
{
    using namespace Z5PatchParametersHelpers;
    const int count = partCount;
    std::vector<std::uint8_t> table(kSampleOffsetHeaderBytes + kSampleOffsetRowBytes * static_cast<std::size_t>(count));
    const std::uint32_t header[2] = {kSampleOffsetVersion, static_cast<std::uint32_t>(count)};
    std::memcpy(table.data(), header, sizeof(header));
    int firstStep = -1;
    bool mixed = false;
    for (int i = 0; i < count; ++i) {
        float row[kSampleOffsetValues];
        vqDSP* module = getPartModule(i);
        const bool sampleBased = isSampleBased(module);
        // A row of -1 marks a part that is not sample based. Parameter values are not negative, so
        // it cannot be mistaken for one.
        for (int k = 0; k < kSampleOffsetValues; ++k)
            row[k] = sampleBased ? getPartParameter(i, kOffsetColumns[k]) : -1.0f;
        if (sampleBased) {
            // Rounds to the nearest step so that small float errors do not make equal modes look
            // different: 3/21 scales back to about 3, and adding 0.5 before truncating gives 3.
            const int step = static_cast<int>(row[0] * static_cast<float>(kFilterModeSteps) + 0.5f);
            if (firstStep < 0)
                firstStep = step;
            else if (step != firstStep)
                mixed = true;
        }
        std::memcpy(table.data() + kSampleOffsetHeaderBytes + kSampleOffsetRowBytes * static_cast<std::size_t>(i), row,
                    sizeof(row));
    }
    // The member is replaced only when the new table is complete; the old contents are freed when
    // this method returns.
    sampleOffsetTable.swap(table);
    // Shows the mode the parts share, "Multiple" if they differ, or OFF if no part is sample
    // based.
    const int step = firstStep < 0 ? 0 : (mixed ? kFilterModeSteps : firstStep);
    // Stored without going through setParameter, since the display is being matched to the parts
    // here and nothing should be written back to them.
    storeValue(kFirstSampleOffset, static_cast<float>(step) / static_cast<float>(kFilterModeSteps));
}

void Z5Patch::applySampleOffset(int k, float value)
{
    using namespace Z5PatchParametersHelpers;
    // An empty or too short table has no header to read, so there is nothing to offset.
    if (k < 0 || k >= kSampleOffsetValues || sampleOffsetTable.size() < kSampleOffsetHeaderBytes)
        return;
    std::uint32_t header[2] = {};
    std::memcpy(header, sampleOffsetTable.data(), sizeof(header));
    // The number of parts may have changed since the snapshot, so only rows that have both a table
    // entry and a part are used.
    const int rows = std::min(static_cast<int>(header[1]), partCount);
    for (int i = 0; i < rows; ++i) {
        float r = 0.0f;
        // Copied out bytewise because the table is a byte vector, which should not be read through
        // a float pointer.
        std::memcpy(&r,
                    sampleOffsetTable.data() + kSampleOffsetHeaderBytes + kSampleOffsetRowBytes * static_cast<std::size_t>(i) +
                        sizeof(float) * static_cast<std::size_t>(k),
                    sizeof(float));
        // Skips the -1 rows, and written this way round it skips a NaN as well.
        if (!(r >= 0.0f))
            continue;
        if (k == 0) {
            // The filter mode is set outright for each part. "Multiple" is a display state, not a
            // mode, so it leaves the parts' own modes alone.
            if (value <= kMultipleFilterModes)
                setPartParameter(i, kOffsetColumns[0], value);
            continue;
        }
        // The centre gives back the recorded value, and the two halves scale towards 0 and 1. For
        // r = 0.6, a value of 0.25 gives 0.3 and 0.75 gives 0.8. Since r comes from the snapshot,
        // repeated moves do not add up and returning to 0.5 restores the part.
        const float target = value < 0.5f ? 2.0f * r * value : r + (1.0f - r) * 2.0f * (value - 0.5f);
        setPartParameter(i, kOffsetColumns[k], target);
    }
}

} // namespace Ysk::Z5M
