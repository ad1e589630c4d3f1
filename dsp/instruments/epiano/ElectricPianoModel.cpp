/*
 * Synthesizes electric piano notes: a decaying tone and a bell pass through a two-lane nonlinear
 * pickup, filtered noise is added, and a tremolo treats the sum. Parameters are turned into
 * per-sample coefficients by derive when they change, while startNote copies what a note needs
 * into its voice block. Note-ons usually queue a start that renderVoices drains before it renders;
 * note-offs, pedal and bend change voice state or shared fields that the next render picks up.
 * prepare must run before rendering, because the smoothing and declick coefficients are set there.
 */
#include "dsp/instruments/epiano/ElectricPianoModel.h"

#include "dsp/base/math/RandomGenerators.h"
#include "dsp/base/parameters/ValueText.h"
#include "dsp/base/parameters/vqContinuousTypes.h"
#include "dsp/base/parameters/vqParameterRow.h"
#include "dsp/base/parameters/vqSteppedTypes.h"
#include "dsp/blocks/smoothing/OnePoleStep.h"
#include "dsp/blocks/SwitchedDescriptor.h"
#include "dsp/effects/modulation/VintageTremolo.h"
#include "dsp/host/Z5Patch.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace Ysk::Z5M {

namespace {

constexpr float kPianoLn2 = 0.69314718f;
constexpr int kPianoReferenceKey = 69;
// Phases run from -1 to 1, so one cycle is two units: 880 units per second at the reference key 69
// sounds at 440 Hz.
constexpr float kPianoTineHz = 880.0f;
// Chosen scale for the curve q = a(a + 1) with a = 0.0048664 × velocity: velocity 127 gives a =
// 0.618 and q = 1, velocity 64 gives about 0.41.
constexpr float kPianoVelocityCurve = 0.0048664f;
constexpr float kPianoSilentAmplitude = 1e-6f;
constexpr float kPianoBellAudible = 0.01f;
constexpr float kPianoNoiseAudible = 0.01f;
constexpr float kPianoPickupFollow = 0.01f;
constexpr float kPianoBendJump = 1e-5f;
constexpr float kPianoGainSettled = 1e-5f;
constexpr float kPianoSmoothingSeconds = 0.005f;
constexpr float kPianoDeclickRate = 4000.0f;
constexpr float kPianoHoldRate = 20.0f;
constexpr float kPianoNoiseHz = 880.0f;
constexpr float kPianoNoiseSpan = 3.3f;
constexpr std::uint8_t kPianoStatusMask = 0xF0;
constexpr std::uint8_t kPianoPedalKeyBit = 0x80;
constexpr int kPianoPedalThreshold = 63;
constexpr float kPianoControllerScale = 1.0f / 127.0f;
// Entries pair by position with the labels of kPianoVoiceListType below, so both lists must change
// together. Step 6, for instance, is labelled "8 Voices" and reads 8 here.
constexpr int kPianoVoiceCounts[ElectricPianoModel::kMaxVoiceList] = {1, 2, 3, 4, 5, 6, 8, 10, 12, 14, 16, 20, 25, 30, 35, 40};

const ElectricPianoModel::vqParameterPUMix kPianoPickupMixType;
const ElectricPianoModel::vqParameterAttack kPianoAttackType;
const vqParameterTypeFloat kPianoHeightType("mm", "%.1f", 0.0f, 5.0f);
const vqParameterTypeFloat kPianoDistanceType("mm", "%.1f", 0.1f, 10.0f);
const vqParameterTypePercent kPianoPercentType;
const vqParameterTypeBiPercent kPianoBiPercentType;
const vqParameterTypeSec kPianoDecayType(0.1f, 20.0f);
const vqParameterTypeSec kPianoPeakType(0.003f, 0.05f);
const vqParameterTypeSec kPianoReleaseType(0.1f, 5.0f);
const vqParameterTypeSec kPianoBellDecayType(0.1f, 7.0f);
const vqParameterTypeSec kPianoNoiseDecayType(0.1f, 3.0f);
const vqParameterTypeOnOff kPianoOnOffType;
const vqParameterTypeInt kPianoBellTuneType("%d", "semi", 0, 60, 12);
const vqParameterTypedB kPianoLevelType("dB", "%+.1f", -100.0f, 6.0f, nullptr);
const vqParameterTypeInt kPianoNoiseAttackType("%d", "ms", 1, 49, 10);
const vqParameterTypeExp kPianoNoiseFreqType("Hz", nullptr, 200.0f, 16000.0f);
const vqParameterTypeInt kPianoPolyphonyType("%d", "Voices", 1, 15, 1);
const vqParameterTypeString kPianoVoiceListType(
    "1 Voice|2 Voices|3 Voices|4 Voices|5 Voices|6 Voices|8 Voices|10 Voices|12 Voices|14 Voices|16 Voices|20 Voices|"
    "25 Voices|30 Voices|35 Voices|40 Voices",
    -1);
const vqParameterTypeString kPianoTremoloOnType("On|Off", -1);
const vqParameterTypeString kPianoTremoloModeType("Trem|Pan", -1);

// The polynomial p - 1.5p³ + 0.5p⁵, a cheap sine-like cycle over -1..1. It is zero at -1, 0 and 1
// with equal slopes at both ends, so wrapping makes no step; its peak is only about 0.33, near p =
// 0.51.
float pianoShape(float p)
{
    const float p2 = p * p;
    return ((0.5f * p2 - 1.5f) * p2 + 1.0f) * p;
}

// Only folds downward, which suffices because phases here only advance. 1.2 becomes -0.8, while
// exactly 1 is left alone.
float pianoWrap(float p)
{
    while (p > 1.0f)
        p -= 2.0f;
    return p;
}

// The tremolo's observer: tells the piano when the tremolo's rate changes between Hz and
// divisions. Owned (and deleted) by the tremolo.
class PianoTremoloForwarder : public vqObserver {
public:
    explicit PianoTremoloForwarder(ElectricPianoModel& piano) : piano(piano) {}
    void notify(vqDSP*, int event, std::int64_t index, const void*, int, float) override
    {
        if (event == ObserverEvent::kDescriptorChanged && index == VintageTremolo::kRate)
            piano.tremoloRateTypeChanged();
    }

private:
    // The piano owns the tremolo, which owns this object, so the reference stays valid for as long
    // as the tremolo can notify.
    ElectricPianoModel& piano;
};

} // namespace

