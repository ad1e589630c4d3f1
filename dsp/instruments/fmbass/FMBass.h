/*
 * Declares a twelve-voice FM bass synthesiser as one engine class with its voice nested inside.
 * Parameter values pass through applyParameter into the shared Values block, prepare works out the
 * Rates block, and each voice keeps a pointer back to the engine that holds both. A voice splits
 * its work in two: slow modulation is refreshed at a control tick every few dozen samples, while
 * phases, filters and noise carry their state from sample to sample. Rates has to be filled before
 * a voice sounds, since some of its defaults, such as logBase, are only placeholders.
 */
#pragma once
// The FM bass: twelve voices, each a sine fundamental with its sub and octave, two FM harmonics
// shaped by an AM wave, a pitched kick-in, coloured noise, distortion, two ladder filters, six
// envelopes, a pitch envelope, an LFO and a random modulator; mono, legato and unison modes.
// Created by the patch host's part factory; threads as Z5DaxSynthBase.

#include "dsp/filters/sections/Biquad.h"
#include "dsp/blocks/InstanceDescriptors.h"
#include "dsp/instruments/base/template/Z5DaxSynth.h"
#include "dsp/instruments/drum/BandLimitedOscillator.h"
#include "dsp/instruments/modernanalog/LadderFilterCore.h"
#include "dsp/instruments/modernanalog/LfoModulator.h"
#include "dsp/instruments/modernanalog/RandomModulator.h"

#include <array>
#include <cstdint>

namespace Ysk::Z5M {

// Only a pointer to the patch is held here, so the forward declaration is enough; code that calls
// into the patch needs its full definition.
class Z5Patch;

class FMBass : public Z5DaxSynth<12, 6> {
public:
    static constexpr std::int32_t kVoiceTag = 41;
    static constexpr int kParameterCount = 94;
    enum Parameter : int {
        kHarm1 = 0, kHarm2, kHarmSlope, kHarmKeytrack, kHarmWave, kHarmShape, kHarmShapeEnvDec, kHarmShapeEnvDep,
        kHarmDist, kDistAtt, kDistDec, kDistSus, kHSpikeDist, kNoiseLev, kNoiseAtt, kNoiseDec, kNoiseCol,
        kNoiseStereo, kSubLevel, kFundVol, kOctVol, kSpikeOn, kHSpikeLen, kHSpikeFreq, kHSpikeLev, kHSpikeKeyT,
        kFMode, kFCutoff, kFReso, kFEnv, kFKeyT, kHarmEnvOn, kHAtt, kHDec, kHSus, kHRel, kHEnvDepth, kHModDest,
        kAAtt, kADec, kASus, kARel, kFAtt, kFDec, kFSus, kFRel, kPitchEnvInitLev, kPitchEnvInitTime,
        kPitchEnvSlope, kPitchEnvSlopeRel, kLFOVibDep, kLFOHarmDep, kLFOFiltDep, kLFOSync, kLFORate, kLFOShape,
        kLFOTriggerMode, kLFOFade, kHLFOModDest, kLFOMW, kVelo2Amp, kVelo2Harm, kVelo2Filter, kVelo2Spike,
        kHVeloModDest, kRandMode, kRandRate, kRandFade, kRandSmooth, kRandDrift, kRandFiltDep, kRandHarmDep,
        kHRandModDest, kGlideTime, kGlideMode, kBendRangeDown, kBendRangeUp, kTranspose, kPolyphony, kUnison,
        kUnisonVoices, kUnisonDetune, kUnisonSpread, kMasterVol, kReserv1,
    };
    // kReserv1 is 84, and 84 + 10 gives 94. A parameter added before it makes that 95 and stops
    // the build until kParameterCount, which also sizes the table, is brought into line.
    static_assert(kReserv1 + 10 == kParameterCount, "ten reserved rows end the table");

