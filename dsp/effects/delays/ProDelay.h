#pragma once
// The library's fullest stereo delay: two 4 s lines read at up to three taps, a feedback loop
// (low-pass, swept resonant peak, high-pass, soft clip, limiter, alignment line and allpass
// diffuser) and an output chain (peaking EQ, vibrato, balance, width, filters, auto-clear gate,
// dry/wet). Created only by the patch host; its owner's audio thread drives it and it allocates
// only in prepare. Descriptors and meters may be read from another thread.

#include "dsp/base/Z5Effect.h"
#include "dsp/filters/sections/Biquad.h"
#include "dsp/blocks/ControlGrid.h"
#include "dsp/blocks/InstanceDescriptors.h"
#include "dsp/blocks/smoothing/LinearGlide.h"
#include "dsp/effects/dynamics/DynamicsMeters.h"
#include "dsp/effects/reverbs/engines/AllpassDiffuserChain.h"

#include <atomic>
#include <cstdint>
#include <memory>

namespace Ysk::Z5M {

class Compressor;
class DoubleVibrato;

class ProDelay : public Z5Effect {
public:
    enum Parameter {
        kMode = 0,
        kTapMode,
        kSync,
        kTime,
        kTime2,
        kTapWidth,
        kFeedback,
        kFeedbackHighpass,
        kFeedbackLowpass,
        kFeedbackReso,
        kFeedbackResoFreq,
        kFeedbackLfo,
        kFeedbackLfoRate,
        kFeedbackDistort,
        kFeedbackLimit,
        kAutoClear,
        kClearThreshold,
        kDiffusionOn,
        kDiffusionSize,
        kDiffusionDepth,
        kDiffusionStereo,
        kModOn,
        kModMode,
        kModDepth,
        kModBalance,
        kEnvRelease,
        kEnvCeiling,
        kEnvTimeOn,
        kEnvTime,
        kEnvFeedbackOn,
        kEnvFeedback,
        kEnvMixOn,
        kEnvMix,
        kEqOn,
        kEqFreq,
        kEqQ,
        kEqGain,
        kHighpass,
        kLowpass,
        kBalance,
        kWidth,
        kMix,
    };
    static constexpr int kNumParameters = 42;
    enum TapMode { kSingle = 0, kDual, kCross };
    enum ModMode { kWobble = 0, kChorus, kStereo };
    static constexpr int kDivisions = 20;
    static constexpr std::uint32_t kClearDataId = 43;
    static constexpr std::uint32_t kEnvelopeDataId = fourCharCode("envF");
    static constexpr std::uint32_t kTriggerDataId = fourCharCode("trig");
    static constexpr float kLineSeconds = 4.0f;
    static constexpr float kAlignSeconds = 0.28875f;
    static constexpr float kDiffuserSeconds = 0.11f;
    static constexpr int kTriggerReads = 5;

    // 1 + v² × 3999 ms, shown in ms below 999.5 ms and in s from there on.
    class ParameterInfo_PD_DelayTime : public vqParameterTypeSquared {
    public:
        static constexpr float kSecondsFrom = 999.5f;
        ParameterInfo_PD_DelayTime();
        void formatValue(char* out, std::size_t capacity, float v) const override;
        void getUnit(char* out, std::size_t capacity, float v) const override;
        // Milliseconds, or seconds when the text says "s".
        float parseValue(const char* text, float current) const override;
    };

    // 10 × 500^v mHz, shown in Hz from 1 Hz on and in mHz below.
    class vqParameterTypeLFORate : public vqParameterTypeExp {
    public:
        vqParameterTypeLFORate();
        void formatValue(char* out, std::size_t capacity, float v) const override;
        void getUnit(char* out, std::size_t capacity, float v) const override;
        // Millihertz, or hertz when the text says "Hz".
        float parseValue(const char* text, float current) const override;
    };

    static const ParameterInfo_PD_DelayTime* typeTime();
    static const vqParameterTypeLFORate* typeLfoRate();
    static const vqParameterTypeString* typeDivisions();
    static const vqParameterTypeString* typeModes();
    static const vqParameterTypeString* typeTapModes();
    static const vqParameterTypeString* typeModModes();
    static const vqParameterTypeString* typeNoTime(); // "-"
    static const vqParameterTypeFloat* typeSpread();  // 0..50 ms
    // The length of a division in beats, held to the list.
    static float divisionBeats(int step);

