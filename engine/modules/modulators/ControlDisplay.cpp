#include "engine/modules/modulators/ControlDisplay.h"

#include "engine/model/kinds/VorModulator.h"
#include "framework/state/JsonHelpers.h"
#include "framework/state/SettingsReader.h"

namespace Vor {
namespace {

std::string controlDisplayKeyOf(const char* key, int number) { return key + std::to_string(number); }

} // namespace

void ControlDisplay::restoreDefaults()
{
    labelText.clear();
    labels.parse(labelText);
    throughLink = false;
    moduleUid.clear();
    moduleParameter = kNoParameter;
}

void ControlDisplay::readJson(const picojson::value& settings, int number)
{
    const Vudarar::SettingsReader reader(settings);
    Vudarar::readStringIfPresent(labelText, settings, controlDisplayKeyOf(kLabelsKey, number));
    reader.readFlag(controlDisplayKeyOf(kThroughLinkKey, number), throughLink);
    Vudarar::readStringIfPresent(moduleUid, settings, controlDisplayKeyOf(kModuleUidKey, number));
    reader.readInteger(controlDisplayKeyOf(kModuleParameterKey, number), moduleParameter, Vudarar::IntegerRule::Exact);
    labels.parse(labelText);
}

void ControlDisplay::writeJson(picojson::object& settings, int number) const
{
    settings[controlDisplayKeyOf(kLabelsKey, number)] = picojson::value(labelText);
    settings[controlDisplayKeyOf(kThroughLinkKey, number)] = picojson::value(throughLink);
    settings[controlDisplayKeyOf(kModuleUidKey, number)] = picojson::value(moduleUid);
    settings[controlDisplayKeyOf(kModuleParameterKey, number)] = picojson::value(moduleParameter);
}

std::optional<std::string> ControlDisplay::textFor(VorModulator& module, int output, float value,
                                                   VorPlugin* named) const
{
    if (throughLink) {
        std::string text = module.getTargetParameterDisplay(output, value);
        if (!text.empty())
            return text;
    } else if (namesModule() && named != nullptr) {
        return named->getParameterDisplay(static_cast<std::int32_t>(moduleParameter), value);
    }
    return labels.labelFor(value);
}

} // namespace Vor