// The knob is split at its centre: 0.25 reads "50% Hard", 0.75 reads "50% Soft", and 0.5 itself
// falls on the hard side as 0%.
void ElectricPianoModel::vqParameterAttack::formatValue(char* out, std::size_t capacity, float v) const
{
    if (v <= 0.5f)
        ValueText::writeFormatted(out, capacity, "%.0f%% Hard", 100.0f - 200.0f * v);
    else
        ValueText::writeFormatted(out, capacity, "%.0f%% Soft", (2.0f * v - 1.0f) * 100.0f);
}

// The ends show a plain name and the middle a share: 0.25 gives "50% El-Sta.", 0.75 gives "50%
// El-Mag.".
void ElectricPianoModel::vqParameterPUMix::formatValue(char* out, std::size_t capacity, float v) const
{
    if (v < 0.02f)
        ValueText::copy(out, capacity, "El-Static");
    else if (v < 0.5f)
        ValueText::writeFormatted(out, capacity, "%.0f%% El-Sta.", 100.0f - 200.0f * v);
    else if (v < 0.99f)
        ValueText::writeFormatted(out, capacity, "%.0f%% El-Mag.", (2.0f * v - 1.0f) * 100.0f);
    else
        ValueText::copy(out, capacity, "El-Magnetic");
}

ElectricPianoModel::ElectricPianoModel(vqDSP_Parent* parent, vqStreamInfo* info)
    : DAXVoiceManagedDSP(parent, info), tremolo(std::make_unique<VintageTremolo>(this, info))
{
    // Row order is the parameter index: derive, values and table are all addressed with the same
    // constants, so a row moved here must move in those constants too.
    const auto rows = parameterTable<kParameterCount>({
        param("PickupType").named("Pickup Type").type(&kPianoPickupMixType),
        param("PickupHeight").named("Pickup Height").type(&kPianoHeightType).byDefault(1.0f),
        param("PickupDistance").named("Pickup Distance").type(&kPianoDistanceType).byDefault(0.5f),
        param("PickupClip").named("Pickup Clip").type(&kPianoPercentType),
        param("PickupKeytrack").named("Pickup Keytrack").type(&kPianoPercentType).byDefault(0.5f),
        param("Decay").type(&kPianoDecayType).hint(1).byDefault(0.5f),
        param("DecayKeytrack").named("Dec Keytrack").type(&kPianoPercentType).hint(1).byDefault(0.5f),
        param("Attack").type(&kPianoAttackType).hint(1).byDefault(0.5f),
        param("AttackMode").named("Peak Length").type(&kPianoPeakType).help("P").hint(1).byDefault(0.1f),
        param("Release").type(&kPianoReleaseType).hint(1).byDefault(0.1f),
        param("BellOn").named("Bell On").type(&kPianoOnOffType).hint(2).byDefault(1.0f),
        param("BellTune").named("Bell Tune").type(&kPianoBellTuneType).hint(2).byDefault(0.5f),
        param("BellKey2Tune").named("Tune Keytrack").type(&kPianoPercentType).hint(2).byDefault(1.0f),
        param("BellDecay").named("Bell Decay").type(&kPianoBellDecayType).hint(2).byDefault(0.2f),
        param("BellMix").named("Bell Volume").type(&kPianoLevelType).hint(2),
        param("BellPUMix").named("Bell Dry/PU").type(&kPianoBiPercentType).hint(2),
        param("BellKeytrack").named("Bell Keytrack").type(&kPianoBiPercentType).hint(2).byDefault(0.5f),
        param("NoiseOn").named("Noise On").type(&kPianoOnOffType).hint(3).byDefault(1.0f),
        param("NoiseAttack").named("Noise Attack").type(&kPianoNoiseAttackType).hint(3).byDefault(1.0f),
        param("NoiseDecay").named("Noise Decay").type(&kPianoNoiseDecayType).hint(3).byDefault(0.5f),
        param("NoiseFreq").named("Noise Frequency").type(&kPianoNoiseFreqType).hint(3).byDefault(0.8f),
        param("NoiseRand").named("Noise Random").type(&kPianoPercentType).hint(3),
        param("NoiseFreqKeytrack").named("Noise Keytrack").type(&kPianoPercentType).hint(3).byDefault(0.5f),
        param("NoiseMix").named("Noise Mix").type(&kPianoLevelType).hint(3),
        param("Polyphony").type(&kPianoPolyphonyType).hint(4).byDefault(0.75f),
        param("VeloToLevel").named("Velo Level").type(&kPianoPercentType).hint(4).byDefault(0.3f),
        param("VeloToCharacter").named("Velo Tone").type(&kPianoPercentType).hint(4).byDefault(1.0f),
        param("AttackVelo").named("Velo Attack").type(&kPianoPercentType).hint(4),
        param("MasterLevel").named("Global Level").type(&kPianoLevelType).hint(4).byDefault(0.71f),
        param("TremoloBypass").named("Tremolo").type(&kPianoTremoloOnType).hint(5).byDefault(1.0f),
        param("TremoloDepth").named("Tremolo Depth").type(&kPianoPercentType).hint(5),
        param("TremoloSync").named("Tremolo Sync").type(&kPianoOnOffType).hint(5).byDefault(1.0f),
        param("TremoloRate").named("Tremolo Rate").type(VintageTremolo::typeRate()).hint(5).byDefault(0.78f),
        param("TremoloMode").named("Tremolo Mode").type(&kPianoTremoloModeType).hint(5).byDefault(1.0f),
    });
    std::memcpy(table, rows.data(), sizeof(table));
    // Two rows can swap their value type at run time: polyphony between a plain count and the
    // voice list, and tremolo rate between Hz and divisions.
    SwitchedDescriptor::addVariants(switched, table[kPolyphony], &kPianoVoiceListType);
    SwitchedDescriptor::addVariants(switched, table[kTremoloRate], VintageTremolo::typeDivisions());
    useInstanceDescriptors(switched);
    declareParameters(table, kParameterCount, kParameterCount);
    voiceTag = kVoiceTag;
    // Pooled blocks hold whatever another instrument left: the noise slots start silent.
    for (auto& buffer : noiseBuffers)
        buffer.assign(static_cast<std::size_t>(kNoiseSlots * kNoiseFrames), 0.0f);
    // Installed before the values are derived below, so a rate type change caused by applying the
    // sync switch is already forwarded.
    tremolo->setObserver(new PianoTremoloForwarder(*this));
    Z5Patch* patch = Z5Patch::fromParent(parent);
    attach(patch);
    poolFits = NoteState::fits(patch, "ElectricPianoModel");
    if (info != nullptr && info->sampleRate > 0.0f)
        rate = info->sampleRate;
    // Every cached coefficient gets a value before any note or render can read it.
    for (int i = 0; i < kParameterCount; ++i)
        derive(i, values[i]);
    // The loop above may have raised this flag for the initial count. Left set, it would make the
    // next render drop all voices. The master gain likewise starts at its target instead of fading
    // in.
    polyphonyChanged = false;
    masterGain = masterTarget;
}

