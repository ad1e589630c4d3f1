#pragma once
// Stereo multi-effect chain for synthesizer sounds, made only by the patch host: distortion, two
// modulation stages, a pitch shifter, a tempo-syncable delay with a processed feedback path, a
// reverb with pre-delay, a compressor with three routings, a wet EQ, balance and width, the
// envelope-driven dry/wet mix, output width and gain, a channel EQ and an output limiter.
// process, prepare, setParameter, tempoChanged, handleMidi and the data calls run on the owner's
// audio thread; getParameterInfo and the meter reads may run on another thread.

#include "dsp/base/Z5Effect.h"
#include "dsp/filters/sections/Biquad.h"
#include "dsp/blocks/ControlGrid.h"
#include "dsp/blocks/FadingEffectSlot.h"
#include "dsp/blocks/InstanceDescriptors.h"
#include "dsp/blocks/smoothing/LinearGlide.h"
#include "dsp/effects/dynamics/DynamicsMeters.h"
#include "dsp/effects/reverbs/engines/FdnReverbTank.h"

#include <atomic>
#include <cstdint>
#include <memory>

namespace Ysk::Z5M {

class Chorus;
class Compressor;
class DoubleVibrato;
class Flanger;
class MultiChorus;
class Phaser;
class PitchShifter;
class ProfiledDistortion;
class ProfiledEQ;
class VintageTremolo;

class SynthMulti : public Z5Effect {
public:
    enum Parameter {
        kDistOn = 0, kDistModel, kDistDepth, kDistMix, kDistInHP, kDistInLP, kDistSmooth,
        kMod1On, kMod1Mode, kMod1Rate, kMod1Drift, kMod1Stereo, kMod1Depth,
        kMod2On, kMod2Mode, kMod2Rate, kMod2Mix, kMod2Stereo, kMod2Fdbk, kMod2Depth,
        kPitchOn, kPitchInterval, kPitchMode, kPitchDepth, kPitchTarget,
        kDelayOn, kTapMode, kSync, kDelTime, kDelTime2, kTapWidth, kFeedback, kFdbkSetup, kAutoClearOn, kClearThresh,
        kReverbOn, kReverbMode, kReverbTime, kReverbDamp, kPreDelay,
        kEnvFdbkOn, kEnvFdbk, kEnvMixOn, kEnvMix,
        kWetEqOn, kWetLow, kWetHigh, kWetHighPass, kWetLowPass, kWetBalance, kWetWidth,
        kCompOn, kCompAttack, kCompRelease, kCompDepth, kCompRouting,
        kDelayMix, kReverbMix, kMix,
        kEqOn, kEqMode, kEqDepth, kEqLowGain, kEqLowFreq, kEqMidGain, kEqMidFreq, kEqMidQ, kEqHighGain, kEqHighFreq,
        kOutWidth, kOutGain, kOutLimit,
        kFdbkHP, kFdbkLP, kFdbkReso, kFdbkResoFreq, kFdbkLfo, kFdbkLfoRate, kFdbkDistort, kFdbkLimit,
        kNumParameters
    };
    static constexpr int kNumVisible = 72;
    // Chain parameters only the second version has; their indices are its table's.
    enum SecondVersionParameter {
        kCompMakeUp = kNumParameters, kEqHiMidGain, kEqHiMidFreq, kEqHiMidQ, kEqLowCut, kEqHighCut, kNumChainParameters
    };
    static constexpr int kMaxTotal = 96;
    // Where a version keeps the chain's parameters, and what else sets it apart.
    struct Layout {
        const vqParameterInfo* table;
        int numVisible;
        int numTotal;
        int index[kNumChainParameters]; // the table index of each chain parameter, −1 when absent
        int firstBand, lastBand;        // the channel EQ's band rows
        std::uint32_t clearDataId;
        bool secondVersion; // four-band EQ, manual make-up, no meters, flags cleared before the EQ
    };
    enum Mod1Mode { kFlutter = 0, kWow, kTremolo, kAutoPan };
    enum Mod2Mode { kChorusMode = 0, kMultiChorusMode, kPhaserMode, kFlangerMode };
    enum TapMode { kSingle = 0, kDual, kCross };
    enum Routing { kRouteMix = 0, kRouteSidechain, kRouteDelRev };
    // Fading slots in chain order.
    enum Slot { kDistSlot = 0, kVibratoSlot, kTremoloSlot, kChorusSlot, kMultiChorusSlot, kPhaserSlot, kFlangerSlot,
                kProfiledEqSlot, kBandEqSlot, kNumSlots };
    static constexpr std::uint32_t kClearDataId = 81;
    static constexpr std::uint32_t kTriggerNumberId = 1100; // the second version's number for 'trig'
    static constexpr std::uint8_t kAllSoundOff = 120;
    static constexpr int kNumDivisions = 20;
    static constexpr int kMaxHalvings = 64;
    static constexpr float kDelayLineSeconds = 4.05f;
    static constexpr float kPreDelaySeconds = 0.25f;
    static constexpr float kTailSecondsChain = 4.0f;
    static constexpr float kTapFadeSeconds = 0.08f;
    static constexpr float kControlSeconds = 0.0007f;
    static constexpr float kSpreadGuardSeconds = 0.05f; // the synced Single time leaves room for the spread
    static constexpr std::int64_t kDefaultBlock = 512;
    static constexpr int kTrigReads = 5;

