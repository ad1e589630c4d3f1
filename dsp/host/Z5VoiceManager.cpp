/*
 * Keeps a fixed pool of voices and lends them to users, taking the quietest one when none may be
 * added. The constructor makes all blocks and later calls only relink slots, which sit either in a
 * singly linked free list or a doubly linked active list. allocateVoice moves a slot to the active
 * list or changes its owner in place; freeVoice and stealQuietest return it through releaseSlot. A
 * voice's poolIndex leads back to its slot, so it must not change.
 */
#include "dsp/host/Z5VoiceManager.h"

#include "dsp/host/Z5VoiceUser.h"

#include <algorithm>
#include <cstring>
#include <new>

namespace Ysk::Z5M {

namespace {

Z5Voice* constructHeader(void* block) { return new (block) Z5Voice(); }

std::uint64_t roundedBlockSize(std::uint64_t size)
{
    // Rounds up to a whole multiple: with an alignment of 16, a size of 100 would become 112.
    const std::uint64_t alignment = Z5VoiceManager::kBlockAlignment;
    return (size + alignment - 1) / alignment * alignment;
}

} // namespace

Z5VoiceManager::Z5VoiceManager(std::uint64_t requestedBlockSize, std::uint64_t requestedCount,
                               VoiceConstructor construct)
    : blockSize(std::max<std::uint64_t>(requestedBlockSize, sizeof(Z5Voice))),
      count(std::min<std::uint64_t>(requestedCount, kMaxVoices))
{
    if (construct == nullptr)
        construct = constructHeader;
    const std::uint64_t allocated = roundedBlockSize(blockSize);
    for (std::uint64_t i = 0; i < count; ++i) {
        void* block = ::operator new[](allocated, std::align_val_t(kBlockAlignment));
        // Zeroing comes before construction, so the part of the block behind the constructed
        // object starts at zero too.
        std::memset(block, 0, blockSize);
        Z5Voice* voice = construct(block);
        // Set after construct, because the voice's own initialiser puts 0 here.
        voice->poolIndex = static_cast<std::int32_t>(i);
        slots[i].voice = voice;
        slots[i].next = i + 1 < count ? &slots[i + 1] : nullptr;
    }
    freeHead = count > 0 ? &slots[0] : nullptr;
    polyphony = static_cast<int>(count);
}

Z5VoiceManager::~Z5VoiceManager()
{
    for (std::uint64_t i = 0; i < count; ++i) {
        Z5Voice* voice = slots[i].voice;
        // The voice pointer doubles as the block address, so construct must return a voice that
        // begins at the start of its block.
        void* block = voice;
        voice->~Z5Voice();
        ::operator delete[](block, std::align_val_t(kBlockAlignment));
    }
}

// Active voices above a lowered limit keep playing. With 24 active and a limit of 16,
// allocateVoice takes over active voices until enough have been freed.
void Z5VoiceManager::setPolyphony(int n) { polyphony = std::min(n, static_cast<int>(count)); }

Z5Voice* Z5VoiceManager::getVoice(int index) const
{
    return index >= 0 && static_cast<std::uint64_t>(index) < count ? slots[index].voice : nullptr;
}

Z5VoiceSlot* Z5VoiceManager::findQuietestSlot() const
{
    Z5VoiceSlot* quietest = activeHead;
    // On equal levels the voice nearer the list head wins. An empty list gives null.
    for (Z5VoiceSlot* slot = activeHead; slot != nullptr; slot = slot->next)
        if (slot->voice->level < quietest->voice->level)
            quietest = slot;
    return quietest;
}

Z5Voice* Z5VoiceManager::allocateVoice(Z5VoiceUser* user)
{
    Z5VoiceSlot* slot = nullptr;
    if (activeCount < polyphony && freeHead != nullptr) {
        ++activeCount;
        slot = freeHead;
        // The free list's link is read before next is reused for the active list.
        freeHead = slot->next;
        slot->previous = nullptr;
        slot->next = activeHead;
        if (activeHead != nullptr)
            activeHead->previous = slot;
        activeHead = slot;
    } else {
        // Reached with nothing to steal, as with an empty pool or a polyphony of 0.
        if (activeHead == nullptr)
            return nullptr;
        slot = findQuietestSlot();
        // The previous owner is told while the voice still names it as owner; the new owner is
        // written afterwards. activeCount stays, since one user replaces another.
        if (Z5VoiceUser* previousOwner = slot->voice->owner)
            previousOwner->voiceEnded(slot->voice, nullptr);
    }
    slot->owner = user;
    slot->voice->owner = user;
    slot->voice->level = Z5Voice::kNewVoiceLevel;
    return slot->voice;
}

// The slot must be active, or activeCount and the links go wrong. It goes to the front of the free
// list, so the voice freed last is handed out first.
void Z5VoiceManager::releaseSlot(Z5VoiceSlot* slot)
{
    slot->voice->owner = nullptr;
    slot->owner = nullptr;
    --activeCount;
    if (slot->previous != nullptr)
        slot->previous->next = slot->next;
    else
        activeHead = slot->next;
    if (slot->next != nullptr)
        slot->next->previous = slot->previous;
    slot->previous = nullptr;
    slot->next = freeHead;
    freeHead = slot;
}

void Z5VoiceManager::freeVoice(Z5Voice* voice)
{
    if (voice == nullptr || voice->poolIndex < 0 || static_cast<std::uint64_t>(voice->poolIndex) >= count)
        return;
    Z5VoiceSlot* slot = &slots[voice->poolIndex];
    // Rejects a voice from another pool with the same index, and a slot without an owner, so
    // freeing twice does not count down twice.
    if (slot->voice != voice || slot->owner == nullptr)
        return;
    releaseSlot(slot);
}

void Z5VoiceManager::stealQuietest(bool remove)
{
    if (activeHead == nullptr)
        return;
    Z5VoiceSlot* slot = findQuietestSlot();
    Z5Voice* voice = slot->voice;
    Z5VoiceUser* owner = voice->owner;
    if (remove) {
        // On this path releasing the slot is left to the owner's removeVoice.
        if (owner != nullptr)
            owner->removeVoice(voice, nullptr);
        return;
    }
    if (owner != nullptr)
        owner->voiceEnded(voice, nullptr);
    // voiceEnded may already have freed the voice; a second release would corrupt the count and
    // the lists.
    if (slot->owner != nullptr)
        releaseSlot(slot);
}

Z5Voice* Z5VoiceManager::findQuietestVoice(Z5Voice* head, bool patchChain)
{
    if (head == nullptr)
        return nullptr;
    // The head is the fallback whatever its state; later voices must have a state above 0. Because
    // the comparisons use <=, a tie goes to the voice further down the chain.
    Z5Voice* best = head;
    float bestLevel = head->level;
    if (!patchChain) {
        for (Z5Voice* voice = head->nextOfOwner; voice != nullptr; voice = voice->nextOfOwner) {
            if (voice->state > 0 && voice->level <= bestLevel) {
                best = voice;
                bestLevel = voice->level;
            }
        }
        return best;
    }
    float bias = kPatchChainBias;
    for (Z5Voice* voice = head->nextOfPatch; voice != nullptr; voice = voice->nextOfPatch) {
        // The head competes with its plain level, the voices after it with a bias that is
        // multiplied by the decay at each link, skipped voices included. bestLevel then holds the
        // biased weight, not the level.
        const float weight = voice->level + bias;
        if (voice->state > 0 && weight <= bestLevel) {
            best = voice;
            bestLevel = weight;
        }
        bias *= kPatchChainBiasDecay;
    }
    return best;
}

} // namespace Ysk::Z5M
