/*
 * Plays a subtractive synthesizer whose voices share one LFO, one noise buffer and the engine's
 * parameter state. process cuts host blocks into pieces of at most workFrames; renderVoices fills
 * the shared buffers, the voices add an identical signal to both channels, and postProcess shapes
 * the left one, filters it and feeds the chorus. Parameter changes pass through applyParameter,
 * which turns rows into ready-to-use values that voices read through their owner. prepare applies
 * all rows again, since many of those values depend on the sample rate. Glides start from the
 * pitch that the voice on the latest note leaves behind.
 */
#include "dsp/instruments/j106/J106.h"

#include "dsp/base/math/DspMath.h"
#include "dsp/base/math/RandomGenerators.h"
#include "dsp/base/parameters/vqContinuousTypes.h"
#include "dsp/base/parameters/vqParameterRow.h"
#include "dsp/base/parameters/vqSteppedTypes.h"
#include "dsp/blocks/smoothing/OnePoleStep.h"
#include "dsp/blocks/SwitchedDescriptor.h"
#include "dsp/host/Z5Patch.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace Ysk::Z5M {

namespace J106Helpers {

constexpr float kBendRangeScale = 24.0f;
// 27.48682 is the key number of 40 Hz, the bottom of the cutoff range; the added 12 puts the
// neutral key an octave higher.
constexpr float kCutoffKeyOffset = 27.48682f + 12.0f;
// The cutoff range in semitones, 12 * log2(90000 / 40), so a difference of one key divided by it
// is one semitone on the cutoff knob's scale.
constexpr float kCutoffSpan = 133.62851f;
constexpr float kMinCutoff = 40.0f;
constexpr float kMaxCutoff = 22000.0f;
constexpr float kRateSmoothing = 0.990099f;
constexpr float kPulseDepth = 0.47f;
// Added to the gate on each sample so that a long release does not sink into denormal numbers.
constexpr float kGateFloor = 1e-24f;
constexpr float kAnalogueDetune = 0.005f;
constexpr float kAnaloguePhase = 0.8f;
constexpr float kOutputScale = 0.25f;
constexpr float kChordScale = 127.0f;
// At the default rate a released gate halves every 64 samples; prepare rescales this, so twice the
// rate takes 128 samples and the same time.
constexpr float kGateHalvingFrames = 64.0f;
constexpr float kSemitonesPerOctave = 12.0f;
constexpr float kGlideLastMode = 2.0f;        // Off, Legato, All over the knob
constexpr float kRoundToNearest = 0.5f;
// Unison detune: a squared knob, then each voice's share of it (the first voice stays in tune).
constexpr float kUnisonDetuneSpan = 0.936f;
constexpr float kUnisonDetuneFloor = 0.064f;
constexpr float kUnisonDetune2 = 0.02f;       // up, as a frequency ratio offset
constexpr float kUnisonDetune3 = 0.0225f;     // down
constexpr float kUnisonDetune4 = 0.0141667f;  // up
constexpr float kNoiseFromResonance = 0.001f; // noise floor per unit of resonance
constexpr float kNoiseFromAnalogue = 0.02f;   // noise floor per unit of analogue drift
constexpr float kSubLevelScale = 2.0f;        // squared knob to sub gain
constexpr float kSaturationKneeSpan = 0.9f;   // the knee falls from 1 to 0.1 over the knob
constexpr float kDriveTopOctaves = 2.0f;      // drive gain 2^2 at the bottom of the knob ...
constexpr float kDriveSpanOctaves = 4.0f;     // ... down to 2^-2 at the top
constexpr float kArpGateSpan = 0.98f;         // gate length, of a step
constexpr float kArpGateFloor = 0.01f;

const vqParameterTypePercent kPercent;
const vqParameterTypeOnOff kOnOff;
const vqParameterTypeString kPolyphonyType("Legato|Retrigger|2|3|4|5|6|7|Poly", -1);
const vqParameterTypeString kGlideModes("Off|Legato|All", -1);
const vqParameterTypeString kVoiceModes("SINGLE|UNISON|CHORD", -1);
const vqParameterTypeString kPwmSources("Lfo|Manual|Env1|Env2", -1);
const vqParameterTypeString kEnvDirections("Normal|Invert", -1);
const vqParameterTypeString kVcaModes("Env1|Env2|Gate", -1);
const vqParameterTypeString kLfoShapes("Ramp Up|Ramp Down|Triangle|Sine|Square|Positive Square|RND1|RND2", -1);
const vqParameterTypeString kTriggerModes("Auto|Manual", -1);
const vqParameterTypeString kArpModes(
    "As Played|Up|Down|Up & Down|Up & Down Repeat|Down & Up|Down & Up Repeat|Random", -1);
const vqParameterTypeString kNoiseTypes("Modern|Vintage", -1);
const vqParameterTypeInt kSemitones("%d", "semi", 0, 127, 10);
const vqParameterTypeInt kBendRange("%d", nullptr, 0, 12, 1);
const vqParameterTypeInt kOctaves("%d", "Oct", 1, 2, 1);
const vqParameterTypeSquared kGlideType("s", "%.2f", 0.01f, 5.0f);
const vqParameterTypeFloat kHpfType("Hz", "%.2f", 50.0f, 3000.0f);
const vqParameterInterpolated<vqParameterTypeExp> kCutoffType("Hz", "%.2f", 40.0f, 90000.0f);
const vqParameterInterpolated<vqParameterTypeExp> kRateType("Hz", "%.2f", 0.1f, 30.0f);
const vqParameterInterpolated<vqParameterTypeVariableExp> kEnvTime("s", nullptr, 0.001f, 12.0f, 5.0f);
const vqParameterInterpolated<vqParameterTypeVariableExp> kLfoTime("s", "%.3f", 0.0f, 3.0f, 5.8f);
const vqParameterTypeString kDivisions("8/4|7/4|6/4|5/4|4/4|3/4|1T|2|4D|2T|4|8D|4T|8|16D|8T|16|32", -1);
// Must equal the number of names in kDivisions, because rateHz uses the step as an index into the
// table below.
constexpr int kDivisionCount = 18;
// Cycles (or steps) per beat of each division.
constexpr double kCyclesPerBeat[kDivisionCount] = {
    1.0 / 8, 1.0 / 7, 1.0 / 6, 1.0 / 5, 1.0 / 4, 1.0 / 3, 3.0 / 8, 1.0 / 2, 2.0 / 3,
    3.0 / 4, 1.0,     4.0 / 3, 3.0 / 2, 2.0,     8.0 / 3, 3.0,     4.0,     8.0};

// Holds two octaves of ratios around 1: entry 0 is 0.5, entry 488 is 1 and entry 976 is 2. The
// voice interpolates towards the next entry even at 976, so the table needs at least 978 entries.
struct PitchTable {
    PitchTable()
    {
        for (int i = 0; i < J106::kPitchTableSize; ++i)
            values[i] = std::pow(2.0f, 2.0f * static_cast<float>(i) / 976.0f - 1.0f);
    }
    float values[J106::kPitchTableSize];
};
const PitchTable kPitch;

// A row's position is its parameter index, so the order must match the index constants used to
// address the table. Defaults are knob positions in 0..1, not plain values.
const auto kRows = parameterTable<J106::kParameterCount>({
    param("OutputVolume").named("Volume").type(&kPercent).byDefault(0.5f),
    param("Polyphony").type(&kPolyphonyType).byDefault(0.5f),
    param("AnalogueNess").named("Analog").type(&kPercent),
    param("GlideMode").named("Glide Mode").type(&kGlideModes),
    param("GlideTime").named("Glide Time").type(&kGlideType),
    param("OscVoiceMode").named("Voice Mode").type(&kVoiceModes).hint(1),
    param("UnisonDetuneAmount").named("Unison Detune").type(&kPercent).hint(1),
    param("Osc1Saw").named("Saw").type(&kOnOff).hint(1).byDefault(1.0f),
    param("Osc1Pulse").named("Pulse").type(&kOnOff).hint(1),
    param("SubOn").named("Sub").type(&kOnOff).hint(1),
    param("SubLevel").named("Sub Level").type(&kPercent).hint(1),
    param("NoiseLevel").named("Noise Level").type(&kPercent).hint(1),
    param("PulseWidthModulation").named("PWM").type(&kPercent).hint(1),
    param("LfoPitchModulationAmount").named("LFO Pitch Modulation").type(&kPercent).hint(1),
    param("PulseWidthModulationSource").named("PWM Source").type(&kPwmSources).hint(1).byDefault(0.5f),
    param("ChordModeRecord").named("Chord Record").type(&kOnOff).hint(1),
    param("ChordModeShift1").named("Chord Note 1").type(&kSemitones).hint(1),
    param("ChordModeShift2").named("Chord Note 2").type(&kSemitones).hint(1),
    param("ChordModeShift3").named("Chord Note 3").type(&kSemitones).hint(1),
    param("VcfCutoff").named("VCF Cutoff").type(&kCutoffType).hint(2).byDefault(1.0f),
    param("VcfReso").named("VCF Reso").type(&kPercent).hint(2),
    param("VcfKeyboardAmount").named("VCF Kbd Amount").type(&kPercent).hint(2),
    param("VcfEnvAmount").named("VCF Env Amount").type(&kPercent).hint(2),
    param("VcfLfoAmount").named("VCF Lfo Amount").type(&kPercent).hint(2),
    param("VcfEnvInvert").named("VCF Env Direction").type(&kEnvDirections).hint(2),
    param("VcfVelocity").named("VCF Velocity").type(&kPercent).hint(2),
    param("HpfFrequency").named("HPF Cutoff").type(&kHpfType).hint(2),
    param("VcaMode").named("VCA Mode").type(&kVcaModes).hint(3),
    param("VcaVelocity").named("VCA Velocity").type(&kPercent).hint(3),
    param("EnvAttack").named("Env1 Attack").type(&kEnvTime).hint(4).byDefault(0.1f),
    param("EnvDecay").named("Env1 Decay").type(&kEnvTime).hint(4).byDefault(0.5f),
    param("EnvSustain").named("Env1 Sustain").type(&kPercent).hint(4).byDefault(1.0f),
    param("EnvRelease").named("Env1 Release").type(&kEnvTime).hint(4).byDefault(0.25f),
    param("Env2Attack").named("Env2 Attack").type(&kEnvTime).hint(5).byDefault(0.1f),
    param("Env2Decay").named("Env2 Decay").type(&kEnvTime).hint(5).byDefault(0.5f),
    param("Env2Sustain").named("Env2 Sustain").type(&kPercent).hint(5).byDefault(1.0f),
    param("Env2Release").named("Env2 Release").type(&kEnvTime).hint(5).byDefault(0.25f),
    param("LfoShape").named("Lfo Shape").type(&kLfoShapes).hint(6),
    param("LfoSync").named("Lfo Sync").type(&kOnOff).hint(6),
    param("LfoResync").named("Lfo Resync").type(&kOnOff).hint(6),
    param("LfoSpeed").named("Lfo Speed").type(&kRateType).hint(6),
    param("LfoDelay").named("Lfo Delay").type(&kLfoTime).hint(6),
    param("LfoRamp").named("Lfo Ramp").type(&kLfoTime).hint(6),
    param("LfoTriggerMode").named("Lfo Trigger Mode").type(&kTriggerModes).hint(6),
    param("LfoTrigger").named("Lfo Trigger").type(&kOnOff).hint(6),
    param("ModWheelParameter").named("ModWheel").type(&kPercent).hint(7),
    param("PitchBendUpRange").named("Pitch Bend Up").type(&kBendRange).hint(7).byDefault(0.083333f),
    param("PitchBendDownRange").named("Pitch Bend Down").type(&kBendRange).hint(7).byDefault(0.083333f),
    param("ModWheelLfoDco").named("Lfo ModWheel DCO").type(&kPercent).hint(7),
    param("ModWheelLfoVcf").named("Lfo ModWheel VCF").type(&kPercent).hint(7),
    param("PitchBendVcf").named("Pitch Bend VCF").type(&kPercent).hint(7),
    param("ChorusMode1").named("Chorus I").type(&kOnOff).hint(9),
    param("ChorusMode2").named("Chorus II").type(&kOnOff).hint(9),
    param("ChorusNoiseOnOff").named("Chorus Noise").type(&kOnOff).hint(9),
    param("ChorusDryWetMix").named("Chorus Dry/Wet Mix").type(&kPercent).hint(9).byDefault(0.5f),
    param("ArpeggiatorOnOff").named("Arpeggiator On").type(&kOnOff).hint(8),
    param("ArpeggiatorSync").named("Arpeggiator Sync").type(&kOnOff).hint(8).byDefault(1.0f),
    param("ArpeggiatorSpeed").named("Arpeggiator Speed").type(&kRateType).hint(8).byDefault(0.764706f),
    param("ArpeggiatorRange").named("Arpeggiator Range").type(&kOctaves).hint(8),
    param("ArpeggiatorHold").named("Arpeggiator Hold").type(&kOnOff).hint(8),
    param("ArpeggiatorGate").named("Arpeggiator Gate").type(&kPercent).hint(8).byDefault(0.5f),
    param("ArpeggiatorMode").named("Arpeggiator Mode").type(&kArpModes).hint(8).byDefault(0.5f),
    param("FilterSaturation").named("VCF Saturation").type(&kPercent).hint(2).byDefault(0.5f),
    param("FilterDrive").named("VCF Drive").type(&kPercent).hint(2).byDefault(0.2f),
    param("NoiseModel").named("Noise Type").type(&kNoiseTypes).hint(1),
});

// The correction of a band-limited step of height 2 at the wrap of a phase x advancing by d.
inline float blep(float x, float d)
{
    // Just after the wrap the correction runs from -1 at x = 0 to 0 at x = d; just before it, from
    // 0 up to 1. A saw of 2x - 1 minus this passes through 0 on both sides instead of jumping from
    // 1 to -1. With d = 0 neither branch is taken, so nothing is divided by 0.
    if (x < d) {
        const float t = x / d - 1.0f;
        return -t * t;
    }
    if (x > 1.0f - d) {
        const float t = (x - 1.0f) / d + 1.0f;
        return t * t;
    }
    return 0.0f;
}

inline float frac(float x) { return x - std::floor(x); }

// Quadratic inside -1..1 and linear outside, with value 1 and slope 2 on both sides of the joint.
// filterSample takes the difference of two shifted copies to get its soft limiter.
inline float softHalf(float v) { return std::fabs(v) < 1.0f ? v * v : 2.0f * std::fabs(v) - 1.0f; }

// A note's velocity 0..1; bytes above 127 play as 127.
float velocityOf(const Z5MidiEvent& note)
{
    return static_cast<float>(std::min<int>(note.data2, Z5DaxSynthBase::kTopVelocity)) / 127.0f;
}

} // namespace J106Helpers

