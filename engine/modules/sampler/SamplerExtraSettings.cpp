#include "engine/modules/sampler/SamplerExtraSettings.h"

#include "framework/state/JsonHelpers.h"

#include <algorithm>

namespace Sampler {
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
    Vudarar::readIntegerIfPresent(maxSamplerVoices, value, kMaxSamplerVoicesKey);
    maxSamplerVoices = std::clamp(maxSamplerVoices, kMinSamplerVoices, kMaxSamplerVoices);
    Vudarar::readIntegerIfPresent(maxSimultaneousRegionsPerVoice, value, kMaxRegionsPerVoiceKey);
    Vudarar::readBoolIfPresent(midiZoneSelection, value, kMidiZoneSelectionKey);
    Vudarar::readBoolIfPresent(streaming, value, kStreamingKey);
    Vudarar::readFloatIfPresent(sampleStartRangeMs, value, kSampleStartRangeKey);
    Vudarar::readBoolIfPresent(sampleParameterSelection, value, kSampleSelectionKey);
    Vudarar::readStringIfPresent(sampleParameterFolder, value, kSampleFolderKey);
    Vudarar::readIntegerIfPresent(midiOctaveShiftRange, value, kOctaveShiftRangeKey);
    Vudarar::readFloatIfPresent(levelDezipperTime, value, kLevelDezipperKey);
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
