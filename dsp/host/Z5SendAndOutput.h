#pragma once
// Final stage of a patch: adds the rendered audio, with level and pan, to the output its
// routing chooses and, with four levels, to the stream manager's send buses; every gain
// change is ramped over the following samples. Settings and processing come from the
// patch's processing thread; nothing allocates.

#include "dsp/base/parameters/vqContinuousTypes.h"
#include "dsp/base/parameters/vqSteppedTypes.h"

#include <cstdint>

namespace Ysk::Z5M {

class Z5StreamManager;

// A decibel type whose normalised value is a linear amplitude relative to its maximum.
class vqParameterTypeLin_dB : public vqParameterTypedB {
public:
    using vqParameterTypedB::vqParameterTypedB;
    float toPlain(float v) const override;
    float parseValue(const char* text, float current) const override;

    // "%+.1f" "dB", −100..0, "-Inf" below: the patch's send levels.
    static const vqParameterTypeLin_dB* sendLevel();
};

class Z5SendAndOutput {
public:
    static constexpr int kSends = 4;
    static constexpr int kRoutingSteps = 32;
    static constexpr int kLocked = -1;
    static constexpr float kSettleDistance = 0.0001f;
    static constexpr float kPanGain = 1.4142137f;
    static constexpr float kPanCurve = 0.8284f;

    // Indices of setParameter.
    enum Setting {
        kLevel = 0,
        kPan = 1,
        kOutput = 2,
        kFirstSend = 3, // on, pre, level for each send
        kSettingsPerSend = 3,
        kSendsEnabled = 15,
        kOutputEnabled = 16,
        kOutputScale = 17,
        kGlobalGain = 18,
    };

    // Indices of the gain arrays.
    enum Gain { kLeftGain = 0, kCentreGain = 1, kRightGain = 2, kFirstSendGain = 3, kGains = 7 };

    Z5SendAndOutput() = default;
    virtual ~Z5SendAndOutput() = default;

    // "None|Out 1|…|Out 32": the display type of the patch's Output parameter.
    static const vqParameterTypeString* typeOutputDisplay();
    // "Patch|Out 1|…|Out 32": the routing type this stage reads its output setting with.
    static const vqParameterTypeString* typeRouting();
    // min(32, trunc(v × 32 + 0.5)), never below 0.
    static int routingStep(float v);

    // Stores both; every current gain jumps to its target.
    void prepare(Z5StreamManager* streams, float rampStep);
    void setParameter(int index, float value);
    void updateGains();
    void updateSend(int send);
    void lockOutput();
    void process(float** in, int frames, int offset, int channels);

    // Largest magnitude at indices 2, 4, 8, 16, … below n; raises *peak to it.
    static void roughPeak(const float* samples, int n, float* peak);

    int getOutputIndex() const { return outputIndex; }
    float getTarget(int gain) const { return target[gain]; }
    float getCurrent(int gain) const { return current[gain]; }
    bool isAuxFree() const { return auxFree; }

private:
    // The gain's step per sample; 0 while it is steady.
    float advance(int gain) const;
    void settle(int gain, float step, int frames);

    Z5StreamManager* streams = nullptr;
    bool sendsEnabled = true;
    bool outputEnabled = true;
    bool auxFree = false;
    bool sendOn[kSends] = {};
    bool sendPre[kSends] = {};
    float sendLevel[kSends] = {};
    std::int32_t outputIndex = 0;
    float level = 1.0f;
    float pan = 0.5f;
    float outputScale = 1.0f;
    float globalGain = 1.0f;
    float rampStep = 0.0f;
    float target[kGains] = {};
    float current[kGains] = {};
};

} // namespace Ysk::Z5M
