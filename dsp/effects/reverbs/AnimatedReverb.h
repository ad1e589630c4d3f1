#pragma once
// The animated reverb: pitched copies, a tempo-syncable delay, the modulated eight-chain tank,
// shelving and cut filters, rhythmic gain shapes between a plain and a coloured copy, a keyed
// compressor, width and mix, with an LFO that can move six settings. Driven like any vqDSP on its
// owner's audio thread (idle between blocks); the meters may be read from any thread.

#include "dsp/base/Z5Effect.h"
#include "dsp/filters/sections/Biquad.h"
#include "dsp/blocks/ControlGrid.h"
#include "dsp/blocks/InstanceDescriptors.h"
#include "dsp/blocks/smoothing/LinearGlide.h"
#include "dsp/effects/reverbs/engines/AnimatedReverbTank.h"

#include <atomic>
#include <cstdint>
#include <memory>

namespace Ysk::Z5M {

class Compressor;
class PitchShifter;

class AnimatedReverb : public Z5Effect {
public:
    enum Parameter {
        kPitchOn = 0, kPitchAlgorithm, kPitchMode, kPitchDepth, kSpaceMode, kSpaceDamp, kSpaceTime, kSpacePreDelay,
        kEqLow, kEqHigh, kHighPass, kLowPass, kModOn, kModRate, kModDepth, kModStages, kDelayOn, kDelayTime,
        kDelayFeedback, kDelayMix, kDelaySync, kDelayInput, kDelayCross, kAnimationOn, kAnimationMode,
        kAnimationInv, kAnimationRate, kAnimationSync, kAnimationDepth, kAnimationColor, kAnimationBalance,
        kAnimationSmooth, kLfoOn, kLfoTarget1, kLfoTarget2, kLfoDepth1, kLfoDepth2, kLfoInv1, kLfoInv2, kLfoRate,
        kLfoNotes, kLfoTrigger, kLfoThreshold, kCompOn, kCompAttack, kCompRelease, kCompDepth, kCompRouting, kMix,
        kWidth, kOutput,
    };
    static constexpr int kNumParameters = 51;
    enum DelayInput { kDelayDry = 0, kDelayPitched, kDelayReverb, kDelayReverbAnimated, kDelayMixed };
    enum CompRouting { kCompMix = 0, kCompSidechain, kCompReverb };
    enum LfoMode { kLfoFree = 0, kLfoSync, kLfoTrig, kEnvTrig };
    enum LfoTarget { kTargetPitchDepth = 0, kTargetModRate, kTargetModDepth, kTargetAniDepth, kTargetAniBalance, kTargetAniRate };
    static constexpr int kNumShapes = 18;
    static constexpr float kDelaySeconds = 4.1f;
    static constexpr float kPreDelaySeconds = 0.25f;
    static constexpr std::uint32_t kMeterLeft = fourCharCode("omtl");
    static constexpr std::uint32_t kMeterRight = fourCharCode("omtr");
    static constexpr std::uint32_t kMeterPluck = fourCharCode("plck");
    static constexpr std::uint32_t kMeterTrigger = fourCharCode("trig");
    static constexpr std::uint32_t kShifterReverbMode = fourCharCode("revb");
    static constexpr std::uint32_t kShifterPlainMode = fourCharCode("nrvb");

    // 0.01 .. about 20 ms on an exponential scale; typed text is read back through the same curve.
    class vqParameterTypeCompAttack : public vqParameterTypeFloat {
    public:
        vqParameterTypeCompAttack() : vqParameterTypeFloat("ms", "%.2f", 0.0f, 0.8f) {}
        float toPlain(float v) const override;
        float parseValue(const char* text, float current) const override;
    };
    // 100 .. about 2500 ms on an exponential scale; typed text is read back through the same curve.
    class vqParameterTypeCompRelease : public vqParameterTypeFloat {
    public:
        vqParameterTypeCompRelease() : vqParameterTypeFloat("ms", "%.0f", 0.4f, 0.8f) {}
        float toPlain(float v) const override;
        float parseValue(const char* text, float current) const override;
    };
    static const vqParameterTypeCompAttack* typeCompAttack();
    static const vqParameterTypeCompRelease* typeCompRelease();
    // The value of shape n (0..17) at phase p (0..1); numbers outside give 1.
    static float shapeValue(int shape, float p);
    // The parabolic LFO wave at phase p, −1..1 (minimum at 0, maximum at 0.5).
    static float lfoWave(float p);

    AnimatedReverb(vqDSP_Parent* parent, vqStreamInfo* info);
    ~AnimatedReverb() override;

