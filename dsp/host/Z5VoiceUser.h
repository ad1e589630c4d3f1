#pragma once
// Mix-in of the patch host's instruments: borrows voices from the patch's pool, keeps its
// own chain of them (newest first) and gives them back. attach runs before processing;
// everything else on the patch's processing thread, without allocation.

#include "dsp/host/Z5Voice.h"
#include "dsp/host/Z5VoiceRegistry.h"

#include <cstdint>

namespace Ysk::Z5M {

class Z5VoiceManager;

class Z5VoiceUser {
public:
    static constexpr int kDefaultPriorityOffset = 1;

    Z5VoiceUser() = default;
    Z5VoiceUser(const Z5VoiceUser&) = delete;
    Z5VoiceUser& operator=(const Z5VoiceUser&) = delete;

    // The manager takes the voice away: declick, unregister and unlink; the block stays pooled.
    virtual void voiceEnded(Z5Voice* voice, Z5DeclickPair* declick);
    // Declick, then unlink and free the voice.
    virtual void removeVoice(Z5Voice* voice, Z5DeclickPair* declick);
    virtual void removeVoiceWithEvents(Z5Voice* voice, Z5DeclickPair* declick);
    // Frees every voice still held.
    virtual ~Z5VoiceUser();
    // Binds the patch and its pool and forgets any voices; precedes every other use.
    virtual void attach(Z5VoiceRegistry* registry);
    virtual void releaseAll();
    // A voice linked at the head of the chain and registered with the patch; null (with the
    // chain and counts unchanged) when the pool answers none.
    virtual Z5Voice* allocateVoice(int group, Z5DeclickPair* declick);
    // Unregisters and frees; callers unlink the voice first.
    virtual void freeVoice(Z5Voice* voice);
    virtual void setMaxVoices(int n) { maxVoices = n; }
    virtual void setPriorityOffset(int n) { priorityOffset = n; }

    // Moves the voice to the head of the chain, linking it in when it is not there.
    void moveToFront(Z5Voice* voice);

    Z5Voice* getVoices() const { return voices; }
    int getVoiceCount() const { return voiceCount; }
    int getMaxVoices() const { return maxVoices; }
    int getPriorityOffset() const { return priorityOffset; }
    Z5VoiceManager* getManager() const { return manager; }

protected:
    // True when the voice was in the chain and is now unlinked.
    bool unlink(Z5Voice* voice);
    static void addDeclick(Z5Voice* voice, Z5DeclickPair* declick);

    Z5VoiceRegistry* patch = nullptr;
    Z5VoiceManager* manager = nullptr;
    Z5Voice* voices = nullptr;
    std::int32_t voiceCount = 0;
    std::int32_t maxVoices = 0;
    std::int32_t priorityOffset = kDefaultPriorityOffset;
};

} // namespace Ysk::Z5M
