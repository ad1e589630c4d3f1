#pragma once
// One ModernAnalogV2 note: the record kept in a pooled voice block behind the pool's header.
// Start (pitch targets, glide source, unison tables, velocity amplitude, envelopes with this
// voice's own times, filters and oscillators), the legato retarget, the six glide curves and the
// render: a control tick every 32 samples (envelopes, glide, pitch, pan and amplitude, oscillator
// controls, filter coefficients) and per sample the two oscillators with FM, ring and sync, the
// mixer, drive, both filters, the post mix and the output. Audio thread; no allocation.

#include "dsp/blocks/modulation/EnvelopeParams.h"
#include "dsp/blocks/modulation/EnvelopeState.h"
#include "dsp/blocks/smoothing/LinearGlide.h"
#include "dsp/instruments/modernanalog/LfoModulator.h"
#include "dsp/instruments/modernanalog/models/ModernAnalogOscillator.h"
#include "dsp/instruments/modernanalog/instrument/ModernAnalogV2Drive.h"
#include "dsp/instruments/modernanalog/instrument/ModernAnalogV2FilterFeedback.h"
#include "dsp/instruments/modernanalog/instrument/ModernAnalogV2FilterSection.h"
#include "dsp/instruments/modernanalog/instrument/ModernAnalogV2Matrix.h"
#include "dsp/instruments/modernanalog/instrument/ModernAnalogV2Settings.h"
#include "dsp/instruments/modernanalog/instrument/ModernAnalogV2Trace.h"
#include "dsp/instruments/modernanalog/RandomModulator.h"
#include "dsp/instruments/modernanalog/StepModulator.h"

#include <atomic>

#include <cstdint>

namespace Ysk::Z5M {

// What the instrument hands its voices at every start and render.
struct ModernAnalogV2VoiceContext {
    const ModernAnalogV2Settings* settings = nullptr;
    // The instrument's three envelope records (Env1, Env2 the amplitude, Env3), shared by all
    // voices and never written by one.
    EnvelopeParams* envelopes = nullptr;
    float rate = 44100.0f;
    float bendPitch = 0.0f;
    // The pitches the last normally started voice targeted (t1..t3).
    float* glideSource = nullptr;
    // The voice the instrument allocated last.
    const void* lastAllocated = nullptr;
    // The instrument's random unison-delay factor of an index (null: the table value alone).
    const float* unisonRandomDelay = nullptr;
    // Modulators: LFO 1, LFO 2 and the vibrato LFO's settings and free-running states, the
    // instrument-wide step and random outputs, the stream's position and tempo.
    const LfoModulator* lfoSettings = nullptr;
    const LfoModulatorState* freeLfo = nullptr;
    // Mod 1 and 2, Random 1 and 2: settings and the instrument's free-running states.
    const StepModulator* stepSettings = nullptr;
    const StepModulatorState* freeStep = nullptr;
    const RandomModulator* randomSettings = nullptr;
    float stepOutput[2] = {};
    float randomOutput[2] = {};
    // The position (beats) at the block's first sample: the step sequencer's while it runs,
    // else the stream's; beats per internal sample; the frame's first sample in the block.
    double position = 0.0;
    double beatsPerSample = 0.0;
    std::int64_t firstSample = 0;
    float tempo = 120.0f;
    // The instrument's Random 1 and 2 outputs at each sample of the block (null: none).
    const float* randomBlock[2] = {};
    std::int64_t randomBlockSize = 0;
    // Controllers (smoothed by the instrument where they glide).
    float wheel = 0.0f, aftertouch = 0.0f, expression = 1.0f, softPedal = 0.0f, bend = 0.0f, cc65 = 0.0f;
    const float* polyPressure = nullptr; // 128 keys
    float sequencer[5] = {};             // control 1, control 2, note, velocity, gate
    // The per-tick coefficients the voices glide sequencer controls 1 and 2 with (0: no glide).
    float sequencerSmoothing[2] = {};
    // The two oscillator traces, given only to the display voice.
    ModernAnalogV2Trace* trace = nullptr;
};

struct ModernAnalogV2Voice {
    static constexpr int kControlPeriod = 32;
    static constexpr int kUnisonSlots = 11;
    static constexpr int kEnvelopes = 3;
    static constexpr int kAmpEnvelope = 1;
    // Natural-log pitch per semitone; pitch 0 is note 60.
    static constexpr float kSemitone = 0.0577622650f;
    static constexpr float kLn2 = 0.693147181f;
    static constexpr float kNote60Hz = 261.625580f;
    static constexpr float kHighestHz = 20000.0f;
    static constexpr int kCentreKey = 60;
    static constexpr float kVelocityAmpScale = 0.0048664f;
    static constexpr float kReleaseVelocity = 0.5f;
    static constexpr float kSeqLegatoGlideMax = 100.0f;
    static constexpr float kRandomPhaseAbove = 0.99f;
    static constexpr float kRandomDelayFloor = 0.005f;
    static constexpr float kPanLaw = 0.585786f;
    static constexpr float kSmoothingHz = 10.0f;

