#pragma once
// The JSON document posted for one event: the service key, the distinct id, the
// event name and its properties. Built on the reporting thread for every attempt.

#include "analytics/Event.h"

#include <cstdint>
#include <string>

namespace Analytics::PostHog {

// The document's text: members sorted by key, indent 4, UTF-8 unescaped, no final
// line feed. Bytes that are not UTF-8 become U+FFFD instead of failing the event.
juce::String makeCaptureBody(const std::string& serviceKey, const SessionInfo& info, const juce::String& distinctId,
                             const juce::String& sessionId, const Event& event, std::int32_t elapsedMs);

} // namespace Analytics::PostHog
