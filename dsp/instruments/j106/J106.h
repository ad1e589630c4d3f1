#pragma once
// A polyphonic analogue-style instrument on the template core: per voice up to four lanes of
// band-limited saw, pulse and sub (single, unison or chord), noise, a 2x-oversampled resonant
// four-pole low-pass with a clipped feedback path, an amplifier on envelope 1, envelope 2 or a
// gate, and a delayed shared LFO; behind the voices a fixed tone filter, a one-pole high-pass and
// the two-mode chorus. An arpeggiator it owns plays it through its handled-note queue, run once
// per block from serviceVoices; a chord memory records the held keys. Created by the patch
// host's part factory. Threads as Z5DaxSynthBase: parameter changes from other threads are
// deferred to the next process; idle runs on the patch's editing thread and defers likewise.

#include "dsp/blocks/InstanceDescriptors.h"
#include "dsp/effects/modulation/JunoChorusCore.h"
#include "dsp/instruments/base/template/Arp.h"
#include "dsp/instruments/base/template/Z5DaxArpeggiatedSynth.h"
#include "dsp/instruments/base/voice-managed/RampEnvelope.h"

#include <array>
#include <cstdint>
#include <vector>

namespace Ysk::Z5M {

class Z5Patch;

class J106 : public Z5DaxArpeggiatedSynth<64, 0> {
public:
    static constexpr std::int32_t kVoiceTag = 125;
    static constexpr int kParameterCount = 65;
    static constexpr int kLanes = 4;
    enum Parameter {
        kOutputVolume = 0, kPolyphony, kAnalogueNess, kGlideMode, kGlideTime, kOscVoiceMode,
        kUnisonDetuneAmount, kOsc1Saw, kOsc1Pulse, kSubOn, kSubLevel, kNoiseLevel,
        kPulseWidthModulation, kLfoPitchModulationAmount, kPulseWidthModulationSource,
        kChordModeRecord, kChordModeShift1, kChordModeShift2, kChordModeShift3, kVcfCutoff, kVcfReso,
        kVcfKeyboardAmount, kVcfEnvAmount, kVcfLfoAmount, kVcfEnvInvert, kVcfVelocity, kHpfFrequency,
        kVcaMode, kVcaVelocity, kEnvAttack, kEnvDecay, kEnvSustain, kEnvRelease, kEnv2Attack,
        kEnv2Decay, kEnv2Sustain, kEnv2Release, kLfoShape, kLfoSync, kLfoResync, kLfoSpeed, kLfoDelay,
        kLfoRamp, kLfoTriggerMode, kLfoTrigger, kModWheelParameter, kPitchBendUpRange,
        kPitchBendDownRange, kModWheelLfoDco, kModWheelLfoVcf, kPitchBendVcf, kChorusMode1,
        kChorusMode2, kChorusNoiseOnOff, kChorusDryWetMix, kArpeggiatorOnOff, kArpeggiatorSync,
        kArpeggiatorSpeed, kArpeggiatorRange, kArpeggiatorHold, kArpeggiatorGate, kArpeggiatorMode,
        kFilterSaturation, kFilterDrive, kNoiseModel
    };
    enum VoiceMode : std::int32_t { kSingle = 0, kUnison = 1, kChord = 2 };
    enum LfoShape : std::int32_t {
        kRampUp = 0, kRampDown, kTriangle, kSine, kSquare, kPositiveSquare, kRandom1, kRandom2
    };
    static constexpr int kPolyPolyphony = 32;
    static constexpr int kPolyStep = 8;
    static constexpr int kDefaultWorkFrames = 512;
    static constexpr float kDefaultRate = 44100.0f;
    static constexpr int kPitchTableSize = 1024;
    static constexpr float kPitchTableHalf = 488.0f;
    static constexpr float kChorusNoise = 0.0005f;
    static constexpr float kResonanceScale = 0.735f;
    static constexpr float kNoiseFilterHz = 4000.0f;
    static constexpr float kChordWindowSeconds = 0.02f;
    static constexpr float kSilence = 1e-6f;
    static constexpr int kSmoothingPeriod = 64;
    static constexpr float kFastReleaseSeconds = 0.05f;
    // The tone filter's fixed coefficients (a trapezoidal section, tan θ = √2, damping 1.5).
    static constexpr float kToneE = 0.2761424f, kToneT = 0.19526215f, kToneL = 0.3905243f;