    enum GlideKind : std::int32_t { kNoGlide = 0, kNormalGlide = 1, kSequencerGlide = 2 };
    // GlideShape steps "Log", "Log+", "Lin", "Exp", "'S'", "'S'+"; any other is linear.
    enum GlideShape : std::int32_t { kGlideLog = 0, kGlideLogPlus, kGlideLin, kGlideExp, kGlideS, kGlideSPlus };
    static constexpr std::int32_t kGlideSeqLegato = 2;
    // The mixer sources with a level, a pan and a ramped gain.
    enum Source : std::int32_t { kOsc1 = 0, kSub1, kRing, kNoise, kOsc2, kSub2, kFeedback, kSourceCount };

    static constexpr float kUnisonDetune1[kUnisonSlots] = { 0.0f,   0.5f,   -0.5f, -0.37f, 0.37f, 0.24f,
                                                            -0.24f, -0.41f, 0.41f, 0.19f,  -0.19f };
    static constexpr float kUnisonDetune2[kUnisonSlots] = { 0.0f,   0.431f,    -0.431f,  -0.3391f, 0.3391f, 0.217f,
                                                            -0.217f, -0.4273f, 0.44273f, 0.1799f,  -0.1799f };
    static constexpr float kUnisonSpread[kUnisonSlots] = { 0.0f, -0.5f, 0.5f, -0.25f, 0.25f, -0.5f,
                                                           0.5f, -0.25f, 0.25f, -0.5f, 0.5f };
    static constexpr float kUnisonDelay[kUnisonSlots] = { 0.0f,   0.0f,  1.0f,   0.75f,   0.25f,  0.125f,
                                                          0.375f, 0.875f, 0.625f, 0.0625f, 0.1875f };


    // A start's arguments besides the note message.
    struct StartArguments {
        int note = 60;
        int velocityByte = 100;
        int keyOffset = 0;       // semitones
        float fineOffset = 0.0f; // semitones
        bool glide = false;
        int unisonIndex = 0;
        int glideKind = kNormalGlide;
        int unisonGroup = 0;
        int noteSerial = 0;
        int heldKeys = 1;
        // The newest other voice of the instrument's chain (First-Note modulators copy it).
        const ModernAnalogV2Voice* other = nullptr;
    };

    // Start.
    std::int32_t note = 60;
    std::int32_t unisonIndex = 0;
    std::int32_t unisonGroup = 0;
    std::int32_t glideKind = kNormalGlide;
    std::int32_t noteSerial = 0;
    float velocity = 1.0f;
    float keyPitch = 0.0f;
    float legatoStart = 0.0f;
    float velocityAmp = 1.0f;
    float key = 0.0f;
    float noteAlternate = 1.0f;
    float perNoteBend = 0.0f;
    float mpePressure = 0.0f;
    float mpeTimbre = 0.5f;
    std::uint8_t pressureSet = 0, timbreSet = 0;
    float releaseVelocity = kReleaseVelocity;
    float unisonDetune[2] = {};
    std::int32_t unisonDelayCount = 0;
    std::uint8_t released = 0;
    std::uint8_t firstTick = 1;
    std::int32_t controlCountdown = 1;
    // Display publication every slowPeriod control ticks (rate / 960; the first tick publishes).
    std::int32_t slowCountdown = 1;
    std::int32_t slowPeriod = 1;
    std::uint8_t publishDue = 0;
    // The block sample of the running control tick and the modulators' position there.
    std::int64_t tickSample = 0;
    double tickPosition = 0.0;

    // Pitch and glide: t1..t3 (key, oscillator 1, oscillator 2).
    float target[3] = {};
    float glideStart[3] = {};
    float present[3] = {};
    float glideElapsed = 0.0f;
    float glideTime = 0.0f;
    float glideRate = 0.0f;
    float glideMax = 0.0f;
    std::int32_t glideShape = kGlideLog;
    std::uint8_t seqLegato = 0;
    std::uint8_t glideByRate = 0;
    float pitchFactor[2] = { 1.0f, 1.0f };

    // Slope envelope: stage 0 attack, 1 first slope, 2 after the release; spike counters.
    std::int32_t slopeStage = 0;
    float slopeProgress = 0.0f;
    float slopeInitial = 0.0f;
    float slopeReleaseStart = 0.0f;
    float slopeOutput = 0.0f;
    float spikeOutput = 1.0f;
    float spikeMs = 0.0f;
    float spikePeriods[2] = {};

    // Envelopes: states with this voice's own times, delays of Env1 and Env3 in ticks.
    EnvelopeState envelope[kEnvelopes];
    float envelopeOutput[kEnvelopes] = {};
    float envelopeDelayTicks[kEnvelopes] = {};

