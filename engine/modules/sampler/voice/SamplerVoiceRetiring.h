#pragma once
// Voices that left their note but still hold references to release or have commands
// queued on another thread. Sized on the UI thread with the pool; `add` and
// `collectRetired` run on the audio thread and never allocate.

#include "engine/modules/sampler/voice/SamplerVoiceHost.h"

#include <cstddef>
#include <cstdint>
#include <vector>

namespace Vor {

class SamplerVoiceRetiring {
public:
    // Pause between checks while the UI thread waits for busy voices.
    static constexpr int kSettleSleepMs = 1;

    // UI thread, while the audio thread is not using the list.
    void reserve(std::size_t voices);

    // Audio thread. Each voice is added at most once, so a list sized to the pool never fills.
    bool add(SamplerVoice* voice);
    // Audio thread, once per block: hands parked references over and returns every
    // voice that has nothing left to wait for to `pool`. Answers how many went back.
    std::size_t collectRetired(SamplerVoicePool& pool);
    // UI thread, with the audio thread stopped: waits until no voice is busy, drops
    // what is parked and returns every voice to `pool`.
    void settle(SamplerVoicePool& pool);

    std::size_t size() const { return voices.size(); }
    bool contains(const SamplerVoice* voice) const;
    // Voices that had to wait here since construction.
    std::uint64_t getNumRetired() const { return retired; }

private:
    std::vector<SamplerVoice*> voices;
    std::uint64_t retired = 0;
};

} // namespace Vor
