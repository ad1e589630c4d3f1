#pragma once
// One line of the DJ reverb's tank: six allpass stages in series sharing one ring length and
// write position, whose delays glide linearly to new values. Held by value by DJReverbTank;
// everything runs on the owner's audio thread except setLength, which runs in its prepare.

#include <cstdint>
#include <vector>

namespace Ysk::Z5M {

class GlidingAllpassChain {
public:
    static constexpr int kStages = 6;
    static constexpr int kEarlyTapStage = 2; // stage 3, counted from 0
    static constexpr float kInputOffset = 1e-18f;

    // Rings of length + 1 floats (reallocated only when the size changes), emptied.
    void setLength(std::int32_t length);
    void clearRings();

    // Sets every stage's delay at once (held to 1 .. length − 1) and ends a glide.
    void snapDelays(const float* targets);
    // Every stage moves to its target in `samples` equal steps.
    void glideTo(const float* targets, std::int32_t samples);

    float process(float x)
    {
        if (glideCount >= 1) {
            for (int i = 0; i < kStages; ++i)
                delay[i] += delayStep[i];
            // The last step lands on the targets exactly, whatever the sum of steps rounded to.
            if (--glideCount == 0)
                for (int i = 0; i < kStages; ++i)
                    delay[i] = glideTarget[i];
        }
        float u = x + kInputOffset;
        const std::int32_t w = writeIndex;
        for (int i = 0; i < kStages; ++i) {
            std::int32_t r = w + static_cast<std::int32_t>(delay[i]);
            if (r > lastIndex)
                r -= length;
            float* ring = buffers[i].data();
            const float y = ring[r] - coefficient[i] * u;
            ring[w] = u + coefficient[i] * y;
            u = y;
            if (i == kEarlyTapStage)
                stage3Output = y;
        }
        writeIndex = w == 0 ? lastIndex : w - 1;
        return u;
    }

    float coefficient[kStages] = {};
    float delay[kStages] = {};
    float delayStep[kStages] = {};
    float glideTarget[kStages] = {};
    std::int32_t glideCount = 0;
    float stage3Output = 0.0f;

    std::int32_t getLength() const { return length; }
    float getMaxDelay() const { return maxDelay; }

private:
    std::vector<float> buffers[kStages];
    std::int32_t length = 0;
    std::int32_t lastIndex = 0;
    float maxDelay = 0.0f;
    std::int32_t writeIndex = 0;
};

} // namespace Ysk::Z5M
