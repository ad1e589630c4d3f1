#pragma once
// The library's non-linear reverb: a gated burst (allpasses and a box-car of equal echoes) or a
// reverse swell (two allpass chains), laid out as segments of one 1.65 s ring, with pre-delay,
// high and low cut and a separately delayed dry path. Driven on its owner's audio thread; the
// rings are allocated in prepare only.

#include "dsp/base/Z5Effect.h"
#include "dsp/blocks/InstanceDescriptors.h"

#include <array>
#include <cstdint>
#include <vector>

namespace Ysk::Z5M {

class NonLinearReverb : public Z5Effect {
public:
    enum Parameter { kDryDelay = 0, kPreDelay, kRevTime, kDiffusion, kLowCut, kHighCut, kWidth, kShape, kMix };
    static constexpr int kNumParameters = 9;
    static constexpr int kNumPositions = 18; // w0 and p1..p17
    static constexpr int kGatedLastPosition = 11;
    static constexpr float kChangeThreshold = 0.001f;
    static constexpr float kFadedBelow = 0.01f;

    static const vqParameterTypeSquared* typeDryDelay();
    static const vqParameterTypeSquared* typeTime();
    static const vqParameterTypeString* typeShape();

    NonLinearReverb(vqDSP_Parent* parent, vqStreamInfo* info);

    bool prepare(vqStreamInfo* info) override;
    void setParameter(int index, float value) override;
    void process(float** in, float** out, std::int64_t numFrames, std::uint64_t* flags, std::int64_t offset) override;
    // 'PTCC': fully wet, also as this instance's Mix default.
    bool setData(std::uint32_t id, const void* data, std::int64_t size) override;
    // Defaults as this instance's descriptors give them (the Mix default follows 'PTCC').
    void resetToDefaults() override;

    // The layout: ring length L, the positions w0, p1..p17 as laid out, the scale of the
    // allpass segments, the gate row's n and the gate length g1 × m in samples.
    std::int32_t getNetworkLength() const { return networkLength; }
    const std::array<std::int32_t, kNumPositions>& getLayoutPositions() const { return layoutPositions; }
    float getTapScale() const { return tapScale; }
    std::int32_t getGateRowN() const { return gateN; }
    std::int32_t getGateLength() const { return gateLength; }
    bool isReverse() const { return reverse; }
    bool hasPendingChange() const { return layoutChanged || dryDelayChanged; }
    float getWidthMixTarget() const { return widthTarget; }
    float getDryGainTarget() const { return dryTarget; }
    float getWetLevelTarget() const { return wetTarget; }
    float getHighCutCoefficient() const { return highCutCoef; }

private:
    void updateLayout();
    void layOutReverse();
    void layOutGated();
    std::int32_t delayFrames(float milliseconds) const;

    std::vector<float> networkLine; // L + 1 samples
    std::vector<float> inputLine;   // L + 1 stereo frames, left then right
    std::int32_t networkLength = 0;
    std::int32_t inputWrite = 0; // frame index, moving down
    std::int32_t preDelayFrames = 0;
    std::int32_t dryDelayFrames = 0;
    bool reverse = false;
    std::array<std::int32_t, kNumPositions> positions {};
    std::array<std::int32_t, kNumPositions> layoutPositions {};
    float tapScale = 0.0f;
    std::int32_t gateN = 0;
    std::int32_t gateLength = 0;
    float highCutCoef = 1.0f, lowCutCoef = 0.0f;
    float highState1 = 0.0f, highState2 = 0.0f, lowState = 0.0f;
    float widthTarget = 0.25f, dryTarget = 0.75f, wetTarget = 0.0f;
    float widthMix = 0.25f, dryGain = 0.75f, wetLevel = 0.0f;
    bool dryDelayChanged = false;
    bool layoutChanged = false;
    bool networkFilled = true;
    std::int64_t fillCountdown = 0; // frames of the gated section's clearing pass still to run
    std::int64_t wetHold = 0;
    InstanceDescriptors descriptors;
};

} // namespace Ysk::Z5M
