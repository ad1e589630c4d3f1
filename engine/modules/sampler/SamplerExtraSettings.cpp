#include "engine/modules/sampler/SamplerExtraSettings.h"

#include "framework/state/JsonHelpers.h"

#include <algorithm>
#include <cmath>

namespace Sampler {
namespace {

// Integer stored values beyond this are clamped before conversion.
constexpr double kIntegerLimit = 9.0e18;

void readInteger(const picojson::value& state, const char* key, std::int64_t& out)
{
    const picojson::value* member = Vudarar::jsonMember(state, key);
    if (member == nullptr)
        return;
    if (member->is<std::int64_t>()) {
        out = member->get<std::int64_t>();
        return;
    }
    double number = 0.0;
    if (Vudarar::jsonReadNumber(*member, number) && std::isfinite(number))
        out = static_cast<std::int64_t>(std::clamp(number, -kIntegerLimit, kIntegerLimit));
}

void readFloat(const picojson::value& state, const char* key, float& out)
{
    const picojson::value* member = Vudarar::jsonMember(state, key);
    double number = 0.0;
    if (member != nullptr && Vudarar::jsonReadNumber(*member, number) && std::isfinite(number))
        out = static_cast<float>(number);
}

void readBool(const picojson::value& state, const char* key, bool& out)
{
    const picojson::value* member = Vudarar::jsonMember(state, key);
    if (member != nullptr && member->is<bool>())
        out = member->get<bool>();
}

} // namespace

void SamplerExtraSettings::getState(picojson::value& value)
{
    if (!value.is<picojson::object>())
        value = picojson::value(picojson::object());
    picojson::object& members = value.get<picojson::object>();
    members[kMaxSamplerVoicesKey] = picojson::value(maxSamplerVoices);
    members[kMaxRegionsPerVoiceKey] = picojson::value(maxSimultaneousRegionsPerVoice);
    members[kMidiZoneSelectionKey] = picojson::value(midiZoneSelection);
    members[kStreamingKey] = picojson::value(streaming);
    members[kSampleStartRangeKey] = picojson::value(static_cast<double>(sampleStartRangeMs));
    members[kSampleSelectionKey] = picojson::value(sampleParameterSelection);
    members[kSampleFolderKey] = picojson::value(sampleParameterFolder);
    members[kOctaveShiftRangeKey] = picojson::value(midiOctaveShiftRange);
    members[kLevelDezipperKey] = picojson::value(static_cast<double>(levelDezipperTime));
}

bool SamplerExtraSettings::setState(const picojson::value& value)
{
    resetToDefaults();
    if (!value.is<picojson::object>())
        return false;
    readInteger(value, kMaxSamplerVoicesKey, maxSamplerVoices);
    maxSamplerVoices = std::clamp(maxSamplerVoices, kMinSamplerVoices, kMaxSamplerVoices);
    readInteger(value, kMaxRegionsPerVoiceKey, maxSimultaneousRegionsPerVoice);
    readBool(value, kMidiZoneSelectionKey, midiZoneSelection);
    readBool(value, kStreamingKey, streaming);
    readFloat(value, kSampleStartRangeKey, sampleStartRangeMs);
    readBool(value, kSampleSelectionKey, sampleParameterSelection);
    Vudarar::readStringIfPresent(sampleParameterFolder, value, kSampleFolderKey);
    readInteger(value, kOctaveShiftRangeKey, midiOctaveShiftRange);
    readFloat(value, kLevelDezipperKey, levelDezipperTime);
    if (onChanged)
        onChanged();
    return true;
}

void SamplerExtraSettings::resetToDefaults()
{
    maxSamplerVoices = kDefaultMaxSamplerVoices;
    maxSimultaneousRegionsPerVoice = kDefaultMaxRegionsPerVoice;
    midiZoneSelection = true;
    streaming = false;
    sampleStartRangeMs = kDefaultSampleStartRangeMs;
    sampleParameterSelection = false;
    sampleParameterFolder.clear();
    midiOctaveShiftRange = kDefaultOctaveShiftRange;
    levelDezipperTime = kDefaultLevelDezipperMs;
}

} // namespace Sampler
