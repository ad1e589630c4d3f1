/*
 * Runs a small polyphonic synthesizer with three oscillators, noise, a ladder filter, two
 * envelopes and one LFO shared by its voices. Parameter values are stored first and then turned by
 * apply into ready-to-use gains, ratios and envelope settings, some of which are also pushed into
 * sounding voices. MIDI passes through handleMidi to startNote, legatoTakeover or noteOff. These
 * change a voice directly while queued MIDI is being dispatched and otherwise queue an event,
 * which handleQueuedEvent carries out later. Rendering drains that queue first, carries out a
 * pending change of the voice count, and then renders in spans no longer than the work buffers.
 */
#include "dsp/instruments/miniclone/MiniClone.h"

#include "dsp/blocks/SwitchedDescriptor.h"
#include "dsp/host/Z5Patch.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstring>

namespace Ysk::Z5M {

namespace {

using namespace MiniCloneParameters;

} // namespace

namespace MiniCloneHelpers {

constexpr float kCurveBase = 0.95f;
constexpr float kMixerScale = 0.25f;
constexpr float kOsc3LfoBase = 8.175938f; // the key-0 frequency the third oscillator's LFO rate is divided by
constexpr float kControllerScale = 1.0f / 127.0f;
// Scales a squared 7-bit pressure to about 1 at the top: 127 * 127 * 6.200012e-05 is just under
// 1.0, while 64 gives about 0.25.
constexpr float kPressureScale = 6.200012e-05f;
constexpr float kPressureFloor = 1e-08f;
constexpr int kPedalThreshold = 63;
constexpr std::uint8_t kStatusMask = 0xF0;
constexpr int kPatchBendUp = 26;
constexpr int kPatchBendDown = 27;
constexpr float kBendRangeScale = 1.0f / 24.0f;
constexpr std::uint64_t kMarkBase = 0x4D696E69436C6F6EULL;

// Each instance takes the next number for its mark. A voice block can thus be recognised as last
// filled by this very instance, which an object address could not guarantee because addresses are
// reused.
std::atomic<std::uint64_t> gMiniCloneInstances{0};

// The bytes of a queued voice event after the note.
struct EventData {
    // Holds both kinds of event. A start uses the previous frequency and key and the detune; a
    // legato change leaves the previous values at zero and carries its restart flag in detune. The
    // struct is copied bytewise into the event, so its members must stay trivially copyable.
    Z5MidiEvent note;
    std::int32_t kind = 0;
    std::int32_t delay = 0;
    float previousFrequency = 0.0f;
    float previousKey = 0.0f;
    float detune = 0.0f; // the restart flag of a legato change
};
static_assert(sizeof(EventData) <= DAXVoiceEvent::kDataBytes, "the event holds its data");

float pressure(int d) { return static_cast<float>(d * d) * kPressureScale + kPressureFloor; }

} // namespace MiniCloneHelpers

// The order matters: the instance's own copy of the table must exist before its speed row gets a
// second descriptor, and the work buffers and sample rate must be set before the stored values are
// applied.
MiniClone::MiniClone(vqDSP_Parent* parent, vqStreamInfo* info)
    : DAXVoiceManagedDSP(parent, info),
      mark(MiniCloneHelpers::kMarkBase + MiniCloneHelpers::gMiniCloneInstances.fetch_add(1, std::memory_order_relaxed))
{
    using namespace MiniCloneHelpers;
    std::memcpy(parameterTable, MiniCloneParameters::table(), sizeof(parameterTable));
    SwitchedDescriptor::addVariants(switched, parameterTable[kLfoSpeed], divisionType());
    useInstanceDescriptors(switched);
    declareParameters(parameterTable, kParameterCount, kParameterCount);
    for (RampEnvelopeSettings* s : { &ampEnvelopeSettings, &filterEnvelopeSettings }) {
        s->attackCurveBase = kCurveBase;
        s->decayCurveBase = kCurveBase;
        s->releaseCurveBase = kCurveBase;
    }
    (void)PitchModTable::entries();
    patch = Z5Patch::fromParent(parent);
    attach(patch);
    poolFits = VoiceState::fits(patch, "MiniClone");
    if (info != nullptr && info->sampleRate > 0.0f)
        sampleRate = info->sampleRate;
    bendIncrement = 1.0f / sampleRate;
    const std::size_t block = info != nullptr && info->blockSize > 0 ? static_cast<std::size_t>(info->blockSize)
                                                                     : static_cast<std::size_t>(kDefaultBlock);
    for (std::vector<float>* b : { &lfoBuffer, &ampEnvelopeBuffer, &filterEnvelopeBuffer, &noiseBuffer })
        b->assign(block, 0.0f);
    for (int i = 0; i < kParameterCount; ++i)
        apply(i, values[i]);
    // Applying the polyphony row may have raised this flag. No voice exists yet, so the limit is
    // set directly and the first block has nothing to release.
    voicesChanged = false;
    setMaxVoices(voiceCount);
}

MiniClone::~MiniClone() { releaseAll(); }

// Starts from an empty instrument at the new rate: queued voice events are cancelled, voices
// released, held keys and pedal forgotten, the buffers resized and the stored values applied
// again.
bool MiniClone::prepare(vqStreamInfo* info)
{
    vqDSP::prepare(info);
    sampleRate = streamInfo != nullptr && streamInfo->sampleRate > 0.0f ? streamInfo->sampleRate
                                                                        : vqStreamInfo::kDefaultSampleRate;
    bendIncrement = 1.0f / sampleRate;
    bendSemitones = 0.0f;
    // Queued events go with the voices they would change.
    for (Z5Voice* v = getVoices(); v != nullptr; v = v->nextOfOwner)
        v->eventId = -1;
    // The queue is drained while the voices still exist, because its events hold pointers to them.
    // Releasing first would leave those pointers aimed at voices already given back.
    processQueuedEvents();
    releaseAll();
    if (observer != nullptr)
        observer->notify(this, ObserverEvent::kVoicesReset, -1, nullptr, 0, 0.0f);
    notePriority.clear();
    sustainPedal = false;
    const std::size_t block = streamInfo != nullptr && streamInfo->blockSize > 0
                                  ? static_cast<std::size_t>(streamInfo->blockSize)
                                  : static_cast<std::size_t>(kDefaultBlock);
    for (std::vector<float>* b : { &lfoBuffer, &ampEnvelopeBuffer, &filterEnvelopeBuffer, &noiseBuffer })
        b->assign(block, 0.0f);
    applyStoredValues(kParameterCount);
    setMaxVoices(voiceCount);
    voicesChanged = false;
    return true;
}

void MiniClone::tempoChanged(std::uint32_t changes, double)
{
    // Tempo enters the LFO rate only through the synced branch of updateLfoIncrement, so a
    // free-running LFO is left as it is.
    if ((changes & TransportChange::kTempo) != 0 && param(kLfoSync) >= 0.5f)
        updateLfoIncrement();
}

void MiniClone::setParameter(int index, float value)
{
    if (index < 0 || index >= kParameterCount)
        return;
    // The value is stored before apply runs, because many cases of apply read their rows back
    // through param rather than from the argument.
    vqDSP::setParameter(index, value);
    apply(index, value);
}

void MiniClone::resetToDefaults()
{
    vqDSP::resetToDefaults();
    for (int i = 0; i < kParameterCount; ++i)
        apply(i, values[i]);
}

// The speed row is read as a beat division when synced and as a rate in Hz otherwise. Beats per
// sample times sample rate is beats per second: at 120 BPM that is 2, so a division of one cycle
// per beat gives 2 Hz. Without stream info the synced rate is 0.
void MiniClone::updateLfoIncrement()
{
    float rate;
    if (param(kLfoSync) >= 0.5f) {
        const double beatsPerSample = streamInfo != nullptr ? streamInfo->beatsPerSample : 0.0;
        rate = static_cast<float>(beatsPerSample * sampleRate)
               * kDivisionCyclesPerBeat[stepOf(param(kLfoSpeed), kDivisionCount)];
    } else {
        rate = lfoRateType()->toPlain(param(kLfoSpeed));
    }
    lfo.setCyclesPerSample(rate / sampleRate);
}

void MiniClone::updateOsc2Ratio()
{
    oscRatio[1] = std::exp2(semitones7Type()->toPlain(param(kOsc2Pitch)) / 12.0f) * globalPitchRatio;
}

// With keyboard control off and the range at its LFO position, the ratio is the wanted rate in Hz
// divided by the key-0 frequency, so multiplying by that frequency gives the rate back. Global
// tuning is left out of this branch. In the other case the pitch row is a semitone offset, as for
// the second oscillator.
void MiniClone::updateOsc3Ratio()
{
    if (param(kOsc3Control) < 0.5f && oscRange[2] == kLfoRangeFactor)
        oscRatio[2] = lfoRateType()->toPlain(param(kOsc3Pitch)) / MiniCloneHelpers::kOsc3LfoBase;
    else
        oscRatio[2] = std::exp2(semitones7Type()->toPlain(param(kOsc3Pitch)) / 12.0f) * globalPitchRatio;
}

// The feedback gain follows the square of the volume, and its sign follows the invert switch. A
// volume of 0.5 gives 4 * 0.25 = 1.0, or -1.0 inverted. Switching the input off zeroes this gain,
// while gain[3] keeps the plain square whatever the switches say.
void MiniClone::updateFeedback()
{
    const float f = param(kExternalInputVolume);
    float feedback = param(kExternalInputEnabled) < 0.5f ? 0.0f : 4.0f * f * f;
    if (param(kExternalInputInvert) >= 0.5f)
        feedback = -feedback;
    gain[0] = feedback;
    gain[3] = f * f;
}

// The bend ranges live in the patch's parameters, as a step count over 24: 12 steps are stored as
// 0.5. The qualified call goes straight to the base setter and bypasses any override in the patch.
void MiniClone::forwardBendRange(int patchIndex, float v)
{
    using namespace MiniCloneHelpers;
    if (patch != nullptr)
        patch->vqDSP::setParameter(patchIndex, static_cast<float>(bendRangeType()->toStep(v)) * kBendRangeScale);
}

// Turns one parameter value into the state the voices use. Where a result depends on several rows,
// each of those rows leads to the same calculation, so the result does not depend on the order in
// which they arrive. Such cases read through param, so the value must already be stored.
void MiniClone::apply(int index, float v)
{
    using namespace MiniCloneHelpers;
    const float v2 = v * v;
    switch (index) {
    case kPolyphony: {
        const int step = stepOf(v, 6);
        static constexpr std::int32_t kCounts[6] = { 1, 1, 2, 3, 4, 3 };
        const std::int32_t count = kCounts[step];
        unison = step == kUnison;
        retriggerMode = step == kRetrigger;
        // A new count is just noted here. Sounding voices stay until renderVoices cancels their
        // events, releases them and sets the new limit at the start of a block.
        if (count != voiceCount)
            voicesChanged = true;
        voiceCount = count;
        break;
    }
    case kGlideMode: glideMode = stepOf(v, 3); break;
    // The square gives finer control at the short end: 0 gives 0.01, 0.5 gives about 0.26 and 1
    // gives 1.0.
    case kGlideTime: glideTime = 0.99f * v2 + 0.01f; break;
    case kOutputVolume: gain[1] = 4.0f * v2; break;
    case kPatchVolumeParameter: gain[2] = v2; break;
    case kExternalInputVolume:
    case kExternalInputInvert:
    case kExternalInputEnabled: updateFeedback(); break;
    case kOsc1Range:
    case kOsc2Range:
    case kOsc3Range: {
        const int n = index == kOsc1Range ? 0 : (index == kOsc2Range ? 1 : 2);
        oscRange[n] = kRangeFactors[stepOf(v, kRangeCount)];
        // The range position helps to decide whether the third oscillator runs as an LFO, so its
        // ratio must follow a range change as well as a pitch change.
        if (n == 2)
            updateOsc3Ratio();
        break;
    }
    case kOsc1Shape: oscShape[0] = stepOf(v, 8); break;
    case kOsc2Shape: oscShape[1] = stepOf(v, 8); break;
    case kOsc3Shape: oscShape[2] = stepOf(v, 8); break;
    case kOsc1Volume:
    case kOsc1ToOutput:
        // Each of the four mixer channels contributes at most 0.25, so all four at full volume add
        // up to a gain of 1.
        mixerLevel[0] = param(kOsc1ToOutput) >= 0.5f ? kMixerScale * param(kOsc1Volume) : 0.0f;
        break;
    case kOsc2Volume:
    case kOsc2ToOutput:
        mixerLevel[1] = param(kOsc2ToOutput) >= 0.5f ? kMixerScale * param(kOsc2Volume) : 0.0f;
        break;
    case kOsc3Volume:
    case kOsc3ToOutput:
        mixerLevel[2] = param(kOsc3ToOutput) >= 0.5f ? kMixerScale * param(kOsc3Volume) : 0.0f;
        break;
    case kNoiseVolume:
    case kNoiseToOutput:
        mixerLevel[3] = param(kNoiseToOutput) >= 0.5f ? kMixerScale * param(kNoiseVolume) : 0.0f;
        break;
    case kOsc2Pitch: updateOsc2Ratio(); break;
    case kOsc3Pitch:
    case kOsc3Control: updateOsc3Ratio(); break;
    case kGlobalPitchTune:
        // The second and third ratios contain this factor, so it has to be updated before they are
        // recalculated.
        globalPitchRatio = std::exp2(semitones12Type()->toPlain(v) / 12.0f);
        oscRatio[0] = globalPitchRatio;
        updateOsc2Ratio();
        updateOsc3Ratio();
        break;
    case kLpfCutoff: filterSetting[0] = v; break;
    case kLpfReso: filterSetting[1] = v; break;
    case kLpfKeyboardControl1:
    case kLpfKeyboardControl2:
        // The two switches add up: the first alone gives 1/3, the second alone 2/3 and both
        // together full tracking.
        keyTrack = ((param(kLpfKeyboardControl2) > 0.5f ? 2.0f : 0.0f) + (param(kLpfKeyboardControl1) > 0.5f ? 1.0f : 0.0f))
                   / 3.0f;
        break;
    case kEnv1Attack:
    case kEnv1Decay:
    case kEnv1Release:
    case kFltAttack:
    case kFltDecay:
    case kFltRelease: {
        const vqParameterType* type = parameterTable[index].type;
        const float seconds = type->toPlain(v);
        // This comparison relies on the amplifier envelope's rows standing before the filter
        // envelope's in the parameter enum. Reordering them would send times to the wrong
        // envelope.
        const bool amp = index <= kEnv1Release;
        RampEnvelopeSettings& s = amp ? ampEnvelopeSettings : filterEnvelopeSettings;
        // Attack, decay and release are stages 0, 1 and 3. The sustain is a level rather than a
        // time and is set by its own case below.
        const int stage = (index == kEnv1Attack || index == kFltAttack) ? 0 : ((index == kEnv1Decay || index == kFltDecay) ? 1 : 3);
        (stage == 0 ? s.attackSeconds : (stage == 1 ? s.decaySeconds : s.releaseSeconds)) = seconds;
        const std::int64_t samples = Envelope::samplesOf(seconds, sampleRate);
        for (Z5Voice* voice = getVoices(); voice != nullptr; voice = voice->nextOfOwner) {
            Voice* st = VoiceState::of(voice);
            // A voice whose start event is still queued has no owner yet, so its envelopes are
            // left alone here.
            if (st->owner == this)
                (amp ? st->ampEnvelope : st->filterEnvelope).setStageTime(stage, samples);
        }
        break;
    }
    case kEnv1Sustain:
    case kFltSustain: {
        const bool amp = index == kEnv1Sustain;
        const float level = std::clamp(v, 0.0f, 1.0f);
        (amp ? ampEnvelopeSettings : filterEnvelopeSettings).sustainLevel = level;
        for (Z5Voice* voice = getVoices(); voice != nullptr; voice = voice->nextOfOwner) {
            Voice* st = VoiceState::of(voice);
            if (st->owner == this)
                (amp ? st->ampEnvelope : st->filterEnvelope).setSustain(level);
        }
        break;
    }
    case kLfoShape: {
        const int step = stepOf(v, kLfoShapeCount);
        // A random shape draws a fresh value when it is newly chosen. Applying the same shape
        // again must not make the LFO jump.
        if (step != lfo.shape) {
            lfo.shape = step;
            if (step == kRnd1 || step == kRnd2)
                lfo.drawRandom();
        }
        break;
    }
    case kLfoSync:
        // The speed row changes its meaning between Hz and beat divisions, so its descriptor is
        // switched along with the sync setting and the increment is recalculated from the
        // unchanged stored value.
        SwitchedDescriptor::select(switched, this, observer.get(), kLfoSpeed, v >= 0.5f);
        updateLfoIncrement();
        break;
    case kLfoSpeed: updateLfoIncrement(); break;
    case kModSourceLeft: modSource[0] = stepOf(v, kModSourceCount); break;
    case kModSourceRight: modSource[1] = stepOf(v, kModSourceCount); break;
    // The oscillator flags are inverted, with 1 meaning modulation off, whereas the filter and
    // amplifier flags below use 1 for on.
    case kOscillator1Modulation: oscModulationOff[0] = v < 0.5f ? 1.0f : 0.0f; break;
    case kOscillator2Modulation: oscModulationOff[1] = v < 0.5f ? 1.0f : 0.0f; break;
    case kOscillator3Modulation: oscModulationOff[2] = v < 0.5f ? 1.0f : 0.0f; break;
    case kFilterModulation: filterModulationOn = v >= 0.5f ? 1.0f : 0.0f; break;
    case kVcaModulation: vcaModulationOn = v >= 0.5f ? 1.0f : 0.0f; break;
    case kUnisonDetuneAmount:
        unisonDetune = 0.999f * v2 + 0.001f;
        for (Z5Voice* voice = getVoices(); voice != nullptr; voice = voice->nextOfOwner) {
            Voice* st = VoiceState::of(voice);
            if (st->owner == this)
                updatePitch(*st);
        }
        break;
    case kModWheelParameter:
    case kModWheelTrim: modWheelAmount = param(kModWheelParameter) * param(kModWheelTrim); break;
    case kLegatoPriority: notePriority.setMode(stepOf(v, 4)); break;
    case kPitchBendUpRange: forwardBendRange(kPatchBendUp, v); break;
    case kPitchBendDownRange: forwardBendRange(kPatchBendDown, v); break;
    case kLfoDirection: {
        const int step = stepOf(v, 3);
        // The three directions turn an LFO value x into x, -x or 2x - 1. The last maps 0 to -1,
        // 0.5 to 0 and 1 to 1.
        lfoScale = step == 0 ? 1.0f : (step == 1 ? -1.0f : 2.0f);
        lfoOffset = step == 2 ? -1.0f : 0.0f;
        break;
    }
    case kLfoLevel: lfo.depth = v; break;
    default: break; // read by the voices when they use them
    }
}

// ---- MIDI ----

bool MiniClone::handleMidi(const std::uint8_t* message)
{
    using namespace MiniCloneHelpers;
    if (message == nullptr)
        return false;
    Z5MidiEvent e;
    const std::uint8_t status = message[0] & MiniCloneHelpers::kStatusMask;
    bool raw = false;
    // A first byte with one of these statuses marks a raw three-byte message. Anything else is
    // copied as a whole Z5MidiEvent, so the caller must supply that many bytes.
    if (status == 0x80 || status == 0x90 || status == 0xA0 || status == 0xB0 || status == 0xD0) {
        raw = true;
        e.data1 = message[1];
        e.data2 = message[2];
        switch (status) {
        // By MIDI convention, a note-on with velocity 0 is a note-off.
        case 0x90: e.code = message[2] > 0 ? MidiEventCode::kNoteOn : 0x80; break;
        case 0xA0: e.code = MidiEventCode::kPolyPressure; break;
        case 0xB0: e.code = MidiEventCode::kController; break;
        case 0xD0: e.code = MidiEventCode::kChannelPressure; break;
        default: e.code = 0x80; break;
        }
    } else {
        std::memcpy(&e, message, sizeof(e));
    }
    const std::uint8_t type = e.code & MiniCloneHelpers::kStatusMask;
    const bool dispatching = isHandlingQueuedMidi();
    // A raw message carries no frame position and so takes effect at once. An event with a later
    // frame is queued by the cases below, apart from note-ons, which hand their frame on as a
    // start delay.
    const int time = raw ? 0 : e.frame;
    switch (type) {
    case MidiEventCode::kNoteOn: {
        // Outside dispatching a note needs room in the queue for its voice event. Without room it
        // is dropped, yet still reported as handled.
        if (!hasEventSpace() && !dispatching)
            return true;
        // Key numbers from this offset upwards are reserved for the note-offs that the pedal sends
        // when it is lifted.
        if (e.data1 >= kPedalKeyOffset)
            return true;
        // In unison a new key takes over all the sounding voices together. If none sounds, three
        // voices start with different detunes, and the first refusal stops the remaining starts.
        if (unison) {
            bool tookOver = false;
            for (Z5Voice* v = getVoices(); v != nullptr; v = v->nextOfOwner) {
                if (v->state > kReleasedState && VoiceState::of(v)->owner == this) {
                    legatoTakeover(e, v);
                    tookOver = true;
                }
            }
            if (!tookOver && startNote(e, kUnisonDetunes[0]) && startNote(e, kUnisonDetunes[1]))
                startNote(e, kUnisonDetunes[2]);
        } else {
            startNote(e, kUnisonDetunes[0]);
        }
        return true;
    }
    case MidiEventCode::kNoteOff:
    case 0x80:
        if (type == MidiEventCode::kNoteOff && time > 0) {
            queueMidi(time, &e, kMaxMidiBytes);
            return true;
        }
        noteOff(e.data1, dispatching);
        return true;
    case MidiEventCode::kPitchBend: {
        if (time >= 1) {
            queueMidi(time, &e, kMaxMidiBytes);
            return true;
        }
        const float bend = e.word.value;
        // The two data bytes are the upward and downward ranges in semitones. A bend of 0.5 with
        // an upward range of 2 and no fine transpose gives 1 semitone, a factor of about 1.059. A
        // result that is not finite leaves the previous bend in force.
        const float semitones = e.fineTranspose + bend * static_cast<float>(bend > 0.0f ? e.data1 : e.data2);
        if (std::isfinite(semitones)) {
            bendSemitones = semitones;
            bendIncrement = std::exp2(semitones / 12.0f) / sampleRate;
        }
        return true;
    }
    case MidiEventCode::kController: {
        if (time > 0) {
            // All-notes-off is queued one frame early, at 99 for frame 100, so that it lies ahead
            // of notes queued for the same frame and does not cut them.
            queueMidi(e.data1 == 123 ? time - 1 : time, &e, kMaxMidiBytes);
            return true;
        }
        switch (e.data1) {
        case 1: vqDSP::setParameter(kModWheelParameter, static_cast<float>(e.data2) * kControllerScale);
            apply(kModWheelParameter, param(kModWheelParameter));
            break;
        case 64:
            if (e.data2 > kPedalThreshold) {
                sustainPedal = true;
            } else if (sustainPedal) {
                // The flag is cleared before the note-offs go out, since noteOff would otherwise
                // put the voices straight back into the pedal state.
                sustainPedal = false;
                for (Z5Voice* v = getVoices(); v != nullptr;) {
                    Z5Voice* following = v->nextOfOwner;
                    if (v->state == kPedalState) {
                        // The offset key tells noteOff to touch voices held by the pedal alone. A
                        // key that is still pressed keeps its voice, and the list of held keys is
                        // not changed.
                        const std::uint8_t off[3] = { 0x80, static_cast<std::uint8_t>(VoiceState::of(v)->key + kPedalKeyOffset), 0 };
                        handleMidi(off);
                    }
                    v = following;
                }
            }
            break;
        case 120:
            notePriority.clear();
            for (Z5Voice* v = getVoices(); v != nullptr; v = v->nextOfOwner)
                fadeOut(v, kAllOffFadeMs);
            break;
        case 121: {
            bendIncrement = 1.0f / sampleRate;
            bendSemitones = 0.0f;
            for (Z5Voice* v = getVoices(); v != nullptr; v = v->nextOfOwner)
                VoiceState::of(v)->modSourceValue[kPressure] = 0.0f;
            // Sending a pedal-up message reuses the code above, so voices held by the pedal are
            // released along with the reset.
            const std::uint8_t lift[3] = { 0xB0, 64, 0 };
            handleMidi(lift);
            break;
        }
        case 123:
            for (Z5Voice* v = getVoices(); v != nullptr; v = v->nextOfOwner) {
                Voice* st = VoiceState::of(v);
                // Voices that wait for their start or have a change queued belong to notes not
                // heard yet, so all-notes-off passes them over.
                if (st->startDelay > 0 || v->hasEvents || st->changePending)
                    continue;
                fadeOut(v, kAllOffFadeMs);
                notePriority.noteOff(st->key);
            }
            break;
        default: break;
        }
        return true;
    }
    case MidiEventCode::kChannelPressure: {
        if (time > 0) {
            queueMidi(time, &e, kMaxMidiBytes);
            return true;
        }
        const float p = pressure(e.data1);
        for (Z5Voice* v = getVoices(); v != nullptr; v = v->nextOfOwner)
            VoiceState::of(v)->modSourceValue[kPressure] = p;
        return true;
    }
    case MidiEventCode::kPolyPressure: {
        if (time > 0) {
            queueMidi(time, &e, kMaxMidiBytes);
            return true;
        }
        const float p = pressure(e.data2);
        for (Z5Voice* v = getVoices(); v != nullptr; v = v->nextOfOwner) {
            Voice* st = VoiceState::of(v);
            // Key 0 addresses all voices; other keys reach just the voices playing them.
            if (e.data1 == 0 || st->key == e.data1)
                st->modSourceValue[kPressure] = p;
        }
        return true;
    }
    default: return false;
    }
}

// Starts one voice for a key, or hands over to legatoTakeover when no voice is free and glide
// applies. A false result means that the note was refused, by the pool, the observer or the note
// priority.
bool MiniClone::startNote(const Z5MidiEvent& message, float detune)
{
    if (!poolFits)
        return false;
    const int t = std::max(0, message.frame);
    const int held = notePriority.size();
    const int active = getVoiceCount();
    const bool free = voiceCount == 0 || active != voiceCount;
    // Glide mode 2 applies to every note, mode 1 only while another key is held. The held count is
    // therefore taken before this note is registered.
    const bool eligible = glideMode == 2 || (glideMode == 1 && held > 0);
    if (!free && eligible) {
        Z5Voice* victim = nullptr;
        // With fewer keys held than voices, some voice has lost its key, so the quietest is taken
        // if it has not been released yet. Otherwise the last voice in the list gives way.
        if (held < voiceCount) {
            float level = 0.0f;
            Z5Voice* quietest = findQuietestVoice(&level);
            if (quietest != nullptr && quietest->state >= kPedalState)
                victim = quietest;
        } else {
            for (Z5Voice* v = getVoices(); v != nullptr; v = v->nextOfOwner)
                victim = v;
        }
        if (victim != nullptr)
            return legatoTakeover(message, victim);
    }
    // Without glide the previous key is the new key itself and the previous frequency is 0,
    // leaving no distance to glide over.
    const float previousKey = eligible ? static_cast<float>(lastNote) : static_cast<float>(message.data1);
    const float previousFrequency = eligible ? lastFrequency : 0.0f;
    if (observer == nullptr)
        return false;
    std::uint32_t answer = 0;
    // The observer must answer 1 before a voice may start. It is asked before the key is
    // registered, so a refusal leaves no trace in the list of held keys.
    observer->notify(this, ObserverEvent::kVoiceRequest, voiceTag, &answer, sizeof(answer), 0.0f);
    if (answer != 1)
        return false;
    if (!notePriority.noteOn(message))
        return false;
    // The instrument keeps the base's voice tag.
    Z5Voice* voice = startVoice(voiceTag);
    if (voice == nullptr)
        return true;
    // A block this instrument did not fill last holds another instrument's bytes: everything is
    // built afresh. One of its own keeps the filters where its previous note left them.
    Voice* old = VoiceState::of(voice);
    const bool own = old->ownerMark == mark;
    float ladder[4];
    float classic[4];
    float previous = 0.0f;
    float previousMid = 0.0f;
    if (own) {
        // The reset below wipes the whole block, so the filter memory is carried across it in
        // these local copies.
        std::memcpy(ladder, old->ladder, sizeof(ladder));
        std::memcpy(classic, old->classicLadder, sizeof(classic));
        previous = old->ladderPrevious;
        previousMid = old->ladderPreviousMid;
    }
    Voice* st = VoiceState::reset(voice);
    st->ownerMark = mark;
    if (own) {
        std::memcpy(st->ladder, ladder, sizeof(ladder));
        std::memcpy(st->classicLadder, classic, sizeof(classic));
        st->ladderPrevious = previous;
        st->ladderPreviousMid = previousMid;
    }
    st->key = message.data1;
    voice->level = 0.0f;
    voice->stealLevel = 1.0f;
    if (isHandlingQueuedMidi()) {
        startVoiceState(voice, *st, t, previousFrequency, previousKey, detune, message);
    } else {
        // Until the queued start is carried out, this delay shows noteOff and all-notes-off that
        // the voice is not sounding yet.
        st->startDelay = t;
        st->legatoCountdown = 0;
        DAXVoiceEvent event;
        event.voice = voice;
        MiniCloneHelpers::EventData data;
        data.note = message;
        data.kind = kStartEvent;
        data.delay = t;
        data.previousFrequency = previousFrequency;
        data.previousKey = previousKey;
        data.detune = detune;
        std::memcpy(event.data, &data, sizeof(data));
        queueEvent(&event, false);
    }
    return true;
}

// Gives a voice that already exists to a new key. The envelopes restart in retrigger mode, when
// the voice was already released, or when a note event for its old key is queued at that time. If
// the note priority prefers another held key, the voice is left unchanged and the result is false.
bool MiniClone::legatoTakeover(const Z5MidiEvent& message, Z5Voice* voice)
{
    Voice* st = VoiceState::of(voice);
    const int t = std::max(0, message.frame);
    bool restart = retriggerMode;
    if (voice->state < kPedalState || findQueuedNoteEvent(t, st->key))
        restart = true;
    const bool sounds = notePriority.noteOn(message);
    if (sounds) {
        voice->level = 1000.0f;
        if (isHandlingQueuedMidi()) {
            applyLegatoChange(voice, *st, message, t, restart);
        } else {
            DAXVoiceEvent event;
            event.voice = voice;
            MiniCloneHelpers::EventData data;
            data.note = message;
            data.kind = kLegatoEvent;
            data.delay = t;
            data.detune = restart ? 1.0f : 0.0f;
            std::memcpy(event.data, &data, sizeof(data));
            if (queueEvent(&event, true)) {
                // A queued change is tracked by changePending, which keeps it distinct from a
                // queued start, for which hasEvents stays set.
                voice->hasEvents = false;
                st->changePending = true;
            }
        }
    }
    return sounds;
}

// Ends a key's voices, or leaves them to the pedal, or moves them to another held key. An offset
// key comes from lifting the pedal: it skips the note priority and matches just the voices in the
// pedal state.
void MiniClone::noteOff(int key, bool dispatching)
{
    if (!hasEventSpace() && !dispatching)
        return;
    bool pedalOnly = false;
    const Z5MidiEvent* nextNote = nullptr;
    Z5MidiEvent next;
    if (key >= kPedalKeyOffset) {
        key -= kPedalKeyOffset;
        pedalOnly = true;
    } else {
        nextNote = notePriority.noteOff(key);
        if (nextNote != nullptr)
            next = *nextNote;
    }
    for (Z5Voice* v = getVoices(); v != nullptr; v = v->nextOfOwner) {
        Voice* st = VoiceState::of(v);
        if (st->key != key || (pedalOnly ? v->state != kPedalState : v->state < kReleasedState))
            continue;
        if (st->owner == nullptr && v->hasEvents) {
            v->eventId = -1; // its start is still queued: it never sounds
            continue;
        }
        if (st->startDelay > 0 || st->legatoCountdown > 0)
            continue;
        // The pedal is tested before the return to another held key, so with the pedal down a
        // voice keeps its pitch when its key is let go.
        if (v->state > kReleasedState && sustainPedal) {
            v->state = kPedalState;
            continue;
        }
        // With one voice or in unison, letting go of a key returns to the note that the priority
        // list names next. The change passes no restart, so the envelopes carry on.
        if ((voiceCount == 1 || unison) && nextNote != nullptr) {
            if (dispatching) {
                st->legatoCountdown = 0;
                applyLegatoChange(v, *st, next, 0, false);
            } else {
                st->startDelay = 0;
                st->legatoCountdown = 0;
                DAXVoiceEvent event;
                event.voice = v;
                MiniCloneHelpers::EventData data;
                data.note = next;
                data.kind = kLegatoEvent;
                data.delay = 0;
                std::memcpy(event.data, &data, sizeof(data));
                if (queueEvent(&event, true)) {
                    v->hasEvents = false;
                    st->changePending = true;
                }
            }
            continue;
        }
        releaseVoice(v, *st);
    }
}

void MiniClone::handleQueuedEvent(DAXVoiceEvent* event)
{
    if (event == nullptr || event->voice == nullptr)
        return;
    Z5Voice* voice = event->voice;
    voice->hasEvents = false;
    // Cancelling sets the voice's id to -1, and an event also goes stale when the voice has since
    // been given another id. Either way the event no longer matches and is dropped.
    if (static_cast<std::int32_t>(event->id) != voice->eventId)
        return;
    MiniCloneHelpers::EventData data;
    std::memcpy(&data, event->data, sizeof(data));
    Voice* st = VoiceState::of(voice);
    if (data.kind == kStartEvent)
        startVoiceState(voice, *st, data.delay, data.previousFrequency, data.previousKey, data.detune, data.note);
    else if (data.kind == kLegatoEvent && st->owner == this)
        applyLegatoChange(voice, *st, data.note, data.delay, data.detune > 0.0f);
}

// Also cancels any queued event of the voice. The time is converted to samples: 5 ms at 48000 Hz
// are 240. The voice stays in the list until rendering finds it finished.
void MiniClone::fadeOut(Z5Voice* voice, float milliseconds)
{
    Voice* st = VoiceState::of(voice);
    voice->eventId = -1;
    voice->state = kFadingState;
    st->ampEnvelope.releaseFast(static_cast<std::int64_t>(sampleRate * 0.001f * milliseconds));
}

// Called to take a voice away. A sounding voice gets a short fade rather than an abrupt end, so it
// still occupies its place for that time.
void MiniClone::removeVoice(Z5Voice* voice, Z5DeclickPair* declickPair)
{
    if (voice == nullptr)
        return;
    Voice* st = VoiceState::of(voice);
    // A voice not sounding yet, or already fading, leaves at once.
    if (st->owner != this || voice->state == kFadingState) {
        DAXVoiceManagedDSP::removeVoice(voice, declickPair);
        return;
    }
    fadeOut(voice, kStolenFadeMs);
}

void MiniClone::removeVoiceWithEvents(Z5Voice* voice, Z5DeclickPair* declickPair)
{
    DAXVoiceManagedDSP::removeVoice(voice, declickPair);
}

void MiniClone::voiceEnded(Z5Voice* voice, Z5DeclickPair* declickPair)
{
    if (voice != nullptr && voice->tag != 0 && observer != nullptr) {
        const std::int32_t tag = voice->tag;
        observer->notify(this, ObserverEvent::kSynthEvent, 0, &tag, sizeof(tag), 0.0f);
    }
    Z5VoiceUser::voiceEnded(voice, declickPair);
}

// ---- Rendering ----

void MiniClone::renderVoices(float**, float** out, std::int64_t frames, std::uint64_t* flags, std::int64_t offset)
{
    // Events are carried out before rendering so that notes queued for this block sound in it.
    if (areEventsPending())
        processQueuedEvents();
    if (voicesChanged) {
        // The ids are cleared before the queue is drained, so pending starts are dropped instead
        // of sounding just before their voices are released.
        for (Z5Voice* v = getVoices(); v != nullptr; v = v->nextOfOwner)
            v->eventId = -1;
        processQueuedEvents();
        releaseAll();
        setMaxVoices(voiceCount);
        if (observer != nullptr)
            observer->notify(this, ObserverEvent::kVoicesReset, -1, nullptr, 0, 0.0f);
        voicesChanged = false;
    }
    const std::int64_t chunk = static_cast<std::int64_t>(lfoBuffer.size());
    if (chunk <= 0 || out == nullptr)
        return;
    for (std::int64_t done = 0; done < frames;) {
        // The work buffers are filled from index 0 for each span, so a longer block is split: 1200
        // frames with 512-frame buffers become spans of 512, 512 and 176.
        const std::int64_t n = std::min(frames - done, chunk);
        renderSpan(out[0] + offset + done, out[1] + offset + done, n, flags);
        done += n;
    }
}

void MiniClone::renderSpan(float* left, float* right, std::int64_t n, std::uint64_t* flags)
{
    // The LFO advances once per frame here, before the voices, so that they all read the same
    // curve. Ticking it per voice would make it run faster with more notes.
    for (std::int64_t i = 0; i < n; ++i)
        lfoBuffer[static_cast<std::size_t>(i)] = lfo.tick() * lfoScale + lfoOffset;
    if (getVoices() != nullptr && flags != nullptr)
        *flags &= ~ProcessFlags::kOutputSilent;
    for (Z5Voice* v = getVoices(); v != nullptr;) {
        // The next voice is read first, because a finished voice is unlinked and freed within the
        // loop.
        Z5Voice* following = v->nextOfOwner;
        Voice* st = VoiceState::of(v);
        if (!renderVoice(v, *st, left, right, n, 0)) {
            // The tag is copied before the voice is freed, as the observer is told about the end
            // afterwards and the voice must not be read by then.
            const std::int32_t tag = v->tag;
            if (unlink(v))
                freeVoice(v);
            if (tag != 0 && observer != nullptr)
                observer->notify(this, ObserverEvent::kSynthEvent, 0, &tag, sizeof(tag), 0.0f);
        }
        v = following;
    }
    // Runs after the voices and also when none is left, so a declick remainder can still decay
    // after the last voice has gone.
    applyDeclick(left, right, n, declickDecay);
}

} // namespace Ysk::Z5M