    // A voice's envelope: a legato start resumes the attack from the current level.
    struct Envelope : RampEnvelope<J106EnvelopeTuning> {
        // New settings, then trigger(legato).
        void setParameters(const RampEnvelopeSettings& settings, double sampleRate, bool legato);
        // Without legato a hard start; with legato, retrigger.
        void trigger(bool legato);
        // Unless the attack runs already, the attack resumes from the current level over the
        // part of the attack length that is left.
        void retrigger();
    };

    struct Lfo {
        float increment = 0.0f;
        float phase = -1.0f;
        float randomNow = 0.0f;
        float randomBefore = 0.0f;
        std::int32_t shape = 0;
        float output = 0.0f;
    };

    class Voice : public Z5DaxSynthVoiceBase {
    public:
        void startNote(const Z5MidiEvent& note) override;
        void retrigger(const Z5MidiEvent& note) override;
        void legato(const Z5MidiEvent& note) override { changeNote(note); }
        void changeNote(const Z5MidiEvent& note) override;
        void release(const Z5MidiEvent& noteOff) override;
        void fastRelease() override;
        bool render(float* left, float* right, std::int64_t numFrames) override;
        float getLevel() const override { return level; }

        float getDamping() const { return damping; }
        float getFrequency() const { return frequency; }
        const float* getSawPhases() const { return sawPhase; }
        const float* getPulsePhases() const { return pulsePhase; }
        const float* getSubPhases() const { return subPhase; }

    private:
        friend class J106;
        void setUpGlide(bool startRule);
        void armLfo();
        void updateSmoothing();
        float filterSample(float x);
        void setCoefficients(float cutoff, float resonance, float sampleTime);

        J106* owner = nullptr;
        std::int32_t key = 0;
        float velocity = 0.0f;
        float level = 1.0f;
        float sawPhase[kLanes] = {};
        float pulsePhase[kLanes] = {};
        float subPhase[kLanes] = {};
        Envelope env1{};
        Envelope env2{};
        float lfoFade = 0.0f, lfoFadeStep = 0.0f;
        std::int32_t lfoDelay = 0, lfoRamp = 0, lfoDelayCount = 0;
        float a1 = 0.0f, a2 = 0.0f, a3 = 0.0f;
        float damping = 2.0f;
        float coefficientCutoff = -1.0f, coefficientResonance = 0.0f; // what a1..a3 were made for
        float s1 = 0.0f, s2 = 0.0f, s3 = 0.0f, s4 = 0.0f, y = 0.0f;
        float driveNow = 1.0f, driveTarget = 1.0f;
        bool driveMoving = false;
        float filterNow[2] = {}, filterTarget[2] = {}, filterRate[2] = {};
        bool filterMoving = false;
        float glideOffset = 0.0f, glideRatio = 1.0f, glideOffsetStep = 0.0f, glideRatioStep = 0.0f;
        std::int32_t glideCount = -1;
        double gate = 0.0;
        double gateFactor = 1.0;
        std::int32_t smoothCountdown = 1;
        float frequency = 440.0f;
    };

    J106(vqDSP_Parent* parent, vqStreamInfo* info);
    ~J106() override;

    bool prepare(vqStreamInfo* info) override;
    void idle() override;
    bool isParameterInfoDynamic(int index) override;
    // Blocks longer than the work buffers are rendered in pieces of at most their size.
    void process(float** in, float** out, std::int64_t numFrames, std::uint64_t* flags, std::int64_t offset) override;
    void batchApplied() override;
    void postProcess(float** out, std::int64_t numFrames, std::uint64_t* flags, std::int64_t offset) override;
    void applyParameter(int index, float value) override;
    void switchDescriptors(int index, float value) override;
    bool renderVoices(float** in, float** out, std::int64_t numFrames, std::int64_t offset) override;
    void resetControllers() override;
    void pitchBend(const Z5MidiEvent& message) override;
    void onTempoChange() override;

