#pragma once
// The user's choice about usage analytics: the opt-in, the service key and the
// endpoint from the data folder's "config.json", and DO_NOT_TRACK. Read on the
// message thread when a processor creates its analytics object.

#include "framework/state/JsonObject.h"

#include <string>

namespace Analytics {

struct Settings {
    static constexpr const char* kEnabledKey = "analyticsEnabled";
    static constexpr const char* kServiceKeyKey = "analyticsKey";
    static constexpr const char* kEndpointKey = "analyticsEndpoint";
    // No service is chosen for the product: without a key and an endpoint nothing is sent.
    static constexpr const char* kDefaultServiceKey = "";
    static constexpr const char* kDefaultEndpoint = "";
    static constexpr const char* kDoNotTrackVariable = "DO_NOT_TRACK";
    // The one plain-HTTP endpoint allowed: this machine's loopback address.
    static constexpr const char* kLoopbackPrefix = "http://127.0.0.1:";

    bool enabled = false;
    std::string serviceKey;
    std::string endpoint;

    // The three members as the configuration holds them, defaults for absent ones.
    static Settings fromConfiguration(const Vudarar::JsonObject& configuration);
};

// Whether reporting runs, and why not when it does not.
struct SettingsDecision {
    bool on = false;
    std::string reason; // empty when on
    bool worthALogLine = false; // the user opted in, but the settings cannot be used
};

// True when DO_NOT_TRACK holds anything but nothing, "" or "0".
bool doNotTrackRequested(const char* value);

// "https://" with a host, or the loopback exception "http://127.0.0.1:<port>/...".
// `why` names the fault of a refused endpoint.
bool isAllowedEndpoint(const std::string& endpoint, std::string& why);

// Reporting runs only when the user opted in, no DO_NOT_TRACK asks otherwise, and
// both the key and an allowed endpoint are set.
SettingsDecision decide(const Settings& settings, const char* doNotTrack);

// The settings in force for this process: DO_NOT_TRACK first (the configuration is
// not even opened then), else the data folder's configuration. `enabled` is the
// decision; one log line tells a user who opted in why nothing is sent.
Settings loadSettings();

} // namespace Analytics
