/*
 * Turns note-ons into plucked-string voices: startVoice picks a sample zone and sets level and
 * frequency, and renderVoice feeds the sample into a recirculating delay loop whose length tune
 * works out. A voice gets its delay line at its first render, not at its note-on, and gives it
 * back through returnLine before it is freed. Parameter changes reach sounding voices through
 * changeCounter, which a voice compares with its own copy once a block. Content moves from pending
 * to current, then to retiring, and leaves when no voice names it as its source.
 */
#include "dsp/instruments/physicalmodel/PhysicalModel.h"

#include "dsp/base/math/DspMath.h"
#include "dsp/base/math/RandomGenerators.h"
#include "dsp/base/Z5Effect.h"
#include "dsp/base/parameters/vqParameterRow.h"
#include "dsp/blocks/smoothing/OnePoleStep.h"
#include "dsp/content/Content.h"
#include "dsp/content/Sample.h"
#include "dsp/content/SampleMap.h"
#include "dsp/content/Z5ContentItem.h"
#include "dsp/host/Z5MidiEvent.h"
#include "dsp/host/Z5Patch.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace Ysk::Z5M {

namespace PhysicalModelHelpers {

constexpr std::uint8_t kRawNoteOff = 0x80;
constexpr std::uint8_t kRawNoteOn = 0x90;
constexpr float kReferenceHz = 440.0f;
constexpr int kReferenceKey = 69;

// Built on the first call and shared by all instances; the rows must keep the order of the
// Parameter enum, whose values index them.
const vqParameterInfo* parameterInfoTable()
{
    const vqParameterType* percent = Z5Effect::typePercent();
    static const auto table = parameterTable<PhysicalModel::kNumParameters>({
        param("Formant").type(percent).help("e.g. Body size").byDefault(0.5f),
        param("Damping").type(percent).help("e.g. String thickness").byDefault(0.95f),
        param("Inharmonic").type(percent).help("Harmonic stretch amount"),
        textParam("Content").hint(ParameterHint::kText),
    });
    return table.data();
}

} // namespace PhysicalModelHelpers

PhysicalModel::PhysicalModel(vqDSP_Parent* parent, vqStreamInfo* info) : vqDSP(parent, info)
{
    declareParameters(PhysicalModelHelpers::parameterInfoTable(), kNumVisible, kNumParameters);
    applyStoredValues(kNumVisible);
    // Without a Z5Patch parent, poolFits stays false and cache null, so startVoice refuses each
    // note and setData each name.
    if (Z5Patch* host = Z5Patch::fromParent(parent)) {
        attach(host);
        poolFits = VoiceState::fits(host, "PhysicalModel");
        cache = host->getContent();
    }
}

PhysicalModel::~PhysicalModel()
{
    // Lines go back while the voices are still listed; content is released last, when no voice
    // reads it any more.
    for (Z5Voice* v = voices; v != nullptr; v = v->nextOfOwner)
        returnLine(v);
    releaseAll();
    for (Z5ContentItem* item : {currentItem, retiring, pending.exchange(nullptr)})
        if (item != nullptr)
            item->release();
}

const vqParameterInfo* PhysicalModel::getParameterInfo(int index)
{
    return index >= 0 && index < kNumParameters ? vqDSP::getParameterInfo(index) : nullptr;
}

float PhysicalModel::getParameter(int index)
{
    return index >= 0 && index < kNumParameters ? vqDSP::getParameter(index) : 0.0f;
}

void PhysicalModel::setParameter(int index, float value)
{
    if (index < 0 || index >= kNumParameters)
        return;
    vqDSP::setParameter(index, value);
    switch (index) {
    // For values 0 to 1 the formant spans −24 to +24 semitones, with 0.5 giving 0; it counts only
    // at note start. Damping 0.95 gives 0.9 × 0.95 + 0.1 = 0.955, and the floor of 0.1 keeps 1 /
    // damping in tune finite.
    case kFormant: formant = kFormantRange * value - 0.5f * kFormantRange; break;
    case kDamping: damping = kDampingRange * value + kDampingFloor; break;
    case kInharmonic: inharmonic = kInharmonicRange * value; break;
    default: break;
    }
    ++changeCounter;
}

