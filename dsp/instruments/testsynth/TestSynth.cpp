/*
 * Plays a simple cubic tone per voice, with a level parameter and a counter of process calls that
 * can be read through getData. Note-ons take a pooled voice and set its increment and amplitude;
 * releases and stops merely change the voice's state and decay factor. The fade itself happens in
 * renderVoice, and process unlinks and frees a voice once it reports its end. Voices therefore
 * need further process calls after a stop before they return to the pool.
 */
#include "dsp/instruments/testsynth/TestSynth.h"

#include "dsp/base/parameters/vqContinuousTypes.h"
#include "dsp/base/parameters/vqParameterRow.h"
#include "dsp/host/Z5MidiEvent.h"
#include "dsp/host/Z5Patch.h"

#include <cmath>
#include <cstring>

namespace Ysk::Z5M {

namespace TestSynthHelpers {

// Raw MIDI status bytes for the first channel; handleMidi turns away a non-zero low nibble before
// it compares them.
constexpr std::uint8_t kRawNoteOff = 0x80;
constexpr std::uint8_t kRawNoteOn = 0x90;
constexpr std::uint8_t kRawController = 0xB0;
constexpr std::size_t kPitchOffsetByte = 12;

const vqParameterInfo* parameterInfoTable()
{
    static const vqParameterTypedB level("dB", "%+.1f", -100.0f, 12.0f, "-Inf");
    static const auto table = parameterTable<TestSynth::kNumParameters>({
        param("Level").type(&level).byDefault(0.5f),
    });
    return table.data();
}

} // namespace TestSynthHelpers

TestSynth::TestSynth(vqDSP_Parent* parent, vqStreamInfo* info) : vqDSP(parent, info)
{
    declareParameters(TestSynthHelpers::parameterInfoTable(), kNumParameters, kNumParameters);
    // Sends the stored value through setParameter so that the derived level agrees with it from
    // the start.
    setParameter(kLevel, values[kLevel]);
    if (Z5Patch* host = Z5Patch::fromParent(parent)) {
        attach(host);
        poolFits = VoiceState::fits(host, "TestSynth");
    }
}

TestSynth::~TestSynth() = default;

const vqParameterInfo* TestSynth::getParameterInfo(int index)
{
    return index >= 0 && index < kNumParameters ? vqDSP::getParameterInfo(index) : nullptr;
}

float TestSynth::getParameter(int index)
{
    return index >= 0 && index < kNumParameters ? vqDSP::getParameter(index) : 0.0f;
}

void TestSynth::setParameter(int index, float value)
{
    if (index < 0 || index >= kNumParameters)
        return;
    vqDSP::setParameter(index, value);
    // Square law: halving the value quarters the gain, about 12 dB less.
    if (index == kLevel)
        level = kLevelScale * value * value;
}

void* TestSynth::getData(std::uint32_t id, std::int64_t* size)
{
    // Hands out the address of the live counter, so a holder sees it move on. A null size is
    // accepted, and an unknown id reports size 0.
    if (id == kRenderCountId) {
        if (size != nullptr)
            *size = sizeof(std::uint32_t);
        return &renderCount;
    }
    if (size != nullptr)
        *size = 0;
    return nullptr;
}

bool TestSynth::prepare(vqStreamInfo* info)
{
    // Sounding voices hold increments computed for the old sample rate, so they go before the rate
    // changes.
    releaseAll();
    vqDSP::prepare(info);
    // startVoice divides by this rate, so a missing, non-finite or non-positive one is replaced by
    // the default.
    sampleRate = streamInfo != nullptr && std::isfinite(streamInfo->sampleRate) && streamInfo->sampleRate > 0.0f
        ? streamInfo->sampleRate
        : vqStreamInfo::kDefaultSampleRate;
    applyStoredValues(numVisible);
    return true;
}

void TestSynth::stopVoiceFast(Z5Voice* voice)
{
    // No sound is cut here: the decay factor fades the voice during the following renders.
    voice->state = kStopped;
    VoiceState::of(voice)->decay = kReleaseDecay;
}

void TestSynth::removeVoice(Z5Voice* voice, Z5DeclickPair*)
{
    if (voice != nullptr && poolFits)
        stopVoiceFast(voice);
}

void TestSynth::startVoice(const std::uint8_t* message)
{
    if (!poolFits)
        return;
    Z5Voice* voice = allocateVoice(0, nullptr);
    if (voice == nullptr)
        return;
    // The message must hold a whole Z5MidiEvent, not just three MIDI bytes. Copying it avoids any
    // demand on the alignment of the byte pointer.
    Z5MidiEvent e;
    std::memcpy(&e, message, sizeof e);
    Voice* v = VoiceState::reset(voice);
    voice->state = Z5Voice::kStarted;
    voice->level = Z5Voice::kNewVoiceLevel;
    v->note = e.data1;
    const float pitchOffset = std::isfinite(e.fineTranspose) ? e.fineTranspose : 0.0f;
    const float semitones = static_cast<float>(e.data1 + e.word.transposition - kReferenceKey) + pitchOffset;
    v->phase = 0.0f;
    // Twelve semitones double the increment. The phase range -1..1 is 2 long, so a period takes 2
    // / increment samples and the reference key sounds at half of kReferenceHz.
    v->increment = std::exp2(semitones / 12.0f) * kReferenceHz / sampleRate;
    const float gain = std::isfinite(e.gain) ? e.gain : 0.0f;
    const float velocity = static_cast<float>(e.data2);
    // Loudness follows velocity squared: 127 is about 3.9 times the amplitude of 64.
    v->amplitude = velocity * velocity * kVelocityScale * gain;
    // A factor of 1 holds the amplitude steady until a release or stop replaces it.
    v->decay = 1.0f;
}

void TestSynth::releaseNote(int note, bool kill)
{
    // Every voice on this note is released, including repeats of the same key. kill alters just
    // the recorded state; the fade is the same either way.
    for (Z5Voice* v = voices; v != nullptr; v = v->nextOfOwner) {
        Voice& s = *VoiceState::of(v);
        if (s.note != note)
            continue;
        v->state = kill ? kStopped : kReleased;
        s.decay = kReleaseDecay;
    }
}

void TestSynth::stopAll()
{
    for (Z5Voice* v = voices; v != nullptr; v = v->nextOfOwner)
        stopVoiceFast(v);
}

bool TestSynth::handleMidi(const std::uint8_t* message)
{
    using namespace TestSynthHelpers;
    if (message == nullptr || (message[0] & 0x0F) != 0)
        return false;
    switch (message[0]) {
    case MidiEventCode::kNoteOn:
        // The patch's note-on event carries the transposition, pitch offset and gain.
        startVoice(message);
        return true;
    // Accepted without effect: the pitch is fixed when the note starts.
    case MidiEventCode::kPitchBend: return true;
    // The patch's own note-off, as well as the raw status bytes (raw note-ons only release).
    case MidiEventCode::kNoteOff:
    case kRawNoteOn: releaseNote(message[1], false); return true;
    case kRawNoteOff: releaseNote(message[1], message[2] == kKillVelocity); return true;
    case MidiEventCode::kController:
    case kRawController:
        // Other controllers count as handled but change nothing.
        if (message[1] == kAllSoundOff || message[1] == kAllNotesOff)
            stopAll();
        return true;
    default: return false;
    }
}

bool TestSynth::renderVoice(Z5Voice* voice, float* left, float* right, std::int64_t frames)
{
    Voice& v = *VoiceState::of(voice);
    float phase = v.phase;
    float amplitude = v.amplitude;
    float out = 0.0f;
    for (std::int64_t i = 0; i < frames; ++i) {
        phase += v.increment;
        // One subtraction is enough while the increment is at most 2.
        if (phase > 1.0f)
            phase -= 2.0f;
        // p - p³ is 0 at -1, 0 and 1, so the wrap from 1 to -1 makes no jump. At p = 0.5 it gives
        // 0.375, near its peak of about 0.385.
        out = (phase - phase * phase * phase) * level * amplitude;
        amplitude *= v.decay;
        left[i] += out;
        right[i] += out;
    }
    v.phase = phase;
    v.amplitude = amplitude;
    voice->lastLeft = voice->lastRight = out;
    voice->level = static_cast<float>(voice->state) + voice->priority + amplitude;
    // True means the voice has ended. The negated comparison ends a NaN amplitude too, and a note
    // started at amplitude 0 ends after its first block.
    return !(amplitude > kEndAmplitude);
}

void TestSynth::process(float**, float** out, std::int64_t numFrames, std::uint64_t* flags, std::int64_t offset)
{
    if (voices != nullptr && out != nullptr && out[0] != nullptr && out[1] != nullptr && numFrames > 0) {
        // Voices are about to add to the output, so it can no longer be reported as silent.
        if (flags != nullptr)
            *flags &= ~ProcessFlags::kOutputSilent;
        Z5Voice* v = voices;
        while (v != nullptr) {
            // The link is read first because the voice may be unlinked and freed before the loop
            // moves on.
            Z5Voice* following = v->nextOfOwner;
            if (renderVoice(v, out[0] + offset, out[1] + offset, numFrames)) {
                unlink(v);
                freeVoice(v);
            }
            v = following;
        }
    }
    // Counts every call, also those with no voices or no output. Relaxed order suffices for a
    // plain tally that guards no other data.
    renderCount.fetch_add(1, std::memory_order_relaxed);
    if (vqObserver* o = getObserver())
        o->notify(this, kRenderEvent, static_cast<std::int64_t>(kRenderCountId), nullptr, 0, 0.0f);
}

} // namespace Ysk::Z5M
