#pragma once
// The library's basic stereo delay: Mono, Stereo or Cross (ping-pong) lines, a free or
// tempo-synced time with a left/right ratio, filtered feedback, width and mix; time and gain
// changes crossfade. Driven like any vqDSP on its owner's audio thread; never allocates there.

#include "dsp/base/Z5Effect.h"
#include "dsp/blocks/InstanceDescriptors.h"
#include "dsp/effects/delays/EnvelopeSteering.h"

#include <cstdint>
#include <memory>

namespace Ysk::Z5M {

class Delay : public Z5Effect {
public:
    enum Parameter { kMode = 0, kSync, kTime, kFeedback, kRatio, kWidth, kLowCut, kHighCut, kMix };
    enum Mode { kMono = 0, kStereo = 1, kCross = 2 };
    static constexpr int kNumParameters = 9;
    static constexpr float kMaxSeconds = 4.0f;
    static constexpr int kSyncEntries = 17;
    static constexpr int kSyncVariant = 0;
    static constexpr int kFreeVariant = 1;

    // 1 + 3999 v² ms, shown in ms below 999.5 ms and in seconds ("%.2f" "s") from there.
    class vqParameterTypeDelayTime : public vqParameterTypeSquared {
    public:
        static constexpr float kSecondsFrom = 999.5f;
        vqParameterTypeDelayTime();
        void formatValue(char* out, std::size_t capacity, float v) const override;
        void getUnit(char* out, std::size_t capacity, float v) const override;
        // Milliseconds, or seconds when the text says "s" (not "ms").
        float parseValue(const char* text, float current) const override;
    };
    static const vqParameterTypeDelayTime* typeTime();
    static const vqParameterTypeString* typeSyncList();
    static const vqParameterTypeString* typeModes();
    // The beats of each sync entry, in list order.
    static float syncBeats(int entry);

    Delay(vqDSP_Parent* parent, vqStreamInfo* info);

    bool prepare(vqStreamInfo* info) override;
    void tempoChanged(std::uint32_t changes, double positionJump) override;
    void process(float** in, float** out, std::int64_t numFrames, std::uint64_t* flags, std::int64_t offset) override;
    void setParameter(int index, float value) override;
    bool isParameterInfoDynamic(int index) override { return index == kTime; }
    // Index 2 answers this instance's own Time descriptor: the sync list or milliseconds.

    std::int32_t getCapacity() const { return capacity; }
    std::int32_t getTargetDelayLeft() const { return targetDelayL; }
    std::int32_t getTargetDelayRight() const { return targetDelayR; }
    float getFeedbackLeft() const { return feedbackL; }
    float getFeedbackRight() const { return feedbackR; }
    float getWet() const { return wet; }
    float getDry() const { return dry; }
    float getWidthGain() const { return widthGain; }
    bool isCrossfading() const { return crossfadePosition > 0.0f || changeCount != appliedCount; }

protected:
    // For a delay with a longer table: its Mix sits at mixIndex, the indices from kMix up to it
    // are its own; with steering, an input envelope scales the feedback and the wet level.
    Delay(vqDSP_Parent* parent, vqStreamInfo* info, const vqParameterInfo* table, int numParameters, int mixIndex,
          EnvelopeSteering* steering);

private:
    void applyFeedback();
    void updateTargets();
    void processPiece(float** in, float** out, std::int64_t n, std::int64_t offset);
    template <bool Crossfading, bool Steered>
    void run(float** in, float** out, std::int64_t n, std::int64_t offset);

    InstanceDescriptors descriptors;
    int numParameters = kNumParameters;
    int mixIndex = kMix;
    EnvelopeSteering* steering = nullptr;
    bool sync = true;
    int mode = kStereo;
    std::unique_ptr<float[]> ring;
    std::int32_t capacity = 0;
    std::int32_t writeIndex = 0;
    std::int32_t targetDelayL = 0, targetDelayR = 0;
    std::uint32_t appliedCount = 0, changeCount = 0;
    std::int32_t nextDelayL = 0, nextDelayR = 0;
    std::int32_t currentDelayL = 0, currentDelayR = 0;
    float wet = 0.0f, dry = 0.0f, feedbackL = 0.0f, feedbackR = 0.0f, widthGain = 0.0f;
    float wetNow = 0.0f, dryNow = 0.0f, feedbackLNow = 0.0f, feedbackRNow = 0.0f, widthGainNow = 0.0f;
    // Where the values stood when the running crossfade began.
    float wetFrom = 0.0f, dryFrom = 0.0f, feedbackLFrom = 0.0f, feedbackRFrom = 0.0f, widthGainFrom = 0.0f;
    float crossAmount = 0.0f;
    float crossfadePosition = 0.0f;
    float inputGain = 0.0f;
    float lowStateL = 0.0f, lowStateR = 0.0f, lowCutCoefficient = 0.0f;
    float highStateL = 0.0f, highStateR = 0.0f, highCutCoefficient = 1.0f;
    std::int64_t preparedBlock = 0;
};

} // namespace Ysk::Z5M
