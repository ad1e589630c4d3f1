#pragma once
// An impulse sample source over frames held in memory, keyed by path, for preparation tests.
// Counts opens so that tests can see how many preparations reached the source. One thread.

#include "engine/modules/effects/convolver/ConvolverImpulse.h"

#include <algorithm>
#include <cstdint>
#include <map>
#include <string>
#include <vector>

namespace Felu::Test {

struct MemoryImpulse {
    std::vector<float> left;
    std::vector<float> right; // empty for mono
    float sampleRate = 44100.0f;
    // More than two reports the first channel only (as the content reader does).
    std::uint32_t channels = 0; // 0: from right
    std::uint64_t claimedFrames = 0; // 0: left.size()
};

class MemoryImpulseSource : public Vor::ImpulseSampleSource {
public:
    void add(const std::string& path, MemoryImpulse impulse) { impulses[path] = std::move(impulse); }

    bool open(const std::string& path) override
    {
        ++opens;
        const auto found = impulses.find(path);
        current = found == impulses.end() ? nullptr : &found->second;
        return current != nullptr;
    }
    std::uint64_t getNumFrames() const override
    {
        return current->claimedFrames != 0 ? current->claimedFrames : current->left.size();
    }
    std::uint32_t getNumChannels() const override
    {
        if (current->channels != 0)
            return current->channels;
        return current->right.empty() ? 1u : 2u;
    }
    float getSampleRate() const override { return current->sampleRate; }
    std::uint64_t read(float* left, float* right, std::uint64_t frames) override
    {
        const std::uint64_t n = std::min<std::uint64_t>(frames, current->left.size());
        std::copy(current->left.begin(), current->left.begin() + static_cast<std::ptrdiff_t>(n), left);
        if (right != nullptr && !current->right.empty())
            std::copy(current->right.begin(), current->right.begin() + static_cast<std::ptrdiff_t>(n), right);
        return n;
    }

    int opens = 0;

private:
    std::map<std::string, MemoryImpulse> impulses;
    const MemoryImpulse* current = nullptr;
};

} // namespace Felu::Test
