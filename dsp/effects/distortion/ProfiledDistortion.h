#pragma once
// Stereo distortion built from a band split, up to three tube stages in series with shelves
// around the third, and a dry/wet law; nine models load the 53 hidden stage settings, with a
// fade-out before and a fade-in after the switch. The owner's audio thread; nothing here
// touches a file (the model dump writes to a stream its caller gives).

#include "dsp/base/Z5Effect.h"
#include "dsp/filters/sections/Biquad.h"

#include <cstdint>
#include <iosfwd>

namespace Ysk::Z5M {

class ProfiledDistortion : public Z5Effect {
public:
    enum Parameter {
        kDepth = 0,
        kVary = 1,
        kModel = 2,
        kMix = 3,
        kSplitHighpass = 4,
        kSplitLowpass = 5,
        kSmooth = 6,
        kDepthOffset = 7,
        kTube1On = 8,
        kTube2On = 17,
        kTube3On = 26,
        kPreLowShelfFreq = 33,
        kPreLowShelfGain = 34,
        kPreLowShelfQ = 35,
        kPreHighShelfFreq = 36,
        kPreHighShelfGain = 37,
        kPreHighShelfQ = 38,
        kPostLowShelfFreq = 39,
        kPostLowShelfGain = 40,
        kPostLowShelfQ = 41,
        kPostHighShelfFreq = 42,
        kPostHighShelfGain = 43,
        kPostHighShelfQ = 44,
        kTube3CompThreshold = 45,
        kTube3Mode = 46,
        kTube3SineStereo = 47,
        kLowShelfLink = 48,
        kDiffHighpass = 49,
        kFirstPlaceholder = 50,
        kOutGain = 55,
        kDcFreq = 56,
        kOutLowpassQ = 57,
        kAddLowpassFreq = 58,
        kAddLowpassGain = 59,
        kIntegratorLeak = 60,
        kOversample = 61,
        kWriteAction = 71,
    };
    // Offsets of a stage's settings from its first index (8, 17 or 26).
    enum StageParameter { kStageOn = 0, kStageDrive, kStageSoft, kStageBias, kStageVolComp, kStageLowpass, kStageOutVol };
    enum Model { kAmpClassic = 0, kAmpHeavy, kTubes, kTransformer, kVinyl, kSpeaker, kDiodes, kSynth, kDigital };
    enum Law { kBiTube = 0, kSine, kVinylLaw, kIntegrate, kDifferentiate, kUniTube, kWrapped, kDiodesLaw };

    static constexpr int kNumParameters = 72;
    static constexpr int kNumVisible = 7;
    static constexpr int kNumModels = 9;
    static constexpr int kNumLaws = 8;
    static constexpr int kNumStages = 3;
    static constexpr int kFirstModelParameter = 8;
    static constexpr int kModelRowLength = 53; // parameters 8 .. 60
    static constexpr int kShapingTableSize = 10000;
    static constexpr int kDumpValuesPerLine = 10;
    static constexpr float kFadeSeconds = 0.2f;
    static constexpr int kFadeInSpeedUp = 4;   // the fade-in after prepare takes a quarter of a fade
    static constexpr int kWaitBlocks = 3;      // block starts from the end of a fade-out to the new model
    static constexpr float kControlSeconds = 0.00073f;

    // One tube stage: its settings, the values derived from them and the gains the laws read.
    struct TubeStage {
        bool on = false;
        int mode = 0;
        float drive = 0.0f;
        float soft = 0.0f;
        bool hard = false;
        float kneeA = 0.0f, kneeB = 0.0f, kneeC = 0.0f;
        float kneeHalfWidth = 0.0f;
        float inputScale = 1.0f;
        float driveGain = 1.0f, driveGainStereo = 1.0f, makeup = 1.0f;
        float driveGainCurrent = 1.0f, driveGainStereoCurrent = 1.0f, makeupCurrent = 1.0f;
        float biasTarget = 0.0f;
        float biasSmoothed = 0.0f;
        float biasNorm = 1.0f;
        float compExponent = 1.0f;
        float compThreshold = 1.0f;
        float outVolume = 0.0f;
        bool lowpassOn = false;
        float lowpassFreq = 20000.0f;
        float channelEnvelope[2] = {};
        bool smoothing = false;
        Biquad lowpass;
    };

    ProfiledDistortion(vqDSP_Parent* parent, vqStreamInfo* info);

    bool prepare(vqStreamInfo* info) override;
    void setParameter(int index, float value) override;
    void process(float** in, float** out, std::int64_t numFrames, std::uint64_t* flags, std::int64_t offset) override;

    // The current values of parameters 8 .. 60 as text, ten to a line, each as a float literal.
    void writeModelDump(std::ostream& out);