    // The fixed 32-bit type of these enums matches the plain std::int32_t fields of Values that
    // store the choices.
    enum AmWave : std::int32_t { kAmSaw = 0, kAmSine, kAmTriangle };
    enum NoiseColour : std::int32_t { kPink = 0, kWhite, kBlue, kViolet };
    enum GlideMode : std::int32_t { kGlideOff = 0, kGlideLegato, kGlideOn };
    enum Destination : std::int32_t { kHarmonic1 = 0, kHarmonic2 };

    // Pitch in natural-log units relative to key 84 (523.25 Hz).
    static constexpr float kSemitoneLog = 0.057762265f;
    // On this scale key 81 is 440 Hz and key 69 is 220 Hz, an octave below the usual MIDI tuning,
    // where 523.25 Hz belongs to key 72. Take the octave into account when comparing keys with
    // note numbers elsewhere.
    static constexpr int kReferenceKey = 84;
    static constexpr float kReferenceHz = 523.25116f;
    static constexpr float kControlPeriodAt44k = 32.0f;
    static constexpr float kReferenceRate = 44100.0f;
    // The enclosing patch's bend-range rows.
    static constexpr int kPatchBendUp = 26;
    // The patch has up before down, while this engine's own kBendRangeDown comes before
    // kBendRangeUp. Match the rows by name, not by a common offset.
    static constexpr int kPatchBendDown = 27;

    // What the parameters mean to the voices, written by applyParameter on the audio thread.
    struct Values {
        float harm1 = 0.0f, harm2 = 0.0f, harmSlope = 0.0f, harmKeytrack = 0.0f;
        std::int32_t amWave = kAmSaw;
        float amShape = 0.0f, amShapeDecay = 0.0f, amShapeDepth = 0.0f;
        float distortion = 0.0f, distAttack = 1.0f, distDecay = 0.0f, distSustain = 0.0f;
        bool distKickIn = false;
        float noiseLevel = 0.0f, noiseAttack = 1.0f, noiseDecay = 0.0f;
        std::int32_t noiseColour = kPink;
        bool noiseStereo = true;
        float subVol = 0.0f, fundVol = 0.0f, octVol = 0.0f;
        bool kickInOn = true;
        float kickInLength = 1.0f, kickInFreq = 1000.0f, kickInLevel = 0.0f, kickInKeytrack = 0.0f;
        std::int32_t filterMode = 0;
        float cutoff = 1.0f, resonance = 0.0f, filterEnv = 0.0f, filterKeytrack = 0.0f;
        bool fmEnvOn = true;
        float fmAttack = 1.0f, fmDecay = 0.0f, fmSustain = 0.0f, fmRelease = 0.0f, fmEnvDepth = 0.0f;
        std::int32_t fmEnvDest = kHarmonic1;
        // Attack, decay and release are one-pole coefficients, not times: 1 covers the whole
        // distance in one step and 0 never moves. A larger number therefore means a faster stage.
        float ampAttack = 1.0f, ampDecay = 0.0f, ampSustain = 1.0f, ampRelease = 0.0f;
        float filterAttack = 1.0f, filterDecay = 0.0f, filterSustain = 0.0f, filterRelease = 0.0f;
        float pitchInitLevel = 0.0f, pitchInitTime = 0.1f, pitchSlopeRate = 0.0f, pitchReleaseRate = 0.0f;
        bool pitchSlopeDown = false, pitchReleaseDown = false;
        float lfoVibDepth = 0.0f, lfoFmDepth = 0.0f, lfoFiltDepth = 0.0f;
        std::int32_t lfoFmDest = kHarmonic1;
        bool lfoModWheel = true;
        float veloAmp = 1.0f, veloFm = 0.0f, veloFilter = 0.0f, veloKick = 0.0f;
        // Velocity starts out on the second harmonic, unlike the envelope, LFO and random
        // destinations, which start on the first.
        std::int32_t veloFmDest = kHarmonic2;
        float randFiltDepth = 0.0f, randFmDepth = 0.0f;
        std::int32_t randFmDest = kHarmonic1;
        float glide = 1.0f;
        std::int32_t glideMode = kGlideOff;
        float transpose = 0.0f;
        bool unisonOn = false;
        std::int32_t unisonVoices = 2;
        float unisonGain = 1.0f, unisonDetune = 0.0f, unisonSpread = 0.0f, masterVol = 0.0f;
        // Envelopes take the address of their sustain level, so even a constant zero needs a field
        // to point at. Writing to it would give the noise a sustain.
        float zero = 0.0f; // the noise envelope's sustain
    };

