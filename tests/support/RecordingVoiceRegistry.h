#pragma once
// A stand-in for the patch's voice registry in tests of the patch host's voice pool: owns a
// voice manager, answers a fixed priority and records registrations. Header-only; link felu_dsp_z5m.

#include "dsp/host/Z5VoiceManager.h"
#include "dsp/host/Z5VoiceRegistry.h"

#include <algorithm>
#include <vector>

namespace Felu::Test {

class RecordingVoiceRegistry : public Ysk::Z5M::Z5VoiceRegistry {
public:
    static constexpr int kPriority = 10;

    RecordingVoiceRegistry(std::uint64_t blockSize, std::uint64_t count) : manager(blockSize, count)
    {
        registered.reserve(Ysk::Z5M::Z5VoiceManager::kMaxVoices);
    }
    Ysk::Z5M::Z5VoiceManager* getVoiceManager() override { return &manager; }
    int registerVoice(Ysk::Z5M::Z5Voice* voice, int group) override
    {
        registered.push_back(voice);
        lastGroup = group;
        return kPriority;
    }
    void unregisterVoice(Ysk::Z5M::Z5Voice* voice) override
    {
        ++unregistrations;
        registered.erase(std::remove(registered.begin(), registered.end(), voice), registered.end());
    }

    Ysk::Z5M::Z5VoiceManager manager;
    std::vector<Ysk::Z5M::Z5Voice*> registered; // reserved up front, so recording does not allocate
    int unregistrations = 0;
    int lastGroup = 0;
};

} // namespace Felu::Test
