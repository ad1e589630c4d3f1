#pragma once
// The library's performance reverb for DJ use: one knob-and-button effect with ten tempo-synced
// modes (plain sends, chopped, pumping, swept, reversed, dropped and rising tails) over a
// four-line tank, a half-beat echo and a one-knob filter on the wet signal. Created by the
// patch host's part factory; driven like any vqDSP on its owner's audio thread.

#include "dsp/base/Z5Effect.h"
#include "dsp/filters/sections/Biquad.h"
#include "dsp/filters/sections/DJFilter.h"
#include "dsp/blocks/InstanceDescriptors.h"
#include "dsp/blocks/smoothing/LinearGlide.h"
#include "dsp/effects/reverbs/engines/DJReverbTank.h"

#include <cstdint>
#include <memory>
#include <vector>

namespace Ysk::Z5M {

class DJReverb : public Z5Effect {
public:
    enum Parameter { kMode = 0, kOn, kDepth, kParam1, kParam2, kLPHP, kFader };
    static constexpr int kNumParameters = 7;
    enum Mode { kNoMode = -1, kClassic1 = 0, kClassic2, kChopped, kPumping, kLfo, kReverse, kDucking, kDrop, kRise, kTRDrop };
    static constexpr int kModes = 10;

    static constexpr float kReverseSeconds = 5.0f;
    static constexpr float kEchoSeconds = 2.5f;
    static constexpr float kSendWidth = 0.65f;
    static constexpr float kWetHighpassHz = 80.0f;
    static constexpr float kWetHighpassQ = 1.3f;
    static constexpr float kSendShelfHz = 240.0f;
    static constexpr float kSendShelfAmplitude = 0.39810717f; // 10^-0.4
    static constexpr float kSendLowpassHz = 3000.0f;
    static constexpr float kEndGain = 0.0005f;      // a drop or rise ends below this gain
    static constexpr int kRiseBlend = 500;          // samples from the sped-up tank into the replay
    static constexpr float kMaxRiseSpeed = 8.0f;    // tank steps per sample at most
    static constexpr float kLfoUpdateSeconds = 0.0007f;

    DJReverb(vqDSP_Parent* parent, vqStreamInfo* info);
    ~DJReverb() override;

    bool prepare(vqStreamInfo* info) override;
    void tempoChanged(std::uint32_t changes, double positionJump) override;
    void setParameter(int index, float value) override;
    bool isParameterInfoDynamic(int index) override;
    void process(float** in, float** out, std::int64_t numFrames, std::uint64_t* flags, std::int64_t offset) override;

    // x reduced into [0, period) for any finite x (also below 0); 0 for a period of 0 or less.
    static double wrapPositive(double x, double period);
    // An index reduced into 0 .. length − 1 for any offset from it, however far below 0.
    static std::int64_t wrapIndex(std::int64_t index, std::int64_t length);

    // What tests and benchmarks look at.
    int getActiveMode() const { return activeMode; }
    int getRequestedMode() const { return requestedMode; }
    bool isOn() const { return onFlag; }
    bool isArmed() const { return armed; }
    bool isRisePlaying() const { return risePlaying; }
    bool hasDropEnded() const { return dropEnded; }
    float getDryGainTarget() const { return dryGain.target; }
    float getWetGainTarget() const { return wetGain.target; }
    float getSendGateTarget() const { return sendGate.target; }
    float getEchoLevelTarget() const { return echoLevel.target; }
    float getLfoRate() const { return lfoRate; }
    float getLfoQ() const { return lfoQ; }
    float getWetHighpassFrequency() const { return wetHighpassFrequency; }
    float getPumpGain() const { return pumpGain; }
    float getChopGate() const { return chopGate; }
    double getSamplesPerBeat() const { return samplesPerBeat; }
    std::int32_t getHalfBeat() const { return halfBeat; }
    std::int32_t getEchoDelay() const { return echoDelay; }
    std::int64_t getPreparedBlock() const { return preparedBlock; }
    const DJReverbTank& getTank() const { return tank; }
    const DJFilter& getFilter() const { return *djFilter; }

private:
    struct StereoSample {
        float l = 0.0f;
        float r = 0.0f;
    };