ElectricPianoModel::~ElectricPianoModel()
{
    releaseAll();
}

// Reads the type the tremolo now shows for its rate and selects the matching variant of this
// instrument's own rate row, so both always describe the value alike.
void ElectricPianoModel::tremoloRateTypeChanged()
{
    const vqParameterInfo* rateInfo = tremolo->getParameterInfo(VintageTremolo::kRate);
    const bool divisions = rateInfo != nullptr && rateInfo->type == VintageTremolo::typeDivisions();
    SwitchedDescriptor::select(switched, this, observer.get(), kTremoloRate, divisions);
}

// Receiving the voice-list id switches polyphony to the listed counts, and nothing here switches
// it back. The payload is ignored. The stored knob value is then applied again, because the same
// position now means another number of voices.
bool ElectricPianoModel::setData(std::uint32_t id, const void*, std::int64_t)
{
    if (id != kVoiceListId)
        return false;
    voiceList = true;
    SwitchedDescriptor::select(switched, this, observer.get(), kPolyphony, true);
    reapply(kPolyphony);
    return true;
}

void ElectricPianoModel::resetToDefaults()
{
    vqDSP::resetToDefaults();
    for (int i = 0; i < kParameterCount; ++i)
        derive(i, values[i]);
}

// The value is stored before derive runs, since the bell, noise and tremolo-depth cases read
// several entries of values and would otherwise use the old one. An index out of range is ignored.
void ElectricPianoModel::setParameter(int index, float value)
{
    if (index < 0 || index >= kParameterCount)
        return;
    storeValue(index, value);
    derive(index, value);
    ++changeCounter;
    vqDSP::setParameter(index, value);
}

// Crossfades the bell between a direct path and the pickup, with both at full level in the centre.
// With volume 0.5 and the switch on, a blend of 0.25 gives 0.625 dry and 0.125 into the pickup;
// 0.75 gives 0.3125 and 0.25.
void ElectricPianoModel::applyBellLevels()
{
    const float on = values[kBellOn] > 0.5f ? 1.0f : 0.0f;
    const float m = values[kBellMix];
    const float p = values[kBellPUMix];
    bellDry = 2.5f * m * m * on * (p > 0.5f ? 2.0f - 2.0f * p : 1.0f);
    bellPickup = m * m * on * (p < 0.5f ? 2.0f * p : 1.0f);
}

// Switching off sets the depth to zero rather than skipping the tremolo, so it keeps being
// processed and the stored depth returns when it is switched on again.
void ElectricPianoModel::applyTremoloDepth()
{
    const bool on = values[kTremoloBypass] <= 0.5f; // "On|Off"
    tremolo->setParameter(VintageTremolo::kDepth, on ? values[kTremoloDepth] : 0.0f);
}

// Maps a 0..1 knob to what the renderer uses. Decays become a per-sample factor exp(-k / rate), so
// they depend on the sample rate and have to be derived again whenever it changes.
void ElectricPianoModel::derive(int index, float v)
{
    const float sr = rate;
    switch (index) {
    case kPickupType: pickupType = v; break;
    case kAttack: attackHardness = 1.0f - v; break;
    case kAttackMode: peakDecayCoeff = std::exp(-44.0f * std::exp(2.3f - 2.3f * v) / sr); break;
    // The loss rate runs from e⁶, about 403 per second (a 2.5 ms time constant), at 0 down to 1
    // per second at 1.
    case kRelease: releaseCoeff = std::exp(-std::exp(6.0f - 6.0f * v) / sr); break;
    case kBellOn:
    case kBellMix:
    case kBellPUMix: applyBellLevels(); break;
    case kBellTune: bellTune = kPianoBellTuneType.toStep(v); break;
    case kBellKey2Tune: bellTuneKeytrack = v; break;
    case kBellDecay: bellDecayCoeff = std::exp(-0.75f * std::exp(6.0f - 6.0f * v) / sr); break;
    case kBellKeytrack: bellKeytrack = 2.0f * v - 1.0f; break;
    case kNoiseOn:
    // Either row recomputes the product from stored values, so it does not matter which of the two
    // arrives first.
    case kNoiseMix: noiseLevel = 3.0f * values[kNoiseMix] * values[kNoiseMix] * (values[kNoiseOn] > 0.5f ? 1.0f : 0.0f); break;
    case kNoiseAttack: noiseAttack = 1.0f - v; break;
    case kNoiseDecay: noiseDecayCoeff = std::exp(-std::exp(5.0f - 5.0f * v) / sr); break;
    case kNoiseFreq: noiseFrequency = v; break;
    case kNoiseRand: noiseRandom = v; break;
    case kNoiseFreqKeytrack: noiseKeytrack = v; break;
    case kPolyphony: {
        int voices = 0;
        if (voiceList)
            voices = kPianoVoiceCounts[std::clamp(kPianoVoiceListType.toStep(v), 0, kMaxVoiceList - 1)];
        else
            voices = kPianoPolyphonyType.toStep(v);
        // Only recorded here. Voices are dropped and the limit changed at the start of the next
        // renderVoices, and an unchanged count leaves sounding notes alone.
        if (voices != polyphony) {
            polyphony = voices;
            polyphonyChanged = true;
        }
        break;
    }
    case kVeloToLevel: veloToLevel = v; break;
    case kVeloToCharacter: veloToCharacter = v; break;
    case kAttackVelo: attackVelocity = v; break;
    case kMasterLevel: masterTarget = 6.0f * v * v; break;
    case kTremoloBypass:
    case kTremoloDepth: applyTremoloDepth(); break;
    case kTremoloSync:
        // Sync changes what the rate value means, so the stored rate is sent again after the
        // switch.
        tremolo->setParameter(VintageTremolo::kSync, v);
        reapply(kTremoloRate);
        break;
    case kTremoloRate: tremolo->setParameter(VintageTremolo::kRate, v); break;
    case kTremoloMode: tremolo->setParameter(VintageTremolo::kMode, v); break;
    default: break; // read at note start
    }
}