    // f((i − 5000) / 2500) with f(x) = x(x² − 4)(x² − 8)/21, to six decimals.
    static const float* shapingTable();
    // The periodic lookup of the shaping table for a ≥ 0.
    static float shape(float a);
    // Row of model (0 .. 8): the normalised values of parameters 8 .. 60.
    static const float* modelRow(int model);
    // The step a normalised value selects in a list of last + 1 names.
    static int listStep(float v, int last);

    void updateKnee(TubeStage& stage);
    void updateStageGains(TubeStage& stage, float driveShare);
    float processTubeStage(TubeStage& stage, float* state, int channel, float x);
    void processThirdStageStereo(float& left, float& right);

    const TubeStage& getStage(int stage) const { return stages[stage]; }
    TubeStage& stageForTesting(int stage) { return stages[stage]; }
    // The ramped master drive the laws weight with.
    void setDriveRampForTesting(float m) { driveRamp = m; }
    int getFadeState() const { return fadeState; }
    float getFadeGain() const { return fadeGain; }
    int getCurrentModel() const { return currentModel; }
    bool getOversampling() const { return oversampling; }
    bool getWriteLatch() const { return writeLatch; }
    float getSplitHighpassTarget() const { return splitHighpassTarget; }
    float getSplitBypassTarget() const { return splitBypassTarget; }

private:
    void applyParameter(int index, float v);
    void applyStageParameter(int stage, int offset, float v);
    void applyModel();
    void updateHighShelves(bool reset);
    void updateLowShelves(bool reset);
    void designStageLowpass(TubeStage& stage, bool reset);
    void designSplit(bool reset);
    void controlTick(float target, float shelfFactor);
    int stagesOn() const;
    float onePole(float hz) const { return onePoleCoefficient(hz / getRateOrDefault()); }
    void processStage(int index, float& left, float& right);
    void processThirdStage(float& left, float& right, float w02, float f50);

    int requestedModel = 0;
    int currentModel = 0;
    bool modelAllowsOversampling = true;

    int fadeState = 0;
    float fadeGain = 1.0f;
    float fadeStep = 0.0f;
    float fadeUnit = 0.0f;
    int modelCountdown = 0;

    float masterDrive = 0.0f;
    float depthOffset = 1.0f;
    float varyDepth = 0.0f;
    float wobble = 1.0f;
    std::int64_t wobbleCountdown = 1;
    float driveWobbled = 0.0f;
    float driveSmoothed = 0.0f;
    float driveRamp = 0.0f;
    float lowShelfLink = 0.0f;
    float lowShelfFactor = 1.0f;

    int controlPeriod = 1;
    int controlCountdown = 1;
    float controlCoef = 0.0f;
    float gainSmoothCoef = 0.0f;
    float rampRate = 0.0f;

    bool highShelvesDirty = false;
    bool lowShelvesDirty = false;
    bool gainsDirty = false;
    bool kneesDirty = false;

    Biquad splitHighpass;
    Biquad splitLowpass;
    float splitHighpassTarget = 30.0f, splitHighpassCurrent = 30.0f;
    float splitLowpassTarget = 20000.0f, splitLowpassCurrent = 20000.0f;
    float splitBypassTarget = 0.0f, splitBypass = 0.0f;

    TubeStage stages[kNumStages];
    float stageState[kNumStages][2][4] = {};
    float previousInput[2] = {};
    bool stereoSine = false;
    bool oversampleSwitch = false;
    bool oversampling = false;

    Biquad preLowShelf, preHighShelf, postLowShelf, postHighShelf, diodeHighpass;
    float preLowFreq = 0.0f, preLowGainDb = 0.0f, preLowQ = 0.0f;
    float preHighFreq = 0.0f, preHighFactor = 1.0f, preHighQ = 0.0f;
    float postLowFreq = 0.0f, postLowGainDb = 0.0f, postLowQ = 0.0f;
    float postHighFreq = 0.0f, postHighFactor = 1.0f, postHighQ = 0.0f;
    float outLowpassQ = 0.7f;

    float dcCoef = 0.0f;
    float dcState[kNumStages][2] = {};
    float diodeDcCoef = 0.0f;

    float diodeEnvelopeCoef[2] = {};
    float diodeEnvelope[2] = {};
    float diodeSmoothCoef = 0.0f;
    float diodeSmoothed[2] = {};
    float diodeLowpassCoef = 0.0f;
    float diodeLowpassState[2] = {};

    float leakFactor = 1.0f;
    float diffCoef = 0.0f;
    float outGain = 1.0f;
    float mix = 1.0f;
    float smoothCoefTarget = 1.0f, smoothCoef = 1.0f;
    float smoothState[2] = {};
    float addLowpassCoef = 0.0f;
    float addLowpassGain = 0.0f;
    float addLowpassState[2] = {};
    // Set until index 71 falls to 0.5 or below; starts set, so a stored value above 0.5 is no edge.
    bool writeLatch = true;
};

} // namespace Ysk::Z5M
