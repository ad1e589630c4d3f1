/*
 * Turns one event into the JSON text that is posted. The session's fixed texts go into a
 * properties object first, the event's own params are laid over them, and the result is wrapped
 * with the key, the distinct id and the event name.
 */
#include "analytics/CaptureDocument.h"

#include <nlohmann/json.hpp>

namespace Analytics::PostHog {

namespace {

constexpr int kIndent = 4;

std::string utf8(const juce::String& text)
{
    return std::string(text.toRawUTF8(), text.getNumBytesAsUTF8());
}

} // namespace

juce::String makeCaptureBody(const std::string& serviceKey, const SessionInfo& info, const juce::String& distinctId,
                             const juce::String& sessionId, const Event& event, std::int32_t elapsedMs)
{
    // nlohmann::json makes an object of a list whose elements are all pairs starting with a
    // string. The elapsed time stays a JSON number; the other values here are strings.
    nlohmann::json properties = {
        {"$lib", utf8(info.libraryKind)},
        {"$session_id", utf8(sessionId)},
        {"namespace", utf8(info.nameSpace)},
        {"application", utf8(info.application)},
        {"application_version", utf8(info.applicationVersion)},
        {"application_sku", utf8(info.applicationSku)},
        {"platform", utf8(info.platform)},
        {"platform_verion", utf8(info.platformVersion)},
        {"device", utf8(info.device)},
        {"device_code", utf8(info.deviceCode)},
        {"build_type", utf8(info.buildType)},
        {"msecs_since_last_event", elapsedMs},
    };
    const auto& keys = event.params.getAllKeys();
    const auto& values = event.params.getAllValues();
    // Assignment by key means a param named like a fixed property, such as "platform", replaces
    // it. Params are stored as text, so a "64" is sent as a string.
    for (int i = 0; i < keys.size(); ++i)
        properties[utf8(keys[i])] = utf8(values[i]);

    const nlohmann::json document = {
        {"api_key", serviceKey},
        {"distinct_id", utf8(distinctId)},
        {"event", utf8(event.name)},
        {"properties", std::move(properties)},
    };
    // The default error handler would throw on invalid UTF-8; `replace` keeps the event going.
    const std::string text = document.dump(kIndent, ' ', false, nlohmann::json::error_handler_t::replace);
    return juce::String::fromUTF8(text.data(), static_cast<int>(text.size()));
}

} // namespace Analytics::PostHog