    // Values that follow the sample rate and tempo, set by prepare.
    struct Rates {
        float sampleRate = kReferenceRate;
        float inverseRate = 1.0f / kReferenceRate;
        // The reciprocal of 44.1 seconds counted in samples, about 5.14e-7 at 44100 Hz. As a
        // per-sample coefficient it gives a fade with a time constant of 44.1 seconds.
        float r = 1.0f / (44.1f * kReferenceRate);
        // Adding a pitch in log units and taking the exponential gives cycles per sample. At 44100
        // Hz this is about -4.434, so the reference key advances 0.01187 cycles a sample, and
        // 0.693 more (twelve semitones) doubles that.
        float logBase = 0.0f; // ln(523.25 / sr)
        // controlPeriod, tickRate and smoothingStep describe the same tick and must change
        // together: 32 samples at 44100 Hz make 1378.125 ticks a second, 0.726 ms apart.
        int controlPeriod = 32;
        float tickRate = kReferenceRate / 32.0f;
        float smoothingStep = 32.0f / kReferenceRate;
        float slowestRelease = 0.0f; // 1 − e^(−r)
        float fastRelease = 0.0f;
        float tempo = 120.0f;
        float beatsPerSample = 0.0f;
    };

    // The kick-in's sweep: the frequency falls exponentially from `to` down (or up) to `from` over
    // the length, and the start phase is chosen so that the sweep ends on a cycle boundary. Kept in
    // double: with nearly equal frequencies the phase is a small difference of large terms.
    struct KickInSweep {
        // The phase of an exponential sweep is an integral divided by the sweep rate, which turns
        // into zero over zero when both frequencies are equal. Ratios this close to 1 are where
        // that form loses its meaning.
        static constexpr float kSameRatio = 1.0001f;
        double startPhase = 0.0;
        double cyclesPerSample = 0.0; // f0 / sr
        double ratio = 1.0;           // fT / f0
        double octaves = 0.0;
        // The octave span spread over the length: a ratio of 0.25 spans two octaves, which over
        // 1000 samples is 0.002 octaves a sample in size.
        double step = 0.0;            // octaves per sample
        void setUp(float from, float to, float lengthSamples, float inverseRate);
        // The phase (cycles) at sample n, wrapped to 0..1.
        float phaseAt(float n) const;
        // Keeps the whole cycles and stays in double, so precision is lost only after wrapping,
        // when phaseAt narrows the result to float.
        double unwrappedPhaseAt(double n) const;
    };