// Drops every voice and brings all state in line with the new stream. The steps depend on order:
// the queue is drained first, the rate is set before stored values are applied, and the voice
// limit is taken from the polyphony those values give.
bool ElectricPianoModel::prepare(vqStreamInfo* info)
{
    processQueuedEvents(); // before vqDSP::prepare: the pending ids are dropped below
    pedal = false;
    tremolo->prepare(info);
    releaseAll();
    if (observer != nullptr)
        observer->notify(this, ObserverEvent::kVoicesReset, -1, nullptr, 0, 0.0f);
    vqDSP::prepare(info);
    rate = streamInfo != nullptr && streamInfo->sampleRate > 0.0f ? streamInfo->sampleRate : vqStreamInfo::kDefaultSampleRate;
    // At 48 kHz this is exp(-4000 / 48000), about 0.92 per sample, a tail with a
    // quarter-millisecond time constant.
    declickDecay = std::exp(-kPianoDeclickRate / rate);
    applyStoredValues(kParameterCount);
    setMaxVoices(polyphony);
    polyphonyChanged = false;
    masterGain = masterTarget;
    // One-pole step for a 5 ms glide: 1/240 of the remaining distance per sample at 48 kHz. Both
    // master gain and note level use it.
    gainCoeff = 1.0f / (kPianoSmoothingSeconds * rate);
    return true;
}

void ElectricPianoModel::tempoChanged(std::uint32_t changes, double positionJump)
{
    tremolo->tempoChanged(changes, positionJump);
}

// ---- MIDI ----

bool ElectricPianoModel::handleMidi(const std::uint8_t* message)
{
    if (message == nullptr)
        return false;
    Z5MidiEvent e;
    const std::uint8_t status = message[0] & kPianoStatusMask;
    bool raw = false;
    // The first byte selects the format. These three statuses mean a plain three-byte message;
    // anything else is copied as a whole Z5MidiEvent, so the caller's buffer must be that large.
    if (status == 0x80 || status == 0x90 || status == 0xB0) {
        raw = true;
        e.data1 = message[1];
        e.data2 = message[2];
        e.code = status == 0xB0 ? MidiEventCode::kController : (status == 0x90 ? MidiEventCode::kNoteOn : 0x80);
        e.gain = 1.0f;
    } else {
        std::memcpy(&e, message, sizeof(e));
    }
    const std::uint8_t type = e.code & kPianoStatusMask;
    const int time = e.frame;
    // A note-on with velocity 0 fails this test and is handled as a note-off further down.
    if (type == MidiEventCode::kNoteOn && e.data2 > 0) {
        // Keys above 127 would collide with the pedal flag bit, and without poolFits the note
        // state has no room in a voice block. Either way the message is consumed without starting
        // a note.
        if (e.data1 >= 128 || !poolFits)
            return true;
        // A live note-on needs room for its queued start. A replayed one starts directly, so a
        // full queue does not stop it.
        if ((!hasEventSpace() && !isHandlingQueuedMidi()) || observer == nullptr)
            return true;
        // The observer grants the voice by writing 1 into answer; leaving it at 0 refuses the
        // note.
        std::uint32_t answer = 0;
        observer->notify(this, ObserverEvent::kVoiceRequest, kVoiceTag, &answer, sizeof(answer), 0.0f);
        if (answer != 1)
            return true;
        Z5Voice* voice = startVoice(kVoiceTag);
        if (voice == nullptr)
            return true;
        // The whole note state is built afresh: the block may hold another instrument's bytes.
        Note* note = NoteState::reset(voice);
        // Key and delay are filled in before the start is processed, because noteOff looks for the
        // key and handleQueuedEvent takes the delay from here.
        note->key = e.data1;
        note->startDelay = std::max(time, 0);
        voice->level = 0.0f;
        voice->stealLevel = 0.0f;
        if (isHandlingQueuedMidi()) {
            startNote(voice, e.data1, e.data2, std::max(time, 0));
        } else {
            DAXVoiceEvent event;
            event.voice = voice;
            std::memcpy(event.data, &e, sizeof(e));
            queueEvent(&event, false);
        }
        return true;
    }
    if (type == MidiEventCode::kNoteOn || type == MidiEventCode::kNoteOff || type == 0x80) {
        // An event stamped later in the block waits in the queue until its frame; raw messages act
        // at once.
        if (type == MidiEventCode::kNoteOff && time > 0 && !raw) {
            queueMidi(time, &e, sizeof(e));
            return true;
        }
        // Keys need only seven bits, so the eighth marks a release meant solely for voices the
        // pedal is holding.
        const bool pedalOnly = (e.data1 & kPianoPedalKeyBit) != 0;
        noteOff(e.data1 & ~kPianoPedalKeyBit, pedalOnly);
        return true;
    }
    if (type == MidiEventCode::kPitchBend) {
        if (time >= 1) {
            queueMidi(time, &e, sizeof(e));
            return true;
        }
        const float bend = e.word.value;
        // Upward bends use data1 as their range in semitones, downward ones data2. A bend of 0.5
        // with range 2 is one semitone, ratio 1.0595; -1 with range 12 gives 0.5.
        bendRatio = std::exp2((bend * static_cast<float>(bend > 0.0f ? e.data1 : e.data2) + e.fineTranspose) / 12.0f);
        return true;
    }
    if (type == MidiEventCode::kController || type == 0xB0) {
        if (time >= 1 && !raw) {
            // Controller 123 goes in one frame ahead of its stamp: 64 is queued at 63.
            queueMidi(e.data1 == 123 ? time - 1 : time, &e, sizeof(e));
            return true;
        }
        switch (e.data1) {
        case 1:
            // Takes the same route as a knob move, so the stored depth changes too and the tremolo
            // switch still applies.
            setParameter(kTremoloDepth, static_cast<float>(e.data2) * kPianoControllerScale);
            break;
        case 7:
        case 11: volume = static_cast<float>(e.data2) * kPianoControllerScale; break;
        case 64:
            if (e.data2 > kPianoPedalThreshold) {
                pedal = true;
            } else if (pedal) {
                // Cleared before the loop, since noteOff would park the voices again while the
                // pedal counts as down. The flagged key releases pedal-held voices only, not
                // another voice of the same key that is still pressed.
                pedal = false;
                for (Z5Voice* v = getVoices(); v != nullptr; v = v->nextOfOwner) {
                    if (v->state != kPedalState)
                        continue;
                    const std::uint8_t off[3] = {0x80, static_cast<std::uint8_t>(NoteState::of(v)->key | kPianoPedalKeyBit), 0};
                    handleMidi(off);
                }
            }
            break;
        case 123:
            // Releases started notes whatever the pedal does; notes still waiting for their start
            // frame are passed over.
            for (Z5Voice* v = getVoices(); v != nullptr; v = v->nextOfOwner) {
                Note* note = NoteState::of(v);
                if (note->startDelay > 0)
                    continue;
                note->gate = false;
                note->decay = releaseCoeff;
                v->state = kReleasedState;
            }
            break;
        case 121: {
            volume = 1.0f;
            bendRatio = 1.0f;
            // Lifting the pedal through the normal message also releases the voices it was
            // holding.
            const std::uint8_t lift[3] = {0xB0, 64, 0};
            handleMidi(lift);
            break;
        }
        default: break;
        }
        return true;
    }
    return type >= MidiEventCode::kNoteOn && type <= 0xB0;
}