    SynthMulti(vqDSP_Parent* parent, vqStreamInfo* info);
    ~SynthMulti() override;
    // The first version's table (its rows and value types, which the second version reuses).
    static const vqParameterInfo* table();

    bool prepare(vqStreamInfo* info) override;
    void tempoChanged(std::uint32_t changes, double positionJump) override;
    void process(float** in, float** out, std::int64_t numFrames, std::uint64_t* flags, std::int64_t offset) override;
    bool handleMidi(const std::uint8_t* message) override;
    void idle() override;
    void setParameter(int index, float value) override;
    float getParameter(int index) override;
    bool isParameterInfoDynamic(int index) override;
    const vqParameterInfo* getParameterInfo(int index) override;
    bool setData(std::uint32_t id, const void* data, std::int64_t size) override;
    void* getData(std::uint32_t id, std::int64_t* size) override;

    // What tests read of the running chain.
    struct Taps {
        int feedback, a, b, hold;
        float gainAL, gainAR, gainBL, gainBR;
    };
    Taps getTaps() const;
    const FadingEffectSlot& getSlot(int slot) const { return slots[slot]; }
    vqDSP* slotModule(int slot) const { return slots[slot].module; }
    PitchShifter& pitchShifter() const { return *pitchModule; }
    ProfiledEQ& profiledEq() const { return *profiledEqModule; }
    vqDSP& channelEq() const { return *channelEqModule; }
    float getDelayDryGain() const { return delayDry.target; }
    float getDelayWetGain() const { return delayWet.target; }
    float getKeptDelayGain() const { return keptDelay.target; }
    float getReverbGain() const { return reverbGain.target; }
    float getDryMixGain() const { return dryMix; }
    float getWetMixGain() const { return wetMix; }
    float getMakeUpTarget() const { return makeUp.target; }
    // G = feedback gain before the clipper for a feedback amount fb.
    static float feedbackGain(float fb);
    float getFeedbackTarget() const { return feedbackAmount.target; }
    float getEnvelopeFeedbackAmount() const { return envFeedbackAmount; }
    int getPreDelayTarget() const { return preDelayTap.target; }
    bool clearRequested() const { return clearRequest; }
    std::int64_t getPreparedBlock() const { return cachedBlock; }
    float getManualMakeUp() const { return manualMakeUp; }

protected:
    SynthMulti(vqDSP_Parent* parent, vqStreamInfo* info, const Layout& layout);

private:
    struct Tap {
        int target = 0, now = 0, old = 0;
        void settle() { now = old = target; }
        void swap() { old = now; now = target; }
    };