    class Voice : public Z5DaxSynthVoiceBase {
    public:
        // One of the six envelopes: attack aiming past its switch level, then decay to sustain.
        struct Envelope {
            static constexpr float kNeverSwitch = 999.9f;
            static constexpr float kStart = 1.0e-6f;
            // An exponential approach never quite arrives at its target, so the attack aims beyond
            // the switch level and crosses it in finite time.
            static constexpr float kAttackTarget = 1.5f;
            float value = 0.0f;
            float switchLevel = kNeverSwitch;
            float target = 0.0f;
            // These three point at values owned elsewhere, which must outlive the envelope's use
            // of them. The coefficient is followed on each step, so a change to it takes effect in
            // the middle of a stage.
            const float* coefficient = nullptr;
            const float* decay = nullptr;
            const float* sustain = nullptr;
            void attack(const float* attackCoefficient, const float* decayCoefficient, const float* sustainLevel);
            void release(const float* releaseCoefficient);
            // Needs a non-null coefficient, and non-null decay and sustain if the switch level can
            // be crossed. With a coefficient of 0.5, a target of 1.5 and a switch level of 1, the
            // value goes 0, 0.75, 1.125; the last is cut back to 1 and the decay begins on the
            // next step.
            void step()
            {
                value += (target - value) * *coefficient;
                if (value > switchLevel) {
                    value = switchLevel;
                    // Puts the level out of reach, so a sustain above the old switch level is not
                    // clamped and the switch happens once per attack.
                    switchLevel = kNeverSwitch;
                    coefficient = decay;
                    // Sustain is read once, at the switch. Unlike the decay coefficient, a sustain
                    // level changed later does not move a target already taken.
                    target = *sustain;
                }
            }
        };
        // The last entry sizes the envelope array, so a new envelope goes before it.
        enum EnvelopeIndex : int { kFmEnv = 0, kAmpEnv, kShapeEnv, kDistEnv, kFilterEnv, kNoiseEnv, kEnvelopeCount };

        struct Noise {
            float b0 = 0.0f, b1 = 0.0f, b2 = 0.0f;
            float l1 = 0.0f, l2 = 0.0f, l3 = 0.0f;
        };

        void startNote(const Z5MidiEvent& note) override;
        void retrigger(const Z5MidiEvent& note) override { startNote(note); }
        void legato(const Z5MidiEvent& note) override;
        // A voice asked to change its note takes the legato path, whereas retrigger goes through
        // the full startNote.
        void changeNote(const Z5MidiEvent& note) override { legato(note); }
        void release(const Z5MidiEvent& noteOff) override;
        void fastRelease() override;
        bool render(float* left, float* right, std::int64_t numFrames) override;
        // The added 1 ranks held voices above released ones while the envelope stays within 0 to
        // 1: a held voice at 0.2 scores 1.2, a releasing one at 0.9 scores 0.9.
        float getLevel() const override { return (held ? 1.0f : 0.0f) + envelopes[kAmpEnv].value; }

        float getFrequency() const { return frequency; }
        float getAmplitudeFactor() const { return amplitudeFactor; }
        float getLeftGain() const { return leftGain; }
        float getRightGain() const { return rightGain; }
        int getUnisonIndex() const { return unisonIndex; }
        const Envelope& getEnvelope(int i) const { return envelopes[i]; }

    private:
        // A nested class may use the private members of the class around it, but not the reverse,
        // so the engine needs this to reach the voice's state.
        friend class FMBass;
        void placeUnisonLayer(const Z5MidiEvent& note);
        void updateFrequency();
        void computeHarmonics();
        void controlTick(std::int64_t sampleInBlock);
        float noiseSample(Noise& n);
        float tableSine(float phase) const;

