#pragma once
// A monophonic bass synthesizer: a band-limited saw, square or octave oscillator with a fifth and
// a sub-octave (or a sine mode), a keytracked resonant boost, a fixed soft clipper, a two-pole
// lowpass with its own decay envelope, an amplitude envelope with a soft or hard attack, glide,
// a drive stage and a DC-blocked mono output on both channels. It is its own single voice.
// Created by the patch host's part factory; every call runs on the patch's audio thread.

#include "dsp/base/parameters/vqContinuousTypes.h"
#include "dsp/blocks/notes/NotePriorityList.h"
#include "dsp/host/DAXVoiceManagedDSP.h"
#include "dsp/host/Z5MidiEvent.h"
#include "dsp/host/Z5Voice.h"
#include "dsp/instruments/bassline/BasslineImpulseTable.h"

#include <cstdint>

namespace Ysk::Z5M {

class Z5Patch;

class VintageBassline : public DAXVoiceManagedDSP, public Z5Voice {
public:
    static constexpr std::int32_t kVoiceTag = 58;
    static constexpr int kParameterCount = 24;
    enum Parameter {
        kWave = 0, kSub, kFifth, kStartPhaseMode, kGlide, kEQGain, kEQFreq, kEQEnv, kCutoff, kReso, kEnvMod,
        kHPFCutoff, kAttack, kAmpDecay, kFilterDecay, kPitchAttack, kDrive, kDriveType, kVeloToAmp, kVeloToFilter,
        kVeloToEQ, kRetriggerEnv, kPitchBendRange, kLevel
    };
    enum StartPhase { kFreePhase = 0, kZeroDegrees = 1, kHalfTurn = 2 };
    // The sound counts as ended (and its voice is given back) below this envelope sum.
    static constexpr float kSilence = 0.001f;
    static constexpr float kMaxIncrement = 0.33f;
    static constexpr float kMaxFrequency = 8000.0f;

    // The value texts of three rows (0..1, "%.2f", kind Float).
    class vqParameterTypeWaveform : public vqParameterTypeFloat {
    public:
        vqParameterTypeWaveform() : vqParameterTypeFloat("", "%.2f", 0.0f, 1.0f) {}
        void formatValue(char* out, std::size_t capacity, float v) const override;
    };
    class vqParameterTypeEQEnv : public vqParameterTypeFloat {
    public:
        vqParameterTypeEQEnv() : vqParameterTypeFloat("", "%.2f", 0.0f, 1.0f) {}
        void formatValue(char* out, std::size_t capacity, float v) const override;
    };
    class vqParameterTypeAttck : public vqParameterTypeFloat {
    public:
        vqParameterTypeAttck() : vqParameterTypeFloat("", "%.2f", 0.0f, 1.0f) {}
        void formatValue(char* out, std::size_t capacity, float v) const override;
    };

    VintageBassline(vqDSP_Parent* parent, vqStreamInfo* info);
    ~VintageBassline() override = default;

    bool prepare(vqStreamInfo* info) override;
    // A patch event, or a raw 0x80, 0x90 or 0xB0 message of three bytes.
    bool handleMidi(const std::uint8_t* message) override;
    void setParameter(int index, float value) override;
    // The declared defaults, with everything derived from them.
    void resetToDefaults() override;
    void stealVoice(int urgency, bool force) override;
    void renderVoices(float** in, float** out, std::int64_t frames, std::uint64_t* flags, std::int64_t offset) override;
    void handleQueuedEvent(DAXVoiceEvent* event) override;

    // What tests read of the engine.
    float getLevelGain() const { return levelGain; }
    float getSawAmount() const { return sawAmount; }
    float getCurrentIncrement() const { return currentIncrement; }
    float getTargetIncrement() const { return targetIncrement; }
    float getAttackRamp() const { return attackRamp; }
    float getAmplitude() const { return ampDecay + ampSmoothed; }
    bool hasGrantedVoice() const { return grantedTag != 0; }
    bool hasPendingNote() const { return pendingCountdown > 0; }
    const NotePriorityList& getHeldNotes() const { return heldNotes; }
    // The phase increment x actually used by the last sample rendered.
    float getLastIncrement() const { return lastIncrement; }

private:
    // Soft knee with its continuous quadratic join, and the two-point stage around it.
    struct Knee {
        float k = 0.2f, a = 0.0f, b = 0.0f, c = 0.0f, gain = 1.0f;
        void set(float knee, float inputGain);
        float apply(float x) const;
    };
    struct KneeStage {
        float previous = 0.0f;
        float process(const Knee& knee, float x);
    };

