/*
 * Keeps the voices that are sounding in an ordered list and the idle ones in a pool, and moves
 * each voice between the two. startVoice takes a voice from the pool, starts it and appends it to
 * the list; note, pedal and bend events then walk the list and pick voices by channel. Rendering
 * adds the listed voices into the outputs, and a voice that ends or was asked to stop goes back to
 * the pool. Slots below activeCount hold the sounding voices and the slots from there up are null,
 * so the slots and the count have to change together.
 */
#include "framework/voices/VoiceManager.h"

#include <algorithm>
#include <cstring>

namespace Vudarar {

IVoiceManager::IVoiceManager(int numOutputChannels, std::size_t poolSize)
    : numOutputChannels(numOutputChannels)
    , poolSize(poolSize)
    , activeVoices(new std::atomic<IVoice*>[poolSize])
    , pool(poolSize)
{
    // A new array of atomics need not start out null, so each slot is stored explicitly.
    for (std::size_t i = 0; i < poolSize; ++i)
        activeVoices[i].store(nullptr, std::memory_order_relaxed);
}

IVoiceManager::~IVoiceManager()
{
    // The pool member is destroyed after this body runs, so each listed voice has to be handed
    // back before then.
    const std::size_t count = activeCount.load(std::memory_order_relaxed);
    for (std::size_t i = 0; i < count; ++i) {
        IVoice* voice = activeVoices[i].load(std::memory_order_relaxed);
        voice->detachListener();
        pool.release(voice);
    }
    activeCount.store(0, std::memory_order_relaxed);
    pool.markAllIdle();
}

std::uint32_t IVoiceManager::getNumActiveVoices() const
{
    return static_cast<std::uint32_t>(activeCount.load(std::memory_order_relaxed));
}

std::int32_t IVoiceManager::getMaxVoices() const
{
    // Halving would give 0 for a single voice, and then every start would ask for a steal. A pool
    // of 8 allows 4 voices before stealing.
    if (poolSize == 1)
        return 1;
    return static_cast<std::int32_t>(poolSize / 2);
}

bool IVoiceManager::isSustainOn(std::uint8_t channel) const
{
    // The range check comes first because channel may be larger than the array, as kAllChannels
    // (255) is; such channels count as pedal up.
    return channel < kNumMidiChannels && sustain[channel];
}

void IVoiceManager::removeActiveAt(std::size_t index)
{
    // The voices after it move up in order: the voices keep the order they are summed in, so
    // that a voice ending at a different frame (the host's block cut) rounds the sum alike.
    const std::size_t last = activeCount.load(std::memory_order_relaxed) - 1;
    // With A, B, C, D and index 1, C and D move down to give A, C, D; slot 3 becomes null and the
    // count 3.
    for (std::size_t i = index; i < last; ++i)
        activeVoices[i].store(activeVoices[i + 1].load(std::memory_order_relaxed), std::memory_order_relaxed);
    activeVoices[last].store(nullptr, std::memory_order_relaxed);
    activeCount.store(last, std::memory_order_relaxed);
}

void IVoiceManager::processReplacing(float** inputs, float** outputs, int start, int length)
{
    // Voices add to what the buffer holds, so old samples would stay in the mix without this. Only
    // the frames from start on are touched.
    for (int c = 0; c < numOutputChannels; ++c)
        std::fill_n(outputs[c] + start, length, 0.0f);
    processVoices(inputs, outputs, start, length);
}

bool IVoiceManager::processVoices(float** inputs, float** outputs, int start, int length)
{
    std::size_t i = 0;
    std::uint64_t fading = 0;
    int voiceChannels = 0;
    while (i < activeCount.load(std::memory_order_relaxed)) {
        IVoice* voice = activeVoices[i].load(std::memory_order_relaxed);
        // Counted before rendering, so a fading voice that ends in this block is still included.
        if (voice->isFadingOut())
            ++fading;
        voiceChannels = voice->getNumChannels();
        // A requested stop skips the render, so the voice adds nothing more to the output. A false
        // answer from render likewise ends the voice.
        if (!voice->isStopRequested() && voice->render(inputs, outputs, start, length)) {
            ++i;
            continue;
        }
        releaseVoice(voice);
        // i stays put because the next voice has just moved into this slot; advancing would skip
        // it for this block.
        removeActiveAt(i);
    }

    // The channel count comes from the last voice visited, even one just removed. It is 0 when the
    // list was empty, and then nothing is copied.
    spreadVoiceChannels(voiceChannels, outputs, start, length);
    fadingVoiceCount = fading;
    return activeCount.load(std::memory_order_relaxed) != 0;
}

void IVoiceManager::spreadVoiceChannels(int voiceChannels, float** outputs, int start, int length)
{
    // Zero must return here, since the modulo below would divide by it.
    if (voiceChannels == 0 || voiceChannels >= numOutputChannels)
        return;
    int source = 0;
    // The copy replaces what the extra channels held. With 2 voice channels and 5 outputs,
    // channels 2, 3 and 4 receive 0, 1 and 0.
    for (int c = voiceChannels; c < numOutputChannels; ++c) {
        std::memcpy(outputs[c] + start, outputs[source] + start, sizeof(float) * static_cast<std::size_t>(length));
        source = (source + 1) % voiceChannels;
    }
}

void IVoiceManager::refreshVoices()
{
    const std::size_t count = activeCount.load(std::memory_order_relaxed);
    for (std::size_t i = 0; i < count; ++i)
        activeVoices[i].load(std::memory_order_relaxed)->refresh();
    // Idle voices are refreshed too, so one started later is up to date. The loop relies on the
    // pool keeping its idle entries at the front.
    for (std::size_t i = 0; i < pool.getFreeCount(); ++i)
        pool.getEntry(i)->refresh();
}

void IVoiceManager::setVoicesParameter(int index, float value)
{
    // Reaches sounding voices only; unlike refreshVoices, it leaves idle ones untouched.
    const std::size_t count = activeCount.load(std::memory_order_relaxed);
    for (std::size_t i = 0; i < count; ++i)
        activeVoices[i].load(std::memory_order_relaxed)->setParameter(index, value);
}

IVoice* IVoiceManager::startVoice(std::uint8_t note, std::uint8_t velocity, std::uint8_t channel, IVoice* listener)
{
    IVoice* voice = pool.acquire();
    if (voice == nullptr) {
        voice = createVoice(note, velocity, channel, listener);
        if (voice == nullptr)
            return nullptr;
    }
    // The listener is told before note, velocity and channel are assigned, so during the callback
    // these fields don't yet describe the new note.
    voice->listener = listener;
    if (listener != nullptr)
        listener->onChildVoiceStarted(voice);
    voice->note = note;
    voice->velocity = velocity;
    voice->channel = channel;
    voice->start();

    // Read as signed, 100 stays 100 and gives a note-on, while 0 gives a note-off with velocity 0,
    // and 200 becomes -56 and gives a note-off with velocity 56.
    const auto signedVelocity = static_cast<std::int8_t>(velocity);
    if (signedVelocity < 1)
        voice->noteOff(channel, note, static_cast<std::uint8_t>(-signedVelocity));
    else
        voice->noteOn(channel, note, velocity);

    addActiveVoice(voice, true);
    return voice;
}

void IVoiceManager::addActiveVoice(IVoice* voice, bool checkSteal)
{
    if (checkSteal && static_cast<std::int64_t>(getNumActiveVoices()) >= getMaxVoices())
        stealVoice(voice);
    // The count is read after stealVoice, because an override may have taken a voice off the list.
    const std::size_t count = activeCount.load(std::memory_order_relaxed);
    if (count < poolSize) {
        activeVoices[count].store(voice, std::memory_order_relaxed);
        activeCount.store(count + 1, std::memory_order_relaxed);
    }
}

void IVoiceManager::noteOff(std::uint8_t note, std::uint8_t velocity, std::uint8_t channel)
{
    const bool sustained = isSustainOn(channel);
    const std::size_t count = activeCount.load(std::memory_order_relaxed);
    // The loop doesn't stop at the first match: every voice playing this note on the channel is
    // released. With the pedal up, a voice whose gate is already off gets no second note-off.
    for (std::size_t i = 0; i < count; ++i) {
        IVoice* voice = activeVoices[i].load(std::memory_order_relaxed);
        if (voice->channel != channel || voice->note != note)
            continue;
        if (sustained)
            voice->noteOffWhileSustained(velocity);
        else if (voice->gate)
            voice->noteOff(channel, note, velocity);
    }
}

void IVoiceManager::allNotesOff(std::uint8_t channel)
{
    // Neither the pedal nor the gate is consulted, so voices held by sustain get a note-off as
    // well.
    const std::size_t count = activeCount.load(std::memory_order_relaxed);
    for (std::size_t i = 0; i < count; ++i) {
        IVoice* voice = activeVoices[i].load(std::memory_order_relaxed);
        if (channel == kAllChannels)
            voice->noteOff(kAnyChannel, voice->note, kAllNotesOffVelocity);
        else if (voice->channel == channel)
            voice->noteOff(channel, voice->note, kAllNotesOffVelocity);
    }
}

void IVoiceManager::pitchBend(std::uint8_t channel, float value)
{
    const std::size_t count = activeCount.load(std::memory_order_relaxed);
    for (std::size_t i = 0; i < count; ++i) {
        IVoice* voice = activeVoices[i].load(std::memory_order_relaxed);
        if (voice->channel == channel)
            voice->pitchBend(channel, value);
    }
}

void IVoiceManager::setSustain(std::uint8_t channel, bool on)
{
    // Repeating the current pedal state does nothing, so held notes are released once, on the
    // change from on to off.
    if (channel >= kNumMidiChannels || sustain[channel] == on)
        return;
    // Stored before the release, so isSustainOn already answers false while the held voices
    // receive their note-offs.
    sustain[channel] = on;
    if (!on)
        releaseSustainedNotes(channel);
}

void IVoiceManager::releaseSustainedNotes(std::uint8_t channel)
{
    const std::size_t count = activeCount.load(std::memory_order_relaxed);
    for (std::size_t i = 0; i < count; ++i) {
        IVoice* voice = activeVoices[i].load(std::memory_order_relaxed);
        // A pendingReleaseVelocity of 0 is taken to mean that no note-off is waiting, and such a
        // voice is left alone.
        if (voice->channel == channel && voice->pendingReleaseVelocity != 0)
            voice->noteOff(channel, voice->note, voice->pendingReleaseVelocity);
    }
}

void IVoiceManager::stopAllVoicesVirtual(bool deferred)
{
    // The deferred form leaves the list and the pool untouched; the next processVoices sees each
    // request and removes the voice without rendering it.
    if (deferred) {
        const std::size_t count = activeCount.load(std::memory_order_relaxed);
        for (std::size_t i = 0; i < count; ++i) {
            // The audio thread may shorten the list after count was read here, so a slot can turn
            // out null.
            if (IVoice* voice = activeVoices[i].load(std::memory_order_relaxed))
                voice->requestStop();
        }
        return;
    }
    const std::size_t count = activeCount.load(std::memory_order_relaxed);
    for (std::size_t i = 0; i < count; ++i) {
        IVoice* voice = activeVoices[i].load(std::memory_order_relaxed);
        releaseVoice(voice);
        activeVoices[i].store(nullptr, std::memory_order_relaxed);
    }
    activeCount.store(0, std::memory_order_relaxed);
}

void IVoiceManager::resetVoices()
{
    const std::size_t count = activeCount.load(std::memory_order_relaxed);
    for (std::size_t i = 0; i < count; ++i)
        activeVoices[i].load(std::memory_order_relaxed)->reset();
}

void IVoiceManager::resetVoicesAux()
{
    const std::size_t count = activeCount.load(std::memory_order_relaxed);
    for (std::size_t i = 0; i < count; ++i)
        activeVoices[i].load(std::memory_order_relaxed)->resetAux();
}

void IVoiceManager::releaseVoice(IVoice* voice)
{
    // Detached before pooling, because a released voice can be handed out again by the next
    // acquire.
    voice->detachListener();
    pool.release(voice);
}

void IVoiceManager::removeFinishedVoices()
{
    // Clears out ended voices without rendering; as in processVoices, i moves on only when nothing
    // was removed.
    std::size_t i = 0;
    while (i < activeCount.load(std::memory_order_relaxed)) {
        IVoice* voice = activeVoices[i].load(std::memory_order_relaxed);
        if (!voice->isFinished()) {
            ++i;
            continue;
        }
        releaseVoice(voice);
        removeActiveAt(i);
    }
}

void IVoiceManager::removeVoice(IVoice* voice)
{
    const std::size_t count = activeCount.load(std::memory_order_relaxed);
    for (std::size_t i = 0; i < count; ++i) {
        // A voice not on the list is ignored, so one that is already back in the pool isn't
        // released a second time.
        if (activeVoices[i].load(std::memory_order_relaxed) == voice) {
            releaseVoice(voice);
            removeActiveAt(i);
            return;
        }
    }
}

IVoice* IVoiceManager::getActiveVoice(std::size_t index) const
{
    if (index >= activeCount.load(std::memory_order_relaxed))
        return nullptr;
    return activeVoices[index].load(std::memory_order_relaxed);
}

IVoice* IVoiceManager::getLastActiveVoice() const
{
    // New voices are appended and removals keep the order, so the last slot holds the most
    // recently added voice still active.
    const std::size_t count = activeCount.load(std::memory_order_relaxed);
    return count == 0 ? nullptr : activeVoices[count - 1].load(std::memory_order_relaxed);
}

IVoice* IVoiceManager::getPooledVoice(std::size_t index) const
{
    // The limit is the whole pool rather than its idle part, so the index may go beyond
    // getNumIdleVoices.
    return index < poolSize ? pool.getEntry(index) : nullptr;
}

} // namespace Vudarar