bool PhysicalModel::setData(std::uint32_t id, const void* data, std::int64_t size)
{
    if (id != kContent)
        return false;
    std::string name;
    if (data != nullptr && size > 0) {
        const char* text = static_cast<const char*>(data);
        name.assign(text, strnlen(text, static_cast<std::size_t>(size)));
    }
    Z5ContentItem* item = cache != nullptr && !name.empty() ? cache->load(name.c_str(), true, false) : nullptr;
    // Checked here so that takePendingContent can use a plain static_cast.
    if (item != nullptr && dynamic_cast<SampleMap*>(item) == nullptr) {
        item->release();
        item = nullptr;
    }
    // A name that gives no sample map changes nothing.
    if (item == nullptr)
        return false;
    contentName = name;
    // The audio thread takes it at its next block; one it never took goes back from here.
    if (Z5ContentItem* superseded = pending.exchange(item, std::memory_order_acq_rel))
        superseded->release();
    return true;
}

void* PhysicalModel::getData(std::uint32_t id, std::int64_t* size)
{
    // The pointer leads into contentName, so the next successful setData may invalidate it; the
    // size counts the terminating zero.
    if (id == kContent && !contentName.empty()) {
        if (size != nullptr)
            *size = static_cast<std::int64_t>(contentName.size()) + 1;
        return contentName.data();
    }
    if (size != nullptr)
        *size = 0;
    return nullptr;
}

bool PhysicalModel::prepare(vqStreamInfo* info)
{
    // Lines go back and voices end before configure sets the length for the new rate: 0.05 s at
    // 44100 Hz is 2205 samples.
    for (Z5Voice* v = voices; v != nullptr; v = v->nextOfOwner)
        returnLine(v);
    releaseAll();
    vqDSP::prepare(info);
    sampleRate = streamInfo != nullptr && std::isfinite(streamInfo->sampleRate) && streamInfo->sampleRate > 0.0f
        ? streamInfo->sampleRate
        : vqStreamInfo::kDefaultSampleRate;
    inverseSampleRate = 1.0f / sampleRate;
    lines.configure(static_cast<int>(std::floor(kLineSeconds * sampleRate)), kWantedLines);
    applyStoredValues(kNumVisible);
    return true;
}

void PhysicalModel::idle()
{
    lines.allocate();
    vqDSP::idle();
}

void PhysicalModel::returnLine(Z5Voice* voice)
{
    Voice& v = *VoiceState::of(voice);
    if (v.line != nullptr) {
        lines.release(v.line);
        v.line = nullptr;
    }
}

void PhysicalModel::voiceEnded(Z5Voice* voice, Z5DeclickPair* declick)
{
    if (voice != nullptr && poolFits)
        returnLine(voice);
    Z5VoiceUser::voiceEnded(voice, declick);
}

void PhysicalModel::releaseFast(Z5Voice* voice)
{
    // The voice is not cut: from an amplitude of 0.325 at 0.99 per sample it takes about 1260
    // samples to reach kEndAmplitude. The zero note lets renderVoice end it there.
    VoiceState::of(voice)->amplitudeDecay = kFastDecay;
    VoiceState::of(voice)->note = 0;
}

void PhysicalModel::removeVoice(Z5Voice* voice, Z5DeclickPair*)
{
    if (voice != nullptr && poolFits)
        releaseFast(voice);
}

void PhysicalModel::releaseNote(int note, float decay)
{
    for (Z5Voice* v = voices; v != nullptr; v = v->nextOfOwner) {
        Voice& s = *VoiceState::of(v);
        if (s.note == note) {
            s.amplitudeDecay = decay;
            s.note = 0;
        }
    }
}

// There is one retiring slot, so a new item stays in pending until the old one has been queued for
// release. That is tried again at each block and note-on while a voice still reads the old item or
// the queue refuses it.
void PhysicalModel::takePendingContent()
{
    if (retiring != nullptr) {
        bool inUse = false;
        for (Z5Voice* v = voices; v != nullptr && !inUse; v = v->nextOfOwner)
            inUse = VoiceState::of(v)->source == retiring;
        if (!inUse && cache != nullptr && cache->queueRelease(retiring))
            retiring = nullptr;
    }
    if (retiring != nullptr || pending.load(std::memory_order_relaxed) == nullptr)
        return;
    Z5ContentItem* item = pending.exchange(nullptr, std::memory_order_acq_rel);
    retiring = currentItem;
    currentItem = item;
    current = static_cast<SampleMap*>(item);
}