    // Test access.
    const Voice& getJ106Voice(int i) const { return voices[static_cast<std::size_t>(i)]; }
    float getNoiseLevelSetting() const { return noiseLevel; }
    float getSaturationKnee() const { return saturationKnee; }
    float getHpfCoefficient() const { return hpfCoefficient; }
    float getLfoIncrement() const { return lfo.increment; }
    const std::array<float, kLanes>& getOscGain() const { return oscGain; }
    const std::array<float, kLanes>& getOscRatio() const { return oscRatio; }
    const JunoChorusCore& getChorus() const { return chorus; }
    std::size_t getWorkFrames() const { return workFrames; }
    float getSampleRate() const { return rate; }

    // Hz of the rate rows (LFO, arpeggiator) for a speed value, synced or free.
    double rateHz(int speedRow, bool synced) const;
    static float hpfCoefficientFor(float hz, float sampleRate);
    static float pitchTable(int i);

private:
    friend class Voice;
    float p(int index) const { return readValue(index); }
    float chorusNoiseLevel() const;
    int stepOf(int index, float value) const;
    void recordChord();
    void applyVoiceMode();
    // A pressed key restarts the LFO on a silent synth and, with hold on, opens the chord window.
    bool keyPressed(const NoteMessage& note) override;
    // The sections of applyParameter; each answers whether `index` is one of its rows.
    bool applyVoicingParameter(int index, float value, int s);
    void applyPolyphony(int s);
    bool applyOscillatorParameter(int index, float value);
    bool applyFilterParameter(int index, float value);
    bool applyEnvelopeParameter(int index, float value, int s);
    bool applyLfoParameter(int index, float value, int s);
    bool applyChorusParameter(int index, float value);
    void applyArpeggiatorParameter(int index, float value, int s);
    void updateLfoIncrement();
    void updateArpStep();
    void resetLfoPhase();
    float nextLfo();
    template <typename F>
    void forVoices(F&& f);

    vqParameterInfo table[kParameterCount];
    InstanceDescriptors switched;
    std::int32_t voiceMode = kSingle;
    float glideTime = 0.01f;
    bool lfoManual = false;
    bool lfoGate = true;
    float lfoPitchDepth = 0.0f;
    float vcfKeyboard = 0.0f;
    float vcfEnvAmount = 0.0f;
    float vcfLfoAmount = 0.0f;
    float pwmWeights[4] = {};
    float saturationKnee = 1.0f, saturationGain = 1.0f;
    float drive = 1.0f;
    std::int32_t lfoDelaySamples = 0, lfoRampSamples = 0;
    RampEnvelopeSettings env1Settings{0.0f, 1.0f, 0.0f, 0.0f, 0.99f, 0.975f, 0.975f};
    RampEnvelopeSettings env2Settings{0.0f, 1.0f, 0.0f, 0.0f, 0.99f, 0.975f, 0.975f};
    float vcaWeights[3] = {1.0f, 0.0f, 0.0f};
    float sawOn = 1.0f, pulseOn = 0.0f;
    float subLevel = 0.0f;
    float noiseLevel = 0.0f;
    std::int32_t pwmSource = 0;
    Z5Patch* patch = nullptr;
    float rate = kDefaultRate;
    float bendFactor = 1.0f / kDefaultRate, bendSemitones = 0.0f, bendAmount = 0.0f;
    std::array<float, kLanes> oscRatio{1.0f, 1.0f, 1.0f, 1.0f};
    std::array<float, kLanes> unisonRatio{1.0f, 1.0f, 1.0f, 1.0f};
    std::array<float, kLanes> chordRatio{1.0f, 1.0f, 1.0f, 1.0f};
    std::array<float, kLanes> oscGain{1.0f, 0.0f, 0.0f, 0.0f};
    float modWheel = 0.0f;
    std::int32_t glideMode = 0;
    float vcfTarget[2] = {1.0f, 0.0f};
    float lastFrequency = 0.0f, lastPitch = 0.0f;
    std::int32_t lastNote = -1;
    Lfo lfo;
    float hpfCoefficient = 0.0f, hpfIn = 0.0f, hpfOut = 0.0f;
    float noiseFilterCoefficient = 0.0f, noiseFilterState = 0.0f;
    JunoChorusCore chorus;
    std::vector<float> lfoBuffer, env1Buffer, env2Buffer, noiseBuffer;
    std::size_t workFrames = 0;
    float gateReleaseFactor = 1.0f;
    float tone1 = 0.0f, tone2 = 0.0f;
    std::array<Voice, kVoices> voices;
};

} // namespace Ysk::Z5M
