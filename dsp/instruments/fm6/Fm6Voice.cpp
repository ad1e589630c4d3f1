// The FM6 engine's note and voice operations: starts (at once, delayed or queued), legato
// retunes, release and kill, the voice control tick with its modulation, glide and pitch, and
// the per-sample FM core with the bus filters and pans. Audio thread.

#include "dsp/base/math/Denormals.h"
#include "dsp/instruments/fm6/FM6.h"

#include "dsp/base/math/RandomGenerators.h"
#include "dsp/content/Sample.h"
#include "framework/threading/ReaderCount.h"

#include <algorithm>
#include <iterator>
#include <cmath>
#include <cstring>

namespace Ysk::Z5M::FM6 {

namespace Fm6VoiceHelpers {

// The wave (1 − y²)·y peaks at y = 1/√3, where it is about 0.3849, and 1 / 0.3849 is 2.598. The
// control tick folds this factor into the operator level target, so the sample loop needs no extra
// multiply.
constexpr float kWavePeak = 2.598076f; // makes the wave's peak 1
constexpr float kSmoothing = 1000.0f;  // per second, over the sample rate
constexpr float kFilterRate = 44100.0f;
constexpr float kFilteringDepth = 0.75f;
// Must stay a whole number: it is added inside frac(), so a fractional bias would shift the phase
// of all four operators.
constexpr float kPhaseBias = 16.0f; // keeps the phase sum positive
constexpr float kMaxPulse = 15.0f;
constexpr float kMaxFormant = 10.0f;
constexpr float kOctaves = 4.0f;                 // transpose ±48 semitones
constexpr float kTuneOctaves = 0.041666668f;     // tune ±50 cents
constexpr float kMaxOffset = 9999.0f;
constexpr float kMaxRatio = 64.0f;
constexpr float kCurveRange = 20.0f;
constexpr float kFlatCurve = 0.01f;
constexpr float kStageFloor = 0.1f;
constexpr float kSettled = 1e-6f;
constexpr float kFm6AttackSemitones = 48.0f;
constexpr float kFm6AttackFineSemitones = 0.5f;
constexpr float kFm6AttackDenormal = Ysk::Z5M::Denormals::kAntiDenormalBias;

// Payload of a queued note, copied as raw bytes into the voice event and back out in
// handleQueuedEvent, so it must stay trivially copyable. `delay` is in samples. `restart` acts as
// a flag: above 0 the note restarts the voice, otherwise a mono event just retunes it. A start
// event ignores it.
struct EventData {
    std::int32_t kind;
    std::int32_t delay;
    float restart;
    Z5MidiEvent message;
};
static_assert(sizeof(EventData) <= DAXVoiceEvent::kDataBytes, "a start fits a voice event");

// x − floor(x) without a library call; values beyond the integer range read 0.
float frac(float x)
{
    // Written as a negated comparison so that NaN also takes this exit; a NaN would otherwise
    // reach the integer conversion, which is undefined for it.
    if (!(std::fabs(x) < 1e9f))
        return 0.0f;
    float whole = static_cast<float>(static_cast<std::int64_t>(x));
    // The cast truncates towards zero, which for negative input lies above x. For −0.25 it gives
    // 0, the correction makes it −1, and the result is 0.75, so a phase running backwards still
    // wraps upwards.
    if (whole > x)
        whole -= 1.0f;
    return x - whole;
}

float clampUnit(float v)
{
    // NaN fails this comparison and so becomes 0.
    if (!(v > 0.0f))
        return 0.0f;
    return v < 1.0f ? v : 1.0f;
}

float noteFrequency(const Z5MidiEvent& e)
{
    // The transposition is read for note-on messages and taken as 0 for other codes. Key 69
    // without a shift gives 440 Hz, key 81 gives 880 Hz.
    const int shift = (e.code & 0xF0) == MidiEventCode::kNoteOn ? e.word.transposition : 0;
    return 440.0f * std::exp2((static_cast<float>(e.data1) + static_cast<float>(shift) - 69.0f) / 12.0f);
}

} // namespace Fm6VoiceHelpers

void FM6::queueVoiceEvent(Z5Voice* voice, std::int32_t kind, const Z5MidiEvent& e, std::int32_t delay, float restart)
{
    DAXVoiceEvent event;
    event.voice = voice;
    const Fm6VoiceHelpers::EventData data{kind, delay, restart, e};
    std::memcpy(event.data, &data, sizeof(data));
    queueEvent(&event, false);
}

void FM6::noteOn(const Z5MidiEvent& e, bool)
{
    if (!poolFits)
        return;
    // With one voice and no retrigger, a voice that is still held or on the pedal takes over the
    // new note. If the voices have all dropped below the pedal state, the note goes on to an
    // ordinary start.
    if (voiceLimit == 1 && !retrigger)
        for (Z5Voice* voice = getVoices(); voice != nullptr; voice = voice->nextOfOwner)
            if (voice->state >= Fm6Voice::kPedalState) {
                monoNoteOn(e);
                return;
            }
    if (observer == nullptr)
        return;
    // Starts at 0, so an observer that leaves the answer untouched refuses the note; a reply of
    // exactly 1 lets it through.
    std::uint32_t answer = 0;
    observer->notify(this, ObserverEvent::kVoiceRequest, voiceTag, &answer, sizeof(answer), 0.0f);
    if (answer != 1)
        return;
    // The call stands first so that the key is recorded in both modes. With the operands swapped,
    // short-circuiting would skip the recording whenever retrigger is off, and noteOff would have
    // no earlier note to fall back to.
    if (!heldNotes.noteOn(e) && retrigger)
        return;
    allSoundOff = false;
    Z5Voice* voice = startVoice(voiceTag);
    if (voice == nullptr)
        return;
    Fm6Voice& v = *Fm6VoiceState::reset(voice);
    voice->state = Z5Voice::kStarted;
    voice->level = 0.0f;
    v.key = e.data1;
    const std::int32_t time = std::max(e.frame, 0);
    // While queued MIDI is being handled the voice starts here and counts down the delay itself.
    // Otherwise the start goes through the voice event queue, and the delay stored in the voice
    // makes noteOff pass over it until voiceStart rebuilds the state.
    if (isHandlingQueuedMidi()) {
        voiceStart(voice, e, time);
    } else {
        v.startDelay = time;
        queueVoiceEvent(voice, kStartEvent, e, time, 1.0f);
    }
}

// Gives a new note to the one sounding voice, either as a legato retune or as a full restart. It
// needs at least one voice in the list, which noteOn has checked. The note takes effect now, after
// a countdown inside the voice, or through the event queue.
void FM6::monoNoteOn(const Z5MidiEvent& e)
{
    Z5Voice* voice = getVoices();
    Fm6Voice& v = *Fm6VoiceState::of(voice);
    const std::int32_t time = std::max(e.frame, 0);
    // Legato needs a voice that is still held and no queued note event found for this time and
    // key. Otherwise the voice restarts with fresh envelopes.
    const bool legato = voice->state >= Fm6Voice::kPedalState && !findQueuedNoteEvent(time, e.data1) && !retrigger;
    if (!heldNotes.noteOn(e) && retrigger)
        return;
    allSoundOff = false;
    if (!isHandlingQueuedMidi()) {
        queueVoiceEvent(voice, kMonoEvent, e, time, legato ? 0.0f : 1.0f);
        // Makes noteOff leave the voice alone until handleQueuedEvent has delivered the new note.
        v.eventQueued = true;
        return;
    }
    if (time < 1) {
        voice->state = Z5Voice::kStarted;
        if (legato)
            voiceSetNote(voice, e.data1, e.data2);
        else
            voiceStart(voice, e, 0);
        return;
    }
    // voiceRenderChunk counts this down and switches notes at the exact sample. There is one
    // pending slot, so a later note replaces one that is still waiting.
    v.pendingCountdown = time;
    v.pendingMessage = e;
    v.pendingRestart = !legato;
}

void FM6::handleQueuedEvent(DAXVoiceEvent* event)
{
    // voiceRelease and voiceKill set the voice's eventId to −1, so events queued under its earlier
    // id no longer match and are dropped here instead of reviving a voice that has ended.
    if (event == nullptr || event->voice == nullptr || static_cast<std::int32_t>(event->id) != event->voice->eventId)
        return;
    Fm6VoiceHelpers::EventData data;
    std::memcpy(&data, event->data, sizeof(data));
    Z5Voice* voice = event->voice;
    Fm6Voice& v = *Fm6VoiceState::of(voice);
    if (data.kind == kStartEvent) {
        voiceStart(voice, data.message, data.delay);
        return;
    }
    if (data.kind != kMonoEvent)
        return;
    // Cleared before the note is applied, so that noteOff can act on this voice again. If a delay
    // remains, the countdown set below takes over that protection.
    v.eventQueued = false;
    if (data.delay < 1) {
        voice->state = Z5Voice::kStarted;
        if (data.restart > 0.0f)
            voiceStart(voice, data.message, 0);
        else
            voiceSetNote(voice, data.message.data1, data.message.data2);
        return;
    }
    v.pendingCountdown = data.delay;
    v.pendingMessage = data.message;
    v.pendingRestart = data.restart > 0.0f;
}

void FM6::noteOff(const Z5MidiEvent& e)
{
    const int key = e.data1;
    // Codes from 128 up mean "end the pedal hold of key − 128": 188 releases the voices of key 60
    // that are in the pedal state. Nothing happens while the pedal is still down.
    if (key >= 128) {
        if (sustainHeld)
            return;
        for (Z5Voice* voice = getVoices(); voice != nullptr; voice = voice->nextOfOwner)
            if (voice->state == Fm6Voice::kPedalState && Fm6VoiceState::of(voice)->key == key - 128)
                voiceRelease(voice);
        return;
    }
    // Taken once before the loop, because the call also removes the key from the held list. The
    // result is the note a mono voice falls back to, or null if none is left.
    const Z5MidiEvent* sounding = heldNotes.noteOff(key);
    for (Z5Voice* voice = getVoices(); voice != nullptr; voice = voice->nextOfOwner) {
        Fm6Voice& v = *Fm6VoiceState::of(voice);
        // Voices whose start or note change is still waiting are skipped, as are those below the
        // released state; ending them now would cut a note that has not begun.
        if (v.key != key || voice->state < Fm6Voice::kReleasedState || v.startDelay > 0 || v.pendingCountdown >= 0
            || v.eventQueued)
            continue;
        if (voice->state >= Fm6Voice::kPedalState && sustainHeld) {
            voice->state = Fm6Voice::kPedalState;
        } else if (voiceLimit == 1 && sounding != nullptr) {
            // With keys 60 and 64 held and 64 let go, the single voice returns to 60. It is a
            // retune without restart (restart is 0), so envelopes and LFOs run on.
            allSoundOff = false;
            if (isHandlingQueuedMidi()) {
                voiceSetNote(voice, sounding->data1, sounding->data2);
            } else {
                queueVoiceEvent(voice, kMonoEvent, *sounding, 0, 0.0f);
                v.eventQueued = true;
            }
        } else {
            voiceRelease(voice);
        }
    }
}

// Bends a 0..1 velocity while keeping both ends fixed. The row maps to c = −20..20 and the result
// is (2^(xc) − 1) / (2^c − 1). A row of 0.6 gives c = 4, so x = 0.5 becomes 3 / 15 = 0.2; a row of
// 0.4 gives c = −4 and 0.8.
float FM6::velocityCurve(float x, int row) const
{
    const float c = (2.0f * readValue(row) - 1.0f) * Fm6VoiceHelpers::kCurveRange;
    // At c = 0 the formula below is 0 / 0, so a nearly flat curve returns x itself.
    if (std::fabs(c) < Fm6VoiceHelpers::kFlatCurve)
        return x;
    return (std::exp2(x * c) - 1.0f) / (std::exp2(c) - 1.0f);
}

// Starts a note from nothing. The order matters: modulation sources come first, then matrix
// passes, then a control tick that computes the targets, then the snap onto them. Envelopes,
// ramps, glide and the attack sample follow because they read modulated rows.
void FM6::voiceStart(Z5Voice* voice, const Z5MidiEvent& e, std::int32_t delay)
{
    using namespace Fm6VoiceHelpers;
    using namespace Fm6Row;
    // The whole state is built afresh (the block may hold another note's or instrument's bytes);
    // a restart lets go of the sample it played first.
    Fm6VoiceState::of(voice)->attack.stop();
    Fm6Voice& v = *Fm6VoiceState::reset(voice);
    voice->state = Z5Voice::kStarted;
    const float rate = sampleRate();
    v.startDelay = std::max(delay, 0);
    v.key = e.data1;
    v.velocity = e.data2;
    const float f = noteFrequency(e);
    for (int k = 0; k < kFm6Operators; ++k) {
        v.baseFrequency[k] = f;
        // Latched at the start of the note; the control tick multiplies the operator's level by
        // it.
        v.enabled[k] = readValue(kOperatorEnabled + k) >= 0.5f ? 1.0f : 0.0f;
    }
    for (auto& filter : v.filters)
        filter.start(rate);
    voiceSetupFilters(v);

    float* source = v.mod.source;
    for (int s = Fm6Source::kModWheel; s <= Fm6Source::kPitchBend; ++s)
        source[s] = modulation.source[s];
    source[Fm6Source::kPolyPressure] = 0.0f;
    source[Fm6Source::kNote] = static_cast<float>(v.key) / 127.0f;
    const float velocity = static_cast<float>(v.velocity) / 127.0f;
    source[Fm6Source::kVelocity] = velocityCurve(velocity, kVelocityCurve1);
    source[Fm6Source::kVelocity + 1] = velocityCurve(velocity, kVelocityCurve2);
    source[Fm6Source::kRandom] = randomUnipolar();
    source[Fm6Source::kRandom + 1] = randomUnipolar();
    // The counters advance once per voice start. A legato retune goes through voiceSetNote and
    // leaves them, and the random values above, as they are.
    source[Fm6Source::kNoteCount] = noteCounters[0].next();
    source[Fm6Source::kNoteCount + 1] = noteCounters[1].next();
    // Amounts and macros begin from the plain rows, since no matrix pass has yet run for this
    // voice. Later ticks read them through voiceRow.
    for (int s = 0; s < kFm6MatrixSlots; ++s)
        v.mod.amount[s] = Fm6VoiceHelpers::clampUnit(readValue(kModulationAmount + s));
    for (int m = 0; m < Fm6Source::kMacroCount; ++m)
        source[Fm6Source::kMacro + m] = Fm6VoiceHelpers::clampUnit(readValue(kMacro + m));
    // This first pass must come before the LFO setup, which reads speed, delay and fade-in through
    // voiceRow. The pass after the loops brings in the LFO and ramp outputs.
    fm6ApplyModMatrix(v.mod, matrix, true, true, nullptr);

    const Fm6ParameterTypes& types = fm6ParameterTypes();
    updateLfoSettings(v.lfos, v.mod);
    for (int j = 0; j < kFm6Lfos; ++j) {
        const int b = kLfo + kLfoRows * j;
        v.lfos[j].start(fm6ControlTicks(types.delayTime.toPlain(voiceRow(v, b + kLfoDelay)), rate),
                        fm6ControlTicks(types.delayTime.toPlain(voiceRow(v, b + kLfoFadeIn)), rate));
        const bool global = readValue(kLfoSwitches + 3 * j + 2) >= 0.5f;
        source[Fm6Source::kLfo + j] = global ? globalLfos[j].output : v.lfos[j].tick();
    }
    // The voice's own ramps start further down, so their source reads 0 until the next tick; a
    // global ramp is already running and gives its present value.
    for (int r = 0; r < 2; ++r)
        source[Fm6Source::kRamp + r] = readValue(kRamp + 3 * r + 2) >= 0.5f ? globalRamps[r].output : 0.0f;
    fm6ApplyModMatrix(v.mod, matrix, true, false, nullptr);
    // A tick is run by hand right below, so the next one is due a full period later.
    v.controlCountdown = kControlPeriod;
    voiceControlTick(voice);
    // The tick has just computed the targets. Without the snap, pitch, levels and pans would slide
    // in from the reset state at the start of the note.
    voiceSnap(v);

    voiceSetupEnvelopes(v, true);
    for (int r = 0; r < 2; ++r) {
        v.ramps[r].curve = 2.0f * voiceRow(v, kRamp + 3 * r + 1) - 1.0f;
        const std::int64_t ticks = fm6ControlTicks(types.rampTime.toPlain(voiceRow(v, kRamp + 3 * r)), rate);
        v.ramps[r].start(ticks);
        // The global ramps restart for the first held key alone, so keys added to a chord do not
        // set them back.
        if (heldNotes.size() == 1) {
            globalRamps[r].curve = v.ramps[r].curve;
            globalRamps[r].start(ticks);
        }
    }
    voiceGlide(v, heldNotes.size() > 1, false, f);
    // Comes after voiceGlide, because the sample's first playback rate uses the glide factor.
    attackStart(v);
}

// Distance in semitones from the sample's root key. Key tracking scales the whole sum, tuning
// included: key 72 on root 60 with centred tuning and tracking at 0.5 gives 6 semitones, and
// tracking at 0 plays the sample at its own pitch.
float FM6::attackSemitones(const Fm6Voice& v, const Sample* sample) const
{
    using namespace Fm6VoiceHelpers;
    const float transpose = (2.0f * voiceRow(v, Fm6Row::kSampleTranspose) - 1.0f) * kFm6AttackSemitones;
    const float fine = (2.0f * voiceRow(v, Fm6Row::kSampleFineTune) - 1.0f) * kFm6AttackFineSemitones;
    const float keytrack = voiceRow(v, Fm6Row::kSampleKeyTrack);
    return (static_cast<float>(v.key - sample->rootKey) + sample->fineTune + transpose + fine) * keytrack;
}

void FM6::attackStart(Fm6Voice& v)
{
    // Opened before the pointer is loaded and kept to the end of the function, so this thread is
    // counted as a reader for as long as it uses the sample.
    const ReaderScope reading(attackReaders);
    Sample* sample = attackSample.load();
    v.attack.setOwnsContent(true);
    v.attack.setOutputRate(sampleRate());
    if (sample == nullptr) {
        v.attackLevel = v.attackTarget = v.attackIncrement = 0.0f;
        v.attackCount = 0;
        v.attack.stop();
        v.attack.setLooping(false);
        return;
    }
    v.attack.start(sample, attackSemitones(v, sample), 1.0f);
    const bool looped = readValue(Fm6Row::kAttackLooped) >= 0.5f;
    v.attack.setLooping(looped);
    const float rate = sampleRate();
    v.attackLevel = v.attackTarget = 1.0f;
    // A negative count means that no fade is running; voiceFmCore then leaves the level alone.
    v.attackCount = -1;
    const float decay = voiceRow(v, Fm6Row::kSampleDecay);
    // A decay of exactly 1 is the "OFF" setting: an unlooped sample plays on without a fade. For a
    // looped sample the same row is the release time, which attackRelease applies.
    if (decay != 1.0f && !looped) {
        const std::int64_t count = static_cast<std::int64_t>(
            fm6ParameterTypes().releaseTime.toPlain(decay) * rate * 0.001f);
        v.attackTarget = 0.0f;
        if (count <= 0) {
            v.attackLevel = 0.0f;
        } else {
            v.attackCount = count;
            // The level is computed as target − count × increment while the count falls. For 480
            // samples (10 ms at 48 kHz) it begins at 0 + 480 / 480 = 1, is 0.5 at count 240 and
            // lands exactly on 0.
            v.attackIncrement = -1.0f / static_cast<float>(count);
        }
    }
    // Softer notes get a darker sample through a one-pole low-pass. Velocity 127 gives K = 0 and
    // leaves the sound unfiltered; velocity 0 with the row at 1 gives K = 48 at 48 kHz, about 1 ms
    // of smoothing. The gain 1 / (K + 1) keeps steady levels unchanged.
    const float soft = 1.0f - static_cast<float>(v.velocity) / 127.0f;
    v.attackK = soft * soft * voiceRow(v, Fm6Row::kSampleVelocity) * 0.001f * rate;
    v.attackGain = 1.0f / (v.attackK + 1.0f);
    v.attackState = 0.0f;
    attackPitch(v, v.glide * bendFactor);
}

void FM6::attackPitch(Fm6Voice& v, float rateScale)
{
    if (v.attack.item == nullptr)
        return;
    v.attack.setRateScale(rateScale);
    v.attack.setPitch(attackSemitones(v, v.attack.item), 1.0f);
}

void FM6::attackRelease(Fm6Voice& v)
{
    // Without a loop, the sample keeps its own decay or plays to its end after the key is let go,
    // so this applies to a looped sample that is still running.
    if (v.attack.loopLength == 0 || !(v.attack.step > 0.0f))
        return;
    const std::int64_t count = static_cast<std::int64_t>(
        fm6ParameterTypes().releaseTime.toPlain(voiceRow(v, Fm6Row::kSampleDecay)) * sampleRate() * 0.001f);
    v.attackLevel = 1.0f;
    v.attackTarget = 0.0f;
    if (count <= 0) {
        v.attackLevel = 0.0f;
        v.attackCount = -1;
    } else {
        v.attackCount = count;
        v.attackIncrement = -1.0f / static_cast<float>(count);
    }
}

void FM6::attackKill(Fm6Voice& v)
{
    v.attack.setLooping(false);
    const auto count = static_cast<std::int64_t>(sampleRate() * 0.001f * kKillMilliseconds);
    v.attackTarget = 0.0f;
    v.attackCount = count;
    // The fade begins at the present level, not at 1, so the kill causes no jump: level 0.4 over
    // 100 samples gives −0.004 a step, and the first value is 100 × 0.004 = 0.4.
    v.attackIncrement = count > 0 ? -v.attackLevel / static_cast<float>(count) : 0.0f;
    if (count <= 0)
        v.attackLevel = 0.0f;
}

// Retunes a sounding voice to another key without touching envelopes, LFOs, ramps or counters.
// Note and velocity sources are updated before the matrix pass, so the glide and pitch rows read
// below already follow the new note.
void FM6::voiceSetNote(Z5Voice* voice, int key, int velocity)
{
    Fm6Voice& v = *Fm6VoiceState::of(voice);
    v.key = key;
    v.velocity = velocity;
    v.mod.source[Fm6Source::kNote] = static_cast<float>(key) / 127.0f;
    const float x = static_cast<float>(velocity) / 127.0f;
    v.mod.source[Fm6Source::kVelocity] = velocityCurve(x, Fm6Row::kVelocityCurve1);
    v.mod.source[Fm6Source::kVelocity + 1] = velocityCurve(x, Fm6Row::kVelocityCurve2);
    fm6ApplyModMatrix(v.mod, matrix, true, false, nullptr);
    Z5MidiEvent note;
    note.data1 = static_cast<std::uint8_t>(key);
    const float f = Fm6VoiceHelpers::noteFrequency(note);
    voiceGlide(v, true, true, f);
    for (float& base : v.baseFrequency)
        base = f;
    voicePitch(v);
    // The increments jump instead of being smoothed, because the glide factor already carries the
    // slide. Going from 220 to 440 Hz, the doubled increment times a glide of 0.5 continues at the
    // old pitch.
    std::copy(std::begin(v.incrementTarget), std::end(v.incrementTarget), v.increment);
}

// Sets up the factor by which the pitch is multiplied while it slides to `frequency`; 1 means
// arrived. The starting point is the last frequency of the instance, so a glide can pass from one
// voice to another.
void FM6::voiceGlide(Fm6Voice& v, bool legato, bool, float frequency)
{
    bool on = voiceRow(v, Fm6Row::kGlideEnabled) >= 0.5f;
    if (voiceRow(v, Fm6Row::kGlideLegato) >= 0.5f)
        on = on && legato;
    // Without glide the new note sounds at once, legato or not.
    if (!on || !(frequency > 0.0f)) {
        v.glide = v.glideTarget = 1.0f;
        v.glideCount = -1;
        lastFrequency = frequency;
        return;
    }
    // Includes any unfinished glide, so the pitch goes on from where it is. With a last note of
    // 440 Hz at a glide of 0.75 and a new note of 880 Hz, the start is 0.5 × 0.75 = 0.375, which
    // is 330 Hz either way.
    const float start = lastFrequency > 0.0f ? lastFrequency / frequency * v.glide : v.glide;
    const std::int64_t ticks =
        fm6ControlTicks(fm6ParameterTypes().glideTime.toPlain(voiceRow(v, Fm6Row::kGlideTime)), sampleRate());
    v.glideTarget = 1.0f;
    if (ticks == 0) {
        v.glide = 1.0f;
        v.glideCount = -1;
    } else {
        v.glide = start;
        v.glideIncrement = (1.0f - start) / static_cast<float>(ticks);
        // Counts control ticks from here down to 0. The glide is 1 − count × increment, so it
        // begins at `start` and ends exactly at 1; a count of −1 marks it as finished.
        v.glideCount = ticks;
    }
    lastFrequency = frequency;
}

void FM6::voicePitch(Fm6Voice& v)
{
    using namespace Fm6VoiceHelpers;
    const float rate = sampleRate();
    const float pitch = std::exp2((2.0f * voiceRow(v, Fm6Row::kMasterTranspose) - 1.0f) * kOctaves
                                  + (2.0f * voiceRow(v, Fm6Row::kMasterTune) - 1.0f) * kTuneOctaves)
        * bendFactor;
    for (int k = 0; k < kFm6Operators; ++k) {
        const int b = Fm6Row::kOperator + Fm6Row::kOperatorRows * k;
        const float ratio = kMaxRatio * voiceRow(v, b + Fm6Row::kOpRatio);
        const float offset = (2.0f * voiceRow(v, b + Fm6Row::kOpOffset) - 1.0f) * kMaxOffset;
        // Cycles per sample. The offset in Hz is added after the ratio and tuning, so a ratio of 0
        // gives a fixed frequency: 100 Hz at 48 kHz is about 0.00208. A negative sum runs the
        // phase backwards. Glide is left out here because voiceFmCore applies it per sample.
        v.incrementTarget[k] = (v.baseFrequency[k] * ratio * pitch + offset) / rate;
    }
    attackPitch(v, v.glide * pitch);
}

// Converts the envelope rows to sample counts and curves. It runs at note start with `trigger`
// set, and again on control ticks without it, so that modulated times take effect without
// restarting the envelopes.
void FM6::voiceSetupEnvelopes(Fm6Voice& v, bool trigger)
{
    using namespace Fm6Row;
    const Fm6ParameterTypes& types = fm6ParameterTypes();
    const float rate = sampleRate();
    const double perMs = static_cast<double>(rate) * 0.001;
    const float stretch = envelopeStretch;
    // The global scale multiplies the row value before it is converted to milliseconds.
    const auto scaled = [&](int row, int scaleRow) { return voiceRow(v, row) * voiceRow(v, scaleRow); };
    for (int e = 0; e < kFm6Envelopes; ++e) {
        const int b = kEnvelope + kEnvelopeRows * e;
        const float delay = types.delayTime.toPlain(scaled(b + kEnvDelay, kGlobalEnvelopeScale)) * stretch;
        const float attack = types.attackTime.toPlain(scaled(b + kEnvAttack, kGlobalEnvelopeScale + 1)) * stretch;
        const float decay = types.decayTime.toPlain(scaled(b + kEnvDecay1, kGlobalEnvelopeScale + 2)) * stretch;
        const float decay2 = types.decayTime.toPlain(scaled(b + kEnvDecay2, kGlobalEnvelopeScale + 4)) * stretch;
        const float release = types.releaseTime.toPlain(scaled(b + kEnvRelease, kGlobalEnvelopeScale + 6)) * stretch;
        const int modeRow = kEnvelopeMode + 2 * e;
        const int mode = std::clamp(fm6ParameterTypes().envelopeModes.toStep(readValue(modeRow)), 0, 2);
        float t = Fm6VoiceHelpers::kStageFloor + (1.0f - Fm6VoiceHelpers::kStageFloor) * voiceRow(v, b + kEnvTimeScale);
        const int sync = types.syncWithOff.toStep(readValue(modeRow + 1));
        // Step 0 is "OFF", and step − 1 then indexes the divisions. At 120 BPM a beat is 500 ms;
        // with 2 cycles per beat and stages adding up to 1000 ms, t is 250 / 1000 = 0.25. This
        // replaces the envelope's own time scale, and the global stretch cancels out.
        if (mode == Fm6Envelope::kLoop && sync > 0) {
            // One loop lasts one division; without a tempo the stages have no length.
            const double msPerBeat = (streamInfo != nullptr ? streamInfo->samplesPerBeat : 0.0) * 1000.0 / rate;
            const double total = static_cast<double>(delay) + attack + decay + decay2 + release;
            const float cycles = fm6CyclesPerBeat(sync - 1);
            t = total > 0.0 && cycles > 0.0f ? static_cast<float>(msPerBeat / cycles / total) : 0.0f;
        }
        // Zero, negative and NaN lengths become 0, and the cap comes before the cast so that a
        // huge length cannot overflow the integer. 10 ms at 48 kHz with t = 0.55 gives 264
        // samples.
        const auto samples = [&](float ms) {
            const double n = static_cast<double>(ms) * perMs * t;
            return n > 0.0 ? static_cast<std::int64_t>(std::min(n, 1e12)) : std::int64_t{0};
        };
        Fm6Envelope& env = v.envelopes[e];
        env.mode = static_cast<std::uint32_t>(mode);
        env.delaySamples = samples(delay);
        env.attackSamples = samples(attack);
        env.decaySamples = samples(decay);
        env.decay2Samples = samples(decay2);
        env.releaseSamples = samples(release);
        env.decayLevel = scaled(b + kEnvDecay1Level, kGlobalEnvelopeScale + 3);
        env.sustainLevel = scaled(b + kEnvSustain, kGlobalEnvelopeScale + 5);
        // The curves depend on the stage lengths, so the sample counts must be set first.
        env.attackCurve = Fm6Envelope::curveForShape(voiceRow(v, b + kEnvAttackCurve), env.attackSamples);
        env.decayCurve = Fm6Envelope::curveForShape(voiceRow(v, b + kEnvDecay1Curve), env.decaySamples);
        env.decay2Curve = Fm6Envelope::curveForShape(voiceRow(v, b + kEnvDecay2Curve), env.decay2Samples);
        env.releaseCurve = Fm6Envelope::curveForShape(voiceRow(v, b + kEnvReleaseCurve), env.releaseSamples);
        if (trigger)
            env.trigger();
    }
}

void FM6::voiceSetupFilters(Fm6Voice& v)
{
    const std::int32_t types[Fm6Voice::kFilteredBuses] = {filter1Type, filter2Type};
    for (int lane = 0; lane < Fm6Voice::kFilteredBuses; ++lane) {
        v.filterOn[lane] = types[lane] != 0;
        // Type 0 is "OFF" and has no filter mode, hence the shift by one: type 1, "LP4", is mode
        // 0.
        if (v.filterOn[lane])
            v.filters[lane].setMode(types[lane] - 1);
    }
}

void FM6::voiceRelease(Z5Voice* voice)
{
    // A second release would start the envelopes' release again, so a voice that is already
    // released or below is left alone.
    if (voice->state <= Fm6Voice::kReleasedState)
        return;
    voice->eventId = -1;
    voice->state = Fm6Voice::kReleasedState;
    Fm6Voice& v = *Fm6VoiceState::of(voice);
    for (auto& env : v.envelopes)
        env.release();
    attackRelease(v);
}

void FM6::voiceKill(Z5Voice* voice)
{
    voice->eventId = -1;
    voice->state = Fm6Voice::kKilledState;
    Fm6Voice& v = *Fm6VoiceState::of(voice);
    // A note still waiting would otherwise set the voice back to started in voiceRenderChunk.
    v.pendingCountdown = -1;
    const auto samples = static_cast<std::int32_t>(sampleRate() * 0.001f * kKillMilliseconds);
    // Fades the four envelopes that shape the operators; the other two serve as modulation
    // sources. The killed state also keeps the control tick from replacing this short fade with
    // the release time of the rows.
    for (int k = 0; k < kFm6Operators; ++k)
        v.envelopes[k].fastRelease(samples);
    attackKill(v);
}

// The voice is not cut at once: it fades over the kill time and ends when voiceRender reports it
// silent.
void FM6::removeVoice(Z5Voice* voice, Z5DeclickPair*)
{
    if (voice != nullptr)
        voiceKill(voice);
}

void FM6::removeVoiceWithEvents(Z5Voice* voice, Z5DeclickPair* declickPair)
{
    if (voice != nullptr)
        Fm6VoiceState::of(voice)->attack.stop();
    DAXVoiceManagedDSP::removeVoice(voice, declickPair);
}

// Renders the voice into the buses and returns false once it is inaudible. A block is split at
// control ticks, so modulation does not depend on the host's block size. With a start delay of 100
// in a block of 256, rendering begins at sample 100 and covers 156.
bool FM6::voiceRender(Z5Voice* voice, std::int64_t n)
{
    Fm6Voice& v = *Fm6VoiceState::of(voice);
    if (v.startDelay > n) {
        v.startDelay -= static_cast<std::int32_t>(n);
        return true;
    }
    std::int64_t done = 0;
    if (v.startDelay > 0) {
        done = v.startDelay;
        voice->lastLeft = voice->lastRight = 0.0f;
        v.startDelay = 0;
    }
    while (done < n) {
        // The lower bound of 1 keeps the loop moving even if the countdown has already reached 0.
        const std::int64_t chunk = std::min(n - done, std::max<std::int64_t>(v.controlCountdown, 1));
        const bool active = voiceRenderChunk(voice, done, chunk);
        done += chunk;
        v.controlCountdown -= chunk;
        if (v.controlCountdown <= 0) {
            v.controlCountdown = kControlPeriod;
            voiceControlTick(voice);
        }
        if (!active)
            return false;
    }
    return true;
}

bool FM6::voiceRenderChunk(Z5Voice* voice, std::int64_t offset, std::int64_t n)
{
    Fm6Voice* v = Fm6VoiceState::of(voice);
    v->fmScalingTarget = voiceRow(*v, Fm6Row::kFmScaling);
    std::int64_t at = offset;
    std::int64_t left = n;
    while (left > 0) {
        std::int64_t part = left;
        // Splits the chunk where a pending note falls: with 64 samples to render and 20 left to
        // wait, 20 play the old note and 44 the new one. A countdown of 0 switches before anything
        // is rendered.
        if (v->pendingCountdown >= 0 && v->pendingCountdown < part)
            part = v->pendingCountdown;
        if (part > 0) {
            voiceFmCore(*v, at, part);
            // What the base fades out if the voice is cut off.
            voice->lastLeft = v->lastLeft;
            voice->lastRight = v->lastRight;
        }
        at += part;
        left -= part;
        if (v->pendingCountdown >= 0) {
            v->pendingCountdown -= static_cast<std::int32_t>(part);
            if (v->pendingCountdown <= 0) {
                // Copied out first, because voiceStart rebuilds the state that holds the message.
                const Z5MidiEvent message = v->pendingMessage;
                const bool restart = v->pendingRestart;
                v->pendingCountdown = -1;
                voice->state = Z5Voice::kStarted;
                if (restart)
                    voiceStart(voice, message, 0);
                else
                    voiceSetNote(voice, message.data1, message.data2);
                v = Fm6VoiceState::of(voice);
            }
        }
    }
    float activity = 0.0f;
    // An operator envelope that is not in release counts as fully active, however low its level,
    // so a note held at zero sustain stays alive. In release its level counts.
    for (int k = 0; k < kFm6Operators; ++k)
        activity = std::max(activity, v->envelopes[k].stage == Fm6Envelope::kRelease ? v->envelopes[k].level : 1.0f);
    if (v->attack.step > 0.0f && v->attack.end > 0) {
        // The attack sample keeps the voice alive in proportion to what is left to play, times its
        // fade level. A negative position counts as the beginning.
        const float left = 1.0f - static_cast<float>(std::max(v->attack.position, 0)) * v->attack.inverseEnd;
        activity = std::max(activity, v->attackLevel * left);
    }
    // The id supplies the whole part and the activity is added to it. The separate steal level
    // halves the activity of voices below the pedal state, ranking them lower than held ones of
    // equal loudness.
    voice->level = static_cast<float>(voice->id) + activity;
    voice->stealLevel = voice->state < Fm6Voice::kPedalState ? activity * 0.5f : activity;
    return activity > Fm6Voice::kActiveFloor;
}

// Gathers the modulation sources, runs the matrix and turns the modulated rows into targets that
// voiceFmCore approaches per sample. LFO settings, ramp curves, macros and amounts are read before
// the matrix pass, so they follow modulation one tick late, which lets sources modulate one
// another without a loop.
void FM6::voiceControlTick(Z5Voice* voice)
{
    using namespace Fm6VoiceHelpers;
    using namespace Fm6Row;
    Fm6Voice& v = *Fm6VoiceState::of(voice);
    float* source = v.mod.source;
    for (int e = 0; e < kFm6Envelopes; ++e)
        source[Fm6Source::kEnvelope + e] = v.envelopes[e].level;
    for (int r = 0; r < 2; ++r)
        source[Fm6Source::kRamp + r] =
            readValue(kRamp + 3 * r + 2) >= 0.5f ? globalRamps[r].output : v.ramps[r].tick();
    for (int s = Fm6Source::kModWheel; s <= Fm6Source::kChannelPressure; ++s)
        source[s] = modulation.source[s];
    source[Fm6Source::kPitchBend] = modulation.source[Fm6Source::kPitchBend];
    updateLfoSettings(v.lfos, v.mod);
    for (int r = 0; r < 2; ++r)
        v.ramps[r].curve = 2.0f * voiceRow(v, kRamp + 3 * r + 1) - 1.0f;
    for (int j = 0; j < kFm6Lfos; ++j)
        source[Fm6Source::kLfo + j] =
            readValue(kLfoSwitches + 3 * j + 2) >= 0.5f ? globalLfos[j].output : v.lfos[j].tick();
    for (int m = 0; m < Fm6Source::kMacroCount; ++m)
        source[Fm6Source::kMacro + m] = voiceRow(v, kMacro + m);
    for (int s = 0; s < kFm6MatrixSlots; ++s)
        v.mod.amount[s] = voiceRow(v, kModulationAmount + s);
    fm6ApplyModMatrix(v.mod, matrix, false, false, nullptr);

    // Count 0 is still processed, and it is the step that lands on the target; the count then
    // drops to −1 and the glide rests.
    if (v.glideCount >= 0) {
        v.glide = v.glideTarget - static_cast<float>(v.glideCount) * v.glideIncrement;
        --v.glideCount;
    }

    const float master = voiceRow(v, kMasterLevel);
    // The level row is squared, so 0.5 gives a quarter of the gain, about −12 dB.
    const float gain = volumeFactor * master * master;
    const float p = voiceRow(v, kMasterPan);
    for (int b = 0; b < Fm6Voice::kBuses; ++b) {
        const float bus = voiceRow(v, kBusPan + b);
        // For a pan p, left is 1 − p² and right is 2p − p². Hard left gives 1 and 0, the centre
        // 0.75 on both sides. Bus and master pan multiply, so both centred give 0.5625.
        v.panLeftTarget[b] = (1.0f - bus * bus) * (1.0f - p * p) * gain;
        v.panRightTarget[b] = (2.0f * bus - bus * bus) * (2.0f * p - p * p) * gain;
    }
    voicePitch(v);

    const float rate = sampleRate();
    // Adapts the FM low-pass to the sample rate. At 44.1 kHz a is 1 and the second coefficient 0,
    // so the filter coefficient equals x. At 88.2 kHz x = 0.75 becomes about 0.854, close to
    // √0.75, which keeps roughly the same smoothing in time.
    const float a = kFilterRate / rate;
    const float bCoefficient = 4.0f / (rate / kFilterRate + 1.0f) - 2.0f * a;
    for (int k = 0; k < kFm6Operators; ++k) {
        const int b = kOperator + kOperatorRows * k;
        v.levelTarget[k] = voiceRow(v, b + kOpLevel) * v.enabled[k] * kWavePeak;
        for (int bus = 0; bus < Fm6Voice::kBuses; ++bus)
            v.mixTarget[bus][k] = voiceRow(v, b + kOpMix + bus);
        for (int j = 0; j < kFm6Operators; ++j)
            v.column[j][k] = 2.0f * voiceRow(v, b + kOpFm + j) - 1.0f;
        v.shaping[k] = voiceRow(v, b + kOpFmShaping);
        const float x = kFilteringDepth * voiceRow(v, b + kOpFmFiltering);
        v.filtering[k] = 1.0f - (a + bCoefficient * (1.0f - x)) * (1.0f - x);
        const float pw = voiceRow(v, b + kOpPulseWidth);
        // The fourth power leaves fine control at the low end: 0 gives 1, 0.5 gives 1.9375 and 1
        // gives 16.
        v.pulseWidthTarget[k] = 1.0f + kMaxPulse * pw * pw * pw * pw;
        v.formantTarget[k] = kMaxFormant * voiceRow(v, b + kOpFormant);
        // The sample loop adds to the phase without wrapping it, so it is wrapped here before it
        // grows large enough to lose float precision.
        v.phase[k] = frac(v.phase[k]);
    }
    if (voice->state != Fm6Voice::kKilledState)
        voiceSetupEnvelopes(v, false);

    // Values within reach of their targets land on them, so no smoothing runs on in denormals.
    const auto settle = [](float& value, float target) {
        if (std::fabs(target - value) < kSettled)
            value = target;
    };
    settle(v.fmScaling, v.fmScalingTarget);
    for (int k = 0; k < kFm6Operators; ++k) {
        settle(v.increment[k], v.incrementTarget[k]);
        settle(v.level[k], v.levelTarget[k]);
        settle(v.pulseWidth[k], v.pulseWidthTarget[k]);
        settle(v.formant[k], v.formantTarget[k]);
        for (int bus = 0; bus < Fm6Voice::kBuses; ++bus)
            settle(v.mix[bus][k], v.mixTarget[bus][k]);
    }
    for (int bus = 0; bus < Fm6Voice::kBuses; ++bus) {
        settle(v.panLeft[bus], v.panLeftTarget[bus]);
        settle(v.panRight[bus], v.panRightTarget[bus]);
    }

    voiceSetupFilters(v);
    const Fm6ParameterTypes& types = fm6ParameterTypes();
    for (int lane = 0; lane < Fm6Voice::kFilteredBuses; ++lane) {
        if (!v.filterOn[lane])
            continue;
        const int base = lane == 0 ? kFilter1Cutoff : kFilter2Cutoff;
        v.filters[lane].setControls(types.cutoff.toPlain(voiceRow(v, base)), rate, voiceRow(v, base + 1),
                                    voiceRow(v, base + 2));
        v.filters[lane].flush();
    }
}

void FM6::voiceSnap(Fm6Voice& v)
{
    // voiceControlTick does not set this target, so it is read from the row here; the other
    // targets copied below must already have been computed by a tick.
    v.fmScaling = v.fmScalingTarget = voiceRow(v, Fm6Row::kFmScaling);
    std::copy(std::begin(v.incrementTarget), std::end(v.incrementTarget), v.increment);
    std::copy(std::begin(v.levelTarget), std::end(v.levelTarget), v.level);
    std::copy(std::begin(v.pulseWidthTarget), std::end(v.pulseWidthTarget), v.pulseWidth);
    std::copy(std::begin(v.formantTarget), std::end(v.formantTarget), v.formant);
    for (int bus = 0; bus < Fm6Voice::kBuses; ++bus) {
        std::copy(std::begin(v.mixTarget[bus]), std::end(v.mixTarget[bus]), v.mix[bus]);
        v.panLeft[bus] = v.panLeftTarget[bus];
        v.panRight[bus] = v.panRightTarget[bus];
    }
    for (auto& filter : v.filters)
        filter.snap();
}

// Computes n samples of four operators that modulate one another, mixes them with the attack
// sample into three buses, filters the first two and adds the panned result to the shared bus
// buffers. Envelopes and smoothing advance per sample.
void FM6::voiceFmCore(Fm6Voice& v, std::int64_t offset, std::int64_t n)
{
    using namespace Fm6VoiceHelpers;
    // At 48 kHz this is about 0.021, a time constant near 1 ms. The cap at 1 prevents overshoot at
    // very low rates.
    const float coefficient = std::min(kSmoothing / sampleRate(), 1.0f);
    const auto follow = [coefficient](float& value, float target) { value += (target - value) * coefficient; };
    float lastLeft = 0.0f;
    float lastRight = 0.0f;
    const float attackMix = voiceRow(v, Fm6Row::kSampleLevel);
    const float attackSends[Fm6Voice::kBuses] = {voiceRow(v, Fm6Row::kSampleMix), voiceRow(v, Fm6Row::kSampleMix + 1),
                                                 voiceRow(v, Fm6Row::kSampleMix + 2)};
    for (std::int64_t i = 0; i < n; ++i) {
        for (auto& env : v.envelopes)
            env.tick();
        follow(v.fmScaling, v.fmScalingTarget);
        float frame[Fm6Voice::kBuses] = {};
        // Outputs are collected here and published after the loop, so operators read each other's
        // previous sample. This makes the result independent of operator order and gives feedback
        // a delay of one sample.
        float next[kFm6Operators];
        for (int k = 0; k < kFm6Operators; ++k) {
            follow(v.increment[k], v.incrementTarget[k]);
            follow(v.level[k], v.levelTarget[k]);
            follow(v.pulseWidth[k], v.pulseWidthTarget[k]);
            follow(v.formant[k], v.formantTarget[k]);
            float u = 0.0f;
            for (int j = 0; j < kFm6Operators; ++j)
                u += v.enveloped[j] * v.column[j][k];
            u *= v.fmScaling;
            // Shaping blends from u at 0 to u² at 1: with u = 0.5 and full shaping, w is 0.25.
            const float w = u + v.shaping[k] * u * (u - 1.0f);
            v.fmInput[k] = w + v.filtering[k] * (v.fmInput[k] - w);
            v.phase[k] += v.glide * v.increment[k];
            const float q = frac(v.fmInput[k] + kPhaseBias + v.phase[k]);
            const float formant = v.formant[k];
            // A formant of 1 or more repeats the wave within the period: 2 gives two cycles. The
            // pulse width then squeezes the wave, and the part where x reaches 1 is silent, so a
            // width of 4 sounds for the first quarter.
            const float x = (formant >= 1.0f ? frac(formant * q) : q) * v.pulseWidth[k];
            const float y = 2.0f * x - 1.0f;
            const float raw = x >= 1.0f ? 0.0f : (1.0f - y * y) * y * v.level[k];
            // A window over the period. From formant 1 upwards it is 1 − q² and falls to 0 at the
            // end, so a repeat cut off by the period, as with 2.5, does not click. Below 1 it is 1
            // − formant·q², and at 0 there is no window.
            const float out = raw * (1.0f - (formant >= 1.0f ? q : formant * q) * q);
            next[k] = out * v.envelopes[k].level;
        }
        for (int k = 0; k < kFm6Operators; ++k) {
            v.enveloped[k] = next[k];
            for (int bus = 0; bus < Fm6Voice::kBuses; ++bus) {
                follow(v.mix[bus][k], v.mixTarget[bus][k]);
                frame[bus] += next[k] * v.mix[bus][k];
            }
        }
        if (v.attack.step > 0.0f) {
            // The fade lands exactly on 0, because the last step multiplies the increment by a
            // count of 0; the exact comparison is therefore enough to stop the sample.
            if (v.attackLevel == 0.0f) {
                v.attack.stop();
            } else {
                float sampleLeft = 0.0f;
                float sampleRight = 0.0f;
                v.attack.readFrame(&sampleLeft, &sampleRight);
                // The small bias keeps the filter state out of denormal range once the sample goes
                // quiet.
                v.attackState = (v.attackK * v.attackState + sampleLeft + kFm6AttackDenormal) * v.attackGain;
                if (v.attackCount >= 0) {
                    v.attackLevel = v.attackTarget - static_cast<float>(v.attackCount) * v.attackIncrement;
                    --v.attackCount;
                }
                const float layer = v.attackState * v.attackLevel * attackMix;
                for (int bus = 0; bus < Fm6Voice::kBuses; ++bus)
                    frame[bus] += layer * attackSends[bus];
            }
        }
        // The third bus has no filter and goes straight to its pan.
        for (int lane = 0; lane < Fm6Voice::kFilteredBuses; ++lane)
            if (v.filterOn[lane])
                frame[lane] = v.filters[lane].process(frame[lane]);
        lastLeft = lastRight = 0.0f;
        const std::int64_t at = offset + i;
        for (int bus = 0; bus < Fm6Voice::kBuses; ++bus) {
            follow(v.panLeft[bus], v.panLeftTarget[bus]);
            follow(v.panRight[bus], v.panRightTarget[bus]);
            const float l = frame[bus] * v.panLeft[bus];
            const float r = frame[bus] * v.panRight[bus];
            // Added, not assigned, because the voices share these buffers.
            busLeft[bus][at] += l;
            busRight[bus][at] += r;
            lastLeft += l;
            lastRight += r;
        }
    }
    // The last sample's sum over the three buses, which voiceRenderChunk passes on to the voice.
    v.lastLeft = lastLeft;
    v.lastRight = lastRight;
}

} // namespace Ysk::Z5M::FM6
