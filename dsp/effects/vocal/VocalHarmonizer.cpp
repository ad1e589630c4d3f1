/*
 * Turns a sung input into four pitch-shifted harmonies and mixes them with the lead. setParameter
 * translates each stored value into working state: intervals, gains, delay lengths and EQ targets.
 * prepare sizes the voices, rings and delay lines for the sample rate, and process needs its ring
 * buffers before it can do any work. For each sample, process feeds the shared rings, runs each
 * voice, delays, pans and sums the results, then applies the EQ and the lead. The voices obtain
 * their pitch from targetFrequency, which reads the mode, interval, key and scale. MIDI notes
 * handled here change the chord name, not the harmonies.
 */
#include "dsp/effects/vocal/VocalHarmonizer.h"

#include "dsp/base/parameters/vqParameterRow.h"
#include "dsp/blocks/modulation/ModulationFrame.h"
#include "dsp/blocks/notes/NoteMessage.h"
#include "dsp/blocks/SwitchedDescriptor.h"
#include "dsp/effects/vocal/VocalScales.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace Ysk::Z5M {

namespace {

namespace Frame = ModulationFrame;
using VH = VocalHarmonizer;

} // namespace

namespace VocalHarmonizerHelpers {

// Semitones for each step of typeScaleNotes, in the same order. A degree with two sizes is listed
// as the smaller one, and targetFrequency adds a semitone where the scale asks for it. The lower
// half is the same degrees an octave down: "7th-" is 10 - 12 = -2.
constexpr int kHarmonyScaleIntervals[] = { 12, 10, 8, 7, 5, 3, 1, 0, -2, -4, -5, -7, -9, -11, -12 };
constexpr int kHarmonyScaleSteps = 15;
// Delay lengths in quarter-note beats, in the order of typeTempoDelays. A triplet is two thirds of
// its note and a dotted one is one and a half times it, so "1/8T" is 1/3 and "1/8D" is 0.75.
constexpr float kHarmonyTempoBeats[] = { 0.0f, 0.0625f, 1.0f / 12.0f, 0.09375f, 0.125f, 1.0f / 6.0f, 0.1875f,
                                         0.25f, 1.0f / 3.0f, 0.375f, 0.5f, 2.0f / 3.0f, 0.75f, 1.0f,
                                         4.0f / 3.0f, 1.5f, 2.0f, 2.5f, 3.0f, 3.5f, 4.0f };
constexpr int kHarmonyTempoSteps = 21;
constexpr std::uint8_t kHarmonyAllSoundOff = 120;
constexpr std::uint8_t kHarmonyAllNotesOff = 123;
constexpr float kHarmonyNoteDefaults[VH::kVoices] = { 0.36f, 0.36f, 0.72f, 0.72f };
// Voices 1 and 3 start fully left, 2 and 4 fully right.
constexpr float kHarmonyPanDefaults[VH::kVoices] = { 0.0f, 1.0f, 0.0f, 1.0f };

// The rows of one voice: n is the one-based number pasted into the names, i the zero-based index
// into the defaults. The seven rows must keep the order of the groups in the Parameter enum,
// because the table below finds them by position.
#define FELU_HARMONY_VOICE_ROWS(n, i) \
    param("On" #n).named("On " #n).type(Z5Effect::typeOnOff()).byDefault(1.0f), \
    param("Mode" #n).named("Mode " #n).type(VH::typeModes()), \
    param("Note" #n).named("Note " #n).type(VH::typeScaleNotes()).byDefault(kHarmonyNoteDefaults[i]), \
    param("Vol" #n).named("Vol " #n).type(Z5Effect::typeLevel()).byDefault(1.0f), \
    param("Pan" #n).named("Pan " #n).type(VH::typePan()).byDefault(kHarmonyPanDefaults[i]), \
    param("Formant" #n).named("Formant " #n).type(VH::typeFormant()).byDefault(0.5f), \
    param("Delay" #n).named("Delay " #n).type(VH::typeDelay())

// The table in index order; the per-voice rows are laid out group by group.
const vqParameterInfo* parameterInfoTable()
{
    static const vqParameterRow grouped[] = { FELU_HARMONY_VOICE_ROWS(1, 0), FELU_HARMONY_VOICE_ROWS(2, 1),
                                              FELU_HARMONY_VOICE_ROWS(3, 2), FELU_HARMONY_VOICE_ROWS(4, 3) };
    static const vqParameterRow head[] = {
        param("Range").named("Voice Range").type(VocalScales::typeVoiceRange()).byDefault(0.5f),
        param("Key").type(VocalScales::typeKey()).byDefault(0.64f),
        param("Scale").type(VocalScales::typeScale()).byDefault(0.08f),
        param("TimeHumanize").named("Timing Humanize").type(Z5Effect::typePercent()).byDefault(0.4f),
        param("TuneHumanize").named("Tuning Humanize").type(Z5Effect::typePercent()).byDefault(0.2f),
        param("Smooth").type(VH::typeSmooth()).byDefault(0.5f),
        param("Reference").type(VocalScales::typeReference()).byDefault(0.5f),
        param("Sync").named("Delay Sync").type(Z5Effect::typeOnOff()).byDefault(1.0f),
        param("RootOctSplit").named("Root Mode Split").type(VocalScales::typeKey()).byDefault(0.64f),
        param("LeadVol").type(Z5Effect::typeLevel()).byDefault(1.0f),
        param("HarmVol").type(Z5Effect::typeLevel()).byDefault(0.7f),
    };
    static const vqParameterRow tail[] = {
        param("EQOn").named("EQ On").type(Z5Effect::typeOnOff()),
        param("EQHigh").named("EQ High").type(VH::typeEqGain()).byDefault(0.5f),
        param("EQHighF").named("EQ High F").type(VH::typeEqHighFrequency()).byDefault(0.5f),
        param("EQMid").named("EQ Mid").type(VH::typeEqGain()).byDefault(0.5f),
        param("EQMidF").named("EQ Mid Freq").type(VH::typeEqMidFrequency()).byDefault(0.5f),
        param("EQLow").named("EQ Low").type(VH::typeEqGain()).byDefault(0.5f),
        param("EQLowF").named("EQ Low Freq").type(VH::typeEqLowFrequency()).byDefault(0.5f),
    };
    // Filled once, on the first call. 11 head rows, 28 voice rows and 7 tail rows make the 46 of
    // kNumParameters; a row added anywhere needs the enum and that count changed with it.
    static const struct Table {
        vqParameterInfo rows[VH::kNumParameters];
        Table()
        {
            std::uint32_t at = 0;
            // Each row is built with the index it lands on, so the order of the place calls
            // decides the parameter numbers.
            const auto place = [&](const vqParameterRow& row) { rows[at] = row.at(at); ++at; };
            for (const vqParameterRow& row : head)
                place(row);
            // On, Mode, Note, Vol, Pan, Formant, Delay: seven groups of four.
            constexpr int kGroups = 7;
            // Turns voice-by-voice storage into group-by-group indices. Note 2 is group 2, voice
            // 1: it is read from grouped[1 * 7 + 2] and lands at 11 + 2 * 4 + 1 = 20, which is
            // kNote1 + 1.
            for (int group = 0; group < kGroups; ++group)
                for (int voice = 0; voice < VH::kVoices; ++voice)
                    place(grouped[voice * kGroups + group]);
            for (const vqParameterRow& row : tail)
                place(row);
        }
    } table;
    return table.rows;
}

#undef FELU_HARMONY_VOICE_ROWS

// Tells whether index lies in the group of four starting at first. voice is written even when the
// answer is false, so it may be used only after a true result.
bool harmonyVoiceIndex(int index, int first, int& voice)
{
    voice = index - first;
    return voice >= 0 && voice < VH::kVoices;
}

} // namespace VocalHarmonizerHelpers

const vqParameterTypeExp* VocalHarmonizer::typeSmooth()
{
    static const vqParameterTypeExp type("ms", "%.0f", 5.0f, 200.0f);
    return &type;
}

const vqParameterTypeString* VocalHarmonizer::typeModes()
{
    static const vqParameterTypeString type("Scale|Chroma|Fixed", -1);
    return &type;
}

const vqParameterTypeString* VocalHarmonizer::typeScaleNotes()
{
    static const vqParameterTypeString type("Oct+|7th+|6th+|5th+|4th+|3rd+|2nd+|Unison|7th-|6th-|5th-|4th-|3rd-|2nd-|Oct-", -1);
    return &type;
}

const vqParameterTypeString* VocalHarmonizer::typeChromaNotes()
{
    static const vqParameterTypeString type(
        "+24|+23|+22|+21|+20|+19|+18|+17|+16|+15|+14|+13|+12|+11|+10|+9|+8|+7|+6|+5|+4|+3|+2|+1|0|-1|-2|-3|-4|-5|-6|-7|-8|"
        "-9|-10|-11|-12|-13|-14|-15|-16|-17|-18|-19|-20|-21|-22|-23|-24",
        -1);
    return &type;
}

// Descends in semitones from G#6 to G1. Step 0 must stay kFixedTop semitones above A1, since
// setParameter subtracts the step from it: step 59 is A1 and gives 0.
const vqParameterTypeString* VocalHarmonizer::typeFixedNotes()
{
    static const vqParameterTypeString type(
        "G#6|G6|F#6|F6|E6|D#6|D6|C#6|C6|B5|A#5|A5|G#5|G5|F#5|F5|E5|D#5|D5|C#5|C5|B4|A#4|A4|G#4|G4|F#4|F4|E4|D#4|D4|C#4|C4|"
        "B3|A#3|A3|G#3|G3|F#3|F3|E3|D#3|D3|C#3|C3|B2|A#2|A2|G#2|G2|F#2|F2|E2|D#2|D2|C#2|C2|B1|A#1|A1|G#1|G1",
        -1);
    return &type;
}

const vqParameterTypeSquared* VocalHarmonizer::typeDelay()
{
    static const vqParameterTypeSquared type("ms", "%.1f", 0.0f, 1000.0f);
    return &type;
}

const vqParameterTypeString* VocalHarmonizer::typeTempoDelays()
{
    static const vqParameterTypeString type(
        "0|1/64|1/32T|1/64D|1/32|1/16T|1/32D|1/16|1/8T|1/16D|1/8|1/4T|1/8D|1/4|1/2T|1/4D|1/2|5/8|3/4|7/8|4/4", -1);
    return &type;
}

const vqParameterTypePan* VocalHarmonizer::typePan()
{
    static const vqParameterTypePan type("LCR", 200.0f);
    return &type;
}

const vqParameterTypeFloat* VocalHarmonizer::typeFormant()
{
    static const vqParameterTypeFloat type(nullptr, "%.1f", -7.0f, 7.0f);
    return &type;
}

const vqParameterTypeFloat* VocalHarmonizer::typeEqGain()
{
    static const vqParameterTypeFloat type("dB", "%.1f", -12.0f, 12.0f);
    return &type;
}

const vqParameterTypeFloat* VocalHarmonizer::typeEqHighFrequency()
{
    static const vqParameterTypeFloat type("Hz", "%.0f", 1000.0f, 20000.0f);
    return &type;
}

const vqParameterTypeFloat* VocalHarmonizer::typeEqMidFrequency()
{
    static const vqParameterTypeFloat type("Hz", "%.0f", 200.0f, 4000.0f);
    return &type;
}

const vqParameterTypeFloat* VocalHarmonizer::typeEqLowFrequency()
{
    static const vqParameterTypeFloat type("Hz", "%.0f", 20.0f, 800.0f);
    return &type;
}

// Registers the alternative descriptors before the parameters are declared, then brings the delay
// descriptors in line with the initial Sync value.
VocalHarmonizer::VocalHarmonizer(vqDSP_Parent* parent, vqStreamInfo* info) : Z5Effect(parent, info)
{
    const vqParameterInfo* table = VocalHarmonizerHelpers::parameterInfoTable();
    for (int v = 0; v < kVoices; ++v) {
        const vqParameterInfo& note = table[kNote1 + v];
        // The variants are added in the order of the Mode enum, scale, chroma, fixed, so that
        // setParameter can use the mode number directly as the variant to select.
        descriptors.addVariant(kNote1 + v, note);
        vqParameterInfo chroma = note;
        chroma.type = typeChromaNotes();
        descriptors.addVariant(kNote1 + v, chroma);
        vqParameterInfo fixed = note;
        fixed.type = typeFixedNotes();
        descriptors.addVariant(kNote1 + v, fixed);
        SwitchedDescriptor::addVariants(descriptors, table[kDelay1 + v], typeTempoDelays());
    }
    declareParameters(table, kNumParameters, kNumParameters);
    useInstanceDescriptors(descriptors);
    sync = values[kSync] > 0.5f;
    for (int v = 0; v < kVoices; ++v)
        descriptors.select(kDelay1 + v, sync ? SwitchedDescriptor::kSecond : SwitchedDescriptor::kFirst);
    refreshChord();
}

// Names exactly the parameters that were given variants in the constructor: the notes, whose list
// follows the mode, and the delays, whose unit follows Sync.
bool VocalHarmonizer::isParameterInfoDynamic(int index)
{
    return (index >= kNote1 && index < kNote1 + kVoices) || (index >= kDelay1 && index < kDelay1 + kVoices);
}

void VocalHarmonizer::updateVoiceGains(int v)
{
    const float on = values[kOn1 + v] > 0.5f ? 1.0f : 0.0f;
    const float vol = values[kVol1 + v];
    // The level is squared, so half the control gives a quarter of the gain.
    const float g = on * vol * vol;
    const float p = values[kPan1 + v];
    // A balance law: the side panned towards keeps the full gain and the other falls linearly to
    // zero. Both are g at 0.5, so the halves join without a jump. With g = 0.25 and p = 0.75, left
    // is 0.125 and right stays 0.25.
    gainLeft[static_cast<std::size_t>(v)] = p < 0.5f ? g : g * (1.0f - (2.0f * p - 1.0f));
    gainRight[static_cast<std::size_t>(v)] = p > 0.5f ? g : g * 2.0f * p;
}

// Converts the stored delay value into samples, reading it as a tempo step or as milliseconds
// depending on sync. Anything that changes sync, the tempo or the value has to call this
// afterwards.
void VocalHarmonizer::updateDelay(int v)
{
    using namespace VocalHarmonizerHelpers;
    const float rate = getRateOrDefault();
    const float value = values[kDelay1 + v];
    float d = 0.0f;
    if (sync)
        d = samplesPerBeat * kHarmonyTempoBeats[std::clamp(typeTempoDelays()->toStep(value), 0, kHarmonyTempoSteps - 1)];
    else
        d = typeDelay()->toPlain(value) * 0.001f * rate;
    // A tempo too small for any delay leaves the one in use.
    if (!std::isfinite(d))
        return;
    const float longest = kMaxDelaySeconds * rate;
    // Halving, rather than clipping to the longest delay, keeps a synced delay on a related note
    // value. At 60 beats per minute "4/4" is 4 s, which exceeds the 3 s limit and becomes 2 s.
    for (int k = 0; k < kMaxHalvings && d > longest; ++k)
        d *= 0.5f;
    delaySamples[static_cast<std::size_t>(v)] = d;
    updateTail();
}

void VocalHarmonizer::updateTail()
{
    // The rings' length, plus the longest harmony delay and its crossfade, so that a delayed
    // harmony is heard out after the input falls silent.
    const float rate = getRateOrDefault();
    // Voices that are switched off count too, because delaySamples is kept up to date regardless
    // of On.
    const float longest = *std::max_element(delaySamples.begin(), delaySamples.end());
    tailLength = static_cast<std::int64_t>(kRingSeconds * rate)
        + static_cast<std::int64_t>(std::ceil(longest + CrossfadeDelay::kFadeSeconds * rate));
}

// Rebuilds the name in a zeroed local buffer and copies all of it, so nothing of a longer earlier
// name remains behind a shorter one. The last byte is forced to zero so that readers of chordName
// find an end.
void VocalHarmonizer::refreshChord()
{
    char text[kChordTextBytes] = {};
    chordIndex = chordTracker.getChordName(text);
    std::memcpy(chordName, text, sizeof chordName);
    chordName[kChordTextBytes - 1] = 0;
}

void VocalHarmonizer::setParameter(int index, float value)
{
    using namespace VocalHarmonizerHelpers;
    // The base call has to come first: updateVoiceGains and updateDelay read values[] and not the
    // argument.
    Z5Effect::setParameter(index, value);
    const float v = value;
    int voice = 0;
    // The tests stop at the first match, which leaves voice set by the group that matched; a
    // failed test leaves a number that the next one overwrites.
    if (harmonyVoiceIndex(index, kOn1, voice) || harmonyVoiceIndex(index, kVol1, voice)
        || harmonyVoiceIndex(index, kPan1, voice)) {
        updateVoiceGains(voice);
        return;
    }
    if (harmonyVoiceIndex(index, kMode1, voice)) {
        const int next = std::clamp(typeModes()->toStep(v), 0, 2);
        mode[static_cast<std::size_t>(voice)] = next;
        const int note = kNote1 + voice;
        const bool changed = descriptors.selected(note) != next;
        descriptors.select(note, next);
        // The note's stored value means something else in the new list, so it is applied again to
        // recompute the interval. mode and the selected descriptor must already be the new ones,
        // as the note branch chooses its list by mode.
        setParameter(note, values[note]);
        // Observers hear of it only if the variant really changed, and after the new interval is
        // in place.
        if (changed && observer != nullptr)
            observer->notify(this, ObserverEvent::kDescriptorChanged, note, nullptr, 0, 0.0f);
        return;
    }
    if (harmonyVoiceIndex(index, kNote1, voice)) {
        auto& target = interval[static_cast<std::size_t>(voice)];
        switch (mode[static_cast<std::size_t>(voice)]) {
        // The list runs from high to low, hence the subtraction: step 20 gives 24 - 20 = +4
        // semitones.
        case kChromaMode: target = kChromaTop - typeChromaNotes()->toStep(v); break;
        case kFixedMode: target = kFixedTop - typeFixedNotes()->toStep(v); break;
        default: {
            const int step = typeScaleNotes()->toStep(v);
            // A step outside the table leaves the previous interval in force.
            if (step >= 0 && step < kHarmonyScaleSteps)
                target = kHarmonyScaleIntervals[step];
            break;
        }
        }
        return;
    }
    if (harmonyVoiceIndex(index, kFormant1, voice)) {
        // Semitones become a frequency factor: +7 gives about 1.5, 0 gives 1.
        voices[static_cast<std::size_t>(voice)].setFormantFactor(std::pow(VocalScales::kSemitoneRatio, typeFormant()->toPlain(v)));
        return;
    }
    if (harmonyVoiceIndex(index, kDelay1, voice)) {
        updateDelay(voice);
        return;
    }
    switch (index) {
    case kRange:
        rangeStep = std::clamp(VocalScales::typeVoiceRange()->toStep(v), 0, AutoTuneVoice::kRanges - 1);
        // The voices get the new detection range at the start of the next process call.
        rangeDirty = true;
        break;
    case kKey: key = std::clamp(VocalScales::typeKey()->toStep(v), 0, VocalScales::kPitchClasses - 1); break;
    case kScale: scale = std::clamp(VocalScales::typeScale()->toStep(v), 0, VocalScales::kScales - 1); break;
    case kTimeHumanize:
        for (AutoTuneVoice& each : voices)
            each.setTimeHumanize(v);
        break;
    case kTuneHumanize:
        for (AutoTuneVoice& each : voices)
            each.setTuneHumanize(v);
        break;
    case kSmooth:
        smoothTime = typeSmooth()->toPlain(v);
        // Derived from smoothTime, so the two must change together; targetFrequency passes both to
        // the glide.
        sustainTime = VocalScales::sustainTime(smoothTime);
        break;
    case kReference: reference = VocalScales::typeReference()->toPlain(v); break;
    case kSync:
        // sync has to change before the loop, since updateDelay uses it to decide how to read each
        // value.
        sync = v > 0.5f;
        for (int k = 0; k < kVoices; ++k) {
            SwitchedDescriptor::select(descriptors, this, observer.get(), kDelay1 + k, sync);
            updateDelay(k);
        }
        break;
    case kRootOctSplit: rootSplit = VocalScales::typeKey()->toStep(v); break;
    // Squared like the voice levels. Only the target moves here; process ramps the gain in use
    // towards it.
    case kLeadVol: leadGainTarget = v * v; break;
    case kHarmVol: harmGainTarget = v * v; break;
    case kEQOn: eqMixTarget = v > 0.5f ? 1.0f : 0.0f; break;
    // Decibels to linear amplitude: +12 dB is about 3.98. Index 0 is the high band, 1 the mid and
    // 2 the low, the order in which controlEq and process walk them.
    case kEQHigh: eqGainTarget[0] = std::pow(10.0f, typeEqGain()->toPlain(v) / 20.0f); break;
    case kEQHighF: eqFrequencyTarget[0] = typeEqHighFrequency()->toPlain(v); break;
    case kEQMid: eqGainTarget[1] = std::pow(10.0f, typeEqGain()->toPlain(v) / 20.0f); break;
    case kEQMidF: eqFrequencyTarget[1] = typeEqMidFrequency()->toPlain(v); break;
    case kEQLow: eqGainTarget[2] = std::pow(10.0f, typeEqGain()->toPlain(v) / 20.0f); break;
    case kEQLowF: eqFrequencyTarget[2] = typeEqLowFrequency()->toPlain(v); break;
    default: break;
    }
}

bool VocalHarmonizer::prepare(vqStreamInfo* info)
{
    Z5Effect::prepare(info);
    const float rate = getRateOrDefault();
    // Stream info, or an effect not yet prepared, calls for the full set-up. Otherwise the call
    // only restarts the voices, delay lines and rings and keeps the settings.
    if (info != nullptr || !prepared) {
        for (int v = 0; v < kVoices; ++v) {
            voices[static_cast<std::size_t>(v)].prepare(true, rate, kHumanizePeriods[v]);
            delays[static_cast<std::size_t>(v)].prepare(rate, kMaxDelaySeconds);
        }
        rings.prepare(rate, kRingSeconds);
        // A usable tempo from the stream wins, then the one already held, then the default. It
        // must be settled before the stored values are applied, because a synced delay is computed
        // from it.
        if (streamInfo != nullptr && streamInfo->samplesPerBeat > 0.0 && std::isfinite(streamInfo->samplesPerBeat))
            samplesPerBeat = static_cast<float>(streamInfo->samplesPerBeat);
        else if (!(samplesPerBeat > 0.0f))
            samplesPerBeat = rate * static_cast<float>(vqStreamInfo::kSecondsPerMinute / vqStreamInfo::kDefaultTempo);
        applyStoredValues(kNumParameters);
    } else {
        for (int v = 0; v < kVoices; ++v) {
            voices[static_cast<std::size_t>(v)].prepare(false, rate, kHumanizePeriods[v]);
            delays[static_cast<std::size_t>(v)].clear();
        }
        rings.reset();
    }
    // The ring part of the tail depends on the sample rate, so it is computed here whether or not
    // a delay was updated.
    updateTail();
    for (int v = 0; v < kVoices; ++v) {
        AutoTuneVoice& voice = voices[static_cast<std::size_t>(v)];
        voice.setFormantMode(true);
        voice.setRefine(false);
        voice.setDetection(0);
        // Has to follow the preparation of the rings, whose buffers and capacities are handed
        // over. v is the number by which targetFrequency finds this voice's state.
        voice.attach(v, this, rings.full(), rings.decimated(), rings.fullCapacity(), rings.decimatedCapacity());
        currentShift[static_cast<std::size_t>(v)] = static_cast<float>(interval[static_cast<std::size_t>(v)]);
        noteTime[static_cast<std::size_t>(v)] = 0.0f;
    }
    controlPeriod = std::max<std::int32_t>(1, static_cast<std::int32_t>(kControlSeconds * rate));
    // The first sample processed triggers a control step; later ones come every controlPeriod
    // samples, 48 at 48 kHz.
    controlCountdown = 1;
    // The EQ and the three mix levels start at their targets, so playback does not open with a
    // fade from old values.
    controlEq(true);
    harmGain = harmGainTarget;
    leadGain = leadGainTarget;
    eqMix = eqMixTarget;
    deviation = 0.0f;
    // Without both ring buffers the effect counts as unprepared, and the next prepare call goes
    // through the full set-up again.
    prepared = rings.full() != nullptr && rings.decimated() != nullptr;
    return true;
}

void VocalHarmonizer::tempoChanged(std::uint32_t changes, double positionJump)
{
    Z5Effect::tempoChanged(changes, positionJump);
    // Free delays are in milliseconds and do not depend on the tempo, so only synced ones are
    // recomputed.
    if ((changes & TransportChange::kTempo) == 0 || !sync || streamInfo == nullptr)
        return;
    const auto spb = static_cast<float>(streamInfo->samplesPerBeat);
    // An unusable tempo is ignored and the last good one stays.
    if (spb > 0.0f && std::isfinite(spb))
        samplesPerBeat = spb;
    for (int v = 0; v < kVoices; ++v)
        updateDelay(v);
}

// Moves each band's gain and frequency a fifth of the remaining way per control step: a gain going
// from 1 to 2 passes 1.2, then 1.36. With reset it jumps to the targets and clears the filter
// states.
void VocalHarmonizer::controlEq(bool reset)
{
    const float rate = getRateOrDefault();
    for (int b = 0; b < kBands; ++b) {
        const auto i = static_cast<std::size_t>(b);
        bool moved = reset;
        for (auto* pair : { &eqGain, &eqFrequency }) {
            const float target = (pair == &eqGain ? eqGainTarget : eqFrequencyTarget)[i];
            float& value = (*pair)[i];
            if (reset) {
                value = target;
                continue;
            }
            const float change = (target - value) * kEqSmoothing;
            if (change == 0.0f)
                continue;
            // Snapping ends the approach, which would otherwise creep on in ever smaller steps.
            // Once the value equals its target, change is exactly zero and the band's coefficients
            // are no longer recomputed.
            value = std::fabs(change) < kEqSnapBelow ? target : value + change;
            moved = true;
        }
        if (!moved)
            continue;
        // The gain goes in as its square root, so +12 dB, about 3.98 linear, is passed as about 2.
        eqLeft[i].setPeaking(reset, eqFrequency[i], std::sqrt(eqGain[i]), kEqQ, 1.0f, rate);
        // Both channels share one set of coefficients, computed once, but each keeps its own
        // state.
        eqRight[i].copyCoefficients(eqLeft[i], reset);
        if (reset) {
            eqLeft[i].resetState();
            eqRight[i].resetState();
        }
    }
}

// Keeps the chord tracker in step with the held notes. A note-on is consumed here, while note-offs
// and the two "all off" controllers update the chord and still go on to the base class, as does
// everything else.
bool VocalHarmonizer::handleMidi(const std::uint8_t* message)
{
    using namespace VocalHarmonizerHelpers;
    const NoteMessage::Reading r = NoteMessage::read(message);
    switch (r.kind) {
    case NoteMessage::kNoteOn:
        chordTracker.noteOn(r.data1);
        refreshChord();
        return true;
    case NoteMessage::kNoteOff: chordTracker.noteOff(r.data1); break;
    case NoteMessage::kController:
        if (r.data1 != kHarmonyAllSoundOff && r.data1 != kHarmonyAllNotesOff)
            return Z5Effect::handleMidi(message);
        chordTracker.clear();
        break;
    default: return Z5Effect::handleMidi(message);
    }
    refreshChord();
    return Z5Effect::handleMidi(message);
}

// Answers with a pointer into this object, so the caller must not free it and later updates show
// through it. An unknown id gives null and a size of 0; size itself may be null.
void* VocalHarmonizer::getData(std::uint32_t id, std::int64_t* size)
{
    std::int64_t bytes = 0;
    void* answer = nullptr;
    if (id == kChordId) {
        answer = chordName;
        bytes = kChordTextBytes;
    } else if (id == kTuneId) {
        // Full scale is half a semitone either way: a deviation of 0.25 reads 0.5, and anything
        // beyond 0.5 is clipped to 1.
        tuneValue = std::clamp(2.0f * deviation, -1.0f, 1.0f);
        answer = &tuneValue;
        bytes = sizeof tuneValue;
    }
    if (size != nullptr)
        *size = bytes;
    return answer;
}

// Answers the frequency voice v should sound for a sung frequency f. It finds the target shift in
// semitones for the voice's mode, glides currentShift towards it, and applies the result to f.
float VocalHarmonizer::targetFrequency(int v, bool voiced, float f, float periodMs)
{
    if (v < 0 || v >= kVoices)
        return f;
    const auto i = static_cast<std::size_t>(v);
    // Unvoiced or non-positive pitch passes through and never reaches the logarithm. The note time
    // restarts, but currentShift is kept, so the next note glides on from there.
    if (!voiced || !(f > 0.0f)) {
        noteTime[i] = 0.0f;
        return f;
    }
    // Semitones with the reference pitch at 60, a multiple of 12, so pitch class 0 is A as in the
    // key list. The offset also keeps n positive down to five octaves below the reference, which
    // the rounding by truncation below relies on.
    const float n = 12.0f * std::log2(f / reference) + kReferenceOffset;
    const int m = static_cast<int>(n) + (n - std::trunc(n) > 0.5f ? 1 : 0);
    const int pc = VocalScales::pitchClass(m);
    const int I = interval[i];
    float target = static_cast<float>(I);
    switch (mode[i]) {
    case kChromaMode: break;
    case kFixedMode:
        // The shift from the sung pitch to the fixed note, so it moves against the singer and
        // cancels their movement. With a 440 Hz reference, A1 is 55 Hz; for I = 0 and a sung 110
        // Hz the target is -12.
        target = 12.0f * std::log2((reference / kA1Divisor) * std::exp2(static_cast<float>(I) / 12.0f) / f);
        break;
    default: {
        const int c = VocalScales::pitchClass(VocalScales::pitchClass(pc + I) - key);
        // Only whether the table entry is zero matters: a harmony note outside the scale is raised
        // by one semitone. Singing A in A with I = 3, Major has 1 at c = 3, giving 4 (C#); Minor
        // has 0 there, giving 3 (C).
        if (VocalScales::kScaleOffsets[scale][c] != 0)
            target = static_cast<float>(I + 1);
        break;
    }
    }
    currentShift[i] = VocalScales::glide(currentShift[i], target, noteTime[i], smoothTime, sustainTime, periodMs);
    noteTime[i] += periodMs;
    // One value shared by all voices: it holds the result of whichever was evaluated last.
    deviation = currentShift[i] - static_cast<float>(I);
    return f * std::pow(VocalScales::kSemitoneRatio, currentShift[i]);
}

void VocalHarmonizer::process(float** in, float** out, std::int64_t numFrames, std::uint64_t* flags, std::int64_t offset)
{
    if (passesUnprepared(in, out, numFrames, offset))
        return;
    if (rangeDirty) {
        rangeDirty = false;
        const auto& row = AutoTuneVoice::kVoiceRanges[rangeStep];
        for (AutoTuneVoice& voice : voices)
            voice.setDetectionRange(row.low, row.high);
    }
    if (numFrames <= 0)
        return;
    // Nothing is rendered during a skipped block, so the levels go straight to their targets and
    // no stale ramp is left for when sound returns.
    if (silenceTailSkips(flags, numFrames)) {
        harmGain = harmGainTarget;
        leadGain = leadGainTarget;
        eqMix = eqMixTarget;
        return;
    }
    const float ramp = Frame::blockRamp(rampStep, numFrames);
    const float harmStep = Frame::rampStep(harmGain, harmGainTarget, ramp);
    const float leadStep = Frame::rampStep(leadGain, leadGainTarget, ramp);
    const float eqStep = Frame::rampStep(eqMix, eqMixTarget, ramp);
    const float* inLeft = in[0] + offset;
    const float* inRight = in[1] + offset;
    float* outLeft = out[0] + offset;
    float* outRight = out[1] + offset;
    for (std::int64_t s = 0; s < numFrames; ++s) {
        // The countdown carries over between calls, which makes the EQ smoothing independent of
        // the block size.
        if (--controlCountdown <= 0) {
            controlCountdown = controlPeriod;
            controlEq(false);
        }
        // Both inputs are read before either output is written, so a channel may be processed in
        // place.
        const float xL = inLeft[s];
        const float xR = inRight[s];
        // The sample must be in the rings before the voices run, as they are given the write
        // positions that include it.
        rings.push(xL, xR);
        float harmL = 0.0f, harmR = 0.0f;
        // Each voice runs even at zero gain, so its pitch tracking and delay line are current when
        // it is switched on.
        for (int v = 0; v < kVoices; ++v) {
            const auto i = static_cast<std::size_t>(v);
            float y = voices[i].processSample(rings.fullWrite(), rings.decimatedWrite());
            y = delays[i].process(y, delaySamples[i]);
            harmL += gainLeft[i] * y;
            harmR += gainRight[i] * y;
        }
        // The bands run in series, also while the EQ is off, so their states already follow the
        // signal when eqMix fades them in.
        float eqL = harmL, eqR = harmR;
        for (int b = 0; b < kBands; ++b) {
            Biquad& left = eqLeft[static_cast<std::size_t>(b)];
            Biquad& right = eqRight[static_cast<std::size_t>(b)];
            eqL = left.processSample(eqL);
            eqR = right.processSample(eqR);
            // The states decay towards denormals once the harmonies fall silent.
            for (Biquad* section : { &left, &right }) {
                VocalScales::flushState(section->z1L, kStateFlush);
                VocalScales::flushState(section->z2L, kStateFlush);
            }
        }
        harmGain += harmStep;
        leadGain += leadStep;
        eqMix += eqStep;
        // eqMix crossfades between the plain and the filtered harmonies; the lead never passes the
        // EQ.
        outLeft[s] = ((1.0f - eqMix) * harmL + eqMix * eqL) * harmGain + xL * leadGain;
        outRight[s] = ((1.0f - eqMix) * harmR + eqMix * eqR) * harmGain + xR * leadGain;
    }
}

} // namespace Ysk::Z5M
