/*
 * Carries JSON text between the plug-in and the host through one vendor-specific call, with the
 * value argument telling the requests apart. A query passes the address of a text pointer for the
 * host to fill and parses what comes back, while sending passes the text itself. A failed query
 * gives an empty optional.
 */
#include "ui/settings/IoHostExchange.h"

#include "engine/host/VorVendorCodes.h"
#include "framework/platform/DebugAssert.h"
#include "framework/platform/PlatformUtilities.h"
#include "framework/plugin/VstPlugin.h"
#include "framework/state/JsonParser.h"
#include "framework/state/StateJsonWriter.h"

#include <string>

namespace Vor {

std::optional<picojson::value> IoHostExchange::request(Vudarar::VstPlugin* engine, VstIntPtr value)
{
    FELU_DEBUG_ASSERT(Vudarar::isUiThread(), kUiThreadRule);
    if (engine == nullptr)
        return std::nullopt;
    const char* text = nullptr;
    // Both tests are needed: a host may report the request served and still leave the pointer
    // null.
    if (engine->hostVendorSpecific(VorVendorCodes::kQuery, value, &text, kRequestOpt) != VorVendorCodes::kServed
        || text == nullptr)
        return std::nullopt;
    picojson::value parsed;
    std::string error;
    if (!Vudarar::JsonParser::parse(std::string(text), parsed, error))
        return std::nullopt;
    return parsed;
}

std::optional<picojson::value> IoHostExchange::getConfiguration(Vudarar::VstPlugin* engine)
{
    return request(engine, VorVendorCodes::kGetConfiguration);
}

void IoHostExchange::sendConfiguration(Vudarar::VstPlugin* engine, const picojson::value& configuration)
{
    FELU_DEBUG_ASSERT(Vudarar::isUiThread(), kUiThreadRule);
    if (engine == nullptr)
        return;
    // Kept in a named local so that the characters outlive the host call.
    const std::string text = Vudarar::StateJsonWriter::toText(configuration);
    engine->hostVendorSpecific(VorVendorCodes::kQuery, VorVendorCodes::kSetConfiguration,
                               const_cast<char*>(text.c_str()), kRequestOpt);
}

} // namespace Vor
