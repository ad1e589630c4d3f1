/*
 * Hands out a layer's pooled voices under a polyphony limit and keeps what mono play needs to
 * return to an earlier key. Requests wait in atomics until applyPendingRequests takes them, which
 * startVoice, noteOff, allNotesOff and processVoices do before anything else. A polyphony of 1
 * selects the mono paths: with legato one voice moves between the keys of the held-note stack,
 * without it a new note fades the sounding voices, and a voice that ends while its key is down may
 * be parked. currentVoice, the parked list and the stack are plain fields, so they rely on being
 * used from one thread at a time.
 */
#include "engine/instrument/LayerVoiceManager.h"

#include <algorithm>
#include <limits>

namespace Vudarar {

template <typename V>
VoiceManagerWithMonoMode<V>::VoiceManagerWithMonoMode(VorLayer* layer, int numOutputChannels, std::size_t poolSize)
    : IVoiceManager(numOutputChannels, poolSize), polyphony(static_cast<std::int64_t>(poolSize))
{
    for (std::size_t i = 0; i < poolSize; ++i)
        adoptVoice(i, new V(layer, &buffers));
    markPoolIdle();
    // Every voice can be parked at most once, so the list never grows past the pool.
    restorable.reserve(poolSize);
}

template <typename V>
VoiceManagerWithMonoMode<V>::~VoiceManagerWithMonoMode()
{
    // With the flag set, releaseVoice pools instead of parking, so the list emptied next cannot
    // fill up again.
    releasingAll = true;
    dropRestorableVoices();
}

// ---- Requests

template <typename V>
void VoiceManagerWithMonoMode<V>::requestPolyphony(std::int64_t count, bool fadeAllWhenMono)
{
    const std::int64_t clamped = std::clamp<std::int64_t>(count, kMinPolyphony, static_cast<std::int64_t>(getPoolSize()));
    // The fade flag goes out before the count, whose release store makes it visible to the thread
    // that takes the count.
    if (clamped == 1 && fadeAllWhenMono)
        requestedMonoFade.store(true, std::memory_order_relaxed);
    requestedPolyphony.store(clamped, std::memory_order_release);
}

template <typename V>
void VoiceManagerWithMonoMode<V>::requestModes(bool mono, bool legato)
{
    // Both modes travel in one word so they are taken together. The pending bit tells "both off"
    // (1) from "nothing requested" (0); mono without legato is 3.
    requestedModes.store(kModesPending | (mono ? kMonoBehaviorBit : 0) | (legato ? kTrueLegatoBit : 0),
                         std::memory_order_release);
}

template <typename V>
void VoiceManagerWithMonoMode<V>::applyPendingRequests()
{
    // Modes are applied before the count, because setPolyphony resets the bookkeeping of whichever
    // mode is set by then.
    const std::uint32_t modes = requestedModes.exchange(0, std::memory_order_acq_rel);
    if ((modes & kModesPending) != 0)
        setModes((modes & kMonoBehaviorBit) != 0, (modes & kTrueLegatoBit) != 0);
    const std::int64_t count = requestedPolyphony.exchange(kNoRequest, std::memory_order_acq_rel);
    if (count != kNoRequest) {
        setPolyphony(count);
        // The exchange stands first in the condition so the flag is consumed whatever the count. A
        // request for 1 with a fade that is overtaken by a request for 4 leaves no flag behind for
        // a later change to 1.
        if (requestedMonoFade.exchange(false, std::memory_order_acq_rel) && count == 1)
            fadeOutActiveVoices();
    }
    // currentVoice is forgotten as well: its gate may still be on while it fades, and a legato
    // note would otherwise move the dying voice instead of starting a new one.
    if (requestedFadeAll.exchange(false, std::memory_order_acq_rel)) {
        fadeOutActiveVoices();
        resetMonoBookkeeping();
        currentVoice = nullptr;
    }
}

// ---- Modes and polyphony

template <typename V>
void VoiceManagerWithMonoMode<V>::setPolyphony(std::int64_t count)
{
    const std::int64_t clamped = std::clamp<std::int64_t>(count, kMinPolyphony, static_cast<std::int64_t>(getPoolSize()));
    if (clamped == polyphony.load(std::memory_order_relaxed))
        return;
    polyphony.store(clamped, std::memory_order_relaxed);
    if (clamped != 1)
        resetMonoBookkeeping();
}

// The reset looks at the old trueLegato to choose between stack and parked voices, so both fields
// are assigned after it. With both modes off nothing will be parked any more, and the voices
// already parked go back.
template <typename V>
void VoiceManagerWithMonoMode<V>::setModes(bool mono, bool legato)
{
    // What the old mode kept means nothing to the new one.
    if (legato != trueLegato)
        resetMonoBookkeeping();
    else if (!mono && !legato)
        dropRestorableVoices();
    monoBehavior = mono;
    trueLegato = legato;
}

template <typename V>
std::int32_t VoiceManagerWithMonoMode<V>::getMaxVoices() const
{
    return static_cast<std::int32_t>(polyphony.load(std::memory_order_relaxed));
}

template <typename V>
void VoiceManagerWithMonoMode<V>::fadeOutActiveVoices()
{
    const std::uint32_t count = getNumActiveVoices();
    for (std::uint32_t i = 0; i < count; ++i) {
        auto* voice = static_cast<V*>(getActiveVoice(i));
        // A voice already on its way out keeps its rate, so repeated calls do not alter a running
        // fade.
        if (voice != nullptr && !voice->isFadingOut())
            voice->setFadeRate(voice->getDefaultFadeStep());
    }
}

// ---- Pool and bookkeeping

template <typename V>
void VoiceManagerWithMonoMode<V>::pool(V* voice)
{
    // currentVoice is cleared before the voice returns to the pool, so it does not keep pointing
    // at a voice that may be given to another note.
    forget(voice);
    IVoiceManager::releaseVoice(voice);
}

template <typename V>
void VoiceManagerWithMonoMode<V>::forget(const V* voice)
{
    if (voice == currentVoice)
        currentVoice = nullptr;
}

template <typename V>
void VoiceManagerWithMonoMode<V>::dropRestorableVoices()
{
    while (!restorable.empty()) {
        V* voice = restorable.back();
        restorable.pop_back();
        pool(voice);
    }
}

// Leaves currentVoice alone; callers that end the sounding note clear it themselves.
template <typename V>
void VoiceManagerWithMonoMode<V>::resetMonoBookkeeping()
{
    if (trueLegato)
        heldCount = 0;
    else
        dropRestorableVoices();
}

template <typename V>
void VoiceManagerWithMonoMode<V>::pushHeldNote(std::uint8_t note, std::uint8_t velocity)
{
    // A full stack shifts down by one place and loses its oldest key, so the newest key is still
    // stored at the end.
    if (heldCount == held.size()) {
        std::move(held.begin() + 1, held.end(), held.begin());
        --heldCount;
    }
    held[heldCount++] = HeldNote { note, velocity };
}

// Compacts in place and keeps the order, which decides the key to fall back to: 60, 64, 67 without
// 64 becomes 60, 67. A note pushed twice loses both entries.
template <typename V>
void VoiceManagerWithMonoMode<V>::removeHeldNote(std::uint8_t note)
{
    std::size_t kept = 0;
    for (std::size_t i = 0; i < heldCount; ++i)
        if (held[i].note != note)
            held[kept++] = held[i];
    heldCount = kept;
}

// Takes the larger of the wanted and the present capacity, so a call with smaller numbers shrinks
// no list.
template <typename V>
void VoiceManagerWithMonoMode<V>::reserveChildLists(std::size_t oscillators, std::size_t effects, std::size_t modulators)
{
    for (std::size_t i = 0; i < getPoolSize(); ++i) {
        auto* voice = static_cast<V*>(getPooledVoice(i));
        if (voice != nullptr)
            voice->reserveChildLists(std::max(oscillators, voice->getChildCapacity(MacroVoiceBase::kOscillatorList)),
                                     std::max(effects, voice->getChildCapacity(MacroVoiceBase::kEffectList)),
                                     std::max(modulators, voice->getChildCapacity(MacroVoiceBase::kModulatorList)));
    }
}

// ---- Voice operations

// A voice on the new note ranks before every stamp (the first stamp handed out is 1).
template <typename V>
void VoiceManagerWithMonoMode<V>::stealVoice(IVoice* newVoice)
{
    // Fades at most one voice, in two passes: first the voices whose release has begun, by oldest
    // release, then the remaining ones by oldest start. Release stamps 5 and 3 give the voice with
    // 3, unless another candidate plays the new note and ranks 0.
    constexpr std::uint32_t kSameNoteRank = 0;
    const std::uint8_t note = newVoice->getNote();
    const std::uint32_t count = getNumActiveVoices();
    V* chosen = nullptr;
    std::uint32_t best = std::numeric_limits<std::uint32_t>::max();
    for (std::uint32_t i = 0; i < count; ++i) {
        auto* voice = static_cast<V*>(getActiveVoice(i));
        // Voices with the gate on or a release still pending are left for the second pass, so a
        // held or sustained note is taken when no released one is found.
        if (voice->isFadingOut() || voice->isFinished() || voice->isGateOn() || voice->getPendingReleaseVelocity() != 0)
            continue;
        const std::uint32_t rank = voice->getNote() == note ? kSameNoteRank : voice->getReleaseStamp();
        if (rank < best) {
            best = rank;
            chosen = voice;
        }
    }
    // Nothing was chosen, so best is still at its maximum and the start stamps compete from
    // scratch.
    if (chosen == nullptr) {
        for (std::uint32_t i = 0; i < count; ++i) {
            auto* voice = static_cast<V*>(getActiveVoice(i));
            if (voice->isFadingOut() || voice->isFinished())
                continue;
            const std::uint32_t rank = voice->getNote() == note ? kSameNoteRank : voice->getStartStamp();
            if (rank < best) {
                best = rank;
                chosen = voice;
            }
        }
    }
    if (chosen != nullptr)
        chosen->setFadeRate(chosen->getDefaultFadeStep());
}

template <typename V>
IVoice* VoiceManagerWithMonoMode<V>::startVoice(std::uint8_t note, std::uint8_t velocity, std::uint8_t channel,
                                               IVoice* listener)
{
    applyPendingRequests();
    removeFinishedVoices();
    if (getPolyphony() != 1)
        return IVoiceManager::startVoice(note, velocity, channel, listener);

    // A current voice whose gate is off is in its release; legato then starts a new voice instead
    // of moving that one.
    const bool idle = currentVoice == nullptr || !currentVoice->isGateOn();
    if (trueLegato) {
        pushHeldNote(note, velocity);
        if (!idle) {
            currentVoice->setNoteAndVelocity(note, velocity, false);
            return currentVoice;
        }
    }
    // The fade comes before the start, so it does not catch the new voice.
    fadeOutActiveVoices();
    currentVoice = static_cast<V*>(IVoiceManager::startVoice(note, velocity, channel, listener));
    return currentVoice;
}

template <typename V>
void VoiceManagerWithMonoMode<V>::noteOff(std::uint8_t note, std::uint8_t velocity, std::uint8_t channel)
{
    applyPendingRequests();
    const bool mono = getPolyphony() == 1;
    if (mono && trueLegato) {
        removeHeldNote(note);
        // Releasing a key that is not the sounding one changes the stack alone: with 60 and 64
        // held and 64 sounding, letting go of 60 is not heard.
        if (currentVoice == nullptr || currentVoice->getChannel() != channel || currentVoice->getNote() != note)
            return;
        if (heldCount == 0) {
            currentVoice = nullptr;
            IVoiceManager::noteOff(note, velocity, channel);
            return;
        }
        // The newest key still down takes over: with 60 and 64 held, releasing 64 moves the voice
        // back to 60. The last argument is true for this return and false for a new key in
        // startVoice.
        const HeldNote& top = held[heldCount - 1];
        currentVoice->setNoteAndVelocity(top.note, top.velocity, true);
        return;
    }

    IVoiceManager::noteOff(note, velocity, channel);
    if (!mono)
        return;
    // Parked voices of the released key can no longer come back. Walking from the end keeps the
    // indices still to be visited valid after an erase.
    for (std::size_t i = restorable.size(); i-- > 0;) {
        V* voice = restorable[i];
        if (voice->getChannel() != channel || voice->getNote() != note)
            continue;
        restorable.erase(restorable.begin() + static_cast<std::ptrdiff_t>(i));
        pool(voice);
    }
    if (currentVoice == nullptr || currentVoice->getChannel() != channel || currentVoice->getNote() != note)
        return;
    if (restorable.empty()) {
        currentVoice = nullptr;
        return;
    }
    // The voice parked last returns, which gives last-note priority among the keys still held.
    V* restored = restorable.back();
    restorable.pop_back();
    restored->resetFade();
    addActiveVoice(restored, false);
    // The outgoing voice gets the negated step of the incoming one, so the two fades mirror each
    // other; a voice that returns without a fade-in gives a rate of 0.
    const float rate = restored->isFadingIn() ? -restored->getFadeStep() : 0.0f;
    currentVoice->setFadeRate(rate);
    currentVoice = restored;
}

template <typename V>
void VoiceManagerWithMonoMode<V>::allNotesOff(std::uint8_t channel)
{
    applyPendingRequests();
    IVoiceManager::allNotesOff(channel);
    resetMonoBookkeeping();
}

template <typename V>
void VoiceManagerWithMonoMode<V>::stopAllVoicesVirtual(bool fadeOut)
{
    // Just posts the request, so this form touches no voice on the calling thread.
    if (fadeOut) {
        requestedFadeAll.store(true, std::memory_order_release);
        return;
    }
    // Without the flag, finished voices with their gate on would be parked by releaseVoice during
    // the stop.
    releasingAll = true;
    IVoiceManager::stopAllVoicesVirtual(false);
    releasingAll = false;
    resetMonoBookkeeping();
    currentVoice = nullptr;
}

template <typename V>
void VoiceManagerWithMonoMode<V>::resetVoices()
{
    IVoiceManager::resetVoices();
    for (V* voice : restorable)
        voice->reset();
}

template <typename V>
void VoiceManagerWithMonoMode<V>::releaseSustainedNotes(std::uint8_t channel)
{
    IVoiceManager::releaseSustainedNotes(channel);
    // Nothing is parked in legato: releaseVoice does not park there, and setModes empties the list
    // on the way in.
    if (trueLegato)
        return;
    for (std::size_t i = restorable.size(); i-- > 0;) {
        V* voice = restorable[i];
        if (voice->getChannel() != channel || voice->getPendingReleaseVelocity() == 0)
            continue;
        restorable.erase(restorable.begin() + static_cast<std::ptrdiff_t>(i));
        pool(voice);
    }
}

template <typename V>
void VoiceManagerWithMonoMode<V>::releaseVoice(IVoice* voice)
{
    auto* layerVoice = static_cast<V*>(voice);
    const bool mono = getPolyphony() == 1;
    // A finished voice with its gate on was faded by a newer note while its key stayed down;
    // noteOff can bring it back. The other cases go to the pool.
    if (!releasingAll && mono && !trueLegato && monoBehavior && layerVoice->isFinished() && layerVoice->isGateOn()) {
        // Parked with its child voices: its key may come back.
        forget(layerVoice);
        restorable.push_back(layerVoice);
        return;
    }
    pool(layerVoice);
}

// The voices that will not render leave first, as the base's loop would take them off; the
// rest render in order, runs of voices that may render together as groups.
template <typename V>
bool VoiceManagerWithMonoMode<V>::processVoices(float**, float** outputs, int start, int length)
{
    applyPendingRequests();
    std::size_t i = 0;
    std::uint64_t fading = 0;
    int voiceChannels = 0;
    // The index stays put after a removal, since another voice then stands at that place. Fading
    // voices are counted before the test, so one that leaves in this call still counts, and
    // voiceChannels comes from the last voice visited, removed or not.
    while (i < getNumActiveVoices()) {
        auto* voice = static_cast<V*>(getActiveVoice(i));
        if (voice->isFadingOut())
            ++fading;
        voiceChannels = voice->getNumChannels();
        if (!voice->isStopRequested() && voice->willRender()) {
            ++i;
            continue;
        }
        releaseVoice(voice);
        removeActiveVoiceAt(i);
    }

    const std::size_t count = getNumActiveVoices();
    std::size_t first = 0;
    // Each run is compared with its lead and ends at the first voice that does not fit, which
    // leads the next run. If the third of five voices fits neither neighbour, the runs are two,
    // one and two.
    while (first < count) {
        V* group[VoiceGroup::kMaxVoices];
        auto* lead = static_cast<V*>(getActiveVoice(first));
        group[0] = lead;
        std::size_t size = 1;
        if (groupedRendering && lead->rendersApart()) {
            while (size < static_cast<std::size_t>(VoiceGroup::kMaxVoices) && first + size < count) {
                auto* next = static_cast<V*>(getActiveVoice(first + size));
                if (!next->rendersApart() || !next->sharesStagesWith(*lead))
                    break;
                group[size++] = next;
            }
        }
        if (size == 1)
            lead->process(outputs, start, length);
        else
            V::renderGroup(group, static_cast<int>(size), outputs, start, length);
        first += size;
    }

    spreadVoiceChannels(voiceChannels, outputs, start, length);
    setFadingVoiceCount(fading);
    return getNumActiveVoices() != 0;
}

// The member bodies live in this source file, so another voice type needs its own instantiation
// line here to link.
template class VoiceManagerWithMonoMode<LayerVoice>;

} // namespace Vudarar
