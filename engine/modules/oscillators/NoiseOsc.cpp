#include "engine/modules/oscillators/NoiseOsc.h"

#include "framework/state/JsonHelpers.h"
#include "framework/events/ParameterFormatters.h"
#include "framework/voices/TuningScale.h"

#include <fmt/format.h>

#include <algorithm>
#include <cmath>

namespace Vor::Osc {
namespace {

const char* const kOwnNames[] = { "Type", "Smooth", "Cutoff" };
const float kOwnDefaults[] = { NoiseOsc::kDefaultType, NoiseOsc::kDefaultSmooth, NoiseOsc::kDefaultCutoff };
const char* const kTypeNames[NoiseOsc::kNumTypeNames] = { "White", "Pink", "Brown" };
constexpr double kNoiseOscTruncationLimit = 1.0e6;
constexpr float kHalf = 0.5f;
constexpr float kNoiseOscMilli = 0.001f;

bool noiseOscIsOwnIndex(int index) { return index >= NoiseOsc::kTypeParameter && index < NoiseOsc::kNumParameters; }

int noiseOscTruncated(double value)
{
    if (!(value == value))
        return 0;
    return static_cast<int>(std::trunc(std::clamp(value, -kNoiseOscTruncationLimit, kNoiseOscTruncationLimit)));
}

} // namespace

// ---- Module

NoiseOsc::NoiseOsc(IVorInstrument* instrument, const std::string& uid)
    : VorOsc(instrument, uid), noiseSettings(std::make_unique<NoiseOscSettings>())
{
    oscSettings->extraSettings = noiseSettings.get();
    resizeParameters(kNumParameters);
}

NoiseOsc::~NoiseOsc()
{
    oscSettings->extraSettings = nullptr;
}

std::int32_t NoiseOsc::noiseTypeOf(float value) { return noiseOscTruncated(kTypeSteps * static_cast<double>(value)); }

float NoiseOsc::cutoffFrequency(float value, float minCutoff, float maxCutoff)
{
    return (maxCutoff - minCutoff) * value * value + minCutoff;
}

std::string NoiseOsc::formatCutoff(float hertz)
{
    if (hertz >= kKilohertz)
        return fmt::format("{:.2f} kHz", hertz * kNoiseOscMilli);
    return fmt::format("{} Hz", noiseOscTruncated(static_cast<double>(hertz) + 0.5));
}

std::string NoiseOsc::getParameterName(int index)
{
    return noiseOscIsOwnIndex(index) ? kOwnNames[index - kTypeParameter] : VorOsc::getParameterName(index);
}

float NoiseOsc::getParameterDefault(int index)
{
    return noiseOscIsOwnIndex(index) ? kOwnDefaults[index - kTypeParameter] : VorOsc::getParameterDefault(index);
}

std::string NoiseOsc::getParameterDisplay(int index, float value)
{
    switch (index) {
    case kTypeParameter:
        return kTypeNames[std::clamp(noiseTypeOf(value), 0, kNumTypeNames - 1)];
    case kSmoothParameter:
        return Vudarar::formatOnOff(value);
    case kCutoffParameter:
        return formatCutoff(cutoffFrequency(value, noiseSettings->minCutoff, noiseSettings->maxCutoff));
    default:
        return VorOsc::getParameterDisplay(index, value);
    }
}

std::unique_ptr<Vudarar::IVoiceManager> NoiseOsc::createVoiceManager() { return makeVoiceManager<Voice>(); }

const VorPluginInfo* NoiseOsc::getPluginInfo() { return builtInRecord<NoiseOsc>(); }

std::uint64_t NoiseOsc::takeNoteIdentity(int note)
{
    const Vudarar::InstanceRandom* instance = Vudarar::InstanceRandom::current();
    if (instance != nullptr && instance->generation != countedGeneration) {
        keyNoteOns.fill(0);
        countedGeneration = instance->generation;
    }
    const auto key = static_cast<std::size_t>(std::clamp(note, 0, kNumKeys - 1));
    const std::uint32_t count = keyNoteOns[key]++;
    const std::uint64_t ofKey = Vudarar::RandomStream::mix(Vudarar::RandomStream::identityOf(getUid()), key);
    return Vudarar::RandomStream::mix(ofKey, count);
}

// ---- Settings

void NoiseOsc::NoiseOscSettings::getState(picojson::value& value)
{
    picojson::object members;
    members[kMaxCutoffKey] = picojson::value(static_cast<double>(maxCutoff));
    members[kMinCutoffKey] = picojson::value(static_cast<double>(minCutoff));
    value = picojson::value(std::move(members));
}

bool NoiseOsc::NoiseOscSettings::setState(const picojson::value& value)
{
    resetToDefaults();
    Vudarar::readFloatIfPresent(maxCutoff, value, kMaxCutoffKey);
    Vudarar::readFloatIfPresent(minCutoff, value, kMinCutoffKey);
    return true;
}

void NoiseOsc::NoiseOscSettings::resetToDefaults()
{
    maxCutoff = kDefaultMaxCutoff;
    minCutoff = kDefaultMinCutoff;
}

// ---- Voice

NoiseOsc::Voice::Voice(Vudarar::VoiceOwner* owner) : VorOsc::OscVoice(owner) {}

void NoiseOsc::Voice::start()
{
    filter.reset();
    VorOsc::OscVoice::start();
}

void NoiseOsc::Voice::noteOn(int channel, int note, int velocity)
{
    VorOsc::OscVoice::noteOn(channel, note, velocity);
    random.setIdentity(static_cast<NoiseOsc*>(module)->takeNoteIdentity(note));
    noise.reset();
    current = 0.0f;
    previous = 0.0f;
    noisePhase = 0.0f;
    noiseIncrement = 0.0f;
}

void NoiseOsc::Voice::applyCutoff(float value)
{
    const NoiseOscSettings& s = static_cast<NoiseOsc*>(module)->getNoiseSettings();
    const float cycles = cutoffFrequency(value, s.minCutoff, s.maxCutoff) * kHalf * module->getSamplePeriod();
    filter.setNormalizedCutoff(cycles);
}

void NoiseOsc::Voice::setParameter(int index, float value)
{
    switch (index) {
    case kTypeParameter:
        noiseType = noiseTypeOf(value);
        break;
    case kSmoothParameter:
        smooth = value > kSmoothThreshold;
        break;
    case kCutoffParameter:
        applyCutoff(value);
        break;
    default:
        VorOsc::OscVoice::setParameter(index, value);
        break;
    }
}

void NoiseOsc::Voice::updateFrequency(float keytrackedNote)
{
    const float note = keytrackedNote + glideOffset + getPitchBend();
    const float frequency = getTuningScale().getNoteFrequency(note) * frequencyRatio * kHalf;
    noiseIncrement = std::min(kMaxNoiseIncrement, frequency / module->getSampleRate());
}

template <bool Smooth>
void NoiseOsc::Voice::renderSpan(float gainLeft, float gainRight, float* left, float* right, int length)
{
    float y = 0.0f;
    for (int j = 0; j < length; ++j) {
        for (int step = 0; step < kStepsPerSample; ++step) {
            noisePhase += noiseIncrement;
            if (noisePhase >= 1.0f) {
                noisePhase -= 1.0f;
                previous = current;
                current = Vudarar::Dsp::NoiseSource::next(noise, noiseType);
            }
            const float x = Smooth ? previous + (current - previous) * noisePhase : current;
            y = filter.process(x);
        }
        left[j] += gainLeft * y;
        right[j] += gainRight * y;
    }
}

bool NoiseOsc::Voice::render(float**, float** outputs, int start, int length)
{
    if (length <= 0)
        return true;
    float gainLeft = 0.0f;
    float gainRight = 0.0f;
    getPanGains(gainLeft, gainRight);
    const Vudarar::RandomStream::Scope randomScope(random);
    if (smooth)
        renderSpan<true>(gainLeft, gainRight, outputs[0] + start, outputs[1] + start, length);
    else
        renderSpan<false>(gainLeft, gainRight, outputs[0] + start, outputs[1] + start, length);
    filter.flushDenormals();
    return true;
}

} // namespace Vor::Osc