    bool prepare(vqStreamInfo* info) override;
    void tempoChanged(std::uint32_t changes, double positionJump) override;
    void process(float** in, float** out, std::int64_t numFrames, std::uint64_t* flags, std::int64_t offset) override;
    void idle() override;
    void setParameter(int index, float value) override;
    void* getData(std::uint32_t id, std::int64_t* size) override;
    bool isParameterInfoDynamic(int index) override
    {
        return index == kDelayTime || index == kAnimationRate || index == kLfoRate;
    }

    // For tests and owners that show the state.
    const AnimatedReverbTank& getTank() const { return tank; }
    std::int32_t getDelayTarget() const { return delayTarget; }
    std::int32_t getDelayLength() const { return delayLength; }
    float getCompAttenuation() const { return compAttenuation; }
    float getCompBoost() const { return compBoost; }
    float getCompMakeup() const { return compMakeup; }
    float getLfoSign(int k) const { return lfoSign[k]; }
    float getDryGainTarget() const { return dryGainTarget; }
    float getPitchGainTarget(int k) const { return k == 0 ? pitchGainATarget : pitchGainBTarget; }
    float getPitchCutoffTarget(int k) const { return k == 0 ? pitchCutoffATarget : pitchCutoffBTarget; }
    float getShiftSent(int k) const { return k == 0 ? shiftA : shiftB; }
    float getAnimationDepthA() const { return animationDepthA; }
    float getAnimationDepthB() const { return animationDepthB; }
    float getPlainWeight() const { return plainWeight; }
    float getColourWeight() const { return colourWeight; }
    float getModRateHz() const { return modRateHz; }
    float getModDepthValue() const { return modDepthValue; }
    float getLfoValue() const { return lfoValue; }
    float getLfoPhase() const { return lfoPhase; }
    bool hasPitchShifters() const { return shifterA != nullptr && shifterB != nullptr; }
    // Shifter A (0) or B (1), as the reverb drives it.
    const PitchShifter* getShifter(int k) const;
    double getSamplesPerBeat() const { return samplesPerBeat; }
    // The two path gains the last sample used, before their smoothing.
    float getPlainGain() const { return lastPlainGain; }
    float getColourGain() const { return lastColourGain; }
    int getShapeA() const { return shapeA; }
    int getShapeB() const { return shapeB; }

private:
    static int ownStep(int index, float v);
    static float ownPlain(int index, float v);
    void reapplyParameter(int index);
    void applyPitchParameter(int index, float v);
    void applySpaceParameter(int index, float v);
    void applyToneParameter(int index, float v);
    void applyModulationParameter(int index, float v);
    void applyDelayParameter(int index, float v);
    void applyAnimationParameter(int index, float v);
    void applyLfoParameter(int index, float v);
    void applyCompressorParameter(int index, float v);
    void applyOutputParameter(int index, float v);
    void applyCompressorDepth();
    void applyDelayTarget();
    void applySpaceFeedback();
    void evaluateTargets(double position, float phase);
    float lfoTargetValue(int target, float base, bool enabled, float value, float unsignedValue) const;
    void applyPitchDepth(float p);
    void sendShift(vqDSP* shifter, float& last, float semitones);
    // One input frame of the trigger detector: answers whether it is an onset (which restarts
    // the LFO); `highest` keeps the largest onset ratio for the meter.
    bool detectTrigger(float left, float right, float& highest);
    void designColourFilters();
    float animationGain(int shape, float depth, std::int64_t i, double position, bool coloured);
    void runDelay(float& xL, float& xR, float* sideL, float* sideR);
    // Frames within one period of the grid; a piece that starts the period takes the targets
    // and starts the glides, the tank closes its period with the piece that ends it.
    void processPiece(float** in, float** out, std::int64_t n, std::int64_t offset, std::int64_t blockIndex,
                      bool startsPeriod, bool endsPeriod);
    // The glides of the values the targets were worked out for take them as their targets.
    void aimGlides();
    // Every glide lands on its target; the shelf gains and the low-pass frequency only when asked.
    void snapGlidesToTargets(bool withFilters);

    InstanceDescriptors descriptors;
    std::unique_ptr<vqDSP> shifterA;
    std::unique_ptr<vqDSP> shifterB;
    std::unique_ptr<Compressor> compressor;
    AnimatedReverbTank tank;
    Biquad highShelf, lowShelf, highpassOld, highpassNew, lowpass, pitchLowpassA, pitchLowpassB;
    Biquad colourHighpass, colourLowpass, colourShelf, triggerHighpass;

    std::unique_ptr<float[]> mainLeft, mainRight, pitchALeft, pitchARight, pitchBLeft, pitchBRight, sideLeft, sideRight;
    std::int64_t bufferSize = 0;
    std::unique_ptr<float[]> delayLeft, delayRight, preDelayLeft, preDelayRight;
    std::int32_t delayLength = 0;
    std::int32_t preDelayLength = 0;