// Stores first, because the trigger works out its ramp from the stored stage lengths.
void J106::Envelope::setParameters(const RampEnvelopeSettings& settings, double sampleRate, bool legato)
{
    store(settings, sampleRate);
    trigger(legato);
}

void J106::Envelope::trigger(bool legato)
{
    if (legato)
        retrigger();
    else
        restart();
}

// Restarts the attack from the current level, in proportion to the distance left: at level 0.25 a
// 1000-sample attack takes 750 samples with a step of 0.001. An attack already under way runs on
// untouched.
void J106::Envelope::retrigger()
{
    if (stage == kAttack)
        return;
    finished = false;
    stage = kAttack;
    target = 1.0f;
    const float left = static_cast<float>(stageLength[kAttack]) * (1.0f - level);
    const std::int32_t samples =
        left > 0.0f ? static_cast<std::int32_t>(std::min(left, static_cast<float>(kMaxStageSamples))) : 0;
    remaining = samples;
    // With no samples left the level goes straight to the top, which also avoids a division by 0.
    if (samples == 0) {
        level = 1.0f;
        step = 0.0f;
    } else {
        step = (1.0f - level) / static_cast<float>(samples);
    }
    curve = attackCurve;
}

float J106::pitchTable(int i) { return J106Helpers::kPitch.values[std::clamp(i, 0, kPitchTableSize - 1)]; }

// A cubic in hz / sampleRate written in nested form. 50 Hz at 44100 Hz gives about 0.00328, and
// postProcess then keeps 1 minus that of its state per sample.
float J106::hpfCoefficientFor(float hz, float sampleRate)
{
    const float w = hz / sampleRate;
    return ((1.448f * w - 3.482f) * w + 2.897f) * w;
}

