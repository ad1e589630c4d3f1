/*
 * Declares the synth's parameter numbering, its voice class and the state the two share. Parameter
 * changes enter through applyParameter, which hands them to one section method after another.
 * Voices keep a pointer to the synth and ask it for glide times, LFO timing, pan positions and
 * random numbers. Audio runs through renderVoices, which cuts a block into chunks that fit the
 * work buffers, and renderBlock, which computes the global LFO once for a chunk, lets the pool's
 * voices add to a stereo sum and finishes that sum. The work buffers must have a capacity before
 * this path can render.
 */
#pragma once
// A 64-voice polyphonic OB-style instrument on the template core with unison of up to eight
// voices per note: two morphing oscillators with sync and cross-modulation, a sub and noise, a
// two-section state-variable filter, three segment envelopes, a voice LFO, glide, pitch drift
// and per-voice calibration offsets; in front of the voices an arpeggiator and a four-lane step
// sequencer that play it through its handled-note queue, behind them a global LFO and an output
// stage at x1, x2 or x4 with a half-band decimator and a DC blocker. Created by the patch host's
// part factory. Threads as Z5DaxSynthBase: parameter changes from other threads are stored and
// take effect at the next process on the audio thread; idle runs on the patch's editing thread
// and drops the momentary controls the same way.

#include "dsp/base/parameters/ParameterNameStore.h"
#include "dsp/blocks/InstanceDescriptors.h"
#include "dsp/oscillators/VSimd.h"
#include "dsp/instruments/base/template/Arp.h"
#include "dsp/instruments/base/template/StepSequencer.h"
#include "dsp/instruments/base/template/Z5DaxArpeggiatedSynth.h"
#include "dsp/instruments/obsynth/OBOscillatorBank.h"
#include "dsp/instruments/obsynth/OBVoiceFilter.h"
#include "dsp/instruments/obsynth/SegmentEnvelope.h"
#include "dsp/instruments/obsynth/VoiceLfo.h"

#include <array>
#include <cstdint>
#include <vector>

namespace Ysk::Z5M {

class Z5Patch;

// Over-aligned: the part factory allocates it 32-byte aligned.
class alignas(32) OBSynth : public Z5DaxArpeggiatedSynth<64, 8> {
public:
    using Float4 = Vudarar::Dsp::Float4;
    using Sequencer = Midi::StepSequencer<32, 4>;
    static constexpr std::int32_t kVoiceTag = 208;
    // One more than the last Parameter value, 718, and the size of `table`. A row added at the end
    // has to raise it, or its descriptor would be written past the array.
    static constexpr int kParameterCount = 719;
    static constexpr int kCalibrationRows = 21;
    static constexpr int kCalibrationColumns = 32;
    static constexpr int kEnvelopes = 3;
    // OBSynthOutput.cpp gives the first three buffers their roles: 0 holds the global LFO, 1 and 2
    // the left and right voice sums when oversampling is on.
    static constexpr int kWorkBuffers = 7;
    // The highest factor in the choice x1, x2, x4. At this factor the default block of 512 frames
    // takes 512 * 4 = 2048 samples in a work buffer.
    static constexpr int kMaxOversampling = 4;
    static constexpr int kDefaultBlock = 512;
    static constexpr float kDefaultRate = 44100.0f;
    static constexpr int kPolyPolyphony = 32;
    // The place of Poly in the polyphony choice list, counted from 0. The list runs Legato,
    // Retrigger, 2 to 7, Poly, so an entry inserted there moves this number.
    static constexpr int kPolyStep = 8;
    static constexpr int kControlPeriod = 64;
    static constexpr float kFastReleaseSeconds = 0.05f;
    static constexpr float kOsc2FixedHz = 329.62753f;
    // Multiplying a frequency by 1/1024 lowers it by ten octaves: 440 Hz becomes about 0.43 Hz.
    static constexpr float kOsc2LowFactor = 1.0f / 1024.0f;
    static constexpr float kGlideSecondsPerSemitone = 0.060465112f; // 2.6 s over 43 semitones
    // Replaces the real interval when the glide time is fixed. At a glide time of 1 the rate above
    // gives 43 * 0.0605 = 2.6 s, whichever two notes are played.
    static constexpr float kFixedGlideDistance = 43.0f;
    static constexpr float kMixScale = 0.066666f;
    static constexpr float kVoiceOutputScale = 0.125f;

