#pragma once
// The library's low-cost reverb: the band-limited mono sum runs through six allpasses and the
// pre-delay in one line, then a four-line damped feedback network whose difference taps make
// the stereo output. Driven on its owner's audio thread; lines are allocated in prepare only.

#include "dsp/base/Z5Effect.h"

#include <array>
#include <cstdint>
#include <vector>

namespace Ysk::Z5M {

class EconomyReverb : public Z5Effect {
public:
    enum Parameter { kPreDelay = 0, kRevTime, kLowCut, kHighCut, kDamping, kSize, kWidth, kMix };
    static constexpr int kNumParameters = 8;
    static constexpr int kNumSegments = 6;
    static constexpr int kNumLines = 4;
    static constexpr int kNumTaps = 6;
    static constexpr float kChangeThreshold = 0.001f;
    static constexpr float kFadedBelow = 0.01f;

    static const vqParameterTypeSquared* typeTime();

    EconomyReverb(vqDSP_Parent* parent, vqStreamInfo* info);

    bool prepare(vqStreamInfo* info) override;
    void setParameter(int index, float value) override;
    void process(float** in, float** out, std::int64_t numFrames, std::uint64_t* flags, std::int64_t offset) override;

    // The six diffusion segments (p0 − w, p1 − p0, …) and the pre-delay segment p6 − p5, in samples.
    std::array<std::int32_t, kNumSegments + 1> getSegments() const;
    // The delays read from the network: lines 0 to 3, then the two difference taps on lines 3 and 2.
    std::array<std::int32_t, kNumTaps> getNetworkDelays() const;
    float getFeedback() const { return feedback; }
    float getCoefficientA() const { return coefA; }
    float getCoefficientB() const { return coefB; }
    float getWetTarget() const { return wetTarget; }
    float getDryTarget() const { return dryTarget; }
    float getWet() const { return wet; }
    float getHighCutCoefficient() const { return highCutCoef; }
    float getDampingCoefficient() const { return dampingCoef; }
    bool hasPendingChange() const { return changePending; }
    std::int32_t getMuteHold() const { return muteHold; }

private:
    void setupTaps();

    std::vector<float> mainLine; // W + 1 samples
    std::vector<float> networkLines[kNumLines];
    std::int32_t wrap = 0;        // W
    std::int32_t networkSize = 0; // N
    std::int32_t networkWrite = 0;
    std::array<std::int32_t, kNumSegments + 2> positions {}; // w, p0 .. p6
    float networkBase = 0.0f; // L
    float lowCutCoef = 0.0f, highCutCoef = 1.0f, dampingCoef = 1.0f;
    float highState = 0.0f, lowState = 0.0f;
    float coefA = 0.35f, coefB = 0.3f, feedback = 0.0f;
    float damped[kNumLines] = {};
    float wetTarget = 0.0f, dryTarget = 1.0f, widthTarget = 0.25f;
    float wet = 0.0f, dry = 1.0f, width = 0.25f;
    std::int32_t muteHold = 0;
    bool changePending = false;
};

} // namespace Ysk::Z5M