    void processPiece(float** in, float** out, std::int64_t n, std::int64_t offset, std::int64_t fromBlockStart);
    void blockStart();
    void updateMode(bool immediate);
    void decodeParam1(float v);
    void decodeParam2(float v);
    void setFixedFilters();
    void setWetHighpass();
    void refreshTempo();
    void selectDescriptors();
    void startDropOrRise();
    void computeRampSteps();
    float pumpStep(double beat);
    float chopStep(double beat);
    void updateReverse(double beat);
    StereoSample defaultPath(float l, float r, double beat);
    StereoSample lfoPath(float l, float r, double beat);
    StereoSample reversePath(float l, float r, double beat);
    StereoSample dropPath(float l, float r, double beat);
    StereoSample risePath(float l, float r, double beat, float& width);
    StereoSample tankStepsForRise(float speedNow);
    bool endTest(StereoSample& wet, double beat);

    // Mode state.
    int requestedMode = kNoMode;
    int activeMode = kNoMode;
    bool onFlag = false;
    bool armed = false;
    bool reapplying = false;
    double lastCyclePhase = -1.0;
    double cycleLength = 1.0;

    // Tempo.
    double samplesPerBeat = 0.0;
    double beatsPerSampleValue = 0.0;
    std::int32_t halfBeat = 0;
    std::int32_t echoDelay = 0;

    // Decoded parameters.
    float depth = 0.0f;
    float param1 = 0.5f;
    float fader = 1.0f;
    float fadeTarget = 1.0f;
    float roomSize = -1.0f;
    double chopLength = 0.0;
    double reverseRate = 1.0;
    std::int32_t reverseDelay = 0;
    double pumpPeriod = 1.0;
    double pumpOffset = 0.0;
    float lfoPumpAmount = 0.0f;
    float dropPumpAmount = 0.0f;
    float lfoResonance = 0.5f;
    double timeValue = 1.0;
    float speedFactor = 1.0f, speedMultiplier = 1.0f, speedAccel = 0.0f, speedAccelStep = 0.0f;
    float riseFade = 1.0f, dropFade = 1.0f;

    // Targets set by updateMode.
    float wetLevel = 0.0f;
    float wetMultiplier = 1.0f;
    float pumpShape = 0.0f;
    float pumpScale = 1.0f;
    float pumpDepth = 0.0f;
    bool pumpEnabled = false;
    bool chopActive = false;
    float chopRise = 0.0f, chopFall = 0.0f;
    float lfoRate = 1.0f, lfoIncrement = 0.0f, lfoQ = 0.5f, lfoPhase = 0.0f;
    float wetHighpassFrequency = kWetHighpassHz;
    std::int32_t lfoCountdown = 1, lfoInterval = 1;

    // Smoothed values.
    LinearGlide fade, sendGate, dryGain, wetGain, echoLevel, echoFeedback;
    float modeFadeTarget = 1.0f, modeFadeCurrent = 1.0f, modeFadeCoefficient = 0.0f;
    float chopGate = 1.0f, chopTarget = 1.0f;
    float pumpGain = 1.0f, pumpCoefficient = 0.0f;

    // Drop and rise.
    StereoSample previous, current;
    float position = 1.0f, speed = 1.0f, dropGain = 1.0f, dropFactor = 1.0f;
    bool dropEnded = false;
    bool risePlaying = false;
    std::int64_t recordedLength = 0;

    // Reverse.
    double currentRate = 1.0;
    double reverseWindow = 0.0;
    std::int64_t currentDelay = 0;
    std::int64_t offsetA = 0, offsetB = 0;
    float reverseFade = 1.0f;
    bool switching = false;

    Biquad wetHighpass, lfoLowpass, sendShelf, sendLowpass;
    DJReverbTank tank;
    std::unique_ptr<DJFilter> djFilter;
    std::vector<float> wetLeft, wetRight, dryLeft, dryRight;
    std::vector<float> reverseLeft, reverseRight, echoLeft, echoRight;
    std::int64_t reverseIndex = 0, echoIndex = 0;
    std::int64_t preparedBlock = 0;
    InstanceDescriptors descriptors;
    int param1Variant[kModes + 1] = {}; // by mode, the last for no mode
    int param2Variant[kModes + 1] = {};
};

} // namespace Ysk::Z5M
