/*
 * Registers its voices and a private copy of the parameter rows with the template base, then feeds
 * each row's current value to applyParameter so that derived members agree with it. Each voice
 * mixes itself into the output buffers and reads the bend factor and volume through its owner. A
 * voice holds its level until a release gives it a negative slope; render then returns false once
 * the level is used up.
 */
#include "dsp/instruments/demo/Z5DaxSynthDemo.h"

#include "dsp/base/parameters/vqContinuousTypes.h"
#include "dsp/base/parameters/vqParameterRow.h"
#include "dsp/base/parameters/vqSteppedTypes.h"

#include <cmath>
#include <cstring>

namespace Ysk::Z5M {

namespace {

constexpr float kDemoSemitonesPerOctave = 12.0f;

const vqParameterTypePercent kDemoVolumeType;
const vqParameterTypeString kDemoPolyphonyType("Mono|2|3|4|5|6|7|8", -1);
const vqParameterTypeString kDemoRepeatedNotesType("PileUp|Steal|Retrigger", -1);

const auto kDemoParameters = parameterTable<Z5DaxSynthDemo::kParameterCount>({
    param("OutputVolume").named("Volume").type(&kDemoVolumeType).byDefault(0.5f),
    param("Polyphony").type(&kDemoPolyphonyType).byDefault(0.5f),
    param("RepeatedNotes").named("Repeated Notes").type(&kDemoRepeatedNotesType),
});

} // namespace

Z5DaxSynthDemo::Z5DaxSynthDemo(vqDSP_Parent* parent, vqStreamInfo* info)
    : Z5DaxSynth<64, 0>(parent, info, kVoiceTag)
{
    // The owner is set before installing because the voice methods dereference it without a check.
    for (int i = 0; i < kVoices; ++i) {
        voices[static_cast<std::size_t>(i)].owner = this;
        installVoice(i, &voices[static_cast<std::size_t>(i)]);
    }
    std::memcpy(table, kDemoParameters.data(), sizeof(table));
    declareSynthParameters(table, kParameterCount, kParameterCount);
    applyDeclaredRows();
}

void Z5DaxSynthDemo::applyDeclaredRows()
{
    for (int i = 0; i < kParameterCount; ++i)
        applyParameter(i, readValue(i));
}

bool Z5DaxSynthDemo::prepare(vqStreamInfo* info)
{
    // Preparing again also returns the bend to centre, until the next bend message.
    bendFactor = 1.0f;
    Z5DaxSynth<64, 0>::prepare(info);
    applyDeclaredRows();
    return true;
}

const vqParameterInfo* Z5DaxSynthDemo::getParameterInfo(int index)
{
    return index >= 0 && index < kParameterCount ? &table[index] : nullptr;
}

void Z5DaxSynthDemo::applyParameter(int index, float value)
{
    switch (index) {
    case kPolyphony: {
        // The step index plus one is the voice limit, so the text order matters: "Mono" is step 0
        // and gives 1.
        polyphony = static_cast<std::uint64_t>(kDemoPolyphonyType.toStep(value) + 1);
        const std::size_t active = getActiveVoiceCount();
        // The comparison guards an unsigned subtraction: 6 active with a limit of 4 fades 2, while
        // 3 active with a limit of 8 would otherwise wrap.
        for (std::size_t n = active > polyphony ? active - polyphony : 0; n > 0; --n) {
            Z5DaxSynthVoiceBase* v = findQuietestVoice(true);
            if (v == nullptr)
                break;
            v->released = true;
            v->fastRelease();
        }
        break;
    }
    case kRepeatedNotes:
        repeatedNoteMode = kDemoRepeatedNotesType.toStep(value);
        break;
    default:
        break; // the voices read the volume while rendering
    }
}

void Z5DaxSynthDemo::pitchBend(const Z5MidiEvent& message)
{
    // A value of 1 raises the pitch two semitones, a factor of 2^(2/12) or about 1.122.
    bendFactor = std::exp2(kBendSemitones * message.word.value / kDemoSemitonesPerOctave);
}

// ---- Voice ----

float Z5DaxSynthDemo::Voice::incrementFor(const Z5MidiEvent& m) const
{
    // Key 81 untransposed is 12 semitones up: 880 Hz, or about 0.0183 cycles per sample at 48 kHz.
    const float semitones = static_cast<float>(m.data1 + m.word.transposition - kReferenceKey);
    return kReferencePitch * std::exp2(semitones / kDemoSemitonesPerOctave) *
           owner->getStreamSnapshot().invSampleRate;
}

void Z5DaxSynthDemo::Voice::startNote(const Z5MidiEvent& m)
{
    phase = 0.0f;
    retrigger(m);
    lastLeft = 0.0f;
    lastRight = 0.0f;
}

// Keeps the phase running, and the zero slope cancels a release in progress.
void Z5DaxSynthDemo::Voice::retrigger(const Z5MidiEvent& m)
{
    phaseIncrement = incrementFor(m);
    level = 1.0f;
    slope = 0.0f;
}

void Z5DaxSynthDemo::Voice::changeNote(const Z5MidiEvent& m)
{
    phaseIncrement = incrementFor(m);
}

void Z5DaxSynthDemo::Voice::release(const Z5MidiEvent&)
{
    slope = -kReleaseRate * owner->getStreamSnapshot().invSampleRate;
}

void Z5DaxSynthDemo::Voice::fastRelease()
{
    slope = -kFastReleaseRate * owner->getStreamSnapshot().invSampleRate;
}

bool Z5DaxSynthDemo::Voice::render(float* left, float* right, std::int64_t numFrames)
{
    const float inc = phaseIncrement * owner->bendFactor;
    const float volume = owner->readValue(kOutputVolume);
    float p = phase;
    float s = 0.0f;
    for (std::int64_t i = 0; i < numFrames; ++i) {
        // The cubic is zero at phases 0, 0.5 and 1, so wrapping causes no jump; at 0.25 it gives
        // about 0.487.
        s = (0.5f - p) * ((1.0f - p) * p) * kWaveScale * level * volume;
        left[i] += s;
        right[i] += s;
        level += slope;
        if (level <= 0.0f)
            return false;
        p += inc;
        if (p >= 1.0f)
            p -= std::floor(p); // an increment of a cycle or more (a far key) stays in range too
    }
    phase = p;
    lastLeft = s;
    lastRight = s;
    return true;
}

} // namespace Ysk::Z5M
