#pragma once
// The settings panel's requests to a host that owns the audio and MIDI devices:
// JSON texts asked and sent through the engine's vendor-specific host call. Every
// request is a synchronous call on the UI thread.

#include "framework/platform/Vst2Interface.h"

#include <picojson.h>

#include <optional>

namespace Vudarar { class VstPlugin; }

namespace Vor {

class IoHostExchange {
public:
    static constexpr const char* kUiThreadRule = "settings requests to the host run on the UI thread";
    static constexpr float kRequestOpt = 0.0f;

    // Asks the host for the JSON text of `value` (a device list or the configuration).
    // Nothing when there is no engine, the host did not serve the request, left the text
    // null, or the text is not one JSON value; the host's text is not kept.
    static std::optional<picojson::value> request(Vudarar::VstPlugin* engine, VstIntPtr value);
    // The host's configuration, or nothing (as request).
    static std::optional<picojson::value> getConfiguration(Vudarar::VstPlugin* engine);
    // Sends the state writer's text of `configuration`; the answer is not looked at.
    static void sendConfiguration(Vudarar::VstPlugin* engine, const picojson::value& configuration);
};

} // namespace Vor