J106::J106(vqDSP_Parent* parent, vqStreamInfo* info)
    : Z5DaxArpeggiatedSynth(parent, info, kVoiceTag, kArpeggiatorHold, kModWheelParameter)
{
    using namespace J106Helpers;
    // Copies the shared rows as raw bytes, so vqParameterInfo must stay trivially copyable.
    std::memcpy(table, kRows.data(), sizeof(table));
    // Both speed rows get a second type, the beat divisions, beside their own type in Hz; the sync
    // switches choose between them.
    SwitchedDescriptor::addVariants(switched, table[kLfoSpeed], &kDivisions);
    SwitchedDescriptor::addVariants(switched, table[kArpeggiatorSpeed], &kDivisions);
    // The speed rows start with the type their sync row's default selects.
    switched.select(kLfoSpeed, table[kLfoSync].defaultValue > 0.5f ? SwitchedDescriptor::kSecond : SwitchedDescriptor::kFirst);
    switched.select(kArpeggiatorSpeed, table[kArpeggiatorSync].defaultValue > 0.5f ? SwitchedDescriptor::kSecond
                                                                                 : SwitchedDescriptor::kFirst);
    useInstanceDescriptors(switched);
    for (int i = 0; i < kVoices; ++i) {
        voices[static_cast<std::size_t>(i)].owner = this;
        installVoice(i, &voices[static_cast<std::size_t>(i)]);
    }
    queues[kKeyPressureQueue].setEnabled(false);
    queues[kChannelPressureQueue].setEnabled(false);
    declareSynthParameters(table, kParameterCount, kParameterCount);
    if (info != nullptr && info->sampleRate > 0.0f)
        rate = info->sampleRate;
    bendFactor = 1.0f / rate;
    patch = Z5Patch::fromParent(parent);
    // Gives the buffers a working size already at construction; prepare resizes them to the host's
    // block.
    const std::size_t frames = static_cast<std::size_t>(kDefaultWorkFrames);
    for (std::vector<float>* b : {&lfoBuffer, &env1Buffer, &env2Buffer, &noiseBuffer})
        b->assign(frames, 0.0f);
    workFrames = frames;
}

J106::~J106() = default;

// Goes by index against the live count, so f must not take a voice out of the pool or reorder it.
template <typename F>
void J106::forVoices(F&& f)
{
    VoicePool* pool = getActiveManager();
    for (std::size_t i = 0; i < pool->getActiveCount(); ++i)
        f(static_cast<Voice*>(pool->getVoice(i)));
}

// Asks the switched descriptor first, so a speed row is read with the type now selected for it.
// Types without steps answer 0.
int J106::stepOf(int index, float value) const
{
    const vqParameterInfo* info = switched.find(index);
    const vqParameterType* type = info != nullptr ? info->type : table[index].type;
    return type->getNumSteps() > 0 ? type->toStep(value) : 0;
}

bool J106::isParameterInfoDynamic(int index)
{
    return index == kChordModeRecord || index == kChordModeShift1 || index == kChordModeShift2 ||
           index == kChordModeShift3 || index == kModWheelParameter || index == kArpeggiatorHold;
}

// ---- Lifecycle ----

bool J106::prepare(vqStreamInfo* info)
{
    Z5DaxSynthBase::prepare(info);
    // A missing record or a rate of 0 falls back to the default rate, since the rate is a divisor
    // throughout.
    rate = info != nullptr && info->sampleRate > 0.0f ? info->sampleRate : kDefaultRate;
    bendFactor = 1.0f / rate;
    bendSemitones = 0.0f;
    bendAmount = 0.0f;
    gateReleaseFactor = std::pow(2.0f, -kDefaultRate / (J106Helpers::kGateHalvingFrames * rate));
    chorus.prepare(rate, 1.0f / rate);
    tone1 = tone2 = 0.0f;
    hpfIn = hpfOut = 0.0f;
    noiseFilterState = 0.0f;
    // A one-pole lowpass coefficient, equal to 2πf / (rate + 2πf) for the noise filter's frequency
    // f.
    noiseFilterCoefficient = (kNoiseFilterHz / rate) / (1.0f / DspMath::kTwoPi + kNoiseFilterHz / rate);
    arp.reset();
    modWheel = p(kModWheelParameter);
    const int block = info != nullptr && info->blockSize > 0 ? info->blockSize : kDefaultWorkFrames;
    // process never hands on more frames than this, so the shared buffers need no growth while
    // playing.
    workFrames = static_cast<std::size_t>(block);
    for (std::vector<float>* b : {&lfoBuffer, &env1Buffer, &env2Buffer, &noiseBuffer})
        b->assign(workFrames, 0.0f);
    // Clearing the last frequency marks that no note has sounded, so the first one after a prepare
    // starts without a glide.
    lastFrequency = lastPitch = 0.0f;
    lastNote = -1;
    // Comes after the rate is set, because LFO increments, envelope lengths and the high-pass
    // coefficient are derived from it.
    for (int i = 0; i < kParameterCount; ++i)
        applyParameter(i, p(i));
    return true;
}

void J106::idle()
{
    Z5DaxSynthBase::idle();
    // The record switch falls back once the chord is taken; the value reaches the engine on
    // the audio thread like any other change.
    if (readValue(kChordModeRecord) > 0.5f)
        setParameter(kChordModeRecord, 0.0f);
}

// ---- MIDI ----

bool J106::keyPressed(const NoteMessage&)
{
    // The LFO restarts only for a key that arrives while no voice is active, so adding a note to a
    // sounding chord leaves its phase alone. Manual trigger mode leaves the restart to the trigger
    // row.
    if (getActiveVoiceCount() == 0 && !lfoManual && p(kLfoResync) > 0.5f)
        resetLfoPhase();
    if (p(kArpeggiatorHold) > 0.5f) {
        const auto window = static_cast<std::int64_t>(kChordWindowSeconds * rate);
        arp.pruneLatched(window, true);
        arp.repressWindow = 2 * window;
    }
    return false;
}

void J106::resetControllers()
{
    // bendFactor includes the sample period: a frequency times this factor is directly a phase
    // step per sample. Without a bend it is therefore 1 / rate and not 1.
    bendFactor = 1.0f / rate;
    bendSemitones = 0.0f;
    bendAmount = 0.0f;
    setSustain(false);
}

void J106::pitchBend(const Z5MidiEvent& message)
{
    float b = message.word.value;
    if (!std::isfinite(b))
        b = 0.0f;
    // A bend of exactly 0 takes the downward range, which makes no difference because the product
    // is 0.
    const float range = static_cast<float>(b > 0.0f ? message.data1 : message.data2);
    const float offset = std::isfinite(message.fineTranspose) ? message.fineTranspose : 0.0f;
    bendSemitones = range * b + offset;
    bendFactor = std::exp2(bendSemitones / 12.0f) / rate;
    bendAmount = b;
}

// Only synced rates depend on the tempo, so the free ones are left as they are.
void J106::onTempoChange()
{
    if (p(kLfoSync) > 0.5f)
        updateLfoIncrement();
    if (p(kArpeggiatorSync) > 0.5f)
        updateArpStep();
}

// ---- Parameters ----

double J106::rateHz(int speedRow, bool synced) const
{
    using namespace J106Helpers;
    // The same knob value is read either as a rate in Hz or as a division, so switching sync
    // changes its meaning without changing the row.
    const float v = readValue(speedRow);
    const double free = kRateType.toPlain(v);
    if (!synced)
        return free;
    const int division = std::clamp(kDivisions.toStep(v), 0, kDivisionCount - 1);
    // At 120 beats per minute there are 2 beats per second, so division 4 gives 2 Hz and 8/4, with
    // its factor of 1/8, gives 0.25 Hz.
    const double hz = snapshot.beatsPerSample * static_cast<double>(rate) * J106Helpers::kCyclesPerBeat[division];
    // A stream record without a usable beat rate leaves the free rate in charge.
    return std::isfinite(hz) && hz > 0.0 ? hz : free;
}

void J106::updateLfoIncrement()
{
    const double hz = rateHz(kLfoSpeed, p(kLfoSync) > 0.5f);
    // The phase runs from -1 to 1, two units per cycle, hence the factor 2. Capping at half a
    // cycle per sample keeps the increment at 1 or less, so the single subtraction in nextLfo is
    // enough to wrap.
    lfo.increment = 2.0f * static_cast<float>(std::min(hz / rate, 0.5));
}

void J106::updateArpStep()
{
    const bool synced = p(kArpeggiatorSync) > 0.5f;
    // Passes the synced and the free rate, both read from the same speed row.
    arp.samplesPerStep =
        Midi::Arp::stepLength(rate, rateHz(kArpeggiatorSpeed, synced), synced, rateHz(kArpeggiatorSpeed, false));
}

