/*
 * Runs a polyphonic instrument: it turns normalised parameters into a settings record, renders a
 * linked list of voices, and adds decaying tails and a short square-wave click. setParameter
 * stores a value and hands it to the handler for its block of rows. Work that must wait for the
 * audio thread goes through atomic flags, which serveRequests takes at the start of process.
 * process then ticks the shared modulators before it renders the voices, at a lower internal rate
 * with interpolation when the host rate calls for it. prepare must set the rates before it applies
 * the stored values, since some handlers divide by them.
 */
#include "dsp/instruments/modernanalog/instrument/ModernAnalogV2.h"

#include "dsp/base/math/RandomGenerators.h"
#include "dsp/base/Z5Effect.h"
#include "dsp/effects/patch-parts/StepSequencerV2.h"
#include "dsp/host/Z5MidiEvent.h"
#include "dsp/host/Z5Patch.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <iterator>

namespace Ysk::Z5M {

namespace {

namespace P = ModernAnalogV2Index;

constexpr float kMa2RateTolerance = 0.1f;
// The envelope records' curve entry the Curves parameters drive.
constexpr int kMa2EnvelopeCurveIndex = 7;
// ma2Step and the clamps here take the highest step number, so this is one less than the number of
// shapes.
constexpr int kMa2ShapeSteps = ModernAnalogV2Parameters::kShapes - 1;
constexpr int kMa2Filter2ModeSteps = 11;
constexpr int kMa2SpikeModeSteps = 2;
constexpr int kMa2GlideModeSteps = 3;
// Knob positions up to here are stretched to the full phase range 0..1; anything above selects the
// special value -1.
constexpr float kMa2PhaseRandomAbove = 0.99f;
constexpr float kMa2FeedbackGain = 16.0f;
constexpr float kMa2VelocityDepth = 7.6009f;
constexpr int kMa2FirstBell = 13;
constexpr int kMa2InvertedBell = 17;
// Both bell tables are indexed by the filter 1 mode minus kMa2FirstBell, so modes 13 to 17 use
// entries 0 to 4. A further bell mode needs an entry in each.
constexpr float kMa2BellQ[5] = { 1, 2, 4, 8, 2 };
constexpr float kMa2BellRange[5] = { 2, 3, 4, 6, 8 };
constexpr float kMa2DigitalA = 0.25f;
constexpr float kMa2DigitalB = 4.0f;
constexpr float kMa2DistFloor = 0.05f;
constexpr int kMa2DistStages = 5;
constexpr int kMa2DistModes = 3;
// Indexed by the distortion mode, which also sets the stage count as kMa2DistStages minus the
// mode.
constexpr float kMa2DistCoef[kMa2DistModes] = { 0.8f, 0.4f, 0.01f };
constexpr float kMa2DistDriveScale = 2.0f;
constexpr float kMa2MasterScale = 1.5f;
constexpr float kMa2DriveExtra = 0.8f;
constexpr float kMa2DriveKnee = 0.05f;
constexpr float kMa2DriveScale = 4.0f;      // squared knob to drive gain
constexpr float kMa2DriveExtraFrom = 0.5f;  // the extra drive starts at the knob's middle
constexpr float kMa2PostGainScale = 2.0f;   // squared knob to the filters' post gain
constexpr float kMa2SemitonesPerOctave = 12.0f;
constexpr float kMa2SemitonesPerCent = 0.01f;
constexpr float kMa2TrackingScale = 2.0f;   // the knob's travel is 0 .. 200 %
// What the envelopes' key tracking, attack velocity and curve knobs give their records.
constexpr float kMa2EnvKeyTrackBase = 0.5f, kMa2EnvKeyTrackSpan = 0.5f;
constexpr float kMa2EnvAttackVelocityBase = 0.5f, kMa2EnvAttackVelocitySpan = 0.25f;
constexpr float kMa2EnvCurveBase = 0.5f, kMa2EnvCurveSpan = 0.5f;
constexpr int kMa2MonoRetriggerStep = 1;    // Mono, Mono (Retr), Poly
constexpr int kMa2PolyStep = 2;
constexpr int kMa2MinVoices = 2;
constexpr int kMa2MaxVoices = 10;
constexpr int kMa2MinUnisonVoices = 2;      // the list starts at two voices
constexpr int kMa2OversamplingModes = 4;
constexpr float kMa2SlopeAttackSpan = 5000.0f;
constexpr float kMa2SlopeAttackFloor = 0.1f;
// Span and floor hold one entry per slope, the first for kSlope1 and the second for kSlope2.
constexpr float kMa2SlopeSpan[2] = { 30000.0f, 10000.0f };
constexpr float kMa2SlopeFloor[2] = { 100.0f, 20.0f };
// Sets how much of a glide is left at its nominal end: e to the power -3.5, about 3 %.
constexpr float kMa2GlideSpeed = 3.5f;
constexpr std::int32_t kMa2Oversampling[kMa2OversamplingModes] = { 4, 1, 2, 4 }; // Auto, 1x, 2x, 4x
constexpr float kMa2UnisonScaleBase = 0.75f;
constexpr float kMa2UnisonScaleSpan = 0.5f;

// Rounds to the nearest step: 0.3 with a highest step of 3 gives int(0.9 + 0.5) = 1. The clamp
// keeps the result usable as an index.
int ma2Step(float v, int steps)
{
    const int s = static_cast<int>(v * static_cast<float>(steps) + 0.5f);
    return std::clamp(s, 0, steps);
}

// Needed ahead of std::clamp, which passes a NaN through because its comparisons are false.
float ma2Finite(float v, float fallback) { return std::isfinite(v) ? v : fallback; }

// A knob's 0 .. 1 as -1 .. 1.
float ma2Bipolar(float v) { return 2.0f * v - 1.0f; }

} // namespace

// The parameter table must be declared before prepare runs, since prepare applies the stored
// values of those rows. Without a patch behind the parent, patchHost stays null, which is why the
// handlers that forward to the patch test it first.
ModernAnalogV2::ModernAnalogV2(vqDSP_Parent* parent, vqStreamInfo* info)
    : vqDSP(parent, info),
      bufferLeft(std::make_unique<float[]>(kBufferSamples)),
      bufferRight(std::make_unique<float[]>(kBufferSamples))
{
    declareParameters(ModernAnalogV2Parameters::table(), ModernAnalogV2Parameters::kCount,
                      ModernAnalogV2Parameters::kCount);
    patchHost = Z5Patch::fromParent(parent);
    if (patchHost != nullptr) {
        attach(patchHost);
        poolFits = VoiceState::fits(patchHost, "ModernAnalogV2");
    }
    voicesResetPending.store(0);
    ModernAnalogV2::prepare(info);
}

ModernAnalogV2::~ModernAnalogV2() = default;

// Chooses the internal rate. Doubled and quadrupled 44100 Hz and doubled 48000 Hz drop to their
// base rate, with a tolerance of 0.1 Hz for rounded host values; other rates are returned as they
// are. prepare switches resampling on when the result differs from the host's rate.
float ModernAnalogV2::normaliseRate(float rate)
{
    if (std::fabs(rate - 88200.0f) <= kMa2RateTolerance || std::fabs(rate - 176400.0f) <= kMa2RateTolerance)
        return 44100.0f;
    if (std::fabs(rate - 96000.0f) <= kMa2RateTolerance)
        return 48000.0f;
    return rate;
}

// Drops the voices, clears buffers, click and controllers, then rebuilds what depends on the
// stream. The order matters: rates first, then the stored parameters, then the modulator starts,
// which read the settings those parameters wrote. A null info stops after the clearing and leaves
// rates and parameters as they were.
bool ModernAnalogV2::prepare(vqStreamInfo* info)
{
    resamplePhase = 0.0;
    // One internal sample is due before the first output frame, and readIndex 0 points at it.
    pendingCount = 1;
    readIndex = 0;
    releaseAll();
    std::fill_n(bufferLeft.get(), kBufferSamples, 0.0f);
    std::fill_n(bufferRight.get(), kBufferSamples, 0.0f);
    clickTarget = clickGain = clickPhase = 0.0f;
    clickCount = 0;
    clickRequest.store(0.0f, std::memory_order_relaxed);
    resetControllers();
    if (info == nullptr)
        return true;
    vqDSP::prepare(info);
    const float rate = std::isfinite(info->sampleRate) && info->sampleRate > 0.0f ? info->sampleRate
                                                                                  : vqStreamInfo::kDefaultSampleRate;
    hostRate = rate;
    sampleRate = normaliseRate(rate);
    // The envelopes step once per control tick.
    for (EnvelopeParams& e : envelopes)
        e.setSampleRate(sampleRate / static_cast<float>(kControlPeriod));
    resampling = sampleRate != hostRate ? 1 : 0;
    outputs = info->numOutputs;
    // Length and phase step use the host's rate, because the click is written straight to the
    // output after any resampling.
    clickLength = static_cast<std::int64_t>(kClickSeconds * hostRate);
    clickStep = kClickHz / hostRate;
    const std::int64_t block = std::max<std::int64_t>(info->blockSize, 1);
    // The buffers are allocated anew only when the block size changes; otherwise the lines below
    // just clear them.
    if (block != randomOutputSize) {
        for (auto& r : randomOutput)
            r = std::make_unique<float[]>(static_cast<std::size_t>(block));
        randomOutputSize = block;
    }
    for (auto& r : randomOutput)
        std::fill_n(r.get(), block, 0.0f);
    // The flag makes applyShapeParameter re-apply the stored oscillator rows instead of
    // overwriting them with the shape's defaults, and keeps step rows from turning their preset
    // back to Custom.
    loading.store(1);
    applyStoredValues(ModernAnalogV2Parameters::kCount);
    loading.store(0);
    // Every voice went at the start; the re-set's reset requests have nothing left to do.
    voicesResetPending.store(0);
    tempo = std::isfinite(info->tempo) && info->tempo > 0.0 ? static_cast<float>(info->tempo) : 120.0f;
    beatsPerSample = info->beatsPerSample;
    // The sequencer's smoothing frequencies stay; their coefficients follow the new rate.
    for (int k = 0; k < 2; ++k)
        updateSequencerSmoothing(k);
    // The shared modulators start without a fade at a placeholder 120 beats per minute; process
    // passes the real tempo with the first tick.
    const float tickRate = sampleRate / static_cast<float>(kControlPeriod);
    for (int k = 0; k < 3; ++k)
        lfoState[k].start(&lfo[k], true, true, tickRate, 120.0f, 0.0);
    for (int k = 0; k < 2; ++k) {
        stepState[k].start(&stepModulator[k], true, true, tickRate, 120.0f, 0.0);
        randomState[k].start(&randomModulator[k], true, tickRate, 120.0f);
    }
    // tickModulators counts down before it tests, so 1 makes the very first sample a control tick.
    controlCounter = 1;
    controlTicks = 0;
    // The display starts afresh: traces, values and current steps.
    for (ModernAnalogV2Trace& t : trace)
        t.reset();
    for (auto& copy : traceCopy)
        std::fill(std::begin(copy), std::end(copy), 0.0f);
    for (auto& d : display)
        d.store(0.0f, std::memory_order_relaxed);
    for (auto& s : displayStep)
        s.store(0, std::memory_order_relaxed);
    return true;
}

// Gathers the state that decides the types of dynamic rows. The modulator entries are pointers to
// the live records, so the context describes the present moment and is built anew for each use.
ModernAnalogV2Parameters::TypeContext ModernAnalogV2::typeContext() const
{
    ModernAnalogV2Parameters::TypeContext c;
    c.shape[0] = settings.oscShape[0];
    c.shape[1] = settings.oscShape[1];
    c.filter2ModeStep = ma2Step(values[P::kFilter2Mode], kMa2Filter2ModeSteps);
    c.spikeMode = ma2Step(values[P::kSpikeEnvMode], kMa2SpikeModeSteps);
    c.glideMode = ma2Step(values[P::kGlideMode], kMa2GlideModeSteps);
    c.glideTimeMode = ma2Step(values[P::kGlideTimeMode], 1);
    c.firstPresetBank[0] = bankIsA[0].load() != 0;
    c.firstPresetBank[1] = bankIsA[1].load() != 0;
    for (int k = 0; k < 2; ++k) {
        c.step[k] = &stepModulator[k];
        c.random[k] = &randomModulator[k];
    }
    for (int k = 0; k < 3; ++k)
        c.lfo[k] = &lfo[k];
    return c;
}

// A row with a fixed type is answered straight from the table. For a dynamic row the type is
// chosen from the current state, so the answer can change after another parameter moves. An index
// outside the table gives null.
const vqParameterInfo* ModernAnalogV2::getParameterInfo(int index)
{
    if (index < 0 || index >= ModernAnalogV2Parameters::kCount)
        return nullptr;
    if (!ModernAnalogV2Parameters::isDynamic(index))
        return ModernAnalogV2Parameters::table() + index;
    return descriptors.select(index, ModernAnalogV2Parameters::dynamicType(index, typeContext()));
}

const char* ModernAnalogV2::getOscillatorParameterLabel(int oscillator, int p) const
{
    if (oscillator < 0 || oscillator > 1)
        return nullptr;
    return ModernAnalogV2Parameters::shapeLabel(settings.oscShape[oscillator], p);
}

float ModernAnalogV2::getParameter(int index)
{
    return index >= 0 && index < ModernAnalogV2Parameters::kCount ? vqDSP::getParameter(index) : 0.0f;
}

// Replaces a non-finite value by 0, clamps to 0..1, stores, then applies. Storing comes first
// because handlers read other rows from values: a switch re-applies its level row, and that level
// looks up the switch. The comparisons below rely on the blocks standing in ascending order, so a
// new block must go in at its place in the chain.
void ModernAnalogV2::setParameter(int index, float value)
{
    if (index < 0 || index >= ModernAnalogV2Parameters::kCount)
        return;
    const float v = std::clamp(ma2Finite(value, 0.0f), 0.0f, 1.0f);
    vqDSP::setParameter(index, v);
    // The sections cover consecutive blocks of rows; locks and reserved rows are stored only.
    if (index < P::kTune1)
        settings.macro[index] = ma2Bipolar(v);
    else if (index < P::kOsc1On)
        applyOscillatorParameter(index, v);
    else if (index < P::kFilter1Input)
        applyMixerParameter(index, v);
    else if (index < P::kEnv1)
        applyFilterParameter(index, v);
    else if (index < P::kMod1)
        applyEnvelopeParameter(index, v);
    else if (index < P::kMatrix1)
        applyModulatorParameter(index, v);
    else if (index < P::kMatrix2 + P::kMatrixBlock)
        applyMatrixParameter(index, v);
    else if (index < P::kGlideMode)
        applyControllerParameter(index, v);
    else
        applyVoicingParameter(index, v);
}

// Converts with the type in the fixed table, so it suits rows whose type does not change.
// kSpikeEnvTime, whose type follows a mode, asks dynamicType instead.
int ModernAnalogV2::ownStep(int index, float v) const
{
    return ModernAnalogV2Parameters::table()[index].type->toStep(v);
}

float ModernAnalogV2::ownPlain(int index, float v) const
{
    return ModernAnalogV2Parameters::table()[index].type->toPlain(v);
}

// Runs a row's handler again with its stored value, for settings that depend on more than one row.
// Handlers may chain, as glide mode does through glide time mode to glide time, but must not lead
// back to themselves.
void ModernAnalogV2::reapplyParameter(int index)
{
    setParameter(index, values[index]);
}

void ModernAnalogV2::applyOscillatorParameter(int index, float v)
{
    ModernAnalogV2Settings& g = settings;
    for (int o = 0; o < 2; ++o) {
        const int base = o == 0 ? P::kTune1 : P::kTune2;
        const int first = o == 0 ? P::kO1P1 : P::kO2P1;
        if (index == base) {
            const float semis = ownPlain(index, v);
            // Twelve semitones double the frequency, so +7 gives a ratio of about 1.498. The whole
            // semitones are kept beside the ratio.
            g.tuneRatio[o] = std::exp2(semis / kMa2SemitonesPerOctave);
            g.tuneSemitones[o] = static_cast<std::int32_t>(semis);
            return;
        }
        if (index == base + 1) {
            // The knob's plain value is in cents: 50 cents are 0.5 semitone, a ratio of about
            // 1.029.
            g.fineRatio[o] = std::exp2(ownPlain(index, v) * kMa2SemitonesPerCent / kMa2SemitonesPerOctave);
            return;
        }
        if (index == base + 2) {
            g.pitchTrack[o] = kMa2TrackingScale * v;
            return;
        }
        if (index == base + 3) {
            applyShapeParameter(o, ownStep(index, v));
            return;
        }
        if (index == base + 4) {
            // A knob at 0.495 gives phase 0.5. Above 0.99 the result is -1, which no knob position
            // below can produce.
            g.initPhase[o] = v <= kMa2PhaseRandomAbove ? v / kMa2PhaseRandomAbove : -1.0f;
            return;
        }
        if (index >= first && index < first + ModernAnalogV2Parameters::kShapeParameters) {
            g.oscParam[o][index - first] = v;
            return;
        }
    }
    const bool on = v > 0.5f;
    switch (index) {
    case P::kSync2: g.hardSync = on; return;
    case P::kSoftSync2: g.softSync = v; return;
    case P::kFmOn2: g.fmOn = on; return;
    case P::kFm2: g.fmAmount = v; return;
    case P::kFmExp2: g.fmExponential = on; return;
    case P::kFm2Offset: g.fmOffset = v; return;
    default: return;
    }
}

// Behaves differently while loading is set. A shape chosen by hand overwrites the oscillator's own
// rows and its wide switch with the shape's defaults, while a load keeps the stored rows and
// merely applies them again. Code that restores values must therefore set loading first, or the
// restored rows are lost.
void ModernAnalogV2::applyShapeParameter(int o, int step)
{
    ModernAnalogV2Settings& g = settings;
    const int first = o == 0 ? P::kO1P1 : P::kO2P1;
    const int previous = g.oscShape[o];
    const int shapeStep = std::clamp(step, 0, kMa2ShapeSteps);
    g.oscShape[o] = shapeStep;
    // The flag is 0 for the shapes from kFirstPhaselessShape to kLastPhaselessShape, both ends
    // included.
    g.initPhaseAllowed[o] = shapeStep < ModernAnalogV2Parameters::kFirstPhaselessShape
                                    || shapeStep > ModernAnalogV2Parameters::kLastPhaselessShape
                                ? 1
                                : 0;
    const float* defaults = ModernAnalogV2Parameters::shapeDefaults(shapeStep);
    if (loading.load(std::memory_order_relaxed) == 0) {
        // A shape chosen by hand starts from that shape's own settings.
        for (int c = 0; c < ModernAnalogV2Parameters::kShapeParameters; ++c)
            setParameter(first + c, defaults[c]);
        // The defaults array has one entry more than the oscillator has shape rows; this last one
        // belongs to the wide switch.
        setParameter(o == 0 ? P::kWide1 : P::kWide2, defaults[ModernAnalogV2Parameters::kShapeParameters]);
    } else {
        for (int c = 0; c < ModernAnalogV2Parameters::kShapeParameters; ++c)
            reapplyParameter(first + c);
        // Moving into or out of this shape can change how classify sorts matrix rows. The request
        // waits for idle, which passes it on for serveRequests to carry out on the audio thread
        // between blocks.
        if ((previous == ModernAnalogV2Settings::kElectricShape) != (shapeStep == ModernAnalogV2Settings::kElectricShape))
            reclassifyRequest.store(1, std::memory_order_release);
    }
    reapplyParameter(o == 0 ? P::kInitPhase1 : P::kInitPhase2);
}

// Each source's gain joins a switch row and a level row. An off switch makes the gain 0 but leaves
// the stored level alone, so switching on again brings the old level back. The levels are squared,
// so a knob at 0.5 gives 0.25; the feedback gain is linear and reaches 16.
void ModernAnalogV2::applyMixerParameter(int index, float v)
{
    ModernAnalogV2Settings& g = settings;
    const bool on = v > 0.5f;
    const auto gated = [&](int sw) { return values[sw] > 0.0f; };
    switch (index) {
    // The switches set their sources' levels again.
    case P::kOsc1On: reapplyParameter(P::kLevel1); return;
    case P::kSub1On: reapplyParameter(P::kSub1); return;
    case P::kNoiseOn: reapplyParameter(P::kNoise); return;
    case P::kRingOn: reapplyParameter(P::kRingMod); return;
    case P::kOsc2On: reapplyParameter(P::kLevel2); return;
    case P::kSub2On: reapplyParameter(P::kSub2); return;
    case P::kFeedbackOn: reapplyParameter(P::kFeedback); return;
    case P::kLevel1: g.oscGain[0] = gated(P::kOsc1On) ? v * v : 0.0f; return;
    case P::kSub1: g.subGain[0] = gated(P::kSub1On) ? v * v : 0.0f; return;
    case P::kRingMod: g.ringGain = gated(P::kRingOn) ? v * v : 0.0f; return;
    case P::kNoise: g.noiseGain = gated(P::kNoiseOn) ? v * v : 0.0f; return;
    case P::kLevel2: g.oscGain[1] = gated(P::kOsc2On) ? v * v : 0.0f; return;
    case P::kSub2: g.subGain[1] = gated(P::kSub2On) ? v * v : 0.0f; return;
    case P::kFeedback: g.feedbackGain = gated(P::kFeedbackOn) ? kMa2FeedbackGain * v : 0.0f; return;
    case P::kPan1: g.pan[0] = v; return;
    case P::kSubPan1: g.pan[1] = v; return;
    case P::kRingPan: g.pan[2] = v; return;
    case P::kNoisePan: g.pan[3] = v; return;
    case P::kPan2: g.pan[4] = v; return;
    case P::kSubPan2: g.pan[5] = v; return;
    case P::kFeedbackPan: g.pan[6] = v; return;
    case P::kWide1: g.wide[0] = on; return;
    case P::kRingWide: g.wide[1] = on; return;
    case P::kWide2: g.wide[2] = on; return;
    case P::kSubLowpass1: g.subLowpassHz[0] = ownPlain(index, v); return;
    case P::kSubLowpass2: g.subLowpassHz[1] = ownPlain(index, v); return;
    case P::kSubShape1: g.subShape[0] = ownStep(index, v); return;
    case P::kSubShape2: g.subShape[1] = ownStep(index, v); return;
    case P::kRingLowpass: g.ringLowpassHz = ownPlain(index, v); return;
    case P::kNoiseColour: g.noiseColour = ownStep(index, v); return;
    case P::kNoiseStereo: g.noiseStereo = on; return;
    case P::kFeedbackSource: g.feedbackSource = ownStep(index, v); return;
    case P::kFeedbackInvert: g.feedbackInvert = on; return;
    case P::kFeedbackHighpass: g.feedbackHighpass = v; return;
    default: return;
    }
}

void ModernAnalogV2::applyFilterParameter(int index, float v)
{
    ModernAnalogV2Settings& g = settings;
    const int step = ownStep(index, v);
    const bool on = v > 0.5f;
    switch (index) {
    case P::kFilter1Input: g.filterInput[0] = step; return;
    case P::kFilter2Input: g.filterInput[1] = step; return;
    case P::kFilter1Mode:
        g.filterMode[0] = step;
        // Only bell modes touch these three settings; mode 14, for example, reads entry 1, which
        // is Q 2 and range 3. Other modes leave the last bell's values standing.
        if (step >= kMa2FirstBell) {
            g.bellQ = kMa2BellQ[step - kMa2FirstBell];
            g.bellRange = kMa2BellRange[step - kMa2FirstBell];
            g.invertedBell = step == kMa2InvertedBell ? 1 : 0;
        }
        return;
    case P::kFilter2Mode:
        g.filterMode[1] = step;
        g.filter2Sallen = step >= ModernAnalogV2Parameters::kSallenFirstStep ? 1 : 0;
        reapplyParameter(P::kFilter2DistMode);
        return;
    case P::kFilter1Cutoff: g.filterCutoff[0] = v; return;
    case P::kFilter2Cutoff: g.filterCutoff[1] = v; return;
    case P::kFilter1KeyTrack: g.filterKeyTrack[0] = kMa2TrackingScale * v; reapplyParameter(P::kFilter1Cutoff); return;
    case P::kFilter2KeyTrack: g.filterKeyTrack[1] = kMa2TrackingScale * v; reapplyParameter(P::kFilter2Cutoff); return;
    case P::kFilter1Reso: g.filterReso[0] = v; return;
    case P::kFilter2Reso: g.filterReso[1] = v; return;
    case P::kFilter1Env: g.filterEnv[0] = v; return;
    case P::kFilter2Env: g.filterEnv[1] = v; return;
    // The square makes the depth grow slowly at first: a knob at 0.5 gives 7.6009 * 0.25, about
    // 1.9.
    case P::kFilter1Velocity: g.filterVelocity[0] = kMa2VelocityDepth * v * std::fabs(v); return;
    case P::kFilter2Velocity: g.filterVelocity[1] = kMa2VelocityDepth * v * std::fabs(v); return;
    case P::kFilter1EnvInvert: g.filterEnvInvert[0] = on; return;
    case P::kFilter2EnvInvert: g.filterEnvInvert[1] = on; return;
    case P::kFilter1EnvSelect: g.filterEnvSelect[0] = step; return;
    case P::kFilter2EnvSelect: g.filterEnvSelect[1] = step; return;
    case P::kFilter1SvfMode: g.filter1SvfMode = v; return;
    case P::kFilter1SvfBandpass: g.filter1SvfBandpass = v; return;
    case P::kFilter1Click: g.filter1Click = v; return;
    case P::kFilter1Analog:
        g.filter1AnalogA = v > 0.0f ? 1.0f : kMa2DigitalA;
        g.filter1AnalogB = v > 0.0f ? 1.0f : kMa2DigitalB;
        return;
    // The added floor keeps the drive above 0 even with the knob fully down.
    case P::kFilter2Dist: g.filter2Dist = v; g.filter2DistDrive = kMa2DistDriveScale * v + kMa2DistFloor; return;
    case P::kFilter2DistMode: {
        const int distStep = std::clamp(step, 0, kMa2DistModes - 1);
        // A higher mode runs fewer stages with a smaller coefficient: mode 0 has 5 stages at 0.8,
        // mode 2 has 3 at 0.01.
        g.filter2DistStages = kMa2DistStages - distStep;
        g.filter2DistCoef = kMa2DistCoef[distStep];
        return;
    }
    case P::kFilterOut1: g.filterOutGain[0] = v * v; return;
    case P::kFilterOut2: g.filterOutGain[1] = v * v; return;
    // Rows not handled here go on to the second half of the section, together with the step
    // already worked out.
    default: applyOutputParameter(index, v, step); return;
    }
}

// Continues applyFilterParameter for the filter outputs, the post section and the mixer drive.
// Gains follow the same switch and level pairing as the mixer, so a switch row only re-applies its
// level row.
void ModernAnalogV2::applyOutputParameter(int index, float v, int step)
{
    ModernAnalogV2Settings& g = settings;
    const auto gated = [&](int sw) { return values[sw] > 0.0f; };
    switch (index) {
    case P::kFilter1On: reapplyParameter(P::kFilter1Post); return;
    case P::kFilter2On: reapplyParameter(P::kFilter2Post); return;
    case P::kPostOn: reapplyParameter(P::kPostLevel); return;
    // The scale of 2 puts unity gain at a knob of about 0.707, and the top of the travel at twice
    // that gain.
    case P::kFilter1Post: g.filterPostGain[0] = gated(P::kFilter1On) ? kMa2PostGainScale * v * v : 0.0f; return;
    case P::kFilter2Post: g.filterPostGain[1] = gated(P::kFilter2On) ? kMa2PostGainScale * v * v : 0.0f; return;
    case P::kFilter1Pan: g.filterPan[0] = v; return;
    case P::kFilter2Pan: g.filterPan[1] = v; return;
    case P::kPostSelect: g.postSelect = step; return;
    case P::kPostLevel: g.postGain = gated(P::kPostOn) ? v * v : 0.0f; return;
    case P::kVelocityToAmp: g.veloToAmp = v; return;
    case P::kMasterVolume: g.masterGain = kMa2MasterScale * v * v; return;
    case P::kMixerDrive:
        // One knob sets three values. At 0.5 the gain is 4 * 0.25 = 1 and the extra drive is still
        // 0; at 1 they are 4 and 0.4. The mix climbs to 1 over the first 0.05 of the travel, so
        // the drive blends in from nothing.
        g.driveGain = kMa2DriveScale * v * v;
        g.driveExtra = v > kMa2DriveExtraFrom ? (v - kMa2DriveExtraFrom) * kMa2DriveExtra : 0.0f;
        g.driveMix = v <= kMa2DriveKnee ? v / kMa2DriveKnee : 1.0f;
        return;
    case P::kMixerDrivePost: g.drivePre = v <= 0.5f ? 1 : 0; return;
    default: return;
    }
}

// Serves three equal envelope blocks first, splitting the index into envelope e and row k by
// division and remainder, then the slope and spike rows behind them.
void ModernAnalogV2::applyEnvelopeParameter(int index, float v)
{
    ModernAnalogV2Settings& g = settings;
    if (index < P::kEnv1 + 3 * P::kEnvBlock) {
        const int e = (index - P::kEnv1) / P::kEnvBlock;
        const int k = (index - P::kEnv1) % P::kEnvBlock;
        // Attack, decay, release and the delays of Env1 and Env3 are kept here and turned into
        // times by each voice for itself; the rest goes to the shared records.
        EnvelopeParams& r = envelopes[e];
        switch (k) {
        case 0:
            if (e == 0)
                g.envDelay1 = v;
            else if (e == 2)
                g.envDelay3 = v;
            else
                r.setParameter(EnvelopeParams::kDelay, v);
            break;
        case 1: g.envAttack[e] = v; break;
        case 2: r.setParameter(EnvelopeParams::kHoldTime, v); break;
        case 3: g.envDecay[e] = v; break;
        case 4: r.setParameter(EnvelopeParams::kSustainLevel, v); break;
        case 5: r.setParameter(EnvelopeParams::kSlopeShape, v); break;
        case 6: g.envRelease[e] = v; break;
        // The knob covers the upper half of the record's range: 0 gives 0.5 and 1 gives 1.
        case 7: r.setParameter(EnvelopeParams::kKeyToTime, kMa2EnvKeyTrackBase + kMa2EnvKeyTrackSpan * v); break;
        case 8:
            r.setParameter(EnvelopeParams::kAttackTime + 1, kMa2EnvAttackVelocityBase + kMa2EnvAttackVelocitySpan * v);
            break;
        // This knob runs the other way: 0 gives 0.5 and 1 gives 0.
        default: r.setParameter(kMa2EnvelopeCurveIndex, kMa2EnvCurveBase - kMa2EnvCurveSpan * v); break;
        }
        return;
    }
    switch (index) {
    case P::kSlopeInitLevel: g.slopeInitLevel = ma2Bipolar(v); return;
    // The square gives short attacks more of the travel: 0.5 gives 1250.1 ms. The small floor
    // keeps the time above 0.
    case P::kSlopeAttack: g.slopeAttackMs = kMa2SlopeAttackSpan * v * v + kMa2SlopeAttackFloor; return;
    case P::kSlope1:
    case P::kSlope2: {
        // Above the middle the slope rises, below it falls; x is the distance from the middle.
        const int k = index - P::kSlope1;
        // x is 1 at the knob's middle and 0 at either end, so slopes are slowest at the middle. At
        // v = 0.75, x is 0.5: the first slope takes 30000 * 0.25 + 100 = 7600, the second 2520.
        const float x = v >= 0.5f ? 1.0f - (2.0f * v - 1.0f) : 1.0f - (1.0f - 2.0f * v);
        g.slopeFalling[k] = v >= 0.5f ? 0 : 1;
        g.slopeTime[k] = kMa2SlopeSpan[k] * x * x + kMa2SlopeFloor[k];
        return;
    }
    // The time row changes its type with this mode, so the stored time is converted again.
    // typeContext reads the mode from values, where setParameter has already put the new one.
    case P::kSpikeEnvMode: g.spikeMode = ownStep(index, v); reapplyParameter(P::kSpikeEnvTime); return;
    case P::kSpikeEnvTime:
        g.spikeTime = ModernAnalogV2Parameters::dynamicType(index, typeContext())->toPlain(v);
        return;
    default: return;
    }
}

// Routes a row to the step, random or LFO record that owns it, as an index local to that record.
// The records raise their own change counters, so running states pick up the edit at their next
// tick.
void ModernAnalogV2::applyModulatorParameter(int index, float v)
{
    // Step modulators.
    for (int which = 0; which < 2; ++which) {
        const int preset = which == 0 ? P::kMod1 : P::kMod2;
        if (index < preset || index >= preset + P::kModBlock)
            continue;
        const int local = index - preset;
        if (local == StepModulator::kPreset) {
            // A chosen preset needs a file, so only a request is left here for idle. Zero stands
            // for Custom and has nothing to load.
            if (v > 0.0f)
                presetWanted[which].store(1, std::memory_order_release); // read on idle, never here
            else
                stepModulator[which].setParameter(StepModulator::kPreset, 0.0f);
            return;
        }
        // The base class call stores the zero without coming back through this handler. The
        // loading test matters because applying a preset sets these same rows and would otherwise
        // cancel the preset it came from.
        if (local > StepModulator::kFade && loading.load(std::memory_order_relaxed) == 0)
            vqDSP::setParameter(preset, 0.0f); // a hand-set step or loop leaves the preset behind
        stepModulator[which].setParameter(local, v);
        return;
    }
    // Random modulators and LFOs.
    for (int which = 0; which < 2; ++which) {
        const int base = which == 0 ? P::kRand1 : P::kRand2;
        if (index >= base && index < base + RandomModulator::kParameterCount) {
            randomModulator[which].setParameter(index - base, v);
            // A new mode also announces the rate row with its unchanged stored value, so that an
            // observer can show it afresh.
            if (index == base + RandomModulator::kMode)
                if (vqObserver* o = getObserver())
                    o->notify(this, 1, base + RandomModulator::kRate, nullptr, 0, values[base + RandomModulator::kRate]);
            return;
        }
        // The row right after the record's own parameters is a switch kept in the settings and not
        // in the modulator.
        if (index == base + RandomModulator::kParameterCount) {
            settings.randomGlobal[which] = v > 0.5f;
            return;
        }
        const int lfoBase = which == 0 ? P::kLfo1 : P::kLfo2;
        if (index >= lfoBase && index < lfoBase + P::kLfoBlock) {
            lfo[which].setParameter(index - lfoBase, v);
            return;
        }
    }
}

// Decodes a matrix row into a field and a slot. Slots are numbered through both matrices, the
// second continuing where the first ends. matrixChangeCount rises when routing changes, not when a
// depth moves.
void ModernAnalogV2::applyMatrixParameter(int index, float v)
{
    ModernAnalogV2Settings& g = settings;
    const bool on = v > 0.5f;
    for (int m = 0; m < 2; ++m) {
        const int b = m == 0 ? P::kMatrix1 : P::kMatrix2;
        if (index < b || index >= b + P::kMatrixBlock)
            continue;
        const int local = index - b;
        if (local < P::kMatrixOnFirst) {
            g.matrixGroupOn[P::kMatrixOnFirst * m + local] = on;
            ++g.matrixChangeCount;
            return;
        }
        // Six groups of one row per slot: on, source, depth, destination, control source and depth.
        const int step = ownStep(index, v);
        const int group = (local - P::kMatrixOnFirst) / P::kMatrixSlots;
        const int slot = P::kMatrixSlots * m + (local - P::kMatrixOnFirst) % P::kMatrixSlots;
        const int destination = b + P::kMatrixDestination + slot % P::kMatrixSlots;
        switch (group) {
        case 0: g.matrixSlotOn[slot] = on; ++g.matrixChangeCount; return;
        // The kind depends on source and destination together, so the destination row is applied
        // again to classify the new pair.
        case 1: g.matrixSource[slot] = step; ++g.matrixChangeCount; reapplyParameter(destination); return;
        case 2: g.matrixDepth[slot] = ModernAnalogV2MatrixCurves::rowDepth(v); return;
        case 3:
            g.matrixDest[slot] = step;
            g.matrixKind[slot] = ModernAnalogV2Settings::classify(step, g.matrixSource[slot], g.oscShape[0], g.oscShape[1]);
            ++g.matrixChangeCount;
            return;
        case 4:
            g.matrixControlSource[slot] = step;
            g.matrixControlKind[slot] = ModernAnalogV2MatrixCurves::controlKind(step);
            // A control source does not raise the change count by itself; applying the destination
            // row again does that.
            reapplyParameter(destination);
            return;
        default: g.matrixControlDepth[slot] = ma2Bipolar(v); return;
        }
    }
}

// The vibrato rows write to the third LFO record, so they have no settings of their own. Changes
// to the MPE zone or the voice mode only post a reset, and the voices go when serveRequests next
// runs.
void ModernAnalogV2::applyControllerParameter(int index, float v)
{
    // The wheel, aftertouch, vibrato, MPE and the voice mode.
    ModernAnalogV2Settings& g = settings;
    const int step = ownStep(index, v);
    const bool on = v > 0.5f;
    switch (index) {
    case P::kWheelOn: g.wheelOn = on; return;
    case P::kAftertouchOn: g.aftertouchOn = on; return;
    case P::kWheelTarget: g.wheelTarget = step + ModernAnalogV2Settings::kTargetMatrix; return;
    case P::kAftertouchTarget: g.aftertouchTarget = step + ModernAnalogV2Settings::kTargetMatrix; return;
    case P::kWheelDepth: g.wheelDepth = ma2Bipolar(v); return;
    case P::kAftertouchDepth: g.aftertouchDepth = ma2Bipolar(v); return;
    case P::kVibRate: lfo[2].setParameter(LfoModulator::kRate, v); return;
    case P::kVibShape: lfo[2].setParameter(LfoModulator::kShape, v); return;
    case P::kVibSync: lfo[2].setParameter(LfoModulator::kSync, v); return;
    case P::kMpeOn:
    case P::kMpeMode:
    case P::kMpeChannels:
        if (index == P::kMpeOn)
            g.mpeOn = on;
        else if (index == P::kMpeMode)
            g.mpeUpperZone = on;
        else
            g.mpeChannels = step;
        if (patchHost != nullptr) {
            // Both zones are set on each change, so the one not in use is closed with 0 channels.
            // With five channels in the lower zone the calls pass 5 and then 0.
            patchHost->setMpeZone(false, g.mpeOn && !g.mpeUpperZone ? static_cast<std::uint32_t>(g.mpeChannels) : 0u);
            patchHost->setMpeZone(true, g.mpeOn && g.mpeUpperZone ? static_cast<std::uint32_t>(g.mpeChannels) : 0u);
        }
        voicesResetPending.store(1, std::memory_order_release);
        return;
    case P::kMpeBendRange:
        if (patchHost != nullptr)
            patchHost->setMpeBendRange(static_cast<std::uint32_t>(std::max(step, 0)));
        return;
    case P::kMpePressOn: g.mpePressOn = on; return;
    case P::kMpePressDest: g.mpePressTarget = ModernAnalogV2Settings::mpeTarget(step); return;
    case P::kMpePressDepth: g.mpePressDepth = ma2Bipolar(v); return;
    case P::kMpeCcOn: g.mpeCcOn = on; return;
    case P::kMpeCcDest: g.mpeCcTarget = ModernAnalogV2Settings::mpeTarget(step); return;
    case P::kMpeCcDepth: g.mpeCcDepth = ma2Bipolar(v); return;
    case P::kPolyMode:
        // Steps 0 and 1 are both mono, and step 1 also retriggers; step 2 is poly.
        g.monoMode = step < kMa2PolyStep ? 1 : 0;
        g.monoRetrigger = step == kMa2MonoRetriggerStep ? 1 : 0;
        voicesResetPending.store(1, std::memory_order_release);
        return;
    default: return;
    }
}

void ModernAnalogV2::applyVoicingParameter(int index, float v)
{
    // Glide, polyphony, bend, pitch, oversampling and unison.
    ModernAnalogV2Settings& g = settings;
    const int step = ownStep(index, v);
    const bool on = v > 0.5f;
    switch (index) {
    case P::kGlideMode:
        g.glideMode = step;
        reapplyParameter(P::kGlideTime);
        reapplyParameter(P::kGlideShape);
        reapplyParameter(P::kGlideTimeMode);
        reapplyParameter(P::kGlideMax);
        return;
    case P::kGlideTime:
        // The same knob is kept as a time and as a rate, so changing between the two needs no new
        // knob value.
        g.glideTime = ModernAnalogV2Parameters::typeEnvelopeTime()->toPlain(v);
        g.glideRate = ModernAnalogV2Parameters::typeGlideRate()->toPlain(v);
        // A time of 0 gives coefficient 1, an immediate move, and avoids the division. The formula
        // uses sampleRate, so the value is only right if the row is applied again after a rate
        // change, as prepare does.
        g.glideCoef = g.glideTime <= 0.0f ? 1.0f
                                          : 1.0f - std::exp(-kMa2GlideSpeed * static_cast<float>(kControlPeriod) / sampleRate / g.glideTime);
        return;
    case P::kGlideShape: g.glideShape = step; return;
    case P::kGlideTimeMode: g.glideByRate = on; reapplyParameter(P::kGlideTime); return;
    case P::kGlideMax: g.glideMaxSemitones = ModernAnalogV2Settings::glideMaximum(step); return;
    case P::kPolyphony:
        setMaxVoices(std::clamp(step, kMa2MinVoices, kMa2MaxVoices));
        // With unison on, the voices are dropped so that none keeps running under the old limit.
        if (g.unisonOn)
            voicesResetPending.store(1, std::memory_order_release);
        return;
    case P::kBendRangeDown:
    case P::kBendRangeUp:
        // The patch keeps the bend ranges, as semitones / 24.
        if (patchHost != nullptr)
            patchHost->setParameter(index == P::kBendRangeUp ? Z5Patch::kBendRangeUp : Z5Patch::kBendRangeDown, v);
        return;
    case P::kGlobalPitchShift: g.globalPitchShift = step; return;
    case P::kOversampling: g.oversampling = kMa2Oversampling[std::clamp(step, 0, kMa2OversamplingModes - 1)]; return;
    case P::kUnison: g.unisonOn = on; voicesResetPending.store(1, std::memory_order_release); return;
    // The list begins at two voices, so step 0 means 2.
    case P::kUnisonVoices: g.unisonVoices = step + kMa2MinUnisonVoices; return;
    case P::kUnisonDetune: g.unisonDetune = v; return;
    case P::kUnisonSpread: g.unisonSpread = v; return;
    case P::kUnisonDelay: g.unisonDelay = v; return;
    case P::kUnisonRandomDelay: g.unisonRandomDelay = v; return;
    case P::kAutoRandomPhase: g.autoRandomPhase = on; return;
    default: return; // locks and reserved rows are stored only
    }
}

// Must be called with k rising from 2, because it keeps draws for later calls: k = 2 draws a
// common scale of 0.75 to 1.25, and k = 5, 6, 9 and 10 reuse the draws of 3, 4, 7 and 8. Partners
// mirror each other: with a draw of 0.4 and scale 1, k = 3 gives 0.5 and k = 5 gives 0.375, and
// their sum stays 0.875 for each draw.
float ModernAnalogV2::randomUnisonDelayFactor(int k)
{
    switch (k) {
    case 2: unisonScale = kMa2UnisonScaleBase + kMa2UnisonScaleSpan * randomUnipolar(); return unisonScale;
    case 3: unisonRandom[0] = randomUnipolar(); return (0.75f - 0.625f * unisonRandom[0]) * unisonScale;
    case 4: unisonRandom[1] = randomUnipolar(); return (0.25f + 0.125f * unisonRandom[1]) * unisonScale;
    case 5: return (0.125f + 0.625f * unisonRandom[0]) * unisonScale;
    case 6: return (0.375f - 0.125f * unisonRandom[1]) * unisonScale;
    case 7: unisonRandom[2] = randomUnipolar(); return (0.875f - 0.8125f * unisonRandom[2]) * unisonScale;
    case 8: unisonRandom[3] = randomUnipolar(); return (0.625f - 0.4375f * unisonRandom[3]) * unisonScale;
    case 9: return (0.0625f + 0.8125f * unisonRandom[2]) * unisonScale;
    case 10: return (0.1875f + 0.4375f * unisonRandom[3]) * unisonScale;
    default: return 0.0f;
    }
}

// The fixed counterpart of randomUnisonDelayFactor: the factors it gives when its paired draws are
// 0 and its scale is 1. Voices 0 and 1, and numbers outside the table, get no delay.
float ModernAnalogV2::unisonDelayFactor(int k)
{
    constexpr float kFixed[11] = { 0, 0, 1, 0.75f, 0.25f, 0.125f, 0.375f, 0.875f, 0.625f, 0.0625f, 0.1875f };
    return k >= 0 && k <= 10 ? kFixed[k] : 0.0f;
}

// Sorts each slot again with the current oscillator shapes. It changes what the voices read, so
// serveRequests calls it before a block is rendered.
void ModernAnalogV2::reclassifyMatrix()
{
    ModernAnalogV2Settings& g = settings;
    for (int slot = 0; slot < ModernAnalogV2Settings::kMatrixSlots; ++slot)
        g.matrixKind[slot] = ModernAnalogV2Settings::classify(g.matrixDest[slot], g.matrixSource[slot], g.oscShape[0], g.oscShape[1]);
    ++g.matrixChangeCount;
}

// Works out the coefficient for one update per control period, so it must run again when either
// the frequency or the sample rate changes. The limit caps the cycles per update at high
// frequencies.
void ModernAnalogV2::updateSequencerSmoothing(int k)
{
    const float hz = seqSmoothHz[k].load(std::memory_order_relaxed);
    const float x = std::min(kSmoothLimit, hz * static_cast<float>(kControlPeriod) / sampleRate);
    seqSmoothCoef[k].store(Z5Effect::onePoleCoefficient(x), std::memory_order_relaxed);
}

// Copies a text that need not end in a terminator: the scan stops at size or capacity, whichever
// is smaller. With capacity 8, seven characters fit and eight are refused. A lone terminator
// counts as a valid empty text and clears the field, so callers that do not want that must test
// for it.
bool ModernAnalogV2::setText(char* field, int capacity, const void* data, std::int64_t size)
{
    if (data == nullptr || size <= 0)
        return false;
    const char* text = static_cast<const char*>(data);
    const std::int64_t reach = std::min<std::int64_t>(size, capacity);
    std::int64_t length = 0;
    while (length < reach && text[length] != '\0')
        ++length;
    // A text that does not fit with its terminator is refused; the field keeps its value.
    if (length >= capacity)
        return false;
    std::memcpy(field, text, static_cast<std::size_t>(length));
    field[length] = '\0';
    return true;
}

void ModernAnalogV2::storeUserPreset(int which, int slot)
{
    char name[] = "User A";
    // Replaces the last letter, so slots 0 to 7 become User A to User H. setData has checked the
    // range before calling.
    name[5] = static_cast<char>('A' + slot);
    std::string path;
    if (!ModernAnalogV2StepPresets::presetPath(contentFolder, bankName[which], name, path))
        return;
    float stored[ModernAnalogV2StepPresets::kValues];
    for (int i = 0; i < ModernAnalogV2StepPresets::kValues; ++i)
        stored[i] = values[kPresetBase[which] + i];
    ModernAnalogV2StepPresets::write(path.c_str(), stored);
}

// Reads a preset file away from the audio thread and hands it over through presetState: 0 is free,
// 3 reading, 2 ready and 4 being applied. Only the side that moved the state may touch
// presetValues. If the slot is busy the request flag stays set, so the next idle tries again.
void ModernAnalogV2::loadStepPreset(int which)
{
    // The slot is free (nothing handed over or being applied): take it for reading.
    int expected = 0;
    if (!presetState[which].compare_exchange_strong(expected, 3, std::memory_order_acq_rel))
        return;
    // Cleared before the preset value is read, so a choice made during the read raises the flag
    // again and is loaded afterwards.
    presetWanted[which].store(0, std::memory_order_release);
    const int preset = which == 0 ? P::kMod1 : P::kMod2;
    // A hand-set step may have turned the preset back to "Custom" since the request: no file.
    if (!(values[preset] > 0.0f)) {
        presetState[which].store(0, std::memory_order_release);
        return;
    }
    // The preset's list follows its bank alone; nothing the audio thread writes is read here.
    ModernAnalogV2Parameters::TypeContext c;
    c.firstPresetBank[which] = bankIsA[which].load() != 0;
    char name[ModernAnalogV2Parameters::kLabelSize * 2] = {};
    ModernAnalogV2Parameters::dynamicType(preset, c)->formatValue(name, sizeof name, values[preset]);
    std::string path;
    // Starts from empty values so that no entry of an earlier file remains marked as present.
    presetValues[which] = ModernAnalogV2StepPresets::Values{};
    const bool read = ModernAnalogV2StepPresets::presetPath(contentFolder, bankName[which], name, path)
                      && ModernAnalogV2StepPresets::read(path.c_str(), presetValues[which])
                      && presetValues[which].count > 0;
    // The release store publishes the values read above to the acquire in serveRequests. A failed
    // or empty read frees the slot, and the current steps stay.
    presetState[which].store(read ? 2 : 0, std::memory_order_release);
}

// Does the work the audio thread must not do, such as file reading, and forwards a
// reclassification request to the flag that serveRequests takes.
void ModernAnalogV2::idle()
{
    if (reclassifyRequest.exchange(0, std::memory_order_acq_rel))
        reclassifyPending.store(1, std::memory_order_release);
    for (int which = 0; which < 2; ++which)
        if (presetWanted[which].load(std::memory_order_acquire) != 0)
            loadStepPreset(which);
}

// Receives messages by id. A payload with a fixed layout must match its expected size exactly, or
// it is ignored. Values are copied out with memcpy, so the data needs no particular alignment.
bool ModernAnalogV2::setData(std::uint32_t id, const void* data, std::int64_t size)
{
    const auto word = [&](std::int64_t bytes) { return data != nullptr && size == bytes; };
    switch (id) {
    case kPresetLoadingId: loading.store(1); return true;
    case kPresetLoadedId: loading.store(0); return true;
    case kContentFolderId: {
        char text[kFolderSize];
        // Goes through a local buffer, because setText accepts an empty text and would otherwise
        // wipe the folder already set.
        if (setText(text, kFolderSize, data, size) && text[0] != '\0')
            std::memcpy(contentFolder, text, sizeof contentFolder);
        return false;
    }
    case kBank1Id:
    case kBank2Id: {
        const int which = id == kBank1Id ? 0 : 1;
        if (setText(bankName[which], kBankSize, data, size)) {
            bankIsA[which].store(std::strcmp(bankName[which], "Bank A") == 0 ? 1 : 0);
            const int preset = which == 0 ? P::kMod1 : P::kMod2;
            // Setting the same preset value again makes a chosen preset reload from the new bank,
            // while Custom stays Custom.
            setParameter(preset, values[preset]);
        }
        return false;
    }
    case kStoreUserPreset1Id:
    case kStoreUserPreset2Id:
        if (word(sizeof(std::int32_t))) {
            std::int32_t slot = 0;
            std::memcpy(&slot, data, sizeof slot);
            if (slot >= 0 && slot < 8)
                storeUserPreset(id == kStoreUserPreset1Id ? 0 : 1, slot);
        }
        return false;
    case kSeqControl1Id:
    case kSeqControl2Id:
    case kSeqNoteId:
    case kSeqVelocityId:
    case kSeqGateId:
        if (word(sizeof(float))) {
            float v = 0.0f;
            std::memcpy(&v, data, sizeof v);
            const int k = id == kSeqControl1Id ? 0 : id == kSeqControl2Id ? 1 : id == kSeqNoteId ? 2 : id == kSeqVelocityId ? 3 : 4;
            if (std::isfinite(v))
                seqInput[k].store(v, std::memory_order_relaxed);
        }
        return false;
    case kSeqLegatoId:
        if (word(1))
            seqLegato.store(*static_cast<const std::uint8_t*>(data) != 0 ? 1 : 0, std::memory_order_relaxed);
        return false;
    case kSeqSmooth1Id:
    case kSeqSmooth2Id:
        if (word(sizeof(float))) {
            float hz = 0.0f;
            std::memcpy(&hz, data, sizeof hz);
            if (std::isfinite(hz) && hz >= 0.0f) {
                const int k = id == kSeqSmooth1Id ? 0 : 1;
                seqSmoothHz[k].store(hz, std::memory_order_relaxed);
                updateSequencerSmoothing(k);
            }
        }
        return false;
    case kSequencerId:
        // The data pointer itself is the message and is kept, not what it points to, so the
        // sequencer must stay alive until this is replaced or cleared.
        if (size == static_cast<std::int64_t>(sizeof(void*)))
            sequencer.store(data, std::memory_order_release);
        return false;
    case kPartEntryId:
        // A new part array: a sequencer still present announces itself again after its idle.
        sequencer.store(nullptr, std::memory_order_release);
        return false;
    // A counter instead of a flag, so several requests between two blocks cut as many voices.
    case kCutVoiceId: cutRequests.fetch_add(1, std::memory_order_acq_rel); return false;
    case kClickId:
        if (word(2 * sizeof(float))) {
            float v[2] = {};
            std::memcpy(v, data, sizeof v);
            // The message carries the accent first and the level second, the reverse of the call's
            // arguments.
            requestClick(v[1], v[0] > 0.5f);
        }
        return false;
    default: return false;
    }
}

// Answers point into members of this object, so they stay readable after the call, until the next
// request of the same kind overwrites them. Without voices the steps and display values read as 0
// instead of their last state.
void* ModernAnalogV2::getData(std::uint32_t id, std::int64_t* size)
{
    const auto answer = [&](void* p, std::int64_t bytes) {
        if (size != nullptr)
            *size = bytes;
        return p;
    };
    if (id == kVoiceCountId) {
        voiceAnswer = voiceCount.load(std::memory_order_relaxed);
        return answer(&voiceAnswer, sizeof voiceAnswer);
    }
    if (id == kAcceptsId)
        return answer(&acceptsAnswer, sizeof acceptsAnswer);
    if (id == kTrace1Id || id == kTrace2Id) {
        if (voiceCount.load(std::memory_order_relaxed) == 0)
            return nullptr;
        const int k = id == kTrace1Id ? 0 : 1;
        trace[k].copyFinished(traceCopy[k]);
        return answer(traceCopy[k], sizeof traceCopy[k]);
    }
    if (id == kStep1Id || id == kStep2Id) {
        stepAnswer = voiceCount.load(std::memory_order_relaxed) == 0
                         ? 0
                         : displayStep[id == kStep1Id ? 0 : 1].load(std::memory_order_relaxed);
        return answer(&stepAnswer, sizeof stepAnswer);
    }
    if (id >= kFirstDisplayId && id <= kLastDisplayId) {
        displayAnswer = voiceCount.load(std::memory_order_relaxed) == 0
                            ? 0.0f
                            : display[id - kFirstDisplayId].load(std::memory_order_relaxed);
        return answer(&displayAnswer, sizeof displayAnswer);
    }
    return answer(nullptr, 0);
}

// Gives the larger magnitude of the two channels; finished tails and numbers outside the array
// give 0.
float ModernAnalogV2::getTailLevel(int tail) const
{
    if (tail < 0 || tail >= kTails || tails[tail].done)
        return 0.0f;
    return std::max(std::fabs(tails[tail].left), std::fabs(tails[tail].right));
}

// Frees the voice with the lowest level, which renderVoice builds from state, priority and
// amplitude, so a quiet voice in a higher state can outlast a louder one in a lower state. Its
// last output sample becomes a decaying tail, so the signal does not jump to 0.
void ModernAnalogV2::cutQuietestVoice()
{
    Z5Voice* quietest = nullptr;
    for (Z5Voice* voice = voices; voice != nullptr; voice = voice->nextOfOwner)
        if (quietest == nullptr || voice->level < quietest->level)
            quietest = voice;
    if (quietest == nullptr)
        return;
    Tail& tail = tails[kFirstCutTail + tailIndex];
    // Added, not assigned: if the slot is still decaying from an earlier cut, the sum keeps that
    // remainder too.
    tail.left += quietest->lastLeft;
    tail.right += quietest->lastRight;
    tail.coefficient = kTailDecay;
    tail.done = 0;
    // The mask wraps the index only if kCutTails is a power of two.
    tailIndex = (tailIndex + 1) & (kCutTails - 1);
    unlink(quietest);
    freeVoice(quietest);
}

// Takes everything other threads have asked for, once per block and before any voice is rendered,
// so settings and the voice list do not change under a running voice. Each exchange clears its
// flag as it reads it, so a request posted later waits for the next block.
void ModernAnalogV2::serveRequests()
{
    if (voicesResetPending.exchange(0, std::memory_order_acq_rel)) {
        releaseAll();
        heldKeys.clear();
    }
    // The editing thread's idle asked for it; the classification the voices read changes here.
    if (reclassifyPending.exchange(0, std::memory_order_acq_rel))
        reclassifyMatrix();
    for (int n = cutRequests.exchange(0, std::memory_order_acq_rel); n > 0; --n)
        cutQuietestVoice();
    for (int which = 0; which < 2; ++which) {
        int expected = 2;
        if (!presetState[which].compare_exchange_strong(expected, 4, std::memory_order_acq_rel))
            continue;
        // Marks the preset's rows as loaded, not hand-set, so setParameter does not turn the
        // preset back to Custom. Rows absent from the file keep their values.
        loading.store(1);
        const ModernAnalogV2StepPresets::Values& loaded = presetValues[which];
        for (int i = 0; i < ModernAnalogV2StepPresets::kValues; ++i)
            if (loaded.present[i])
                setParameter(kPresetBase[which] + i, loaded.value[i]);
        loading.store(0);
        presetState[which].store(0, std::memory_order_release);
    }
    if (const void* s = sequencer.load(std::memory_order_acquire))
        sequencerRunning = static_cast<const StepSequencerV2*>(s)->isRunning() ? 1 : 0;
    else
        sequencerRunning = 0;
}

// Adds each remaining tail to the output and lets it die away exponentially. The decay is applied
// before the first sample, since the voice has already played its last value. Silence is tested
// only before and after a block, which leaves the inner loop free of branches.
void ModernAnalogV2::renderTails(float* left, float* right, std::int64_t frames)
{
    for (Tail& t : tails) {
        if (t.done)
            continue;
        if (std::fabs(t.left) < kTailSilent && std::fabs(t.right) < kTailSilent) {
            t = Tail{};
            continue;
        }
        for (std::int64_t i = 0; i < frames; ++i) {
            t.left *= t.coefficient;
            t.right *= t.coefficient;
            left[i] += t.left;
            right[i] += t.right;
        }
        if (std::fabs(t.left) < kTailSilent && std::fabs(t.right) < kTailSilent)
            t = Tail{};
    }
}

// Walks the list after rendering, so voices freed in this block are not counted, and publishes the
// number for getData.
void ModernAnalogV2::countVoices()
{
    int n = 0;
    for (Z5Voice* voice = voices; voice != nullptr; voice = voice->nextOfOwner)
        ++n;
    voiceCount.store(n, std::memory_order_relaxed);
}

// Packs level and accent into one atomic value, with a negative sign for the accent, so process
// cannot see one without the other. Zero means no request, which is why a level of 0 is not
// stored. A second request before the next block replaces the first.
void ModernAnalogV2::requestClick(float level, bool accent)
{
    const float clamped = std::clamp(ma2Finite(level, 0.0f), 0.0f, 1.0f);
    const float l = kClickScale * clamped * clamped;
    if (l > 0.0f)
        clickRequest.store(accent ? -l : l, std::memory_order_release);
}

// Returns true when the voice has ended and the caller should free it. The block is split into
// runs of at most kResampleChunk frames, and firstSample tells the voice where in the block each
// run begins. Only the last run's answer counts.
bool ModernAnalogV2::renderVoice(Z5Voice* voice, float* left, float* right, std::int64_t frames)
{
    Voice& v = *VoiceState::of(voice);
    ModernAnalogV2VoiceContext c = voiceContext();
    const bool shown = displayVoice == &v;
    c.trace = shown ? trace : nullptr;
    bool sounding = true;
    for (std::int64_t done = 0; done < frames;) {
        const int n = static_cast<int>(std::min<std::int64_t>(frames - done, kResampleChunk));
        c.firstSample = done;
        sounding = v.render(left + done, right + done, n, c);
        done += n;
    }
    if (shown && v.publishDue != 0) {
        v.publishDue = 0;
        v.publishDisplay(display, settings, values.get());
        // A voice without its own state of a modulator follows the instrument's.
        for (int k = 0; k < 2; ++k)
            displayStep[k].store(v.step[k].settings != nullptr ? v.step[k].currentStep() : stepState[k].currentStep(),
                                 std::memory_order_relaxed);
    }
    voice->lastLeft = v.lastLeft;
    voice->lastRight = v.lastRight;
    // The sum cutQuietestVoice compares; the last samples stored above are what it turns into a
    // tail.
    voice->level = static_cast<float>(voice->state) + voice->priority + v.amplitude;
    return !sounding;
}

// Advances the shared LFO, step and random states through one block and records the random outputs
// sample by sample for globalRandomValue. It has to run before renderVoices, so that the voices
// meet this block's values. controlCounter carries over between blocks, so tick spacing does not
// depend on block length.
void ModernAnalogV2::tickModulators(std::int64_t frames)
{
    const double position = songPosition;
    // At the internal rate the beats per sample scale by the conversion ratio.
    const double beats = beatsPerSample * static_cast<double>(hostRate) / static_cast<double>(sampleRate);
    // With a host rate of 96000 and an internal rate of 48000, each internal sample spans two host
    // samples and so twice the beats.
    for (std::int64_t i = 0; i < frames; ++i) {
        if (--controlCounter <= 0) {
            controlCounter = kControlPeriod;
            ++controlTicks;
            const double p = position + static_cast<double>(i) * beats;
            for (LfoModulatorState& l : lfoState)
                l.tick(p, tempo);
            for (StepModulatorState& st : stepState)
                st.tick(tempo);
            for (RandomModulatorState& r : randomState)
                r.tick(p, tempo);
        }
        if (i < randomOutputSize) {
            randomOutput[0][i] = randomState[0].output();
            randomOutput[1][i] = randomState[1].output();
        }
    }
}

// Reads the value recorded for that sample of the block; a sample beyond the recorded range gets
// the current output instead.
float ModernAnalogV2::globalRandomValue(int which, int sample) const
{
    if (which < 0 || which > 1)
        return 0.0f;
    if (sample >= 0 && sample < randomOutputSize)
        return randomOutput[which][sample];
    return randomState[which].output();
}

void ModernAnalogV2::renderVoices(float* left, float* right, std::int64_t frames, std::uint64_t* flags)
{
    if (voices == nullptr || frames <= 0)
        return;
    if (flags != nullptr)
        *flags &= ~ProcessFlags::kOutputSilent;
    Z5Voice* voice = voices;
    while (voice != nullptr) {
        // Fetched first, because the voice may be unlinked and freed below.
        Z5Voice* following = voice->nextOfOwner;
        if (renderVoice(voice, left, right, frames)) {
            unlink(voice);
            freeVoice(voice);
        }
        voice = following;
    }
}

// Renders at the internal rate and interpolates up to the host's. The first loop counts the
// internal samples the run needs, the second walks the same phase again to read them, and both
// must treat the last frame alike. Five old samples stay in front of the new ones, so the
// interpolation can reach back across the run's start.
void ModernAnalogV2::processResampled(float** out, std::int64_t frames, std::int64_t offset, std::uint64_t* flags)
{
    const double r = static_cast<double>(sampleRate) / static_cast<double>(hostRate);
    // The internal samples this run needs.
    std::int64_t m = pendingCount;
    double x = resamplePhase;
    // With r = 0.5, phase 0 and one sample pending, four frames need two internal samples. The
    // wrap after the last frame is not counted here but left in pendingCount for the next run.
    for (std::int64_t i = 0; i < frames; ++i) {
        x += r;
        if (i + 1 < frames) {
            if (x >= 1.0) {
                x -= 1.0;
                ++m;
            }
        } else {
            pendingCount = x >= 1.0 ? 1 : 0;
        }
    }
    float* bl = bufferLeft.get();
    float* br = bufferRight.get();
    // Keeps the new samples behind the kept ones within the buffer.
    m = std::min<std::int64_t>(m, kBufferSamples - kKeptSamples);
    lastInternal = static_cast<std::int32_t>(m);
    if (m >= 1) {
        tickModulators(m);
        // Cleared first, since voices and tails add to what is there.
        std::fill_n(bl + kKeptSamples, m, 0.0f);
        std::fill_n(br + kKeptSamples, m, 0.0f);
        renderVoices(bl + kKeptSamples, br + kKeptSamples, m, flags);
        renderTails(bl + kKeptSamples, br + kKeptSamples, m);
    }
    float* left = out[0] + offset;
    float* right = out[1] + offset;
    std::int64_t k = readIndex;
    double t = resamplePhase;
    for (std::int64_t i = 0; i < frames; ++i) {
        const std::int64_t base = std::clamp<std::int64_t>(kKeptSamples + k, 3, kBufferSamples - 1);
        const float tf = static_cast<float>(t);
        for (int c = 0; c < 2; ++c) {
            const float* b = c == 0 ? bl : br;
            const float y0 = b[base - 3];
            const float y1 = b[base - 2];
            const float y2 = b[base - 1];
            const float y3 = b[base];
            // A cubic through four neighbours that gives y1 at tf = 0 and y2 at tf = 1, so the
            // output passes through the internal samples. It reads up to y3, which delays the
            // signal slightly.
            const float y = y1 + tf * (0.5f * (y2 - y0)
                                       + tf * (y0 - 2.5f * y1 + 2.0f * y2 - 0.5f * y3
                                               + tf * (1.5f * (y1 - y2) + 0.5f * (y3 - y0))));
            (c == 0 ? left : right)[i] += y;
        }
        t += r;
        if (i + 1 < frames) {
            if (t >= 1.0) {
                t -= 1.0;
                ++k;
            }
        } else if (t >= 1.0) {
            // The phase has wrapped, so the next run begins with its first new sample.
            t -= 1.0;
            k = 0;
        } else {
            // No wrap: the next run begins with the last kept sample, one place before the new
            // ones.
            k = -1;
        }
    }
    // The last five internal samples open the next run.
    if (m >= 1) {
        for (int c = 0; c < 2; ++c) {
            float* b = c == 0 ? bl : br;
            // memmove, because the two ranges overlap when a run made fewer than five samples.
            std::memmove(b, b + m, sizeof(float) * kKeptSamples);
        }
    }
    readIndex = static_cast<std::int32_t>(k);
    resamplePhase = t;
}

// Writes a square wave whose gain glides towards its target, which drops to 0 once clickLength
// frames have passed. With no output channel it still advances, so the click ends on time.
void ModernAnalogV2::renderClick(float* out, std::int64_t frames)
{
    for (std::int64_t i = 0; i < frames; ++i) {
        if (out != nullptr)
            out[i] = clickPhase > 0.5f ? clickGain : -clickGain;
        clickPhase += clickStep;
        if (clickPhase > 1.0f)
            clickPhase -= 1.0f;
        if (clickCount + i + 1 >= clickLength)
            clickTarget = 0.0f;
        clickGain += (clickTarget - clickGain) * kClickGlide;
    }
    clickCount += frames;
    // Ends the fade-out: the glide alone would only approach 0, and process keeps calling this
    // while the gain is above 0.
    if (clickGain < kClickStopShare * clickLevel)
        clickGain = 0.0f;
}

// Picks the voice whose values the display shows. The old pointer is only compared, not followed,
// so it does no harm if that voice has been freed since.
void ModernAnalogV2::chooseDisplayVoice()
{
    if (voices == nullptr) {
        displayVoice = nullptr;
        return;
    }
    Z5Voice* latest = nullptr;
    std::int32_t latestSerial = 0;
    for (Z5Voice* voice = voices; voice != nullptr; voice = voice->nextOfOwner) {
        const Voice* v = VoiceState::of(voice);
        // The display voice stays while it is held.
        if (v == displayVoice && voice->state >= kDisplayHeldState)
            return;
        // Newest first: among voices of one note the newest is kept.
        if (v->noteSerial > latestSerial) {
            latestSerial = v->noteSerial;
            latest = voice;
        }
    }
    displayVoice = latest != nullptr ? VoiceState::of(latest) : nullptr;
}

// Order within a block: requests, controllers, song position, modulators, voices, tails, click.
// Requests come first so that resets and presets act on the whole block, and counting follows the
// rendering so that it sees the voices that remain. Without two output channels or frames nothing
// happens, and requests wait.
void ModernAnalogV2::process(float**, float** out, std::int64_t numFrames, std::uint64_t* flags, std::int64_t offset)
{
    if (out == nullptr || out[0] == nullptr || out[1] == nullptr || numFrames <= 0)
        return;
    serveRequests();
    smoothControllers();
    if (const vqStreamInfo* stream = streamInfo) {
        songPosition = stream->songPosition;
        beatsPerSample = stream->beatsPerSample;
        // The stream's tempo rule keeps it positive and finite.
        tempo = static_cast<float>(stream->tempo);
    }
    modulatorPosition = songPosition;
    if (sequencerRunning != 0) {
        // The sequencer runs this part inside its block, or before it: either way it knows its
        // own position at this call's first frame.
        if (const void* s = sequencer.load(std::memory_order_acquire))
            modulatorPosition = std::max(0.0, static_cast<const StepSequencerV2*>(s)->getPositionAt(offset));
    }
    if (resampling) {
        // Runs the buffers can hold, whatever the block's length, each from its own position.
        const double songStart = songPosition;
        const double modulatorStart = modulatorPosition;
        for (std::int64_t done = 0; done < numFrames; done += kResampleChunk) {
            // Counted in host frames, so the host's beats per sample applies without scaling.
            const double moved = static_cast<double>(done) * beatsPerSample;
            songPosition = songStart + moved;
            modulatorPosition = modulatorStart + moved;
            processResampled(out, std::min<std::int64_t>(kResampleChunk, numFrames - done), offset + done, flags);
        }
        // Put back so that the members again hold the position of the block's first frame.
        songPosition = songStart;
        modulatorPosition = modulatorStart;
    } else {
        tickModulators(numFrames);
        renderVoices(out[0] + offset, out[1] + offset, numFrames, flags);
        renderTails(out[0] + offset, out[1] + offset, numFrames);
        lastInternal = static_cast<std::int32_t>(numFrames);
    }
    countVoices();
    chooseDisplayVoice();
    // Reading and clearing in one step means a request is played once.
    const float request = clickRequest.exchange(0.0f, std::memory_order_acquire);
    if (request != 0.0f) {
        clickLevel = std::fabs(request);
        clickTarget = clickGain = clickLevel;
        clickPhase = 0.0f;
        clickCount = 0;
        // An accent plays at twice the frequency; its sign is dropped from the level above.
        clickStep = (request < 0.0f ? 2.0f : 1.0f) * kClickHz / hostRate;
    }
    if (clickGain > 0.0f) {
        // Only a third output takes the click; with fewer it runs silently to its end. The flag
        // has the patch add the third output into the first two.
        float* clickOut = outputs > kClickChannel && out[kClickChannel] != nullptr ? out[kClickChannel] + offset : nullptr;
        renderClick(clickOut, numFrames);
        if (flags != nullptr) {
            *flags &= ~(ProcessFlags::kInputSilent | ProcessFlags::kOutputsInvalid);
            if (clickOut != nullptr)
                *flags = (*flags & ~ProcessFlags::kOutputSilent) | Z5Patch::kFoldCentreFlag;
        }
    }
    if (voices != nullptr && flags != nullptr)
        *flags &= ~(ProcessFlags::kInputSilent | ProcessFlags::kOutputsInvalid);
}

} // namespace Ysk::Z5M
