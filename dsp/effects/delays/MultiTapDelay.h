#pragma once
// A rhythmic delay with five panned taps at fractions of one master time and a loop that feeds
// the signal at a From tap back to a To point, so that the taps between them repeat. Driven like
// any vqDSP on its owner's audio thread; allocates only in prepare.

#include "dsp/base/Z5Effect.h"
#include "dsp/blocks/InstanceDescriptors.h"

#include <cstdint>
#include <memory>

namespace Ysk::Z5M {

class MultiTapDelay : public Z5Effect {
public:
    enum Parameter { kSync = 0, kDelay, kFeedback, kFrom, kTo, kLowCut, kHighCut, kMix, kFirstTap, kPreset = 28 };
    enum TapField { kTapOn = 0, kTapDelay, kTapLevel, kTapPan, kTapFields };
    static constexpr int kNumTaps = 5;
    static constexpr int kNumVisible = 28;
    static constexpr int kNumParameters = 29;
    static constexpr int kNumPresets = 17;
    static constexpr float kMaxSeconds = 4.0f;
    static constexpr std::uint32_t kPresetDataId = 28;
    static constexpr std::uint32_t kLoopDataId = 30; // non-null while the loop has a length
    static constexpr std::uint32_t kFitsDataId = 31; // non-null while the synced time fits unhalved

    // The normalised values of parameters 8..27 (per tap: on, delay, level, pan).
    struct TapPreset {
        float values[kNumTaps * kTapFields];
    };

    // A time that is a share of a maximum: seconds (free, squared) or sixteenths (synced).
    class vqParameterTypeDelay : public vqParameterTypeFloat {
    public:
        static constexpr float kSecondsFrom = 0.9995f;
        vqParameterTypeDelay(float maximum, bool synced, bool squared);
        void formatValue(char* out, std::size_t capacity, float v) const override;
        void getUnit(char* out, std::size_t capacity, float v) const override;
        // A number above the maximum is read as milliseconds.
        float parseValue(const char* text, float current) const override;
        float toPlain(float v) const override;
        bool isSynced() const { return synced; }

    private:
        bool synced;
        bool squared;
    };
    static const vqParameterTypeDelay* typeFreeDelay();   // 4 s, squared
    static const vqParameterTypeDelay* typeSyncedDelay(); // 16 sixteenths
    static const vqParameterTypeString* typeDivisions();
    static float divisionBeats(int step);
    static const TapPreset& preset(int step);
    static constexpr int tapIndex(int tap, TapField field) { return kFirstTap + kTapFields * tap + field; }

    // percentTapDelays: the five tap delays show as a percentage of the master time; clear, they
    // show in the master time's own units.
    MultiTapDelay(vqDSP_Parent* parent, vqStreamInfo* info, bool percentTapDelays);

    void* getData(std::uint32_t id, std::int64_t* size) override;
    bool prepare(vqStreamInfo* info) override;
    void tempoChanged(std::uint32_t changes, double positionJump) override;
    void process(float** in, float** out, std::int64_t numFrames, std::uint64_t* flags, std::int64_t offset) override;
    void setParameter(int index, float value) override;
    bool isParameterInfoDynamic(int index) override;

    float getMasterTime() const { return masterTime; }
    std::int64_t getFromTarget() const { return fromTarget; }
    std::int64_t getToTarget() const { return toTarget; }
    float getFeedbackTarget() const { return feedbackTarget; }
    float getDryTarget() const { return dryTarget; }
    float getTapTargetLeft(int tap) const { return taps[tap].targetLeft; }
    float getTapTargetRight(int tap) const { return taps[tap].targetRight; }
    bool isCrossfading() const { return crossfadePosition != 0.0f; }
    bool isTapFading(int tap) const { return taps[tap].fadePosition != 0.0f; }
    bool isSettled() const { return settled; }

private:
    struct Tap {
        float delay = 0.0f, nextDelay = 0.0f, pendingDelay = -1.0f;
        float gainLeft = 0.0f, gainRight = 0.0f;
        float nextLeft = 0.0f, nextRight = 0.0f;
        float targetLeft = 0.0f, targetRight = 0.0f;
        float fadePosition = 0.0f, fadeStep = 0.0f;
    };

    void updateMasterTime();
    void applyTap(int tap);
    void settle();
    void processPiece(float** in, float** out, std::int64_t n, std::int64_t offset);
    void processTap(Tap& tap, float** out, std::int64_t n, std::int64_t offset, std::int64_t startWrite);
    std::int64_t wrap(std::int64_t position) const { return position >= lineLength ? position - lineLength : position; }

    InstanceDescriptors descriptors;
    bool percentTapDelays;
    std::unique_ptr<float[]> loopLine, cleanLine;
    std::int64_t lineSize = 0;
    std::int64_t lineLength = 0;
    std::int64_t writePosition = 0;
    std::int64_t fromOld = 1, fromNew = 1, fromTarget = 1;
    std::int64_t toOld = 0, toNew = 0, toTarget = 0;
    float dryTarget = 1.0f, dry = 1.0f, wetFactor = 0.0f;
    float feedbackTarget = 0.0f, feedback = 0.0f;
    float crossfadePosition = 0.0f, step = 0.0f, writeGain = 0.0f;
    float inputLow = 0.0f, loopLow = 0.0f, lowCutCoef = 0.0f;
    float inputHigh = 0.0f, loopHigh = 0.0f, highCutCoef = 1.0f;
    bool sync = true;
    bool settled = false;
    bool fits = true;
    Tap taps[kNumTaps];
    float masterTime = 0.0f;
    std::int64_t preparedBlock = 0;
    std::int64_t dataAnswer = 1; // what the yes/no data ids point at
};

} // namespace Ysk::Z5M