// Triangle and sine start where their output is 0.5, which renderVoices turns into zero
// modulation, so a restart does not jolt the pitch. Ramps and squares start at the beginning of
// their cycle.
void J106::resetLfoPhase()
{
    switch (lfo.shape) {
    case kTriangle:
        lfo.phase = 0.5f;
        break;
    case kSine:
    case kRandom1:
    case kRandom2:
        lfo.phase = 0.0f;
        break;
    default:
        lfo.phase = -1.0f;
        break;
    }
}

// Sets the gain and frequency ratio of the oscillator lanes. SINGLE leaves lanes 1 to 3 at gain 0,
// which the voice skips. The ratios are copied, so a change to unisonRatio or chordRatio is heard
// only after this runs again.
void J106::applyVoiceMode()
{
    switch (voiceMode) {
    case kUnison:
        oscGain.fill(0.75f);
        oscRatio = unisonRatio;
        repeatedNoteMode = kSteal;
        break;
    case kChord:
        oscGain.fill(0.5f);
        oscRatio = chordRatio;
        repeatedNoteMode = kRetrigger;
        break;
    default:
        oscGain = {1.0f, 0.0f, 0.0f, 0.0f};
        oscRatio.fill(1.0f);
        repeatedNoteMode = kRetrigger;
        break;
    }
}

// Stores the held keys as distances from the lowest one: 60, 67 and 64 become shifts of 4, 7 and 0
// semitones. Only the first kLanes entries of the held list are taken, and with no keys held all
// shifts become 0.
void J106::recordChord()
{
    std::array<std::int32_t, kLanes> notes{};
    const std::vector<Midi::Arp::Held>& held = arp.getHeld();
    const std::size_t count = std::min<std::size_t>(held.size(), kLanes);
    for (std::size_t i = 0; i < count; ++i)
        notes[i] = held[i].note;
    std::sort(notes.begin(), notes.begin() + static_cast<std::ptrdiff_t>(count));
    // Padding follows the sort, when notes[0] is already the lowest, so an unused lane gets shift
    // 0 and doubles the root.
    for (std::size_t i = count; i < kLanes; ++i)
        notes[i] = notes[0];
    for (int i = 1; i < kLanes; ++i) {
        const int offset = std::clamp(notes[static_cast<std::size_t>(i)] - notes[0], 0, 127);
        setOwnParameter(kChordModeShift1 + i - 1, static_cast<float>(offset) / J106Helpers::kChordScale);
    }
}

void J106::switchDescriptors(int index, float value)
{
    switch (index) {
    case kLfoSync:
        SwitchedDescriptor::select(switched, this, observer.get(), kLfoSpeed, value > 0.5f);
        break;
    case kArpeggiatorSync:
        SwitchedDescriptor::select(switched, this, observer.get(), kArpeggiatorSpeed, value > 0.5f);
        break;
    default:
        break;
    }
}

void J106::applyParameter(int index, float value)
{
    // The step is worked out once with the row's current type and passed to the sections that need
    // it.
    const int s = stepOf(index, value);
    // Each section answers whether the row is one of its own; the sections' rows do not overlap.
    if (applyVoicingParameter(index, value, s) || applyOscillatorParameter(index, value) ||
        applyFilterParameter(index, value) || applyEnvelopeParameter(index, value, s) ||
        applyLfoParameter(index, value, s) || applyChorusParameter(index, value))
        return;
    applyArpeggiatorParameter(index, value, s);
}

void J106::applyPolyphony(int s)
{
    // Legato, Retrigger, 2 .. 7 voices or Poly; the voices over the new count are released fast.
    const int count = s == kPolyStep ? kPolyPolyphony : std::max(s, 1);
    polyphony = static_cast<std::uint64_t>(count);
    // Steps 0 and 1 both allow one voice and differ only in this flag.
    legato = s == 0;
    returnToHeldNote = count == 1;
    VoicePool* pool = getActiveManager();
    // Counts the voices that still play, not the whole active list, so those already on their way
    // out are not charged against the limit.
    int playing = 0;
    for (std::size_t i = 0; i < pool->getActiveCount(); ++i)
        if (pool->getVoice(i)->isPlaying())
            ++playing;
    for (; playing > count; --playing) {
        Z5DaxSynthVoiceBase* v = findQuietestVoice(true);
        if (v == nullptr)
            break;
        v->released = true;
        v->fastRelease();
    }
}

bool J106::applyVoicingParameter(int index, float value, int s)
{
    using namespace J106Helpers;
    switch (index) {
    case kPolyphony:
        applyPolyphony(s);
        return true;
    case kGlideMode:
        // The value is doubled, raised by 0.5 and truncated, so 0.5 gives 1 (Legato) and 1 gives 2
        // (All).
        glideMode = static_cast<std::int32_t>(kGlideLastMode * value + kRoundToNearest);
        return true;
    case kGlideTime:
        glideTime = kGlideType.toPlain(value);
        return true;
    case kOscVoiceMode:
        voiceMode = std::clamp(s, 0, 2);
        applyVoiceMode();
        return true;
    case kUnisonDetuneAmount: {
        // The floor keeps the lanes slightly apart even at 0, where x is 0.064 and the second
        // ratio is 1.00128. At full x is 1 and the ratios are 1, 1.02, 0.9775 and about 1.0142.
        const float x = kUnisonDetuneSpan * value * value + kUnisonDetuneFloor;
        unisonRatio = {1.0f, 1.0f + x * kUnisonDetune2, 1.0f - x * kUnisonDetune3,
                       1.0f + x * kUnisonDetune4};
        if (voiceMode == kUnison)
            applyVoiceMode();
        return true;
    }
    case kChordModeRecord:
        if (value > 0.5f)
            recordChord();
        return true;
    case kChordModeShift1:
    case kChordModeShift2:
    case kChordModeShift3:
        // Lane 0 is the played key and has no row, so shift 1 belongs to lane 1. A step of 7 gives
        // 2^(7/12), about 1.498.
        chordRatio[static_cast<std::size_t>(index - kChordModeShift1 + 1)] =
            std::exp2(static_cast<float>(s) / kSemitonesPerOctave);
        if (voiceMode == kChord)
            applyVoiceMode();
        return true;
    case kModWheelParameter:
        modWheel = value;
        return true;
    case kPitchBendUpRange:
    case kPitchBendDownRange:
        // The bend range is a setting of the patch, on a scale of 24 semitones, so the top step of
        // 12 is sent as 0.5. Without a patch the row has no effect here.
        if (patch != nullptr)
            patch->setParameter(index == kPitchBendUpRange ? Z5Patch::kBendRangeUp : Z5Patch::kBendRangeDown,
                                static_cast<float>(s) / kBendRangeScale);
        return true;
    default:
        return false;
    }
}

bool J106::applyOscillatorParameter(int index, float value)
{
    using namespace J106Helpers;
    switch (index) {
    case kAnalogueNess:
    case kNoiseLevel:
    case kVcfReso: {
        // The noise floor rises with the resonance and the analogue drift.
        if (index == kVcfReso)
            vcfTarget[1] = kResonanceScale * value;
        const float a = kNoiseFromResonance * p(kVcfReso) + kNoiseFromAnalogue * p(kAnalogueNess);
        // Fits the knob into the space above the floor, so full stays at 1. With resonance and
        // analogue drift both at 1 the floor is 0.021, and a knob at 0.5 gives about 0.51.
        noiseLevel = a + p(kNoiseLevel) * (1.0f - a);
        return true;
    }
    case kOsc1Saw:
        sawOn = value > 0.5f ? 1.0f : 0.0f;
        return true;
    case kOsc1Pulse:
        pulseOn = value > 0.5f ? 1.0f : 0.0f;
        return true;
    case kSubOn:
    case kSubLevel:
        // The switch and the level share this line, so either row recomputes the gain. A level of
        // 0.5 gives 0.5 and full gives 2.
        subLevel = p(kSubOn) > 0.5f ? kSubLevelScale * p(kSubLevel) * p(kSubLevel) : 0.0f;
        return true;
    case kPulseWidthModulation:
    case kPulseWidthModulationSource: {
        pwmSource = std::clamp(stepOf(kPulseWidthModulationSource, p(kPulseWidthModulationSource)), 0, 3);
        // Weights are kept as manual, LFO, env 1, env 2; the list reads Lfo, Manual, Env1, Env2.
        static constexpr int kWeightOf[4] = {1, 0, 2, 3};
        // All weights are cleared first, so exactly one source drives the pulse width after a
        // change of source.
        std::fill(std::begin(pwmWeights), std::end(pwmWeights), 0.0f);
        pwmWeights[kWeightOf[pwmSource]] = p(kPulseWidthModulation);
        return true;
    }
    case kLfoPitchModulationAmount:
        // Cubing gives fine control of small vibrato. The depth is in octaves, so 0.5 becomes
        // 0.125, or 1.5 semitones each way.
        lfoPitchDepth = value * value * value;
        return true;
    default:
        return false;
    }
}

