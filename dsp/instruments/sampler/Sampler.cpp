/*
 * Plays notes from a content sample map through a pair of filters per voice, with the envelopes,
 * glide and gains of the Z5Synth voice. startVoice chooses zone and transposition once;
 * renderVoice then scales the playback rate by how far the log pitch lies from the note's target.
 * setData puts new content straight into current, while sounding voices keep reading the item in
 * their source. A replaced item waits in unqueued, then in releaseQueue, until handOnReleased
 * finds no voice reading it.
 */
#include "dsp/instruments/sampler/Sampler.h"

#include "dsp/base/Z5Effect.h"
#include "dsp/base/parameters/vqParameterRow.h"
#include "dsp/content/Content.h"
#include "dsp/content/Sample.h"
#include "dsp/content/SampleMap.h"
#include "dsp/content/Z5ContentItem.h"
#include "dsp/host/Z5Log.h"
#include "dsp/host/Z5Patch.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace Ysk::Z5M {

namespace SamplerHelpers {

const vqParameterInfo* ownTable()
{
    const vqParameterType* percent = Z5Effect::typePercent();
    static const auto table = parameterTable<Sampler::kOwnTotal>({
        param("Detune").type(percent).help("Oscillator detune").byDefault(0.5f),
        param("Shape").type(percent).help("Saw to Square wave"),
        param("Sub").type(percent).help("Sub-oscillator mix"),
        textParam("Content").hint(ParameterHint::kText),
    });
    return table.data();
}

} // namespace SamplerHelpers

Sampler::Sampler(vqDSP_Parent* parent, vqStreamInfo* info) : Z5Synth(parent, info)
{
    if (patch != nullptr) {
        cache = patch->getContent();
        poolFits = VoiceState::fits(patch, "Sampler");
    }
    // Parameters are declared before prepare, which reapplies their values. With a null info
    // prepare returns before that step, so it is done here instead.
    declareSynthParameters(SamplerHelpers::ownTable(), kOwnVisible, kOwnTotal);
    prepare(info);
    if (info == nullptr)
        reapplyParameters();
}

Sampler::~Sampler()
{
    // Voices end first, since they may still read the items released below.
    releaseAll();
    if (Z5ContentItem* item = current.exchange(nullptr))
        item->release();
    releaseQueue.releaseAll();
    for (Z5ContentItem* item : unqueued)
        item->release();
}

void Sampler::setParameter(int index, float value)
{
    if (index < 0 || index >= numTotal)
        return;
    Z5Synth::setParameter(index, value);
    if (index == kDetune)
        detune = value;
}

// Hands out the address of the voice's own detune. renderVoice overwrites it with detuneCopy
// before each control tick, so a value written through the pointer does not build up from tick to
// tick.
float* Sampler::getSubclassDestination(Z5Voice* voice, int index)
{
    return voice != nullptr && index >= kSubclassDestination ? &VoiceState::of(voice)->detune : nullptr;
}

bool Sampler::setData(std::uint32_t id, const void* data, std::int64_t size)
{
    if (id != static_cast<std::uint32_t>(kContent))
        return Z5Synth::setData(id, data, size);
    // The name is what comes before the first zero inside the block.
    const char* text = static_cast<const char*>(data);
    const std::size_t length = text != nullptr && size > 0 ? strnlen(text, static_cast<std::size_t>(size)) : 0;
    if (length == 0)
        return false;
    const std::string name(text, length);
    // A repeated name is not loaded again but returns the last outcome, so a name that failed
    // keeps returning false until a different one has been tried.
    if (name == contentName)
        return contentLoaded;
    contentName = name;
    contentLoaded = false;
    Z5ContentItem* item = cache != nullptr ? cache->load(name.c_str(), true, false) : nullptr;
    if (item != nullptr && dynamic_cast<SampleMap*>(item) == nullptr) {
        item->release();
        item = nullptr;
    }
    if (item == nullptr) {
        Z5Log(0, "Sampler: content \"%s\" did not load; the part keeps what it played", name.c_str());
        return false;
    }
    // Pairs with the acquire load in startVoice, so a new note sees the map fully loaded.
    Z5ContentItem* old = current.exchange(item, std::memory_order_acq_rel);
    if (old != nullptr)
        unqueued.push_back(old);
    // What the audio thread has not taken back yet waits here; a voice may still read it.
    while (!unqueued.empty() && releaseQueue.push(unqueued.front())) {
        // Erased only after a successful push: when the queue is full, the oldest item stays in
        // front and is tried again at the next content change.
        unqueued.erase(unqueued.begin());
        queued.fetch_add(1, std::memory_order_relaxed);
    }
    contentLoaded = true;
    return true;
}

void* Sampler::getData(std::uint32_t id, std::int64_t* size)
{
    if (id != static_cast<std::uint32_t>(kContent))
        return Z5Synth::getData(id, size);
    // The name comes from the item in use, as contentName may hold one that failed to load. The
    // pointer belongs to that item and does not outlive it.
    Z5ContentItem* item = current.load(std::memory_order_acquire);
    if (item == nullptr || item->name == nullptr) {
        if (size != nullptr)
            *size = 0;
        return nullptr;
    }
    if (size != nullptr)
        *size = static_cast<std::int64_t>(std::strlen(item->name)) + 1;
    return item->name;
}

