/*
 * Saves, loads and resets the sampler settings through one static table that ties each key to a
 * member and its default. All three operations go through that table, so a setting has to be
 * listed there to take part. Loading resets first, then reads, bounds the voice count and calls
 * the change callback.
 */
#include "engine/modules/sampler/SamplerExtraSettings.h"

#include "framework/state/SettingsTable.h"

#include <algorithm>

namespace Sampler {
namespace {

using SamplerTable = Vudarar::SettingsTable<SamplerExtraSettings>;

const SamplerTable& samplerTable()
{
    using S = SamplerExtraSettings;
    using Vudarar::IntegerRule;
    using Vudarar::NumberRule;
    // Built on the first call and shared by all instances: it holds member pointers, so each call
    // passes the object to work on.
    static const SamplerTable table = {
        SamplerTable::integer(S::kMaxSamplerVoicesKey, &S::maxSamplerVoices, S::kDefaultMaxSamplerVoices,
                              IntegerRule::Truncated),
        SamplerTable::integer(S::kMaxRegionsPerVoiceKey, &S::maxSimultaneousRegionsPerVoice,
                              S::kDefaultMaxRegionsPerVoice, IntegerRule::Truncated),
        SamplerTable::flag(S::kMidiZoneSelectionKey, &S::midiZoneSelection, true),
        SamplerTable::flag(S::kStreamingKey, &S::streaming, false),
        SamplerTable::number(S::kSampleStartRangeKey, &S::sampleStartRangeMs, S::kDefaultSampleStartRangeMs,
                             NumberRule::FloatRange),
        SamplerTable::flag(S::kSampleSelectionKey, &S::sampleParameterSelection, false),
        SamplerTable::text(S::kSampleFolderKey, &S::sampleParameterFolder, ""),
        SamplerTable::integer(S::kOctaveShiftRangeKey, &S::midiOctaveShiftRange, S::kDefaultOctaveShiftRange,
                              IntegerRule::Truncated),
        SamplerTable::number(S::kLevelDezipperKey, &S::levelDezipperTime, S::kDefaultLevelDezipperMs,
                             NumberRule::FloatRange),
    };
    return table;
}

} // namespace

void SamplerExtraSettings::getState(picojson::value& value) { samplerTable().write(*this, value); }

bool SamplerExtraSettings::setState(const picojson::value& value)
{
    // Comes before the type check, so a value that is not an object leaves the defaults in place,
    // without a callback.
    resetToDefaults();
    if (!value.is<picojson::object>())
        return false;
    samplerTable().read(*this, value);
    // Each voice of the pool may hold a streaming buffer: the stored count is never trusted unbounded.
    maxSamplerVoices = std::clamp(maxSamplerVoices, kMinSamplerVoices, kMaxSamplerVoices);
    // Runs after the clamp, so the callback sees final values: a stored 1000 arrives as 256, a
    // stored 0 as 1.
    if (onChanged)
        onChanged();
    return true;
}

void SamplerExtraSettings::resetToDefaults() { samplerTable().reset(*this); }

} // namespace Sampler
