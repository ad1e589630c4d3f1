#pragma once
// A key or velocity range with linear fades at both edges; a plain value inside its owner,
// read on the audio thread.

#include <cstdint>

namespace Ysk::Z5M {

class KeyRange {
public:
    static constexpr int kLowest = 0;
    static constexpr int kHighest = 127;

    void setLowKey(int key) { low = key; }
    void setHighKey(int key) { high = key; }
    // A fade over w keys: step 1 / (w + 1).
    void setFadeInWidth(int w) { fadeInStep = 1.0f / static_cast<float>(w + 1); }
    void setFadeOutWidth(int w) { fadeOutStep = 1.0f / static_cast<float>(w + 1); }

    float gainFor(int n) const
    {
        if (n < low || n > high)
            return 0.0f;
        const float g = static_cast<float>(n - low + 1) * fadeInStep;
        if (g < 1.0f)
            return g;
        const float out = static_cast<float>(high - n + 1) * fadeOutStep;
        return out < 1.0f ? out : 1.0f;
    }

private:
    std::int32_t low = kLowest;
    std::int32_t high = kHighest;
    float fadeInStep = 1.0f;
    float fadeOutStep = 1.0f;
};

} // namespace Ysk::Z5M
