/*
 * Converts parameter values from 0 to 1 into times, ratios and cut frequencies and passes them to
 * a reverb engine owned by each voice. The conversions are static functions, and most of the
 * displayed texts go through the same ones as the engine, so display and sound follow one law. A
 * parameter change reaches the engine at once through the voice, while the dry/wet mix is read at
 * the start of each rendered span. The settings hold two switches that answer whether to clear on
 * transport start and stop.
 */
#include "engine/modules/effects/builtin/time/NomadReverbEffect.h"

#include "engine/model/registry/BuiltInPluginRecords.h"
#include "framework/events/ParameterFormatters.h"
#include "framework/state/SettingsTable.h"
#include "framework/voices/TuningScale.h"
#include "framework/voices/VoiceManager.h"

#include <picojson.h>

#include <iterator>

namespace Vor {

namespace {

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
// The same range as kPreDelayRangeMs in seconds: the engine is given milliseconds and the text
// formatter seconds, so the two constants must change together.
constexpr float kPreDelayRangeSeconds = 0.25f;

} // namespace

float NomadReverbEffect::preDelayMs(float value) { return kPreDelayRangeMs * value; }

// Runs from 0.3 · 250 − 10 = 65 ms at 0, through 152.5 ms at 0.5, to 240 ms at 1.
float NomadReverbEffect::networkSpanMs(float value)
{
    return (kDensityRange * value + kDensityFloor) * kDensityScaleMs - kDensityOffsetMs;
}

// Runs from 10 ms at 0 to 80 ms at 1.
float NomadReverbEffect::diffuserSpanMs(float value) { return kSizeRangeMs * value + kSizeFloorMs; }

// Linear from 0.1 s to 10 s; the middle of the range is 5.05 s.
float NomadReverbEffect::decaySeconds(float value) { return kShortestDecaySeconds + kDecayRangeSeconds * value; }

// Gives 1 at 0, one third at 0.5 and 0.2 at 1. Over that range the divisor is at least 1, so the
// ratio stays positive and never exceeds 1.
float NomadReverbEffect::highDecayRatio(float value) { return 1.0f / (1.0f + kDampingRange * value); }

// The value moves along note numbers, 0 to 64, and not along hertz, so the control is even in
// pitch.
float NomadReverbEffect::lowCutHz(float value)
{
    return Vudarar::TuningScale::getDefault().getNoteFrequency(kLowCutNotes * value);
}

// Covers notes 64 to 127, starting on the note where the low cut ends; at the settings' extremes
// the two cuts can meet but not cross.
float NomadReverbEffect::highCutHz(float value)
{
    return Vudarar::TuningScale::getDefault().getNoteFrequency(kHighCutFirstNote + kHighCutNotes * value);
}

NomadReverbEffect::NomadReverbEffect(IVorInstrument* instrument, const std::string& uid)
    : VorEffect(instrument, uid), reverbSettings(std::make_unique<NomadReverbEffectSettings>())
{
    // The base works through this plain pointer; reverbSettings keeps ownership.
    settings = reverbSettings.get();
    resizeParameters(kNumParameters);
}

// reverbSettings is freed before the base destructor runs, so the base's pointer to it is dropped
// first.
NomadReverbEffect::~NomadReverbEffect() { settings = nullptr; }

const VorParameterTable& NomadReverbEffect::getParameterTable()
{
    // The rows must stand in the order of the index constants from kPreDelay on; the assertion
    // below compares the count, not the order.
    static constexpr VorParameterRow kRows[] = {
        row("PreDelay").byDefault(kDefaultValue).shownAs(&NomadReverbEffect::preDelayText),
        row("Density").byDefault(kDefaultValue),
        row("Size").byDefault(kDefaultValue),
        row("DecayTime").byDefault(kDefaultValue).shownAs(&NomadReverbEffect::decayText),
        row("Damping").byDefault(kDefaultValue),
        row("LowCut").byDefault(kDefaultValue).shownAs(&NomadReverbEffect::lowCutText),
        row("HiCut").byDefault(kDefaultValue).shownAs(&NomadReverbEffect::highCutText),
    };
    static_assert(std::size(kRows) == kNumParameters - kPreDelay, "a row per parameter after the base's");
    static constexpr VorParameterTable kTable(kPreDelay, kRows);
    return kTable;
}

std::string NomadReverbEffect::preDelayText(float value) { return Vudarar::formatTime(kPreDelayRangeSeconds * value); }

std::string NomadReverbEffect::decayText(float value) { return Vudarar::formatTime(decaySeconds(value)); }

// Built from the engine's maximum times and not from the current parameters, so it is the same for
// every Density, PreDelay and DecayTime. The sum is in milliseconds and doubled, then turned into
// seconds and frames, with the fraction cut off.
std::int64_t NomadReverbEffect::getSilenceHoldFrames()
{
    constexpr float kLongestPathMs = 2.0f * (Vudarar::Dsp::NomadReverbEngine::kNetworkMaximumMs
                                             + Vudarar::Dsp::NomadReverbEngine::kPreDelayMaximumMs);
    constexpr float kMsToSeconds = 0.001f;
    return static_cast<std::int64_t>(kLongestPathMs * kMsToSeconds * getSampleRate());
}

std::string NomadReverbEffect::lowCutText(float value) { return Vudarar::formatFrequency(lowCutHz(value)); }

std::string NomadReverbEffect::highCutText(float value) { return Vudarar::formatFrequency(highCutHz(value)); }

std::unique_ptr<Vudarar::IVoiceManager> NomadReverbEffect::createVoiceManager() { return makeVoiceManager<Voice>(); }

const VorPluginInfo* NomadReverbEffect::getPluginInfo() { return builtInRecord<NomadReverbEffect>(); }

// Each switch is an atomic that stands alone, so relaxed reads are enough here and in the stop
// query.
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

// Saving, reading and resetting share this list. The strings are the keys of saved states, so
// renaming one would make older states fall back to the default.
const NomadReverbTable& nomadReverbTable()
{
    using S = NomadReverbEffect::NomadReverbEffectSettings;
    using namespace Vudarar;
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
    // Without the reset, a switch absent from the state would keep its earlier value instead of
    // returning to false.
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

// Takes the plain value from 0 to 1 and converts it to the engine's unit. Indices without a case,
// such as dry/wet, are ignored here.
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
    default:
        break;
    }
}