    // The values index the descriptor table, and OBSynthParameters.cpp writes many of them as bare
    // numbers, so a renumbering has to change both places. Names ending in First open a block
    // whose rows are reached by adding an offset. The note, velocity and enable blocks hold the 32
    // steps of lane 1, then those of lane 2 and so on: lane 2, step 3 has offset 34, which is note
    // row 288 + 34 = 322. These blocks leave no gap: 288 + 128 is already kStepVelocityFirst, so a
    // longer sequence or a fifth lane moves what follows.
    enum Parameter {
        kPolyphony = 0, kPitchCalibration = 1, kPanCalibration = 2, kPhaseCalibration = 3,
        kPulseWidthCalibration = 4, kCutoffCalibration = 5, kGlideCalibration = 6, kEnvCalibration = 7,
        kLfoCalibration = 8, kPitchStability = 9, kGlideMode = 10, kGlideTime = 11, kGlideThreshold = 12,
        kOutputVolume = 13, kPanSpread = 14, kPanSpreadMode = 15, kPanSpreadTime = 16, kOsc1Frequency = 17,
        kOsc1Shape = 18, kOscSync = 19, kOsc1PW = 20, kOsc2Frequency = 21, kOsc2Detune = 22, kOsc2Shape = 23,
        kOsc2LFO = 24, kOsc2PW = 25, kOsc1Mix = 26, kOsc2Mix = 27, kSubShape = 28, kSubMix = 29, kNoiseMix = 30,
        kFltCutoff = 31, kFltRez = 32, kFltMode = 33, kFltBandPassXfade = 34, kFltPoleXfade = 35,
        kEnv1Model = 36, kEnv1Mode = 37, kEnv1TempoSync = 38, kEnv1Attack = 39, kEnv1Decay = 40,
        kEnv1Sustain = 41, kEnv1Release = 42, kFltEnvModel = 43, kFltEnvMode = 44, kFltEnvTempoSync = 45,
        kFltDelay = 46, kFltAttack = 47, kFltDecay = 48, kFltSustain = 49, kFltRelease = 50, kFltEnvAmount = 51,
        kEnv3Model = 52, kEnv3Mode = 53, kEnv3TempoSync = 54, kEnv3Delay = 55, kEnv3Attack = 56, kEnv3Decay = 57,
        kEnv3Sustain = 58, kEnv3Release = 59, kEnv3Amount = 60, kEnv3RouteFirst = 61, kEnv3AmountFirst = 74,
        kNotePriority = 87, kPitchBendUpRange = 88, kPitchBendDownRange = 89, kPitchBendOscMode = 90,
        kModWheelParameter = 91, kOversampling = 92, kOsc2KeyboardFollow = 93, kXModGlobalAmount = 94,
        kXModSwitchFirst = 95, kXModAmountFirst = 104, kGlobalLfoShape = 113, kGlobalLfoSpeed = 114,
        kGlobalLfoSync = 115, kGlobalLfoRetrigger = 116, kGlobalLfoDirection = 117, kGlobalLfoDepth = 118,
        kGlobalLfoRouteFirst = 119, kGlobalLfoAmountFirst = 133, kVelocityLevelFirst = 147,
        kVelocityCutoff = 151, kVelocityResonance = 152, kVelocityEnvTimeFirst = 153, kKeyTrackLevelFirst = 159,
        kKeyTrackCutoff = 163, kKeyTrackResonance = 164, kKeyTrackEnvTimeFirst = 165, kKeyTrackVoicePan = 171,
        kModWheelGlobalLfo = 172, kModWheelGlobalLfoSpeed = 173, kModWheelVoiceLfo = 174,
        kModWheelVoiceLfoSpeed = 175, kModWheelCutoff = 176, kModWheelResonance = 177, kModWheelFilterMode = 178,
        kModWheelBandPass = 179, kModWheelUnisonDetune = 180, kAftertouchGlobalLfo = 181,
        kAftertouchVoiceLfo = 182, kAftertouchCutoff = 183, kAftertouchResonance = 184,
        kAftertouchFilterMode = 185, kAftertouchBandPass = 186, kModWheelOsc1PW = 187, kModWheelOsc2PW = 188,
        kUnisonVoices = 189, kUnisonDetuneAmount = 190, kGlideTimeMode = 191, kVoiceLfoShape = 192,
        kVoiceLfoSpeed = 193, kVoiceLfoSync = 194, kVoiceLfoOneShot = 195, kVoiceLfoDirection = 196,
        kVoiceLfoDepth = 197, kVoiceLfoDelay = 198, kVoiceLfoRamp = 199, kVoiceLfoRouteFirst = 200,
        kVoiceLfoAmountFirst = 215, kModWheelMin = 230, kModWheelMax = 231, kVelocityFilterMode = 232,
        kVelocityBandPass = 233, kSubPhase = 234, kGlobalLfoSteps = 235, kGlobalLfoStepFirst = 236,
        kVoiceLfoSteps = 252, kVoiceLfoStepFirst = 253, kSyncToDaw = 269, kArpeggiatorOn = 270,
        kArpeggiatorSync = 271, kArpeggiatorSpeed = 272, kArpeggiatorRange = 273, kArpeggiatorHold = 274,
        kArpeggiatorGate = 275, kArpeggiatorPlayMode = 276, kArpeggiatorPattern = 277, kArpeggiatorStride = 278,
        kArpeggiatorStrideReset = 279, kArpeggiatorSwing = 280, kStepSequencerOn = 281,
        kStepSequencerPlayback = 282, kStepSequencerRecord = 283, kStepSequencerShiftLeft = 284,
        kStepSequencerShiftRight = 285, kStepSequencerCurrentStep = 286, kStepSequencerPlaybackSteps = 287,
        kStepNoteFirst = 288, kStepVelocityFirst = 416, kStepGateFirst = 544, kLaneTransposeFirst = 576,
        kVelocityOsc1Pitch = 580, kVelocityOsc2Pitch = 581, kVelocityFltEnvAmount = 582,
        kVelocityEnv3Amount = 583, kEnv3FltModeOnOff = 584, kEnv3FltModeAmount = 585, kStepEnableFirst = 586,
        kStepSequencerTie = 714, kStepSequencerLegato = 715, kStepSequencerRest = 716,
        kStepSequencerClear = 717, kStepSequencerLocked = 718
    };
    // Destinations of the routing depths, in one order for every source.
    enum Destination {
        // This is not the order of the parameter rows. kToCutoff is 3 here, while the global LFO's
        // cutoff switch is row 129, offset 10 in its block. A parameter offset therefore has to be
        // translated before it can index `depth`. kDestinations closes the list as its count.
        kToGlobalLfo = 0, kToOsc1Pitch, kToOsc2Pitch, kToCutoff, kToResonance, kToOsc1PW, kToOsc2PW,
        kToOsc1Shape, kToOsc2Shape, kToOsc1Level, kToOsc2Level, kToSubLevel, kToNoiseLevel, kToFilterMode,
        kToBandPass, kToVoicePan, kToOsc1Phase, kToOsc2Phase, kDestinations
    };
    // The first index of `depth`. kSources closes the list as its count, so a new source goes
    // before it and enlarges the matrix.
    enum Source { kFromEnv3 = 0, kFromGlobalLfo, kFromVoiceLfo, kFromCross, kFromWheel, kFromPressure, kSources };
    // The order matches the choice list kPanModes and the rows of the pan patterns. kPanRandom has
    // to stay last: it has no pattern row, and nextPanSpreadPosition uses it as the upper limit
    // when clamping the mode.
    enum PanMode : std::int32_t { kPanLR = 0, kPanLCR, kPanLCRC, kPanRandom };
    // The order matches the choice list kBendModes: Both, Osc1, Osc2.
    enum BendMode : std::int32_t { kBendBoth = 0, kBendOsc1, kBendOsc2 };