    ProDelay(vqDSP_Parent* parent, vqStreamInfo* info);
    ~ProDelay() override;

    bool setData(std::uint32_t id, const void* data, std::int64_t size) override;
    // 'omtl', 'omtr': the output meters (a read halves them); 'envF': the envelope; 'trig': 1
    // for five reads after an auto clear. Any thread.
    void* getData(std::uint32_t id, std::int64_t* size) override;
    bool prepare(vqStreamInfo* info) override;
    void tempoChanged(std::uint32_t changes, double positionJump) override;
    void process(float** in, float** out, std::int64_t numFrames, std::uint64_t* flags, std::int64_t offset) override;
    // Control change 120 on the first channel empties the lines at the next block.
    bool handleMidi(const std::uint8_t* message) override;
    void setParameter(int index, float value) override;
    bool isParameterInfoDynamic(int index) override { return index == kTime || index == kTime2; }

    // For tests and benchmarks.
    struct TapTimes {
        std::int32_t feedback, output1, output2, align;
    };
    struct TapGains {
        float left1, right1, left2, right2;
    };
    TapTimes getTapTargets() const;
    TapGains getTapGainTargets() const { return { gain1L.target, gain1R.target, gain2L.target, gain2R.target }; }
    std::int32_t getLineLength() const { return lineLength; }
    std::int32_t getAlignLength() const { return alignLength; }
    std::int32_t getMainDelay() const { return mainDelay; }
    std::int32_t getLfoInterval() const { return lfoInterval; }
    std::int32_t getAlignComp() const { return alignComp; }
    const AllpassDiffuserChain& getDiffuser(int channel) const { return channel == 0 ? leftDiffuser : rightDiffuser; }
    bool isClearRequested() const { return clearRequested; }
    // Samples until the auto clear opens the loop and the output again.
    std::int32_t getFeedbackGateCount() const { return feedbackGate.count; }
    std::int32_t getOutputGateCount() const { return outputGate.count; }
    bool isSynced() const { return sync; }
    // How many times the tap layout was worked out since construction.
    std::uint64_t getLayoutCount() const { return layoutCount; }
    // The largest magnitude written into the alignment lines since the last prepare.
    float getLoopPeak() const { return loopPeak; }
    // The largest loop gain applied since the last prepare.
    float getLoopGainPeak() const { return loopGainPeak; }

private:
    struct Tap {
        std::int32_t target = 0, current = 0, previous = 0;
        double glide = 0.0;
        void snap()
        {
            current = previous = target;
            glide = target;
        }
    };
    struct Gate {
        float target = 1.0f, value = 1.0f, coef = 0.0f;
        std::int32_t count = 0;
        // At least one sample: a count of 0 would never open the gate again.
        void close(std::int32_t samples)
        {
            target = 0.0f;
            count = samples > 1 ? samples : 1;
        }
        void smooth() { value += (target - value) * coef; }
        void countDown()
        {
            if (count != 0 && --count == 0)
                target = 1.0f;
        }
    };

    void updateDelayTimes();
    // A time value's delay in samples before truncation; `previous` stands when it has none.
    double delayOf(float t, double previous) const;
    void selectDescriptors();
    void applyEnvelopeAmount(int onIndex, int amountIndex, float& onFlag, float& amount);
    void applyDiffuserTaps();
    void applyResonance(bool reset, float frequency);
    void clearLines();
    void snapTaps();
    // Where a tap reads a line of `length` at the write position `w`: two positions and their
    // weights, the same for both channels. Digital crossfades the previous and the current delay;
    // Analog interpolates the gliding delay.
    struct TapRead {
        std::int32_t first, second;
        float firstWeight, secondWeight;
        float from(const float* line) const { return line[first] * firstWeight + line[second] * secondWeight; }
    };
    TapRead locateTap(const Tap& tap, std::int32_t length, std::int32_t w) const;
    // At a tick of the grid: the filter, delay-time and diffusion changes and the glide steps of
    // the period that starts.
    void startPeriod();
    void processFrames(float** in, float** out, std::int64_t n, std::int64_t offset);

    InstanceDescriptors descriptors;
    std::unique_ptr<Compressor> leftLimiter;
    std::unique_ptr<Compressor> rightLimiter;
    std::unique_ptr<DoubleVibrato> vibrato;
    AllpassDiffuserChain leftDiffuser;
    AllpassDiffuserChain rightDiffuser;

