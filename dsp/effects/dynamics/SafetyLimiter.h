#pragma once
// Keeps a stereo signal below full scale without latency: a peak envelope that holds each peak
// and decays along the attack factor sets a gain of 1 / envelope above full scale, released
// towards 0.99. Causal and frame by frame, so the output is the same at any host block size (a
// look-ahead inside the host's block would make the gain depend on where the blocks end). Runs
// on its owner's audio thread.

#include "dsp/base/Z5Effect.h"

#include <cstdint>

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
    float getPeakEnvelope() const { return peakEnvelope; }
    float getAttackFactor() const { return attackFactor; }
    float getReleaseCoefficient() const { return releaseCoef; }

private:
    float peakEnvelope = 0.0f; // carried from frame to frame across blocks
    float level = 0.0f;
    float attackFactor = 0.0f;
    float releaseCoef = 0.0f;
};

} // namespace Ysk::Z5M