    // The settings of one envelope as the parameters give them.
    struct EnvelopeSettings {
        std::uint32_t mode = 0;
        // The amplitude envelope has no delay parameter, unlike the filter envelope and envelope
        // 3, so its delay has no row to set it.
        float delay = 0.0f, attack = 0.0f, sustain = 1.0f, decay = 0.0f, release = 0.0f;
        float level = 1.0f;
        std::int32_t division = 0;
        std::uint32_t model = 0;
    };

    // A voice is rendered until its render method answers false. It is default-constructed inside
    // the synth's array and reaches the shared settings through `owner`, which makes it useless
    // without a synth behind it.
    class Voice : public Z5DaxSynthVoiceBase {
    public:
        void startNote(const Z5MidiEvent& note) override;
        void retrigger(const Z5MidiEvent& note) override;
        // Legato notes and note changes take the same way as a retrigger, so a difference between
        // the three cases has to be made inside retrigger or by overriding these two in full.
        void legato(const Z5MidiEvent& note) override { retrigger(note); }
        void changeNote(const Z5MidiEvent& note) override { retrigger(note); }
        void release(const Z5MidiEvent& noteOff) override;
        void fastRelease() override;
        // numFrames counts oversampled samples: 128 frames at x4 arrive as 512. The voices of a
        // chunk share both buffers, so a voice has to add to them and not overwrite them. The
        // answer false makes renderBlock set `finished`, after which it passes the voice over.
        bool render(float* left, float* right, std::int64_t numFrames) override;
        // Answers a stored number instead of working the level out, so it is as recent as the last
        // write to stealLevel.
        float getLevel() const override { return stealLevel; }

