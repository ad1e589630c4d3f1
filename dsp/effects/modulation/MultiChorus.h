#pragma once
// Stereo chorus of 3, 4 or 6 voices: read heads chase LFO-driven delays every 32 frames and
// never move back in time; a two-pole low cut keeps the bass out of the voices and passes it
// dry. Triangle with 6 voices runs a two-stage cascade. The owner's audio thread only.

#include "dsp/base/Z5Effect.h"
#include "dsp/blocks/delay/DelayBuffer.h"
#include "dsp/blocks/smoothing/LinearGlide.h"

#include <cstdint>

namespace Ysk::Z5M {

class MultiChorus : public Z5Effect {
public:
    enum Parameter { kRate = 0, kDepth, kPreDelay, kWidth, kLowCut, kMode, kLfoWave, kMix };
    static constexpr int kNumParameters = 8;
    static constexpr int kNumHeads = 6;
    static constexpr int kControlPeriod = 32;
    static constexpr std::int32_t kHeadStart = 100;
    static constexpr float kLineSeconds = 0.055f;
    static constexpr int kGuard = 4;
    static constexpr float kMinPreDelay = 1.01f; // frames

    MultiChorus(vqDSP_Parent* parent, vqStreamInfo* info);

    bool prepare(vqStreamInfo* info) override;
    void setParameter(int index, float value) override;
    void process(float** in, float** out, std::int64_t numFrames, std::uint64_t* flags, std::int64_t offset) override;

    static const vqParameterTypeString* typeVoices();
    static const vqParameterTypeString* typeWaves();

    const DelayBuffer& getLine(int which) const { return which == 0 ? lineA : lineB; }
    std::int32_t getRingLength() const { return ringLength; }
    float getPreDelayTarget() const { return preDelay.target; }
    float getDepthTarget() const { return depth.target; }
    float getVoiceSpacing() const { return spacing; }
    float getInnerWeight() const { return innerWeight; }
    float getHeadTarget(int head) const { return targets[head]; }

private:
    struct Head {
        std::int32_t position = kHeadStart;
        float fraction = 0.0f;
        float velocity = -1.0f;
    };
    void controlStep();
    void computeTargets();
    float readHead(Head& head, const float* s) const;

    DelayBuffer lineA, lineB;
    std::int32_t ringLength = 0; // L: positions 0..L are the ring
    std::int32_t writePos = 0;
    Head heads[kNumHeads];
    float targets[kNumHeads] = {};
    int countdown = 1;
    float phase = 0.0f;
    float increment = 0.0f;
    int voicesTarget = 1, voicesCurrent = 1;
    bool sineTarget = true, sineCurrent = true;
    float spacing = 0.4f;
    float innerWeight = 1.0f;
    LinearGlide depth, preDelay, widthFactor, lowCut, dry, wet;
    float lineGain = 0.0f;
    float bandLeft = 0.0f, lowLeft = 0.0f, bandRight = 0.0f, lowRight = 0.0f;
    float outLeft = 0.0f, outRight = 0.0f;
    bool changed = false;
};

} // namespace Ysk::Z5M