bool J106::applyFilterParameter(int index, float value)
{
    using namespace J106Helpers;
    switch (index) {
    case kVcfCutoff:
        vcfTarget[0] = value;
        return true;
    case kVcfKeyboardAmount:
        vcfKeyboard = value;
        return true;
    case kVcfLfoAmount:
        vcfLfoAmount = value;
        return true;
    case kVcfEnvAmount:
    case kVcfEnvInvert:
        // The amount is squared for a finer low end, which would lose a sign, so the direction
        // switch supplies it afterwards.
        vcfEnvAmount = p(kVcfEnvAmount) * p(kVcfEnvAmount) * (p(kVcfEnvInvert) > 0.5f ? -1.0f : 1.0f);
        return true;
    case kHpfFrequency:
        hpfCoefficient = hpfCoefficientFor(kHpfType.toPlain(value), rate);
        return true;
    case kFilterSaturation:
        // The gain is the inverse of the knee, so quiet signals pass the limiter unchanged at any
        // setting. At full the knee is 0.1 and the gain 10.
        saturationKnee = 1.0f - kSaturationKneeSpan * value;
        saturationGain = 1.0f / saturationKnee;
        return true;
    case kFilterDrive:
        // Runs from 4 at the bottom through 1 in the middle to 0.25 at the top. The voice
        // multiplies by it before the filter and divides by it afterwards, so it changes how hard
        // the limiter works and not the basic loudness.
        drive = std::exp2(kDriveTopOctaves - kDriveSpanOctaves * value);
        return true;
    default:
        return false;
    }
}

// Settings are stored for notes still to come and also sent to the voices already sounding, so a
// knob turned during a note is heard at once.
bool J106::applyEnvelopeParameter(int index, float value, int s)
{
    const auto seconds = [&](int row) { return table[row].type->toPlain(p(row)); };
    switch (index) {
    case kVcaMode: {
        const int mode = std::clamp(s, 0, 2);
        // One weight is 1 and the others are 0. The voice uses the weights both to form its
        // amplitude and to decide which contour ends it.
        for (int i = 0; i < 3; ++i)
            vcaWeights[i] = i == mode ? 1.0f : 0.0f;
        return true;
    }
    case kEnvAttack:
    case kEnvDecay:
    case kEnvRelease:
    case kEnv2Attack:
    case kEnv2Decay:
    case kEnv2Release: {
        const bool second = index >= kEnv2Attack;
        // The number is the envelope's stage index: 0 for attack, 1 for decay, 3 for release.
        // Sustain has a level and no time, so it has its own case.
        const int stage = (index - (second ? kEnv2Attack : kEnvAttack)) == 0 ? 0 : (index == kEnvDecay || index == kEnv2Decay ? 1 : 3);
        const float t = seconds(index);
        RampEnvelopeSettings& settings = second ? env2Settings : env1Settings;
        (stage == 0 ? settings.attackSeconds : stage == 1 ? settings.decaySeconds : settings.releaseSeconds) = t;
        const std::int64_t samples = Envelope::samplesOf(t, rate);
        forVoices([&](Voice* v) { (second ? v->env2 : v->env1).setStageTime(stage, samples); });
        return true;
    }
    case kEnvSustain:
    case kEnv2Sustain: {
        const bool second = index == kEnv2Sustain;
        (second ? env2Settings : env1Settings).sustainLevel = value;
        forVoices([&](Voice* v) { (second ? v->env2 : v->env1).setSustain(value); });
        return true;
    }
    default:
        return false;
    }
}

bool J106::applyLfoParameter(int index, float value, int s)
{
    const auto seconds = [&](int row) { return table[row].type->toPlain(p(row)); };
    switch (index) {
    case kLfoShape:
        // Applying the same shape again changes nothing, so it does not draw a new random value
        // either. On entering a random shape the older value is kept, giving the sliding shape two
        // ends to move between.
        if (s != lfo.shape) {
            lfo.shape = std::clamp(s, 0, static_cast<int>(kRandom2));
            if (lfo.shape == kRandom1 || lfo.shape == kRandom2) {
                lfo.randomBefore = lfo.randomNow;
                lfo.randomNow = randomUnipolar();
            }
        }
        return true;
    case kLfoSync:
        switchDescriptors(index, value);
        updateLfoIncrement();
        return true;
    case kLfoSpeed:
        updateLfoIncrement();
        return true;
    case kLfoDelay: {
        const auto samples = static_cast<std::int32_t>(seconds(kLfoDelay) * rate);
        forVoices([&](Voice* v) {
            // A running delay shifts by the difference between new and old length: with 300
            // samples left of 1000, a new delay of 1500 leaves 800, and one of 400 ends the delay
            // now.
            if (v->lfoDelayCount > 0)
                v->lfoDelayCount = std::max(0, v->lfoDelayCount + samples - lfoDelaySamples);
            v->lfoDelay = samples;
        });
        // Updated after the loop, because the voices' countdowns are corrected against the old
        // length.
        lfoDelaySamples = samples;
        return true;
    }
    case kLfoRamp:
        lfoRampSamples = static_cast<std::int32_t>(seconds(kLfoRamp) * rate);
        forVoices([&](Voice* v) {
            v->lfoRamp = lfoRampSamples;
            // A ramp of 0 opens the fade fully at once, since the step could not be formed by
            // division.
            if (lfoRampSamples == 0) {
                v->lfoFade = 1.0f;
                v->lfoFadeStep = 0.0f;
            } else {
                v->lfoFadeStep = 1.0f / static_cast<float>(lfoRampSamples);
            }
        });
        return true;
    case kLfoTriggerMode:
        lfoManual = value > 0.5f;
        // Automatic mode keeps the LFO gate open. The trigger row is applied again below so that
        // manual mode takes up the switch's present position.
        if (!lfoManual)
            lfoGate = true;
        applyParameter(kLfoTrigger, p(kLfoTrigger));
        return true;
    case kLfoTrigger:
        if (lfoManual) {
            if (p(kLfoResync) > 0.5f)
                resetLfoPhase();
            lfoGate = value > 0.5f;
        }
        return true;
    default:
        return false;
    }
}

bool J106::applyChorusParameter(int index, float value)
{
    switch (index) {
    case kChorusMode1:
    case kChorusMode2:
    case kChorusNoiseOnOff: {
        // The two switches form a two-bit mode, so both on gives 3. The noise switch leaves the
        // mode alone; chorusNoiseLevel reads it afresh for each block.
        const int mode = (p(kChorusMode1) > 0.5f ? 1 : 0) + (p(kChorusMode2) > 0.5f ? 2 : 0);
        if (index != kChorusNoiseOnOff)
            chorus.setMode(mode);
        return true;
    }
    case kChorusDryWetMix:
        chorus.mixTarget = value;
        return true;
    default:
        return false;
    }
}

void J106::applyArpeggiatorParameter(int index, float value, int s)
{
    switch (index) {
    case kArpeggiatorOnOff: {
        const bool on = value > 0.5f;
        // Only a change from off to on restarts the pattern.
        if (on && !arp.enabled)
            arp.restart();
        arp.enabled = on;
        if (on) {
            // Voices started directly from keys would otherwise run on beside the arpeggio, so
            // those still unreleased are cut and the held list is emptied. Voices already in
            // release may fade out.
            heldNotes.clear();
            forVoices([](Voice* v) {
                if (v->released)
                    return;
                v->released = true;
                v->finished = true;
                v->kill();
            });
        }
        break;
    }
    case kArpeggiatorSync:
        switchDescriptors(index, value);
        updateArpStep();
        break;
    case kArpeggiatorSpeed:
        updateArpStep();
        break;
    case kArpeggiatorRange:
        arp.octaves = std::clamp(s, 1, 3);
        break;
    case kArpeggiatorHold: {
        arp.setHold(value > 0.5f);
        // Hold also acts as a sustain for sounding voices. The flag is set before isSustainOn() is
        // asked, so the voices get the new state.
        sustainOn = value > 0.5f;
        const bool sustain = isSustainOn();
        forVoices([&](Voice* v) { v->setSustain(sustain); });
        break;
    }
    case kArpeggiatorGate:
        // Maps the knob to 0.01..0.99 of a step, so a note never has zero length and never fills
        // its step completely.
        arp.gate = J106Helpers::kArpGateSpan * value + J106Helpers::kArpGateFloor;
        break;
    case kArpeggiatorMode:
        arp.mode = std::clamp(s, 0, Midi::Arp::kModes - 1);
        break;
    default:
        break;
    }
}

