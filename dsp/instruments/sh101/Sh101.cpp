/*
 * Plays a monophonic subtractive synth with an arpeggiator and a step sequencer. Parameter values
 * are stored first and then applied: applyParameter sends a row either into the sequencer's step
 * arrays or to a section that turns it into ready factors in the shared controls record, which the
 * voices read while they render. One LFO serves the whole instrument; it fills shared buffers
 * before the voices run, and it can also clock the steps and gate the envelopes. Arpeggiator,
 * recording and playback switch one another off by storing and applying rows themselves, so a
 * value must be in the store before its section runs.
 */
#include "dsp/instruments/sh101/Sh101.h"

#include "dsp/base/math/RandomGenerators.h"
#include "dsp/base/parameters/SpecialParameterDisplay.h"
#include "dsp/base/parameters/vqContinuousTypes.h"
#include "dsp/base/parameters/vqSteppedTypes.h"
#include "dsp/blocks/SwitchedDescriptor.h"
#include "dsp/instruments/base/template/ParameterTypeStringStepSeqNote.h"
#include "dsp/instruments/sh101/Sh101Curves.h"
#include "dsp/instruments/sh101/Sh101PitchTable.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <limits>

namespace Ysk::Z5M::SH101 {

namespace Sh101Helpers {

constexpr float kSemitones = 12.0f;
constexpr std::int32_t kTransposeCentre = 60;
constexpr float kLfoPitchScale = 0.76f;
constexpr float kFilterEnvelopeScale = 0.663f;
constexpr float kCutoffScale = 0.9433247f;
constexpr float kResonanceScale = Sh101Filter::kSelfOscillation;
constexpr float kNoiseScale = 3.8f;
constexpr float kNoiseFromResonance = 0.001f;
constexpr float kSubScale = 0.47f;
constexpr float kSawBase = 0.75f, kSawSlope = 0.25f;
constexpr float kPulseScale = 0.75f;
constexpr float kArpGateScale = 0.98f, kArpGateFloor = 0.01f;
constexpr float kSwingScale = 0.5f;
// The knob's 0..1 is doubled, raised by kRoundToNearest and truncated, which rounds to the nearest
// mode: 0.2 gives 0.9 and so mode 0, 0.5 gives 1.5 and mode 1, 0.75 gives 2.0 and mode 2.
constexpr float kPortamentoLastMode = 2.0f; // All, Legato, Off over the knob
constexpr float kRoundToNearest = 0.5f;
// The sub oscillator's frequency ratio, its divider of the VCO's cycle and its pulse width.
constexpr float kSubOneOctaveRatio = 0.5f, kSubTwoOctavesRatio = 0.25f;
// Each divider is the reciprocal of the ratio above it (1 / 0.5 = 2, 1 / 0.25 = 4), so the two
// pairs have to be changed together or the sub oscillator's pitch and its cycle division disagree.
constexpr float kSubOneOctaveDivider = 2.0f, kSubTwoOctavesDivider = 4.0f;
constexpr float kSubSquareWidth = 0.5f, kSubNarrowWidth = 0.75f;
// Indexed by the step of the range row, in the order of the names in kRanges; neighbours are an
// octave apart and 4' is the factor 1.
constexpr float kRangeMultipliers[4] = {0.25f, 0.5f, 1.0f, 2.0f};
constexpr float kReservedDefault = 0.0f;
constexpr std::uint32_t kSequencerHint = 9;
constexpr std::uint32_t kGlobalHint = 10;
constexpr int kReservedCount = Sh101::kParameterCount - Sh101::kFirstReserved;
// A quarter of the 32-bit range. Step lengths are worked out in double and capped here before the
// cast, because converting a double beyond the integer's range is undefined; a very slow LFO or a
// tiny beat rate could otherwise get there.
constexpr double kMaxStepSamples = static_cast<double>(std::numeric_limits<std::int32_t>::max() / 4);

const vqParameterTypePercent kPercent;
const vqParameterTypeOnOff kOnOff;
const SpecialParameterDisplay<vqParameterTypePercent, 1> kGateType({Sh101::Sequencer::kLegatoGateValue},
                                                                         {"Legato"});
const SpecialParameterDisplay<vqParameterTypePercent, 1> kOffType({0.0f}, {"OFF"});
const ParameterTypeStringStepSeqNote kNoteType;
// The code that applies these integer rows takes their steps as plain values counted from the
// type's lowest value, not from zero: octaves are clamped to 1..3, the current step is one-based
// and the sequence length starts at 2. A transpose step is used directly as signed semitones.
const vqParameterTypeInt kTranspose("%+d", "Semitones", -24, 48, 12);
const vqParameterTypeInt kOctaves("%d", "Oct", 1, 2, 1);
const vqParameterTypeInt kCurrentStep("%d", nullptr, 1, 127, 10);
const vqParameterTypeInt kPlaybackSteps("%d", nullptr, 2, 126, 10);
const vqParameterTypeSquared kPortamentoTimeType("s", "%.2f", 0.01f, 5.0f);
const vqParameterTypeString kPortamentoModes("All|Legato|Off", -1);
const vqParameterTypeString kLfoShapes(
    "Ramp Up|Ramp Down|Triangle|Sine|Square|Positive Square|RND1|RND2|Noise", -1);
const vqParameterTypeString kRanges("16'|8'|4'|2'", -1);
const vqParameterTypeString kPwmSources("Env|Manual|Lfo", -1);
const vqParameterTypeString kSubTypes("2 narrow|2|1", -1);
const vqParameterTypeString kVcaModes("Gate|Env", -1);
const vqParameterTypeString kTriggers("Lfo|Gate|Gate+Trig", -1);
const vqParameterTypeString kClockSources("LFO|DAW", -1);
const vqParameterTypeString kPanelColours("Grey|Red|Blue|White|Yellow", -1);

// One hand-written table row. A null type is not an error: buildTable asks curveOf for it, so a
// row added with nullptr also needs a case there or it ends up without a type.
struct FixedRow {
    int index;
    const char* id;
    const char* name;
    const vqParameterType* type;
    std::uint32_t hint;
    float defaultValue;
};

// The rows whose type is one of the shared curves are filled in by the table builder.
const FixedRow kFixedRows[] = {
    {Sh101::kOutputVolume, "OutputVolume", "Volume", &kPercent, 10, 0.25f},
    {Sh101::kGlobalTranspose, "GlobalTranspose", "Transpose", &kTranspose, 10, 0.5f},
    {Sh101::kModWheelLfoAmount, "ModWheelLfoAmount", "ModWheel Lfo Amount", &kPercent, 10, 0.0f},
    {Sh101::kPortamentoMode, "PortamentoMode", "Portamento Mode", &kPortamentoModes, 10, 1.0f},
    {Sh101::kPortamentoTime, "PortamentoTime", "Portamento Time", &kPortamentoTimeType, 10, 0.0f},
    {Sh101::kLfoShape, "LfoShape", "Lfo Shape", &kLfoShapes, 1, 0.0f},
    {Sh101::kLfoSync, "LfoSync", "Lfo Sync", &kOnOff, 1, 0.0f},
    {Sh101::kLfoSpeed, "LfoSpeed", "Lfo Speed", nullptr, 1, 0.0f},
    {Sh101::kLfoPitchModulationAmount, "LfoPitchModulationAmount", "LFO Pitch Modulation", &kPercent, 2, 0.0f},
    {Sh101::kVcoRange, "VcoRange", "VCO Range", &kRanges, 2, 1.0f},
    {Sh101::kPulseWidth, "PulseWidth", "Pulse Width", &kPercent, 2, 0.0f},
    {Sh101::kPulseWidthModulationSource, "PulseWidthModulationSource", "PWM Source", &kPwmSources, 2, 0.5f},
    {Sh101::kOscSaw, "OscSaw", "Saw Level", &kPercent, 3, 1.0f},
    {Sh101::kOscPulse, "OscPulse", "Pulse Level", &kPercent, 3, 0.0f},
    {Sh101::kSubType, "SubType", "Sub Mode", &kSubTypes, 3, 1.0f},
    {Sh101::kSubLevel, "SubLevel", "Sub Level", &kPercent, 3, 0.0f},
    {Sh101::kNoiseLevel, "NoiseLevel", "Noise Level", &kPercent, 3, 0.0f},
    {Sh101::kVcfCutoff, "VcfCutoff", "Cutoff", &kPercent, 4, 1.0f},
    {Sh101::kVcfReso, "VcfReso", "Resonance", &kPercent, 4, 0.0f},
    {Sh101::kVcfEnvAmount, "VcfEnvAmount", "Vcf Env Amount", &kPercent, 4, 0.0f},
    {Sh101::kVcfModAmount, "VcfModAmount", "Vcf Mod Amount", &kPercent, 4, 0.0f},
    {Sh101::kVcfKeyboardAmount, "VcfKeyboardAmount", "Vcf Kbd Amount", &kPercent, 4, 0.0f},
    {Sh101::kVcaMode, "VcaMode", "VCA Mode", &kVcaModes, 5, 1.0f},
    {Sh101::kVcaEnvTrig, "VcaEnvTrig", "VCA Env Trig", &kTriggers, 6, 0.5f},
    {Sh101::kEnvAttack, "EnvAttack", "Env1 Attack", nullptr, 6, 0.1f},
    {Sh101::kEnvDecay, "EnvDecay", "Env1 Decay", nullptr, 6, 0.5f},
    {Sh101::kEnvSustain, "EnvSustain", "Env1 Sustain", &kPercent, 6, 1.0f},
    {Sh101::kEnvRelease, "EnvRelease", "Env1 Release", nullptr, 6, 0.25f},
    {Sh101::kReserved1, "Reserved1", "Reserved", &kOnOff, 10, 0.0f},
    {Sh101::kReserved2, "Reserved2", "Reserved", &kOnOff, 10, 0.0f},
    {Sh101::kReserved3, "Reserved3", "Reserved", &kOnOff, 10, 0.0f},
    {Sh101::kArpeggiatorUp, "ArpeggiatorUp", "Arp Up", &kOnOff, 8, 0.0f},
    {Sh101::kArpeggiatorDown, "ArpeggiatorDown", "Arp Down", &kOnOff, 8, 0.0f},
    {Sh101::kArpeggiatorUpDown, "ArpeggiatorUpDown", "Arp Up/Down", &kOnOff, 8, 0.0f},
    {Sh101::kArpeggiatorGate, "ArpeggiatorGate", "Arpeggiator Gate", &kPercent, 8, 0.5f},
    {Sh101::kArpeggiatorHold, "ArpeggiatorHold", "Arpeggiator Hold", &kOnOff, 8, 0.0f},
    {Sh101::kArpeggiatorOctaves, "ArpeggiatorOctaves", "Arpeggiator Octaves", &kOctaves, 8, 0.0f},
    {Sh101::kStepSequencerRecord, "StepSequencerRecord", "StepSeq Record", &kOnOff, 9, 0.0f},
    {Sh101::kStepSequencerPlayback, "StepSequencerPlayback", "StepSeq Playback", &kOnOff, 9, 0.0f},
    {Sh101::kStepSequencerClear, "StepSequencerClear", "StepSeq Reset", &kOnOff, 9, 0.0f},
    {Sh101::kStepSequencerTimeShiftLeft, "StepSequencerTimeShiftLeft", "StepSeq Shift Left", &kOnOff, 9, 0.0f},
    {Sh101::kStepSequencerTimeShiftRight, "StepSequencerTimeShiftRight", "StepSeq Shift Right", &kOnOff, 9, 0.0f},
    {Sh101::kStepSequencerCurrentStep, "StepSequencerCurrentStep", "StepSeq Step", &kCurrentStep, 9, 0.0f},
    {Sh101::kStepSequencerNumPlaybackSteps, "StepSequencerNumPlaybackSteps", "StepSeq Playback Steps",
     &kPlaybackSteps, 9, 1.0f},
    {Sh101::kStepSequencerTie, "StepSequencerTie", "StepSeq Tie", &kOnOff, 9, 0.0f},
    {Sh101::kStepSequencerLegato, "StepSequencerLegato", "StepSeq Legato", &kOnOff, 9, 0.0f},
    {Sh101::kStepSequencerRest, "StepSequencerRest", "StepSeq Rest", &kOnOff, 9, 0.0f},
    {Sh101::kStepSequencerTranspose, "StepSequencerTranspose", "StepSeq Transpose", &kTranspose, 9, 0.5f},
    {Sh101::kStepSequencerClockSource, "StepSequencerClockSource", "Arp/Seq Clock Source", &kClockSources, 8,
     0.0f},
    {Sh101::kStepSequencerStepSpeed, "StepSequencerStepSpeed", "Arp/Seq Speed", nullptr, 8, 0.0f},
    {Sh101::kStepSequencerSwing, "StepSequencerSwing", "Arp/Seq Swing", &kPercent, 8, 0.0f},
    {Sh101::kStepSequencerLocked, "StepSequencerLocked", "StepSeq Locked", &kOnOff, 9, 0.0f},
    {Sh101::kFrontPanelColor, "FrontPanelColor", "Front Panel Color", &kPanelColours, 10, 0.0f},
    {Sh101::kLofiOnOff, "LofiOnOff", "Lo-Fi", &kOnOff, 7, 0.0f},
    {Sh101::kDecimatorAmount, "DecimatorAmount", "Decimator", &kOffType, 7, 0.0f},
    {Sh101::kBitCrushAmount, "BitCrushAmount", "Bitcrush", &kOffType, 7, 0.0f},
    {Sh101::kLofiDryWet, "LofiDryWet", "Lo-Fi Dry/Wet", &kPercent, 7, 0.5f},
};

// Answers for the rows whose type is null in kFixedRows; the five cases here match the five null
// entries there. LFO speed gets its free-running rate curve, and the tempo divisions are added as
// a switched variant in the constructor.
const vqParameterType* curveOf(int index)
{
    switch (index) {
    case Sh101::kLfoSpeed: return &Sh101Curves::lfoRate();
    case Sh101::kEnvAttack: return &Sh101Curves::attackTime();
    case Sh101::kEnvDecay: return &Sh101Curves::decayTime();
    case Sh101::kEnvRelease: return &Sh101Curves::releaseTime();
    case Sh101::kStepSequencerStepSpeed: return &Sh101Curves::divisions();
    default: return nullptr;
    }
}

// Samples to the end of an LFO span, in floating point and capped by the samples left before
// the conversion, so that no rate makes a piece longer than the block or shorter than 1.
int pieceSamples(float span, int left)
{
    // The fraction is cut off and one sample added, so the piece includes the sample on which the
    // LFO crosses the boundary: a span of 10.3 with 64 left gives 11. A span of 64 or more gives
    // 65, which the final min brings back to 64. The caller passes at least one sample left, which
    // keeps its loop moving.
    const float capped = std::isfinite(span) ? std::clamp(span, 0.0f, static_cast<float>(left)) : static_cast<float>(left);
    return std::min(static_cast<int>(capped) + 1, left);
}

} // namespace Sh101Helpers

// ---- Construction ----

Sh101::Sh101(vqDSP_Parent* parent, vqStreamInfo* info)
    : Z5DaxArpeggiatedSynth(parent, info, kVoiceTag, kArpeggiatorHold, kNoRow), sequencer(this)
{
    // The table must be complete before the next calls: the variants start from its LFO speed row,
    // and declareSynthParameters takes the whole table.
    buildTable();
    SwitchedDescriptor::addVariants(switched, table[kLfoSpeed], &Sh101Curves::divisions());
    useInstanceDescriptors(switched);
    for (int i = 0; i < kVoices; ++i) {
        // The back pointer is set before the voice is installed, because the voice methods reach
        // the LFO, the controls and the work buffers through owner without testing it.
        voices[static_cast<std::size_t>(i)].owner = this;
        installVoice(i, &voices[static_cast<std::size_t>(i)]);
    }
    arp.samplesPerStep = Midi::Arp::kDefaultSamplesPerStep;
    arp.gate = Midi::Arp::kDefaultGate;
    arp.syncToTransport = false;
    polyphony = 1;
    sequencer.useGlobalGate = 0;
    sequencer.syncToHost = 1;
    declareSynthParameters(table, kParameterCount, kParameterCount);
    if (info != nullptr && info->sampleRate > 0.0f)
        rate = info->sampleRate;
    controls.sampleRate = rate;
    // pitchFactor joins the bend ratio and the sample period, so that multiplying a frequency in
    // Hz by it gives cycles per sample. With no bend the ratio is 1 and just 1 / rate remains,
    // which is why rate has to be settled first.
    controls.pitchFactor = 1.0f / rate;
    Sh101PitchTable::get();
    queues[kKeyPressureQueue].setEnabled(false);
    queues[kChannelPressureQueue].setEnabled(false);
    repeatedNoteMode = kRetrigger;
    workFrames = static_cast<std::size_t>(kDefaultWorkFrames);
    for (std::vector<float>* b : {&lfoBuffer, &envelopeBuffer, &noiseBuffer})
        b->assign(workFrames, 0.0f);
    for (std::atomic<bool>& fired : momentaryFired)
        fired.store(false);
}

Sh101::~Sh101() = default;

// Fills the table in three passes: the hand-written rows, three rows for each sequence step, and
// the reserved rows from kFirstReserved to the end. It is cleared first so that an index none of
// the passes reaches has a null type, which stepOf checks for.
void Sh101::buildTable()
{
    using namespace Sh101Helpers;
    std::memset(table, 0, sizeof(table));
    for (const FixedRow& r : kFixedRows) {
        const vqParameterType* type = r.type != nullptr ? r.type : curveOf(r.index);
        table[r.index] = {r.id, r.name, type, nullptr, static_cast<std::uint32_t>(r.index), r.hint, r.defaultValue, 0};
    }
    char id[16];
    // Generated rows use their own index in decimal as id, so moving a step row or a reserved row
    // to another index also changes its id. The character buffer is reused for each row; the table
    // therefore holds the pointer returned by storeParameterName and not the buffer.
    const auto idOf = [&](int index) {
        std::snprintf(id, sizeof(id), "%d", index);
        return storeParameterName(names, id);
    };
    for (int s = 0; s < kSequenceSteps; ++s) {
        const int note = kFirstStepNote + s, gate = kFirstStepGate + s, enable = kFirstStepEnable + s;
        // A note value of 1.0 is the empty state of a step, the same value that the clear command
        // writes back. Together with the plain gate and an enabled step this makes a fresh
        // sequence equal to a cleared one.
        table[note] = {idOf(note), storeNumberedParameterName(names, "Note ", s + 1), &kNoteType, nullptr,
                       static_cast<std::uint32_t>(note), kSequencerHint, 1.0f, 0};
        table[gate] = {idOf(gate), storeNumberedParameterName(names, "Gate ", s + 1), &kGateType, nullptr,
                       static_cast<std::uint32_t>(gate), kSequencerHint, Sequencer::kPlainGateValue, 0};
        table[enable] = {idOf(enable), storeNumberedParameterName(names, "Step ", s + 1), &Sh101Helpers::kOnOff, nullptr,
                         static_cast<std::uint32_t>(enable), kSequencerHint, 1.0f, 0};
    }
    for (int k = 0; k < kReservedCount; ++k) {
        const int index = kFirstReserved + k;
        table[index] = {idOf(index), storeParameterName(names, "Reserved"), &Sh101Helpers::kOnOff, nullptr,
                        static_cast<std::uint32_t>(index), kGlobalHint, kReservedDefault, 0};
    }
}

// Runs f on the active voices of the current pool. The cast holds because the constructor installs
// Sh101::Voice objects. The count is read again on each turn, so f should change a voice's state
// but not remove it from the pool, which would shift the indices under the loop.
template <typename F>
void Sh101::forVoices(F&& f)
{
    VoicePool* pool = getActiveManager();
    for (std::size_t i = 0; i < pool->getActiveCount(); ++i)
        f(static_cast<Voice*>(pool->getVoice(i)));
}

// Gives 0 for a continuous row or one without a type, so the s passed down to the sections carries
// meaning only for stepped rows; continuous ones must use the value.
int Sh101::stepOf(int index, float value) const
{
    const vqParameterType* type = table[index].type;
    return type != nullptr && type->getNumSteps() > 0 ? type->toStep(value) : 0;
}

// Besides the listed switches, the default case covers the whole run of step rows. It depends on
// notes, gates and enables lying one after another and ending just below kStepSequencerLocked, the
// same order that applyParameter uses.
bool Sh101::isParameterInfoDynamic(int index)
{
    switch (index) {
    case kArpeggiatorUp:
    case kArpeggiatorDown:
    case kArpeggiatorUpDown:
    case kArpeggiatorHold:
    case kStepSequencerRecord:
    case kStepSequencerPlayback:
    case kStepSequencerLegato:
    case kStepSequencerClear:
    case kStepSequencerTimeShiftLeft:
    case kStepSequencerTimeShiftRight:
    case kStepSequencerTie:
    case kStepSequencerRest:
    case kStepSequencerCurrentStep:
    case kStepSequencerNumPlaybackSteps:
        return true;
    default:
        return index >= kFirstStepNote && index < kStepSequencerLocked;
    }
}

// ---- Values the engine sets itself ----

void Sh101::setOwn(int index, float value)
{
    // Storing comes before applying because the sections read back through p() and on(), including
    // the row being set. With a batch open nothing is applied here. Applying may lead to another
    // setOwn; that ends because the switches are only ever turned off this way, and turning one
    // off does not turn another on.
    storeAndReport(index, value);
    if (!isBatchOpen())
        applyParameter(index, value);
}

void Sh101::showCurrentStep()
{
    // The sequencer counts steps from 0 and the row from 1. The row is reported only when it
    // differs, since this runs on each service of the sequencer, and it is stored without being
    // applied: applying it would set the sequencer's position from its own display.
    const float v = Sh101Helpers::kCurrentStep.fromStep(sequencer.currentStep + 1);
    if (readValue(kStepSequencerCurrentStep) != v)
        storeAndReport(kStepSequencerCurrentStep, v);
}

// ---- Lifecycle ----

bool Sh101::prepare(vqStreamInfo* info)
{
    // The order matters here. The base and the new rate come first, then the buffers and the LFO,
    // and after them the stored rows are applied again, because envelope sample counts, LFO
    // increment and step length all depend on the rate. The LFO goes back to the start of its
    // cycle at the end.
    const bool result = Z5DaxSynthBase::prepare(info);
    rate = info != nullptr && info->sampleRate > 0.0f ? info->sampleRate : kDefaultRate;
    controls.sampleRate = rate;
    controls.pitchFactor = 1.0f / rate;
    controls.bendSemitones = 0.0f;
    controls.lastFrequency = 0.0f;
    controls.lastNote = 0.0f;
    controls.lastNoteNumber = -1;
    bendValue = 0.0f;
    output.prepare(rate);
    sequencer.prepare(info);
    // The work buffers are sized here, away from rendering; process cuts larger blocks to
    // workFrames, so a host block above the announced size needs no allocation.
    const int block = info != nullptr && info->blockSize > 0 ? info->blockSize : kDefaultWorkFrames;
    workFrames = static_cast<std::size_t>(block);
    for (std::vector<float>* b : {&lfoBuffer, &envelopeBuffer, &noiseBuffer})
        b->assign(workFrames, 0.0f);
    lfo.prepare(rate);
    // The re-applied record switch must not take a recorded length now.
    sequencer.lengthCaptureArmed = false;
    // A momentary control still up is an edit already made: doing it again would rotate or
    // clear the sequence at every prepare.
    for (int i = 0; i < kParameterCount; ++i)
        if (std::find(std::begin(kMomentary), std::end(kMomentary), i) == std::end(kMomentary))
            applyParameter(i, p(i));
    // One still up (a stored set loaded with it on) falls back at the next idle all the same.
    for (int k = 0; k < kMomentaryCount; ++k)
        if (p(kMomentary[k]) > 0.5f)
            momentaryFired[static_cast<std::size_t>(k)].store(true);
    sequencer.lengthCaptureArmed = true;
    lfo.phase = -1.0f;
    return result;
}

// Lets momentary buttons spring back. exchange takes the flag and clears it in one step, so a
// press that arrives meanwhile is kept for the next call. Setting the row to 0 applies it with
// isOn false, which does not raise the flag again.
void Sh101::idle()
{
    Z5DaxSynthBase::idle();
    for (int k = 0; k < kMomentaryCount; ++k)
        if (momentaryFired[static_cast<std::size_t>(k)].exchange(false) && readValue(kMomentary[k]) > 0.5f)
            setParameter(kMomentary[k], 0.0f);
}

void Sh101::tempoChanged(std::uint32_t changes, double positionJump)
{
    Z5DaxSynthBase::tempoChanged(changes, positionJump);
    if ((changes & TransportChange::kPositionMoved) != 0 && sequencer.syncToHost != 0)
        relocate();
}

void Sh101::relocate()
{
    if (streamInfo == nullptr)
        return;
    // The position is in beats, so position times samples per beat is the elapsed sample count:
    // beat 8 at 24000 samples a beat is sample 192000, and with a step length of 6000 that is step
    // 32.
    const double position = streamInfo->songPosition;
    const double beat = streamInfo->samplesPerBeat;
    // Without a usable beat length or position there is nowhere to go.
    if (!std::isfinite(position) || !std::isfinite(beat) || !(beat > 0.0))
        return;
    // A transposition taken from a key during playback does not survive a jump; the sequence
    // restarts from its own pitch at the new place.
    sequencer.globalTranspose = 0;
    sequencer.relocate(position, beat);
    showCurrentStep();
    // The LFO from the elapsed steps, as a step count inside one LFO period.
    if (lfo.increment > 0.0f) {
        const double steps = std::floor(std::floor(position * beat) / static_cast<double>(std::max(stepLength, 1)));
        // The phase runs from -1 to 1, a span of 2, so half the increment is the fraction of a
        // cycle covered by one sample, and its reciprocal is the period. The max keeps the divisor
        // of the next line at 1 or more.
        const double period = std::max(1.0, std::floor(1.0 / (static_cast<double>(lfo.increment) * 0.5)));
        // A remainder by floor, not fmod, so that a position before the song's start also gives a
        // count that is not negative: with -3 steps and a period of 20 the floor is -1 and k
        // becomes 17.
        const double k = steps - std::floor(steps / period) * period;
        lfo.phase = -1.0f;
        lfo.advance(static_cast<int>(k));
    }
}

// ---- MIDI ----

bool Sh101::keyPressed(const NoteMessage& note)
{
    // Recording comes first, so a key can both be recorded and transpose. While the host plays and
    // the sequencer follows it, the key is a transposition relative to key 60, so key 64 shifts
    // the sequence up by 4, and true reports that the key was used. Otherwise the answer is false.
    if (sequencer.on == 0)
        return false;
    if (sequencer.record != 0)
        recordStep(note.key, note.velocity);
    if (sequencer.syncToHost != 0 && snapshot.playing != 0) {
        sequencer.globalTranspose = note.key - Sh101Helpers::kTransposeCentre;
        return true;
    }
    return false;
}

void Sh101::recordStep(std::int32_t note, std::int32_t velocity)
{
    // The sequencer has the note from this call and has already moved on, so the returned index,
    // not currentStep, names the rows to update. The note and enable rows are only stored and
    // reported; the gate is also applied, because it comes from the Legato switch and not from
    // this call.
    const Sequencer::RecordedStep at = sequencer.recordNoteAndAdvance(note, static_cast<std::uint8_t>(velocity));
    setOwn(kFirstStepGate + at.step,
           on(kStepSequencerLegato) ? Sequencer::kLegatoGateValue : Sequencer::kPlainGateValue);
    storeAndReport(kFirstStepNote + at.step, Sh101Helpers::kNoteType.fromStep(note));
    storeAndReport(kFirstStepEnable + at.step, 1.0f);
    showCurrentStep();
    // After the advance the zero-based position equals the number of steps filled: recording into
    // the fourth step, index 3, leaves 4 and a length of 4. Applying the row clamps it to at least
    // 2, which covers the first note.
    setOwn(kStepSequencerNumPlaybackSteps, Sh101Helpers::kPlaybackSteps.fromStep(sequencer.currentStep));
}

void Sh101::noteOn(std::int32_t note, std::int32_t velocity, std::int32_t offset, float stepValue)
{
    Z5DaxHandledSynth::noteOn(note, velocity, offset, stepValue);
    if (sequencer.on != 0)
        showCurrentStep();
}

void Sh101::serviceWithoutArp(std::int32_t numFrames)
{
    // The sequencer must keep running after it is switched off while notes of its own still sound
    // or a release has been asked for; otherwise nobody would end those notes.
    if (sequencer.on != 0 || sequencer.hasSoundingNotes() || sequencer.releaseRequest != 0) {
        sequencer.process(numFrames);
        showCurrentStep();
    }
}

// Returns the bend to the state that prepare sets up. The factor is 1 / rate and not 1, since it
// carries the sample period as well as the bend.
void Sh101::resetControllers()
{
    controls.pitchFactor = 1.0f / rate;
    controls.bendSemitones = 0.0f;
    bendValue = 0.0f;
    modWheel = 0.0f;
    setSustain(false);
}

void Sh101::pitchBend(const Z5MidiEvent& message)
{
    // A value that is not finite counts as no bend; a NaN let through would stay in pitchFactor
    // until the next bend message.
    float b = message.word.value;
    if (!std::isfinite(b))
        b = 0.0f;
    // Upward and downward bends have separate ranges in semitones. With data1 = 2, a bend of 0.5
    // and a fine transpose of 0.1 the result is 1.1 semitones, so the factor is 2^(1.1 / 12) /
    // rate.
    const float range = static_cast<float>(b > 0.0f ? message.data1 : message.data2);
    const float offset = std::isfinite(message.fineTranspose) ? message.fineTranspose : 0.0f;
    controls.bendSemitones = range * b + offset;
    controls.pitchFactor = std::exp2(controls.bendSemitones / Sh101Helpers::kSemitones) / rate;
    bendValue = b;
}

void Sh101::onTempoChange()
{
    // When the LFO is the step clock, updateLfoRate also renews the step length, so the second
    // test is needed only for steps that follow the host's tempo.
    if (on(kLfoSync))
        updateLfoRate();
    if (on(kStepSequencerClockSource))
        updateStepLength();
}

void Sh101::batchApplying(std::vector<float>& batch)
{
    // With the lock on, an incoming set of values must not replace the sequence. The lock is read
    // from the current state, not from the batch, and the current values are written over the
    // batch's entries. Rows beyond the end of a short batch are skipped.
    if (!on(kStepSequencerLocked))
        return;
    const auto keep = [&](int index) {
        if (static_cast<std::size_t>(index) < batch.size())
            batch[static_cast<std::size_t>(index)] = readValue(index);
    };
    keep(kStepSequencerCurrentStep);
    keep(kStepSequencerNumPlaybackSteps);
    for (int i = kStepSequencerTranspose; i < kStepSequencerLocked; ++i)
        keep(i);
}

// ---- Clocks ----

void Sh101::updateLfoRate()
{
    // The one speed row has two readings: Hz when free and a tempo division when synced. At 120
    // beats a minute and 48000 Hz, beatsPerSample is 1 / 24000, so a division factor of 4 gives 8
    // Hz.
    float hz = Sh101Curves::lfoRate().toPlain(p(kLfoSpeed));
    if (on(kLfoSync)) {
        const int division = std::clamp(Sh101Curves::divisions().toStep(p(kLfoSpeed)), 0, Sh101Curves::kDivisions - 1);
        const double synced = snapshot.beatsPerSample * Sh101Curves::divisionFactor(division) * rate;
        // A stream record without a beat rate leaves the free rate in charge.
        if (std::isfinite(synced) && synced > 0.0)
            hz = static_cast<float>(synced);
    }
    lfo.setRate(hz, rate);
    // With the LFO as clock one step lasts one LFO cycle. The phase covers 2 per cycle, so an
    // increment of 0.001 gives 1 / 0.0005 = 2000 samples. An increment of 0 leaves the previous
    // length in place instead of dividing by it.
    if (!on(kStepSequencerClockSource) && lfo.increment > 0.0f)
        setStepLength(static_cast<std::int32_t>(std::min(1.0 / (lfo.increment * 0.5), Sh101Helpers::kMaxStepSamples)));
}

void Sh101::updateStepLength()
{
    using namespace Sh101Helpers;
    if (!on(kStepSequencerClockSource)) {
        if (lfo.increment > 0.0f)
            setStepLength(static_cast<std::int32_t>(std::min(1.0 / (lfo.increment * 0.5), Sh101Helpers::kMaxStepSamples)));
        return;
    }
    const int division =
        std::clamp(Sh101Curves::divisions().toStep(p(kStepSequencerStepSpeed)), 0, Sh101Curves::kDivisions - 1);
    // The reciprocal of divisions per sample: 1 / 24000 beats a sample and a factor of 4 give 6000
    // samples. A zero beat rate makes this infinite, and the test below then rejects it.
    const double samples = 1.0 / (snapshot.beatsPerSample * Sh101Curves::divisionFactor(division));
    // A beat rate of 0 (a record no setter has touched) keeps the last usable length.
    if (std::isfinite(samples) && samples > 0.0)
        setStepLength(static_cast<std::int32_t>(std::min(samples, Sh101Helpers::kMaxStepSamples)));
}

void Sh101::setStepLength(std::int32_t samples)
{
    // Shared by the arpeggiator and the sequencer, so both keep the same clock. The lower limit of
    // 1 guards against a length of 0, which could never move a step forward.
    stepLength = std::max<std::int32_t>(samples, 1);
    arp.samplesPerStep = stepLength;
    sequencer.stepLength = stepLength;
}

// ---- Parameters ----

void Sh101::routePulseWidth()
{
    // A single knob feeds one of three destinations, chosen by the source switch. The other two
    // are set to 0, so that a source left behind stops acting on the width. Both the knob and the
    // switch have to call this.
    const float width = p(kPulseWidth);
    controls.manualWidth = pwmSource == kPwmManual ? width : 0.0f;
    controls.lfoWidthDepth = pwmSource == kPwmLfo ? width : 0.0f;
    controls.envelopeWidthDepth = pwmSource == kPwmEnv ? width : 0.0f;
}

void Sh101::updateNoiseLevel()
{
    using namespace Sh101Helpers;
    // Resonance adds a trace of noise, up to 0.001 at full, even with the noise knob at 0. That is
    // why the resonance row calls this as well, and why both values are read from the store and
    // not passed in.
    controls.noiseLevel =
        Sh101Curves::noiseTable().toPlain(p(kNoiseLevel)) * kNoiseScale + kNoiseFromResonance * p(kVcfReso);
}

// Derives the arpeggiator's state from its three direction switches. Only the change from off to
// on restarts it and ends the sounding voices; a change of direction while it runs alters just the
// mode. If several switches are up at once, Up wins over Down and Down over Up/Down.
void Sh101::updateArpMode()
{
    const bool up = on(kArpeggiatorUp), down = on(kArpeggiatorDown), upDown = on(kArpeggiatorUpDown);
    const bool enabled = up || down || upDown;
    if (enabled && !arp.enabled) {
        arp.restart();
        // Keys now play into the arpeggiator only: a voice they started would never hear its
        // key go up.
        heldNotes.clear();
        forVoices([](Voice* v) {
            if (v->released)
                return;
            // Marked before the release so that the voice counts as let go when it next renders,
            // where keyDown is worked out from held and released.
            v->released = true;
            v->fastRelease();
        });
    }
    arp.enabled = enabled;
    if (enabled)
        arp.mode = up ? Midi::Arp::kUp : down ? Midi::Arp::kDown : Midi::Arp::kUpDown;
}

void Sh101::updateSequencerMode()
{
    sequencer.updateMode(on(kStepSequencerPlayback), on(kStepSequencerRecord));
    showCurrentStep();
}

void Sh101::markOrShowStep(bool tie)
{
    // A tie and a rest are special codes in the note field; a rest uses kNone, the top value that
    // applyParameter allows for a step's note. While recording, the code takes up a step like a
    // note does. Otherwise the step is left alone and its note row is merely reported again.
    const std::int32_t code = tie ? Sequencer::kTie : Sequencer::kNone;
    if (sequencer.record != 0) {
        const Sequencer::RecordedStep at = sequencer.recordNoteAndAdvance(code, Sequencer::kMarkerVelocity);
        storeAndReport(kFirstStepNote + at.step, Sh101Helpers::kNoteType.fromStep(code));
    } else {
        const int step = std::clamp(sequencer.currentStep, 0, kSequenceSteps - 1);
        storeAndReport(kFirstStepNote + step, Sh101Helpers::kNoteType.fromStep(sequencer.lanes[0].steps[step].note));
    }
    showCurrentStep();
}

void Sh101::rotateSteps(bool left)
{
    // Asked for even when there is nothing to rotate: the steps are about to move under the
    // playing position, so notes already sounding are released instead of being left to a step
    // that is now elsewhere.
    sequencer.releaseRequest = 1;
    const int n = std::clamp(sequencer.playbackSteps, 1, kSequenceSteps);
    if (n < 2)
        return;
    // Notes, gates and enables turn together, within the playback length only. With four steps A B
    // C D, left gives B C D A and right gives D A B C. Each loop runs in the direction that reads
    // a value before overwriting it, so just the one that wraps needs saving.
    for (const int first : {kFirstStepNote, kFirstStepGate, kFirstStepEnable}) {
        if (left) {
            const float wrapped = p(first);
            for (int s = 0; s + 1 < n; ++s)
                setOwn(first + s, p(first + s + 1));
            setOwn(first + n - 1, wrapped);
        } else {
            const float wrapped = p(first + n - 1);
            for (int s = n - 1; s > 0; --s)
                setOwn(first + s, p(first + s - 1));
            setOwn(first, wrapped);
        }
    }
}

void Sh101::switchDescriptors(int index, float value)
{
    switch (index) {
    case kLfoSync:
        // Switches the speed row between the rate curve and the tempo divisions added by the
        // constructor, so that the row shows what updateLfoRate will read from it.
        SwitchedDescriptor::select(switched, this, observer.get(), kLfoSpeed, value > 0.5f);
        break;
    default:
        break;
    }
}

// The single way from a stored value to the engine. Step rows are tested first, and the chain of
// upper limits needs notes, gates and enables in that order: kFirstStepGate + 5 becomes
// stepGates[5]. Afterwards the sections are asked in turn and the first one that knows the row
// ends the search.
void Sh101::applyParameter(int index, float value)
{
    if (index < 0 || index >= kParameterCount)
        return;
    const int s = stepOf(index, value);
    const bool isOn = value > 0.5f;
    if (index >= kFirstStepNote && index < kFirstStepGate) {
        sequencer.lanes[0].steps[index - kFirstStepNote].note = std::clamp(s, 0, Sequencer::kNone);
        return;
    }
    if (index >= kFirstStepGate && index < kFirstStepEnable) {
        sequencer.stepGates[index - kFirstStepGate] = Sequencer::gateFromValue(value);
        return;
    }
    if (index >= kFirstStepEnable && index < kStepSequencerLocked) {
        sequencer.lanes[0].steps[index - kFirstStepEnable].enabled = isOn ? 1 : 0;
        return;
    }
    // Here the press is only noted; the action itself runs in a section further down, and idle
    // later puts the button back to 0. An atomic flag is used so that this can be called from a
    // different thread than idle.
    for (int k = 0; k < kMomentaryCount; ++k)
        if (index == kMomentary[k] && isOn)
            momentaryFired[static_cast<std::size_t>(k)].store(true);
    // Each section answers whether the row is one of its own; the sections' rows do not overlap.
    // Volume, mod wheel amount, the lo-fi settings, the lock, the panel colour and the reserved
    // rows belong to none: they are read where they are needed.
    if (applyControlParameter(index, value, s) || applyOscillatorParameter(index, value, s) ||
        applyFilterParameter(index, value) || applyAmplifierParameter(index, value, s) ||
        applyArpeggiatorParameter(index, value, s, isOn) || applySequencerModeParameter(index, isOn))
        return;
    applySequencerStepParameter(index, value, s, isOn);
}

bool Sh101::applyControlParameter(int index, float value, int s)
{
    using namespace Sh101Helpers;
    // The keyboard's controls and the LFO.
    switch (index) {
    case kGlobalTranspose:
        controls.transposeSemitones = static_cast<float>(s);
        controls.transposeRatio = std::exp2(controls.transposeSemitones / kSemitones);
        return true;
    case kPortamentoMode:
        controls.portamentoMode = static_cast<std::int32_t>(kPortamentoLastMode * value + kRoundToNearest);
        return true;
    case kPortamentoTime:
        controls.portamentoSeconds = kPortamentoTimeType.toPlain(value);
        return true;
    case kLfoShape:
        // Applying the same shape again, as prepare does, must not draw new random numbers. On a
        // change to a random shape the old target becomes the starting value and a fresh one is
        // drawn, so the glide has two ends from its first sample.
        if (s != lfo.shape) {
            lfo.shape = std::clamp(s, 0, Sh101Lfo::kShapes - 1);
            if (lfo.shape == Sh101Lfo::kRandomStep || lfo.shape == Sh101Lfo::kRandomGlide) {
                lfo.previousRandom = lfo.currentRandom;
                lfo.currentRandom = randomUnipolar();
            }
        }
        return true;
    case kLfoSync:
        // The descriptor goes first so that the speed row already shows the right kind of value
        // when the rate is worked out anew.
        switchDescriptors(index, value);
        updateLfoRate();
        return true;
    case kLfoSpeed:
        updateLfoRate();
        return true;
    case kLfoPitchModulationAmount:
        // The cube gives fine control at the low end: half way up the knob the depth is 0.76 ×
        // 0.125 = 0.095.
        controls.lfoPitchDepth = kLfoPitchScale * value * value * value;
        return true;
    default:
        return false;
    }
}

bool Sh101::applyOscillatorParameter(int index, float value, int s)
{
    using namespace Sh101Helpers;
    // The VCO and the source mixer.
    switch (index) {
    case kVcoRange:
        controls.rangeMultiplier = kRangeMultipliers[std::clamp(s, 0, 3)];
        return true;
    case kPulseWidth:
        routePulseWidth();
        return true;
    case kPulseWidthModulationSource:
        pwmSource = std::clamp(s, 0, 2);
        routePulseWidth();
        return true;
    case kOscSaw:
        controls.mix.sawLevel = Sh101Curves::sawTable().toPlain(value) * (kSawSlope * value + kSawBase);
        return true;
    case kOscPulse:
        controls.mix.pulseLevel = Sh101Curves::pulseTable().toPlain(value) * kPulseScale;
        return true;
    case kSubType: {
        // The list of names runs from two octaves narrow to one octave, and 1 - value turns it
        // round: a value of 1 gives t = 0, one octave down and square; 0.5 gives t = 1, two
        // octaves and square; 0 gives t = 2, two octaves with the narrow pulse.
        const int t = std::clamp(kSubTypes.toStep(1.0f - value), 0, 2);
        controls.mix.subRatio = t == 0 ? kSubOneOctaveRatio : kSubTwoOctavesRatio;
        controls.mix.subDivider = t == 0 ? kSubOneOctaveDivider : kSubTwoOctavesDivider;
        controls.mix.subWidth = t < 2 ? kSubSquareWidth : kSubNarrowWidth;
        return true;
    }
    case kSubLevel:
        controls.mix.subLevel =
            Sh101Curves::sub().toPlain(value) * Sh101Curves::subCompensationTable().toPlain(value) * kSubScale;
        return true;
    case kNoiseLevel:
        updateNoiseLevel();
        return true;
    default:
        return false;
    }
}

bool Sh101::applyFilterParameter(int index, float value)
{
    using namespace Sh101Helpers;
    switch (index) {
    case kVcfCutoff:
        controls.cutoffControl = Sh101Helpers::kCutoffScale * value;
        return true;
    case kVcfReso:
        controls.resonanceControl = kResonanceScale * value;
        updateNoiseLevel();
        return true;
    case kVcfEnvAmount:
        controls.filterEnvelopeDepth = kFilterEnvelopeScale * value * value;
        return true;
    case kVcfModAmount:
        controls.filterModAmount = value;
        return true;
    case kVcfKeyboardAmount:
        controls.keyboardAmount = value;
        return true;
    default:
        return false;
    }
}

bool Sh101::applyAmplifierParameter(int index, float value, int s)
{
    // The VCA and the envelope.
    switch (index) {
    case kVcaMode:
        // Exactly one of the two weights is 1, so the VCA follows either the envelope or the plain
        // gate, without a blend.
        controls.envelopeWeight = s == 1 ? 1.0f : 0.0f;
        controls.gateWeight = s == 1 ? 0.0f : 1.0f;
        return true;
    case kVcaEnvTrig:
        triggerMode = std::clamp(s, 0, 2);
        controls.lfoTrigger = triggerMode == kTriggerLfo;
        return true;
    case kEnvAttack:
    case kEnvDecay:
    case kEnvRelease: {
        // The time goes to two places: in seconds to the controls, where new notes find it, and as
        // a sample count to the voices already sounding, whose envelopes hold their own. Half a
        // second at 48000 Hz is 24000 samples. The cap comes before the cast, and a NaN fails the
        // test for > 0 and becomes 0.
        const float seconds = table[index].type->toPlain(value);
        const Sh101Envelope::Stage stage = index == kEnvAttack  ? Sh101Envelope::kAttack
                                           : index == kEnvDecay ? Sh101Envelope::kDecay
                                                                : Sh101Envelope::kRelease;
        (index == kEnvAttack ? controls.attackSeconds : index == kEnvDecay ? controls.decaySeconds : controls.releaseSeconds) =
            seconds;
        const double samples = std::min(static_cast<double>(seconds) * rate, static_cast<double>(Sh101Envelope::kSustainHold));
        const auto count = samples > 0.0 ? static_cast<std::int64_t>(samples) : 0;
        forVoices([&](Voice* v) { v->core.envelope.setStageTime(stage, count); });
        return true;
    }
    case kEnvSustain:
        controls.sustainLevel = value;
        forVoices([&](Voice* v) { v->core.envelope.setSustainLevel(value); });
        return true;
    default:
        return false;
    }
}

bool Sh101::applyArpeggiatorParameter(int index, float value, int s, bool isOn)
{
    switch (index) {
    case kArpeggiatorUp:
    case kArpeggiatorDown:
    case kArpeggiatorUpDown:
        // The new switch is already stored when the others are turned off, so going from Up to
        // Down never leaves a moment with no direction set: the nested updateArpMode still sees
        // the arpeggiator enabled, and it neither restarts nor ends voices.
        if (isOn) {
            if (on(kStepSequencerRecord))
                setOwn(kStepSequencerRecord, 0.0f);
            if (on(kStepSequencerPlayback))
                setOwn(kStepSequencerPlayback, 0.0f);
            for (const int other : {kArpeggiatorUp, kArpeggiatorDown, kArpeggiatorUpDown})
                if (other != index && on(other))
                    setOwn(other, 0.0f);
        }
        updateArpMode();
        return true;
    case kArpeggiatorGate:
        // Maps 0..1 to 0.01..0.99 of a step, so a note has some length at the lowest setting and
        // still ends before the next step at the highest.
        arp.gate = Sh101Helpers::kArpGateScale * value + Sh101Helpers::kArpGateFloor;
        return true;
    case kArpeggiatorHold: {
        arp.setHold(isOn);
        sustainOn = isOn;
        const bool sustain = isSustainOn();
        forVoices([&](Voice* v) { v->setSustain(sustain); });
        return true;
    }
    case kArpeggiatorOctaves:
        arp.octaves = std::clamp(s, 1, 3);
        return true;
    default:
        return false;
    }
}

bool Sh101::applySequencerModeParameter(int index, bool isOn)
{
    using namespace Sh101Helpers;
    // Record, playback and clear; recording and playing exclude each other and the arpeggiator.
    switch (index) {
    // The rivals are switched off before updateSequencerMode runs at the end, so that call sees
    // the final pair of switches. When recording stops, a captured length, if there is one,
    // becomes the playback length first.
    case kStepSequencerRecord:
        if (isOn) {
            if (on(kStepSequencerPlayback))
                setOwn(kStepSequencerPlayback, 0.0f);
            for (const int direction : {kArpeggiatorUp, kArpeggiatorDown, kArpeggiatorUpDown})
                if (on(direction))
                    setOwn(direction, 0.0f);
        } else {
            std::int32_t recorded = 0;
            if (sequencer.takeCapturedLength(&recorded))
                setOwn(kStepSequencerNumPlaybackSteps, kPlaybackSteps.fromStep(recorded));
        }
        updateSequencerMode();
        return true;
    case kStepSequencerPlayback:
        if (isOn) {
            if (on(kStepSequencerRecord))
                setOwn(kStepSequencerRecord, 0.0f);
            for (const int direction : {kArpeggiatorUp, kArpeggiatorDown, kArpeggiatorUpDown})
                if (on(direction))
                    setOwn(direction, 0.0f);
        } else {
            // The Legato switch sets this outside recording; leaving it set after playback stops
            // would go on holding back note-offs.
            sequencer.deferAllNoteOffs = 0;
        }
        updateSequencerMode();
        return true;
    case kStepSequencerClear:
        if (isOn) {
            // The sequencer clears its own steps in this call, so note and gate rows are only
            // stored to match. The enable rows are set and applied just where they differ from 1.
            // The last two rows get 0, which is the lowest value of each: step 1 and a length of
            // 2.
            sequencer.clear(Sequencer::gateFromValue(Sequencer::kPlainGateValue), kPlaybackSteps.getStepOffset());
            for (int k = 0; k < kSequenceSteps; ++k) {
                storeAndReport(kFirstStepNote + k, 1.0f);
                storeAndReport(kFirstStepGate + k, Sequencer::kPlainGateValue);
                if (readValue(kFirstStepEnable + k) != 1.0f)
                    setOwn(kFirstStepEnable + k, 1.0f);
            }
            setOwn(kStepSequencerCurrentStep, 0.0f);
            setOwn(kStepSequencerNumPlaybackSteps, 0.0f);
            sequencer.lengthCaptureArmed = true;
        }
        return true;
    default:
        return false;
    }
}

void Sh101::applySequencerStepParameter(int index, float value, int s, bool isOn)
{
    // The step under edit, the sequence's length, timing and transpose.
    switch (index) {
    case kStepSequencerTimeShiftLeft:
    case kStepSequencerTimeShiftRight:
        if (isOn)
            rotateSteps(index == kStepSequencerTimeShiftLeft);
        break;
    case kStepSequencerCurrentStep:
        // From the one-based row to the sequencer's zero-based step; the clamp keeps it a valid
        // index for the gate read below.
        sequencer.setCurrentStep(std::clamp(s, 1, kSequenceSteps) - 1);
        if (sequencer.record != 0) {
            const bool legatoStep = sequencer.useGlobalGate == 0 &&
                                    sequencer.stepGates[sequencer.currentStep] == Sequencer::kLegatoGate;
            // While recording, the Legato switch shows the gate of the step just selected. It must
            // be stored without being applied, because applying it during a recording writes a
            // gate back into the step.
            storeAndReport(kStepSequencerLegato, legatoStep ? 1.0f : 0.0f);
        }
        break;
    case kStepSequencerNumPlaybackSteps:
        sequencer.playbackSteps = std::clamp(s, 2, kSequenceSteps);
        break;
    case kStepSequencerTie:
    case kStepSequencerRest:
        if (isOn)
            markOrShowStep(index == kStepSequencerTie);
        break;
    case kStepSequencerLegato:
        // The switch has two jobs: during recording it edits the gate of the current step, and
        // otherwise it makes the sequencer hold back note-offs as a whole.
        if (sequencer.record != 0) {
            const int step = std::clamp(sequencer.currentStep, 0, kSequenceSteps - 1);
            setOwn(kFirstStepGate + step, isOn ? Sequencer::kLegatoGateValue : Sequencer::kPlainGateValue);
        } else {
            sequencer.deferAllNoteOffs = isOn ? 1 : 0;
        }
        break;
    case kStepSequencerTranspose:
        sequencer.lanes[0].transpose = s;
        break;
    case kStepSequencerClockSource:
    case kStepSequencerStepSpeed:
        updateStepLength();
        break;
    case kStepSequencerSwing:
        // Full knob is half a step of swing. The arpeggiator and the sequencer get the same
        // amount, as they do the step length.
        sequencer.swing = Sh101Helpers::kSwingScale * value;
        arp.swing = Sh101Helpers::kSwingScale * value;
        break;
    default:
        break;
    }
}

// ---- Rendering ----

void Sh101::process(float** in, float** out, std::int64_t numFrames, std::uint64_t* flags, std::int64_t offset)
{
    // Cuts the block so that it fits the work buffers: 1200 frames with room for 512 are run as
    // 512, 512 and 176, each with its offset moved on. A call without frames skips the loop and is
    // passed on once, so that the base class still sees it.
    const auto piece = static_cast<std::int64_t>(workFrames);
    for (std::int64_t done = 0; done < numFrames; done += piece)
        Z5DaxSynthBase::process(in, out, std::min(piece, numFrames - done), flags, offset + done);
    if (numFrames <= 0)
        Z5DaxSynthBase::process(in, out, numFrames, flags, offset);
}

bool Sh101::renderVoices(float** in, float** out, std::int64_t numFrames, std::int64_t offset)
{
    pieceCount = 0;
    const auto n = static_cast<int>(std::min<std::int64_t>(numFrames, static_cast<std::int64_t>(workFrames)));
    if (n <= 0)
        return false;
    // The LFO keeps time even in silence, so that its phase for the next note does not depend on
    // how long nothing was played.
    if (getActiveVoiceCount() == 0) {
        lfo.advance(n);
        return false;
    }
    const float depth = Sh101Lfo::depthFor(p(kModWheelLfoAmount), modWheel);
    // Without LFO triggering the block needs no cuts: LFO and noise are rendered once, and the
    // voices read them. A stopped LFO takes this path too, since it has no boundaries to cut at.
    if (triggerMode != kTriggerLfo || !(lfo.increment > 0.0f)) {
        lfo.renderBlock(lfoBuffer.data(), noiseBuffer.data(), n, depth);
        return Z5DaxSynthBase::renderVoices(in, out, n, offset);
    }
    int done = 0;
    while (done < n) {
        const int left = n - done;
        // A phase at 1 or above wraps with the next sample: count from where it lands.
        const float phase = lfo.phase >= 1.0f ? lfo.phase - 2.0f : lfo.phase;
        // The phase runs from -1 to 1 and the half cycle lies at 0. From -0.5 with an increment of
        // 0.001 the half is 500 samples away and the wrap 1500; from 0.25 the wrap is nearer, at
        // 750, and the half follows at 1750.
        const float halfSpan = lfo.inverseIncrement * (phase < 0.0f ? -phase : 2.0f - phase);
        const float wrapSpan = lfo.inverseIncrement * (1.0f - phase);
        const int toHalf = Sh101Helpers::pieceSamples(halfSpan, left);
        const int toWrap = Sh101Helpers::pieceSamples(wrapSpan, left);
        const int piece = std::min(toHalf, toWrap);
        // Each piece fills the buffers from index 0, which is where Voice::render reads them, so
        // the LFO has to be rendered right before the voices of the same piece. Only the output
        // offset moves on.
        lfo.renderBlock(lfoBuffer.data(), noiseBuffer.data(), piece, depth);
        Z5DaxSynthBase::renderVoices(in, out, piece, offset + done);
        done += piece;
        // Rendering goes on when the list is full; just the ends past kMaxPieces are not recorded.
        if (pieceCount < kMaxPieces)
            pieceEnds[static_cast<std::size_t>(pieceCount++)] = done;
        // The second test tells a boundary from the end of the block. With 11 samples left and the
        // half cycle 1999 away, both lengths are held to 11, but 1999 is not below 11 and no gate
        // changes.
        if (piece == toHalf && halfSpan < static_cast<float>(left)) {
            // The LFO's second half: the gate closes.
            forVoices([&](Voice* v) {
                if (v->finished || !v->core.envelope.isGateOpen())
                    return;
                v->core.envelope.release(true);
                v->core.gate.fall(Sh101GateVca::fallCoefficient(rate));
            });
        } else if (piece == toWrap && wrapSpan < static_cast<float>(left)) {
            // The wrap starts a new cycle, so the envelope attacks again and the gate rises.
            // Voices whose envelope gate is closed are passed over; a note that has ended must not
            // come back with the next LFO cycle.
            forVoices([&](Voice* v) {
                if (v->finished || !v->core.envelope.isGateOpen())
                    return;
                v->core.envelope.reattack();
                v->core.gate.rise(Sh101GateVca::riseCoefficient(rate));
            });
        }
    }
    bool sounding = false;
    // Asked of the voices after the last piece, because a voice may have finished in any of the
    // pieces and the results of the single calls are not kept.
    forVoices([&](Voice* v) { sounding = sounding || !v->finished; });
    return sounding;
}

void Sh101::postProcess(float** out, std::int64_t numFrames, std::uint64_t* flags, std::int64_t offset)
{
    if (numFrames <= 0)
        return;
    // The output stage runs on a silent block too and is told about it, since its filters may
    // still be ringing out. The flag is cleared below if the last left sample is still at or above
    // the silence level; the early return for no frames makes n - 1 a valid index.
    const bool silent = flags != nullptr && (*flags & ProcessFlags::kOutputSilent) != 0;
    Sh101OutputStage::Settings settings;
    settings.lofiOn = p(kLofiOnOff);
    settings.decimatorAmount = p(kDecimatorAmount);
    settings.bitCrushAmount = p(kBitCrushAmount);
    settings.dryWet = p(kLofiDryWet);
    settings.volume = p(kOutputVolume);
    const int n = static_cast<int>(numFrames);
    float* left = out[0] + offset;
    output.process(left, out[1] + offset, n, silent, settings);
    // The DC blocker's tail after the voices stopped is still heard.
    if (silent && flags != nullptr && std::fabs(left[n - 1]) >= Sh101OutputStage::kSilentLevel)
        *flags &= ~ProcessFlags::kOutputSilent;
}

// ---- Voice ----

void Sh101::Voice::restartLfoCycle()
{
    // The LFO belongs to the instrument, so this moves the phase for any other sounding voice as
    // well. The envelope attacks again only if its gate is open, so a released note keeps fading.
    Sh101& o = *owner;
    o.lfo.phase = -1.0f;
    if (core.envelope.isGateOpen()) {
        core.envelope.reattack();
        core.gate.rise(Sh101GateVca::riseCoefficient(o.rate));
    }
}

void Sh101::Voice::startNote(const Z5MidiEvent& e)
{
    Sh101& o = *owner;
    // Starting at -1 gives the note the full first half of the cycle before renderVoices closes
    // its gate.
    if (o.triggerMode == kTriggerLfo)
        o.lfo.phase = -1.0f;
    core.sustained = sustained;
    core.start(e.data1, e.word.transposition, static_cast<int>(o.heldNotes.size()), randomUnipolar(), o.controls);
}

void Sh101::Voice::retrigger(const Z5MidiEvent& e)
{
    Sh101& o = *owner;
    // The pitch is changed before the envelope restarts, so that the new attack already belongs to
    // the new key.
    core.changePitch(e.data1, e.word.transposition, o.controls);
    core.retrigger(o.controls);
}

// A key played while another is held always takes the new pitch, and the trigger mode decides
// about the envelope: LFO restarts the cycle, Gate+Trig attacks again, and plain Gate lets the
// envelope run on.
void Sh101::Voice::legato(const Z5MidiEvent& e)
{
    Sh101& o = *owner;
    core.changePitch(e.data1, e.word.transposition, o.controls);
    if (o.triggerMode == kTriggerLfo)
        restartLfoCycle();
    else if (o.triggerMode == kTriggerGateAndTrig)
        core.retrigger(o.controls);
}

// Unlike legato, this does not retrigger in Gate+Trig mode; outside the LFO mode only the pitch
// changes.
void Sh101::Voice::changeNote(const Z5MidiEvent& e)
{
    Sh101& o = *owner;
    if (o.triggerMode == kTriggerLfo)
        restartLfoCycle();
    core.changePitch(e.data1, e.word.transposition, o.controls);
}

void Sh101::Voice::release(const Z5MidiEvent&)
{
    core.release(owner->controls);
}

void Sh101::Voice::fastRelease()
{
    core.fastRelease(owner->controls);
}

bool Sh101::Voice::render(float* left, float* right, std::int64_t numFrames)
{
    Sh101& o = *owner;
    // The shared buffers hold workFrames values, so no more than that is rendered whatever the
    // caller asks for.
    const auto n = static_cast<int>(std::min<std::int64_t>(numFrames, static_cast<std::int64_t>(o.workFrames)));
    // The key and pedal state is copied afresh for each piece, since held, released and sustained
    // can change between renders without the core being told.
    core.keyDown = held && !released;
    core.sustained = sustained;
    const bool sounding =
        core.render(left, right, n, o.envelopeBuffer.data(), o.lfoBuffer.data(), o.noiseBuffer.data(), o.controls);
    // The voice is mono; both sides take the core's last sample.
    lastLeft = lastRight = core.lastOutput;
    return sounding;
}

} // namespace Ysk::Z5M::SH101
