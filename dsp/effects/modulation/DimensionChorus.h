#pragma once
// Spatial chorus: two taps of one short line move in opposite directions around a base delay,
// driven by a slow triangle; the high-passed input and the taps are subtracted from the dry
// signal, weighted per output by the stereo spread. The owner's audio thread only.

#include "dsp/base/Z5Effect.h"
#include "dsp/blocks/delay/DelayBuffer.h"
#include "dsp/blocks/smoothing/LinearGlide.h"

#include <cstdint>

namespace Ysk::Z5M {

class DimensionChorus : public Z5Effect {
public:
    enum Parameter { kSpeed = 0, kDepth, kIntensity, kSpread, kMix, kMonoMode };
    static constexpr int kNumVisible = 5;
    static constexpr int kNumParameters = 6;
    static constexpr float kLineSeconds = 0.0165f;

    DimensionChorus(vqDSP_Parent* parent, vqStreamInfo* info);

    bool prepare(vqStreamInfo* info) override;
    void setParameter(int index, float value) override;
    void process(float** in, float** out, std::int64_t numFrames, std::uint64_t* flags, std::int64_t offset) override;

    const DelayBuffer& getLine() const { return line; }
    bool hasPendingRamps() const { return changed; }

private:
    float readAt(float position) const;

    DelayBuffer line;
    std::int32_t writePos = 0;
    float phase = 0.0f;
    float increment = 0.0f;
    float highPass = 0.0f;
    float previousInput = 0.0f;
    float filtered = 0.0f;
    LinearGlide baseDelay, depth, spreadDelay, wet, weight;
    bool mono = false;
    bool changed = false;
};

} // namespace Ysk::Z5M
