/*
 * Decides whether usage analytics may run and with which key and endpoint. loadSettings() reads
 * the environment variable, then the configuration if that is allowed, passes both to decide(),
 * and overwrites `enabled` with the verdict, so callers need test only that flag. decide() checks
 * in a fixed order and stops at the first obstacle, leaving the endpoint's syntax to
 * isAllowedEndpoint().
 */
#include "analytics/AnalyticsSettings.h"

#include "framework/platform/DataFolder.h"
#include "framework/state/Configuration.h"

#include <juce_core/juce_core.h>

#include <cstdlib>
#include <cstring>

namespace Analytics {

namespace {

constexpr const char* kSecureScheme = "https://";
constexpr long kHighestPort = 65535;

bool hasControlOrSpace(const std::string& text)
{
    // Reading as unsigned char keeps UTF-8 bytes from 0x80 up positive; as a signed char they
    // would be negative and count as control characters.
    for (unsigned char c : text)
        if (c <= ' ' || c == 0x7f)
            return true;
    return false;
}

bool isDecimalPort(const std::string& text)
{
    // The length limit keeps strtol far from overflow, and the digit check rules out the signs and
    // blanks strtol would take. "65535" passes, "65536" fails the range, and "00080" passes as 80.
    if (text.empty() || text.size() > 5)
        return false;
    for (char c : text)
        if (c < '0' || c > '9')
            return false;
    const long port = std::strtol(text.c_str(), nullptr, 10);
    return port >= 1 && port <= kHighestPort;
}

} // namespace

Settings Settings::fromConfiguration(const Vudarar::JsonObject& configuration)
{
    Settings settings;
    settings.enabled = configuration.getBool(kEnabledKey, false);
    settings.serviceKey = configuration.getString(kServiceKeyKey, kDefaultServiceKey);
    settings.endpoint = configuration.getString(kEndpointKey, kDefaultEndpoint);
    return settings;
}

bool doNotTrackRequested(const char* value)
{
    // Any text other than "0" counts as a request, so "false" and "no" turn analytics off too.
    return value != nullptr && value[0] != '\0' && std::strcmp(value, "0") != 0;
}

bool isAllowedEndpoint(const std::string& endpoint, std::string& why)
{
    if (hasControlOrSpace(endpoint)) {
        why = "the endpoint holds spaces or control characters";
        return false;
    }
    const std::string secure = kSecureScheme;
    if (endpoint.compare(0, secure.size(), secure) == 0) {
        const std::string rest = endpoint.substr(secure.size());
        const std::string authority = rest.substr(0, rest.find_first_of("/?#"));
        if (authority.find('@') != std::string::npos) {
            why = "the endpoint carries credentials";
            return false;
        }
        // The last colon parts host from port, unless the text ends in a bracket: "[::1]" is an
        // IPv6 host without a port, its colons part of the address, while "[::1]:8443" splits into
        // "[::1]" and "8443".
        const auto colon = authority.rfind(':');
        const bool bracketed = ! authority.empty() && authority.back() == ']';
        const std::string host = (colon == std::string::npos || bracketed) ? authority : authority.substr(0, colon);
        if (host.empty()) {
            why = "the endpoint names no host";
            return false;
        }
        // A colon with nothing after it is refused as well, since an empty port is not a number.
        if (colon != std::string::npos && ! bracketed && ! isDecimalPort(authority.substr(colon + 1))) {
            why = "the endpoint's port is not a number from 1 to 65535";
            return false;
        }
        return true;
    }
    const std::string loopback = Settings::kLoopbackPrefix;
    if (endpoint.compare(0, loopback.size(), loopback) == 0) {
        const std::string rest = endpoint.substr(loopback.size());
        const auto slash = rest.find('/');
        if (slash != std::string::npos && isDecimalPort(rest.substr(0, slash)))
            return true;
        why = "a loopback endpoint needs a port and a path";
        return false;
    }
    why = "the endpoint is not an https:// address";
    return false;
}

SettingsDecision decide(const Settings& settings, const char* doNotTrack)
{
    SettingsDecision decision;
    // The order sets what the user hears: the first two refusals are plain choices and stay
    // silent, while the later two follow an opt-in and ask for a log line.
    if (doNotTrackRequested(doNotTrack)) {
        decision.reason = "DO_NOT_TRACK is set";
        return decision;
    }
    if (! settings.enabled) {
        decision.reason = std::string("\"") + Settings::kEnabledKey + "\" is not true";
        return decision;
    }
    if (settings.serviceKey.empty() || settings.endpoint.empty()) {
        decision.reason = std::string("\"") + Settings::kServiceKeyKey + "\" or \"" + Settings::kEndpointKey
                          + "\" is empty";
        decision.worthALogLine = true;
        return decision;
    }
    std::string why;
    if (! isAllowedEndpoint(settings.endpoint, why)) {
        decision.reason = why;
        decision.worthALogLine = true;
        return decision;
    }
    decision.on = true;
    return decision;
}

Settings loadSettings()
{
    const char* doNotTrack = std::getenv(Settings::kDoNotTrackVariable);
    Settings settings;
    // When the variable forbids it, or no configuration is found, `settings` keeps its defaults
    // with `enabled` false, and decide() still gives the answer.
    if (! doNotTrackRequested(doNotTrack))
        if (auto* configuration = Vudarar::ConfigurationRegistry::getConfiguration(Vudarar::DataFolder::path()))
            settings = Settings::fromConfiguration(*configuration);
    const auto decision = decide(settings, doNotTrack);
    if (decision.worthALogLine)
        juce::Logger::writeToLog("Usage analytics stay off: " + juce::String(decision.reason));
    settings.enabled = decision.on;
    return settings;
}

} // namespace Analytics