void PhysicalModel::startVoice(int note, int velocity)
{
    // An exciter chosen since the last block plays from this note on.
    takePendingContent();
    if (!poolFits || current == nullptr)
        return;
    SampleZone* zone = current->getZone(note, velocity);
    if (zone == nullptr || zone->sample == nullptr)
        return;
    Z5Voice* voice = allocateVoice(0, nullptr);
    if (voice == nullptr)
        return;
    Voice* v = VoiceState::reset(voice);
    voice->state = Z5Voice::kStarted;
    voice->level = Z5Voice::kNewVoiceLevel;
    v->exciter.setOutputRate(sampleRate);
    if (v->exciter.start(zone->sample, zone->tune + formant, 1.0f) == 0) {
        unlink(voice);
        freeVoice(voice);
        return;
    }
    v->exciter.setRateScale(1.0f);
    // Naming the source keeps takePendingContent from releasing this content while the exciter
    // reads it.
    v->source = currentItem;
    v->note = note;
    v->changeCopy = changeCounter == 0 ? 1 : 0;
    v->frequency = std::exp2(static_cast<float>(note - PhysicalModelHelpers::kReferenceKey) / 12.0f) *
        PhysicalModelHelpers::kReferenceHz * inverseSampleRate;
    const float vel = static_cast<float>(velocity);
    const float gain = std::isfinite(zone->gain) ? zone->gain : 0.0f;
    // Velocity 127 with gain 1 gives (16129 + 127) × 0.00002, about 0.325; velocity 1 gives about
    // 0.0026.
    v->amplitude = (vel * vel + 127.0f) * gain * kAmplitudeScale;
    v->amplitudeDecay = kHeldDecay;
}

bool PhysicalModel::handleMidi(const std::uint8_t* message)
{
    if (message == nullptr)
        return false;
    switch (message[0]) {
    case PhysicalModelHelpers::kRawNoteOff:
        // MIDI data bytes end at 127, so a kKillVelocity of 128 cannot be mistaken for an ordinary
        // release velocity.
        releaseNote(message[1], message[2] == kKillVelocity ? kFastDecay : kReleaseDecay);
        return true;
    // The patch's own note-off.
    case MidiEventCode::kNoteOff: releaseNote(message[1], kReleaseDecay); return true;
    case MidiEventCode::kNoteOn:
    case PhysicalModelHelpers::kRawNoteOn:
        if (message[2] == 0)
            releaseNote(message[1], kReleaseDecay);
        else
            startVoice(message[1], message[2]);
        return true;
    default: return false;
    }
}

// Splits the loop delay between whole samples in the line and the all-pass. At 44100 Hz note 69
// has a period of 100.23; damping 0.955 takes off 0.05, leaving d = 100.18. With inharmonic 0, n =
// int(99.68) = 99 and the all-pass supplies about 1.18 samples. With 0.25, f = 25 and n = 74, so
// the all-pass carries 26.18, and its delay varies with frequency, which stretches the partials.
void PhysicalModel::tune(Voice& v) const
{
    const std::int32_t length = v.line->size;
    const float period = 1.0f / v.frequency;
    const float d = period - (1.0f / damping - 1.0f);
    const float f = std::floor(inharmonic * period);
    const std::int32_t n = std::clamp(static_cast<std::int32_t>(d - 0.5f - f), 1, length - 1);
    v.lowPassCoefficient = damping;
    // A C++ remainder keeps the sign: 0 − 99 over 2205 gives −99, which is moved up to 2106.
    std::int32_t read = (v.writeIndex - n) % length;
    if (read < 0)
        read += length;
    v.readIndex = read;
    const float w = DspMath::kPi * v.frequency;
    // With D = d − n, the result equals sin((1 − D)w) / sin((1 + D)w), the coefficient that gives
    // a first-order all-pass the phase delay D at the note's frequency. D = 1 gives 0, a plain
    // one-sample delay, which is also the fallback when the division cannot be done.
    const float t = std::tan((d - static_cast<float>(n)) * w - w);
    const float denominator = t * std::cos(2.0f * w) + std::sin(2.0f * w);
    v.allPassCoefficient = denominator != 0.0f && std::isfinite(t) ? std::clamp(-t / denominator, -1.0f, 1.0f) : 0.0f;
}

