#pragma once
// What a voice user needs from its patch: the shared voice pool and the patch-wide voice
// bookkeeping (exclusive groups, the patch's voice limit and priorities). The patch
// implements it; calls come from the patch's processing thread.

namespace Ysk::Z5M {

class Z5Voice;
class Z5VoiceManager;

class Z5VoiceRegistry {
public:
    virtual Z5VoiceManager* getVoiceManager() = 0;
    // Links a started voice into the patch's chain; returns the patch priority for it.
    virtual int registerVoice(Z5Voice* voice, int group) = 0;
    virtual void unregisterVoice(Z5Voice* voice) = 0;

protected:
    ~Z5VoiceRegistry() = default;
};

} // namespace Ysk::Z5M
