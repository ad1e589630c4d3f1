#include "engine/modules/oscillators/OmbraKOsc.h"

#include "engine/modules/oscillators/OscillatorRecords.h"
#include "framework/voices/TuningScale.h"

#include <fmt/format.h>

#include <algorithm>
#include <cmath>

namespace Vor::Osc {
namespace {

using Bank = Ysk::Z5M::AnalogOscillatorBank;
using Vudarar::Dsp::Float4;
using Vudarar::Dsp::splat;

const char* const kShapeParameterNames[OmbraKOsc::kNumLanes] = { "Shape1", "Shape2", "Shap3", "Shape4" };
const char* const kOmbraKOscGroupPrefixes[] = { "Shape", "Level", "Transpose", "Fine", "PW", "Phase" };
const char* const kShapeNames[OmbraKOsc::kNumShapes] = { "Triangle", "Fat Triangle", "Half Tri/Saw",
                                                         "Ramp",     "Saw",          "Pulse" };
constexpr int kNumGroups = 6;
constexpr int kShapeGroup = 0;
constexpr int kLevelGroup = 1;
// Values are held this far out before truncation to an integer.
constexpr double kOmbraKOscTruncationLimit = 1.0e6;

int ombraKOscTruncated(double value)
{
    if (!(value == value))
        return 0;
    return static_cast<int>(std::trunc(std::clamp(value, -kOmbraKOscTruncationLimit, kOmbraKOscTruncationLimit)));
}

bool ombraKOscIsOwnIndex(int index) { return index >= OmbraKOsc::kFirstShape && index < OmbraKOsc::kNumParameters; }
int groupOf(int index) { return (index - OmbraKOsc::kFirstShape) / OmbraKOsc::kNumLanes; }
int laneOf(int index) { return (index - OmbraKOsc::kFirstShape) % OmbraKOsc::kNumLanes; }

} // namespace

// ---- Module

OmbraKOsc::OmbraKOsc(IVorInstrument* instrument, const std::string& uid) : VorOsc(instrument, uid)
{
    resizeParameters(kNumParameters);
}

int OmbraKOsc::shapeNameIndex(float value)
{
    return std::clamp(ombraKOscTruncated(kShapeSteps * static_cast<double>(value) + 0.5), 0, kNumShapes - 1);
}

int OmbraKOsc::shapeRequest(float value)
{
    const int request = ombraKOscTruncated(kShapeSteps * static_cast<double>(value) + 0.5);
    return request >= 0 && request < Bank::kNumShapes ? request : -1;
}

int OmbraKOsc::transposeSemitones(float value)
{
    return ombraKOscTruncated(kTransposeSpan * static_cast<double>(value)) - kTransposeCentre;
}

float OmbraKOsc::fineSemitones(float value) { return kFineSpan * value - kFineCentre; }

float OmbraKOsc::pulseWidthOf(float value) { return kMinPulseWidth + kPulseWidthSpan * value; }

std::string OmbraKOsc::getParameterName(int index)
{
    if (!ombraKOscIsOwnIndex(index))
        return VorOsc::getParameterName(index);
    const int group = groupOf(index);
    const int lane = laneOf(index);
    if (group == kShapeGroup)
        return kShapeParameterNames[lane];
    return fmt::format("{}{}", kOmbraKOscGroupPrefixes[group], lane + 1);
}

float OmbraKOsc::getParameterDefault(int index)
{
    if (!ombraKOscIsOwnIndex(index))
        return VorOsc::getParameterDefault(index);
    switch (groupOf(index)) {
    case kShapeGroup:
        return 0.0f;
    case kLevelGroup:
        return laneOf(index) == 0 ? kDefaultFirstLevel : 0.0f;
    default:
        return kDefaultCentred;
    }
}

bool OmbraKOsc::isParameterBipolar(int index)
{
    if (index < kNumOscParameters)
        return VorOsc::isParameterBipolar(index);
    return index >= kFirstTranspose && index < kFirstPulseWidth;
}

void OmbraKOsc::setParameter(int index, float value)
{
    VorOsc::setParameter(index, value);
    const bool shape = index >= kFirstShape && index < kFirstLevel;
    const bool drawn = index >= kFirstPulseWidth && index < kNumParameters;
    if (shape || drawn)
        bumpWaveformVersion();
}

std::string OmbraKOsc::getParameterDisplay(int index, float value)
{
    if (!ombraKOscIsOwnIndex(index))
        return VorOsc::getParameterDisplay(index, value);
    if (index < kFirstLevel)
        return kShapeNames[shapeNameIndex(value)];
    if (index >= kFirstTranspose && index < kFirstFine)
        return fmt::format("{}", transposeSemitones(value));
    if (index >= kFirstFine && index < kFirstPulseWidth)
        return fmt::format("{}", ombraKOscTruncated(kFineDisplaySpan * static_cast<double>(value)) - kFineDisplayCentre);
    return Vudarar::InternalPlugin::getParameterDisplay(index, value);
}

std::unique_ptr<Vudarar::IVoiceManager> OmbraKOsc::createVoiceManager()
{
    return std::make_unique<Vudarar::VoiceManager<Voice>>(this, getNumOutputs(), getVoicePoolSize());
}

const VorPluginInfo* OmbraKOsc::getPluginInfo()
{
    static const VorPluginInfo* const info = oscillatorRecord(kTag);
    return info;
}

std::unique_ptr<Vudarar::SampleProvider> OmbraKOsc::getWaveformProvider(int index, std::size_t numSamples,
                                                                         float cycles)
{
    return std::make_unique<WaveformProvider>(*this, index, numSamples, cycles);
}

void OmbraKOsc::drawWaveform(int lane, float cycles, std::vector<float>& out)
{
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

void OmbraKOsc::Voice::start()
{
    lastPhaseParameter = splat(0.0f);
    bank.reset();
    VorOsc::OscVoice::start();
}

void OmbraKOsc::Voice::updateLaneRatio(int lane)
{
    const int semitones = transposeSemitones(storedOr(kFirstTranspose + lane, 0.0f));
    const float fine = fineSemitones(storedOr(kFirstFine + lane, 0.0f));
    laneRatio[lane] = Vudarar::TuningScale::getDefault().getIntervalRatio(static_cast<float>(semitones) + fine);
    pitchDirty = true;
}

void OmbraKOsc::Voice::setParameter(int index, float value)
{
    if (!ombraKOscIsOwnIndex(index)) {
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
    phaseIncrement = splat(frequency * module->getSamplePeriod()) * laneRatio;
}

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
    const Float4 delta = phases - lastPhaseParameter;
    lastPhaseParameter = phases;
    bank.phase = Bank::wrapPhase(bank.phase + delta);
}

bool OmbraKOsc::Voice::render(float**, float** outputs, int start, int length)
{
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
    for (int v = 0; v < group.count; ++v)
        group.alive[v] = true;
    if (length <= 0)
        return true;
    for (int first = 0; first < group.count; first += kLanes) {
        const int lanes = group.lanesFrom(first);
        Bank* banks[kLanes] = {};
        Float4 steps[kLanes] = {};
        Float4 levels[kLanes] = {};
        float gainsLeft[kLanes] = {};
        float gainsRight[kLanes] = {};
        float* lefts[kLanes] = {};
        float* rights[kLanes] = {};
        for (int l = 0; l < lanes; ++l) {
            auto* voice = static_cast<Voice*>(group.voices[first + l]);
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
    if (version != 0) {
        dataVersion = static_cast<std::int32_t>(version);
        module.drawWaveform(lane, cycles, samples);
    }
}

void OmbraKOsc::WaveformProvider::refresh()
{
    module.drawWaveform(lane, cycles, samples);
    Vudarar::SampleProvider::refresh();
}

} // namespace Vor::Osc
