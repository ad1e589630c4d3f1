#pragma once
// The library's spring tank: the mono sum passes a pre-delay with a 38 ms echo, a chirp-shaped
// dispersion (convolved at a third of the rate between two anti-alias sections), a low shelf,
// four allpasses in the main line and a four-line feedback network. Driven on its owner's audio
// thread; lines are allocated in prepare only.

#include "dsp/base/Z5Effect.h"
#include "dsp/filters/sections/CrossoverFilter.h"
#include "dsp/blocks/InstanceDescriptors.h"

#include <cstdint>
#include <vector>

namespace Ysk::Z5M {

class SpringReverb : public Z5Effect {
public:
    enum Parameter { kPreDelay = 0, kRevTime, kLowCut, kDiffusion, kWidth, kMix };
    static constexpr int kNumParameters = 6;
    static constexpr int kRingSize = 1000;
    static constexpr int kShortTableTaps = 244;
    static constexpr int kLongTableTaps = 266;
    static constexpr int kNumLines = 4;
    static constexpr float kChangeThreshold = 0.001f;
    static constexpr float kFadedBelow = 0.0001f;
    static constexpr float kTableStep = 1.0f / 32768.0f;

    static const vqParameterTypeExp* typeTime();
    // The dispersion response for a working rate above 46000 Hz (`longTable`) or up to it, in
    // steps of kTableStep; `taps` receives its length.
    static const std::int16_t* dispersionTable(bool longTable, int& taps);

    SpringReverb(vqDSP_Parent* parent, vqStreamInfo* info);

    bool prepare(vqStreamInfo* info) override;
    void setParameter(int index, float value) override;
    void process(float** in, float** out, std::int64_t numFrames, std::uint64_t* flags, std::int64_t offset) override;
    // 'PTCC': fully wet, also as this instance's Mix default.
    bool setData(std::uint32_t id, const void* data, std::int64_t size) override;
    // Defaults as this instance's descriptors give them (the Mix default follows 'PTCC').
    void resetToDefaults() override;

    std::int32_t getNetworkBase() const { return networkBase; }
    // Network delays t0..t3 and the short tap; allpass start behind the input and its four segments.
    void getNetworkDelays(std::int32_t (&delays)[5]) const;
    void getAllpassLayout(std::int32_t& start, std::int32_t (&segments)[4]) const;
    int getTableTaps() const { return tableTaps; }
    int getHoldPeriod() const { return holdPeriod; }
    float getWetTarget() const { return wetTarget; }
    float getDryTarget() const { return dryTarget; }
    float getWet() const { return wet; }
    float getFeedbackTarget() const { return feedbackTarget; }
    float getShelfGainTarget() const { return shelfGainTarget; }
    bool hasPendingChange() const { return changePending; }
    std::int32_t getMuteHold() const { return muteHold; }
    std::int32_t getPreDelaySamples() const { return preDelay; }

private:
    std::int32_t preDelayFromValue() const;

    std::vector<float> mainLine;
    std::int32_t mainWrap = 0;
    std::int32_t mainWrite = 0;
    std::vector<float> networkLines[kNumLines];
    std::int32_t networkWrap = 0;
    std::int32_t networkWrite = 0;
    std::int32_t preDelay = 0;
    std::int32_t networkBase = 0; // Ln
    float shelfState = 0.0f;
    float coef2500 = 0.0f;
    CrossoverFilter outputSection, inputSection;
    float q[kNumLines] = {};
    float wetTarget = 0.0f, dryTarget = 1.0f, widthTarget = 0.5f, feedbackTarget = 0.5f;
    float diffusion1Target = 0.0f, diffusion2Target = 0.0f, shelfCoefTarget = 0.0f, shelfGainTarget = 0.0f;
    float wet = 0.0f, dry = 1.0f, width = 0.5f, feedback = 0.5f;
    float diffusion1 = 0.0f, diffusion2 = 0.0f, shelfCoef = 0.0f, shelfGain = 0.0f;
    float heldOutput = 0.0f;
    float ring[kRingSize] = {};
    int ringPosition = 1;
    int holdCountdown = 1;
    int holdPeriod = 3;
    const std::int16_t* table = nullptr;
    int tableTaps = 0;
    bool changePending = false;
    std::int32_t muteHold = 0;
    InstanceDescriptors descriptors;
};

} // namespace Ysk::Z5M