        int getCalibrationIndex() const { return calibrationIndex; }
        float getUnisonOffset() const { return unisonOffset; }
        float getBaseFrequency() const { return f0; }
        float getPan() const { return panCurrent; }
        // The phase steps of both oscillators at the last sample rendered.
        float getOsc1Step() const { return lastInc1; }
        float getOsc2Step() const { return lastInc2; }
        std::int32_t getGlideRemaining() const { return glideRemaining; }
        std::int32_t getGlideLength() const { return glideLength; }
        const SegmentEnvelope& getEnvelope(int e) const { return envelopes[e]; }
        const VoiceLfo& getLfo() const { return lfo; }

    private:
        // The synth may write the voice's private state directly, and the matching declaration in
        // OBSynth lets the voice read the synth's. A change to a private field on either side can
        // therefore affect the other.
        friend class OBSynth;
        void begin(const Z5MidiEvent& note);
        void setUpGlide(bool hint);
        void setUpEnvelope(int e, bool start);
        void setUpLfo();
        void computeTargets(bool jumpAll, bool jumpFrequency);
        void computeLevelFactors();
        void computeFilterFactors();
        void computeKeyPan();
        void takeSpreadPosition(std::int64_t rampSamples);
        void setLfoIncrement(float rateHz);

        // Null after construction, since the array of voices offers no place for a constructor
        // argument. It has to be set before a voice is asked to do work that needs the synth.
        OBSynth* owner = nullptr;
        int calibrationIndex = 0;
        std::int32_t key = 60;
        float velocity = 1.0f;
        float keyPosition = 0.5f;
        float f0 = 440.0f;
        float unisonOffset = 0.0f;
        float pressure = 0.0f;
        float velocityPitch[2] = {};
        OBOscillatorBank bank;
        float previous[4] = {}; // oscillator 1, oscillator 2, sub, noise
        OBVoiceFilter filter;
        SegmentEnvelope envelopes[kEnvelopes];
        bool envelopeDirty[kEnvelopes] = {};
        VoiceLfo lfo;
        float levelNow[4] = {}, levelTarget[4] = {};
        float filterNow[4] = {}, filterTarget[4] = {}, filterSpeed[4] = {1.0f, 1.0f, 1.0f, 1.0f};
        float frequencyNow[2] = {}, frequencyTarget[2] = {};
        bool levelMoving = false, filterMoving = false, frequencyMoving = false;
        float levelFactor[4] = {1.0f, 1.0f, 1.0f, 1.0f};
        float resonanceKeyTrack = 0.0f;
        float cutoffVelocity = 1.0f, resonanceVelocity = 1.0f;
        float glideOffset = 0.0f, glideRatio = 1.0f, glideRatioStep = 0.0f, glideStartOffset = 0.0f;
        std::int32_t glideRemaining = 0, glideLength = 0;
        float driftX = 1.0f, driftY = 1.0f, driftZ = 1.0f, driftStep = 0.0f;
        float panCurrent = 0.5f, panTarget = 0.5f, panIncrement = 0.0f, spreadPosition = 0.0f;
        std::int64_t panRemaining = 0;
        float keyPan = 0.0f;
        std::int32_t controlCountdown = 1;
        float wheel = 0.0f;
        float stealLevel = 0.0f;
        float lastInc1 = 0.0f, lastInc2 = 0.0f;
    };

    OBSynth(vqDSP_Parent* parent, vqStreamInfo* info);
    ~OBSynth() override;

    bool prepare(vqStreamInfo* info) override;
    void tempoChanged(std::uint32_t changes, double positionJump) override;
    void idle() override;
    bool isParameterInfoDynamic(int index) override;
    // Blocks longer than the prepared block are rendered in pieces of at most its size.
    void process(float** in, float** out, std::int64_t numFrames, std::uint64_t* flags, std::int64_t offset) override;
    void batchApplying(std::vector<float>& batch) override;
    void applyParameter(int index, float value) override;
    void switchDescriptors(int index, float value) override;
    bool renderVoices(float** in, float** out, std::int64_t numFrames, std::int64_t offset) override;
    void resetControllers() override;
    void keyPressure(const Z5MidiEvent& message) override;
    void channelPressure(const Z5MidiEvent& message) override;
    void pitchBend(const Z5MidiEvent& message) override;
    void onTempoChange() override;
    using Z5DaxHandledSynth::noteOn;
    // An override hides the inherited overloads of the same name. The using-declaration above
    // keeps them callable on an OBSynth.
    void noteOn(std::int32_t note, std::int32_t velocity, std::int32_t offset, float stepValue) override;

