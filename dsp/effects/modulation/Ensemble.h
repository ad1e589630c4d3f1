#pragma once
// Three-voice ensemble chorus: one line fed by both inputs with fixed feedback, three read heads
// that a servo steers every 64 frames towards delays one slow LFO moves (heads never move back
// in time), a width term between the first two voices. The owner's audio thread only.

#include "dsp/base/Z5Effect.h"
#include "dsp/blocks/delay/DelayBuffer.h"
#include "dsp/blocks/smoothing/LinearGlide.h"

#include <cstdint>

namespace Ysk::Z5M {

class Ensemble : public Z5Effect {
public:
    enum Parameter { kRate = 0, kDepth, kDelay, kShimmer, kWidth, kMix };
    static constexpr int kNumParameters = 6;
    static constexpr int kNumVoices = 3;
    static constexpr int kControlPeriod = 64;
    static constexpr std::int32_t kHeadStart = 100;
    static constexpr float kLineSeconds = 0.05f;

    Ensemble(vqDSP_Parent* parent, vqStreamInfo* info);

    bool prepare(vqStreamInfo* info) override;
    void setParameter(int index, float value) override;
    void process(float** in, float** out, std::int64_t numFrames, std::uint64_t* flags, std::int64_t offset) override;

    const DelayBuffer& getLine() const { return line; }
    std::int32_t getHeadIndex(int voice) const { return voices[voice].index; }
    float getHeadIncrement(int voice) const { return voices[voice].increment; }
    float getLineInput() const { return lineInput.current; }

private:
    struct Voice {
        std::int32_t index = kHeadStart;
        float fraction = 0.0f;
        float increment = 0.0f;
    };
    void controlStep();

    DelayBuffer line;
    std::int32_t writePos = 0;
    int controlCountdown = 1;
    Voice voices[kNumVoices];
    float phase = 0.0f;
    float lfoIncrement = 0.0f;
    LinearGlide depth, delay, shimmer; // control rate
    LinearGlide width, dry, lineInput; // block ramps
    bool changed = false;
};

} // namespace Ysk::Z5M
