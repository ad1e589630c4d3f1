/*
 * Turns parameter values in the 0 to 1 range into shape, pitch, width and phase settings for a
 * four-lane oscillator bank, and runs that bank for each voice. Parameter changes reach a voice
 * through setParameter, which updates bank shapes, lane ratios or width targets; updateFrequency
 * then combines the ratios with the note into phase steps. Before any samples are made,
 * prepareBlock moves widths, phase offsets, levels and pan gains into place, and both the
 * single-voice and the grouped path go through it. Pictures use a separate temporary bank fed by
 * the module's own values, so drawing leaves the voices' state alone.
 */
#include "engine/modules/oscillators/OmbraKOsc.h"

#include "framework/voices/TuningScale.h"

#include <fmt/format.h>

#include <algorithm>
#include <cmath>
#include <iterator>

namespace Vor::Osc {
namespace {

using Bank = Ysk::Z5M::AnalogOscillatorBank;
using Vudarar::Dsp::Float4;
using Vudarar::Dsp::splat;

constexpr const char* kShapeNames[OmbraKOsc::kNumShapes] = { "Triangle", "Fat Triangle", "Half Tri/Saw",
                                                             "Ramp",     "Saw",          "Pulse" };
namespace OmbraKOscHelpers {
// Values are held this far out before truncation to an integer.
constexpr double kTruncationLimit = 1.0e6;

// Drops the fraction, so 2.9 gives 2 and -2.9 gives -2. The clamp comes before the cast because
// converting a double outside int's range is undefined behaviour.
int truncated(double value)
{
    // NaN is the one value that differs from itself; it would pass through the clamp, so it is
    // turned into 0 here.
    if (!(value == value))
        return 0;
    return static_cast<int>(std::trunc(std::clamp(value, -kTruncationLimit, kTruncationLimit)));
}
} // namespace OmbraKOscHelpers

// The parameter groups are adjacent and each kNumLanes wide, so the remainder is the lane whatever
// the group: kFirstTranspose + 2 lies 10 past kFirstShape, and 10 % 4 is 2. Only valid from
// kFirstShape upwards, as a lower index would give a negative lane.
int laneOf(int index) { return (index - OmbraKOsc::kFirstShape) % OmbraKOsc::kNumLanes; }

} // namespace

// ---- Module

OmbraKOsc::OmbraKOsc(IVorInstrument* instrument, const std::string& uid) : VorOsc(instrument, uid)
{
    resizeParameters(kNumParameters);
}

// Adding 0.5 before truncating rounds to the nearest step: 0.5 gives 2.5 + 0.5 = 3, "Ramp". The
// clamp keeps the result a valid index into kShapeNames for any input.
int OmbraKOsc::shapeNameIndex(float value)
{
    return std::clamp(OmbraKOscHelpers::truncated(kShapeSteps * static_cast<double>(value) + 0.5), 0, kNumShapes - 1);
}

// Rounds like shapeNameIndex but rejects instead of clamping: -0.3 gives -1.5 + 0.5 = -1 and is
// refused, while the name index would show the first shape. The upper bound is the bank's own
// shape count, not the number of names.
int OmbraKOsc::shapeRequest(float value)
{
    const int request = OmbraKOscHelpers::truncated(kShapeSteps * static_cast<double>(value) + 0.5);
    return request >= 0 && request < Bank::kNumShapes ? request : -1;
}

// Truncation makes every semitone a step of 1/48: 0.5 gives 24 - 24 = 0, 0.51 still gives 0, and
// 0.49 gives 23 - 24 = -1.
int OmbraKOsc::transposeSemitones(float value)
{
    return OmbraKOscHelpers::truncated(kTransposeSpan * static_cast<double>(value)) - kTransposeCentre;
}

float OmbraKOsc::fineSemitones(float value) { return kFineSpan * value - kFineCentre; }

// Keeps the width between 0.05 and 0.95 for values from 0 to 1. The centre 0.5 maps to 0.5 again,
// which is why the voice can start its width targets at kDefaultCentred without converting.
float OmbraKOsc::pulseWidthOf(float value) { return kMinPulseWidth + kPulseWidthSpan * value; }

std::string OmbraKOsc::transposeText(float value) { return fmt::format("{}", transposeSemitones(value)); }

// Shows whole cents while the pitch keeps the fraction: 0.75 reads 150 - 100 = 50, and 0.503 reads
// 0 although fineSemitones yields about 0.6 cents.
std::string OmbraKOsc::fineText(float value)
{
    return fmt::format("{}", OmbraKOscHelpers::truncated(kFineDisplaySpan * static_cast<double>(value)) - kFineDisplayCentre);
}

const VorParameterTable& OmbraKOsc::getParameterTable()
{
    static constexpr VorParameterRow kShape = row("").choices(kShapeNames, &OmbraKOsc::shapeNameIndex);
    static constexpr VorParameterRow kTranspose = row("").byDefault(kDefaultCentred).shownAs(&OmbraKOsc::transposeText);
    static constexpr VorParameterRow kFine = row("").byDefault(kDefaultCentred).shownAs(&OmbraKOsc::fineText);
    static constexpr VorParameterRow kCentred = row("").byDefault(kDefaultCentred);
    // Rows are matched to parameters by position, so they must follow the order of the kFirst...
    // groups in the class, four lanes to a group.
    static constexpr VorParameterRow kOwnRows[] = {
        kShape.named("Shape1"), kShape.named("Shape2"), kShape.named("Shap3"), kShape.named("Shape4"),
        row("Level1").byDefault(kDefaultFirstLevel), row("Level2"), row("Level3"), row("Level4"),
        kTranspose.named("Transpose1"), kTranspose.named("Transpose2"),
        kTranspose.named("Transpose3"), kTranspose.named("Transpose4"),
        kFine.named("Fine1"), kFine.named("Fine2"), kFine.named("Fine3"), kFine.named("Fine4"),
        kCentred.named("PW1"), kCentred.named("PW2"), kCentred.named("PW3"), kCentred.named("PW4"),
        kCentred.named("Phase1"), kCentred.named("Phase2"), kCentred.named("Phase3"), kCentred.named("Phase4"),
    };
    // Catches a missing or extra row at compile time, but not two rows in the wrong order.
    static_assert(std::size(kOwnRows) == kNumParameters - kFirstShape, "a row per parameter after the base's");
    static constexpr VorParameterTable kTable(kNumOscParameters, kOwnRows);
    return kTable;
}

bool OmbraKOsc::isParameterBipolar(int index)
{
    if (index < kNumOscParameters)
        return VorOsc::isParameterBipolar(index);
    return index >= kFirstTranspose && index < kFirstPulseWidth;
}

// The base goes first so that a redraw prompted by the new version reads the new value. Level,
// Transpose and Fine leave the version alone because drawWaveform doesn't use them.
void OmbraKOsc::setParameter(int index, float value)
{
    VorOsc::setParameter(index, value);
    const bool shape = index >= kFirstShape && index < kFirstLevel;
    const bool drawn = index >= kFirstPulseWidth && index < kNumParameters;
    if (shape || drawn)
        bumpWaveformVersion();
}

std::unique_ptr<Vudarar::IVoiceManager> OmbraKOsc::createVoiceManager() { return makeVoiceManager<Voice>(); }

const VorPluginInfo* OmbraKOsc::getPluginInfo() { return builtInRecord<OmbraKOsc>(); }

std::unique_ptr<Vudarar::SampleProvider> OmbraKOsc::getWaveformProvider(int index, std::size_t numSamples,
                                                                         float cycles)
{
    // The provider keeps a reference to this module, so it must not outlive it. An index outside
    // the lanes is accepted, but its picture stays at zero.
    return std::make_unique<WaveformProvider>(*this, index, numSamples, cycles);
}

void OmbraKOsc::drawWaveform(int lane, float cycles, std::vector<float>& out)
{
    // An empty buffer would also make the step below divide by zero.
    if (out.empty() || lane < 0 || lane >= kNumLanes)
        return;
    Bank bank;
    bank.reset();
    Float4 phases = splat(0.0f);
    for (int i = 0; i < kNumLanes; ++i) {
        phases[i] = getParameter(kFirstPhase + i);
        bank.setShape(i, shapeRequest(getParameter(kFirstShape + i)));
    }
    for (int i = 0; i < kNumLanes; ++i)
        bank.pulseWidth[i] = pulseWidthOf(getParameter(kFirstPulseWidth + i));
    // The steps over the whole buffer add up to twice the cycles: 2 cycles in 256 samples give 4 /
    // 256 = 0.015625. Many cycles in few samples hit kMaxStep, and the picture then shows fewer
    // periods than asked for.
    const float step =
        std::clamp(2.0f * cycles / static_cast<float>(out.size()), 0.0f, Bank::kMaxStep);
    bank.phase = Bank::wrapPhase(bank.phase + phases);
    bank.drawLane(lane, step, out.data(), out.size());
}

// ---- Voice

OmbraKOsc::Voice::Voice(Vudarar::VoiceOwner* owner)
    : VorOsc::OscVoice(owner), laneRatio(splat(1.0f)), pulseWidthTarget(splat(kDefaultCentred)),
      phaseIncrement(splat(0.0f)), lastPhaseParameter(splat(0.0f))
{
    bank.reset();
}

float OmbraKOsc::Voice::storedOr(int index, float missing) const
{
    return index < getNumModulationValues() ? valueOf(index) : missing;
}

// Phase offsets are applied as differences, so the remembered parameter has to return to 0
// together with the bank. The first prepareBlock then adds the full Phase value, which makes it
// the start phase of the note.
void OmbraKOsc::Voice::start()
{
    lastPhaseParameter = splat(0.0f);
    bank.reset();
    VorOsc::OscVoice::start();
}

// Rebuilds the ratio from both stored values, since Transpose and Fine share one ratio and a
// change brings only one of them. Transpose 0.75 with Fine 0.5 gives 12 + 0 semitones. The
// interval comes from the default scale, while the note itself goes through the voice's scale.
void OmbraKOsc::Voice::updateLaneRatio(int lane)
{
    const int semitones = transposeSemitones(storedOr(kFirstTranspose + lane, 0.0f));
    const float fine = fineSemitones(storedOr(kFirstFine + lane, 0.0f));
    laneRatio[lane] = Vudarar::TuningScale::getDefault().getIntervalRatio(static_cast<float>(semitones) + fine);
    // The new ratio has no effect on phaseIncrement until updateFrequency runs again, so the pitch
    // is marked as stale.
    pitchDirty = true;
}

// Level and Phase fall through without any action because prepareBlock reads their stored values
// for each block. A width only changes its target here and reaches the bank at the next block.
void OmbraKOsc::Voice::setParameter(int index, float value)
{
    if (index < kFirstShape || index >= kNumParameters) {
        VorOsc::OscVoice::setParameter(index, value);
        return;
    }
    const int lane = laneOf(index);
    if (index < kFirstLevel)
        bank.setShape(lane, shapeRequest(value));
    else if (index >= kFirstTranspose && index < kFirstPulseWidth)
        updateLaneRatio(lane);
    else if (index >= kFirstPulseWidth && index < kFirstPhase)
        pulseWidthTarget[lane] = pulseWidthOf(value);
}

void OmbraKOsc::Voice::updateFrequency(float keytrackedNote)
{
    const float note = keytrackedNote + glideOffset + getPitchBend();
    const float frequency = getTuningScale().getNoteFrequency(note) * frequencyRatio;
    // Cycles per sample for each lane: 440 Hz at 48000 Hz is about 0.00917, and a lane ratio of 2
    // doubles it to 0.01833.
    phaseIncrement = splat(frequency * module->getSamplePeriod()) * laneRatio;
}

// Must run once per voice and block, since it uses up the change in Phase since the previous call.
void OmbraKOsc::Voice::prepareBlock(Float4& levels, float& gainLeft, float& gainRight)
{
    gainLeft = 0.0f;
    gainRight = 0.0f;
    getPanGains(gainLeft, gainRight);
    bank.pulseWidth = pulseWidthTarget;
    Float4 phases;
    for (int i = 0; i < kNumLanes; ++i) {
        phases[i] = storedOr(kFirstPhase + i, 0.0f);
        levels[i] = storedOr(kFirstLevel + i, 0.0f);
    }
    // Only the change is added, so moving Phase from 0.25 to 0.4 shifts the running oscillator by
    // 0.15 instead of restarting it, and an unmoved Phase adds 0.
    const Float4 delta = phases - lastPhaseParameter;
    lastPhaseParameter = phases;
    bank.phase = Bank::wrapPhase(bank.phase + delta);
}

bool OmbraKOsc::Voice::render(float**, float** outputs, int start, int length)
{
    // Leaves before prepareBlock, so a pending phase change waits for the next block that has
    // samples.
    if (length <= 0)
        return true;
    float gainLeft = 0.0f;
    float gainRight = 0.0f;
    Float4 levels;
    prepareBlock(levels, gainLeft, gainRight);
    bank.addBlock(phaseIncrement, levels, gainLeft, gainRight, outputs[0] + start, outputs[1] + start,
                  static_cast<std::size_t>(length));
    return true;
}

// ---- Voice groups

bool OmbraKOsc::renderVoiceGroup(VoiceGroup& group, int start, int length)
{
    constexpr int kLanes = VoiceGroup::kLanes;
    // Set before the length check so that an empty block also reports each voice as alive, as
    // render does.
    for (int v = 0; v < group.count; ++v)
        group.alive[v] = true;
    if (length <= 0)
        return true;
    // Takes up to kLanes voices per round; with six voices and four lanes the rounds start at 0
    // and 4, and the second fills two slots.
    for (int first = 0; first < group.count; first += kLanes) {
        const int lanes = group.lanesFrom(first);
        // Slots beyond `lanes` stay null or zero in a partly filled round, and addBlocks is told
        // how many are in use.
        Bank* banks[kLanes] = {};
        Float4 steps[kLanes] = {};
        Float4 levels[kLanes] = {};
        float gainsLeft[kLanes] = {};
        float gainsRight[kLanes] = {};
        float* lefts[kLanes] = {};
        float* rights[kLanes] = {};
        for (int l = 0; l < lanes; ++l) {
            // The cast is unchecked, so a group may hold only voices of this module.
            auto* voice = static_cast<Voice*>(group.voices[first + l]);
            // Using the same preparation as render is what keeps grouped and single voices in
            // step.
            voice->prepareBlock(levels[l], gainsLeft[l], gainsRight[l]);
            banks[l] = &voice->bank;
            steps[l] = voice->phaseIncrement;
            lefts[l] = group.buffers[first + l][0] + start;
            rights[l] = group.buffers[first + l][1] + start;
        }
        Bank::addBlocks(banks, lanes, steps, levels, gainsLeft, gainsRight, lefts, rights,
                        static_cast<std::size_t>(length));
    }
    return true;
}

// ---- Waveform provider

OmbraKOsc::WaveformProvider::WaveformProvider(OmbraKOsc& module, int lane, std::size_t numSamples, float cycles)
    : module(module), lane(lane), cycles(cycles), samples(numSamples, 0.0f)
{
    const std::uint32_t version = module.getWaveformVersion();
    // At version 0 nothing is drawn and the samples stay at zero until refresh is called.
    if (version != 0) {
        dataVersion = static_cast<std::int32_t>(version);
        module.drawWaveform(lane, cycles, samples);
    }
}

void OmbraKOsc::WaveformProvider::refresh()
{
    // Drawing comes first so that whoever is notified by the base's refresh reads the new samples.
    module.drawWaveform(lane, cycles, samples);
    Vudarar::SampleProvider::refresh();
}

} // namespace Vor::Osc