    // Delay memory.
    std::unique_ptr<float[]> leftLine, rightLine, leftAlign, rightAlign;
    std::int32_t lineLength = 0;
    std::int32_t alignLength = 0;
    std::int32_t writeIndex = 0;
    std::int32_t alignWriteIndex = 0;

    // Filters.
    Biquad resonanceFilter;
    Biquad feedbackHighpass;
    Biquad eqFilter;
    Biquad clearDetectorFilter;

    // Resonance LFO.
    std::int32_t lfoCountdown = 1;
    ControlGrid grid; // a period of the prepared block
    std::int32_t lfoInterval = 0;
    double lfoPhase = 0.0, lfoIncrement = 0.0, lfoStep = 0.0;
    float lfoDepth = 0.0f, resonanceValue = 0.5f, resonanceGain = 1.0f;
    float appliedResonanceFrequency = 0.0f, appliedResonanceGain = 0.0f;

    // Control.
    float samplesPerBeat = 0.0f;
    bool timesChanged = false;
    bool clearRequested = false;
    bool analog = true;
    int tapMode = kSingle;
    bool sync = false;
    float eqOn = 1.0f, diffuseOn = 1.0f, vibratoOn = 1.0f;
    float envTimeOn = 1.0f, envFeedbackOn = 1.0f, envMixOn = 1.0f;
    float vibratoDryLeft = 0.0f, vibratoDryRight = 0.0f, vibratoWetRight = 1.0f;
    std::uint64_t layoutCount = 0;

    // Feedback path.
    bool autoClear = false;
    float clearRatio = 2.0f;
    float feedbackLowpassBlend = 0.0f, feedbackLowpassCoef = 1.0f;
    float limitLevel = 4.0f, clipLevel = 4.0f;
    float clipA = -0.25f, clipB = 1.0f, clipC = 0.0f;
    LinearGlide feedbackLevel;
    float lowpassL = 0.0f, lowpassR = 0.0f;

    // Taps.
    Tap feedbackTap, outputTap1, outputTap2, alignTap;
    std::int32_t mainDelay = 0;
    std::int32_t alignComp = 0;
    double glideCoef = 0.0;
    float crossfade = 0.0f, crossfadeStep = 0.0f;
    float tapWidth = 1.0f;
    LinearGlide gain1L, gain1R, gain2L, gain2R;
    double lastDelay1 = 0.0, lastDelay2 = 0.0;

    // Diffusion.
    float diffuseSize = 0.0f, diffuseSizeTarget = 0.0f;
    bool diffuseStereo = true, diffuseStereoTarget = true;
    float diffuseDepth = 0.0f;
    float diffuseFade = 1.0f, diffuseFadeRate = 0.0f, diffuseFadeStep = 0.0f;

    // Envelope.
    float envPeak = 0.0f, envSmoothed = 0.0f, envLevel = 0.0f, envCeiling = 1.0f;
    float envAttackCoef = 0.0f, envReleaseCoef = 0.0f;
    float envToTime = 0.0f, envToFeedback = 0.0f, envToMix = 0.0f;
    float time1 = 0.0f, time2 = 0.0f, time1Effective = 0.0f, time2Effective = 0.0f;

    // Auto clear.
    float clearPeak = 0.0f, clearFast = 0.0f, clearSlow = 0.0f;
    float clearPeakCoef = 0.0f, clearFastCoef = 0.0f, clearSlowCoef = 0.0f;
    Gate feedbackGate, outputGate;

    // Output.
    LinearGlide mixLevel, widthAmount, balanceLeft, balanceRight;
    float inputFade = 0.0f, inputFadeStep = 0.0f;
    float eqFrequency = 1000.0f, eqGainFactor = 1.0f, eqQ = 1.0f;
    bool eqChanged = false;
    float outputHighpassCoef = 0.0f, outputLowpassCoef = 1.0f;
    float highL = 0.0f, highR = 0.0f, lowL = 0.0f, lowR = 0.0f;
    float loopPeak = 0.0f, loopGainPeak = 0.0f;

    // Read from any thread.
    PeakHold meterLeft, meterRight;
    std::atomic<float> envelopeShown{ 0.0f };
    std::atomic<int> triggerReads{ 0 };
    float dataCell = 0.0f;
};

} // namespace Ysk::Z5M
