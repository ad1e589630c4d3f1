#pragma once
// The five-channel multi-tap delay: the multi-tap loop with a Rear amount per tap that moves it
// from the front pair to the rear pair, a synced time that is any multiple of a sixteenth and six
// tap patterns. Created only by the patch host; its owner's audio thread drives it. Allocates
// only in prepare.

#include "dsp/blocks/InstanceDescriptors.h"
#include "dsp/effects/delays/MultiTapDelay.h"
#include "dsp/effects/delays/MultiTapLoop.h"

#include <atomic>
#include <cstdint>

namespace Ysk::Z5M {

class MultiTapSurround : public MultiTapLoop {
public:
    enum Parameter {
        kSync = 0, kDelay, kFeedback, kFrom, kTo, kLowCut, kHighCut, kCentreOutput, kMix, kFirstTap, kPreset = 34
    };
    enum TapField { kTapOn = 0, kTapDelay, kTapLevel, kTapPan, kTapRear, kTapFields };
    enum Output { kFrontLeft = 0, kFrontRight, kRearLeft, kRearRight, kCentre };
    static constexpr int kNumVisible = 34;
    static constexpr int kNumParameters = 35;
    static constexpr int kNumPresets = 6;
    static constexpr std::uint32_t kPresetDataId = 34;
    static constexpr std::uint32_t kLoopDataId = 36;
    static constexpr std::uint32_t kFitsDataId = 37;
    static constexpr float kSixteenthsPerDelay = 16.0f; // Delay 1 is four beats when synced

    struct TapPreset {
        float values[kNumTaps * kTapFields];
    };
    using vqParameterTypeDelay = MultiTapDelay::vqParameterTypeDelay;
    static const vqParameterTypeDelay* typeFreeDelay();   // 4 s, squared
    static const vqParameterTypeDelay* typeSyncedDelay(); // 16 sixteenths
    static const TapPreset& preset(int step);
    static constexpr int tapIndex(int tap, TapField field) { return kFirstTap + kTapFields * tap + field; }

    // A tap's own time: its share of the master time, in sixteenths or in ms and s. One object
    // per instance, kept in step with Sync and Delay on the audio thread and read from any thread.
    class TapTimeType : public vqParameterTypeFloat {
    public:
        TapTimeType() : vqParameterTypeFloat(nullptr, nullptr, 0.0f, 1.0f) {}
        void set(bool synced, float maximum);
        void formatValue(char* out, std::size_t capacity, float v) const override;
        void getUnit(char* out, std::size_t capacity, float v) const override;
        float parseValue(const char* text, float current) const override;
        float toPlain(float v) const override { return v * maximum.load(std::memory_order_relaxed); }

    private:
        std::atomic<bool> synced { true };
        std::atomic<float> maximum { 8.0f };
    };

    MultiTapSurround(vqDSP_Parent* parent, vqStreamInfo* info);

    void* getData(std::uint32_t id, std::int64_t* size) override;
    // Five channels: front left, front right, rear left, rear right, centre; as many of them as
    // the stream record declares.
    void process(float** in, float** out, std::int64_t numFrames, std::uint64_t* flags, std::int64_t offset) override;
    void setParameter(int index, float value) override;
    bool isParameterInfoDynamic(int index) override;

private:
    void updateMasterTime();
    void applyTap(int tap);

    InstanceDescriptors descriptors;
    TapTimeType tapTime;
};

} // namespace Ysk::Z5M
