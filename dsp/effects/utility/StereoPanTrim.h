#pragma once
// A two-by-two stereo matrix: each input channel has its own level, its own linear pan between
// the outputs and its own polarity towards each output. The owner's audio thread.

#include "dsp/base/Z5Effect.h"

#include <cstdint>

namespace Ysk::Z5M {

class StereoPanTrim : public Z5Effect {
public:
    enum Parameter { kLevelL = 0, kPanL, kPhaseLL, kPhaseLR, kLevelR, kPanR, kPhaseRL, kPhaseRR };
    static constexpr int kNumParameters = 8;
    static constexpr float kLevelScale = 4.0f; // 4 v²: v ½ is unity

    StereoPanTrim(vqDSP_Parent* parent, vqStreamInfo* info);

    bool prepare(vqStreamInfo* info) override;
    void setParameter(int index, float value) override;
    void process(float** in, float** out, std::int64_t numFrames, std::uint64_t* flags, std::int64_t offset) override;

    static const vqParameterTypeString* typePhase();

    // Input channel `from` to output channel `to`, the target of the glide.
    float getGainTarget(int from, int to) const { return target[from * 2 + to]; }

private:
    enum Path { kLL = 0, kLR, kRL, kRR, kNumPaths };

    void applySide(int levelIndex, int pathToOwn, int pathToOther);

    float target[kNumPaths] = {};
    float current[kNumPaths] = {};
    bool changed = false;
};

} // namespace Ysk::Z5M