// With the chorus off its noise is 0 whatever the switch says, which lets renderVoices skip idle
// blocks.
float J106::chorusNoiseLevel() const
{
    return p(kChorusNoiseOnOff) > 0.5f && chorus.mode != 0 ? kChorusNoise : 0.0f;
}

// ---- Rendering ----

void J106::process(float** in, float** out, std::int64_t numFrames, std::uint64_t* flags, std::int64_t offset)
{
    // Splits a long block so that the shared buffers suffice: with 512 work frames, 1200 frames
    // run as 512, 512 and 176. A block without frames skips the loop and is still passed to the
    // base once.
    const auto piece = static_cast<std::int64_t>(workFrames);
    for (std::int64_t done = 0; done < numFrames; done += piece)
        Z5DaxSynthBase::process(in, out, std::min(piece, numFrames - done), flags, offset + done);
    if (numFrames <= 0)
        Z5DaxSynthBase::process(in, out, numFrames, flags, offset);
}

// Returns a value in 0..1 and then advances. The wrap is done on the call after the phase passes
// 1, and that is also when the random shapes draw their next value.
float J106::nextLfo()
{
    float ph = lfo.phase;
    if (ph >= 1.0f) {
        ph -= 2.0f;
        if (lfo.shape == kRandom1 || lfo.shape == kRandom2) {
            lfo.randomBefore = lfo.randomNow;
            lfo.randomNow = randomUnipolar();
        }
    }
    lfo.phase = ph + lfo.increment;
    float v = 0.5f;
    switch (lfo.shape) {
    case kRampUp:
        v = (ph + 1.0f) * 0.5f;
        break;
    case kRampDown:
        v = 1.0f - (ph + 1.0f) * 0.5f;
        break;
    case kTriangle:
        v = std::fabs(ph);
        break;
    case kSine:
        // Two parabolas stand in for a sine: phase -0.5 gives 0, 0 gives 0.5 and 0.5 gives 1.
        v = 2.0f * ph * (1.0f - std::fabs(ph)) + 0.5f;
        break;
    case kSquare:
        v = ph < 0.0f ? 0.0f : 1.0f;
        break;
    case kPositiveSquare:
        // Stays in the upper half, so after the scaling to -1..1 this shape moves between 0 and 1
        // and only pushes upwards.
        v = ph < 0.0f ? 0.5f : 1.0f;
        break;
    case kRandom1:
        v = lfo.randomNow;
        break;
    case kRandom2:
        // Slides from the previous draw at phase -1 to the current one at phase 1, so the value is
        // continuous over the wrap.
        v = lfo.randomNow + (lfo.randomBefore - lfo.randomNow) * (1.0f - ph) * 0.5f;
        break;
    default:
        break;
    }
    lfo.output = v;
    return v;
}

// Prepares the shared LFO and noise before the base runs the voices. Nothing is generated when no
// voice is active and the chorus adds no noise, so the LFO phase stands still in silence; a closed
// LFO gate holds it as well.
bool J106::renderVoices(float** in, float** out, std::int64_t numFrames, std::int64_t offset)
{
    const bool active = getActiveVoiceCount() > 0;
    const float chorusNoise = chorusNoiseLevel();
    if (!active && chorusNoise == 0.0f)
        return Z5DaxSynthBase::renderVoices(in, out, numFrames, offset);
    const auto n = static_cast<std::size_t>(std::min<std::int64_t>(numFrames, static_cast<std::int64_t>(workFrames)));
    if (active)
        for (std::size_t i = 0; i < n; ++i)
            lfoBuffer[i] = lfoGate ? 2.0f * nextLfo() - 1.0f : 0.0f;
    // Noise is written at the position within the block, because postProcess later hands the whole
    // buffer to the chorus. A voice computes the same clamped position when it reads, so the two
    // expressions must stay alike.
    const auto at = static_cast<std::size_t>(std::clamp<std::int64_t>(blockPosition, 0, static_cast<std::int64_t>(workFrames - n)));
    float* noise = noiseBuffer.data() + at;
    fillRandomBipolar(noise, static_cast<long>(n));
    if (p(kNoiseModel) > 0.5f)
        for (std::size_t i = 0; i < n; ++i) {
            // The filter state lives in the engine, so the vintage noise stays continuous from one
            // segment to the next.
            onePoleStep(noiseFilterState, noiseFilterCoefficient, noise[i]);
            noise[i] = noiseFilterState;
        }
    return Z5DaxSynthBase::renderVoices(in, out, numFrames, offset);
}

void J106::postProcess(float** out, std::int64_t numFrames, std::uint64_t* flags, std::int64_t offset)
{
    if (numFrames <= 0)
        return;
    float* left = out[0] + offset;
    float* right = out[1] + offset;
    // A block flagged silent is taken as zeros without reading the buffer, while the filters below
    // may still ring out.
    const bool silent = flags != nullptr && (*flags & ProcessFlags::kOutputSilent) != 0;
    for (std::int64_t i = 0; i < numFrames; ++i) {
        const float x = silent ? 0.0f : left[i];
        // A two-integrator filter with b as its band and l as its low output. For a steady input b
        // settles at 0 and l at x, so the output is 4x - 3x = x, while the highest frequencies
        // pass at up to 4 times.
        const float e = x - tone2;
        const float b = kToneE * e + kToneT * tone1;
        const float l = kToneL * e + kToneE * tone1 + tone2;
        tone1 = 2.0f * b - tone1;
        tone2 = 2.0f * l - tone2;
        left[i] = 4.0f * x - 3.0f * b - 3.0f * l;
    }
    const float keep = 1.0f - hpfCoefficient;
    bool sound = true;
    if (silent && std::fabs(tone1) < kSilence && std::fabs(tone2) < kSilence) {
        for (std::int64_t i = 0; i < numFrames; ++i) {
            // Takes out the last input once; from then on the stored input is 0 and the output is
            // a plain decay.
            hpfOut = (hpfOut - hpfIn) * keep;
            hpfIn = 0.0f;
            left[i] = hpfOut;
        }
        // The tail only shrinks, so the last sample shows whether it has died away. The negated
        // comparison makes a NaN count as sound.
        sound = !(std::fabs(left[numFrames - 1]) < kSilence);
    } else {
        for (std::int64_t i = 0; i < numFrames; ++i) {
            const float x = left[i];
            // Passes changes of the input and lets the rest decay, so a constant offset fades to
            // 0.
            hpfOut = (hpfOut + x - hpfIn) * keep;
            hpfIn = x;
            left[i] = hpfOut;
        }
    }
    // Only the left channel went through the filters above, so the right one is replaced by it and
    // not by its own unfiltered signal.
    if (chorus.mode == 0)
        std::copy(left, left + numFrames, right);
    const float n = chorusNoiseLevel();
    const auto frames = static_cast<long>(numFrames);
    if (sound) {
        if (n != 0.0f)
            chorus.processWithNoise(left, left, right, frames, &noiseBuffer, n);
        else
            chorus.process(left, left, right, frames);
        return;
    }
    if (n != 0.0f) {
        // The chorus noise sounds even without a note, so the silent flag has to be withdrawn or
        // the block could be taken as empty.
        chorus.processNoiseOnly(left, right, frames, &noiseBuffer, n);
        if (flags != nullptr)
            *flags &= ~ProcessFlags::kOutputSilent;
        return;
    }
    // Feeds zeros to the delay line during silence, so that old sound does not come back out when
    // playing resumes. An empty line is skipped.
    const int size = chorus.lineSize();
    for (long i = 0; i < frames && size > 0; ++i) {
        chorus.line[static_cast<std::size_t>(chorus.writeIndex)] = 0.0f;
        if (++chorus.writeIndex >= size)
            chorus.writeIndex = 0;
    }
}

// After a batch of changes the chorus goes straight to its new depth and delays and does not glide
// there. setMode comes first, because the targets copied below depend on the mode.
void J106::batchApplied()
{
    if (chorus.mode == 0)
        return;
    chorus.setMode(chorus.mode);
    chorus.depth = chorus.depthTarget;
    chorus.minDelay = chorus.minDelayTarget;
    chorus.maxDelay = chorus.maxDelayTarget;
}

// ---- Voice ----