// Goes through all voices of the key, as one key may own several. With the pedal down a pressed
// voice moves to kPedalState and keeps its slow decay; otherwise the gate closes and the release
// factor takes over.
void ElectricPianoModel::noteOff(int key, bool pedalHeldOnly)
{
    for (Z5Voice* v = getVoices(); v != nullptr; v = v->nextOfOwner) {
        Note* note = NoteState::of(v);
        if (note->key != key || v->state <= 0)
            continue;
        if (pedalHeldOnly && v->state != kPedalState)
            continue;
        // A start still queued for this note is cancelled: the note never sounds.
        v->eventId = -1;
        // With zero amplitude the voice is reported as finished by renderNote once its delay has
        // run out, and renderChunk then frees it.
        if (v->hasEvents) {
            note->gate = false;
            note->amplitude = 0.0f;
            continue;
        }
        if (note->startDelay > 0)
            continue;
        if (v->state < kPedalState || !pedal) {
            note->gate = false;
            note->decay = releaseCoeff;
            v->state = kReleasedState;
        } else {
            v->state = kPedalState;
        }
    }
}

void ElectricPianoModel::voiceEnded(Z5Voice* voice, Z5DeclickPair* declick)
{
    if (voice == nullptr)
        return;
    voice->eventId = -1;
    // Copied before the base class ends the voice, so the notification does not depend on what is
    // left in the block afterwards.
    const std::int32_t tag = voice->tag;
    Z5VoiceUser::voiceEnded(voice, declick);
    if (tag != 0 && observer != nullptr)
        observer->notify(this, ObserverEvent::kSynthEvent, 0, &tag, sizeof(tag), 0.0f);
}

// Starts a note whose request was queued by handleMidi. An id that no longer matches the voice
// means the start was cancelled, and the event is dropped.
void ElectricPianoModel::handleQueuedEvent(DAXVoiceEvent* event)
{
    if (event == nullptr || event->voice == nullptr || static_cast<std::int32_t>(event->id) != event->voice->eventId)
        return;
    Z5MidiEvent e;
    std::memcpy(&e, event->data, sizeof(e));
    startNote(event->voice, e.data1, e.data2, NoteState::of(event->voice)->startDelay);
}

// Per-sample amplitude factor of a held note. Key tracking scales the loss, not the factor: key 60
// is neutral, and key 80 at half tracking loses exp(0.5), about 1.65 times, as much per sample.
// renderNote calls this for each span while the gate is open, so the decay knobs also act on held
// notes.
float ElectricPianoModel::decayFor(int key) const
{
    const float base = std::exp(-0.3f * std::exp(5.5f - 5.5f * values[kDecay]) / rate);
    const float keyFactor = std::exp(static_cast<float>(key - 60) * values[kDecayKeytrack] * 0.05f);
    return 1.0f - keyFactor * (1.0f - base);
}