    void derive(int index, float v);
    void reapply(int index) { derive(index, values[index]); }
    void startNote(const Z5MidiEvent& note);
    void trigger(const Z5MidiEvent& note);
    void releaseAmplitude();
    void killNotes();
    float incrementFor(int key, int transpose) const;
    void resetGenerator();
    void setRateConstants();
    void grantedVoiceEnded();
    // Asks the observer for the voice when none is held; false when the note cannot sound.
    bool takeVoice();
    void takePendingNote();
    void renderSample(float* left, float* right);
    void updateBoostCoefficients(float centre);

    float inverseRate = 1.0f / 44100.0f;
    float rate = 44100.0f;
    NotePriorityList heldNotes;
    Z5Patch* enclosingPatch = nullptr;

    // Values derived from the parameters.
    float sawAmount = 1.0f, sineLevel = 0.0f, oscillatorLevel = 1.0f, subLevel = 0.0f, fifthLevel = 0.0f;
    float cutoff = 0.0f, leak = 0.0f, damping = 1.0f, filterEnvAmount = 0.0f, cutoffOffset = 0.0f;
    float boostFreqEnvAmount = 0.0f, boostFreqOffset = 0.0f, boostGainEnvAmount = 0.0f, boostGainOffset = 0.0f;
    float filterDecayCoeff = 0.0f, clipMakeupTarget = 1.0f, clipMakeup = 1.0f, driveGainTarget = 1.0f, driveGain = 1.0f;
    float levelGain = 0.0f;
    int startPhaseMode = kFreePhase;
    float glideCoeff = 1.0f, boostMultiplier = 1.0f, boostGainDb = 0.0f, ampDecayCoeff = 1.0f;
    float attackStartLevel = 1.0f, attackStepParameter = 0.0f, pitchModAmount = 0.0f;
    float overdriveGainTarget = 1.0f, overdriveGain = 1.0f, overdriveClamp = 40.0f;
    bool clipDrive = false;
    float veloToAmp = 0.0f, veloToFilter = 0.0f, veloToBoost = 0.0f;
    bool retrigger = false;

    // Controllers.
    float bendRatio = 1.0f, modWheel = 0.0f, modWheelSmoothed = 0.0f, volume = 1.0f;

    // Rate constants.
    float releaseConstant = 0.0f, fastAttack = 0.0f, releaseMultiplier = 1.0f, fade = 0.0f, releaseSmoothing = 0.0f;
    float tailFactor = 0.0f, pitchModDecay = 0.0f, smoothing = 0.0f, rampRate = 0.0f;

    // Oscillator.
    BasslineImpulseAccumulator accumulatorA, accumulatorB;
    float phaseA = 0.5f, phaseB = 0.5f, thresholdA = 0.5f, thresholdB = 0.5f;
    bool passedA = false, passedB = false;
    float subState = 0.0f, integrator = 0.0f;
    float sinePhase = 0.0f, fifthPhase = 0.0f, subPhase = 0.0f;
    float targetIncrement = 0.0f, currentIncrement = 0.0f, lastIncrement = 0.0f;
    float pitchMod = 0.0f;

    // Filter.
    float envValue = 0.0f, envStart = 0.0f, envTarget = 0.0f, cutoffRatio = 0.0f;
    float s1 = 0.0f, s2 = 0.0f, previousInput = 0.0f, pole = 0.0f;

    // Boost.
    float boostFreq = 1.0f, boostGainTarget = 0.0f, boostGain = 0.0f;
    float target[5] = {}, current[5] = {}, delta[5] = {};
    int boostCounter = 0;
    float boostState1 = 0.0f, boostState2 = 0.0f;
    bool boostReady = false;

    // Amplitude.
    float ampDecay = 0.0f, decayFactor = 1.0f, factorMultiplier = 1.0f, ampSmoothing = 0.0f, ampSmoothed = 0.0f;
    float attackRamp = 1.0f, attackStep = 0.0f, velocityGain = 1.0f;
    bool attacking = false, heldFlag = false;

    // Shaping and output.
    Knee clipKnee, driveKnee;
    KneeStage clipStage, driveClipStage;
    float overdrivePrevious = 0.0f;
    float outputGain = 0.0f, outputGainStep = 0.0f, overdriveGainStep = 0.0f;
    float dcState = 0.0f, lastOutput = 0.0f;

    // Voice grant and the note waiting for its sample.
    std::int32_t grantedTag = 0;
    std::int32_t pendingCountdown = 0;
    Z5MidiEvent pendingNote;
};

} // namespace Ysk::Z5M
