#pragma once
// Stereo gate with hold and a bipolar range (a gate above the centre, a ducker below), keyed
// by the input or by a band-passed key that can be listened to. Runs on its owner's audio
// thread; its open/hold state is handed out through getData 9.

#include "dsp/base/Z5Effect.h"
#include "dsp/filters/sections/CrossoverFilter.h"

#include <cstdint>

namespace Ysk::Z5M {

class Gate : public Z5Effect {
public:
    enum Parameter { kThreshold = 0, kAttack, kHold, kRelease, kRange, kHighpass, kLowpass, kKeyFilter };
    enum KeyMode { kKeyOut = 0, kKeyIn = 1, kKeyListen = 2 };
    enum State { kClosed = 0, kHolding = 1, kTriggered = 2 };
    static constexpr int kNumParameters = 8;
    static constexpr std::uint32_t kStateId = 9;
    static constexpr float kInstantAttackBelow = 0.001f;
    static constexpr float kLowpassOpenAbove = 0.999f;
    static constexpr float kGainFloor = 1e-8f;
    static constexpr float kKeyOffset = 1e-8f;

    static const vqParameterTypeFloat* typeThreshold();
    static const vqParameterTypeExp* typeHighpass();
    static const vqParameterTypeExp* typeLowpass();
    static const vqParameterTypeString* typeKeyFilter();

    Gate(vqDSP_Parent* parent, vqStreamInfo* info);

    bool prepare(vqStreamInfo* info) override;
    void setParameter(int index, float value) override;
    void process(float** in, float** out, std::int64_t numFrames, std::uint64_t* flags, std::int64_t offset) override;
    // 9: the 32-bit state of the last block (2 triggered, 1 holding, 0 otherwise).
    void* getData(std::uint32_t id, std::int64_t* size) override;

    float getGain() const { return gain; }
    float getOpenGain() const { return openGain; }
    float getClosedGain() const { return closedGain; }
    std::int32_t getHoldSamples() const { return holdSamples; }
    std::int32_t getHoldCounter() const { return holdCounter; }
    float getReleaseCoefficient() const { return releaseCoef; }
    float getAttackCoefficient() const { return attackCoef; }

private:
    // One frame of the gate decision on detector level d; answers whether d opened it.
    bool decide(float d, bool keyed);
    float keyOf(int channel, float x);

    float gain = 0.0f;
    float threshold = 0.0f;
    float attackCoef = 1.0f;
    float releaseCoef = 0.0f;
    float openGain = 1.0f, openGainRamped = 1.0f, openStep = 0.0f;
    float closedGain = kGainFloor, closedGainRamped = kGainFloor, closedStep = 0.0f;
    std::int32_t holdSamples = 0;
    std::int32_t holdCounter = 0;
    std::int32_t gateState = kClosed;
    int keyMode = kKeyOut;
    float keyLowpassCoef = 1.0f;
    float keyStates[2][2] = {};
    float highpassNorm = 0.0f;
    float appliedHighpass = -1.0f;
    CrossoverFilter crossovers[2];
};

} // namespace Ysk::Z5M