// Fills the voice's note state from the current settings. Values copied here stay fixed for the
// note, while volume, bend and held decay are read again during rendering.
void ElectricPianoModel::startNote(Z5Voice* voice, int k, int velocity, int delay)
{
    voice->hasEvents = false;
    Note& n = *NoteState::of(voice);
    n.startDelay = delay;
    n.key = k;
    n.drive = 20.0f * values[kPickupClip] + 0.1f;
    // Make-up gain cancels the drive up to 4 and then stays at 0.25, so stronger clipping also
    // gets louder. Drive 0.1 gives 10, drive 10.1 gives 0.25.
    n.compensation = n.drive <= 4.0f ? 1.0f / n.drive : 0.25f;
    n.levelTarget = volume * 0.5f;
    n.ratioTarget = n.ratio = bendRatio;
    n.phase = 0.5f;
    const float inverseRate = 1.0f / rate;
    n.increment = kPianoTineHz * std::exp2(static_cast<float>(k - kPianoReferenceKey) / 12.0f) * inverseRate;
    n.bellPhase = 0.0f;
    // With tracking 0 each key rings the bell at one pitch; with tracking 1 and a tune of 12 it
    // sits an octave above the note.
    n.bellIncrement = kPianoTineHz *
                      std::exp2((bellTuneKeytrack * static_cast<float>(k - kPianoReferenceKey) + static_cast<float>(bellTune)) / 12.0f) *
                      inverseRate;
    const float t = bellKeytrack;
    // Bell level by key. Positive tracking thins out keys above 24: key 48 at full tracking gives
    // 0.534, squared to 0.285. Negative tracking thins out keys below 70: key 35 at -1 reaches 0.
    // Results above 1 are boosts and stay unsquared.
    float g = t >= 0.0f ? static_cast<float>(k - 24) * t * (k > 24 ? 2.0f : 0.5f) / -103.0f
                        : (static_cast<float>(70 - k) / 70.0f) * t * (k < 70 ? 2.0f : 0.5f);
    g = std::max(g + 1.0f, 0.0f);
    if (g < 1.0f)
        g *= g;
    n.bellDry = bellDry * g;
    n.bellPickup = bellPickup * g;
    n.bellActive = n.bellDry > kPianoBellAudible || n.bellPickup > kPianoBellAudible;

    const float v = static_cast<float>(velocity);
    const float q = (kPianoVelocityCurve * v + 1.0f) * kPianoVelocityCurve * v;
    // Velocity can only soften the hammer. With attackVelocity 0 the knob alone decides; at 1 the
    // hardness is multiplied by q.
    const float f = attackHardness - (1.0f - q) * attackVelocity * attackHardness;
    if (f >= 0.5f) {
        n.hammerMode = 1;
        // A hard hit starts at a gain between 1 and 5 and falls back to 1: f = 0.75 starts at 3.
        n.peak = (f - 0.5f) * 8.0f + 1.0f;
        n.peakDecay = peakDecayCoeff;
    } else {
        n.hammerMode = 0;
        const float s = 2.0f * (0.5f - f);
        // A soft hit fades in over s⁴ × 0.2 seconds: f = 0 takes 200 ms, f = 0.25 takes 12.5 ms.
        // The added 1 keeps the divisor above zero, so the shortest ramp is a single step.
        n.ramp = n.rampStep = 1.0f / (s * s * s * s * 0.2f * rate + 1.0f);
    }
    const float u = 1.0f - noiseAttack;
    n.noiseRamp = n.noiseRampStep = 1.0f / (u * u * u * u * 0.1f * rate + 1.0f);

    // Character sets how far the tone swings through the pickup curve, and so its colour. Without
    // velocity tracking it rests at 0.5.
    const float c = veloToCharacter * q + (1.0f - veloToCharacter) * 0.5f;
    n.character = c;
    // Dividing by the character takes back part of the loudness the amplitude c² causes, and the
    // floor prevents a division by zero. At velocity 64, full tone and 0.3 level tracking, c is
    // 0.408 and the factor about 2.01.
    n.levelFactor = (q * veloToLevel + (1.0f - veloToLevel)) / std::max(c, 1e-6f);
    n.levelTarget *= n.levelFactor;
    n.level = n.levelTarget;
    n.amplitude = c * c;

    n.decay = decayFor(k);
    n.gate = true;
    n.bellAmplitude = 1.0f;
    n.bellDecay = bellDecayCoeff;

    const float h = values[kPickupHeight] * values[kPickupHeight] * 0.07f;
    n.o0 = h;
    n.o1 = 0.7f * h;
    const float d = values[kPickupDistance];
    // q is the gap term in the pickup's denominator: always above zero, so the division in
    // renderNote cannot blow up, and growing with key when tracking is on. Key 48 is neutral.
    n.q0 = (0.1f * d * d * d + 0.002f) * std::exp(static_cast<float>(k - 48) * values[kPickupKeytrack] * 0.15f);
    n.q1 = 0.25f * n.q0;
    const float m = n.q0 > 0.08f ? 0.35f * n.q0 / 0.08f : 0.35f;
    // The two weights crossfade the lanes: pickupType 1 silences the second, 0 the first.
    n.w0 = m * n.q0 * pickupType;
    n.w1 = (1.0f - pickupType) * (n.q0 + 0.01f) * 0.2f;
    // Seeds the slow followers with what each lane gives for a resting tone, so the constant part
    // does not come out as a thump at the start.
    n.previous0 = -1.0f / (h * h + n.q0);
    n.previous1 = 0.0f;

    n.noiseLevel = noiseLevel;
    n.noiseActive = n.noiseLevel > kPianoNoiseAudible;
    if (n.noiseActive) {
        // One-pole coefficient, capped at 1 to keep the filter stable. The ln 2 / 12 factor turns
        // semitones into an exponent of e, so at full tracking an octave doubles the cutoff.
        n.noiseFilter = std::min(1.0f, kPianoNoiseHz *
                                           std::exp(kPianoNoiseSpan * noiseFrequency +
                                                    noiseKeytrack * static_cast<float>(k - kPianoReferenceKey) * kPianoLn2 / 12.0f) *
                                           inverseRate);
        n.noiseEnvelope = 1.0f;
        n.noiseDecay = noiseDecayCoeff;
        n.noiseLeft = n.noiseRight = 0.0f;
        n.holdPhase = 0.0f;
        n.holdRate = kPianoHoldRate * inverseRate;
        // The held gain lies between 1 - noiseRandom and 1 and is drawn again 20 times a second.
        n.holdValue = noiseRandom > 0.0f ? randomUnipolar() * noiseRandom + 1.0f - noiseRandom : 1.0f;
    }
    voice->level = n.amplitude;
    voice->stealLevel = n.amplitude;
}

