#pragma once
// Stereo chorus: one line fed by both inputs, two taps swept by one LFO with a phase offset
// between them, feedback from both taps. Owned by the effect adapter, a patch or an embedding
// module; all calls on the owner's audio thread.

#include "dsp/base/Z5Effect.h"
#include "dsp/blocks/delay/DelayBuffer.h"
#include "dsp/blocks/smoothing/LinearGlide.h"

#include <cstdint>

namespace Ysk::Z5M {

class Chorus : public Z5Effect {
public:
    enum Parameter { kRate = 0, kDepth, kPreDelay, kFeedback, kLfoWave, kLfoPhase, kMix };
    static constexpr int kNumParameters = 7;
    static constexpr std::uint32_t kLfoDataId = fourCharCode("lfo ");
    static constexpr float kLineSeconds = 0.05f;
    static constexpr int kGuard = 3;

    Chorus(vqDSP_Parent* parent, vqStreamInfo* info);

    bool prepare(vqStreamInfo* info) override;
    void setParameter(int index, float value) override;
    void process(float** in, float** out, std::int64_t numFrames, std::uint64_t* flags, std::int64_t offset) override;
    // 'lfo ': one float, 1 while the left tap's LFO falls, else 0.
    void* getData(std::uint32_t id, std::int64_t* size) override;

    const DelayBuffer& getLine() const { return line; }
    float getFeedbackTarget() const { return feedback.target; }
    bool hasPendingRamps() const { return changed; }

private:
    float readTap(float delay) const;

    DelayBuffer line;
    std::int32_t writePos = 0;
    float phase = 0.0f;
    float increment = 0.0f;
    bool sine = false;
    float tapPhase = 0.0f;
    float stateLeft = 0.0f;
    float stateRight = 0.0f;
    LinearGlide dry, lineInput, depth, preDelay, feedback, offsetPhase;
    bool changed = false;
    float lfoIndicator = 0.0f;
};

} // namespace Ysk::Z5M