    // Modulation: LFO 1, LFO 2, vibrato; the matrix with its sources and destinations.
    static constexpr int kLfos = 3;
    LfoModulatorState lfo[kLfos];
    float lfoOutput[kLfos] = {};
    StepModulatorState step[2];
    RandomModulatorState random[2];
    // A random modulator read from the instrument's global state instead of the voice's own.
    std::uint8_t randomGlobal[2] = {};
    ModernAnalogV2Matrix matrix;
    float macro[4] = {};
    float pressure = 0.0f;
    float mixFactor[kSourceCount] = { 1.0f, 1.0f, 1.0f, 1.0f, 1.0f, 1.0f, 1.0f };
    float filterMixFactor[2] = { 1.0f, 1.0f };
    float postMixFactor = 1.0f;
    float pitchScale[2] = { 1.0f, 1.0f };

    // Sound.
    ModernAnalogOscillator oscillator[2];
    std::int32_t factor[2] = { 1, 1 };
    LinearGlide level[kSourceCount];
    LinearGlide filterOut[2];
    LinearGlide filterPost[2];
    LinearGlide post;
    LinearGlide master;
    float panLeft[kSourceCount] = {}, panRight[kSourceCount] = {};
    float filterPanLeft[2] = {}, filterPanRight[2] = {};
    float smoothCoefficient = 1.0f;
    // Parameter values glided once per control tick with smoothCoefficient (the sequencer
    // controls with the instrument's coefficients), so that a step in one reaches the sound as a
    // ramp; the pans, SVF values and sequencer controls become the matrix bases.
    float smoothPan[kSourceCount] = {};
    float smoothFilterPan[2] = {};
    float smoothSvf[2] = {}; // mode, band-pass mix
    float subLowpassHz[2] = {};
    float ringLowpassHz = 0.0f;
    float seqControl[2] = {};
    float smoothMpePressure = 0.0f, smoothMpeTimbre = 0.5f; // the per-note routes' values
    float resonance[2] = {};
    float svfMode = 0.0f, svfBandpass = 0.0f;
    ModernAnalogV2FilterSection filters;
    ModernAnalogV2FilterFeedback feedback;
    ModernAnalogV2Drive drive;
    float postLeft = 0.0f, postRight = 0.0f;
    float pan = 0.5f;
    float amplitude = 0.0f;
    float gainLeft = 0.0f, gainRight = 0.0f;
    float gainLeftStep = 0.0f, gainRightStep = 0.0f;
    float lastLeft = 0.0f, lastRight = 0.0f;

    void start(const StartArguments& a, const ModernAnalogV2VoiceContext& c);
    // A legato move to another key without restarting the envelopes.
    void retarget(int newNote, bool glide, const ModernAnalogV2VoiceContext& c);
    // Env1 enters its release; Env2 and Env3 theirs, fast when `fast`.
    void release(bool fast);
    // Adds frames samples into left and right; false once Env2 has ended.
    bool render(float* left, float* right, int frames, const ModernAnalogV2VoiceContext& c);

    // The glided value at elapsed seconds e of a glide of `time` seconds (linear when seqLegato).
    static float glideValue(float e, float time, int shape, bool seqLegato, float start, float end);
    // w × (1 + w) with w from the velocity byte and VeloToAmp: 1.0 at full velocity.
    static float velocityAmplitude(int velocityByte, float veloToAmp);
    // Samples of silence before unison voice `index` sounds, for a delay amount d and random share r.
    static int unisonDelaySamples(int index, float d, float randomShare, float randomFactor, float rate);
    // The per-tick smoothing coefficient c(x) = ((x² − x) × 17.7 + 2π) × x.
    static float smoothing(float x);
    // The first oscillator's published sub-samples in the second's layout.
    static void convertLayout(const float* in, int fromFactor, float* out, int toFactor);

    // The display values 1106.. (offset 0 is 1106): this voice's modulation of the panel values.
    static constexpr int kDisplayValues = 69;
    // panel: the instrument's normalised parameter values.
    void publishDisplay(std::atomic<float>* display, const ModernAnalogV2Settings& s, const float* panel) const;
    // This tick's destination bases (step → value).
    void fillBases(float* bases, const ModernAnalogV2Settings& s) const;
    // This tick's source values from the voice and the instrument.
    void fillSources(const ModernAnalogV2VoiceContext& c);

private:
    void startModulators(const StartArguments& a, const ModernAnalogV2VoiceContext& c);
    void tickSlopeAndSpike(const ModernAnalogV2Settings& s, float tickRate);
    void startStepAndRandom(const StartArguments& a, const ModernAnalogV2VoiceContext& c);
    void controlTick(const ModernAnalogV2VoiceContext& c);
    // Sets the glided values to their targets (start) or moves them one tick's way.
    void startSmoothing(const ModernAnalogV2VoiceContext& c);
    void smoothTick(const ModernAnalogV2VoiceContext& c);
    void startGlide(const ModernAnalogV2Settings& s);
    void setOscillatorControls(const ModernAnalogV2Settings& s, const float* dest);
};

} // namespace Ysk::Z5M