    // The operations the voices ask of the synth.
    float nextGlobalLfoSample();
    float glideSeconds(int fromNote, int toNote, bool fixedTime) const;
    std::int32_t voiceLfoDelaySamples() const;
    std::int32_t voiceLfoRampSamples() const;
    float voiceLfoBaseIncrement() const;
    float voiceLfoDepth() const;
    float nextPanSpreadPosition();
    float uniformRandom();
    // Rate in Hz of a speed row with its wheel row and sync row.
    double rateFromParameters(int speed, int wheel, int sync) const;

    // The output stage's pieces (also for checks).
    struct HalfBand {
        // The five partial sums of the filter, kept between calls. One object handles both
        // channels at once, left in lane 0 and right in lane 1, so a stream needs its own object
        // and its pairs have to arrive in time order.
        Float4 s[5] = {};
        Float4 process(Float4 even, Float4 odd);
    };
    static float dcBlockerCoefficient(float sampleRate, int factor);

    // Test access.
    const Voice& getOBVoice(int i) const { return voices[static_cast<std::size_t>(i)]; }
    const Sequencer& getSequencer() const { return sequencer; }
    int getOversampling() const { return oversampling; }
    float getPitchTimeStep() const { return pitchTimeStep; }
    float getScaledModWheel() const { return scaledWheel; }
    float getGlobalLfoPhase() const { return globalLfo.phase; }
    const VoiceLfo& getGlobalLfo() const { return globalLfo; }
    float getDepth(int source, int destination) const { return depth[source][destination]; }
    std::int64_t getVoiceBudget() const { return voiceBudget; }
    bool isLegatoOn() const { return legato; }
    float getUnisonGain() const { return unisonGain; }
    std::size_t getWorkCapacity() const { return workCapacity; }
    std::int32_t getStepLength() const { return stepSamples; }
    static float calibration(int row, int column);

private:
    friend class Voice;
    // The normalized value, 0 to 1. Bipolar rows rest at 0.5 and are centred by the caller as 2 *
    // p - 1, as voiceLfoDepth does.
    float p(int index) const { return readValue(index); }
    int stepOf(int index, float value) const;
    // The value in the unit of the row's type instead of 0 to 1. voiceLfoDelaySamples relies on
    // getting seconds from it.
    float plainOf(int index) const;
    void buildParameterTable();
    void reportCurrentStep();
    void setModWheel(float w);
    void updateGlobalLfoIncrement();
    void updateVoiceLfoIncrements();
    void updateStepLength();
    void applyVoiceBudget();
    void applyRouting(int index);
    void applySequencer(int index, float value, int s);
    void applySequencerStep(int index, float value, int s);
    void storeShiftedSteps();
    // The sections of applyParameter; each answers whether `index` is one of its rows.
    bool applyCalibrationParameter(int index, float value);
    bool applyVoicingParameter(int index, float value, int s);
    bool applyOscillatorParameter(int index, float value);
    bool applyEnvelopeParameter(int index, float value, int s);
    bool applyGlobalLfoParameter(int index, float value, int s);
    bool applyVoiceLfoParameter(int index, float value, int s);
    bool applyKeyModulationParameter(int index, float value);
    bool applyControllerParameter(int index, float value, int s);
    void applyArpeggiatorParameter(int index, float value, int s);
    void applyOversampling(int s);
    void recordStepNote(int note, int velocity, int offset);
    // Arpeggiator and sequencer take seven-bit keys at frames from 0.
    void prepareKey(NoteMessage& note) override;
    // A pressed key restarts the global LFO on a silent synth and records a step.
    bool keyPressed(const NoteMessage& note) override;
    // The sequencer's block while the arpeggiator is off.
    void serviceWithoutArp(std::int32_t numFrames) override;
    void reportRecordedStep(const Sequencer::RecordedStep& at, bool withGateAndVelocity);
    void killUnisonVoices();
    void markEnvelope(int e);
    void renderBlock(float** out, std::int64_t n, std::int64_t offset, bool& any);
    // The template has no body here, so a source file can use it only where the definition is
    // visible too.
    template <typename F>
    void forVoices(F&& f);

