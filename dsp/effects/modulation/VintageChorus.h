#pragma once
// Single-voice chorus with a dark delay path: both inputs and the fed-back wet signal pass a
// four-pole low-pass into a 12 ms line, one tap swept by a rounded triangle reads it with
// four-point interpolation. Its LFO keeps its pace through skipped silent blocks.
// The owner's audio thread only.

#include "dsp/base/Z5Effect.h"
#include "dsp/blocks/delay/DelayBuffer.h"
#include "dsp/blocks/smoothing/LinearGlide.h"

#include <cstdint>

namespace Ysk::Z5M {

class VintageChorus : public Z5Effect {
public:
    enum Parameter { kRate = 0, kDepth, kMix, kFeedback };
    static constexpr int kNumVisible = 3;
    static constexpr int kNumParameters = 4;
    static constexpr std::uint32_t kLfoDataId = fourCharCode("lfo ");
    static constexpr float kLineSeconds = 0.012f;
    static constexpr float kHighRateFrom = 64000.0f; // the input filter's second coefficient pair

    VintageChorus(vqDSP_Parent* parent, vqStreamInfo* info);

    bool prepare(vqStreamInfo* info) override;
    void setParameter(int index, float value) override;
    void process(float** in, float** out, std::int64_t numFrames, std::uint64_t* flags, std::int64_t offset) override;
    // 'lfo ': one float, 1 while the LFO phase is above 1, else 0.
    void* getData(std::uint32_t id, std::int64_t* size) override;

    const DelayBuffer& getLine() const { return line; }
    float getFeedbackTarget() const { return feedback.target; }
    float getWetTarget() const { return wetLeft.target; }
    float getDryTarget() const { return dryLeft.target; }
    float getInputFilterCoefficient() const { return filterCoefficient; }
    float getLfoPhase() const { return phase; }
    float getLfoIncrement() const { return increment; }

private:

    DelayBuffer line;
    std::int32_t writePos = 0;
    float phase = 0.0f;
    float increment = 0.0f;
    float lfo = 0.0f;
    float lfoCoefficient = 0.0f;
    float baseDelay = 0.0f;
    float filterCoefficient = 0.0f;
    float s1 = 0.0f, s2 = 0.0f, s3 = 0.0f, s4 = 0.0f;
    LinearGlide dryLeft, dryRight, wetLeft, wetRight, feedback, depth;
    bool changed = false;
    float lfoIndicator = 0.0f;
};

} // namespace Ysk::Z5M