        // Points back at the engine that contains this voice by value. Copying or moving an engine
        // would leave its voices pointing at the old one.
        FMBass* engine = nullptr;
        LfoModulatorState lfo;
        RandomModulatorState random;
        float lfoValue = 0.0f;
        float randomValue = 0.0f;
        float targetPitch = 0.0f;
        float currentPitch = 0.0f;
        float frequency = 0.0f;
        int unisonIndex = 0;
        float detune = 0.0f;
        float leftGain = 1.0f;
        float rightGain = 1.0f;
        float velocityLinear = 1.0f;
        float velocityCurve = 1.0f;
        float amplitudeFactor = 1.0f;
        float fmFactor = 1.0f;
        float fundamentalPhase = 0.0f;
        float subPhase = 0.0f;
        float octavePhase = 0.0f;
        float harmPhase[2] = {};
        float harmBase = 0.0f, harmModulated = 0.0f;
        float harmBaseTarget = 0.0f, harmModulatedTarget = 0.0f;
        bool harmonicsDue = true;
        // The voice's own copy, separate from the one in Values, so the two can differ while a
        // note sounds.
        std::int32_t amWave = kAmSaw;
        BandLimitedOscillator amOscillator;
        Envelope envelopes[kEnvelopeCount];
        float pitchEnv = 0.0f;
        int pitchState = 0;
        float pitchPosition = 0.0f;
        float pitchStart = 0.0f;
        bool kickPending = false;
        bool kickDone = true;
        bool kickEnabled = false;
        bool kickFadeIn = false;
        int kickSample = 0;
        KickInSweep kick;
        float kickLevel = 0.0f, kickBoost = 0.0f, kickExtra = 0.0f;
        // Kept between render calls so that ticks stay evenly spaced whatever the block size: with
        // a period of 32 and blocks of 50, ticks at samples 0 and 32 are followed by one at sample
        // 14 of the next block. Starting at 1 lets the first decrement reach zero.
        int controlCountdown = 1;
        int controlPeriod = 32;
        float fundVol = 0.0f, subVol = 0.0f, octVol = 0.0f, masterGain = 0.0f;
        float cutoff = 1.0f, resonance = 0.0f, resonanceCoefficient = 1.0f;
        Noise noise[2];
        float noiseCoefficients[4] = {};
        float shapeLowpass = 0.0f;
        float amExponent = 1.0f, amExponentTarget = 1.0f, amExponentCoefficient = 1.0f;
        LadderFilterCore filter[2];
        Biquad highpass;
    };

    FMBass(vqDSP_Parent* parent, vqStreamInfo* info);

    bool prepare(vqStreamInfo* info) override;
    const vqParameterInfo* getParameterInfo(int index) override;
    void switchDescriptors(int index, float value) override;
    void applyParameter(int index, float value) override;
    void controller(const Z5MidiEvent& message) override;
    void pitchBend(const Z5MidiEvent& message) override;
    void resetControllers() override;
    void onTempoChange() override;
    bool renderVoices(float** in, float** out, std::int64_t numFrames, std::int64_t offset) override;

    const Values& getValues() const { return values; }
    const Rates& getRates() const { return rates; }
    float getModWheel() const { return modWheel; }
    float getExpression() const { return expression; }
    float getBendOffset() const { return bendOffset; }
    bool isLegato() const { return legato; }
    bool returnsToHeldNote() const { return returnToHeldNote; }
    // The index is not checked and must lie within 0 to 11.
    const Voice& getBassVoice(int i) const { return voices[static_cast<std::size_t>(i)]; }

    // The shared laws of the parameter mapping.
    static float onePole(float x);
    float decayCoefficient(float v) const;
    float attackCoefficient(float seconds) const;

private:
    // Sends the stored parameter through the mapping again, for when something the mapped value
    // depends on has changed but the parameter itself has not.
    void reapply(int index) { applyParameter(index, getParameter(index)); }
    void applyPolyphony(float v);
    void forwardBendRange(int patchIndex, float v);

    Values values;
    Rates rates;
    // One group of LFO settings serves thirteen states: one in each voice and the global one
    // below. The random modulator has one group of settings and a state in each voice.
    LfoModulator lfoSettings;
    LfoModulatorState globalLfo;
    RandomModulator randomSettings;
    int globalLfoCountdown = 1;
    float modWheel = 0.0f;
    float expression = 1.0f;
    float bendOffset = 0.0f;
    float lastNotePitch = 0.0f;
    double lastPosition = 0.0;
    // Null until a patch is found, so check it before forwarding anything.
    Z5Patch* patch = nullptr;
    std::array<Voice, kVoices> voices;
    // Held per instance rather than static, so altering a row for one bass leaves other instances
    // alone.
    std::array<vqParameterInfo, kParameterCount> table;
    InstanceDescriptors switched;
};

} // namespace Ysk::Z5M
