#pragma once
// The patch's pool of at most 64 voice blocks, allocated once at construction and lent to
// voice users; when the polyphony is used up the quietest voice is taken away. Built while
// the patch is not processing; allocate, free and steal run on its thread and never allocate.

#include "dsp/host/Z5Voice.h"

#include <cstddef>
#include <cstdint>

namespace Ysk::Z5M {

class Z5VoiceManager {
public:
    static constexpr int kMaxVoices = 64;
    static constexpr std::size_t kBlockAlignment = 32;
    // Builds the header (or a derived voice type) in a zeroed block.
    using VoiceConstructor = Z5Voice* (*)(void* block);

    template <typename VoiceType>
    static Z5Voice* constructVoice(void* block)
    {
        return new (block) VoiceType();
    }

    // count is clamped to 0..kMaxVoices; blockSize to at least the header. A derived voice
    // type needs a blockSize of at least its own size.
    Z5VoiceManager(std::uint64_t blockSize, std::uint64_t count, VoiceConstructor construct = nullptr);
    ~Z5VoiceManager();
    Z5VoiceManager(const Z5VoiceManager&) = delete;
    Z5VoiceManager& operator=(const Z5VoiceManager&) = delete;

    void setPolyphony(int n);
    int getPolyphony() const { return polyphony; }
    int getActiveCount() const { return activeCount; }
    std::uint64_t getCount() const { return count; }
    std::uint64_t getBlockSize() const { return blockSize; }
    Z5Voice* getVoice(int index) const;
    // Newest first.
    const Z5VoiceSlot* getActiveHead() const { return activeHead; }

    // A free voice for user, or the quietest active one taken from its owner; null only when
    // nothing is active and the polyphony allows no voice.
    Z5Voice* allocateVoice(Z5VoiceUser* user);
    // Ignores a voice that is not handed out.
    void freeVoice(Z5Voice* voice);
    // Takes the quietest active voice away: through its owner's removeVoice when remove is
    // set, otherwise with voiceEnded and a free.
    void stealQuietest(bool remove);
    // Owner chain: the head or a later started voice of level at most the best (last of
    // equals wins). Patch chain: later voices are weighed with a decaying bias.
    static Z5Voice* findQuietestVoice(Z5Voice* head, bool patchChain);

    static constexpr float kPatchChainBias = 1.0f;
    static constexpr float kPatchChainBiasDecay = 0.9f;

private:
    Z5VoiceSlot* findQuietestSlot() const;
    void releaseSlot(Z5VoiceSlot* slot);

    std::uint64_t blockSize = 0;
    std::uint64_t count = 0;
    Z5VoiceSlot slots[kMaxVoices];
    Z5VoiceSlot* freeHead = nullptr;
    Z5VoiceSlot* activeHead = nullptr;
    int activeCount = 0;
    int polyphony = 0;
};

} // namespace Ysk::Z5M