bool NomadReverbEffect::Voice::render(float** inputs, float** outputs, int start, int length)
{
    const float w = getModulationValue(kDryWetParameter);
    // The weights add up to 1 and are set once per span; the engine does the mixing, unlike an
    // effect that blends after its filter.
    engine.setMix(1.0f - w, w);
    const float* inLeft = inputs[0] + start;
    const float* inRight = inputs[1] + start;
    float* outLeft = outputs[0] + start;
    float* outRight = outputs[1] + start;
    for (int i = 0; i < length; ++i) {
        float left = inLeft[i];
        float right = inRight[i];
        // Replaces both samples in place with the mixed result, so they are copied out of the
        // input first and the input buffer is not altered by it.
        engine.tick(left, right);
        outLeft[i] = left;
        outRight[i] = right;
    }
    return true;
}

void NomadReverbEffect::Voice::clear()
{
    engine.clear();
    // Sends the parameters again after the engine is cleared, from their current modulation
    // values. The loop needs the constants from kPreDelay to kDamping to be consecutive, and it
    // leaves out the indices after kDamping.
    for (int index = kPreDelay; index <= kDamping; ++index)
        setParameter(index, getModulationValue(index));
}

void NomadReverbEffect::Voice::setSampleRate(float rate)
{
    // The engine holds its own copy of the rate, so it has to be told as well as the base.
    engine.setSampleRate(rate);
    VorPlugin::VorVoice::setSampleRate(rate);
}

} // namespace Vor