    // Frames within one period of the grid; a piece that starts the period starts the glides,
    // the tank closes its period with the piece that ends it.
    void processPiece(float** in, float** out, std::int64_t n, std::uint64_t* flags, std::int64_t offset,
                      bool startsPeriod, bool endsPeriod);
    void runDelay(std::int64_t n);
    void runOutput(float** out, std::int64_t n, std::int64_t offset);
    void runLimiter(float** out, std::int64_t n, std::int64_t offset);
    void beginBlock(std::int64_t n);
    void snapAll();
    void zeroMeters();
    void clearLines();
    // The table index and the stored value of a chain parameter.
    int at(int chain) const { return layout.index[chain]; }
    float value(int chain) const { return at(chain) >= 0 ? values[at(chain)] : 0.0f; }
    // The chain's own setParameter with the stored value (the observer hears it again).
    void reapply(int chain)
    {
        if (at(chain) >= 0)
            setParameter(at(chain), values[at(chain)]);
    }
    void apply(int chain, float v);
    void applyDistortionParameter(int chain, float v);
    void applyModulationParameter(int chain, float v);
    void applyPitchParameter(int chain, float v);
    void applyDelayParameter(int chain, float v);
    void applyFeedbackSetup(float v);
    void applyReverbParameter(int chain, float v);
    void applyReverbMode(float v);
    void applyWetParameter(int chain, float v);
    void applyCompressorParameter(int chain, float v);
    void applyMixParameter(int chain, float v);
    void applyEqParameter(int chain, float v);
    void applyOutputParameter(int chain, float v);
    void applyFeedbackPathParameter(int chain, float v);
    float readTrigger();
    int bandInner(int chain) const;
    void applyMod1();
    void applyMod2();
    void applyEqMode(bool resendBands);
    void applyPitchWeights();
    void applyReverbDecay();
    void updateMakeUp();
    void updateDelayTaps();
    bool syncedSamples(float u, double fitInto, double guard, double& samples) const;
    double freeSamples(float u) const;
    void selectDelayDescriptors();
    void allocate(std::int64_t block);

    // Created in this order; deleted in the same order by the destructor.
    std::unique_ptr<Compressor> limiterModule;
    std::unique_ptr<Compressor> compressorModule;
    std::unique_ptr<PitchShifter> pitchModule;
    std::unique_ptr<ProfiledDistortion> distortionModule;
    std::unique_ptr<DoubleVibrato> vibratoModule;
    std::unique_ptr<VintageTremolo> tremoloModule;
    std::unique_ptr<Chorus> chorusModule;
    std::unique_ptr<MultiChorus> multiChorusModule;
    std::unique_ptr<Phaser> phaserModule;
    std::unique_ptr<Flanger> flangerModule;
    std::unique_ptr<ProfiledEQ> profiledEqModule;
    std::unique_ptr<vqDSP> channelEqModule; // the three-band EQ, or the four-band one in the second version
    FadingEffectSlot slots[kNumSlots];
    const Layout& layout;
    std::int8_t chainOf[kMaxTotal]; // the chain parameter of each table index, −1 for stored-only rows
    FdnReverbTank tank;
    InstanceDescriptors switched;

    // Lines and block buffers, sized in prepare only.
    std::unique_ptr<float[]> delayLine[2];
    std::unique_ptr<float[]> preDelayLine[2];
    int delayLength = 0;
    int preDelayLength = 0;
    std::unique_ptr<float[]> blockStorage;
    std::int64_t cachedBlock = -1;
    ControlGrid grid; // a period of the prepared block
    float* pitchPair[2] = {};
    float* dryPair[2] = {};
    float* scratchPair[2] = {};
    float* throughPair[2] = {};
    float* delayOutPair[2] = {};
    float* reverbPair[2] = {};
    float* envelopeBuffer = nullptr;

