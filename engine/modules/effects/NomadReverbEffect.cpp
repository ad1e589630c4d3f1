/*
 * Provides a stereo reverb effect whose parameters are mapped by static functions from control
 * values to times, ratios and frequencies. The same mappings serve the display text and the voice,
 * which keeps the shown decay and cut values in step with what the engine receives. Each voice
 * owns an engine, passes converted values to it in setParameter() and runs it sample by sample in
 * render(). Two transport flags are stored through a settings table.
 */
#include "engine/modules/effects/NomadReverbEffect.h"

#include "engine/model/BuiltInPluginRecords.h"
#include "framework/events/ParameterFormatters.h"
#include "framework/state/SettingsTable.h"
#include "framework/voices/TuningScale.h"
#include "framework/voices/VoiceManager.h"

#include <picojson.h>

namespace Vor {

namespace {

// Indexed by parameter number minus kPreDelay, so the order must follow the parameter indices.
const char* const kNomadReverbEffectNames[] = { "PreDelay", "Density", "Size", "DecayTime", "Damping", "LowCut", "HiCut" };

// The same range appears below in seconds for the display; change both together.
constexpr float kPreDelayRangeMs = 250.0f;
// Network span: (kDensityFloor + kDensityRange v) × kDensityScaleMs − kDensityOffsetMs.
constexpr float kDensityFloor = 0.3f;
constexpr float kDensityRange = 0.7f;
constexpr float kDensityScaleMs = 250.0f;
constexpr float kDensityOffsetMs = 10.0f;
constexpr float kSizeRangeMs = 70.0f;
constexpr float kSizeFloorMs = 10.0f;
constexpr float kShortestDecaySeconds = 0.1f;
constexpr float kDecayRangeSeconds = 9.9f;
constexpr float kDampingRange = 4.0f;
constexpr float kLowCutNotes = 64.0f;
constexpr float kHighCutFirstNote = 64.0f;
constexpr float kHighCutNotes = 63.0f;
constexpr float kPreDelayRangeSeconds = 0.25f;

} // namespace

float NomadReverbEffect::preDelayMs(float value) { return kPreDelayRangeMs * value; }

float NomadReverbEffect::networkSpanMs(float value)
{
    // Value 0 gives 0.3 × 250 - 10 = 65 ms, and value 1 gives 1.0 × 250 - 10 = 240 ms.
    return (kDensityRange * value + kDensityFloor) * kDensityScaleMs - kDensityOffsetMs;
}

// Runs from 10 ms at 0 to 80 ms at 1.
float NomadReverbEffect::diffuserSpanMs(float value) { return kSizeRangeMs * value + kSizeFloorMs; }

// Runs from 0.1 s at 0 to 10 s at 1; the middle, 0.5, gives 5.05 s.
float NomadReverbEffect::decaySeconds(float value) { return kShortestDecaySeconds + kDecayRangeSeconds * value; }

// More damping lowers the ratio: 0 gives 1, and 1 gives 1 / 5 = 0.2.
float NomadReverbEffect::highDecayRatio(float value) { return 1.0f / (1.0f + kDampingRange * value); }

float NomadReverbEffect::lowCutHz(float value)
{
    // The value moves linearly in notes, 0 to 64, so equal steps of the control are equal musical
    // intervals where the scale is evenly tempered.
    return Vudarar::TuningScale::getDefault().getNoteFrequency(kLowCutNotes * value);
}

float NomadReverbEffect::highCutHz(float value)
{
    // Covers notes 64 to 127, starting where the low cut's range ends.
    return Vudarar::TuningScale::getDefault().getNoteFrequency(kHighCutFirstNote + kHighCutNotes * value);
}

NomadReverbEffect::NomadReverbEffect(IVorInstrument* instrument, const std::string& uid)
    : VorEffect(instrument, uid), reverbSettings(std::make_unique<NomadReverbEffectSettings>())
{
    // The base gets a plain pointer to the settings, while reverbSettings keeps ownership.
    settings = reverbSettings.get();
    resizeParameters(kNumParameters);
}

// The pointer is cleared because reverbSettings is destroyed before the base destructor runs,
// which would otherwise see a dangling pointer.
NomadReverbEffect::~NomadReverbEffect() { settings = nullptr; }

std::string NomadReverbEffect::getParameterName(int index)
{
    // Indices below kPreDelay belong to the base effect, so they and those past the end are passed
    // on to it.
    return index >= kPreDelay && index < kNumParameters ? kNomadReverbEffectNames[index - kPreDelay] : VorEffect::getParameterName(index);
}

float NomadReverbEffect::getParameterDefault(int index)
{
    return index >= kPreDelay && index < kNumParameters ? kDefaultValue : VorEffect::getParameterDefault(index);
}

std::string NomadReverbEffect::getParameterDisplay(int index, float value)
{
    switch (index) {
    case kPreDelay:
        return Vudarar::formatTime(kPreDelayRangeSeconds * value);
    case kDecayTime:
        return Vudarar::formatTime(decaySeconds(value));
    case kLowCut:
        return Vudarar::formatFrequency(lowCutHz(value));
    case kHighCut:
        return Vudarar::formatFrequency(highCutHz(value));
    // Density, size and damping also take this path and use the base's text.
    default:
        return VorEffect::getParameterDisplay(index, value);
    }
}

std::int64_t NomadReverbEffect::getSilenceHoldFrames()
{
    // Twice the sum of the longest network time and the longest pre-delay, in milliseconds, turned
    // into frames at the current rate below.
    constexpr float kLongestPathMs = 2.0f * (Vudarar::Dsp::NomadReverbEngine::kNetworkMaximumMs
                                             + Vudarar::Dsp::NomadReverbEngine::kPreDelayMaximumMs);
    constexpr float kMsToSeconds = 0.001f;
    return static_cast<std::int64_t>(kLongestPathMs * kMsToSeconds * getSampleRate());
}

std::unique_ptr<Vudarar::IVoiceManager> NomadReverbEffect::createVoiceManager()
{
    return std::make_unique<Vudarar::VoiceManager<Voice>>(this, getNumOutputs(), getVoicePoolSize());
}

const VorPluginInfo* NomadReverbEffect::getPluginInfo()
{
    // Looked up once, on the first call, and shared by all instances.
    static const VorPluginInfo* const record = findBuiltInPluginInfo(kTag);
    return record;
}

bool NomadReverbEffect::shouldClearOnTransportStart()
{
    return reverbSettings->clearOnTransportStart.load(std::memory_order_relaxed);
}

bool NomadReverbEffect::shouldClearOnTransportStop()
{
    return reverbSettings->clearOnTransportStop.load(std::memory_order_relaxed);
}

// ---- Settings

namespace {

using NomadReverbTable = Vudarar::SettingsTable<NomadReverbEffect::NomadReverbEffectSettings>;

const NomadReverbTable& nomadReverbTable()
{
    using S = NomadReverbEffect::NomadReverbEffectSettings;
    using namespace Vudarar;
    // Built on first use and then shared; the same table drives writing, reading and resetting, so
    // a new flag needs just one entry here besides its field.
    static const NomadReverbTable table = {
        NomadReverbTable::flag("clearOnTransportStop", &S::clearOnTransportStop, false),
        NomadReverbTable::flag("clearOnTransportStart", &S::clearOnTransportStart, false),
    };
    return table;
}

} // namespace

void NomadReverbEffect::NomadReverbEffectSettings::getState(picojson::value& value) { nomadReverbTable().write(*this, value); }

bool NomadReverbEffect::NomadReverbEffectSettings::setState(const picojson::value& value)
{
    // Resetting first means that no flag from the previous state carries over into the one being
    // loaded. The result is true whatever the value holds.
    resetToDefaults();
    nomadReverbTable().read(*this, value);
    return true;
}

void NomadReverbEffect::NomadReverbEffectSettings::resetToDefaults() { nomadReverbTable().reset(*this); }

// ---- Voice

NomadReverbEffect::Voice::Voice(Vudarar::VoiceOwner* owner)
    : VorPlugin::VorVoice(owner), engine(getModule()->getSampleRate())
{
}

void NomadReverbEffect::Voice::setParameter(int index, float value)
{
    switch (index) {
    case kPreDelay:
        engine.setPreDelay(preDelayMs(value));
        break;
    case kDensity:
        engine.setNetworkSpan(networkSpanMs(value));
        break;
    case kSize:
        engine.setDiffuserSpan(diffuserSpanMs(value));
        break;
    case kDecayTime:
        engine.setDecayTime(decaySeconds(value));
        break;
    case kDamping:
        engine.setHighDecayRatio(highDecayRatio(value));
        break;
    case kLowCut:
        engine.setLowCut(lowCutHz(value));
        break;
    case kHighCut:
        engine.setHighCut(highCutHz(value));
        break;
    // Other indices, including dry/wet, are ignored here; render() reads dry/wet itself.
    default:
        break;
    }
}

bool NomadReverbEffect::Voice::render(float** inputs, float** outputs, int start, int length)
{
    // Read once per call, so the mix stays constant within a block: 0.25 gives 0.75 dry and 0.25
    // wet.
    const float w = getModulationValue(kDryWetParameter);
    engine.setMix(1.0f - w, w);
    const float* inLeft = inputs[0] + start;
    const float* inRight = inputs[1] + start;
    float* outLeft = outputs[0] + start;
    float* outRight = outputs[1] + start;
    for (int i = 0; i < length; ++i) {
        // Both inputs are copied before either output is written, so a block may be processed in
        // place.
        float left = inLeft[i];
        float right = inRight[i];
        engine.tick(left, right);
        outLeft[i] = left;
        outRight[i] = right;
    }
    return true;
}

void NomadReverbEffect::Voice::clear()
{
    engine.clear();
    // Sends the current values again after the engine is cleared; the loop relies on the indices
    // from kPreDelay to kDamping being consecutive.
    for (int index = kPreDelay; index <= kDamping; ++index)
        setParameter(index, getModulationValue(index));
}

void NomadReverbEffect::Voice::setSampleRate(float rate)
{
    // The engine must have the new rate first, because the base call clears the voice and sends
    // every parameter again.
    engine.setSampleRate(rate);
    VorPlugin::VorVoice::setSampleRate(rate);
}

} // namespace Vor
