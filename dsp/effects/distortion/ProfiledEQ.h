#pragma once
// Colours a stereo signal with one of 32 response profiles (speakers, radios, phones, amplifiers,
// studios): up to two high-passes, four bands and two low-passes whose depth scales from flat to
// the full curve, with a random depth wobble and a crossfade through the dry signal on a profile
// change. The owner's audio thread.

#include "dsp/base/Z5Effect.h"
#include "dsp/filters/sections/Biquad.h"

#include <cstdint>

namespace Ysk::Z5M {

class ProfiledEQ : public Z5Effect {
public:
    enum Parameter { kDepth = 0, kVary, kProfile, kDepthOffset };
    // The filters in design order.
    enum Filter { kHighpass1 = 0, kHighpass2, kLowpass1, kLowpass2, kBand1, kBand2, kBand3, kBand4 };
    static constexpr int kNumParameters = 4;
    static constexpr int kNumVisible = 3;
    static constexpr int kNumProfiles = 32;
    static constexpr int kNumFilters = 8;
    static constexpr int kNumBands = 4;
    static constexpr int kShelfProfile = 5; // its fourth band is a high shelf
    static constexpr float kCrossfadeStep = 0.001f;
    static constexpr float kControlSeconds = 0.00073f;
    static constexpr float kWobbleSeconds = 0.3f;
    static constexpr float kTopHz = 20000.0f;
    static constexpr float kBottomHz = 10.0f;
    static constexpr float kFullHighpassHz = 40.0f;

    struct Band {
        float hz = 0.0f; // 0: not used
        float gainDb = 0.0f;
        float q = 0.0f;
    };
    struct Profile {
        float highpass1Hz; // 0: not used
        float highpass2Hz;
        float lowpass1Hz;
        float lowpass2Hz;
        float outputDb;
        Band bands[kNumBands];
    };
    struct HighpassDesign {
        float hz;
        float mix;
    };

    ProfiledEQ(vqDSP_Parent* parent, vqStreamInfo* info);

    bool prepare(vqStreamInfo* info) override;
    void setParameter(int index, float value) override;
    void process(float** in, float** out, std::int64_t numFrames, std::uint64_t* flags, std::int64_t offset) override;

    static const Profile& profile(int index);

    // The depth curves at the present depth: k = 1 − (1 − depth)².
    HighpassDesign depthHighpassFrequency(float tableHz) const;
    float depthLowpassFrequency(float tableHz) const;
    float depthGain(float db) const;

    bool isActive(int filter) const { return active[filter]; }
    const Biquad& getFilter(int filter, int channel) const { return filters[filter][channel]; }
    float getDepth() const { return depth; }
    float getDepthWobbled() const { return depthWobbled; }
    float getDepthTarget() const { return depthTarget; }
    float getCrossfade() const { return crossfade; }
    float getOutputGain() const { return outputGain; }
    int getActiveProfile() const { return activeProfile; }

private:
    void applyParameter(int index, float v);
    void updateFilterBank(bool reset);
    float filterFrame(int channel, float x);
    float depthShare() const;

    int requestedProfile = 0;
    int activeProfile = 0;
    float depthOffset = 1.0f;
    float depthTarget = 0.0f;
    float depthWobbled = 0.0f;
    float depth = 0.0f;
    float varyDepth = 0.0f;
    float depthCoef = 0.0f;
    int controlPeriod = 1;
    int controlCountdown = 1;
    int wobblePeriod = 1;
    int wobbleCountdown = 1;
    float crossfade = 0.0f;
    float crossfadeStep = 0.0f;
    float outputGain = 1.0f;
    bool active[kNumFilters] = {};
    float highpass1Mix = 1.0f;
    float highpass2Mix = 1.0f;
    Biquad filters[kNumFilters][2];
};

} // namespace Ysk::Z5M
