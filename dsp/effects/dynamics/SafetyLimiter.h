#pragma once
// Keeps a stereo signal below full scale without latency: a peak envelope run backwards through
// each block lets the gain fall before a peak arrives, then releases towards 0.99. Runs on its
// owner's audio thread; the envelope buffer is sized in prepare only.

#include "dsp/base/Z5Effect.h"

#include <cstdint>
#include <vector>

namespace Ysk::Z5M {

class SafetyLimiter : public Z5Effect {
public:
    enum Parameter { kAttack = 0, kRelease };
    static constexpr int kNumParameters = 2;
    static constexpr float kNoMemoryBelow = 0.01f;
    static constexpr float kLeftOffset = 0.01f; // added to the left magnitude only
    static constexpr float kReleaseTarget = 0.99f;

    SafetyLimiter(vqDSP_Parent* parent, vqStreamInfo* info);

    bool prepare(vqStreamInfo* info) override;
    void setParameter(int index, float value) override;
    void process(float** in, float** out, std::int64_t numFrames, std::uint64_t* flags, std::int64_t offset) override;

    float getLevel() const { return level; }
    float getAttackFactor() const { return attackFactor; }
    float getReleaseCoefficient() const { return releaseCoef; }

private:
    void processPiece(float** in, float** out, std::int64_t n, std::int64_t offset);

    std::vector<float> envelope;
    float level = 0.0f;
    float attackFactor = 0.0f;
    float releaseCoef = 0.0f;
};

} // namespace Ysk::Z5M