// ---- Rendering ----

void ElectricPianoModel::renderVoices(float**, float** out, std::int64_t frames, std::uint64_t* flags, std::int64_t offset)
{
    // Queued starts have to run first so their notes can sound in this block.
    if (areEventsPending())
        processQueuedEvents();
    if (polyphonyChanged) {
        // Queued starts go with the voices they would start.
        for (Z5Voice* v = getVoices(); v != nullptr; v = v->nextOfOwner)
            v->eventId = -1;
        processQueuedEvents();
        // The queue was drained just above because its events point at voices. Only then are the
        // voices released and the new limit set.
        releaseAll();
        setMaxVoices(polyphony);
        if (observer != nullptr)
            observer->notify(this, ObserverEvent::kVoicesReset, -1, nullptr, 0, 0.0f);
        polyphonyChanged = false;
    }
    laneEnergy[0] = laneEnergy[1] = 0.0f;
    // The noise slots hold kNoiseFrames samples: longer spans go in pieces.
    for (std::int64_t done = 0; done < frames;) {
        const std::int64_t n = std::min<std::int64_t>(frames - done, kNoiseFrames);
        renderChunk(out[0] + offset + done, out[1] + offset + done, n, flags);
        done += n;
    }
    float* spans[2] = {out[0], out[1]};
    // Runs once over the whole block after all pieces are mixed, and gets the offset separately,
    // hence the unshifted pointers.
    tremolo->process(spans, spans, frames, flags, offset);
}

void ElectricPianoModel::renderChunk(float* left, float* right, std::int64_t n, std::uint64_t* flags)
{
    int noisy = 0;
    if (getVoices() != nullptr) {
        // Counts with the same condition and in the same order as the render loop below, so each
        // filled slot finds its reader. Noisy voices beyond kNoiseSlots play this span without
        // noise.
        for (Z5Voice* v = getVoices(); v != nullptr && noisy < kNoiseSlots; v = v->nextOfOwner)
            if (NoteState::of(v)->noiseActive && NoteState::of(v)->startDelay < n)
                ++noisy;
        for (int slot = 0; slot < noisy; ++slot)
            for (std::int64_t i = 0; i < n; ++i) {
                noiseBuffers[0][static_cast<std::size_t>(kNoiseSlots * i + slot)] = randomBipolar();
                noiseBuffers[1][static_cast<std::size_t>(kNoiseSlots * i + slot)] = randomBipolar();
            }
        noiseSlot = 0;
        if (flags != nullptr)
            *flags &= ~ProcessFlags::kOutputSilent;
    }
    for (Z5Voice* v = getVoices(); v != nullptr;) {
        // Saved first, because a finished voice is unlinked and freed inside the loop.
        Z5Voice* following = v->nextOfOwner;
        Note& note = *NoteState::of(v);
        // Only voices that sound in this span read a slot, and only slots filled above.
        const bool readsNoise = note.noiseActive && note.startDelay < n && noiseSlot < noisy;
        const bool still = renderNote(v, note, left, right, n, readsNoise);
        if (readsNoise)
            ++noiseSlot; // only voices that read a slot take one
        if (!still) {
            const std::int32_t tag = v->tag;
            if (unlink(v))
                freeVoice(v);
            if (observer != nullptr)
                observer->notify(this, ObserverEvent::kSynthEvent, 0, &tag, sizeof(tag), 0.0f);
        }
        v = following;
    }
    // Tails of cut voices are added before the master gain, so they are scaled like the notes they
    // belong to.
    applyDeclick(left, right, n, declickDecay);
    if (getVoices() != nullptr && flags != nullptr)
        *flags &= ~(ProcessFlags::kInputSilent | ProcessFlags::kOutputsInvalid);
    for (std::int64_t i = 0; i < n; ++i) {
        masterGain += (masterTarget - masterGain) * gainCoeff;
        left[i] *= masterGain;
        right[i] *= masterGain;
    }
    // The glide only approaches its target, so the last small distance is closed by hand.
    if (std::fabs(masterTarget - masterGain) < kPianoGainSettled)
        masterGain = masterTarget;
}

