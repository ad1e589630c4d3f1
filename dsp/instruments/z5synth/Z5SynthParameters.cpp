/*
 * Builds one read-only table of parameter descriptors for synth instruments to copy, together with
 * the value types those descriptors point to. Small static tables hold the names, kinds and
 * defaults of the repeating groups, and a block object expands them, along with the single
 * entries, into indexed rows on the first request. The value types are static objects as well, so
 * pointers to them stay valid in copied descriptors. A type that depends on another setting, such
 * as a synced time, has its own getter, so that an instance can put it into its copy while the
 * shared table stays as built.
 */
#include "dsp/instruments/z5synth/Z5SynthParameters.h"

#include "dsp/base/parameters/vqContinuousTypes.h"
#include "dsp/base/parameters/vqSpecialTypes.h"
#include "dsp/base/parameters/vqSteppedTypes.h"
#include "dsp/blocks/modulation/ModMatrix.h"
#include "dsp/blocks/modulation/ModulatorParams.h"
#include "dsp/blocks/modulation/Z5EnvelopeTime.h"
#include "dsp/instruments/z5synth/Z5Synth.h"

#include <array>
#include <cstdio>

namespace Ysk::Z5M::Z5SynthParameters {

namespace {

// Room for the longest generated text and its terminator: "ModModifier16" takes 14 bytes.
constexpr int kZ5SynthNameLength = 24;
constexpr int kZ5SynthRowFieldCount = ModMatrix::kFieldsPerRow;

// A type made once for each place that asks (the tag keeps two lists of one class apart).
template <int Tag, typename T, typename... Args>
const T* z5SynthType(Args... args)
{
    // The arguments count only on the first call of an instantiation; later calls with the same
    // tag and types get that first object back, whatever they pass. The tag is __LINE__ at the
    // point of use, so two different lists of one class must not be requested on the same source
    // line.
    static const T type(args...);
    return &type;
}

// The reversed curve: 100 at 0, −100 at 1.
class Z5SynthReversedPercent : public vqParameterTypeFloat {
public:
    Z5SynthReversedPercent() : vqParameterTypeFloat("%", "%+.0f", 100.0f, -100.0f) {}
};

// One envelope member described for both envelopes at once: they share its kind and may differ in
// text and default. Defaults are stored values from 0 to 1, not plain units, so 0.5 in a range of
// -100 to 100 percent is the middle.
struct Z5SynthEnvelopeRow {
    const char* filterId;
    const char* filterName;
    const char* ampId;
    const char* ampName;
    int kind; // 0 dB, 1 time, 2 bipolar percent, 3 velocity sensitivity, 4 curve list, 5 on/off
    float filterDefault;
    float ampDefault;
};

// The order is a contract: row n becomes index kFilterEnvelope + n and kAmpEnvelope + n. Sustain
// Level is row 12, so it lands on 48 and 72, and the sync switch has to stay at kEnvelopeSync, 21.
// Moving a row would attach stored settings to another member.
const Z5SynthEnvelopeRow kZ5SynthEnvelopeRows[Z5Synth::kEnvelopeMembers] = {
    {"FiltInitLevel", "Filt Env Init Level", "AmpInitLevel", "Init Level", 0, 0.0f, 0.0f},
    {"FiltAttack", "Filt Env Attack", "AmpAttack", "Attack", 1, 0.0f, 0.0f},
    {"FiltAttackVel", "Filt Env Attack Vel", "AmpAttackVel", "Attack Vel", 2, 0.5f, 0.5f},
    {"FiltAttackCurve", "Filt Env Attack Curve", "AmpAttackCurve", "Attack Curve", 2, 0.25f, 0.25f},
    {"FiltAttackLevel", "Filt Env Attack Level", "AmpAttackLevel", "Attack Level", 0, 1.0f, 1.0f},
    {"FiltHold", "Filt Env Hold", "AmpHold", "Hold", 1, 0.0f, 0.0f},
    {"FiltHoldVel", "Filt Env Hold Vel", "AmpHoldVel", "Hold Vel", 2, 0.5f, 0.5f},
    {"FiltHoldCurve", "Filt Env Hold Curve", "AmpHoldCurve", "Hold Curve", 2, 0.0f, 0.0f},
    {"FiltHoldLevel", "Filt Env Hold Level", "AmpHoldLevel", "Hold Level", 0, 1.0f, 1.0f},
    {"FiltDecay", "Filt Env Decay", "AmpDecay", "Decay", 1, 0.5f, 0.5f},
    {"FiltDecayVel", "Filt Env Decay Vel", "AmpDecayVel", "Decay Vel", 2, 0.5f, 0.5f},
    {"FiltDecayCurve", "Filt Env Decay Curve", "AmpDecayCurve", "Decay Curve", 2, 0.0f, 0.0f},
    {"FiltSustain", "Filt Env Sustain Level", "AmpSustain", "Sustain Level", 0, 0.0f, 1.0f},
    {"FiltSustainVel", "Filt Env Sustain Vel", "AmpSustainVel", "Sustain Vel", 2, 0.5f, 0.5f},
    {"FiltRelease", "Filt Env Release", "AmpRelease", "Release", 1, 0.25f, 0.158f},
    {"FiltReleaseVel", "Filt Env Release Vel", "AmpReleaseVel", "Release Vel", 2, 0.5f, 0.5f},
    {"FiltReleaseCurve", "Filt Env Release Curve", "AmpReleaseCurve", "Release Curve", 2, 0.0f, 0.0f},
    {"FiltReleaseKey", "Filt Env Release Key", "AmpReleaseKey", "Release Key", 2, 0.5f, 0.5f},
    {"FiltEnvKeytrack", "Filt Env Keytrack", "AmpEnvKeytrack", "Amp Env Keytrack", 2, 0.5f, 0.5f},
    {"FiltVelSens", "Filt Env Vel Sens", "AmpVelSens", "Vel Sens", 3, 1.0f, 0.5f},
    {"FiltVelCurve", "Filt Env Vel Curve", "AmpVelCurve", "Vel Curve", 4, 0.4f, 0.4f},
    {"FiltSync", "Filt Env Sync", "AmpSync", "Amp Env Tempo Sync", 5, 0.0f, 0.0f},
};

// Column 0 is the stem of the id and column 1 that of the display name. The order has to match the
// matrix's own field order, because the block's constructor asks the matrix for each type by the
// same position.
const char* const kZ5SynthRowFields[kZ5SynthRowFieldCount][2] = {
    {"ModSource", "Source"}, {"ModModifier", "Modifier"}, {"ModAmount", "Amount"},
    {"ModDest", "Dest"},     {"ModDepth", "Depth"},
};
const float kZ5SynthRowDefaults[kZ5SynthRowFieldCount] = {0.0f, 0.0f, 0.5f, 0.0f, 0.5f};

// The first index picks LFO 3 or LFO 4, the second the member, the third id or display name. The
// defaults below and lfoType() are looked up with the same member number, so all three have to
// agree.
const char* const kZ5SynthLfoIds[2][Z5Synth::kLfoMembers][2] = {
    {{"Mod3On", "LFO3 On"}, {"Mod3Mode", "LFO3 Mode"}, {"Mod3Sync", "LFO3 Sync"}, {"Mod3Rate", "LFO3 Rate"},
     {"Mod3Trig", "LFO3 Key Trig"}, {"Mod3Delay", "LFO3 Delay"}, {"Mod3Fade", "LFO3 Fade"},
     {"Mod3RandomRate", "LFO3 Random Rate"}, {"Mod3RandomDepth", "LFO3 Random Depth"},
     {"Mod3RandomStart", "LFO3 Random Start"}},
    {{"Mod4On", "LFO4 On"}, {"Mod4Mode", "LFO4 Mode"}, {"Mod4Sync", "LFO4 Sync"}, {"Mod4Rate", "LFO4 Rate"},
     {"Mod4Trig", "LFO4 Key Trig"}, {"Mod4Delay", "LFO4 Delay"}, {"Mod4Fade", "LFO4 Fade"},
     {"Mod4RandomRate", "LFO4 Random Rate"}, {"Mod4RandomDepth", "LFO4 Random Depth"},
     {"Mod4RandomStart", "LFO4 Random Start"}},
};
// Both LFOs start from these values: switched on, the rate at mid-range and the rest at 0.
const float kZ5SynthLfoDefaults[Z5Synth::kLfoMembers] = {1.0f, 0.0f, 0.0f, 0.5f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f};

// The tag is this function's own line, so all callers share one object, unlike a direct
// z5SynthType call, which makes one for its place of use.
const vqParameterType* onOff() { return z5SynthType<__LINE__, vqParameterTypeOnOff>(); }
const vqParameterType* percent() { return z5SynthType<__LINE__, vqParameterTypePercent>(); }
const vqParameterType* noteType() { return z5SynthType<__LINE__, vqParameterTypeNote>(); }
const vqParameterType* bipolarPercent() { return z5SynthType<__LINE__, vqParameterTypeFloat>("%", "%+.0f", -100.0f, 100.0f); }
const vqParameterType* envelopeLevel()
{
    return z5SynthType<__LINE__, vqParameterTypedB>("dB", "%.1f", -100.0f, 0.0f, "-inf");
}

// Members without a case, such as the random start, become a plain percentage; kLevelRandom needs
// its own type because it reaches 200 percent.
const vqParameterType* lfoType(int member)
{
    switch (member) {
    case ModulatorParams::kOn: case ModulatorParams::kSync: return onOff();
    case ModulatorParams::kStep: return ModulatorParams::typeMode();
    case ModulatorParams::kRate: return ModulatorParams::typeRate();
    case ModulatorParams::kRetriggerMode: return ModulatorParams::typeRetrigger();
    case ModulatorParams::kDelay: case ModulatorParams::kFade: return ModulatorParams::typeTime();
    case ModulatorParams::kLevelRandom: return z5SynthType<__LINE__, vqParameterTypeFloat>("%", "%.0f", 0.0f, 200.0f);
    default: return percent();
    }
}

// Kind 2 has no case of its own and takes the default, as an unlisted kind would. Kind 1 gives the
// unsynced time type, which fits the sync switches' default of off; typeTimeSync() is the
// counterpart for a synced envelope.
const vqParameterType* envelopeType(int kind)
{
    switch (kind) {
    case 0: return envelopeLevel();
    case 1: return typeTime();
    case 3: return z5SynthType<__LINE__, vqParameterTypeSquared>("dB", "%.1f", 0.0f, 96.0f);
    case 4: return z5SynthType<__LINE__, vqParameterTypeString>("Inverse|Linear|Normal|Squared|Cubed|dB", -1);
    case 5: return onOff();
    default: return bipolarPercent();
    }
}

// The matrix rows' descriptors point into rowIds and rowNames of the same object. A copied or
// moved block would still point at the old object's text, so it has to be built in place and stay
// there.
struct Z5SynthBlock {
    std::array<vqParameterInfo, Z5Synth::kBlockCount> rows{};
    char rowIds[ModMatrix::kParameterCount][kZ5SynthNameLength] = {};
    char rowNames[ModMatrix::kParameterCount][kZ5SynthNameLength] = {};