    bool clearRequest = false;
    bool retapRequest = false;
    int mod1Mode = 0, mod2Mode = 0, eqMode = 0;
    float eqDepth = 1.0f;
    int pitchInterval = 0;
    float pitchOnFactor = 1.0f, pitchWet = 0.0f;
    bool pitchBoth = false;
    double samplesPerBeat = 0.0;

    // Delay stage.
    int writeIndex = 0;
    Tap feedbackTap, tapA, tapB;
    int holdLength = 0;
    LinearGlide tapGain[4]; // A left, A right, B left, B right
    float tapFade = 0.0f, tapFadeStep = 0.0f;
    int tapMode = kSingle;
    bool sync = false;
    float inputFade = 0.0f, inputFadeStep = 0.0f;
    float delayOnFactor = 1.0f;
    LinearGlide feedbackAmount;
    LinearGlide delayDry, delayWet;
    int setupIndex = 0;
    float envFeedbackFactor = 1.0f, envFeedbackAmount = 0.0f;
    float gateTarget = 1.0f, gate = 1.0f, gateCoefficient = 0.0f;
    int holdCountdown = 0;
    float envPeak = 0.0f, envSmooth = 0.0f, envAttack = 0.0f, envRelease = 0.0f;
    bool autoClearOn = false;
    float ratioThreshold = 2.0f;
    Biquad clearDetector;
    float clearLevel = 0.0f, clearFast = 0.0f, clearSlow = 0.0f;
    float clearFastCoefficient = 0.0f, clearSlowCoefficient = 0.0f, clearLevelRelease = 0.0f;
    float lowpassState[2] = {};
    float lowpassCoefficient = 1.0f, lowpassBlend = 0.0f;
    Biquad resonance;
    float resonanceFrequency = 0.0f, resonanceDesignGain = 0.0f;
    float resonanceGain = 1.0f, resonanceCentre = 0.5f;
    Biquad feedbackHighpass;
    double lfoPhase = 0.0, lfoIncrement = 0.0, lfoRateIncrement = 0.0;
    float lfoDepth = 0.0f;
    int controlPeriod = 1, controlCountdown = 1;
    float drive = 4.0f, limitScale = 1.0f;

    // Reverb, compressor and output stages.
    float reverbOnFactor = 1.0f, reverbTime = 0.5f;
    int reverbMode = 0;
    Tap preDelayTap;
    int preDelayWrite = 0;
    float preDelayFade = 0.0f;
    LinearGlide keptDelay, reverbGain, wetWidth, balanceLeft, balanceRight, makeUp, outGain, outWidth;
    LinearGlide wetLowGain, wetHighGain, wetLowpassHz, wetEqBlend;
    float dryMix = 1.0f, wetMix = 1.0f, mixCoefficient = 0.0f;
    float dryMixTarget = 1.0f, wetMixTarget = 1.0f;
    bool compOn = true;
    float compDepth = 0.0f, compIn = 1.0f, compOut = 1.0f, manualMakeUp = 1.0f;
    int routing = kRouteMix;
    float sideEnvelope = 0.0f, sideAttack = 0.0f, sideRelease = 0.0f;
    float envMixFactor = 1.0f, envMixAmount = 0.0f;
    Biquad lowShelf, highShelf, highpassOld, highpassNew, wetLowpass;
    float highpassFade = 0.0f, highpassFadeStep = 0.0f, wetHighpassHz = 20.0f;
    float lowShelfGain = 1.0f, highShelfGain = 1.0f, wetLowpassDesigned = 20000.0f; // as last designed
    bool limiterActive = false;
    float limiterThreshold = 1.0f, limiterEnvelope = 0.0f, limiterRelease = 0.0f;

    // Meters, read from any thread: a read halves the peak it read; 'trig' counts its reads down.
    PeakHold inputPeak[2];
    PeakHold outputPeak[2];
    std::atomic<float> envelopeMeter { 0.0f };
    std::atomic<float> trigger { 0.0f };
    std::atomic<int> triggerReads { 0 };
    float meterValue = 0.0f;
};

} // namespace Ysk::Z5M
