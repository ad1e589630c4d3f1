#pragma once
// A tape echo: the mono input recorded through a biased saturator onto a moving loop of tape,
// four playback heads with level, pan and feedback, wow, flutter and a speed-following high cut.
// Driven like any vqDSP on its owner's audio thread; allocates only in prepare.

#include "dsp/base/math/RandomGenerators.h"
#include "dsp/base/Z5Effect.h"
#include "dsp/filters/sections/CrossoverFilter.h"
#include "dsp/blocks/InstanceDescriptors.h"
#include "dsp/blocks/smoothing/LinearGlide.h"

#include <cstdint>
#include <memory>

namespace Ysk::Z5M {

class TapeDelay : public Z5Effect {
public:
    enum Parameter {
        kSync = 0, kTime, kSpeed, kInput, kOutput, kFeedback, kLowCut, kHighCut, kFlutterRate, kFlutter, kWowRate,
        kWow, kMix, kFirstHead, kPreset = 33
    };
    enum HeadField { kHeadOn = 0, kHeadDelay, kHeadMix, kHeadPan, kHeadFeedback, kHeadFields };
    static constexpr int kNumHeads = 4;
    static constexpr int kNumVisible = 33;
    static constexpr int kNumParameters = 34;
    static constexpr int kNumPatterns = 5;
    static constexpr int kPatternValues = kNumHeads * kHeadFields;
    static constexpr std::uint32_t kPatternDataId = 33;
    static constexpr float kMaxTapeRate = 65000.0f;
    static constexpr float kTapeSeconds = 4.0f;
    static constexpr float kFeedbackCapAfterPanic = 0.25f;

    static constexpr int headIndex(int head, HeadField field) { return kFirstHead + kHeadFields * head + field; }
    // The 20 normalised head values (On, Delay, Mix, Pan, Feedback for heads 1..4) of a pattern.
    static const float* pattern(int step);
    static const vqParameterTypeSquared* typeTime(); // 1..4000 ms, squared

    // dbLevels: the head levels follow the dB law and show in dB; clear, they are linear percent.
    TapeDelay(vqDSP_Parent* parent, vqStreamInfo* info, bool dbLevels);

    bool setData(std::uint32_t id, const void* data, std::int64_t size) override;
    void* getData(std::uint32_t id, std::int64_t* size) override;
    bool prepare(vqStreamInfo* info) override;
    void tempoChanged(std::uint32_t changes, double positionJump) override;
    void process(float** in, float** out, std::int64_t numFrames, std::uint64_t* flags, std::int64_t offset) override;
    void setParameter(int index, float value) override;
    bool isParameterInfoDynamic(int index) override { return index == kTime; }

    float getTapeRate() const { return tapeRate; }
    std::int32_t getTapeLength() const { return tapeLength; }
    float getMaxHeadDistance() const { return maxHeadDistance; }
    float getHeadFeedbackTarget(int head) const { return heads[head].feedback.target; }
    float getHeadDistanceTarget(int head) const { return heads[head].distance.target; }
    float getHeadGainTarget(int head) const { return heads[head].gain.target; }
    float getWetGain() const { return wetGain; }
    float getDryTarget() const { return dryGain.target; }
    // A recorded tape sample, 0 outside the tape.
    float tapeSampleAt(std::int32_t position) const;
    std::int32_t getTapeWritePosition() const { return tapeWrite; }

private:
    // The values glide frame by frame (ModulationFrame::glideFrame): a LinearGlide's step here
    // holds the share of the distance it covers each frame.
    struct Head {
        LinearGlide distance, gain, pan, feedback;
    };

    void applyHeadLevel(int head);
    void applyFeedbacks(bool capped);
    void applyOutputAndMix();
    void applyHeadDistances();
    void snapAll();
    void startRamps();
    void processFrames(float** in, float** out, std::int64_t n, std::int64_t offset);

    InstanceDescriptors descriptors;
    bool dbLevels;
    std::unique_ptr<float[]> tape;
    std::int32_t tapeSize = 0;
    std::int32_t tapeLength = 0;
    float tapeRate = 0.0f;
    bool sync = false;
    float maxHeadDistance = 0.0f;
    std::int32_t tapeWrite = 0;
    float tapePhase = 0.0f;
    float recordHistory[3] = {};
    LinearGlide tapeSpeed, inputGain, dryGain;
    Head heads[kNumHeads];
    float wetGain = 0.0f;
    float wowPhase = 0.0f, wowIncrement = 0.0f, wowDepth = 0.0f;
    float flutter = 1.0f, flutterDepth = 0.0f, flutterCoef = 0.0f;
    // The instance's own noise: its echoes do not depend on how blocks are split or on what
    // else draws random numbers on the thread. Restarted by prepare.
    FastNoise16 flutterNoise;
    CrossoverFilter recordFilter, leftFilter, rightFilter, feedbackFilter;
    float highCutFactor = 0.0f, appliedHighCut = -1.0f;
    float recordLow = 0.0f, leftLow = 0.0f, rightLow = 0.0f, lowCutCoef = 0.0f;
};

} // namespace Ysk::Z5M
