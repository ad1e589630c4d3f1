#pragma once
// A delay with one mono feedback loop (modulated, pitch-shifted or plain) and eight filtered,
// panned taps at fractions of the master time. Driven like any vqDSP on its owner's audio
// thread; allocates only in prepare.

#include "dsp/base/Z5Effect.h"
#include "dsp/blocks/InstanceDescriptors.h"

#include <cstdint>
#include <memory>

namespace Ysk::Z5M {

class FilterTapDelay : public Z5Effect {
public:
    enum Parameter {
        kSync = 0, kMasterDelay, kFeedback, kFeedbackDelay, kLowCut, kHighCut, kModMode, kModRate, kModDepth,
        kMasterCutoff, kCutoffRate, kCutoffDepth, kMasterReso, kMix, kFirstTap
    };
    enum TapField { kTapOn = 0, kTapDelay, kTapLevel, kTapPhase, kTapPan, kTapFilter, kTapCutoff, kTapReso, kTapFields };
    enum ModMode { kModOff = 0, kModSine, kModSquare, kModSampleHold, kModSaw, kModPitch };
    enum FilterType { kFilterOff = 0, kLowpass, kBandpass, kHighpass };
    static constexpr int kNumTaps = 8;
    static constexpr int kNumParameters = kFirstTap + kNumTaps * kTapFields; // 78
    static constexpr float kMaxSeconds = 4.0f;
    static constexpr float kLinkedAbove = 0.99f;
    static constexpr int kDivisions = 17;
    static constexpr std::int64_t kControlFrames = 32;

    // The free feedback delay: seconds as vqParameterTypeExp shows them, "Linked" above 0.99.
    class vqParameterTypeFbkDel : public vqParameterTypeExp {
    public:
        vqParameterTypeFbkDel();
        void formatValue(char* out, std::size_t capacity, float v) const override;
        void getUnit(char* out, std::size_t capacity, float v) const override;
    };
    static const vqParameterTypeExp* typeFreeDelay();
    static const vqParameterTypeFbkDel* typeFbkDel();
    static const vqParameterTypeString* typeDivisions(); // the stereo delay's 17 divisions
    static const vqParameterTypeString* typeLinkedDivisions();
    static const vqParameterTypeFloat* typeSemitones();
    static float divisionBeats(int step);
    static constexpr int tapIndex(int tap, TapField field) { return kFirstTap + kTapFields * tap + field; }

    FilterTapDelay(vqDSP_Parent* parent, vqStreamInfo* info);

    // 'Z5zz' caps the working feedback at 0.9 until Feedback changes.
    bool setData(std::uint32_t id, const void* data, std::int64_t size) override;
    bool prepare(vqStreamInfo* info) override;
    void tempoChanged(std::uint32_t changes, double positionJump) override;
    void process(float** in, float** out, std::int64_t numFrames, std::uint64_t* flags, std::int64_t offset) override;
    void setParameter(int index, float value) override;
    bool isParameterInfoDynamic(int index) override
    {
        return index == kMasterDelay || index == kFeedbackDelay || index == kModDepth;
    }

    float getMasterDelay() const { return masterDelay; }
    std::int64_t getFeedbackDelayTarget() const { return feedbackDelayTarget; }
    float getFeedbackTarget() const { return feedbackTarget; }
    float getFeedbackNow() const { return feedbackNow; }
    float getTapGain(int tap) const { return taps[tap].gain; }
    float getTapPan(int tap) const { return taps[tap].pan; }
    std::int32_t getTapDelay(int tap) const { return taps[tap].delay; }
    std::int32_t getInputLineLength() const { return inputLength; }
    std::int64_t getMainLineLength() const { return mainLength; }
    std::int32_t getPitchHalfWindow() const { return halfWindow; }

private:
    struct Tap {
        int type = kBandpass;
        std::int32_t delay = 0;
        float frequency = 0.0f, damping = 1.0f, gain = 0.0f, pan = 0.5f;
        int typeNow = kBandpass;
        std::int32_t delayNow = 0, delayBefore = 0;
        float low = 0.0f, band = 0.0f, previousInput = 0.0f;
        float gainNow = 0.0f, panNow = 0.5f, crossfade = 1.0f;
        bool idle = false;
        // Set at the start of each control interval and used through it.
        bool active = false, crossfading = false;
        float f = 0.0f, crossInc = 0.0f, gainInc = 0.0f, panInc = 0.0f;
    };

    void updateMasterDelay();
    void updateFeedbackDelay();
    void applyTapLevel(int tap);
    void applyTapCutoff(int tap);
    void resetTap(Tap& tap);
    // The ramps, the cut-off LFO and the taps' filter settings move once per control interval
    // of kControlFrames frames counted from prepare, so the output is the same at any block size.
    void beginControlInterval();
    void beginTapInterval(Tap& tap);
    void endControlInterval();
    void processFrames(float** in, float** out, std::int64_t n, std::int64_t offset);
    void processTap(Tap& tap, float** out, std::int64_t n, std::int64_t offset, std::int64_t startWrite);
    float modulationShape(float phase) const;
    std::int64_t wrapMain(std::int64_t p) const { return p >= mainLength ? p - mainLength : p; }
    void advanceInputLine();

    InstanceDescriptors descriptors;
    int modMode = kModOff;
    float lfoPhase = 0.0f, lfoIncrement = 0.0f;
    float holdPrevious = 0.0f, holdNext = 0.0f;
    float depthTarget = 0.0f, depthNow = 0.0f;
    float pitchPosition = 0.0f, pitchRise = 0.0f, pitchSpan = 0.0f;
    float window = 0.0f;
    std::int32_t halfWindow = 0;

    std::unique_ptr<float[]> inputLine;
    std::int32_t inputSize = 0, inputLength = 0, inputWrite = 0;
    static constexpr std::int32_t kGuard = 2;
    std::unique_ptr<float[]> mainLine;
    std::int64_t mainSize = 0, mainLength = 0, mainWrite = 0;

    std::int64_t feedbackDelayTarget = 1, feedbackDelayNow = 1, feedbackDelayBefore = 1;
    float feedbackPosition = 1.0f;
    float dryNow = 1.0f, inputGain = 0.0f, mixValue = 0.0f, wetFactor = 0.0f;
    float feedbackTarget = 0.0f, feedbackNow = 0.0f;
    float cutoffPhase = 0.0f, cutoffIncrement = 0.0f, cutoffDepth = 0.0f, cutoffFactor = 1.0f;
    float masterCutoffOffset = 0.0f, dampingBase = 1.0f;
    float lowState = 0.0f, lowCoefficient = 0.0f, highState = 0.0f, highCoefficient = 1.0f;
    float masterDelay = 0.0f;
    bool sync = true;
    Tap taps[kNumTaps];
    std::int64_t preparedBlock = 0;
    std::int64_t controlFramesLeft = 0; // frames left in the running control interval
    float positionInc = 0.0f, dryInc = 0.0f, feedbackInc = 0.0f, inputInc = 0.0f, depthInc = 0.0f;
};

} // namespace Ysk::Z5M