    // The descriptors hold pointers: to string literals, to texts kept in `names` and to the type
    // objects in OBSynthTypes. A row that is not filled in stays zeroed, without a type or a name.
    vqParameterInfo table[kParameterCount] = {};
    ParameterNameStore names;
    InstanceDescriptors switched;
    Sequencer sequencer;
    bool lengthCaptureArmed = false;
    // These two have to change together. The delay and ramp lengths multiply by the factor while
    // the LFO increment uses the inverse, so a mismatch would change the LFO's speed but not its
    // timing.
    int oversampling = 1;
    float inverseOversampling = 1.0f;
    // A scale and not a time. glideSeconds multiplies it by the rate and the distance: 0.01 gives
    // 0.026 s in fixed-time mode, and 1 gives 2.6 s.
    float glideTime = 0.01f;
    std::int64_t panSpreadTime = 0;
    float outputVolume = 1.0f;
    float oscRatio[3] = {1.0f, 1.0f, 1.0f};
    float detuneRatio = 1.0f;
    float pulseWidth[2] = {0.5f, 0.5f};
    float shape[2] = {};
    float osc2LowFactor = 1.0f;
    EnvelopeSettings envelope[kEnvelopes];
    Z5Patch* patch = nullptr;
    float pitchTimeStep = 1.0f / kDefaultRate;
    float bend = 0.0f;
    float rate = kDefaultRate;
    // Calibration spreads, in row order of use.
    float pitchCal = 0.0f, panCal = 0.0f, phaseCal = 0.0f, pwCal = 0.0f, cutoffCal = 0.0f, glideCal = 0.0f,
          envCal = 0.0f, lfoCal = 0.0f, pitchStability = 0.001f;
    std::int32_t glideMode = 0;
    bool fixedTimeGlide = false;
    std::int64_t glideThreshold = 0;
    float mixer[4] = {1.0f, 0.0f, 0.0f, 0.0f};
    float filterBase[4] = {0.5f, 0.0f, 0.0f, 0.0f};
    float subPhase = 0.0f;
    // Indexed by Source, then by Destination. The zeros mean that no routing acts until a depth is
    // written.
    float depth[kSources][kDestinations] = {};
    float keyTrackCutoff = 0.0f;
    // Two rows of three, the shape of parameter blocks 153 to 158 and 165 to 170, which list three
    // attacks and then three decays.
    float velocityEnvTime[2][kEnvelopes] = {};
    float keyEnvTime[2][kEnvelopes] = {};
    float rawWheel = 0.0f, scaledWheel = 0.0f;
    float unisonDetune = 0.001f, wheelDetune = 0.0f;
    std::int64_t voiceBudget = 1;
    std::int32_t unisonCount = 1;
    // Applied by renderBlock after the DC blocker, to the sum of the voices and not to single
    // voices.
    float unisonGain = 0.5f;
    std::int32_t lastNote = 0;
    float lastGlideFrequency = 0.0f, lastGlidePitch = 0.0f;
    float lastSpreadTarget = 0.5f;
    // The next place in the pan pattern. It is not bounded by the current mode, since a switch to
    // a shorter pattern can leave it too high; nextPanSpreadPosition deals with that.
    std::uint64_t panCounter = 0;
    std::vector<float> work[kWorkBuffers];
    // Counted in oversampled samples, so the frames that fit in one chunk are this number divided
    // by the oversampling factor. Zero makes renderVoices give up at once.
    std::size_t workCapacity = 0;
    std::size_t blockFrames = kDefaultBlock;
    VoiceLfo globalLfo;
    // At x2 the first one does the whole step. At x4 it halves the rate to x2 and the second one
    // halves it again; at x1 neither is used.
    HalfBand decimator[2];
    Float4 dcCoefficient{};
    // The last output and, below it, the last input of the DC blocker. They carry over from chunk
    // to chunk, since clearing them in mid-signal would cause a jump.
    Float4 dcState{};
    Float4 dcPrevious{};
    std::int32_t bendMode = kBendBoth;
    std::uint32_t noise0 = 0x70F4F854u, noise1 = 0xE1E9F0A7u;
    std::int32_t stepSamples = Midi::Arp::kDefaultSamplesPerStep;
    // The storage of the voices. renderBlock does not walk this array but the active part of the
    // manager's pool.
    std::array<Voice, kVoices> voices;
};

} // namespace Ysk::Z5M