// Adds one note to both channels and returns false once its amplitude has died away, which tells
// the caller to free it.
bool ElectricPianoModel::renderNote(Z5Voice* voice, Note& n, float* left, float* right, std::int64_t frames,
                                    bool readsNoise)
{
    std::int64_t from = 0;
    // A note that starts after this span only counts down: delay 100 with 64 frames leaves 36, and
    // the next span begins it at frame 36.
    if (n.startDelay >= frames) {
        n.startDelay -= static_cast<std::int32_t>(frames);
        return true;
    }
    if (n.startDelay > 0) {
        from = n.startDelay;
        voice->lastLeft = voice->lastRight = 0.0f;
        n.startDelay = 0;
    }
    if (n.gate)
        n.decay = decayFor(n.key);
    n.ratioTarget = bendRatio;
    if (std::fabs(n.ratioTarget - n.ratio) < kPianoBendJump)
        n.ratio = n.ratioTarget;
    // One way for both paths: a bend up raises the bell when its tuning follows the key.
    const float bellStep = ((1.0f - bellTuneKeytrack) + n.ratio * bellTuneKeytrack) * n.bellIncrement;
    // A step of 1 is half a cycle per sample, the highest pitch the rate can carry. Beyond it the
    // bell would alias, so it is switched off for the rest of the note.
    if (n.bellActive && bellStep > 1.0f)
        n.bellActive = false;
    n.levelTarget = volume * 0.5f * n.levelFactor;
    // gainCoeff comes from prepare; the fallback gives the same 5 ms glide.
    const float smooth = gainCoeff > 0.0f ? gainCoeff : 1.0f / (kPianoSmoothingSeconds * rate);
    const float slot = static_cast<float>(noiseSlot);
    const std::size_t noiseIndex = static_cast<std::size_t>(slot);
    float s = 0.0f;
    for (std::int64_t i = from; i < frames; ++i) {
        n.ratio += (n.ratioTarget - n.ratio) * smooth;
        n.level += (n.levelTarget - n.level) * smooth;
        n.phase = pianoWrap(n.phase + n.ratio * n.increment);
        const float oldA = n.amplitude;
        n.amplitude *= n.decay;
        float hammer = 1.0f;
        if (n.hammerMode == 1) {
            if (n.peak > 1.0f)
                n.peak *= n.peakDecay;
            // Held at 1 or above, so the decaying peak ends as plain unity gain.
            hammer = std::max(n.peak, 1.0f);
        } else {
            if (n.ramp < 1.0f)
                n.ramp = std::min(1.0f, n.ramp + n.rampStep);
            hammer = n.ramp;
        }
        float b = 0.0f;
        if (n.bellActive) {
            n.bellPhase = pianoWrap(n.bellPhase + ((1.0f - bellTuneKeytrack) + n.ratio * bellTuneKeytrack) * n.bellIncrement);
            b = pianoShape(n.bellPhase) * n.bellAmplitude * oldA;
            n.bellAmplitude *= n.bellDecay;
        }
        // Half a phase unit is a quarter cycle, so x0 and x1 are the same wave a quarter apart.
        // The bell share is added to both and so goes through the pickup curve with the tone.
        const float x0 = n.amplitude * pianoShape(pianoWrap(n.phase + 0.5f)) + n.bellPickup * b;
        const float x1 = oldA * pianoShape(n.phase) + n.bellPickup * b;
        const float r0 = -1.0f / ((n.o0 + x0) * (n.o0 + x0) + n.q0);
        const float r1 = x0 / ((n.o1 + x1) * (n.o1 + x1) + n.q1);
        // Subtracting a follower that moves one hundredth of the way per sample removes the
        // pickup's constant offset and keeps the moving part.
        const float d0 = r0 - n.previous0;
        const float d1 = r1 - n.previous1;
        n.previous0 += kPianoPickupFollow * d0;
        n.previous1 += kPianoPickupFollow * d1;
        laneEnergy[0] += std::fabs(n.w0 * d0);
        laneEnergy[1] += std::fabs(n.w1 * d1);
        const float y = (n.w0 * d0 + n.w1 * d1) * hammer;
        // Soft knee 1, threshold 1: y − y²/4 up to magnitude 2, then the sign.
        const float dy = n.drive * y;
        const float m = std::fabs(dy);
        const float knee = m >= 2.0f ? (dy < 0.0f ? -1.0f : 1.0f) : dy - 0.25f * dy * m;
        // Undoes the drive after the knee. For drive 0.1 and y = 1 the knee gives 0.0975 and the
        // result is 0.975, nearly unchanged.
        const float c = knee * n.compensation;
        // The dry bell skips pickup curve and knee, so it stays undistorted.
        const float bellTerm = n.bellActive ? n.bellDry * hammer * b : 0.0f;
        if (readsNoise) {
            n.holdPhase += n.holdRate;
            if (n.holdPhase > 1.0f) {
                n.holdPhase -= 1.0f;
                // No draw without a random share, so the noise slots see the same numbers in any block size.
                if (noiseRandom > 0.0f)
                    n.holdValue = randomUnipolar() * noiseRandom + 1.0f - noiseRandom;
            }
            const std::size_t at = static_cast<std::size_t>(kNoiseSlots * i) + noiseIndex;
            onePoleStep(n.noiseLeft, n.noiseFilter, noiseBuffers[0][at]);
            onePoleStep(n.noiseRight, n.noiseFilter, noiseBuffers[1][at]);
            // The cutoff falls with the same factor as the noise envelope, so the noise gets
            // darker as it fades.
            n.noiseFilter *= n.noiseDecay;
            if (n.noiseRamp < 1.0f)
                n.noiseRamp = std::min(1.0f, n.noiseRamp + n.noiseRampStep);
            const float gain = oldA * n.noiseEnvelope * n.noiseRamp * n.noiseLevel * n.holdValue;
            n.noiseEnvelope *= n.noiseDecay;
            // Each channel takes 80% of its own noise and 20% of the other's, which narrows the
            // stereo image. A soft hit also fades both shares in with its ramp.
            const float near = n.hammerMode == 1 ? 0.2f : n.ramp * 0.2f;
            const float far = n.hammerMode == 1 ? 0.8f : n.ramp * 0.8f;
            const float l = (near * n.noiseRight + far * n.noiseLeft) * gain + (c + bellTerm);
            const float r = (near * n.noiseLeft + far * n.noiseRight) * gain + (c + bellTerm);
            left[i] += l * n.level;
            right[i] += r * n.level;
            s = l * n.level;
            // Remembers the last sample sent, per channel, as the point from which a cut voice
            // would have to fade.
            voice->lastLeft = l * n.level;
            voice->lastRight = r * n.level;
        } else {
            s = n.level * (c + bellTerm);
            left[i] += s;
            right[i] += s;
            voice->lastLeft = voice->lastRight = s;
        }
    }
    const float a = n.amplitude;
    // A voice in a state below kPedalState reports half its amplitude as its level, so it ranks as
    // quieter than an equally loud held one.
    voice->level = voice->state < kPedalState ? a * 0.5f : a;
    voice->stealLevel = voice->level;
    if (n.noiseEnvelope < kPianoSilentAmplitude) {
        n.noiseEnvelope = 0.0f;
        // Clearing the flag frees the noise slot for another voice in later spans; the bell below
        // is dropped the same way once it is inaudible.
        n.noiseActive = false;
    }
    if (n.bellAmplitude < kPianoSilentAmplitude) {
        n.bellAmplitude = 0.0f;
        n.bellActive = false;
    }
    return a > kPianoSilentAmplitude;
}

} // namespace Ysk::Z5M