bool Sampler::prepare(vqStreamInfo* info)
{
    Z5Synth::prepare(info);
    if (info == nullptr)
        return true;
    // Needs the sample rate that Z5Synth::prepare has just dealt with.
    pitchBase = std::log(kPitchReference / sampleRate);
    reapplyParameters();
    return true;
}

void Sampler::startVoice(const Z5MidiEvent& note, bool glide)
{
    Z5ContentItem* item = current.load(std::memory_order_acquire);
    if (item == nullptr || !poolFits)
        return;
    Z5Voice* voice = allocateVoice(0, nullptr);
    if (voice == nullptr)
        return;
    Voice* v = VoiceState::reset(voice);
    voice->level = Z5Voice::kNewVoiceLevel;
    v->synth.start(voice, note, this, glide);
    v->source = item;
    v->detuneCopy = detune;
    // The reference for pitch movement: at the target the rate scale is exp(0) = 1, and a glide
    // that is still an octave below, −0.693, gives half speed.
    v->startLogPitch = v->synth.glideTarget;
    // The clamp below serves the zone lookup only. Key 130 takes the zone of 127, yet with root 60
    // it still plays 130 − 60 = 70 semitones up.
    const int key = note.data1 + note.word.transposition;
    SampleZone* zone = static_cast<SampleMap*>(item)->getZone(std::clamp(key, 0, 127), note.data2);
    if (zone == nullptr || zone->sample == nullptr) {
        v->source = nullptr; // ends in its first render
        return;
    }
    v->synth.pitchBase = pitchBase;
    const int root = zone->rootKey < 1 ? SampleZone::kDefaultRootKey : zone->rootKey;
    const float offset = std::isfinite(note.fineTranspose) ? note.fineTranspose : 0.0f;
    const float tune = std::isfinite(zone->tune) ? zone->tune : 0.0f;
    const float semitones = static_cast<float>(key - root) + offset + tune;
    v->playback.setOutputRate(sampleRate);
    if (v->playback.start(zone->sample, semitones, 1.0f) == 0) {
        // A format the reader does not know: the voice goes at once.
        endVoice(voice);
        return;
    }
    v->playback.setLooping(zone->sample->loopLength > 0);
    v->playback.setRateScale(1.0f);
}

bool Sampler::renderVoice(Z5Voice* voice, float* left, float* right, std::int64_t frames)
{
    Voice& v = *VoiceState::of(voice);
    Z5SynthVoice& s = v.synth;
    if (v.source == nullptr)
        return false;
    std::int64_t from = 0;
    if (s.waitsOutDelay(frames, from))
        return true;
    if (s.changeCopy != getChangeCounter()) {
        s.refresh();
        v.detuneCopy = detune;
    }
    float l = 0.0f;
    float r = 0.0f;
    for (std::int64_t i = from; i < frames; ++i) {
        // The countdown lives in the voice, so control ticks keep their spacing across block
        // borders.
        if (--s.controlCountdown <= 0) {
            s.controlCountdown = kControlPeriod;
            v.detune = v.detuneCopy;
            s.controlTick();
            const float scale = std::exp(s.logPitch - v.startLogPitch);
            // Once the sample has ended its rate is left alone, because the end test after the
            // loop reads playback.rate.
            if (!v.ended)
                v.playback.setRateScale(std::isfinite(scale) ? scale : 1.0f);
            Z5SynthVoice::updateFilter(v.filters[0], s.cutoff, s.resonance);
            // The channels share coefficients worked out once, but each filter keeps its own
            // state.
            v.filters[1].c = v.filters[0].c;
            v.filters[1].k = v.filters[0].k;
        }
        float inL = 0.0f;
        float inR = 0.0f;
        if (!v.playback.readFrame(&inL, &inR))
            v.ended = true;
        l = Z5SynthVoice::filterSample(v.filters[0], inL + kInputBias);
        r = Z5SynthVoice::filterSample(v.filters[1], inR + kInputBias);
        left[i] += l * s.leftGain;
        s.leftGain += s.leftIncrement;
        right[i] += r * s.rightGain;
        s.rightGain += s.rightIncrement;
    }
    voice->lastLeft = l * s.leftGain;
    voice->lastRight = r * s.rightGain;
    // The end of the sample does not end the voice at once: the filters ring on until the last
    // frame falls below kSilentOutput. Up to then the amplitude envelope decides whether the voice
    // lives.
    if (v.playback.rate != 0.0f || std::fabs(l) + std::fabs(r) >= kSilentOutput) {
        voice->level = static_cast<float>(voice->state) + voice->priority + s.amplitude;
        return !s.ampEnvelope.isOff();
    }
    return false;
}

// Looks at the front item only, so one that a voice still reads holds back those behind it, and at
// most one leaves per block.
void Sampler::handOnReleased()
{
    Z5ContentItem* front = releaseQueue.front();
    if (front == nullptr)
        return;
    for (Z5Voice* v = voices; v != nullptr; v = v->nextOfOwner)
        if (VoiceState::of(v)->source == front)
            return;
    if (releaseQueue.pop(cache != nullptr ? &cache->getReleaseQueue() : nullptr))
        queued.fetch_sub(1, std::memory_order_relaxed);
}

void Sampler::process(float** in, float** out, std::int64_t numFrames, std::uint64_t* flags, std::int64_t offset)
{
    handOnReleased();
    Z5Synth::process(in, out, numFrames, flags, offset);
}

} // namespace Ysk::Z5M