void J106::Voice::setUpGlide(bool startRule)
{
    // Measures from the owner's last pitch to this voice's key and frequency, so both must be set
    // before the call. With the start rule, Legato needs more than one held key; without it,
    // either glide mode is enough.
    const J106& o = *owner;
    const bool glides = o.lastFrequency != 0.0f &&
                        (startRule ? (o.glideMode == 2 || (o.glideMode == 1 && o.heldNotes.size() > 1))
                                   : (o.glideMode == 1 || o.glideMode == 2));
    if (!glides) {
        glideCount = 0;
        glideRatio = 1.0f;
        glideOffset = 0.0f;
        glideRatioStep = glideOffsetStep = 0.0f;
        return;
    }
    // Counted in samples: 0.1 s at 48000 Hz is 4800. From 440 to 880 Hz the ratio starts at 0.5
    // and the offset at -12 semitones, and render works both out from the count that is left.
    glideCount = static_cast<std::int32_t>(o.glideTime * o.rate);
    glideRatio = o.lastFrequency / frequency;
    glideOffset = o.lastPitch - static_cast<float>(key);
    glideRatioStep = glideCount > 0 ? (1.0f - glideRatio) / static_cast<float>(glideCount) : 0.0f;
    glideOffsetStep = glideCount > 0 ? -glideOffset / static_cast<float>(glideCount) : 0.0f;
}

void J106::Voice::armLfo()
{
    const J106& o = *owner;
    if (lfoDelayCount > 0)
        lfoDelayCount = std::max(0, lfoDelayCount + o.lfoDelaySamples - lfoDelay);
    lfoDelay = o.lfoDelaySamples;
    lfoRamp = o.lfoRampSamples;
    lfoDelayCount = lfoDelay;
    // render counts the delay down first and then raises the fade from 0. Without a ramp the fade
    // is already 1 and applies as soon as the delay ends.
    if (lfoRamp == 0) {
        lfoFade = 1.0f;
        lfoFadeStep = 0.0f;
    } else {
        lfoFade = 0.0f;
        lfoFadeStep = 1.0f / static_cast<float>(lfoRamp);
    }
}

void J106::Voice::updateSmoothing()
{
    const J106& o = *owner;
    for (int k = 0; k < 2; ++k) {
        // The speed follows the size of the jump: a change of 1 gives a rate of 1, a change of 0.5
        // about 0.072, and no change about 0.0099. Large moves thus start fast, while small ones
        // are smoothed heavily.
        const float d = filterTarget[k] - o.vcfTarget[k];
        filterRate[k] = (d * d * d * d + 0.01f) * J106Helpers::kRateSmoothing;
        filterTarget[k] = o.vcfTarget[k];
    }
    filterMoving = filterNow[0] != filterTarget[0] || filterNow[1] != filterTarget[1];
    // Values that are close enough snap to the target. Once both have arrived, render reads the
    // targets directly and the cutoff and resonance stop drifting by tiny amounts.
    if (filterMoving) {
        for (int k = 0; k < 2; ++k)
            if (std::fabs(filterNow[k] - filterTarget[k]) < kSilence)
                filterNow[k] = filterTarget[k];
        filterMoving = filterNow[0] != filterTarget[0] || filterNow[1] != filterTarget[1];
    }
    driveTarget = o.drive;
    if (std::fabs(driveNow - driveTarget) < kSilence)
        driveNow = driveTarget;
    driveMoving = driveNow != driveTarget;
}

void J106::Voice::startNote(const Z5MidiEvent& note)
{
    using namespace J106Helpers;
    J106& o = *owner;
    key = note.data1;
    velocity = velocityOf(note);
    o.lastNote = key;
    const float analog = o.p(kAnalogueNess);
    // The drift is at most 0.005 semitones either way and is drawn anew for each note; with the
    // analogue knob at 0 the tuning is exact.
    frequency = 440.0f * std::exp2((randomBipolar() * analog * kAnalogueDetune + static_cast<float>(key) - 69.0f) / 12.0f);
    setUpGlide(true);
    // One random phase for all lanes, up to 0.8 of a cycle at full analogue; at 0 each note starts
    // from the same phase. The sub runs a quarter cycle ahead and is wrapped, so 0.8 becomes 0.05.
    const float r = randomUnipolar() * kAnaloguePhase * analog;
    for (int j = 0; j < kLanes; ++j) {
        sawPhase[j] = r;
        pulsePhase[j] = r;
        subPhase[j] = r + 0.25f > 1.0f ? r + 0.25f - 1.0f : r + 0.25f;
    }
    s1 = s2 = s3 = s4 = y = 0.0f;
    // The cutoff position is clamped to 0..1 in render, so -1 never matches and the first sample
    // must compute the coefficients.
    coefficientCutoff = -1.0f;
    filterTarget[0] = filterNow[0] = o.vcfTarget[0];
    filterTarget[1] = filterNow[1] = o.vcfTarget[1];
    filterRate[0] = filterRate[1] = 0.01f * kRateSmoothing;
    filterMoving = false;
    driveNow = driveTarget = o.drive;
    driveMoving = false;
    lastLeft = lastRight = 0.0f;
    env1.setParameters(o.env1Settings, o.rate, false);
    env2.setParameters(o.env2Settings, o.rate, false);
    gate = 1.0;
    gateFactor = 1.0;
    lfoDelayCount = 0;
    armLfo();
    // render decrements before it tests, so 1 makes the smoothing update run on the very first
    // sample.
    smoothCountdown = 1;
    level = 1.0f;
}

// Keeps the oscillator phases and filter state and lets the envelopes climb from where they are,
// so a repeated note does not start from silence.
void J106::Voice::retrigger(const Z5MidiEvent& note)
{
    J106& o = *owner;
    key = note.data1;
    velocity = J106Helpers::velocityOf(note);
    setUpGlide(false);
    env1.setParameters(o.env1Settings, o.rate, true);
    env2.setParameters(o.env2Settings, o.rate, true);
    gate = 1.0;
    gateFactor = 1.0;
    armLfo();
}

// Moves the voice to another key and leaves both envelopes and the gate running; only pitch,
// velocity and glide change.
void J106::Voice::changeNote(const Z5MidiEvent& note)
{
    using namespace J106Helpers;
    J106& o = *owner;
    key = note.data1;
    velocity = velocityOf(note);
    o.lastNote = key;
    frequency = 440.0f *
                std::exp2((randomBipolar() * o.p(kAnalogueNess) * kAnalogueDetune + static_cast<float>(key) - 69.0f) / 12.0f);
    setUpGlide(false);
}

// Starts the release of all three contours, since the VCA mode may use either envelope or the
// gate. The gate has no stages and simply decays by this factor per sample.
void J106::Voice::release(const Z5MidiEvent&)
{
    env1.release();
    env2.release();
    gateFactor = owner->gateReleaseFactor;
}

void J106::Voice::fastRelease()
{
    const auto n = static_cast<std::int64_t>(owner->rate * kFastReleaseSeconds);
    env1.releaseFast(n);
    env2.releaseFast(n);
    gateFactor = owner->gateReleaseFactor;
}

// Computes the coefficients of a trapezoidal filter from sine and cosine in place of the tangent,
// so nothing is divided by a cosine. c is a knob position, converted to Hz and limited to
// 40..22000. At 44100 Hz the angle stays just under π / 4, where the short series are accurate.
void J106::Voice::setCoefficients(float c, float Q, float T)
{
    using namespace J106Helpers;
    coefficientCutoff = c;
    coefficientResonance = Q;
    const float hz = std::clamp(kCutoffType.toPlain(c), kMinCutoff, kMaxCutoff);
    // Two filter steps per sample: θ at twice the rate; sin and cos by their series.
    const float th = DspMath::kPi * hz * T * 0.5f;
    const float th2 = th * th;
    const float sn = th * (1.0f - th2 / 6.0f * (1.0f - th2 / 20.0f * (1.0f - th2 / 42.0f)));
    const float cs = 1.0f - th2 / 2.0f * (1.0f - th2 / 12.0f * (1.0f - th2 / 30.0f));
    // Damping falls as Q rises and would reach 0 at Q = 1.
    damping = 2.0f - 2.0f * Q;
    const float S2 = 2.0f * sn * cs;
    const float g = 1.0f / (damping * S2 + 2.0f);
    a2 = S2 * g;
    a3 = 2.0f * sn * sn * g;
    a1 = 1.0f - (2.0f * sn * sn + damping * S2) * g;
}