    // Settings.
    float pitchOn = 0.0f, delayOn = 0.0f, animationOn = 0.0f, lfoOn = 0.0f, compOn = 0.0f, modOn = 0.0f;
    float pitchDepth = 0.0f;
    int pitchMode = 0;
    int spaceMode = 0;
    float spaceTime = 0.5f;
    std::int32_t preDelayTarget = 0;
    float lowGain = 1.0f, highGain = 1.0f; // the wet shelves' A
    float highpassHz = 20.0f, lowpassHz = 20000.0f;
    float modRate = 0.5f, modDepth = 0.0f;
    float delayFreeMs = 1.0f, delayEighths = 1.0f;
    bool delaySync = false;
    std::int32_t delayTarget = 0;
    float delayFeedback = 0.5f, delayDry = 1.0f, delayWet = 0.0f;
    int delayRouting = kDelayReverb;
    bool delayCross = false;
    int shapeA = 10, shapeB = 11;
    bool animationInverted = false, animationSync = false;
    float animationRate = 1.0f, animationDepth = 0.0f;
    int colour = 0;
    bool colourDirty = true;
    float animationBalance = 0.5f;
    float animationSmoothing = 1.0f;
    int lfoTarget[2] = { kTargetAniRate, kTargetPitchDepth };
    float lfoDepth[2] = {};
    float lfoSign[2] = { 1.0f, 1.0f };
    float lfoBeats = 1.0f, lfoPeriodSamples = 1.0f, lfoIncrement = 0.0f;
    bool lfoNotes = false;
    int lfoMode = kEnvTrig;
    float triggerThreshold = 3.0f;
    float compAttenuation = 1.0f, compBoost = 1.0f, compMakeup = 1.0f, compDepth = 0.5f;
    int compRouting = kCompMix;
    float mixGain = 0.0f, width = 1.0f, outputGain = 1.0f;
    double beatsPerSample = 0.0, samplesPerBeat = 0.0, tempo = 120.0;
    float shiftA = -1.0f, shiftB = -1.0f;

    // Control side.
    float lfoPhase = 0.0f;
    float lfoValue = 0.0f;
    float triggerPeak = 1.0f, triggerFast = 0.0f, triggerSlow = 0.0f;
    float triggerFastCoefficient = 0.0f, triggerSlowCoefficient = 0.0f, triggerPeakRelease = 0.0f;
    float triggerState = 0.0f, triggerCoefficient = 0.0f;
    float animationDepthA = 0.0f, animationDepthB = 0.0f;
    float plainWeight = 1.0f, colourWeight = 1.0f;
    float animationBeats = 1.0f, animationPeriodSamples = 1.0f, animationIncrement = 0.0f;
    bool transportLock = false;
    float animationPhase = 0.0f;
    float dryGainTarget = 1.0f, pitchGainATarget = 0.0f, pitchGainBTarget = 0.0f;
    float pitchCutoffATarget = 20000.0f, pitchCutoffBTarget = 20000.0f;
    float pitchCutoffA = 20000.0f, pitchCutoffB = 20000.0f, pitchCutoffSmoothing = 0.0f;
    int controlCountdown = 1;
    float modRateHz = 1.0f, modDepthValue = 0.0f;
    float gainStateA = 1.0f, gainStateB = 1.0f;
    float lastPlainGain = 1.0f, lastColourGain = 0.0f;

    // Signal path.
    LinearGlide dryGain, pitchGainA, pitchGainB, mixGlide, plainGlide, colourGlide, makeupGlide, widthGlide, outputGlide;
    LinearGlide delayFeedbackGlide, delayDryGlide, delayWetGlide, lowShelfGain, highShelfGain, lowpassFrequency;
    std::int32_t delayWrite = 0, delayPrevious = 0, delayCurrent = 0;
    float delayPosition = 0.0f, crossfadeStep = 0.0f;
    std::int32_t preDelayWrite = 0, preDelayPrevious = 0, preDelayCurrent = 0;
    float preDelayPosition = 0.0f;
    float highpassPosition = 0.0f, highpassStep = 0.0f;
    float limiterEnvelope = 0.0f, limiterAttack = 0.0f, limiterRelease = 0.0f;
    std::int64_t preparedBlock = 0;
    ControlGrid grid; // a period of the prepared block

    // Meters: written by process, read and relaxed by getData on any thread.
    std::atomic<float> peakLeft { 0.0f }, peakRight { 0.0f }, triggerRatioMeter { 0.0f };
    std::atomic<float> triggerFlag { 0.0f };
    std::atomic<int> triggerHold { 0 };
    float meterResult[4] = {};
};

} // namespace Ysk::Z5M
