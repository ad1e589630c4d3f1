/*
 * Names the build types and fills and prints events. Setters return the event itself, so a caller
 * can chain its params.
 */
#include "analytics/Event.h"

namespace Analytics {

juce::String buildTypeName(int buildType)
{
    switch (buildType) {
    case kBuildDebug: return "debug";
    case kBuildAlpha: return "alpha";
    case kBuildBeta: return "beta";
    case kBuildRelease: return "release";
    // The number comes in as a plain int, so values outside the enum, such as 4 or -1, end here.
    default: return "unknown";
    }
}

Event& Event::set(const juce::String& key, const juce::String& value)
{
    // A replaced value keeps its place in the order and the spelling of the key first used.
    params.set(key, value);
    return *this;
}

juce::String Event::toString() const
{
    juce::String text;
    text << "{" << "  \"name\": \"" << name << "\"," << "  \"params\": [";
    const auto& keys = params.getAllKeys();
    const auto& values = params.getAllValues();
    for (int i = 0; i < keys.size(); ++i)
        text << "    \"" << keys[i] << "\": \"" << values[i] << "\",";
    text << "  ]" << "}";
    return text;
}

} // namespace Analytics