// Two second-order sections in series, run twice per sample on the same input; the low output of
// the second pass is returned. The band output of the second section returns to the input through
// the limiter and adds to the resonance.
float J106::Voice::filterSample(float x)
{
    const float k = owner->saturationKnee;
    const float h = owner->saturationGain;
    float low2 = 0.0f;
    for (int step = 0; step < 2; ++step) {
        // For small y the two squares differ by 4yk, and the gain of 1 / k makes the result
        // exactly y. For large y the result stops at 1 or -1, which bounds the feedback.
        const float clipped = (J106Helpers::softHalf(y + k) - J106Helpers::softHalf(y - k)) * h * 0.25f;
        const float v = x + clipped - s2;
        const float band1 = a1 * s1 + a2 * v;
        const float low1 = s2 + a2 * s1 + a3 * v;
        const float w = low1 - s4;
        const float band2 = a1 * s3 + a2 * w;
        low2 = s4 + a2 * s3 + a3 * w;
        s1 = 2.0f * band1 - s1;
        s2 = 2.0f * low1 - s2;
        s3 = 2.0f * band2 - s3;
        s4 = 2.0f * low2 - s4;
        y = band2;
    }
    return low2;
}

bool J106::Voice::render(float* left, float* right, std::int64_t numFrames)
{
    using namespace J106Helpers;
    J106& o = *owner;
    const auto n = static_cast<std::size_t>(std::min<std::int64_t>(numFrames, static_cast<std::int64_t>(o.workFrames)));
    env1.generate(o.env1Buffer.data(), n);
    env2.generate(o.env2Buffer.data(), n);
    const float* noise = o.noiseBuffer.data() +
                         std::clamp<std::int64_t>(o.blockPosition, 0, static_cast<std::int64_t>(o.workFrames - n));
    const float T = 1.0f / o.rate;
    const float k = 1000.0f * T;
    // Velocity scales only as far as its knob allows: at an amount of 0.5 a velocity of 0.5 gives
    // 0.75, and at 0 all velocities are equally loud. V does the same for the cutoff.
    const float G = (o.p(kVcaVelocity) * (velocity - 1.0f) + 1.0f) * o.p(kOutputVolume) * J106Helpers::kOutputScale;
    const float V = o.p(kVcfVelocity) * (velocity - 1.0f) + 1.0f;
    const float Dp = std::clamp(o.p(kModWheelLfoDco) * o.modWheel + o.lfoPitchDepth, 0.0f, 1.0f);
    const float Df = std::clamp(o.p(kModWheelLfoVcf) * o.modWheel + o.vcfLfoAmount, 0.0f, 1.0f);
    const float B = o.p(kPitchBendVcf) * o.bendAmount;
    float amp = 0.0f;
    float sample = 0.0f;
    for (std::size_t i = 0; i < n; ++i) {
        if (--smoothCountdown <= 0) {
            smoothCountdown = kSmoothingPeriod;
            updateSmoothing();
        }
        float fade = 0.0f;
        if (lfoDelayCount >= 1) {
            --lfoDelayCount;
        } else {
            lfoFade += lfoFadeStep;
            if (lfoFade >= 1.0f) {
                lfoFade = 1.0f;
                lfoFadeStep = 0.0f;
            }
            fade = lfoFade;
        }
        const float L = o.lfoBuffer[i] * fade;
        const float e1 = o.env1Buffer[i];
        const float e2 = o.env2Buffer[i];
        // The glide pauses when the key is up and not sustained. The count includes 0, where the
        // ratio is exactly 1 and the offset 0, and then stays at -1.
        if ((held || sustained) && glideCount >= 0) {
            glideOffset = -static_cast<float>(glideCount) * glideOffsetStep;
            glideRatio = 1.0f - static_cast<float>(glideCount) * glideRatioStep;
            --glideCount;
        }
        // Turns the LFO into a table position: 0 gives 488 and a ratio of 1, and full depth
        // reaches an octave down or up.
        const float m = std::clamp((L * Dp + 1.0f) * 0.5f * 976.0f, 0.0f, 976.0f);
        const int mi = static_cast<int>(m);
        const float P = kPitch.values[mi] + (kPitch.values[mi + 1] - kPitch.values[mi]) * (m - static_cast<float>(mi));
        const float f = glideRatio * o.bendFactor * frequency * P;
        // The width starts at 0.5 and grows by up to 0.47, so with a source in 0..1 it stays at or
        // below 0.97 and the pulse never vanishes.
        const float w = (e2 * o.pwmWeights[3] + (L + 1.0f) * 0.5f * o.pwmWeights[1] + o.pwmWeights[0] +
                         e1 * o.pwmWeights[2]) * kPulseDepth + 0.5f;
        float mix = noise[i] * o.noiseLevel;
        for (int j = 0; j < kLanes; ++j) {
            const float gain = o.oscGain[static_cast<std::size_t>(j)];
            if (gain == 0.0f)
                continue;
            // Limits the step to half a cycle per sample, so that one subtraction is enough to
            // wrap the phases below.
            const float d = std::clamp(f * o.oscRatio[static_cast<std::size_t>(j)], 0.0f, 0.5f);
            const float sp = sawPhase[j], q = pulsePhase[j], u = subPhase[j];
            const float saw = 2.0f * sp - 1.0f - blep(sp, d);
            // The pulse is 2 - 2w for a share w of the cycle and -2w for the rest, so its average
            // is 0 at any width. One correction smooths the fall at the wrap, the other the rise
            // at 1 - w.
            const float pulse = (q >= 1.0f - w ? 2.0f : 0.0f) - 2.0f * w - blep(q, d) + blep(frac(q + w), d);
            // The sub advances at half the step and so sounds one octave lower.
            const float half = 0.5f * d;
            const float sub = (u >= 0.5f ? -1.0f : 1.0f) + blep(u, half) - blep(frac(u + 0.5f), half);
            mix += gain * (saw * o.sawOn + pulse * o.pulseOn + sub * o.subLevel);
            sawPhase[j] = sp + d > 1.0f ? sp + d - 1.0f : sp + d;
            pulsePhase[j] = q + d > 1.0f ? q + d - 1.0f : q + d;
            subPhase[j] = u + half > 1.0f ? u + half - 1.0f : u + half;
        }
        if (filterMoving)
            for (int c = 0; c < 2; ++c)
                filterNow[c] += (filterTarget[c] - filterNow[c]) * k * filterRate[c];
        const float C = filterMoving ? filterNow[0] : filterTarget[0];
        const float Q = filterMoving ? filterNow[1] : filterTarget[1];
        // Key tracking follows the sounding pitch, with glide and bend included. Key 60 at rest
        // gives (60 - 39.48682) / 133.62851, about 0.154.
        const float keyPosition = (glideOffset + static_cast<float>(key) - kCutoffKeyOffset + o.bendSemitones) / kCutoffSpan;
        float c = (L * Df + o.vcfEnvAmount * e1 + keyPosition * o.vcfKeyboard + C + B) * V;
        // A non-finite sum closes the filter instead of spoiling its state, which would not
        // recover by itself.
        c = std::isfinite(c) ? std::clamp(c, 0.0f, 1.0f) : 0.0f;
        // The coefficients change only with the cutoff or the resonance.
        if (c != coefficientCutoff || Q != coefficientResonance)
            setCoefficients(c, Q, T);
        if (driveMoving)
            driveNow += (driveTarget - driveNow) * k;
        const float F = filterSample(mix * driveNow) / driveNow;
        amp = e2 * o.vcaWeights[1] + e1 * o.vcaWeights[0] + static_cast<float>(gate) * o.vcaWeights[2];
        sample = F * amp * G;
        left[i] += sample;
        right[i] += sample;
        // While the key is down the factor is 1 and the gate stays at 1; after release it shrinks
        // geometrically.
        gate = (gate + kGateFloor) * gateFactor;
    }
    bool done = false;
    // The voice lives as long as the contour that forms its amplitude, even if another one has
    // ended earlier.
    if (o.vcaWeights[0] != 0.0f)
        done = env1.finished;
    else if (o.vcaWeights[1] != 0.0f)
        done = env2.finished;
    else
        done = gate < kSilence;
    level = amp + (held ? 1.0f : 0.0f);
    lastLeft = lastRight = sample;
    // Written by the voice on the latest note alone and with its glide included, so the next glide
    // starts from the pitch now heard.
    if (key == o.lastNote) {
        o.lastFrequency = glideRatio * frequency;
        o.lastPitch = static_cast<float>(key) + glideOffset;
    }
    return !done;
}

} // namespace Ysk::Z5M