    // Stores the text pointers as they are, so the texts must live as long as the block: literals
    // or its own buffers. The index is relative to the block's base and is not range-checked, so i
    // has to lie within 0 to 191.
    void set(int i, const char* id, const char* name, const vqParameterType* type, float def,
             const char* help = nullptr, std::uint32_t hint = 0)
    {
        rows[static_cast<std::size_t>(i)] = {id, name, type, help, static_cast<std::uint32_t>(i), hint, def, 0};
    }

    // Fills all 192 rows: single entries by name, then the groups by loop, with the envelopes at
    // 36 to 57 and 60 to 81, the LFOs at 86 to 105 and the matrix at 106 to 185. The last six,
    // from kMod3Name on, carry neither a name nor a type and lie beyond kBlockVisible; the four
    // that hold names are marked as text by their hint.
    Z5SynthBlock()
    {
        const vqParameterType* count127 = z5SynthType<__LINE__, vqParameterTypeInt>("%d", nullptr, 0, 127, 10);
        // Starts at 1 because a MIDI note-on with velocity 0 counts as a note-off, so no played
        // note has it.
        const vqParameterType* velocity127 = z5SynthType<__LINE__, vqParameterTypeInt>("%d", nullptr, 1, 126, 10);
        const vqParameterType* offOn = z5SynthType<__LINE__, vqParameterTypeString>("Off|On", -1);
        set(Z5Synth::kMidiMute, "MidiMute", "MIDI Mute", onOff(), 0.0f, "Part receives MIDI events");
        set(Z5Synth::kKeyLow, "KeyLow", "Key Range Low", noteType(), 0.0f);
        set(Z5Synth::kKeyLowFade, "KeyLowFade", "Key Fade Low", count127, 0.0f);
        set(Z5Synth::kKeyHigh, "KeyHigh", "Key Range High", noteType(), 1.0f);
        set(Z5Synth::kKeyHighFade, "KeyHighFade", "Key Fade High", count127, 0.0f);
        set(Z5Synth::kVelLow, "VelLow", "Vel Range Low", velocity127, 0.0f);
        set(Z5Synth::kVelLowFade, "VelLowFade", "Vel Fade Low", count127, 0.0f);
        set(Z5Synth::kVelHigh, "VelHigh", "Vel Range High", velocity127, 1.0f);
        set(Z5Synth::kVelHighFade, "VelHighFade", "Vel Fade High", count127, 0.0f);
        set(Z5Synth::kMono, "Mono", "Mono", offOn, 0.0f);
        set(Z5Synth::kMonoMode, "MonoMode", "Mono Mode",
            z5SynthType<__LINE__, vqParameterTypeString>("Last|First|Lowest|Highest", -1), 0.0f);
        set(Z5Synth::kLegato, "Legato", "Legato", offOn, 0.0f, "Don't retrigger voice when playing mono legato");
        set(Z5Synth::kKeyPoly, "KeyPoly", "Key Poly", z5SynthType<__LINE__, vqParameterTypeString>("Any|1|2|3|4", -1), 0.0f,
            "Limit simultaneous voices per key");
        set(Z5Synth::kMaxPoly, "MaxPoly", "Max Poly", z5SynthType<__LINE__, vqParameterTypeOff123>("Any", 0, 256, 8), 0.0f,
            "Limit total voices used by part");
        set(Z5Synth::kPriority, "Priority", "Priority", z5SynthType<__LINE__, vqParameterTypeString>("Low|Normal|High", -1),
            0.5f, "Low priority voices are stolen first");
        set(Z5Synth::kUnisonVoices, "UnisonVoices", "Unison Voices", z5SynthType<__LINE__, vqParameterTypeOff123>("Off", 0, 8, 1),
            0.0f);
        set(Z5Synth::kUnisonDetune, "UnisonDetune", "Unison Detune",
            z5SynthType<__LINE__, vqParameterTypeSquared>("cents", "%.1f", 0.0f, 100.0f), 0.5f);
        set(Z5Synth::kUnisonPan, "UnisonPan", "Unison Pan", percent(), 0.5f);
        set(Z5Synth::kDelaySync, "DelaySync", "Delay Sync", onOff(), 0.0f, "Sync note-on delay time to tempo");
        set(Z5Synth::kDelay, "Delay", "Delay", typeTime(), 0.0f, "Delay before voice starts playing");
        set(Z5Synth::kOctave, "Octave", "Octave", z5SynthType<__LINE__, vqParameterTypeInt>("%+d", "oct", -4, 8, 1), 0.5f);
        set(Z5Synth::kSemitones, "Semitones", "Semitones", z5SynthType<__LINE__, vqParameterTypeInt>("%+d", "semi", -12, 24, 1),
            0.5f);
        set(Z5Synth::kCents, "Cents", "Fine Tune",
            z5SynthType<__LINE__, vqParameterTypeBiSquared>("cents", "%+.1f", -100.0f, 100.0f), 0.5f);
        set(Z5Synth::kPitchKeytrack, "PitchKeytrack", "Keytrack",
            z5SynthType<__LINE__, vqParameterTypeFloat>("%", "%.2f", -100.0f, 300.0f), 0.5f);
        set(Z5Synth::kPitchBendOn, "PitchBend", "Pitch Bend", onOff(), 1.0f,
            "Receive pitch bend (range specified in patch)");
        set(Z5Synth::kGlideMode, "GlideMode", "Glide Mode", z5SynthType<__LINE__, vqParameterTypeString>("Off|Legato|On", -1),
            0.0f);
        set(Z5Synth::kGlideTime, "GlideTime", "Glide Time", typeTime(), 0.25f);
        set(Z5Synth::kFilterMode, "FilterMode", "Filter Mode",
            z5SynthType<__LINE__, vqParameterTypeString>("OFF|LP24|LP18|LP12|LP6|BP24|BP12|HP24|HP12|EQ", -1), 0.0f);
        set(Z5Synth::kCutoff, "Cutoff", "Cutoff", z5SynthType<__LINE__, vqParameterTypeExp>("Hz", "%.0f", 20.0f, 40000.0f), 1.0f);
        set(Z5Synth::kResonance, "Resonance", "Resonance", percent(), 0.0f);
        set(Z5Synth::kFilterKeytrack, "FilterKeytrack", "Filter Keytrack",
            z5SynthType<__LINE__, vqParameterTypeFloat>("%", "%.0f", 0.0f, 200.0f), 0.5f);
        set(Z5Synth::kFilterRootKey, "FilterRootKey", "Filter Keytrack Root", noteType(), 0.475f,
            "Pivot point for filter keytracking");
        set(Z5Synth::kFilterVelSens, "FilterVelSens", "Filter Vel Sens", bipolarPercent(), 0.5f);
        set(Z5Synth::kFilterEnvDepth, "FilterEnvDepth", "Filt Env Depth", percent(), 0.0f);
        set(Z5Synth::kFilterEnvInvert, "FilterEnvInvert", "Filt Env Invert", onOff(), 0.0f);
        set(Z5Synth::kFiltEnvOn, "FiltEnvOn", "Filt Env", onOff(), 1.0f);
        // The 22 members end right before the next single entry: 36 + 21 = 57 is followed by
        // kLevel, and 60 + 21 = 81 by kRedamper. Adding a member would overwrite those rows unless
        // the indices move too.
        for (int n = 0; n < Z5Synth::kEnvelopeMembers; ++n) {
            const Z5SynthEnvelopeRow& e = kZ5SynthEnvelopeRows[n];
            const vqParameterType* type = envelopeType(e.kind);
            const bool sync = n == Z5Synth::kEnvelopeSync;
            set(Z5Synth::kFilterEnvelope + n, e.filterId, e.filterName, type, e.filterDefault,
                sync ? "Sync filter envelope times to tempo" : nullptr);
            set(Z5Synth::kAmpEnvelope + n, e.ampId, e.ampName, type, e.ampDefault,
                sync ? "Sync amp envelope times to tempo" : nullptr);
        }
        set(Z5Synth::kLevel, "Level", "Level", z5SynthType<__LINE__, vqParameterTypedB>("dB", "%.1f", -100.0f, 12.0f, "-inf"),
            0.5f);
        set(Z5Synth::kPan, "Pan", "Pan", z5SynthType<__LINE__, vqParameterTypePan>("LR", 1.0f), 0.5f);
        set(Z5Synth::kRedamper, "Redamper", "Re-damper", onOff(), 0.0f, "Sustain pedal makes release use decay time");
        set(Z5Synth::kOverlap, "Overlap", "Voice Mute Fadeout", z5SynthType<__LINE__, vqParameterTypeExp>("s", "%.3f", 0.001f, 1.0f),
            0.0f, "Fade-out time when a voice is stolen or muted");
        set(Z5Synth::kOneShot, "OneShot", "One-Shot", onOff(), 0.0f, "Bypass Amp Env Sustain and Release phases");
        set(Z5Synth::kOneShotAbove, "OneShotAbove", "One-Shot Above", noteType(), 0.0f,
            "One-shot mode works above specified key");
        // The stride of 10 is the distance from kLfo3 to kLfo4. LFO 4's rate, member 3, therefore
        // goes to 86 + 10 + 3 = 99.
        for (int l = 0; l < 2; ++l)
            for (int n = 0; n < Z5Synth::kLfoMembers; ++n)
                set(Z5Synth::kLfo3 + 10 * l + n, kZ5SynthLfoIds[l][n][0], kZ5SynthLfoIds[l][n][1], lfoType(n),
                    kZ5SynthLfoDefaults[n]);
        // Fields run fastest and row numbers in the text start at 1: i = 7 gives field 2 of row 2,
        // so "ModAmount2" and "Amount 2" at index 113.
        for (int i = 0; i < ModMatrix::kParameterCount; ++i) {
            const int field = i % kZ5SynthRowFieldCount;
            const int row = i / kZ5SynthRowFieldCount + 1;
            std::snprintf(rowIds[i], sizeof rowIds[i], "%s%d", kZ5SynthRowFields[field][0], row);
            std::snprintf(rowNames[i], sizeof rowNames[i], "%s %d", kZ5SynthRowFields[field][1], row);
            // A default matrix serves only to look up the field types. The destination field is
            // replaced because the matrix's own list lacks the entry that subclasses add. The type
            // pointer is kept after this object is gone, so it must not point to something the
            // matrix owns.
            ModMatrix defaults;
            const vqParameterType* type = field == ModMatrix::kDestinationField ? typeDestinations()
                                                                                : defaults.getParameterType(i);
            set(Z5Synth::kRows + i, rowIds[i], rowNames[i], type, kZ5SynthRowDefaults[field]);
        }
        set(Z5Synth::kMod3Name, "Mod3Name", nullptr, nullptr, 0.0f, nullptr, ParameterHint::kText);
        set(Z5Synth::kMod3Data, "Mod3Data", nullptr, nullptr, 0.0f);
        set(Z5Synth::kMod4Name, "Mod4Name", nullptr, nullptr, 0.0f, nullptr, ParameterHint::kText);
        set(Z5Synth::kMod4Data, "Mod4Data", nullptr, nullptr, 0.0f);
        set(Z5Synth::kFiltEnvName, "FiltEnvName", nullptr, nullptr, 0.0f, nullptr, ParameterHint::kText);
        set(Z5Synth::kAmpEnvName, "AmpEnvName", nullptr, nullptr, 0.0f, nullptr, ParameterHint::kText);
    }
};

} // namespace

// The block is constructed during the first call, once even if several threads arrive together,
// and the returned pointer stays good until the program ends.
const vqParameterInfo* blockTable()
{
    static const Z5SynthBlock block;
    return block.rows.data();
}

// Z5SynthVoice::start() converts the note-on delay with this same type, so the displayed time and
// the played one agree.
const vqParameterType* typeTime() { return Z5EnvelopeTime::typeSegmentTime(); }
const vqParameterType* typeTimeSync() { return Z5EnvelopeTimeSync::typeSegmentTimeSync(); }
// This is the very object the table uses for the curve members, so switching a curve back from the
// reversed type restores its initial state.
const vqParameterType* typeCurve() { return bipolarPercent(); }
const vqParameterType* typeReversedCurve() { return z5SynthType<__LINE__, Z5SynthReversedPercent>(); }

// An entry's position is the destination number that Z5SynthVoice::destinationAddress() switches
// on, so the order has to follow the matrix's enumeration. "Detune" is entry 19, the last, and has
// to coincide with kSubclassDestination; an entry inserted before it would redirect existing
// routings.
const vqParameterType* typeDestinations()
{
    static const vqParameterTypeString type(
        "-|Delay|Pitch|Cutoff|Reso|Amp|Pan|Filt Attack|Filt Hold|Filt Decay|Filt Release|Amp Attack|Amp Hold|"
        "Amp Decay|Amp Release|LFO 3 Rate|LFO 4 Rate|Bus A|Bus B|Detune",
        -1);
    return &type;
}

} // namespace Ysk::Z5M::Z5SynthParameters
