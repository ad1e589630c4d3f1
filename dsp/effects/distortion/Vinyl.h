#pragma once
// Record-player character for a stereo signal: a rectified, saturated copy of the high-pass band
// (inverted on the right for width) and an input-gated noise bed of low noise, crackle, clicks and
// pops that holds after the input stops and then dies away. The owner's audio thread.

#include "dsp/base/FourCharCode.h"
#include "dsp/base/Z5Effect.h"

#include <cstdint>

namespace Ysk::Z5M {

class Vinyl : public Z5Effect {
public:
    enum Parameter { kDrive = 0, kFreq, kReso, kSaturation, kWide, kNoise, kDensity, kTone, kPops, kHold, kRelease };
    static constexpr int kNumParameters = 11;
    // Sent by the patch host to all its parts: caps the hold at one second.
    static constexpr std::uint32_t kPatchHostDataId = fourCharCode("Z5zz");
    static constexpr float kGateAbove = 0.003f;
    static constexpr float kQuietEnvelope = 1e-4f;

    Vinyl(vqDSP_Parent* parent, vqStreamInfo* info);

    bool prepare(vqStreamInfo* info) override;
    void setParameter(int index, float value) override;
    bool setData(std::uint32_t id, const void* data, std::int64_t size) override;
    void process(float** in, float** out, std::int64_t numFrames, std::uint64_t* flags, std::int64_t offset) override;

    float getEnvelope() const { return envelope; }
    std::int64_t getHoldLength() const { return holdLength; }
    float getReleaseCoefficient() const { return releaseCoef; }
    float getCrackleProbability() const { return crackleProbability; }
    float getLongestClickInterval() const { return longestClickInterval; }

private:
    void applyParameter(int index, float v);
    void updateDrive();

    bool refresh = false;
    float driveGain = 0.0f;
    float filterCoef = 0.0f;
    float filterDamping = 1.0f;
    float saturation = 1.0f;
    float wideSign = -1.0f;
    float driveBand[2] = {};
    float driveLow[2] = {};
    float noiseTarget = 0.0f;
    float envelope = 0.0f;
    float longestClickInterval = 1.0f;
    float toneCoef = 0.0f;
    float crackleProbability = 0.0f;
    std::int64_t clickCountdown = 0;
    float clickBand[2] = {};
    float clickLow[2] = {};
    float clickCoef = 0.0f;
    float clickDamping = 0.5f;
    float clickSpread = 0.0f;
    float noiseBand = 0.0f;
    float noiseLow = 0.0f;
    float noiseCoef = 0.0f;
    float level = 0.0f;
    std::int64_t popCountdown = 0;
    std::int64_t subPopIndex = -1;
    float popValue = 0.0f;
    float popDecay = 0.0f;
    float popRoute = 0.0f;
    std::int64_t holdLength = 0;
    std::int64_t holdCounter = 0;
    float releaseCoef = 1.0f;
};

} // namespace Ysk::Z5M
