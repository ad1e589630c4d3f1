#pragma once
// A stereo delay with a coloured, self-limiting loop: ping-pong with the ratio centred, two
// times sharing the longer tap's feedback otherwise; damping, resonant peak, limiter, width
// and low cut. Driven like any vqDSP on its owner's audio thread; allocates only in prepare.

#include "dsp/base/Z5Effect.h"
#include "dsp/filters/sections/Biquad.h"
#include "dsp/blocks/InstanceDescriptors.h"

#include <cstdint>
#include <memory>

namespace Ysk::Z5M {

class FinalDelay : public Z5Effect {
public:
    enum Parameter {
        kTime = 0, kSync, kRatio, kFeedback, kFdbkFilterFreq, kFdbkFilterReso, kFdbkResoFreq, kLowCut, kWidth, kMix
    };
    static constexpr int kNumParameters = 10;
    static constexpr float kMaxSeconds = 4.0f;
    static constexpr int kSyncEntries = 20;
    static constexpr int kSyncVariant = 0;
    static constexpr int kFreeVariant = 1;
    static constexpr std::uint32_t kClearDataId = 11;
    static constexpr float kLimitLevel = 0.7f;

    // 1 + (max − 1) v² ms stored (max 4000 here), shown halved: "%.0f" "ms" below 999.5 ms,
    // "%.2f" "s" from there. The plimsy delay shows its 12 s line the same way.
    class ParameterInfoDelayTime : public vqParameterTypeSquared {
    public:
        static constexpr float kSecondsFrom = 999.5f;
        explicit ParameterInfoDelayTime(float maxStoredMs = 4000.0f);
        void formatValue(char* out, std::size_t capacity, float v) const override;
        void getUnit(char* out, std::size_t capacity, float v) const override;
        // The shown time: milliseconds, or seconds when the text says "s".
        float parseValue(const char* text, float current) const override;
    };
    static const ParameterInfoDelayTime* typeTime();
    static const vqParameterTypeString* typeSyncList();
    // The beats of each sync entry, in list order ("1/4" is one beat).
    static float syncBeats(int entry);

    FinalDelay(vqDSP_Parent* parent, vqStreamInfo* info);

    bool setData(std::uint32_t id, const void* data, std::int64_t size) override;
    bool prepare(vqStreamInfo* info) override;
    void tempoChanged(std::uint32_t changes, double positionJump) override;
    void process(float** in, float** out, std::int64_t numFrames, std::uint64_t* flags, std::int64_t offset) override;
    bool handleMidi(const std::uint8_t* message) override;
    void setParameter(int index, float value) override;
    bool isParameterInfoDynamic(int index) override { return index == kTime; }
    void reset(bool hard) override;

    std::int32_t getLineLength() const { return lineLength; }
    std::int32_t getTargetOffsetLeft() const { return targetL; }
    std::int32_t getTargetOffsetRight() const { return targetR; }
    float getOutputGainLeft() const { return outGainL; }
    float getOutputGainRight() const { return outGainR; }
    float getWet() const { return wet; }
    float getDry() const { return dry; }
    float getResonanceCompensation() const { return resoCompensation; }
    bool isClearPending() const { return clearRequest; }

private:
    void updateTimes();
    void updateOutputGains();
    void applyPeak(bool resetState);
    void processPiece(float** in, float** out, std::int64_t n, std::int64_t offset);

    InstanceDescriptors descriptors;
    std::unique_ptr<float[]> line;
    std::int32_t lineSize = 0;
    std::int32_t lineLength = 0;
    std::int32_t writePos = 0;
    Biquad peak;
    bool sync = true;
    bool ratioActive = false;
    std::int32_t targetL = 2, targetR = 1;
    std::uint32_t latchedCount = 0, changeCount = 0;
    std::int32_t newL = 2, newR = 1, oldL = 2, oldR = 1;
    float wet = 0.0f, dry = 1.0f, feedback = 0.0f, narrowing = 0.0f;
    float wetNow = 0.0f, dryNow = 1.0f, feedbackNow = 0.0f, narrowingNow = 0.0f;
    float crossfadePosition = 0.0f;
    float writeGain = 0.0f;
    float lowL = 0.0f, lowR = 0.0f, lowCutCoefficient = 0.0f;
    float dampL = 0.0f, dampR = 0.0f, dampCoefficient = 1.0f;
    float outGainL = 1.0f, outGainR = 1.0f;
    float resoCompensation = 1.0f;
    float limiterEnvelope = 0.0f, attackCoefficient = 0.0f, releaseCoefficient = 0.0f;
    float resoFrequency = 1000.0f, resoGain = 1.0f;
    bool clearRequest = true;
    std::int64_t preparedBlock = 0;
};

} // namespace Ysk::Z5M
