#pragma once
// A stereo gain stage with a mixer-fader law (or, after 'smal', the quadratic 12 dB law), and
// peak and RMS meters an owner reads through getData, each read relaxing the meter by 6 dB.
// process on the owner's audio thread; the meters and the descriptor may be read from any
// thread (one reader at a time).

#include "dsp/base/Z5Effect.h"
#include "dsp/blocks/delay/DelayBuffer.h"
#include "dsp/blocks/InstanceDescriptors.h"

#include <atomic>
#include <cstdint>

namespace Ysk::Z5M {

class Gain : public Z5Effect {
public:
    // −100..24 dB, shown "-inf" below 0.001.
    class vqParameterTypeMixerFader : public vqParameterTypeFloat {
    public:
        static constexpr float kSilentBelow = 0.001f;
        vqParameterTypeMixerFader() : vqParameterTypeFloat("dB", "%.2f", -100.0f, 24.0f) {}
        void formatValue(char* out, std::size_t capacity, float v) const override;
    };

    static constexpr int kVol = 0;
    static constexpr int kNumParameters = 1;
    static constexpr float kUnityValue = 0.806452f;
    static constexpr float kQuadraticScale = 4.0f;
    static constexpr float kSmoothingHz = 100.0f; // the per-sample coefficient is 100 / rate
    static constexpr float kSnapBelow = 0.000001f;
    static constexpr float kWindowSeconds = 0.7f;
    static constexpr float kMeterFloorDb = -100.0f;
    static constexpr std::uint32_t kQuadraticLawId = fourCharCode("smal");
    static constexpr std::uint32_t kPeakLeftId = fourCharCode("omtl");
    static constexpr std::uint32_t kPeakRightId = fourCharCode("omtr");
    static constexpr std::uint32_t kRmsId = fourCharCode("RMmt");

    Gain(vqDSP_Parent* parent, vqStreamInfo* info);

    bool setData(std::uint32_t id, const void* data, std::int64_t size) override;
    void* getData(std::uint32_t id, std::int64_t* size) override;
    bool prepare(vqStreamInfo* info) override;
    void process(float** in, float** out, std::int64_t numFrames, std::uint64_t* flags, std::int64_t offset) override;
    void setParameter(int index, float value) override;
    bool isParameterInfoDynamic(int index) override { return index == kVol; }
    const vqParameterInfo* getParameterInfo(int index) override;

    static const vqParameterTypeMixerFader* typeMixerFader();
    // The meter scale of getData: max(20 log10 x, −100) × 0.01 + 1.
    static float meterScale(float x);

    float getGainTarget() const { return gainTarget; }
    float getGainCurrent() const { return gain; }
    bool usesQuadraticLaw() const { return quadratic.load(std::memory_order_relaxed); }
    std::int32_t getWindowLength() const { return windowLength; }

private:
    float readAndRelax(std::atomic<float>& source);

    InstanceDescriptors descriptors;
    DelayBuffer window;
    std::atomic<float> peakLeft{ 0.0f };
    std::atomic<float> peakRight{ 0.0f };
    std::atomic<float> rms{ 0.0f };
    std::atomic<bool> quadratic{ false };
    float meterValue = 0.0f;
    float gainTarget = 0.0f;
    float gain = 0.0f;
    float coefficient = 0.0f;
    float sum = 0.0f;
    std::int32_t position = 0;
    std::int32_t windowLength = 0;
};

} // namespace Ysk::Z5M