bool PhysicalModel::renderVoice(Z5Voice* voice, float* left, float* right, std::int64_t frames)
{
    Voice& v = *VoiceState::of(voice);
    // With no line ready the voice stays alive but silent; exciter and amplitude stand still, so
    // the pluck comes late but whole.
    if (v.line == nullptr) {
        v.line = lines.get();
        if (v.line == nullptr)
            return true;
        v.writeIndex = 0;
        v.feedback = 0.0f;
        v.allPassIn = 0.0f;
        std::fill(v.line->data, v.line->data + v.line->size, 0.0f);
        // Set again because a parameter change since the note-on may have moved the counter onto
        // the copy: from 0 to 1 it would match the 1 set there, and tune would be skipped.
        v.changeCopy = changeCounter + 1;
    }
    if (v.changeCopy != changeCounter) {
        v.changeCopy = changeCounter;
        tune(v);
    }
    float* line = v.line->data;
    const std::int32_t length = v.line->size;
    float amplitude = v.amplitude;
    float out = 0.0f;
    for (std::int64_t i = 0; i < frames; ++i) {
        float l = 0.0f;
        float r = 0.0f;
        v.exciter.readFrame(&l, &r);
        // The left channel excites the string, with a random share on top; the right channel skips
        // the loop and goes straight to the output.
        const float x = l + l + randomUnipolar() * l;
        const float y = v.feedback * line[v.readIndex] + x;
        // The first wrap is the moment the read index reaches the first sample written: from 2106
        // in a 2205-sample line, 99 frames. Until then feedback is 0.
        if (++v.readIndex >= length) {
            v.readIndex = 0;
            v.feedback = 1.0f;
        }
        const float a = (y - v.allPassOut) * v.allPassCoefficient + v.allPassIn;
        v.allPassOut = a;
        v.allPassIn = y;
        onePoleStep(v.lowPass, v.lowPassCoefficient, a);
        line[v.writeIndex] = v.lowPass;
        if (++v.writeIndex >= length)
            v.writeIndex = 0;
        out = (r * amplitude + v.lowPass) * amplitude;
        amplitude *= v.amplitudeDecay;
        left[i] += out;
        right[i] += out;
    }
    v.amplitude = amplitude;
    voice->lastLeft = voice->lastRight = out;
    // A held voice stays alive however quiet it gets; the added 1 puts its level above a released
    // voice of equal priority and an amplitude below 1.
    if (v.note != 0) {
        voice->level = voice->priority + 1.0f + amplitude;
        return true;
    }
    voice->level = voice->priority + amplitude;
    // Written as a negation so that a NaN amplitude ends the voice too.
    if (!(amplitude > kEndAmplitude)) {
        returnLine(voice);
        return false;
    }
    return true;
}

void PhysicalModel::process(float**, float** out, std::int64_t numFrames, std::uint64_t* flags, std::int64_t offset)
{
    // Comes before the early return, so content changes hands even while nothing sounds.
    takePendingContent();
    if (voices == nullptr || out == nullptr || out[0] == nullptr || out[1] == nullptr || numFrames <= 0)
        return;
    if (flags != nullptr)
        *flags &= ~ProcessFlags::kOutputSilent;
    Z5Voice* v = voices;
    while (v != nullptr) {
        // Read before rendering, because a voice that ends is unlinked and freed and its link can
        // no longer be relied on.
        Z5Voice* following = v->nextOfOwner;
        if (!renderVoice(v, out[0] + offset, out[1] + offset, numFrames)) {
            unlink(v);
            freeVoice(v);
        }
        v = following;
    }
}

} // namespace Ysk::Z5M
