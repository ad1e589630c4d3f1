#pragma once
// Host audio input of the patch host: adds the host's input channels, taken from the patch's
// stream manager, to its own input with a level and a DC-removing one-pole, and meters the
// block peak. The patch's audio thread; the meter may be read from another thread.

#include "dsp/base/math/Denormals.h"
#include "dsp/base/Z5Effect.h"

#include <atomic>
#include <cstdint>

namespace Ysk::Z5M {

class Z5StreamManager;

class AudioInput : public Z5Effect {
public:
    enum Parameter { kLevel = 0 };
    static constexpr int kNumParameters = 1;
    static constexpr int kMaxChannels = 8;
    static constexpr std::uint32_t kMeterId = 2;
    static constexpr int kMeterEvent = 8;
    static constexpr float kDcHz = 125.0f;        // coefficient 125 / rate: a corner near 20 Hz
    static constexpr float kDcStart = 1e-8f;
    static constexpr float kDenormalOffset = Ysk::Z5M::Denormals::kAntiDenormalOffset;
    static constexpr float kSignalPeak = 1e-6f;
    static constexpr float kMeterSlope = 0.15f;
    static constexpr float kMeterFloor = 1e-8f;

    AudioInput(vqDSP_Parent* parent, vqStreamInfo* info);

    void* getData(std::uint32_t id, std::int64_t* size) override;
    bool prepare(vqStreamInfo* info) override;
    void process(float** in, float** out, std::int64_t numFrames, std::uint64_t* flags, std::int64_t offset) override;
    void setParameter(int index, float value) override;

    float getTargetGain() const { return targetGain; }
    float getDcCoefficient() const { return dcCoefficient; }
    // The meter a block's peak reads as.
    static float meterOf(float peak);

private:
    // The host channels a block uses: at most kMaxChannels and the record's channels.
    int usableChannels(int hostChannels) const;

    Z5StreamManager* streams = nullptr;
    float targetGain = 1.0f;
    float smoothedGain = 1.0f;
    float dcCoefficient = 0.0f;
    float dc[kMaxChannels] = {};
    // The block peak (−1 once read) and the meter made of it; both cross threads.
    std::atomic<float> peak{0.0f};
    std::atomic<float> meter{0.0f};
    float meterAnswer = 0.0f; // the reading thread's copy that getData points at
};

} // namespace Ysk::Z5M
