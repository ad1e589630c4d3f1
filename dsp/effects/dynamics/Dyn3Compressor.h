#pragma once
// Stereo soft-knee compressor working in octaves of amplitude, with a wet/dry mix and peak,
// RMS and gain-reduction meters; its curve coefficients glide towards new settings every
// eight samples. Runs on its owner's audio thread; the meters may be read from another.

#include "dsp/base/Z5Effect.h"
#include "dsp/blocks/delay/DelayBuffer.h"
#include "dsp/effects/dynamics/DynamicsMeters.h"
#include "dsp/effects/dynamics/RmsWindow.h"
#include "dsp/blocks/smoothing/LinearGlide.h"

#include <algorithm>
#include <cstdint>

namespace Ysk::Z5M {

class Dyn3Compressor : public Z5Effect {
public:
    enum Parameter { kThreshold = 0, kRatio = 1, kKnee = 2, kAttack = 3, kRelease = 4, kOutput = 5, kMix = 6 };
    static constexpr int kNumParameters = 7;
    static constexpr int kLog2TableSize = 4097;
    static constexpr float kLog2TableFloor = -10.0f; // entry 0, for an envelope of 0
    static constexpr int kGlideInterval = 8;
    static constexpr float kHistorySeconds = 0.7f;

    // Shows 1 / (1 - 0.99 v) as "n.n:1"; parses as the Compressor's ratio.
    class vqParameterTypeRatioDyn3 : public vqParameterTypeFloat {
    public:
        vqParameterTypeRatioDyn3();
        void formatValue(char* out, std::size_t capacity, float v) const override;
        float parseValue(const char* text, float current) const override;
    };
    static const vqParameterTypeRatioDyn3* typeRatio();

    // One region of the gain curve: reduction in octaves = (a d + b) d + c.
    struct Segment {
        float a = 0.0f;
        float b = 0.0f;
        float c = 0.0f;
    };

    Dyn3Compressor(vqDSP_Parent* parent, vqStreamInfo* info);

    bool prepare(vqStreamInfo* info) override;
    void setParameter(int index, float value) override;
    void process(float** in, float** out, std::int64_t numFrames, std::uint64_t* flags, std::int64_t offset) override;
    // 'rmet', 'imtl', 'imtr', 'omtl', 'omtr', 'iRMt', 'RMmt': one float each.
    void* getData(std::uint32_t id, std::int64_t* size) override;

    // The same derivations as the parameters, for owners that hold plain settings.
    void setThreshold(float inverted); // takes 1 - v
    void setRatio(float v);
    void setKnee(float v);
    void setAttack(float v);
    void setRelease(float v);
    void setOutput(float v);

    float getLog2Entry(int i) const { return log2Table[i]; }
    float getEnvelope() const { return envelope; }
    std::int64_t getHistoryLength() const { return historyLength; }
    float getOutputGain() const { return outputGain; }

private:
    void rebuildCurve();
    void updateOutputGain();
    float timeCoefficient(float seconds) const;

    float peakOffset = 1e-10f;
    float ln2 = 0.693147f;
    float outputNorm = 0.5f;
    float ratio = 1.0f;
    float thresholdOct = 0.0f;
    float kneeOct = 0.0f;
    float kneeStart = 0.0f;
    float kneeEnd = 0.0f;
    float kneeWidth = 0.0f;
    Segment below;
    Segment knee;
    Segment above;
    float attackCoef = 1.0f;
    float releaseCoef = 0.0f;
    float glideCoef = 0.0f;
    float outputGain = 1.0f;
    float envelope = 0.0f;
    // Gliding copies.
    float outputGainNow = 1.0f;
    Segment belowNow;
    Segment kneeNow;
    Segment aboveNow;
    float kneeStartNow = 0.0f;
    float kneeWidthNow = 0.0f;
    std::int64_t glideCountdown = 1;
    float log2Table[kLog2TableSize] = {};
    StereoDynamicsMeters meters;
    RmsWindow inputRms;
    RmsWindow outputRms;
    std::int64_t historyLength = 0;
    std::int64_t historyPosition = 0;
    LinearGlide mix{1.0f, 1.0f};
};

} // namespace Ysk::Z5M
