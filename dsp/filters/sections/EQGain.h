#pragma once
// The flat gain stage that goes with EQBand, ramping gain changes the same way. Owned by value
// by the equaliser effects; set and run on their audio thread.

#include <cstdint>

namespace Ysk::Z5M {

class EQGain {
public:
    static constexpr float kDefaultSampleRate = 44100.0f;

    EQGain() { prepare(kDefaultSampleRate); }

    void prepare(float sampleRate);
    void setGain(float gainDb);
    // One block of the gain loop over a stereo pair, in place.
    void processStereo(float* left, float* right, int numFrames);
    // The same from a stereo input to a stereo output (which may be the input); inactive copies.
    void processStereo(const float* inLeft, const float* inRight, float* outLeft, float* outRight, int numFrames);
    // The same for five channels from in to out (which may be the same buffers); all five share
    // the gain, and an inactive stage copies.
    void processFiveChannels(const float* const* in, float* const* out, int numFrames);

    void setSmooth(bool smooth) { smoothFlag = smooth ? 1 : 0; }
    void setHold(bool hold) { holdFlag = hold ? 1 : 0; }

    float getCurrentGain() const { return currentGain; }
    float getTargetGain() const { return targetGain; }
    bool isActive() const { return active != 0; }
    bool isRamping() const { return ramping != 0; }
    bool hasPendingChange() const { return changeCounter != lastSeenCounter; }
    float getGainDb() const { return gainDb; }

private:
    template <int NumChannels>
    void processChannels(const float* const* in, float* const* out, int numFrames);

    float currentGain = 1.0f;
    float rampStartGain = 1.0f;
    float delta = 0.0f;
    float targetGain = 1.0f;
    std::uint8_t active = 0;
    std::uint8_t activeAtRampStart = 0;
    std::uint8_t activeTarget = 0;
    std::uint8_t ramping = 0;
    std::uint64_t changeCounter = 0;
    std::uint64_t lastSeenCounter = 0;
    float rampAmount = 0.0f;
    float rampCoefficient = 0.0f;
    float rampFloor = 0.0f;
    std::uint8_t holdFlag = 0;
    std::uint8_t smoothFlag = 1;
    float gainDb = 0.0f;
};

} // namespace Ysk::Z5M
