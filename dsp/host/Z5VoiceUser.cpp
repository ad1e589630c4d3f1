/*
 * Lends voices out of a shared pool to one owner and threads them on a singly linked chain.
 * Allocation makes room under the owner's own limit, takes a pooled voice, links it at the head
 * and registers it with the patch. Giving back runs the other way: unlink, unregister, return to
 * the pool, count down. The limit test trusts voiceCount alone, so the count must follow the
 * chain.
 */
#include "dsp/host/Z5VoiceUser.h"

#include "dsp/host/Z5VoiceManager.h"

namespace Ysk::Z5M {

Z5VoiceUser::~Z5VoiceUser()
{
    Z5Voice* voice = voices;
    voices = nullptr;
    while (voice != nullptr) {
        Z5Voice* following = voice->nextOfOwner;
        voice->nextOfOwner = nullptr;
        // The derived part is already destroyed here, so the base version is named outright. The
        // patch and manager must outlive a user that still holds voices.
        Z5VoiceUser::freeVoice(voice);
        voice = following;
    }
}

void Z5VoiceUser::addDeclick(Z5Voice* voice, Z5DeclickPair* declick)
{
    if (declick == nullptr || voice == nullptr)
        return;
    declick->left += voice->lastOutputLeft();
    declick->right += voice->lastOutputRight();
}

bool Z5VoiceUser::unlink(Z5Voice* voice)
{
    if (voice == nullptr)
        return false;
    // Walking the address of the link rather than the voice lets the head and a middle entry be
    // removed by the same assignment.
    for (Z5Voice** link = &voices; *link != nullptr; link = &(*link)->nextOfOwner) {
        if (*link == voice) {
            *link = voice->nextOfOwner;
            voice->nextOfOwner = nullptr;
            return true;
        }
    }
    return false;
}

void Z5VoiceUser::voiceEnded(Z5Voice* voice, Z5DeclickPair* declick)
{
    addDeclick(voice, declick);
    // A voice that is not in the chain stops here, so a repeated call cannot count it down twice.
    if (!unlink(voice))
        return;
    if (patch != nullptr)
        patch->unregisterVoice(voice);
    --voiceCount;
}

void Z5VoiceUser::removeVoice(Z5Voice* voice, Z5DeclickPair* declick)
{
    addDeclick(voice, declick);
    if (unlink(voice))
        freeVoice(voice);
}

void Z5VoiceUser::removeVoiceWithEvents(Z5Voice* voice, Z5DeclickPair* declick)
{
    addDeclick(voice, declick);
    if (unlink(voice))
        freeVoice(voice);
}

void Z5VoiceUser::attach(Z5VoiceRegistry* registry)
{
    patch = registry;
    manager = registry != nullptr ? registry->getVoiceManager() : nullptr;
    voices = nullptr;
    voiceCount = 0;
    maxVoices = 0;
}

void Z5VoiceUser::releaseAll()
{
    Z5Voice* voice = voices;
    voices = nullptr;
    while (voice != nullptr) {
        Z5Voice* following = voice->nextOfOwner;
        voice->nextOfOwner = nullptr;
        freeVoice(voice);
        voice = following;
    }
}

Z5Voice* Z5VoiceUser::allocateVoice(int group, Z5DeclickPair* declick)
{
    if (manager == nullptr)
        return nullptr;
    // A limit of 0 means no limit of its own; only the pool then decides.
    if (maxVoices != 0 && voiceCount >= maxVoices) {
        if (Z5Voice* quietest = Z5VoiceManager::findQuietestVoice(voices, false)) {
            if (quietest->hasEvents)
                removeVoiceWithEvents(quietest, declick);
            else
                removeVoice(quietest, declick);
        }
    }
    Z5Voice* voice = manager->allocateVoice(this);
    if (voice == nullptr)
        return nullptr;
    // Counted only now, because the pool may have taken one of this user's own voices during the
    // call.
    ++voiceCount;
    voice->nextOfOwner = voices;
    voices = voice;
    voice->state = Z5Voice::kStarted;
    voice->group = group;
    const int patchPriority = patch != nullptr ? patch->registerVoice(voice, group) : 0;
    voice->priority = static_cast<float>(patchPriority + priorityOffset);
    voice->hasEvents = false;
    return voice;
}

void Z5VoiceUser::freeVoice(Z5Voice* voice)
{
    if (voice == nullptr)
        return;
    if (patch != nullptr)
        patch->unregisterVoice(voice);
    if (manager != nullptr)
        manager->freeVoice(voice);
    --voiceCount;
}

void Z5VoiceUser::moveToFront(Z5Voice* voice)
{
    if (voice == nullptr)
        return;
    unlink(voice);
    voice->nextOfOwner = voices;
    voices = voice;
}

} // namespace Ysk::Z5M
